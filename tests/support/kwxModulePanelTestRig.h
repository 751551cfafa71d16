// Test rig of the module panel tests: the product engine with its catalogue, recording the engine calls the
// panels make, an editor window holding the panels, and a copy of the generated skin in a temporary data folder
// (with a test layout) loaded into the toolkit's resources. Boxes are answered and recorded. GUI tests only.
#pragma once

#include "KortusNative_nimbse.h"
#include "kwxEngineTestSupport.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxModulePanel.h"
#include "kwxPlaceholderPanel.h"
#include "kwxSkinTestSupport.h"
#include "kwxTestEditor.h"
#include "wxPanelXmlHandler2.h"
#include "kwxPushButton/kwxPushButton.h"
#include "kwxStaticText/kwxStaticText.h"
#include "utl_splitter.h"

#include <gtest/gtest.h>
#include <wx/xrc/xmlres.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The product engine; the panels' chain edits, MIDI and automation calls are recorded (moves, insertions at the
// end, clearing and the MIDI map are recorded only, so the chain stays as the test built it).
class kwxPanelTestEngine : public KortusNative_nimbse<float, 0> {
public:
    kwxPanelTestEngine() : KortusNative_nimbse<float, 0>(nullptr) {}

    bool setStockParameterFloat(int id, float value) override
    {
        engineFloats.push_back({id, value});
        return KortusNative_nimbse<float, 0>::setStockParameterFloat(id, value);
    }
    bool sendAutomationFloat(int id, float value) override
    {
        automationFloats.push_back({id, value});
        return KortusNative_nimbse<float, 0>::sendAutomationFloat(id, value);
    }
    bool moveModule(int from, int to) override
    {
        moves.push_back({from, to});
        return true;
    }
    void insertModuleLast(int index) override { lastInsertions.push_back(index); }
    void insertForTest(int index) { KortusNative_nimbse<float, 0>::insertModuleLast(index); }
    // This edition's catalogue has no split: a chain-A head is appended as a program load would place it.
    Vo_miscCoreAccess* appendSplitterHead()
    {
        wxCriticalSectionLocker lock(m_lock);
        auto* pHead = new utl_splitter_a<float, 0>(this);
        pHead->applyDefaultChannelMode();
        m_chain.push_back(pHead);
        pHead->prepare();
        return pHead;
    }
    // A module made by the test joins the end of the chain, prepared; the engine owns it from here on.
    void adoptForTest(Vo_miscCoreAccess* pModule)
    {
        {
            wxCriticalSectionLocker lock(m_lock);
            m_chain.push_back(pModule);
        }
        pModule->applyDefaultChannelMode();
        pModule->prepare();
    }
    bool clearPreset() override
    {
        ++clears;
        return true;
    }
    bool openMidiMap(wxWindow*, int module, int id) override
    {
        midiMaps.push_back({module, id});
        return true;
    }
    void setParameterMidiMapping(int module, int id, int status, int data) override
    {
        mappings.push_back({module, id, status, data});
    }

    std::vector<std::pair<int, float>> engineFloats, automationFloats;
    std::vector<std::pair<int, int>> moves, midiMaps;
    std::vector<int> lastInsertions;
    std::vector<std::vector<int>> mappings;
    int clears = 0;
};

// The editor: a frame that names its chain header, black behind the panels as the product editor is (the
// controls that blend their face with the window colour then look as in the rack).
class kwxPanelTestEditor : public kwxTestWindowEditor {
public:
    kwxPanelTestEditor() : kwxTestWindowEditor(wxPoint(10, 10), wxSize(800, 700)) { SetBackgroundColour(*wxBLACK); }
    kwxModulePanel* getChainHeaderPanel() override { return header; }
    kwxModulePanel* header = nullptr;
};

class kwxModulePanelRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        kwxMessageSetAnswerHook([this](long, const char*, const char* text) {
            messages.push_back(text);
            return wxID_OK;
        });
        std::filesystem::copy(std::string(KWX_TEST_DATA_DIR) + "/skins", data.file("skins"),
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(data.file("moduleparams"));
        kwxWriteText(data.file("skins/panel_tests.xrc"), kTestLayouts);
        kwxRegisterSkinXmlHandlers();
        for (const char* file : {"skins/KestruneOrtus.xrc", "skins/panel_tests.xrc"})
            ASSERT_TRUE(wxXmlResource::Get()->Load(wxString::FromUTF8(data.file(file))));
        editor = new kwxPanelTestEditor;
        kortusSetEditorBuilder([this](Vo_miscNativeAccess*, wxWindow*) { return editor; });
        engine.postCtor(-1, -1);
        engine.setExternalSampleRate(44100.0f);
        engine.setChannels(2);
        engine.prepareProcessing();
        engine.createGUI(editor);
        editor->Show();
        wxYield();
    }
    void TearDown() override
    {
        engine.detachGUI();
        kortusSetEditorBuilder({});
        delete editor; // its panels detach from their modules
        kwxDeliverPosted();
        for (const char* file : {"skins/KestruneOrtus.xrc", "skins/panel_tests.xrc"})
            wxXmlResource::Get()->Unload(wxString::FromUTF8(data.file(file)));
        kwxMessageSetAnswerHook({});
    }

    static void kwxWriteText(const std::string& path, const std::string& text)
    {
        kwxWriteBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
    }
    int catalogueIndex(const char* name) { return engine.findModuleCore(name); }
    // Appends the module to the chain and answers it.
    Vo_miscCoreAccess* insert(const char* name)
    {
        engine.insertForTest(catalogueIndex(name));
        return engine.chain().back();
    }
    // Appends the module (a name not in the catalogue: a splitter head) and places its panel, set up, at
    // slot y (in rack units of 128 pixels).
    kwxModulePanel* placeModule(const char* name, int slot)
    {
        if (catalogueIndex(name) < 0)
            engine.appendSplitterHead();
        else
            insert(name);
        kwxModulePanel* panel = engine.getModuleGUI(engine.getModuleCount() - 1, editor);
        if (panel != nullptr) {
            panel->setUpPanel();
            panel->movePanelToY(slot * 128);
        }
        return panel;
    }
    // Appends the module and places a placeholder face for it, set up, at slot y, whether or not the module has
    // a panel of its own.
    kwxModulePanel* placePlaceholder(const char* name, int slot)
    {
        Vo_miscCoreAccess* core = insert(name);
        kwxModulePanel* panel = kwxCreatePlaceholderPanel(editor, core, &engine, wxPoint(0, slot * 128));
        if (panel != nullptr) {
            panel->setUpPanel();
            panel->movePanelToY(slot * 128);
        }
        return panel;
    }
    static kwxPushButton* button(kwxModulePanel* panel, const char* id)
    {
        return dynamic_cast<kwxPushButton*>(panel->FindWindow(XRCID(id)));
    }

    static constexpr const char* kTestLayouts =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">\n"
        "  <object class=\"wxPanel\" name=\"IDS_TEST_GROUP_GUI\">\n"
        "    <size>750,128</size>\n"
        "    <object class=\"wxPanel\" name=\"IDS_BUTTON_GROUP_PLACEHOLDER\">\n"
        "      <pos>600,20</pos>\n"
        "      <size>36,54</size>\n"
        "    </object>\n"
        "  </object>\n"
        "</resource>\n";

    std::vector<std::string> messages;
    kwxDataDirScope data;
    kwxPanelTestEngine engine;
    kwxPanelTestEditor* editor = nullptr;
};
