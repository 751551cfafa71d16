// The log's process-wide state as tests put it back (defined in kwxLog.cpp and kwxZDlog.cpp): a thread slot
// stays with its thread, and a session log once made stays decided, for the life of the process otherwise.
// Main thread, with nothing logging.
#pragma once

// Frees every thread slot.
void kwxLogResetThreadSlots();
// Forgets that a session log was made (kwxZDlog::exists() false again); only once no log target is installed.
void kwxLogForgetSession();
