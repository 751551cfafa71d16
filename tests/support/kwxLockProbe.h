// The engine lock as another thread finds it, for tests that check which steps run under it: a second thread
// tries to take it and lets it go at once. Tests only.
#pragma once

#include <wx/thread.h>

#include <thread>

// True when the lock is held (by any thread but the probe's): the probe fails to take it.
inline bool kwxLockTakenElsewhere(wxCriticalSection* pLock)
{
    bool bTaken = false;
    std::thread([&] {
        if (pLock->TryEnter())
            pLock->Leave();
        else
            bTaken = true;
    }).join();
    return bTaken;
}
