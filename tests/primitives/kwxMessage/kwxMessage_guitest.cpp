// A real message dialog on the GUI thread, closed by a timer as a user's click would.
#include "kwxMessage/kwxMessage.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <thread>

#include <gtk/gtk.h>

namespace {

class DialogCloser : public wxTimer {
public:
    void Notify() override
    {
        // The toolkit's message box is a native GTK dialog: find it among GTK's windows and answer it
        // as its Yes button does.
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item; item = item->next)
            if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
                m_bSawOpenBox = kwxMessageIsShowing();
                gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_YES);
                Stop();
                break;
            }
        g_list_free(windows);
    }
    bool m_bSawOpenBox = false;
};

TEST(MessageDialog, ShowsARealBoxAndReturnsTheClickedButton)
{
    DialogCloser closer;
    closer.Start(200);
    EXPECT_EQ(kwxMessage(0xA, "Close me, %s", "timer"), KWX_MESSAGE_YES);
    EXPECT_TRUE(closer.m_bSawOpenBox);
    EXPECT_FALSE(kwxMessageIsShowing());
}

// A box asked for on a worker thread still removes the registered allergic window: the toolkit work is
// posted to the GUI thread, where the window is found and destroyed.
TEST(MessageDialog, AllergicWindowIsRemovedOnTheGuiThreadForABoxFromAWorker)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "allergic");
    frame->Show();
    wxWeakRef<wxFrame> alive(frame);
    kwxMessageSetAllergicWindow(frame);
    kwxMessageSetAnswerHook([](long, const char*, const char*) { return wxID_OK; });
    int result = -1;
    std::thread([&] { result = kwxMessage(0x204, "from a worker"); }).join();
    kwxMessageSetAnswerHook({});
    EXPECT_EQ(result, KWX_MESSAGE_OK);
    for (int i = 0; i < 10 && alive; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    EXPECT_FALSE(alive);
    if (alive)
        alive->Destroy();
}

} // namespace
