// The rack editor's modal-window stack: nested registrations, unknown dialogs, the process-wide switch and
// dialogs that outlive their editor.
#include "kwxGenericGUI.h"
#include "kwxSkinTestSupport.h"
#include "kwxTestEditor.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/panel.h>

#include <memory>

namespace {

struct StackFixture {
    StackFixture()
    {
        for (int i = 0; i < 2; ++i) {
            panels[i] = new wxPanel(s.panel, wxID_ANY, wxPoint(10 + 100 * i, 10), wxSize(80, 40));
            editor.panels.push_back(panels[i]);
        }
    }
    bool panelsEnabled() const { return panels[0]->IsEnabled() && panels[1]->IsEnabled(); }
    bool panelsDisabled() const { return !panels[0]->IsEnabled() && !panels[1]->IsEnabled(); }

    kwxSkinFixture s;
    kwxTestEditor editor;
    wxPanel* panels[2] = {};
};

TEST(ModalStack, NestedRegistrationsKeepThePanelsDisabledUntilBothAreGone)
{
    StackFixture f;
    wxDialog outer(f.s.frame, wxID_ANY, "outer"), inner(&outer, wxID_ANY, "inner"), stranger(nullptr, wxID_ANY, "x");
    ASSERT_TRUE(f.panelsEnabled());
    EXPECT_FALSE(kwxIsForeignWindowFilterOn());
    {
        autoModalWindow first;
        first.set(&outer, &f.editor);
        EXPECT_TRUE(f.panelsDisabled());
        EXPECT_TRUE(kwxIsForeignWindowFilterOn());
        {
            autoModalWindow second;
            second.set(&inner, &f.editor);
            EXPECT_EQ(f.editor.getModalWindowCount(), 2);
        }
        EXPECT_TRUE(f.panelsDisabled()); // the outer dialog is still open
        f.editor.removeModalWindowOnStack(&stranger); // unknown: nothing changes
        EXPECT_EQ(f.editor.getModalWindowCount(), 1);
        EXPECT_TRUE(f.panelsDisabled());
        EXPECT_TRUE(kwxIsForeignWindowFilterOn());
    }
    EXPECT_TRUE(f.panelsEnabled());
    EXPECT_FALSE(kwxIsForeignWindowFilterOn());
    EXPECT_EQ(f.editor.switches, (std::vector<bool>{false, false, true}));

    autoModalWindow none;
    none.set(&outer, nullptr); // no editor: nothing registers
    EXPECT_EQ(f.editor.getModalWindowCount(), 0);
    EXPECT_FALSE(kwxIsForeignWindowFilterOn());
}

// One editor emptying its list does not switch the filter off while another still holds a registration.
TEST(ModalStack, FilterStaysOnWhileAnyEditorHoldsARegistration)
{
    StackFixture f;
    kwxTestEditor other;
    wxDialog a(f.s.frame, wxID_ANY, "a"), b(f.s.frame, wxID_ANY, "b");
    auto first = std::make_unique<autoModalWindow>();
    autoModalWindow second;
    first->set(&a, &f.editor);
    second.set(&b, &other);
    first.reset();
    EXPECT_TRUE(f.panelsEnabled());
    EXPECT_TRUE(kwxIsForeignWindowFilterOn());
    second.set(&b, nullptr); // a second set ends the earlier registration
    EXPECT_EQ(other.getModalWindowCount(), 0);
    EXPECT_FALSE(kwxIsForeignWindowFilterOn());
}

// The editor goes while its dialog is registered; the dialog's later unregistration touches nothing (the
// sanitizer build would see a use after free).
TEST(ModalStack, DialogOutlivingItsEditorUnregistersOnNothing)
{
    kwxSkinFixture s;
    wxDialog dialog(s.frame, wxID_ANY, "late");
    {
        autoModalWindow registration;
        auto editor = std::make_unique<kwxTestEditor>();
        registration.set(&dialog, editor.get());
        EXPECT_TRUE(kwxIsForeignWindowFilterOn());
        editor.reset();
        EXPECT_FALSE(kwxIsForeignWindowFilterOn()); // the gone editor's registrations no longer count
    }
    EXPECT_FALSE(kwxIsForeignWindowFilterOn());
}

TEST(ModalStack, DialogsFindTheirEditorOnTheParentChain)
{
    auto* editor = new kwxTestWindowEditor(wxPoint(0, 0), wxSize(300, 200));
    auto* panel = new wxPanel(editor, wxID_ANY);
    auto* inner = new wxPanel(panel, wxID_ANY);
    EXPECT_EQ(kwxFindEditor(inner), static_cast<kwxGenericGUI*>(editor));
    EXPECT_EQ(editor->getEditorWindow(), static_cast<wxWindow*>(editor));
    wxDialog loose(nullptr, wxID_ANY, "loose");
    EXPECT_EQ(kwxFindEditor(&loose), nullptr);
    EXPECT_EQ(kwxFindEditor(nullptr), nullptr);
    kwxTestEditor windowless;
    EXPECT_EQ(windowless.getEditorWindow(), nullptr);
    editor->Destroy();
    wxYield();
}

} // namespace
