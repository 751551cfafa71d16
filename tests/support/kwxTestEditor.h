// Test aids of the rack dialogs' tests: editors that count their panel switching and switch test panels, one
// without a window and one that is a window in a frame of its own. GUI tests only.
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

// An editor that is a window filling a frame of its own: dialogs find it on their parent chain and centre on it.
// The frame goes with the editor.
class kwxTestWindowEditor : public kwxTestEditor {
public:
    kwxTestWindowEditor(const wxPoint& at, const wxSize& size)
        : m_pFrame(new wxFrame(nullptr, wxID_ANY, "rack", at, size))
    {
        Create(m_pFrame, wxID_ANY, wxPoint(0, 0), m_pFrame->GetClientSize());
    }
    ~kwxTestWindowEditor() override { m_pFrame->Destroy(); }
    bool Show(bool show = true) override
    {
        m_pFrame->Show(show);
        return kwxTestEditor::Show(show);
    }

private:
    wxFrame* m_pFrame;
};
