// The catalogue's real-time sweep with the rack editor open: each catalogue module alone in the rack, its panel
// built in a real editor on the screen, driven on a processing thread of its own by host automation, mapped
// controllers and MIDI messages. The processing thread allocates nothing and opens no file (it only flags the
// panels); the GUI thread's refresh step then reads back each flagged panel once, and the editor's timer runs
// that step by itself.
#include "KortusNative_nimbse.h"
#include "kwxEngineTestSupport.h"
#include "kwxControl/kwxControl.h"
#include "kwxGenericGUI.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxModulePanel.h"
#include "kwxRackTestRig.h"
#include "kwxRealtimeSweep.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/xrc/xmlres.h>

#include <filesystem>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

template <class Engine>
class RackEditorRealtimeThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(std::string(KWX_TEST_DATA_DIR) + "/reverbs"))
            GTEST_SKIP() << "no generated data folder at " << KWX_TEST_DATA_DIR;
        kwxInstallationDir = KWX_TEST_DATA_DIR; // impulses and reverbs, read at preparation (restored by m_install)
        kwxMessageSetAnswerHook([](long, const char*, const char*) { return wxID_OK; });
        kwxLinkSkin(kwxDataDir);
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "rack", wxPoint(0, 0), wxSize(820, 1150));
        m_pParent = new wxPanel(m_pFrame, wxID_ANY, wxPoint(0, 0), wxSize(800, 1100));
        m_pFrame->Show();
    }
    void TearDown() override
    {
        if (m_pFrame != nullptr)
            m_pFrame->Destroy();
        kwxDeliverPosted();
        kwxMessageSetAnswerHook({});
    }

    // One module's sweep with its editor open: the module's and the chain header's panels were asked to
    // refresh, and one refresh step reads both back.
    void sweepWithEditor(int iIndex, std::vector<std::string>& findings, bool bScreenshot)
    {
        kwxRealtimeRig<Engine> rig(iIndex);
        ASSERT_EQ(rig.engine.chain().size(), 1u) << "catalogue module " << iIndex << " was not inserted";
        kwxGenericGUI* pEditor = rig.engine.createGUI(m_pParent);
        ASSERT_NE(pEditor, nullptr);
        kwxDeliverPosted();
        EXPECT_TRUE(pEditor->isPanelRefreshRunning());
        kwxModulePanel* pPanel = rig.engine.getModuleGUI(0, pEditor);
        kwxModulePanel* pHeader = pEditor->getChainHeaderPanel();
        ASSERT_NE(pPanel, nullptr);
        ASSERT_NE(pHeader, nullptr);
        const std::string name = rig.engine.chain()[0]->getModuleName();
        SCOPED_TRACE(name);
        pEditor->refreshAskedPanels(); // what the preparation asked

        std::thread([&rig] { kwxSweepModule(rig); }).join();

        findings.insert(findings.end(), rig.findings.begin(), rig.findings.end());
        EXPECT_GT(rig.measured, 40);
        EXPECT_TRUE(pHeader->isRefreshAsked()); // the header's level controllers
        EXPECT_TRUE(pPanel->isRefreshAsked());  // the module's automation, controllers or messages
        EXPECT_EQ(pEditor->refreshAskedPanels(), 2);
        EXPECT_FALSE(pPanel->isRefreshAsked());
        EXPECT_FALSE(pHeader->isRefreshAsked());
        EXPECT_EQ(pEditor->refreshAskedPanels(), 0);

        // The editor's own timer takes an ask from the processing thread: the sweep mapped the input level on
        // controller 0, and the header's knob shows the level the controller set.
        std::thread([&rig] { rig.engine.receiveMidiMessage(0xB0, 0, 127); }).join();
        EXPECT_TRUE(pHeader->isRefreshAsked());
        EXPECT_TRUE(kwxRunUntil([&] { return !pHeader->isRefreshAsked(); }, 5000));
        float fInputDb = 0.0f;
        ASSERT_TRUE(pHeader->getFloatParameter(KWX_STOCK_PARAMETER_INPUT_LEVEL, &fInputDb));
        EXPECT_GT(fInputDb, 0.0f);
        auto* pInputKnob = dynamic_cast<kwxControl*>(pHeader->FindWindow(XRCID("IDS_INPUT_LEVEL")));
        ASSERT_NE(pInputKnob, nullptr);
        EXPECT_FLOAT_EQ(pInputKnob->getValue(), fInputDb);
        if (bScreenshot) {
            kwxPaintNow(pEditor);
            EXPECT_TRUE(kwxSaveWindowScreenshot("rack-editor-realtime-sweep.png", m_pFrame));
        }
        rig.engine.OnDestroyGUI();
        kwxDeliverPosted();
    }

private:
    kwxInstallationDirScope m_install;
    kwxDataDirScope m_data; // options, banks, logs and the linked skin
    wxFrame* m_pFrame = nullptr;
    wxPanel* m_pParent = nullptr;
};

using kwxEditionEngines = ::testing::Types<KortusNative_nimbse<float, 0>, KortusNative_nimbse<double, 1>>;
TYPED_TEST_SUITE(RackEditorRealtimeThreads, kwxEditionEngines);

TYPED_TEST(RackEditorRealtimeThreads, AutomationAndControllersWithTheEditorOpenAllocateNothingAndOpenNoFile)
{
    std::vector<std::string> findings;
    for (int index = 0; index < 16; ++index)
        this->sweepWithEditor(index, findings, index == 0 && std::is_same_v<TypeParam, KortusNative_nimbse<float, 0>>);
    EXPECT_TRUE(findings.empty()) << findings.size() << " changes cost on the processing thread with the editor open:"
                                  << kwxFindingsReport(findings);
}

} // namespace
