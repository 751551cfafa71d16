// Test rig of the tweak editors opened from a module panel's tweak window: the module panel rig, a placed panel
// of a test module, the page of a kind, an editor opened through the window with the test in the user's place,
// the user's slider moves and ticks, and screenshots of a shown dialog. GUI tests only.
#pragma once

#include "kwxLockProbe.h"
#include "kwxModulePanelTestRig.h"
#include "kwxScreenshot.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxTweakModalRun.h"
#include "tweakModuleDialog.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>

#include <functional>
#include <string>

// A user's move: the value set, then the control's value event.
inline void kwxMoveSlider(kwxSlider* slider, float value)
{
    slider->setValue(value);
    slider->sendValueEvent();
}

// A user's tick: the box set, then its event.
inline void kwxTickBox(wxCheckBox* box, bool on)
{
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(on ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

// The dialog shown, drawn and saved as the named screenshot, then hidden.
inline bool kwxShootDialog(wxDialog& dialog, const char* name)
{
    dialog.Show();
    dialog.Refresh(false);
    dialog.Update();
    wxYield();
    const bool bSaved = kwxSaveWindowScreenshot(name, &dialog);
    dialog.Hide();
    return bSaved;
}

// The toolkit sizes a newly shown window at its next frame; the size negotiation is run at once so that the
// window draws into the picture with its children placed.
inline bool kwxShootDialogAfterFrame(wxDialog& dialog, const char* name)
{
    dialog.Show();
    wxYield();
    return kwxShootDialog(dialog, name);
}

// The toolkit's own controls are placed at the first showing: the window is shown twice, the second shot kept.
inline bool kwxShootDialogTwice(wxDialog& dialog, const char* name)
{
    kwxShootDialog(dialog, name);
    return kwxShootDialog(dialog, name);
}

class kwxTweakEditorRig : public kwxModulePanelRig {
protected:
    void TearDown() override
    {
        kwxSetTweakModalAnswer({});
        kwxModulePanelRig::TearDown();
    }

    // A panel of the module, placed below the header.
    kwxModulePanel* testPanel(Vo_miscCoreAccess* module)
    {
        kwxModulePanel* panel = kwxCreatePlaceholderPanel(editor, module, &engine, wxPoint(0, 256));
        panel->setUpPanel();
        panel->movePanelToY(256);
        return panel;
    }

    // The first page of the kind (with the caption, when given); -1 for none.
    static int pageOfKind(const tweakModuleDialog& window, int kind, const char* caption = nullptr)
    {
        const auto& pages = window.getPages();
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i].kind == kind &&
                (caption == nullptr || (pages[i].caption != nullptr && std::string(pages[i].caption) == caption)))
                return static_cast<int>(i);
        return -1;
    }

    // How the test opens a page of the window (a fixture may click it instead).
    virtual void openPageOf(tweakModuleDialog& window, int page) { window.openPage(page); }

    // Opens the panel's tweak window and in it the first page of the kind (with the caption, when given);
    // inEditor stands in for the user in the editor's run and gives its result. The number of editors run.
    template <class E>
    int openEditor(kwxModulePanel* panel, int kind, const std::function<int(E&)>& inEditor,
                   const char* caption = nullptr)
    {
        int runs = 0;
        kwxSetTweakModalAnswer([&](wxDialog& dialog) {
            if (auto* window = dynamic_cast<tweakModuleDialog*>(&dialog)) {
                const int page = pageOfKind(*window, kind, caption);
                EXPECT_GE(page, 0);
                openPageOf(*window, page);
                return 0;
            }
            auto* pEditor = dynamic_cast<E*>(&dialog);
            EXPECT_NE(pEditor, nullptr) << dialog.GetClassInfo()->GetClassName();
            if (pEditor == nullptr)
                return -2;
            ++runs;
            return inEditor(*pEditor);
        });
        wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
        event.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(event);
        kwxSetTweakModalAnswer({});
        return runs;
    }
};
