// A real message dialog on the GUI thread, closed by a timer as a user's click would.
#include "kwxMessage/kwxMessage.h"

#include <gtest/gtest.h>
#include <wx/timer.h>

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

} // namespace
