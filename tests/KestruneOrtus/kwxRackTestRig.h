// Test aid of the rack editor's tests: the product engine with the generated skin in a temporary data folder
// (options.ini giving the unit height), its editor built inside a frame, and the stack read back. GUI tests only.
#pragma once

#include "KortusGUI.h"
#include "KortusNative.h"
#include "KortusNative_nimbse.h"
#include "kwxEngineTestSupport.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxModulePanel.h"
#include "kwxSkinTestSupport.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/scrolbar.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct kwxRackBox {
    long style;
    std::string text;
};

// The skin folder of a test data folder: links to the generated skin's files, some left out or renamed.
inline void kwxLinkSkin(const std::string& dataDir, const std::vector<std::string>& leftOut = {},
                        const std::string& xrcAs = "KestruneOrtus.xrc")
{
    const std::filesystem::path skins = std::filesystem::path(dataDir) / "skins";
    std::filesystem::create_directories(skins);
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KWX_TEST_DATA_DIR) + "/skins")) {
        std::string name = entry.path().filename().string();
        if (std::find(leftOut.begin(), leftOut.end(), name) != leftOut.end())
            continue;
        if (name == "KestruneOrtus.xrc")
            name = xrcAs;
        std::filesystem::create_symlink(entry.path(), skins / name);
    }
}

// The engine's current program as a chunk, copied out of the buffer the engine hands over.
inline std::vector<char> kwxChunkOf(Vo_miscNativeAccess& engine)
{
    char* pData = nullptr;
    int size = 0;
    EXPECT_TRUE(engine.getPreset(&pData, &size));
    std::vector<char> bytes(pData, pData + size);
    delete[] pData;
    return bytes;
}

class kwxRackRig {
public:
    using Engine = KortusNative_nimbse<float, 0>;

    // The skin is linked unless bLinkSkin is false (the caller builds its own skins folder first).
    explicit kwxRackRig(int iUnits, bool bLinkSkin = true)
    {
        kwxMessageSetAnswerHook([this](long style, const char*, const char* text) {
            boxes.push_back({style, text});
            return wxID_OK;
        });
        kortusSetScrollBarWidthSource([] { return 15; });
        kwxWriteFileText(data.file("options.ini"), "[options]\r\nunit_height = " + std::to_string(iUnits) + "\r\n");
        if (bLinkSkin)
            kwxLinkSkin(kwxDataDir);
        frame = new wxFrame(nullptr, wxID_ANY, "rack", wxPoint(0, 0), wxSize(820, 1150));
        parent = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(800, 1100));
        frame->Show();
        engine = std::make_unique<Engine>(nullptr);
        engine->postCtor(-1, -1);
    }
    ~kwxRackRig()
    {
        engine->OnDestroyGUI();
        kwxDeliverPosted();
        engine.reset();
        delete parent;
        frame->Destroy();
        kwxDeliverPosted();
        kortusSetScrollBarWidthSource({});
        kwxMessageSetAnswerHook({});
    }
    kwxGenericGUI* open()
    {
        editor = engine->createGUI(parent);
        wxYield();
        return editor;
    }
    int index(const char* name) { return engine->findModuleCore(name); }
    // Appends modules as a user's insertion at the end does, then lets the posted rebuild run.
    void append(const std::vector<const char*>& names)
    {
        for (const char* name : names)
            engine->insertModuleLast(index(name));
        settle();
    }
    void settle() { kwxDeliverPosted(); }
    std::vector<std::string> chainNames()
    {
        std::vector<std::string> names;
        for (Vo_miscCoreAccess* core : engine->chain())
            names.emplace_back(core->getModuleName());
        return names;
    }
    // The y of each empty slot panel, in slot order.
    std::vector<int> emptySlotYs() const
    {
        std::vector<int> ys;
        for (int i = 0; i < kwxGenericGUI::kEmptySlots; ++i)
            if (kwxModulePanel* slot = editor->getEmptyPanel(i))
                ys.push_back(slot->GetPosition().y);
        return ys;
    }
    kwxModulePanel* header() const { return editor->getChainHeaderPanel(); }
    // The insert buttons of the first empty slot.
    std::vector<wxWindow*> insertButtons() const
    {
        std::vector<wxWindow*> found;
        if (kwxModulePanel* slot = editor->getEmptyPanel(0))
            for (wxWindow* child : slot->GetChildren())
                if (child->GetId() == kwxIdInsertModuleLast())
                    found.push_back(child);
        return found;
    }
    void wheel(int rotation, wxMouseWheelAxis axis = wxMOUSE_WHEEL_VERTICAL)
    {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.m_wheelAxis = axis;
        editor->GetEventHandler()->ProcessEvent(event);
    }
    void post(int id, void* core, long extra, const wxString& text = wxString())
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetClientData(core);
        event.SetExtraLong(extra);
        event.SetString(text);
        wxPostEvent(editor, event);
    }

    kwxDataDirScope data;
    std::vector<kwxRackBox> boxes;
    wxFrame* frame = nullptr;
    wxPanel* parent = nullptr;
    std::unique_ptr<Engine> engine;
    kwxGenericGUI* editor = nullptr;
};
