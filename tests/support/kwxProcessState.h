// Puts back after each test the process-wide state a test may leave behind (the session log, the message
// boxes' caption and answer hook, the data folder, the main thread's floating-point modes), so that a test binary run whole gives each test the start
// a process of its own would. Installed by the test programs' main functions, on the main thread.
#pragma once

#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxLogProcessState.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <string>

class kwxProcessStateRestorer : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        m_pCaption = kwxMessageCaption;
        m_dataDir = kwxDataDir;
        m_bLogEnabled = kwxLogIsEnabled();
        m_level = kwxLogGetLevel();
        m_pLog = kwxZDlog::activeTarget();
        m_bLogExisted = kwxZDlog::exists();
        m_mxcsr = _mm_getcsr();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // A session log the test opened writes into the test's removed folder: close it.
        if (kwxZDlog::activeTarget() != m_pLog && m_pLog == nullptr)
            kwxZDlog::install(nullptr);
        if (!m_bLogEnabled && kwxLogIsEnabled())
            kwxLogStopSession();
        // The engine's one session-log decision per process: the next test's engine decides afresh.
        if (!m_bLogExisted)
            kwxLogForgetSession();
        kwxLogSetLevel(m_level);
        kwxMessageCaption = m_pCaption;
        kwxMessageSetAnswerHook({});
        kwxDataDir = m_dataDir;
        // An engine run on this thread sets flush-to-zero and denormals-are-zero, as the audio thread does.
        _mm_setcsr(m_mxcsr);
    }

private:
    const char* m_pCaption = nullptr;
    std::string m_dataDir;
    bool m_bLogEnabled = false;
    kwxLogLevel m_level{};
    kwxZDlog* m_pLog = nullptr;
    bool m_bLogExisted = false;
    unsigned m_mxcsr = 0;
};

inline void kwxInstallProcessStateRestorer()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new kwxProcessStateRestorer);
}
