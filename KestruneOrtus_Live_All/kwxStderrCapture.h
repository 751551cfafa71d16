// Catches what libraries print on standard error while they probe devices (ALSA, JACK, the MIDI sequencer)
// and copies it into the session log. Main thread only: it swaps the process's file descriptor 2.
#pragma once

#include <string>

class kwxStderrCapture {
public:
    // Starts sending standard error to a temporary file; without one, standard error stays as it was.
    kwxStderrCapture();
    // Restores standard error (if finish was not called).
    ~kwxStderrCapture();
    kwxStderrCapture(const kwxStderrCapture&) = delete;
    kwxStderrCapture& operator=(const kwxStderrCapture&) = delete;

    // Restores standard error and answers what was printed meanwhile (at most 64 KiB).
    std::string finish();
    // finish(), then logs each non-empty line at status level with the given prefix.
    void finishIntoLog(const char* prefix);

private:
    int m_iSavedFd = -1;
    int m_iCaptureFd = -1;
};
