// The editor's skinned message box: formatting, the answer's log line and where the box is shown.
#include "kwxGenericGUI.h"
#include "kwxMessageDialog.h"

#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include <cstdarg>
#include <string>

namespace {

// The skinned box shows at most 1022 bytes of text.
constexpr int kMaxTextBytes = KWX_MESSAGE_TEXT_BUFFER - 2;

bool onGuiThread()
{
    const wxAppConsole* app = wxAppConsole::GetInstance();
    return app != nullptr && app->IsGUI() && wxThread::IsMain();
}

// A dialog answer (wxID_...) as the box's answer.
int boxAnswerOf(int iDialogAnswer)
{
    switch (iDialogAnswer) {
    case wxID_OK:
        return KWX_MESSAGE_OK;
    case wxID_CANCEL:
        return KWX_MESSAGE_CANCEL;
    case wxID_YES:
        return KWX_MESSAGE_YES;
    case wxID_NO:
        return KWX_MESSAGE_NO;
    default:
        return KWX_MESSAGE_NONE;
    }
}

void logAnswer(int iAnswer)
{
    switch (iAnswer) {
    case KWX_MESSAGE_NONE:
        KWX_LOG(KWX_LOG_ERROR, "(Return zero. Not possible)");
        break;
    case KWX_MESSAGE_OK:
        KWX_LOG(KWX_LOG_STATUS, "(User clicks OK)");
        break;
    case KWX_MESSAGE_CANCEL:
        KWX_LOG(KWX_LOG_STATUS, "(User clicks CANCEL)");
        break;
    case KWX_MESSAGE_YES:
        KWX_LOG(KWX_LOG_STATUS, "(User clicks YES)");
        break;
    case KWX_MESSAGE_NO:
        KWX_LOG(KWX_LOG_STATUS, "(User clicks NO)");
        break;
    default:
        break;
    }
}

int showOnGuiThread(kwxGenericGUI* pEditor, long style, const wxString& text)
{
    kwxMessageDialog dialog(pEditor, style, text);
    return dialog.ShowModal();
}

// Off the GUI thread the caller gets the default answer at once; the user still sees the box, posted to the
// GUI thread. The editor may be gone by then, so the posted box stands on its own (no parent, no registration).
int answerOffGuiThread(long style, const wxString& text)
{
    KWX_LOG(KWX_LOG_STATUS, "(Not on the GUI thread: the box is posted to it and the default answer taken)");
    if (wxAppConsole* app = wxAppConsole::GetInstance(); app != nullptr && app->IsGUI())
        app->CallAfter([style, text] { showOnGuiThread(nullptr, style, text); });
    return boxAnswerOf(kwxMessageDefaultAnswer(style));
}

} // namespace

int kwxGenericGUI::kwxMessage(kwxGenericGUI* pEditor, long style, const char* format, ...)
{
    KWX_TRACE_SCOPE("kwxGenericGUI::kwxMessage");
    std::string text;
    va_list args;
    va_start(args, format);
    const bool bFormatted = kwxMessageFormatText(text, kMaxTextBytes, format, args);
    va_end(args);
    if (!bFormatted) {
        KWX_LOG(KWX_LOG_ERROR, "Exception! Format specifier was: %s", format ? format : "(null)");
        return KWX_MESSAGE_EXCEPTION;
    }
    if (!(style & (wxICON_EXCLAMATION | wxICON_HAND | wxICON_QUESTION)))
        style |= wxICON_INFORMATION;
    KWX_LOG(KWX_LOG_STATUS, "\"%s\"", text.c_str());

    const wxString shown = kwxMessageShownText(text);
    int answer;
    if (kwxMessageAnswerHook hook = kwxMessageGetAnswerHook())
        answer = boxAnswerOf(hook(style, "", shown.utf8_str()));
    else if (onGuiThread())
        answer = showOnGuiThread(pEditor, style, shown);
    else
        answer = answerOffGuiThread(style, shown);
    logAnswer(answer);
    return answer;
}
