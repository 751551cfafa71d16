/*
 * Shows a picture in a borderless frame and draws progress lines over it until the timer or a
 * click ends it. The constructor loads the picture, derives the text colour and character width
 * and starts the timer; addLine() wraps new text by that width into m_lines. OnPaint() and
 * renderImage() both rebuild m_canvas from the unchanged m_image through paintCanvas(), so no old
 * text stays behind. Closing goes through closeNow(), and the destructor shows the parent if that
 * is still due. m_iWidth stays 0 without a picture, and the drawing code then draws nothing.
 */
#include "kwxSplash.h"

#include "kwxBitmap/kwxMemoryDC.h"
#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"

#include <wx/dcclient.h>
#include <wx/font.h>
#include <wx/log.h>

#include <algorithm>
#include <chrono>

kwxSplash* g_pKwxSplash = nullptr;

namespace {

std::int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

kwxSplash::Clock& splashClock()
{
    static kwxSplash::Clock c = steadyMs;
    return c;
}

// The search restarts at the front after each cut, so a marker formed by joining the two remaining
// halves goes too.
bool removeAll(std::string& text, const std::string& marker)
{
    bool bFound = false;
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker)) {
        text.erase(at, marker.size());
        bFound = true;
    }
    return bFound;
}

int clampByte(int value)
{
    return std::clamp(value, 0, 255);
}

} // namespace

// Markers may stand anywhere in the line and size markers add up: "(BOLD)(+2)Ready" gives "Ready",
// bold, at 12 + 2 = 14 pixels.
kwxSplashLineStyle kwxSplashParseLine(const std::string& line)
{
    kwxSplashLineStyle style;
    style.text = line;
    style.bold = removeAll(style.text, "(BOLD)");
    const struct {
        const char* marker;
        int delta;
    } sizes[] = {{"(+1)", 1}, {"(+2)", 2}, {"(-1)", -1}, {"(-2)", -2}};
    for (const auto& size : sizes) {
        while (true) {
            const std::size_t at = style.text.find(size.marker);
            if (at == std::string::npos)
                break;
            style.text.erase(at, 4);
            style.pixelHeight += size.delta;
        }
    }
    return style;
}

wxColour kwxSplashTextColour(const wxImage& image)
{
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    if (w <= 0 || h <= 0)
        return *wxBLACK;
    int sum[3] = {0, 0, 0};
    // For a 400 x 300 picture the samples run diagonally from (250, 200) to (320, 270); the clamp
    // keeps them inside smaller pictures.
    for (int i = 0; i < 8; ++i) {
        const int x = std::clamp(w / 2 + 10 * i + 50, 0, w - 1);
        const int y = std::clamp(h / 2 + 10 * i + 50, 0, h - 1);
        sum[0] += image.GetRed(x, y);
        sum[1] += image.GetGreen(x, y);
        sum[2] += image.GetBlue(x, y);
    }
    const int r = sum[0] / 8, g = sum[1] / 8, b = sum[2] / 8;
    const int a = (r + g + b) / 3;
    int shift = 0;
    // Subtracting the mean a leaves just the tint, and shift sets the new brightness. Black (a =
    // 0) gets 255 and so white text, white (a = 255) gets 0 and so black text; between 106 and 154
    // the shift stays 0, which gives dark text.
    if (a >= 155)
        shift = (255 - a) / 2;
    else if (a <= 105)
        shift = 255 - a / 2;
    return wxColour(clampByte(r - a + shift), clampByte(g - a + shift), clampByte(b - a + shift));
}

int kwxSplashMaxChars(int iWidth, float fCharWidth)
{
    // Written as a negation so that NaN is caught as well as zero and negative widths.
    if (!(fCharWidth > 0.0f))
        return 1;
    // A width of 400 at 7 pixels a character gives (340 - 10) / 7, cut to 47.
    const int iChars = static_cast<int>((static_cast<float>(iWidth) * 0.85f - 10.0f) / fCharWidth);
    return std::max(iChars, 1);
}

std::vector<std::string> kwxSplashWrap(const std::string& text, int iMaxChars)
{
    const std::size_t maxChars = static_cast<std::size_t>(std::max(iMaxChars, 1));
    std::vector<std::string> lines;
    std::string rest = text;
    do {
        // A rest less than 10 characters over the limit stays whole, which avoids a tiny last
        // line. With a limit of 5, "aaa bbb ccc ddd eee" becomes "aaa", " bbb" and " ccc ddd eee":
        // the blank at a cut stays with the following line. An empty text still gives one empty
        // line.
        std::string piece = rest.size() < maxChars + 10 ? rest : rest.substr(0, maxChars);
        if (piece.size() < rest.size()) {
            const std::size_t blank = piece.rfind(' ');
            // A blank at the very start would give an empty piece: the piece is then cut hard.
            if (blank != std::string::npos && blank > 0)
                piece.resize(blank);
        }
        lines.push_back(piece);
        rest.erase(0, piece.size());
    } while (!rest.empty());
    return lines;
}

void kwxSplash::setClock(Clock c)
{
    // An empty function puts the steady clock back.
    splashClock() = c ? std::move(c) : Clock(steadyMs);
}

kwxSplash::kwxSplash(wxWindow* pParent, const std::string& imagePath, int iShowParentAfterMs, int iCloseAfterMs)
    : wxFrame(pParent, wxID_ANY, "Splash", wxDefaultPosition, wxDefaultSize, KWX_SPLASH_STYLE, "frame"),
      m_pParent(pParent), m_iShowParentAfterMs(iShowParentAfterMs), m_iCloseAfterMs(iCloseAfterMs),
      m_timer(this, kTimerId), m_textColour(*wxBLACK)
{
    g_pKwxSplash = this;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &kwxSplash::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, &kwxSplash::OnEraseBackground, this);
    Bind(wxEVT_TIMER, &kwxSplash::OnTimer, this, kTimerId);
    Bind(wxEVT_ACTIVATE, &kwxSplash::OnActivate, this);
    Bind(wxEVT_LEFT_DOWN, &kwxSplash::OnLeftDown, this);
    {
        wxLogNull quiet;
        m_image = std::make_unique<kwxBitmap>(wxString::FromUTF8(imagePath), KWX_SPLASH_IMAGE_ANY);
    }
    if (!m_image->isReady() || m_image->width <= 0 || m_image->height <= 0) {
        KWX_LOG(KWX_LOG_WARNING, "Splash picture %s could not be loaded", imagePath.c_str());
        // Destroy() defers the deletion of a frame, so the caller of new still gets a valid object
        // here, though g_pKwxSplash is already null.
        closeNow();
        return;
    }
    m_textColour = kwxSplashTextColour(m_image->toImage());
    m_iWidth = m_image->width;
    m_iHeight = m_image->height;
    // The canvas must exist before measureCharWidth(), which selects it into a DC to measure text.
    m_canvas = std::make_unique<kwxBitmap>(m_iWidth, m_iHeight);
    measureCharWidth();
    SetClientSize(m_iWidth, m_iHeight);
    Centre(wxBOTH);
    m_iStartMs = splashClock()();
    if (!m_timer.Start(kTimerPeriodMs)) {
        KWX_LOG(KWX_LOG_ERROR, "Could not start timer");
        closeNow();
        return;
    }
    KWX_LOG(KWX_LOG_STATUS, "Started timer");
    Show(true);
    raiseUnlessBoxShown();
    Refresh();
    // Paints at once, without waiting for the event loop to run.
    Update();
}

kwxSplash::~kwxSplash()
{
    m_timer.Stop();
    // Covers a close before the delay is over, such as an early click. timerStep() sets the delay
    // to -1 once it has shown the parent, and forgetParent() also turns this off.
    if (m_pParent && m_iShowParentAfterMs >= 0)
        m_pParent->Show(true);
    // A newer splash may have taken the global pointer; it is left alone then.
    if (g_pKwxSplash == this)
        g_pKwxSplash = nullptr;
    KWX_LOG(KWX_LOG_STATUS, "Splash dtor");
}

void kwxSplash::measureCharWidth()
{
    kwxMemoryDC dc(*m_canvas);
    dc.SetFont(*m_fonts.getFont(12, false));
    // The sample has 16 characters and 0.0625 is 1/16, so a width of 112 pixels gives an average
    // of 7.
    m_fCharWidth = static_cast<float>(dc.GetTextExtent("abcdABCD,.Pp+-Ii").x) * 0.0625f;
}

void kwxSplash::raiseUnlessBoxShown()
{
    if (!kwxMessageIsShowing())
        Raise();
}

void kwxSplash::closeNow()
{
    m_bClosed = true;
    m_timer.Stop();
    if (g_pKwxSplash == this)
        g_pKwxSplash = nullptr;
    // Hidden right away, because the deletion itself comes later; m_bClosed makes a timerStep() in
    // between return early.
    Hide();
    Destroy();
}

void kwxSplash::addLine(const std::string& text)
{
    if (m_lines.size() >= kMaxLines)
        m_lines.erase(m_lines.begin());
    // Without a picture there is no width to wrap to, so the text is stored whole.
    if (m_iWidth <= 0) {
        m_lines.push_back(text);
    } else {
        for (std::string& piece : kwxSplashWrap(text, kwxSplashMaxChars(m_iWidth, m_fCharWidth)))
            m_lines.push_back(std::move(piece));
    }
    raiseUnlessBoxShown();
    Refresh();
    Update();
}

// Replaces one stored entry, which after a wrapped addLine() is its last piece; the new text is
// not wrapped. On an empty list it simply adds.
void kwxSplash::replaceLastLine(const std::string& text)
{
    if (!m_lines.empty())
        m_lines.pop_back();
    m_lines.push_back(text);
    raiseUnlessBoxShown();
    Refresh();
    Update();
}

void kwxSplash::timerStep()
{
    // Asked of this window, not of the current one: an older about box still closes after a newer one went.
    if (m_bClosed) {
        KWX_LOG(KWX_LOG_VERBOSE, "g_pKwxSplash == NULL");
        return;
    }
    raiseUnlessBoxShown();
    const std::int64_t elapsed = splashClock()() - m_iStartMs;
    // Set before the parent is shown, so that OnActivate() does not raise the splash again when
    // the parent takes the activation.
    if (elapsed > m_iCloseAfterMs)
        m_bClosing = true;
    if (m_pParent && m_iShowParentAfterMs >= 0 && elapsed >= m_iShowParentAfterMs) {
        m_pParent->Show(true);
        // Marks the parent as shown, so later steps and the destructor do not show it again.
        m_iShowParentAfterMs = -1;
    }
    if (m_bClosing)
        closeNow();
}

void kwxSplash::paintCanvas()
{
    m_canvas->copyPixelsFrom(*m_image);
    kwxMemoryDC dc(*m_canvas);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, m_iWidth, m_iHeight);
    dc.SetBackgroundMode(wxTRANSPARENT);
    dc.SetTextForeground(m_textColour);
    // Lines are stacked upwards from the bottom, newest lowest, right-aligned with a 10 pixel
    // margin. At a height of 300 with 15 pixel lines the tops are 280, 265 and so on; older lines
    // that no longer fit are left out.
    int y = m_iHeight - 5;
    for (auto it = m_lines.rbegin(); it != m_lines.rend(); ++it) {
        const kwxSplashLineStyle style = kwxSplashParseLine(*it);
        dc.SetFont(*m_fonts.getFont(style.pixelHeight, style.bold));
        const wxSize size = dc.GetTextExtent(wxString::FromUTF8(style.text));
        y -= size.y;
        if (y < 1)
            break;
        dc.DrawText(wxString::FromUTF8(style.text), m_iWidth - size.x - 10, y);
    }
}

wxImage kwxSplash::renderImage()
{
    if (m_iWidth <= 0)
        return wxImage();
    paintCanvas();
    return m_canvas->toImage();
}

void kwxSplash::OnPaint(wxPaintEvent&)
{
    // Created even when nothing is drawn: on Windows the area would otherwise stay invalid and
    // paint events would keep coming.
    wxPaintDC dc(this);
    if (m_iWidth <= 0)
        return;
    paintCanvas();
    dc.DrawBitmap(m_canvas->toWxBitmap(), 0, 0);
}

// Left empty because OnPaint() covers the whole picture; erasing first would flicker.
void kwxSplash::OnEraseBackground(wxEraseEvent&)
{
}

void kwxSplash::OnTimer(wxTimerEvent&)
{
    timerStep();
}

void kwxSplash::OnActivate(wxActivateEvent& event)
{
    if (!event.GetActive() && !m_bClosing)
        raiseUnlessBoxShown();
    event.Skip();
}

void kwxSplash::OnLeftDown(wxMouseEvent&)
{
    closeNow();
}
