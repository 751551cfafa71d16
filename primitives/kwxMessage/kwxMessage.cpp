/*
 * Shows a printf-style message in a modal box and turns the button pressed into a KWX_MESSAGE_
 * result. kwxMessage formats the text, asks for the removal of one registered window, then takes
 * the answer from a hook if one is set, from a dialog on the GUI thread, or from the style's
 * default on other threads. One recursive lock guards the open count, the registered window and
 * the hook, and is released before the answer is awaited. Exceptions on the way become
 * KWX_MESSAGE_EXCEPTION.
 */
#include "kwxMessage.h"

#include "kwxLog/kwxLog.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

// Read anew by each kwxMessage call; null gives an empty caption.
const char* kwxMessageCaption = "No Title";

namespace {

// Recursive because removeAllergicWindow can hide and destroy a window while the lock is held, and
// handlers run by that may enter this code again on the same thread.
std::recursive_mutex& messageLock()
{
    static std::recursive_mutex lock;
    return lock;
}
// Constructs the mutex during static initialisation instead of at the first message.
[[maybe_unused]] std::recursive_mutex& g_messageLockAtStart = messageLock();

// Counts kwxMessage calls still waiting for their answer, so nested or parallel calls keep it
// above zero until the last one returns.
int g_iOpenBoxes = 0;
wxWindow* g_pAllergicWindow = nullptr;
kwxMessageAnswerHook g_answerHook;

// The toolkit may only be touched from the GUI thread of a running GUI application.
bool onGuiThread()
{
    const wxAppConsole* app = wxAppConsole::GetInstance();
    return app != nullptr && app->IsGUI() && wxThread::IsMain();
}

// On the GUI thread: the window, when it is still one of the top-level windows, is hidden and destroyed.
void destroyIfPresent(wxWindow* allergic)
{
    bool bFound = false;
    for (wxWindow* window : wxTopLevelWindows)
        if (window == allergic) {
            bFound = true;
            break;
        }
    // Acts only after the loop has ended, since hiding and destroying may change the list being
    // walked.
    if (bFound) {
        KWX_LOG(KWX_LOG_STATUS, "Found allergic window. Destroying it...");
        allergic->Hide();
        allergic->Destroy();
    } else {
        KWX_LOG(KWX_LOG_STATUS, "Allergic window not found. Already removed?");
    }
}

// Under the message lock. Off the GUI thread the look-up is posted to it (ahead of the posted box); the
// pointer is only compared there, never used, unless it is still a live top-level window.
void removeAllergicWindow()
{
    if (g_pAllergicWindow == nullptr)
        return;
    wxWindow* allergic = g_pAllergicWindow;
    // Cleared before the window is touched, so each registration is used once and a nested message
    // does not find it again.
    g_pAllergicWindow = nullptr;
    if (onGuiThread()) {
        destroyIfPresent(allergic);
        return;
    }
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (app != nullptr && app->IsGUI())
        app->CallAfter([allergic] { destroyIfPresent(allergic); });
    else
        KWX_LOG(KWX_LOG_STATUS, "Allergic window not found. Already removed?");
}

int resultOf(int answer)
{
    switch (answer) {
    case wxID_OK:
        KWX_LOG(KWX_LOG_STATUS, "(User clicks OK)");
        return KWX_MESSAGE_OK;
    case wxID_CANCEL:
        KWX_LOG(KWX_LOG_STATUS, "(User clicks CANCEL)");
        return KWX_MESSAGE_CANCEL;
    case wxID_YES:
        KWX_LOG(KWX_LOG_STATUS, "(User clicks YES)");
        return KWX_MESSAGE_YES;
    case wxID_NO:
        KWX_LOG(KWX_LOG_STATUS, "(User clicks NO)");
        return KWX_MESSAGE_NO;
    // Reached when a hook returns something other than the four ids above.
    default:
        KWX_LOG(KWX_LOG_ERROR, "(Return zero. Not possible)");
        return KWX_MESSAGE_NONE;
    }
}

// A text cut at the buffer may end inside a UTF-8 sequence: the partial character is dropped.
void dropPartialCharacter(std::string& text)
{
    // For "ab" followed by E2 82, start goes from 4 back to 3, the lead E2 needs 3 bytes but only
    // 2 are there, and the text shrinks to "ab". A complete last character stays.
    size_t start = text.size();
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start; // continuation bytes
    if (start == 0)
        return;
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    const size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (lead >= 0xC0 && text.size() - (start - 1) < needed)
        text.resize(start - 1);
}

} // namespace

// FromUTF8 yields an empty string for invalid UTF-8, so an empty result from non-empty text means
// another encoding; it is then read as ISO 8859-1, where every byte maps to a character.
wxString kwxMessageShownText(const std::string& text)
{
    const wxString utf8 = wxString::FromUTF8(text.c_str());
    if (!utf8.empty() || text.empty())
        return utf8;
    return wxString(text.c_str(), wxConvISO8859_1);
}

namespace {

int showOnGuiThread(long style, const wxString& caption, const wxString& text)
{
    wxMessageDialog dialog(nullptr, text, caption, style, wxDefaultPosition);
    return dialog.ShowModal();
}

// Off the GUI thread the caller gets the default answer at once; the user still sees the box, posted to the
// GUI thread when a GUI is running.
int answerOffGuiThread(long style, const wxString& caption, const wxString& text)
{
    const int answer = kwxMessageDefaultAnswer(style);
    KWX_LOG(KWX_LOG_STATUS, "(Not on the GUI thread: the box is posted to it and the default answer taken)");
    if (wxAppConsole* app = wxAppConsole::GetInstance(); app != nullptr && app->IsGUI())
        app->CallAfter([style, caption, text] {
            wxMessageDialog dialog(nullptr, text, caption, style, wxDefaultPosition);
            dialog.ShowModal();
        });
    return answer;
}

} // namespace

// wxYES with wxNO_DEFAULT gives wxID_NO, wxOK with wxCANCEL gives wxID_OK unless wxCANCEL_DEFAULT
// is set, and a style with no button gives wxID_OK.
int kwxMessageDefaultAnswer(long style)
{
    if (style & wxYES)
        return (style & wxNO_DEFAULT) ? wxID_NO : wxID_YES;
    if ((style & wxOK) && (style & wxCANCEL) && (style & wxCANCEL_DEFAULT))
        return wxID_CANCEL;
    if (!(style & wxOK) && (style & wxCANCEL))
        return wxID_CANCEL;
    return wxID_OK;
}

// An empty hook brings the dialogs back.
void kwxMessageSetAnswerHook(kwxMessageAnswerHook hook)
{
    std::lock_guard<std::recursive_mutex> lock(messageLock());
    g_answerHook = std::move(hook);
}

kwxMessageAnswerHook kwxMessageGetAnswerHook()
{
    std::lock_guard<std::recursive_mutex> lock(messageLock());
    return g_answerHook;
}

// The limit excludes the terminator and is clamped to the buffer. With a limit of 5, "abcdefg"
// becomes "abcde" and the result is still true: false means a null format or a formatting error,
// not a cut.
bool kwxMessageFormatText(std::string& text, int iMaxBytes, const char* format, va_list args)
{
    text.assign(KWX_MESSAGE_TEXT_BUFFER, '\0');
    iMaxBytes = std::clamp(iMaxBytes, 0, KWX_MESSAGE_TEXT_BUFFER - 1);
    const int written = format ? std::vsnprintf(text.data(), iMaxBytes + 1, format, args) : 0;
    const bool bCut = written < 0 || written > iMaxBytes;
    if (bCut)
        text[KWX_MESSAGE_TEXT_BUFFER - 1] = 0;
    text.resize(std::char_traits<char>::length(text.c_str()));
    if (bCut)
        dropPartialCharacter(text);
    return format != nullptr && written >= 0;
}

int kwxMessage(long style, const char* format, ...)
{
    KWX_TRACE_SCOPE("kwxMessage");
    try {
        std::string text;
        va_list args;
        va_start(args, format);
        kwxMessageFormatText(text, KWX_MESSAGE_TEXT_BUFFER - 1, format, args);
        va_end(args);

        if (!(style & (wxICON_HAND | wxICON_QUESTION | wxICON_EXCLAMATION)))
            style |= wxICON_INFORMATION;
        // The text goes in as an argument, so percent signs in it are not interpreted again.
        KWX_LOG(KWX_LOG_STATUS, "\"%s\"", text.c_str());

        const char* caption = kwxMessageCaption ? kwxMessageCaption : "";
        const wxString wxCaption = wxString::FromUTF8(caption);
        const wxString wxText = kwxMessageShownText(text);
        kwxMessageAnswerHook hook;
        {
            std::lock_guard<std::recursive_mutex> lock(messageLock());
            ++g_iOpenBoxes;
            removeAllergicWindow();
            // Copied so that it can run without the lock: a hook may replace itself, and other
            // threads can call kwxMessageIsShowing while a box is open.
            hook = g_answerHook;
        }
        int answer;
        try {
            if (hook)
                answer = hook(style, caption, wxText.utf8_str());
            else if (onGuiThread())
                answer = showOnGuiThread(style, wxCaption, wxText);
            else
                answer = answerOffGuiThread(style, wxCaption, wxText);
        } catch (...) {
            // The count must also fall when the hook or dialog throws, or kwxMessageIsShowing
            // would stay true; the outer handler then supplies the result.
            std::lock_guard<std::recursive_mutex> lock(messageLock());
            --g_iOpenBoxes;
            throw;
        }
        {
            std::lock_guard<std::recursive_mutex> lock(messageLock());
            --g_iOpenBoxes;
        }
        return resultOf(answer);
    } catch (...) {
        // Logs the bare format string, without formatting the arguments a second time.
        KWX_LOG(KWX_LOG_ERROR, "Exception! Format specifier was: %s", format ? format : "");
        return KWX_MESSAGE_EXCEPTION;
    }
}

bool kwxMessageIsShowing()
{
    std::lock_guard<std::recursive_mutex> lock(messageLock());
    return g_iOpenBoxes > 0;
}

// Keeps the pointer for the next kwxMessage call; a later call here replaces it, and null
// withdraws it.
void kwxMessageSetAllergicWindow(wxWindow* window)
{
    std::lock_guard<std::recursive_mutex> lock(messageLock());
    g_pAllergicWindow = window;
}
