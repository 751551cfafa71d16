/*
 * Builds a skinned message box inside its constructor and turns clicks, Enter, Escape and closing
 * into an answer code. Text is measured and drawn at twice the final size, the canvas is halved,
 * and the icon goes on afterwards at its own size. The order follows the data: pictures and text
 * give the size, the size gives the canvas and the window, and the labels need the window to
 * exist. placeButtons settles the two answers from the style bits; the keyboard, the close event
 * and EndModal read them later.
 */
#include "kwxMessageDialog.h"

#include "kwxBitmap/kwxFontBunch.h"
#include "kwxBitmap/kwxMemoryDC.h"
#include "kwxStaticText/kwxStaticText.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/tokenzr.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <memory>

wxBEGIN_EVENT_TABLE(kwxMessageDialog, wxDialog)
    EVT_PAINT(kwxMessageDialog::OnPaint)
    EVT_LEFT_DOWN(kwxMessageDialog::OnLeftDown)
    EVT_BUTTON(XRCID("IDS_WXOK"), kwxMessageDialog::OnButtonOk)
    EVT_BUTTON(XRCID("IDS_WXCANCEL"), kwxMessageDialog::OnButtonCancel)
    EVT_BUTTON(XRCID("IDS_WXYES"), kwxMessageDialog::OnButtonYes)
    EVT_BUTTON(XRCID("IDS_WXNO"), kwxMessageDialog::OnButtonNo)
    EVT_CHAR_HOOK(kwxMessageDialog::OnCharHook)
    EVT_CLOSE(kwxMessageDialog::OnClose)
wxEND_EVENT_TABLE()

namespace {

constexpr long kIconBits = wxICON_EXCLAMATION | wxICON_HAND | wxICON_QUESTION;
constexpr long kButtonBits = wxOK | wxYES | wxNO | wxCANCEL;

} // namespace

kwxMessageDialog::kwxMessageDialog(kwxGenericGUI* pEditor, long style, const wxString& text)
    : m_pParent(pEditor), m_lStyle((style & kButtonBits) ? style : style | wxOK), m_sText(text)
{
    m_modalRegistration.set(this, pEditor);
    kwxBitmap* pIcon = nullptr;
    kwxBitmap* pBackground = nullptr;
    loadPictures(&pIcon, &pBackground);
    // Takes ownership of both pictures from loadPictures; they are freed when the constructor
    // ends, by which time drawCanvas and finishBox have drawn them into the box.
    const std::unique_ptr<kwxBitmap> icon(pIcon), background(pBackground);

    int iTextWidth = 0, iTextHeight = 0;
    measureText(&iTextWidth, &iTextHeight);
    const wxSize size = boxSize(wxSize(icon->width, icon->height), iTextWidth, iTextHeight);
    kwxBitmap canvas(2 * size.x, 2 * size.y);
    drawCanvas(canvas, background.get());
    // Canvas figures are double, so the text starts 40 box pixels right of the icon's width: a 64
    // wide icon gives x = 208 on the canvas, 104 in the box.
    drawText(canvas, 2 * icon->width + 80);
    finishBox(canvas, icon.get());

    createWindow(size);
    placeButtons(size);
    Centre(wxBOTH);
    Refresh(true);
    Update();
}

kwxMessageDialog::~kwxMessageDialog()
{
    // The labels read the box bitmap through a pointer into this object: they go first.
    DestroyChildren();
}

wxSize kwxMessageDialog::boxSize(wxSize icon, int iTextWidth, int iTextHeight)
{
    const int iIconClear = kIconInset + std::max(icon.y, 0) + kBandHeight; // the band starts below the icon
    // A 64x64 icon with text measured at 400x56 gives a width of 64 + 200 + 80 = 344 and a height
    // of max(28 + 70, 20 + 64 + 40) = 124: here the icon decides the height, not the text.
    return wxSize(icon.x + iTextWidth / 2 + 80, std::max(iTextHeight / 2 + 70, iIconClear));
}

wxString kwxMessageDialog::iconName(long style)
{
    wxString name = "mb_exclamation";
    if (style & wxICON_QUESTION)
        name = "mb_question";
    // Tested last, so the error picture wins when a style carries both the question and the hand
    // bit; with neither, the exclamation picture stays.
    if (style & wxICON_HAND)
        name = "mb_error";
    return name;
}

void kwxMessageDialog::loadPictures(kwxBitmap** ppIcon, kwxBitmap** ppBackground)
{
    const wxString skins = wxString::FromUTF8(kwxDataDir) + "/skins/";
    *ppIcon = new kwxBitmap(skins + iconName(m_lStyle) + ".png", wxBITMAP_TYPE_ANY);
    *ppBackground = new kwxBitmap(skins + "mb_background.jpg", wxBITMAP_TYPE_ANY);
}

// Multi-line extent: the widest line by the sum of the line heights.
wxSize kwxMessageDialog::measureText(int* pTextWidth, int* pTextHeight)
{
    kwxFontBunch fonts("");
    // A device context needs a bitmap to measure on; nothing is drawn, so one pixel is enough. The
    // font must stay the one drawText uses, or the box will not fit its text.
    kwxBitmap scratch(1, 1);
    kwxMemoryDC dc(scratch);
    dc.SetFont(*fonts.getFont(kFontHeight, false));
    wxCoord w = 0, h = 0;
    dc.GetMultiLineTextExtent(m_sText, &w, &h);
    *pTextWidth = w;
    *pTextHeight = h;
    return wxSize(w, h);
}

// White under the background, so a box larger than the picture shows no undrawn border.
void kwxMessageDialog::drawCanvas(kwxBitmap& canvas, const kwxBitmap* pBackground)
{
    canvas.fill(*wxWHITE, true);
    // Centred across and set against the bottom edge, so a picture of another height than the
    // canvas keeps its lower part in place behind the buttons.
    if (pBackground->IsOk() && pBackground->width > 0)
        canvas.drawBitmap(pBackground, canvas.width / 2 - pBackground->width / 2,
                          canvas.height - pBackground->height, 1.0f);
}

// Each line at its own row, empty lines advancing too, so the box shows the text's layout exactly.
void kwxMessageDialog::drawText(kwxBitmap& canvas, int x)
{
    kwxFontBunch fonts("");
    kwxMemoryDC dc(canvas);
    dc.SetFont(*fonts.getFont(kFontHeight, false));
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (!m_sText.Contains("\n")) {
        dc.DrawText(m_sText, x, kTextTop);
        return;
    }
    // Empty tokens are kept so that the row number counts blank lines: "a\n\nb" puts a at y = 40,
    // skips the row at 68 and draws b at 96.
    wxStringTokenizer lines(m_sText, "\n", wxTOKEN_RET_EMPTY_ALL);
    for (int k = 0; lines.HasMoreTokens(); ++k) {
        const wxString line = lines.GetNextToken();
        if (!line.empty())
            dc.DrawText(line, x, kTextTop + kFontHeight * k);
    }
}

// Halved for smooth edges, three inner shadows for the sunk look, then the icon unchanged.
void kwxMessageDialog::finishBox(const kwxBitmap& canvas, const kwxBitmap* pIcon)
{
    m_pBoxBitmap.reset(new kwxBitmap(canvas.width / 2, canvas.height / 2));
    m_pBoxBitmap->downscale2x(&canvas);
    const int w = m_pBoxBitmap->width, h = m_pBoxBitmap->height;
    // Each shadow lies one pixel further in and is half as strong as the one before, so the edge
    // fades towards the middle.
    m_pBoxBitmap->drawInnerShadow(wxRect(0, 0, w, h), -128);
    m_pBoxBitmap->drawInnerShadow(wxRect(1, 1, w - 2, h - 2), -64);
    m_pBoxBitmap->drawInnerShadow(wxRect(2, 2, w - 4, h - 4), -32);
    if (pIcon->IsOk() && pIcon->width > 0)
        m_pBoxBitmap->drawBitmap(pIcon, kIconInset, kIconInset, 1.0f);
    m_pBoxBitmapRef = m_pBoxBitmap.get();
}

void kwxMessageDialog::createWindow(wxSize size)
{
    // Keeps the labels' command events from travelling on to the parent window once this dialog
    // has seen them.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    wxWindow* pParent = m_pParent != nullptr ? m_pParent->getEditorWindow() : nullptr;
    Create(pParent, wxID_ANY, wxString(), wxDefaultPosition, size, wxBORDER_NONE, "dialog");
    SetAutoLayout(true); // sizing lays out through Layout, which keeps the buttons where they are
}

void kwxMessageDialog::placeButtons(wxSize size)
{
    const char* firstWord = nullptr;
    const char* firstId = nullptr;
    if (m_lStyle & wxOK) {
        firstWord = "Ok", firstId = "IDS_WXOK", m_iFirstAnswer = KWX_BOX_OK;
    }
    // Yes replaces Ok when a style holds both, as No replaces Cancel below: there are just two
    // places, so a Yes, No and Cancel style shows Yes and No.
    if (m_lStyle & wxYES) {
        firstWord = "Yes", firstId = "IDS_WXYES", m_iFirstAnswer = KWX_BOX_YES;
    }
    const char* secondWord = nullptr;
    const char* secondId = nullptr;
    if (m_lStyle & wxCANCEL) {
        secondWord = "Cancel", secondId = "IDS_WXCANCEL", m_iSecondAnswer = KWX_BOX_CANCEL;
    }
    if (m_lStyle & wxNO) {
        secondWord = "No", secondId = "IDS_WXNO", m_iSecondAnswer = KWX_BOX_NO;
    }
    // After the swap the second answer is 0, which the rest of the class reads as "no second
    // button"; refusingAnswer and defaultAnswer then both give the one that is left.
    if (firstWord == nullptr) { // only a second button: it stands alone, centred
        std::swap(firstWord, secondWord);
        std::swap(firstId, secondId);
        std::swap(m_iFirstAnswer, m_iSecondAnswer);
    }
    // The default button (the one Enter presses) is the box's default item, framed when the box paints.
    const int y = size.y - kButtonFromBottom;
    // In a box 344 wide a lone button spans 132 to 212; a pair spans 82 to 162 and 182 to 262,
    // with a gap of 20 around the middle.
    const wxPoint firstAt(secondWord == nullptr ? size.x / 2 - 40 : size.x / 2 - 90, y);
    const wxPoint secondAt(size.x / 2 + 10, y);
    const bool bSecondIsDefault = secondWord != nullptr && defaultAnswer() == m_iSecondAnswer;
    kwxStaticText* pFirst = addButton(firstWord, firstId, firstAt.x, firstAt.y);
    kwxStaticText* pSecond = secondWord != nullptr ? addButton(secondWord, secondId, secondAt.x, secondAt.y) : nullptr;
    SetDefaultItem(bSecondIsDefault ? pSecond : pFirst);
}

kwxStaticText* kwxMessageDialog::addButton(const char* word, const char* idName, int x, int y)
{
    // The same id that XRCID gives in the event table, so a name passed here must have its
    // EVT_BUTTON entry there or the click ends nothing.
    const int id = wxXmlResource::GetXRCID(idName);
    auto* pLabel = new kwxStaticText(this, id, wxPoint(x, y), wxSize(kButtonWidth, kButtonHeight), wxNO_BORDER,
                                     wxDefaultValidator, "control");
    pLabel->setAdditionalID(idName);
    pLabel->setPanelBackground(&m_pBoxBitmapRef);
    pLabel->hueShift = 0.0f;
    pLabel->saturationShift = 0.0f;
    pLabel->lightnessShift = 0.1f;
    pLabel->setHoverFrame(true);
    pLabel->setTextOffset(0, 4);
    pLabel->SetForegroundColour(*wxWHITE);
    pLabel->setLabel(word);
    return pLabel;
}

void kwxMessageDialog::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (m_pBoxBitmap && m_pBoxBitmap->isReady())
        dc.DrawBitmap(m_pBoxBitmap->toWxBitmap(), 0, 0, false);
    // A light line just outside the default button, on the box's own face (the label's face stays as it is).
    if (const wxWindow* pDefault = GetDefaultItem()) {
        const wxColour grey(kDefaultFrameGrey, kDefaultFrameGrey, kDefaultFrameGrey);
        dc.SetPen(wxPen(grey, 1));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        // The outline falls outside the label's own window, which would otherwise cover it: a
        // label at 82 with width 80 gets a frame from 81 with width 82.
        dc.DrawRectangle(pDefault->GetRect().Inflate(1));
    }
}

void kwxMessageDialog::OnCharHook(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
        endWith(refusingAnswer());
        return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        endWith(defaultAnswer());
        return;
    default:
        // Other keys must be passed on, since this hook sees them before the focused control does.
        event.Skip();
    }
}

void kwxMessageDialog::OnClose(wxCloseEvent&)
{
    endWith(refusingAnswer());
}

int kwxMessageDialog::defaultAnswer() const
{
    // The style flag counts only if its button really is the second one: wxCANCEL_DEFAULT has no
    // effect when No has taken Cancel's place or when a single button stands alone.
    if ((m_iSecondAnswer == KWX_BOX_NO && (m_lStyle & wxNO_DEFAULT)) ||
        (m_iSecondAnswer == KWX_BOX_CANCEL && (m_lStyle & wxCANCEL_DEFAULT)))
        return m_iSecondAnswer;
    return m_iFirstAnswer;
}

void kwxMessageDialog::EndModal(int iAnswer)
{
    // Zero is refused explicitly because it would otherwise match the empty second answer of a box
    // with one button.
    const bool bOwnAnswer = iAnswer != 0 && (iAnswer == m_iFirstAnswer || iAnswer == m_iSecondAnswer);
    wxDialog::EndModal(bOwnAnswer ? iAnswer : refusingAnswer());
}

void kwxMessageDialog::endWith(int iAnswer)
{
    // EndModal is valid only while the modal loop runs, so a key or close event outside it does
    // nothing.
    if (IsModal())
        EndModal(iAnswer);
}
