// The system's plain message box: a formatted text with caption, icon and buttons; text and answer are logged.
// Shown modally on the GUI thread; from any other thread (or with no GUI) it is logged and posted, not shown.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>

class wxString;
class wxWindow;

// Results.
enum : int {
    KWX_MESSAGE_NONE = 0,
    KWX_MESSAGE_YES = 2,
    KWX_MESSAGE_OK = 4,
    KWX_MESSAGE_NO = 8,
    KWX_MESSAGE_EXCEPTION = 10,
    KWX_MESSAGE_CANCEL = 16,
};

constexpr int KWX_MESSAGE_TEXT_BUFFER = 1024;

extern const char* kwxMessageCaption;

int kwxMessage(long style, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool kwxMessageIsShowing();
void kwxMessageSetAllergicWindow(wxWindow* window);

// Test seam: when set, the box is not shown; the hook gets style, caption and the text as the box would show
// it (UTF-8) and returns the dialog's answer (wxID_OK, wxID_YES, ...). Reset with an empty function.
using kwxMessageAnswerHook = std::function<int(long style, const char* caption, const char* text)>;
void kwxMessageSetAnswerHook(kwxMessageAnswerHook hook);
kwxMessageAnswerHook kwxMessageGetAnswerHook();

// The boxes' text formatting: at most iMaxBytes bytes (below the 1024-byte buffer), a cut text losing a partial
// UTF-8 character at its end. False when there is no format or the formatting itself failed.
bool kwxMessageFormatText(std::string& text, int iMaxBytes, const char* format, va_list args);
// The text as a box shows it: UTF-8, or, when it is not (names read from 8-bit files), ISO 8859-1, so that a
// box never comes up empty because of one foreign byte.
wxString kwxMessageShownText(const std::string& text);

// The answer the box's default button gives, as a dialog answer (wxID_...), for boxes that are not shown.
int kwxMessageDefaultAnswer(long style);
