// The tweak window's board view: the stage columns placed on the board, the icons composed onto it once, the
// dotted frame and the label of the page under the mouse, and the hit test. GUI thread.
#include "tweakModuleDialog.h"

#include "kwxBitmap/kwxBitmap.h"
#include "kwxLog/kwxLog.h"
#include "kwxModeling/kwxcTubeParameters.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/sizer.h>

#include <algorithm>
#include <vector>

namespace {

// Indexed by the record's tubeType, so the order of the names is fixed by those values; an entry
// inserted in the middle would rename every type after it.
const char* const kTubeTypeNames[] = {
    "6DJ8 Triode",          "12AX7 / ECC83 Triode (A)", "12AU7 Triode",      "6550 Pentode",
    "7025 Triode",          "12AT7 Triode",             "12AU7A Triode",     "KT88 Pentode",
    "EL84 Pentode",         "6L6GB Pentode",            "6L6GC / 5881 Pentode", "6J5 / 6C5 Triode",
    "KT66 Triode mode",     "KT66 Pentode mode",        "6V6GT Pentode",     "EL34 Pentode",
    "12AX7 / ECC83 Triode (B)", "12AX7 / ECC83 Triode (Custom)",
};

// Both coordinates at -1 mark a page that still waits for its place. A page with a negative column
// is left out of the layout and keeps the coordinates it came with.
bool isUnplaced(const tweakPageEntry& page)
{
    return page.column >= 0 && page.x == -1 && page.y == -1;
}

} // namespace

const char* tweakModuleDialog::tubeTypeName(int iType)
{
    const int count = static_cast<int>(sizeof(kTubeTypeNames) / sizeof(kTubeTypeNames[0]));
    return iType >= 0 && iType < count ? kTubeTypeNames[iType] : "";
}

// Works in two passes: the first finds each column's widest icon and its number of pages, the
// second centres the row of columns on the board and stacks each column's pages around the middle
// height. Only unplaced pages take part, so a second call moves nothing that already has a
// position.
void tweakModuleDialog::layoutPages()
{
    const int W = m_pBoard != nullptr ? m_pBoard->width : kBoardWidth;
    const int H = m_pBoard != nullptr ? m_pBoard->height : kBoardHeight;
    int columns = 1;
    for (const tweakPageEntry& page : m_pages)
        if (isUnplaced(page))
            columns = std::max(columns, page.column + 1);
    std::vector<int> colWidth(columns, 0), colCount(columns, 0);
    for (const tweakPageEntry& page : m_pages)
        if (isUnplaced(page)) {
            colWidth[page.column] = std::max(colWidth[page.column], page.icon->width);
            ++colCount[page.column];
        }
    int total = 0;
    for (int w : colWidth)
        total += w;
    // Columns 60 and 80 wide on a board of 800 start at 400 - 70 = 330; their centres fall at 330
    // + 30 = 360 and, after left has moved on to 390, at 430.
    int left = W / 2 - total / 2;
    for (int c = 0; c < columns; ++c) {
        const int n = colCount[c];
        // A column number that no unplaced page uses has width 0 and takes up no room.
        if (n == 0)
            continue;
        int k = 0;
        for (tweakPageEntry& page : m_pages) {
            if (page.column != c || !isUnplaced(page))
                continue;
            page.x = left + colWidth[c] / 2;
            // Centres lie 64 pixels apart, symmetric about the middle: three pages on a board 400
            // high get 136, 200 and 264. The icon's own height plays no part.
            page.y = static_cast<int>(static_cast<float>(H) * 0.5f - static_cast<float>(n - 1) * 0.5f * 64.0f +
                                      64.0f * static_cast<float>(k));
            ++k;
        }
        left += 2 * (colWidth[c] / 2);
    }
}

// Without its picture the board is a plain dark one of the usual size, so the layout and the pages stay put.
kwxBitmap* tweakModuleDialog::ensureBoard()
{
    // The icons are painted into the board's pixels just once, so the page list has to be complete
    // before the first call; a page added later would be neither laid out nor drawn.
    if (m_pBoard != nullptr)
        return m_pBoard;
    const wxString path = wxString::FromUTF8(kwxDataDir) + "/skins/circuitboard.jpg";
    if (wxFileName::FileExists(path)) {
        m_pBoard = new kwxBitmap(path, wxBITMAP_TYPE_ANY);
        // A picture that loads but has no usable size is dropped as well, because the layout
        // divides the board's width and height. The null pointer then leads to the plain board
        // below.
        if (!m_pBoard->IsOk() || !m_pBoard->isReady() || m_pBoard->width <= 0 || m_pBoard->height <= 0) {
            delete m_pBoard;
            m_pBoard = nullptr;
        }
    }
    if (m_pBoard == nullptr) {
        KWX_LOG(KWX_LOG_WARNING, "Tweak window: board picture %s could not be loaded, a plain board stands in",
                static_cast<const char*>(path.utf8_str()));
        m_pBoard = new kwxBitmap(kBoardWidth, kBoardHeight);
        m_pBoard->fill(wxColour(24, 40, 30), true);
    }
    ++m_iBoardBuilds;
    // Has to come after m_pBoard is set, as it takes the real picture's size from there, and
    // before the drawing, which needs the positions.
    layoutPages();
    // Page positions are icon centres, hence the half sizes taken off to get the top left corner.
    for (const tweakPageEntry& page : m_pages)
        m_pBoard->drawBitmap(page.icon, page.x - page.icon->width / 2, page.y - page.icon->height / 2, 1.0f);
    return m_pBoard;
}

wxPoint tweakModuleDialog::boardOrigin() const
{
    const wxPoint sizerAt = m_pBoardSizer != nullptr ? m_pBoardSizer->GetPosition() : wxPoint(0, 0);
    return sizerAt + wxPoint(kBoardBorder, kBoardBorder);
}

// Turns a page's centre on the board into the icon's rectangle in the window, border included:
// with x = 360 and an icon 60 wide, the left edge is 330 + kBoardBorder.
wxRect tweakModuleDialog::iconRect(const tweakPageEntry& page) const
{
    const int cx = page.x + kBoardBorder;
    const int cy = page.y + kBoardBorder;
    return wxRect(cx - page.icon->width / 2, cy - page.icon->height / 2, page.icon->width, page.icon->height);
}

int tweakModuleDialog::hitTest(int x, int y)
{
    // The positions exist only once the board has been built, so a mouse move arriving before the
    // first paint builds it here.
    ensureBoard();
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        const wxRect r = iconRect(m_pages[i]);
        // Right and bottom edges are exclusive. Where icons overlap, the first page in the list
        // wins, although the later one was drawn on top.
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
            return static_cast<int>(i);
    }
    return -1;
}

// The tube's name and switch are read from the module's record, under the engine lock, while the module is
// still there; after it was let go the caption stands alone.
wxString tweakModuleDialog::tubeLabel(const tweakPageEntry& page)
{
    wxString label = wxString::FromUTF8(page.caption != nullptr ? page.caption : "") + ": ";
    withModule([&](Vo_miscCoreAccess*) {
        const auto* pRecord = static_cast<const TubeParameters*>(page.record);
        if (pRecord == nullptr)
            return;
        // A type outside the name table adds an empty string, leaving the caption and its colon.
        label += tubeTypeName(pRecord->tubeType);
        if (pRecord->disabled == KWX_PRESET_TRUE)
            label += " (Disabled)";
    });
    return label;
}

// Put together anew on each call, so a tube page shows its record's current type and switch
// whenever the window is repainted.
wxString tweakModuleDialog::hoverLabel()
{
    if (m_iHoverPage < 0 || m_iHoverPage >= static_cast<int>(m_pages.size()))
        return wxString();
    const tweakPageEntry& page = m_pages[m_iHoverPage];
    switch (page.kind) {
    case PAGE_FREQUENCY_RESPONSE:
        return "Frequency analysis";
    case PAGE_THD_ANALYSIS:
        return "Harmonic Distortion analysis";
    case PAGE_OSCILLOSCOPE:
        return "Oscilloscope analysis";
    case PAGE_TRANSIENT:
        return "Transient analysis";
    case PAGE_FEEDBACK:
        return "Negative feedback loop (NFB)";
    case PAGE_IR:
        return "Save as Impulse Response (IR)";
    case PAGE_TUBE:
        return tubeLabel(page);
    default:
        return page.caption != nullptr ? wxString::FromUTF8(page.caption) : wxString();
    }
}

// A PAGE_PICTURE page can be hovered and shows its caption, but gets no frame.
bool tweakModuleDialog::isHoverFramed() const
{
    return m_iHoverPage >= 0 && m_iHoverPage < static_cast<int>(m_pages.size()) &&
           m_pages[m_iHoverPage].kind != PAGE_PICTURE;
}

void tweakModuleDialog::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    ensureBoard();
    const wxPoint origin = boardOrigin();
    // The toolkit copy is made again only when the board's pixels changed.
    if (!m_shownBoard.IsOk() || m_uShownChanges != m_pBoard->changeCount()) {
        m_shownBoard = m_pBoard->toWxBitmap();
        m_uShownChanges = m_pBoard->changeCount();
    }
    dc.DrawBitmap(m_shownBoard, origin.x, origin.y, false);
    if (m_iHoverPage < 0 || m_iHoverPage >= static_cast<int>(m_pages.size()))
        return;
    const tweakPageEntry& page = m_pages[m_iHoverPage];
    const wxRect r = iconRect(page);
    if (isHoverFramed()) {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(wxColour(127, 100, 90), 1, wxPENSTYLE_DOT));
        dc.DrawRectangle(r);
    }
    const wxString label = hoverLabel();
    if (label.empty())
        return;
    dc.SetFont(hoverFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxBLACK);
    // Measured with the same font as set above; the 5 pixel text offset matches the 10 pixels the
    // box adds to the text's width and height.
    const wxRect box = hoverLabelRect();
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRectangle(box);
    dc.DrawText(label, box.x + 5, box.y + 5);
}

const wxFont& tweakModuleDialog::hoverFont()
{
    // Made at the first use and kept. Painting and measuring both take their font from here, which
    // keeps the box fitted to its text.
    if (m_fontBunch == nullptr)
        m_fontBunch = std::make_unique<kwxFontBunch>(wxString());
    return *m_fontBunch->getFont(12, false);
}

// The label's box centred under the page's icon, moved inside the window where a page near an edge would put
// part of it outside.
wxRect tweakModuleDialog::hoverLabelRect()
{
    const wxString label = hoverLabel();
    if (label.empty() || m_iHoverPage < 0 || m_iHoverPage >= static_cast<int>(m_pages.size()))
        return wxRect();
    // A memory DC can measure text only with a bitmap selected; the small probe serves that, so
    // the box can be computed outside a paint event too.
    wxBitmap probe(8, 8, 32);
    wxMemoryDC dc(probe);
    dc.SetFont(hoverFont());
    wxCoord tw = 0, th = 0;
    dc.GetTextExtent(label, &tw, &th);
    dc.SelectObject(wxNullBitmap);
    const tweakPageEntry& page = m_pages[m_iHoverPage];
    const int cx = page.x + kBoardBorder;
    const int cy = page.y + kBoardBorder;
    // With the icon's centre at 300, 200, an icon height of 64 and text of 100 x 14, the box is
    // 110 x 24 at 245, 238.
    wxRect box(cx - tw / 2 - 5, cy + page.icon->height / 2 + 6, tw + 10, th + 10);
    const wxSize client = GetClientSize();
    // The limit at 0 is applied last, so in a window narrower than the box the start of the label
    // stays visible and its end is cut.
    box.x = std::max(0, std::min(box.x, client.x - box.width));
    box.y = std::max(0, std::min(box.y, client.y - box.height));
    return box;
}

void tweakModuleDialog::OnEraseBackground(wxEraseEvent& event)
{
    event.Skip();
}

void tweakModuleDialog::setHover(int iPage)
{
    // Mouse moves within one icon stop here; without this test every motion event would repaint
    // the window.
    if (iPage == m_iHoverPage)
        return;
    m_iHoverPage = iPage;
    ++m_iHoverRepaints;
    Refresh(false);
}

void tweakModuleDialog::OnMotion(wxMouseEvent& event)
{
    // Over bare board the hit test gives -1, which clears the frame and label.
    setHover(hitTest(event.GetX(), event.GetY()));
}

void tweakModuleDialog::OnLeaveWindow(wxMouseEvent&)
{
    // Clears the hover without comparing first, so leaving the window repaints and counts even
    // when no page was under the mouse.
    m_iHoverPage = -1;
    ++m_iHoverRepaints;
    Refresh(false);
}
