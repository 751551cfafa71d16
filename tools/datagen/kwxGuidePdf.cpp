/*
 * Sets the parsed guide as a PDF with a title, a contents list, the body, page footers and an
 * outline. Blocks first become units of measured height, then the units get a page and a position,
 * and only then are they drawn. The heading entries collected with the body tie these stages
 * together: the contents list is built from them, pagination gives them their pages, and links and
 * outline read them again. The setter's steps must therefore run in the order build, paginate,
 * render. Positions are in points from the page's top left corner.
 */
#include "kwxGuidePdf.h"

#include "kwxStagedFolder.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Pieces are placed relative to the left margin; showPiece() adds KWX_GUIDE_MARGIN when it draws.
constexpr double kTextWidth = KWX_GUIDE_PAGE_WIDTH - 2.0 * KWX_GUIDE_MARGIN;
constexpr double kFooterHeight = 18.0;
// The body ends above the footer line, which itself stays inside the bottom margin's edge.
constexpr double kBodyBottom = KWX_GUIDE_PAGE_HEIGHT - KWX_GUIDE_MARGIN - kFooterHeight - 6.0;
constexpr double kBodyTop = KWX_GUIDE_MARGIN;
// A font of the guide: one of its named families at a size in points, bold or not.
struct Font {
    const char* family;
    double points;
    bool bBold = false;
};
constexpr Font kBodyFont{KWX_GUIDE_TEXT_FAMILY, 10.0};
constexpr Font kMonoFont{KWX_GUIDE_CODE_FAMILY, 9.0};

struct LayoutDeleter {
    // Drops the reference that pango_layout_new() handed over.
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// A piece placed on a page: one line of a layout (paragraphs split between pages) or whole layouts side by
// side (table rows, headings, contents entries).
struct Piece {
    PangoLayout* layout;
    double x;
};

// The smallest thing pagination moves. A unit is not split between pages, so text that may
// continue on the next page has to come in as one unit per line.
struct Unit {
    std::vector<Piece> pieces;
    int iLine = -1;            // >= 0: only this line of pieces[0]
    double height = 0.0;
    double spaceBefore = 0.0;  // dropped at the top of a page
    bool bBreakBefore = false; // starts a page
    bool bKeepWithNext = false;
    int iEntry = -1;           // the contents entry this unit's heading is
    bool bRuleBelow = false;   // a thin line under a table's header row
    bool bMarker = false;      // pieces[0] is a list marker drawn beside the first line only
};

// A chapter or section heading as the contents and the outline need it. Its index in m_entries is
// the iEntry of its units, and iPage and y stay 0 until paginate() has placed the body.
struct Entry {
    std::string text;
    int iLevel;
    int iPage = 0;
    double y = 0.0;
};

// The pointer leads into m_body or m_contents, so neither vector may grow or be reordered once
// paginate() has run.
struct Placed {
    const Unit* unit;
    int iPage;
    double y;
};

class GuideSetter {
public:
    GuideSetter(const kwxGuideDocument& document, cairo_t* cr) : m_document(document), m_cr(cr)
    {
        m_pContext = pango_cairo_create_context(cr);
        // At 72 dots per inch one font point equals one unit of the PDF surface, so font sizes and
        // page measures share a scale.
        pango_cairo_context_set_resolution(m_pContext, 72.0);
        cairo_font_options_t* options = cairo_font_options_create();
        // Without hinting, glyph widths are not rounded to a pixel grid, which has no meaning on a
        // PDF page.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(m_pContext, options);
        cairo_font_options_destroy(options);
    }
    // This runs before m_layouts is destroyed. That order works because each layout holds its own
    // reference to the context.
    ~GuideSetter() { g_object_unref(m_pContext); }

    void build()
    {
        // The body goes first because its headings fill m_entries, from which the contents list is
        // built.
        buildBody();
        buildContents();
    }

    void paginate()
    {
        int page = 1;
        double y = titleBottom();
        // The contents can be placed before any heading's page is known, since the page numbers
        // are added only when drawing and do not change the height of an entry.
        placeUnits(m_contents, page, y, m_contentsPlaced);
        m_iContentsPages = page;
        // The body starts on a page of its own. With y at kBodyTop that page counts as fresh, so a
        // chapter heading that opens the body does not skip another one.
        page = m_iContentsPages + 1;
        y = kBodyTop;
        placeUnits(m_body, page, y, m_bodyPlaced);
        m_iPages = page;
        // Stores where each listed heading landed, for the numbers in the contents and the targets
        // in the outline.
        for (const Placed& placed : m_bodyPlaced)
            if (placed.unit->iEntry >= 0) {
                m_entries[static_cast<std::size_t>(placed.unit->iEntry)].iPage = placed.iPage;
                m_entries[static_cast<std::size_t>(placed.unit->iEntry)].y = placed.y;
            }
    }

    void render(cairo_surface_t* surface)
    {
        addOutline(surface);
        // Both lists were filled in page order, so one index for each is enough and no unit is
        // visited twice.
        std::size_t contents = 0;
        std::size_t body = 0;
        for (int page = 1; page <= m_iPages; ++page) {
            if (page == 1)
                drawTitle();
            while (contents < m_contentsPlaced.size() && m_contentsPlaced[contents].iPage == page)
                drawContentsEntry(m_contentsPlaced[contents++]);
            while (body < m_bodyPlaced.size() && m_bodyPlaced[body].iPage == page)
                drawUnit(m_bodyPlaced[body++]);
            drawFooter(page);
            cairo_show_page(m_cr);
        }
    }

private:
    PangoLayout* layout(const std::string& markup, const Font& font, double width, bool bRight = false)
    {
        PangoLayout* l = pango_layout_new(m_pContext);
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, font.family);
        // Pango takes sizes and widths as integers in 1/PANGO_SCALE units: 10 points become 10 *
        // 1024 = 10240.
        pango_font_description_set_size(description, static_cast<int>(font.points * PANGO_SCALE));
        pango_font_description_set_weight(description, font.bBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_layout_set_font_description(l, description);
        pango_font_description_free(description);
        pango_layout_set_width(l, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        if (bRight)
            pango_layout_set_alignment(l, PANGO_ALIGN_RIGHT);
        // Markup that does not parse (an emphasis nested across a code span, say) is set as plain text
        // rather than dropped.
        char* plain = nullptr;
        // The markup is parsed once just to test it. Only success yields a plain text to free, and
        // that text is not used otherwise.
        if (pango_parse_markup(markup.c_str(), -1, 0, nullptr, &plain, nullptr, nullptr)) {
            pango_layout_set_markup(l, markup.c_str(), -1);
            g_free(plain);
        } else {
            pango_layout_set_text(l, markup.c_str(), -1);
        }
        // m_layouts owns the layout from here on; callers get a borrowed pointer that holds as
        // long as the setter lives.
        m_layouts.emplace_back(l);
        return l;
    }

    static double heightOf(PangoLayout* l)
    {
        int width = 0, height = 0;
        pango_layout_get_size(l, &width, &height);
        return static_cast<double>(height) / PANGO_SCALE;
    }

    static double lineHeight(PangoLayout* l, int line)
    {
        PangoLayoutIter* iter = pango_layout_get_iter(l);
        for (int i = 0; i < line; ++i)
            pango_layout_iter_next_line(iter);
        int top = 0, bottom = 0;
        // The ranges of neighbouring lines meet without a gap, so the heights of a paragraph's
        // units add up to the height of its layout.
        pango_layout_iter_get_line_yrange(iter, &top, &bottom);
        pango_layout_iter_free(iter);
        return static_cast<double>(bottom - top) / PANGO_SCALE;
    }

    // A paragraph or list item as one unit per line, so that a long one continues on the next page.
    void addLines(PangoLayout* l, double x, double spaceBefore, PangoLayout* marker = nullptr, double markerX = 0)
    {
        // The lines are those after wrapping, and an empty text still counts as one.
        const int lines = pango_layout_get_line_count(l);
        for (int i = 0; i < lines; ++i) {
            Unit unit;
            unit.iLine = i;
            unit.pieces.push_back({l, x});
            if (i == 0 && marker != nullptr) {
                // The marker must be the second piece, because drawUnit() recognises it by its
                // position.
                unit.pieces.push_back({marker, markerX});
                unit.bMarker = true;
            }
            unit.height = lineHeight(l, i);
            // Only the first line carries the space, or the lines of one paragraph would drift
            // apart.
            unit.spaceBefore = i == 0 ? spaceBefore : 0.0;
            m_body.push_back(unit);
        }
    }

    void addHeading(const kwxGuideBlock& block)
    {
        static const Font fonts[] = {{KWX_GUIDE_TEXT_FAMILY, 20.0, true},
                                     {KWX_GUIDE_TEXT_FAMILY, 15.0, true},
                                     {KWX_GUIDE_TEXT_FAMILY, 12.0, true}};
        // The clamp keeps the index into fonts valid for whatever level the block carries.
        const int level = std::clamp(block.iLevel, 1, 3);
        Unit unit;
        unit.pieces.push_back({layout(block.markup, fonts[level - 1], kTextWidth), 0.0});
        unit.height = heightOf(unit.pieces[0].layout);
        unit.spaceBefore = level == 1 ? 0.0 : (level == 2 ? 18.0 : 12.0);
        unit.bBreakBefore = level == 1;
        unit.bKeepWithNext = true;
        // Level 3 headings get no entry, so they appear neither in the contents nor in the
        // outline.
        if (level <= 2) {
            // The index is taken before the push, when the size equals the position the new entry
            // will have.
            unit.iEntry = static_cast<int>(m_entries.size());
            m_entries.push_back({block.plainText, level});
        }
        m_body.push_back(unit);
        // Room under the heading before its text.
        Unit gap;
        // The gap has no pieces and only takes up height. It must also keep with the next unit, or
        // the chain from the heading to its text would break here.
        gap.height = level == 1 ? 10.0 : 4.0;
        gap.bKeepWithNext = true;
        m_body.push_back(gap);
    }

    void addTableRow(const kwxGuideBlock& block)
    {
        const std::size_t columns = std::max<std::size_t>(1, block.cells.size());
        // The first column holds the control's name: a third of the width, the rest shared.
        const double gutter = 8.0;
        std::vector<double> widths;
        if (columns == 1) {
            widths.push_back(kTextWidth);
        } else {
            // Each width leaves out its gutter, which x adds back. If kTextWidth were 480, a row
            // of two cells would get widths of 480 / 3 - 8 = 152 and 320 / 1 - 8 = 312, with the
            // second cell starting at 160.
            widths.push_back(kTextWidth / 3.0 - gutter);
            for (std::size_t c = 1; c < columns; ++c)
                widths.push_back((kTextWidth * 2.0 / 3.0) / static_cast<double>(columns - 1) - gutter);
        }
        Unit unit;
        double x = 0.0;
        for (std::size_t c = 0; c < block.cells.size(); ++c) {
            const std::string markup = block.bHeaderRow ? "<b>" + block.cells[c] + "</b>" : block.cells[c];
            PangoLayout* l = layout(markup, kBodyFont, widths[c]);
            unit.pieces.push_back({l, x});
            // The tallest cell sets the height of the row, which stays whole when pages break.
            unit.height = std::max(unit.height, heightOf(l));
            x += widths[c] + gutter;
        }
        unit.height += 3.0;
        // Only the first row of a table is set off from the text above it.
        unit.spaceBefore = m_bPreviousWasRow ? 0.0 : 6.0;
        unit.bRuleBelow = block.bHeaderRow;
        // Keeps a header row on the same page as the row below it.
        unit.bKeepWithNext = block.bHeaderRow;
        m_body.push_back(unit);
    }

    void buildBody()
    {
        for (const kwxGuideBlock& block : m_document.blocks) {
            const bool bRow = block.kind == kwxGuideBlockKind::TableRow;
            switch (block.kind) {
            case kwxGuideBlockKind::Heading:
                addHeading(block);
                break;
            case kwxGuideBlockKind::Paragraph:
                addLines(layout(block.markup, kBodyFont, kTextWidth), 0.0, 6.0);
                break;
            case kwxGuideBlockKind::Bullet:
            case kwxGuideBlockKind::Numbered: {
                // A level 2 item has its text at 32 and its marker at 32 - 14 = 18, so wrapped
                // lines align with the text and not with the marker.
                const double indent = 16.0 * block.iLevel;
                const std::string mark =
                    block.kind == kwxGuideBlockKind::Bullet ? (block.iLevel > 1 ? "\u2013" : "\u2022") : block.number;
                PangoLayout* marker = layout(kwxEscapeMarkup(mark), kBodyFont, 14.0);
                addLines(layout(block.markup, kBodyFont, kTextWidth - indent), indent, 3.0, marker, indent - 14.0);
                break;
            }
            case kwxGuideBlockKind::TableRow:
                addTableRow(block);
                break;
            case kwxGuideBlockKind::Code:
                addLines(layout(block.markup, kMonoFont, kTextWidth - 12.0), 12.0, 6.0);
                break;
            }
            // Set after the block is handled, so addTableRow() sees the state before its own row.
            // A last row clears it, which gives a table that follows directly its own space above.
            m_bPreviousWasRow = bRow && !block.bLastRow;
        }
    }

    void buildContents()
    {
        Unit heading;
        heading.pieces.push_back({layout("Contents", {KWX_GUIDE_TEXT_FAMILY, 15.0, true}, kTextWidth), 0.0});
        heading.height = heightOf(heading.pieces[0].layout) + 8.0;
        heading.bKeepWithNext = true;
        m_contents.push_back(heading);
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            const Entry& entry = m_entries[i];
            const double indent = entry.iLevel == 1 ? 0.0 : 16.0;
            const Font font = entry.iLevel == 1 ? Font{KWX_GUIDE_TEXT_FAMILY, 10.0, true} : kBodyFont;
            Unit unit;
            // The 48 left free on the right hold the page number's column of 40 and a gap of 8, so
            // a long heading wraps before it reaches the number.
            unit.pieces.push_back({layout(kwxEscapeMarkup(entry.text), font, kTextWidth - indent - 48.0), indent});
            unit.height = heightOf(unit.pieces[0].layout) + 2.0;
            unit.spaceBefore = entry.iLevel == 1 ? 5.0 : 0.0;
            unit.iEntry = static_cast<int>(i);
            m_contents.push_back(unit);
        }
    }

    // The title gets a fixed height of 120. drawTitle() uses 20 above the text and 12 down to the
    // rule, so a title up to 88 high keeps its rule above the contents.
    double titleBottom() const { return kBodyTop + 120.0; }

    // Works through the units in order and leaves page and y at the end of the last one, from
    // where the caller reads the page count.
    void placeUnits(const std::vector<Unit>& units, int& page, double& y, std::vector<Placed>& placed)
    {
        // The test compares addresses, so the contents must be passed as m_contents itself and not
        // as a copy.
        const double top = page == 1 && &units == &m_contents ? titleBottom() : kBodyTop;
        // bFresh means that nothing stands on the page yet. It drops the space before a unit and
        // prevents a page break that would leave an empty page; the small tolerance allows for
        // rounding.
        bool bFresh = y <= top + 0.01;
        for (std::size_t i = 0; i < units.size(); ++i) {
            const Unit& unit = units[i];
            if (unit.bBreakBefore && !bFresh) {
                ++page;
                y = kBodyTop;
                bFresh = true;
            }
            double space = bFresh ? 0.0 : unit.spaceBefore;
            // A heading stays with what follows it: the whole run up to the first unit that may be left.
            double needed = space + unit.height;
            for (std::size_t j = i; units[j].bKeepWithNext && j + 1 < units.size(); ++j)
                needed += units[j + 1].spaceBefore + units[j + 1].height;
            // On a fresh page the unit is placed even if it does not fit, since moving it on would
            // leave that page empty.
            if (y + needed > kBodyBottom && !bFresh) {
                ++page;
                y = kBodyTop;
                bFresh = true;
                space = 0.0;
            }
            y += space;
            placed.push_back({&unit, page, y});
            y += unit.height;
            bFresh = false;
        }
    }

    // Draws a whole layout with its top at y when line is negative, otherwise only that line,
    // moved up so that its own top is at y.
    void showPiece(const Piece& piece, int line, double y)
    {
        if (line < 0) {
            cairo_move_to(m_cr, KWX_GUIDE_MARGIN + piece.x, y);
            pango_cairo_show_layout(m_cr, piece.layout);
            return;
        }
        PangoLayoutIter* iter = pango_layout_get_iter(piece.layout);
        for (int i = 0; i < line; ++i)
            pango_layout_iter_next_line(iter);
        int top = 0, bottom = 0;
        pango_layout_iter_get_line_yrange(iter, &top, &bottom);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        // Pango draws a single line from its baseline, while units store their top. A line whose
        // range starts at 24 with its baseline at 33 is drawn at y + 9.
        const double baseline = static_cast<double>(pango_layout_iter_get_baseline(iter) - top) / PANGO_SCALE;
        PangoLayoutLine* layoutLine = pango_layout_iter_get_line_readonly(iter);
        cairo_move_to(m_cr, KWX_GUIDE_MARGIN + piece.x + static_cast<double>(logical.x) / PANGO_SCALE, y + baseline);
        pango_cairo_show_layout_line(m_cr, layoutLine);
        // The line was borrowed from the iterator's layout, so the iterator is freed only after
        // drawing.
        pango_layout_iter_free(iter);
    }

    void drawUnit(const Placed& placed)
    {
        const Unit& unit = *placed.unit;
        cairo_set_source_rgb(m_cr, 0.1, 0.1, 0.12);
        // The name must match the dest that drawContentsEntry() writes for the same index, or the
        // link has no target.
        if (unit.iEntry >= 0)
            cairo_tag_begin(m_cr, CAIRO_TAG_DEST, ("name='entry" + std::to_string(unit.iEntry) + "'").c_str());
        for (std::size_t p = 0; p < unit.pieces.size(); ++p) {
            // iLine counts lines of the text's layout, so the marker is drawn whole instead.
            if (unit.bMarker && p == 1)
                showPiece(unit.pieces[p], -1, placed.y);
            else
                showPiece(unit.pieces[p], unit.iLine, placed.y);
        }
        if (unit.iEntry >= 0)
            cairo_tag_end(m_cr, CAIRO_TAG_DEST);
        if (unit.bRuleBelow) {
            cairo_set_line_width(m_cr, 0.5);
            // addTableRow() added 3 below the tallest cell, so the rule runs 2 under the text and
            // 1 above the next row.
            cairo_move_to(m_cr, KWX_GUIDE_MARGIN, placed.y + unit.height - 1.0);
            cairo_line_to(m_cr, KWX_GUIDE_MARGIN + kTextWidth, placed.y + unit.height - 1.0);
            cairo_stroke(m_cr);
        }
    }

    void drawContentsEntry(const Placed& placed)
    {
        const Unit& unit = *placed.unit;
        cairo_set_source_rgb(m_cr, 0.1, 0.1, 0.12);
        // The "Contents" heading is the one unit here without an entry, so it gets neither a link
        // nor a number.
        if (unit.iEntry < 0) {
            showPiece(unit.pieces[0], -1, placed.y);
            return;
        }
        const Entry& entry = m_entries[static_cast<std::size_t>(unit.iEntry)];
        const std::string link = "dest='entry" + std::to_string(unit.iEntry) + "'";
        cairo_tag_begin(m_cr, CAIRO_TAG_LINK, link.c_str());
        showPiece(unit.pieces[0], -1, placed.y);
        // Made only now because paginate() had to fill iPage first. Text and number share one link
        // tag, so both lead to the heading.
        PangoLayout* number = layout(std::to_string(entry.iPage), kBodyFont, 40.0, true);
        showPiece({number, kTextWidth - 40.0}, -1, placed.y);
        cairo_tag_end(m_cr, CAIRO_TAG_LINK);
    }

    void drawTitle()
    {
        cairo_set_source_rgb(m_cr, 0.1, 0.1, 0.12);
        PangoLayout* title = layout(kwxEscapeMarkup(m_document.title), {KWX_GUIDE_TEXT_FAMILY, 26.0, true}, kTextWidth);
        showPiece({title, 0.0}, -1, kBodyTop + 20.0);
        cairo_set_line_width(m_cr, 1.0);
        const double rule = kBodyTop + 20.0 + heightOf(title) + 12.0;
        cairo_move_to(m_cr, KWX_GUIDE_MARGIN, rule);
        cairo_line_to(m_cr, KWX_GUIDE_MARGIN + kTextWidth, rule);
        cairo_stroke(m_cr);
    }

    void drawFooter(int page)
    {
        cairo_set_source_rgb(m_cr, 0.35, 0.35, 0.38);
        PangoLayout* number = layout(std::to_string(page), {KWX_GUIDE_TEXT_FAMILY, 9.0}, kTextWidth);
        // Replaces the default left alignment; the layout spans the full text width, so the number
        // ends up in the middle of it.
        pango_layout_set_alignment(number, PANGO_ALIGN_CENTER);
        showPiece({number, 0.0}, -1, KWX_GUIDE_PAGE_HEIGHT - KWX_GUIDE_MARGIN - kFooterHeight + 4.0);
    }

    void addOutline(cairo_surface_t* surface)
    {
        // Starts as the root so that a section before the first chapter still has a valid parent.
        int chapter = CAIRO_PDF_OUTLINE_ROOT;
        for (const Entry& entry : m_entries) {
            char target[96];
            // Uses the page and height from paginate(), so the outline can be written before the
            // pages are drawn.
            std::snprintf(target, sizeof target, "page=%d pos=[%.1f %.1f]", entry.iPage, KWX_GUIDE_MARGIN, entry.y);
            const int parent = entry.iLevel == 1 ? CAIRO_PDF_OUTLINE_ROOT : chapter;
            const int id = cairo_pdf_surface_add_outline(surface, parent, entry.text.c_str(), target,
                                                         CAIRO_PDF_OUTLINE_FLAG_OPEN);
            // Sections that follow hang under this chapter until the next one comes.
            if (entry.iLevel == 1)
                chapter = id;
        }
    }

    const kwxGuideDocument& m_document;
    cairo_t* m_cr;
    PangoContext* m_pContext = nullptr;
    // Owns every layout, including those made while drawing; units and pieces hold plain pointers
    // to them.
    std::vector<LayoutPtr> m_layouts;
    std::vector<Unit> m_body;
    std::vector<Unit> m_contents;
    std::vector<Entry> m_entries;
    std::vector<Placed> m_bodyPlaced;
    std::vector<Placed> m_contentsPlaced;
    int m_iContentsPages = 1;
    int m_iPages = 1;
    bool m_bPreviousWasRow = false;
};

// Fixed dates: a new build of an unchanged guide gives the same bytes.
void setFixedMetadata(cairo_surface_t* surface, const std::string& title)
{
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, "Kestrune");
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "kwx_datagen");
    // Without a creation date of its own, cairo writes the time of the run.
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "2026-01-01T00:00:00Z");
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_MOD_DATE, "2026-01-01T00:00:00Z");
}

} // namespace

void kwxWriteGuidePdf(const kwxGuideDocument& document, const std::string& path, const std::string& shownName)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), KWX_GUIDE_PAGE_WIDTH, KWX_GUIDE_PAGE_HEIGHT);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        throw kwxDatagenError("cannot write " + shownName);
    }
    setFixedMetadata(surface, document.title);
    cairo_t* cr = cairo_create(surface);
    {
        // The inner block ends the setter, and with it its layouts and context, before cr is
        // destroyed.
        GuideSetter setter(document, cr);
        setter.build();
        setter.paginate();
        setter.render(surface);
    }
    // A cairo context keeps its first error, so one check after all drawing is enough. It must be
    // read before cr is destroyed.
    const cairo_status_t drawn = cairo_status(cr);
    cairo_destroy(cr);
    // Finishing writes out the rest of the file, so an error in writing shows in the surface's
    // status only after this call.
    cairo_surface_finish(surface);
    const cairo_status_t written = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    // Both objects are released before the throw, so a failure leaks nothing. An error in writing
    // is reported ahead of one in drawing.
    if (drawn != CAIRO_STATUS_SUCCESS || written != CAIRO_STATUS_SUCCESS)
        throw kwxDatagenError("cannot write " + shownName + ": " + cairo_status_to_string(
                                                                       written != CAIRO_STATUS_SUCCESS ? written : drawn));
}
