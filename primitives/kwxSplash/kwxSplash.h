// The start-up picture with progress lines over its lower right part, also used as the about box: a borderless
// window above the others that shows its parent after a delay and closes itself after a time or at a click.
// GUI thread only; created with new, it deletes itself.
#pragma once

#include "kwxBitmap/kwxBitmap.h"
#include "kwxBitmap/kwxFontBunch.h"

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The window style: no border, above other windows, no task bar button.
constexpr long KWX_SPLASH_STYLE = wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR;
static_assert(KWX_SPLASH_STYLE == 0x208002, "splash window style");
// Picks the picture decoder by the file's content.
constexpr wxBitmapType KWX_SPLASH_IMAGE_ANY = wxBITMAP_TYPE_ANY;
static_assert(KWX_SPLASH_IMAGE_ANY == 50, "any picture type");

// A line's look after its markers are removed.
struct kwxSplashLineStyle {
    std::string text;
    int pixelHeight = 12;
    bool bold = false;
};

kwxSplashLineStyle kwxSplashParseLine(const std::string& line);
// The text colour that reads on the picture: eight samples right and below of its middle, inverted and tinted.
wxColour kwxSplashTextColour(const wxImage& image);
// Characters per line for a picture width and an average character width (at least 1).
int kwxSplashMaxChars(int iWidth, float fCharWidth);
// Cuts a text into lines of about maxChars characters at blanks; always advances through the text.
std::vector<std::string> kwxSplashWrap(const std::string& text, int iMaxChars);

class kwxSplash : public wxFrame {
public:
    static constexpr int kTimerId = 100;
    static constexpr int kTimerPeriodMs = 100;
    static constexpr std::size_t kMaxLines = 32;

    kwxSplash(wxWindow* pParent, const std::string& imagePath, int iShowParentAfterMs, int iCloseAfterMs);
    ~kwxSplash() override;

    void addLine(const std::string& text);
    void replaceLastLine(const std::string& text);
    const std::vector<std::string>& getLines() const { return m_lines; }
    wxColour getTextColour() const { return m_textColour; }
    float getCharWidth() const { return m_fCharWidth; }
    void setCharWidth(float fCharWidth) { m_fCharWidth = fCharWidth; }
    // The picture with its lines as the next paint draws it.
    wxImage renderImage();
    // The parent is going away: it is neither shown nor touched again.
    void forgetParent() { m_pParent = nullptr; }
    // One timer step as the 100 ms timer runs it.
    void timerStep();

    // The milliseconds clock the show and close times are counted on (tests put their own in place).
    using Clock = std::function<std::int64_t()>;
    static void setClock(Clock clock);

private:
    void measureCharWidth();
    void paintCanvas();
    void closeNow();
    // Puts the splash on top, but never over an open message box.
    void raiseUnlessBoxShown();
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnLeftDown(wxMouseEvent& event);

    wxWindow* m_pParent;
    int m_iShowParentAfterMs;
    int m_iCloseAfterMs;
    std::unique_ptr<kwxBitmap> m_image;
    std::unique_ptr<kwxBitmap> m_canvas;
    kwxFontBunch m_fonts{wxString()};
    wxTimer m_timer;
    std::int64_t m_iStartMs = 0;
    std::vector<std::string> m_lines;
    wxColour m_textColour;
    bool m_bClosing = false;
    bool m_bClosed = false; // told to close; the toolkit deletes it at its next idle time
    int m_iWidth = 0;
    int m_iHeight = 0;
    float m_fCharWidth = 7.0f;
};

extern kwxSplash* g_pKwxSplash;
