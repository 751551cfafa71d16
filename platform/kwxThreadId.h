// Operating-system thread ids, as GetCurrentThreadId gives them: the kernel's id of the calling thread.
// Any thread; lock-free and cheap enough for the audio thread.
#pragma once

#include <cstdint>

std::uint32_t kwxGetCurrentThreadId();
