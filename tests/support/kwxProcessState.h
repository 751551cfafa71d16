// Puts back after each test the process-wide state a test may leave behind (the session log, the message
// boxes' caption and answer hook, the data folder, the rack's skin, the main thread's floating-point modes), so that a test binary run whole gives each test the start
// a process of its own would. Installed by the test programs' main functions, on the main thread.
#pragma once

#include "KortusGUI.h"
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxLogProcessState.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <wx/app.h>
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
        m_answerHook = kwxMessageGetAnswerHook();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // What the finished test's objects posted to the main thread arrives now, a box answered as its default
        // button would be, instead of as a real box inside the next test that nobody answers.
        // The headless binaries run a console application: ask for that base, not the GUI application.
        if (wxAppConsole* pApp = wxAppConsole::GetInstance(); pApp != nullptr) {
            kwxMessageSetAnswerHook([](long style, const char*, const char*) { return kwxMessageDefaultAnswer(style); });
            for (int i = 0; i < 20; ++i)
                pApp->ProcessPendingEvents();
        }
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
        kwxMessageSetAnswerHook(m_answerHook); // a suite's own hook outlives its tests
        kwxDataDir = m_dataDir;
        // The rack's skin stays loaded for its data folder; a test's folder is gone, and its resources would
        // hide those of the next test's skin files of the same names.
        kortusUnloadSkin();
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
    kwxMessageAnswerHook m_answerHook;
};

inline void kwxInstallProcessStateRestorer()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new kwxProcessStateRestorer);
}
