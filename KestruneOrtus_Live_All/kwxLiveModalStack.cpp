// The standalone program's modal dialogs in nesting order, and the innermost-out end of a close.
#include "kwxLiveModalStack.h"

#include "kwxLog/kwxLog.h"

#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include <algorithm>

#if defined(__WXGTK__) && __has_include(<gtk/gtk.h>)
#include <gtk/gtk.h>
#define KWX_LIVE_NATIVE_DIALOGS 1
#endif

namespace {

const char* titleOf(const wxDialog& dialog, wxCharBuffer& buffer)
{
    const auto* pBox = dynamic_cast<const wxMessageDialogBase*>(&dialog);
    buffer = (pBox != nullptr ? pBox->GetMessage() : dialog.GetTitle()).utf8_str();
    return buffer.data();
}

#ifdef KWX_LIVE_NATIVE_DIALOGS
// The answer a close gives a message box of the style: the one that refuses what the box asks, so that a close
// never confirms an overwrite or a deletion.
int refusingAnswer(long style)
{
    if (style & wxCANCEL)
        return wxID_CANCEL;
    if (style & wxNO)
        return wxID_NO;
    return wxID_OK;
}

int nativeResponseOf(int iAnswer)
{
    switch (iAnswer) {
    case wxID_NO:
        return GTK_RESPONSE_NO;
    case wxID_OK:
        return GTK_RESPONSE_OK;
    default:
        return GTK_RESPONSE_CANCEL;
    }
}
#endif

// A dialog whose loop the toolkit leaves to the native dialog (gtk_dialog_run): it is not modal in the toolkit's
// sense, and only an answer given to the native dialog ends its loop. False when it is no such dialog, or not up.
bool answerNativeDialog(wxDialog& dialog)
{
#ifdef KWX_LIVE_NATIVE_DIALOGS
    GtkWidget* pWidget = dialog.GetHandle();
    if (pWidget == nullptr || !GTK_IS_DIALOG(pWidget) || !gtk_widget_get_visible(pWidget))
        return false;
    const auto* pBox = dynamic_cast<const wxMessageDialogBase*>(&dialog);
    const int iAnswer = pBox != nullptr ? refusingAnswer(pBox->GetMessageDialogStyle()) : wxID_CANCEL;
    gtk_dialog_response(GTK_DIALOG(pWidget), nativeResponseOf(iAnswer));
    return true;
#else
    (void)dialog;
    return false;
#endif
}

} // namespace

kwxLiveModalStack::kwxLiveModalStack()
{
    Register();
}

kwxLiveModalStack::~kwxLiveModalStack()
{
    Unregister();
}

bool kwxLiveModalStack::endInnermost()
{
    if (m_dialogs.empty())
        return false;
    wxDialog* pInnermost = m_dialogs.back();
    wxCharBuffer title;
    if (pInnermost->IsModal()) {
        KWX_LOG(KWX_LOG_STATUS, "Closing: the dialog \"%s\" ends first", titleOf(*pInnermost, title));
        pInnermost->EndModal(wxID_CANCEL);
    } else if (answerNativeDialog(*pInnermost)) {
        KWX_LOG(KWX_LOG_STATUS, "Closing: the box \"%s\" is answered first", titleOf(*pInnermost, title));
    }
    return true;
}

int kwxLiveModalStack::Enter(wxDialog* pDialog)
{
    m_dialogs.push_back(pDialog);
    return wxID_NONE;
}

void kwxLiveModalStack::Exit(wxDialog* pDialog)
{
    const auto entry = std::find(m_dialogs.rbegin(), m_dialogs.rend(), pDialog);
    if (entry != m_dialogs.rend())
        m_dialogs.erase(std::next(entry).base());
}
