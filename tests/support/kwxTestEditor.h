// Test aids of the rack dialogs' tests: editors that count their panel switching and switch test panels, one
// without a window (as the editor stand-in is) and one that is a frame. GUI tests only.
#pragma once

#include "kwxGenericGUI.h"

#include <wx/frame.h>
#include <wx/window.h>

#include <vector>

class kwxTestEditor : public kwxGenericGUI {
public:
    void refreshModuleConfiguration(bool) override {}
    void OnRefreshGUI() override {}
    void showCpuLoad(float) override {}
    void freezeDisplay() override {}
    kwxModulePanel* getChainHeaderPanel() override { return nullptr; }
    void setModulePanelsEnabled(bool bEnable) override
    {
        for (wxWindow* panel : panels)
            panel->Enable(bEnable);
        switches.push_back(bEnable);
    }

    std::vector<wxWindow*> panels;
    std::vector<bool> switches;
};

// An editor that is a window: dialogs find it on their parent chain and centre on it.
class kwxTestWindowEditor : public wxFrame, public kwxTestEditor {
public:
    kwxTestWindowEditor(const wxPoint& at, const wxSize& size) : wxFrame(nullptr, wxID_ANY, "rack", at, size) {}
};
