// Puts back after each test the process-wide state a test may leave behind (the session log, the message
// boxes' caption and answer hook, the data folder), so that a test binary run whole gives each test the start
// a process of its own would. Installed by the test programs' main functions, on the main thread.
#pragma once

#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>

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
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // A session log the test opened writes into the test's removed folder: close it.
        if (kwxZDlog::activeTarget() != m_pLog && m_pLog == nullptr)
            kwxZDlog::install(nullptr);
        if (!m_bLogEnabled && kwxLogIsEnabled())
            kwxLogStopSession();
        kwxLogSetLevel(m_level);
        kwxMessageCaption = m_pCaption;
        kwxMessageSetAnswerHook({});
        kwxDataDir = m_dataDir;
    }

private:
    const char* m_pCaption = nullptr;
    std::string m_dataDir;
    bool m_bLogEnabled = false;
    kwxLogLevel m_level{};
    kwxZDlog* m_pLog = nullptr;
};

inline void kwxInstallProcessStateRestorer()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new kwxProcessStateRestorer);
}
