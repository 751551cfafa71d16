// The log's thread slots as tests reach them (defined with the slots in kwxLog.cpp): a slot stays with its
// thread for the life of the process, so tests that count slots free them first. Main thread, nothing logging.
#pragma once

void kwxLogResetThreadSlots();
