// The plug-in's editor object in-process, with an engine whose editor exists: closing with one of its dialogs
// open keeps the editor's frame, and the next open shows that frame again. The host's windows are plain X11
// windows on the toolkit's own display connection.
#include "VST/MyDllApp.h"
#include "VST/kwxVSTWrapper.h"
#include "VST/wxVstEditor.h"
#include "kwxFakeEngine.h"
#include "kwxTestEditor.h"

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/weakref.h>

#include <gdk/gdkx.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

std::intptr_t plainHost(AEffect*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// An engine whose editor (the modal-window stack) exists once createGUI has been called.
class kwxEditorEngine : public kwxFakeEngine {
public:
    kwxGenericGUI* createGUI(wxWindow* pParent) override
    {
        parents.push_back(pParent);
        bCreated = true;
        return &editor;
    }
    kwxGenericGUI* getGUI() override { return bCreated ? &editor : nullptr; }

    kwxTestEditor editor;
    bool bCreated = false;
    std::vector<wxWindow*> parents;
};

// A host's window on the toolkit's X connection, mapped, filled with one colour.
class kwxHostWindow {
public:
    kwxHostWindow() : m_pDisplay(gdk_x11_display_get_xdisplay(gdk_display_get_default()))
    {
        m_window = XCreateSimpleWindow(m_pDisplay, DefaultRootWindow(m_pDisplay), 0, 0, 900, 1100, 0, 0, 0xFF00FF);
        XMapWindow(m_pDisplay, m_window);
        XSync(m_pDisplay, False);
    }
    ~kwxHostWindow()
    {
        XDestroyWindow(m_pDisplay, m_window);
        XSync(m_pDisplay, False);
    }
    void* handle() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(m_window)); }
    std::vector<Window> children() const
    {
        XSync(m_pDisplay, False);
        Window root = 0, parent = 0;
        Window* pChildren = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;
        if (XQueryTree(m_pDisplay, m_window, &root, &parent, &pChildren, &count) != 0 && pChildren != nullptr) {
            result.assign(pChildren, pChildren + count);
            XFree(pChildren);
        }
        return result;
    }

private:
    Display* m_pDisplay;
    Window m_window;
};

class wxVstEditorDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startWxInDll());
        ASSERT_TRUE(isWxThreadInDll());
        m_pWrapper = std::make_unique<kwxVSTWrapper>(&plainHost);
        m_pEngine = new kwxEditorEngine;
        deleteEngines(*m_pWrapper);
        m_pWrapper->setEngine(0, 0, m_pEngine); // owned by the wrapper from here on
        m_pWrapper->selectEngine(0, 0);
        m_pWrapper->setEditor(new wxVstEditor(m_pWrapper.get(), m_pEngine));
    }

    std::intptr_t dispatch(std::int32_t opcode, void* ptr = nullptr)
    {
        AEffect* effect = m_pWrapper->getAeffect();
        return effect->dispatcher(effect, opcode, 0, 0, ptr, 0.0f);
    }
    // A dialog of the editor, registered on its modal-window stack as the rack's dialogs are.
    wxDialog* openDialog()
    {
        auto* pDialog = new wxDialog(m_pEngine->parents.back(), wxID_ANY, "dialog");
        m_pEngine->editor.storeModalWindowOnStack(pDialog);
        pDialog->Show();
        return pDialog;
    }

    std::unique_ptr<kwxVSTWrapper> m_pWrapper;
    kwxEditorEngine* m_pEngine = nullptr;
};

} // namespace

TEST_F(wxVstEditorDialogTest, CloseWithADialogOpenKeepsTheFrameAndTheNextOpenShowsIt)
{
    kwxHostWindow first;
    ASSERT_EQ(dispatch(effEditOpen, first.handle()), 1);
    ASSERT_EQ(first.children().size(), 1u);
    const Window frameWindow = first.children()[0];
    wxWeakRef<wxWindow> frame(m_pEngine->parents.back()->GetParent());
    wxDialog* pDialog = openDialog();

    dispatch(effEditClose);
    EXPECT_TRUE(first.children().empty());
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->IsShown());
    EXPECT_TRUE(pDialog->IsShown());
    EXPECT_EQ(pDialog->GetParent(), m_pEngine->parents.back());
    pDialog->SetTitle("still usable");
    dispatch(effEditIdle);
    EXPECT_EQ(pDialog->GetTitle(), "still usable");

    kwxHostWindow second;
    ASSERT_EQ(dispatch(effEditOpen, second.handle()), 1);
    ASSERT_EQ(second.children().size(), 1u);
    EXPECT_EQ(second.children()[0], frameWindow);
    EXPECT_TRUE(frame->IsShown());
    ASSERT_EQ(m_pEngine->parents.size(), 2u);
    EXPECT_EQ(m_pEngine->parents[1], m_pEngine->parents[0]); // the same panel

    m_pEngine->editor.removeModalWindowOnStack(pDialog);
    pDialog->Destroy();
    dispatch(effEditClose);
    EXPECT_TRUE(second.children().empty());
    EXPECT_FALSE(frame); // without a dialog the frame goes at close
}

TEST_F(wxVstEditorDialogTest, FrameKeptForADialogGoesWithTheEffect)
{
    kwxHostWindow host;
    ASSERT_EQ(dispatch(effEditOpen, host.handle()), 1);
    wxWeakRef<wxWindow> frame(m_pEngine->parents.back()->GetParent());
    openDialog();
    dispatch(effEditClose);
    ASSERT_TRUE(frame);
    m_pWrapper.reset();
    EXPECT_FALSE(frame);
}
