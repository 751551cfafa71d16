// The rack's skinned message box: a borderless box drawn from the skin (background, icon, text) with one or two
// label buttons, registered on its editor's modal-window stack while it exists. Made by kwxGenericGUI::kwxMessage
// on the GUI thread, run modally and destroyed there.
#pragma once

#include "kwxBitmap/kwxBitmap.h"
#include "kwxGenericGUI.h"

#include <boost/shared_ptr.hpp>
#include <wx/dialog.h>

class kwxStaticText;

class kwxMessageDialog : public wxDialog {
public:
    // Figures of the box, in box pixels unless said otherwise.
    static constexpr int kFontHeight = 28;      // of the double-size canvas
    static constexpr int kTextTop = 40;         // canvas
    static constexpr int kIconInset = 20;
    static constexpr int kButtonWidth = 80;
    static constexpr int kButtonHeight = 22;
    static constexpr int kButtonFromBottom = 32;
    // The skin's dark band behind the buttons, up from the bottom edge (the buttons' white words stand on it);
    // the icon and the text stay above it.
    static constexpr int kBandHeight = 40;
    // The frame around the default button: this light, one pixel wide, one pixel out from the button.
    static constexpr unsigned char kDefaultFrameGrey = 220;

    // Box size for the icon and the text's extent at the double-size font: the width and height from the text,
    // but never so short that the icon would reach into the band and the buttons on it.
    static wxSize boxSize(wxSize icon, int iTextWidth, int iTextHeight);

    // Builds the whole box over the editor (may be null) and registers it on the editor's stack. A style with
    // none of OK, YES, NO, CANCEL gets OK: a borderless box without buttons could not be left.
    kwxMessageDialog(kwxGenericGUI* pEditor, long style, const wxString& text);
    ~kwxMessageDialog() override;

    // The answers of the two buttons (0 for a missing second one) and the icon chosen.
    int getFirstAnswer() const { return m_iFirstAnswer; }
    int getSecondAnswer() const { return m_iSecondAnswer; }
    // The answer Enter gives; its button is the box's default item (GetDefaultItem), framed on the band.
    int getDefaultAnswer() const { return defaultAnswer(); }
    static wxString iconName(long style);
    // Ended from outside (a program's close, with wxID_CANCEL) the box answers as Escape does, never with a code
    // that is none of its buttons'.
    void EndModal(int iAnswer) override;
    const kwxBitmap* getBoxBitmap() const { return m_pBoxBitmap.get(); }

private:
    // The steps of building the box.
    void loadPictures(kwxBitmap** ppIcon, kwxBitmap** ppBackground);
    wxSize measureText(int* pTextWidth, int* pTextHeight);
    void drawCanvas(kwxBitmap& canvas, const kwxBitmap* pBackground);
    void drawText(kwxBitmap& canvas, int x);
    void finishBox(const kwxBitmap& canvas, const kwxBitmap* pIcon);
    void createWindow(wxSize size);
    void placeButtons(wxSize size);
    kwxStaticText* addButton(const char* word, const char* idName, int x, int y);

    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent&) {}
    // The buttons keep their places: the toolkit would stretch a dialog's only child over the whole box.
    bool Layout() override { return true; }
    void OnButtonOk(wxCommandEvent&) { EndModal(KWX_BOX_OK); }
    void OnButtonCancel(wxCommandEvent&) { EndModal(KWX_BOX_CANCEL); }
    void OnButtonYes(wxCommandEvent&) { EndModal(KWX_BOX_YES); }
    void OnButtonNo(wxCommandEvent&) { EndModal(KWX_BOX_NO); }
    // Escape (and closing) answers the second button, else the first; Enter the default one: the first, or the
    // second when the style makes No (wxNO_DEFAULT) or Cancel (wxCANCEL_DEFAULT) the default.
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    void endWith(int iAnswer);
    int refusingAnswer() const { return m_iSecondAnswer != 0 ? m_iSecondAnswer : m_iFirstAnswer; }
    int defaultAnswer() const;

    enum : int { KWX_BOX_YES = 2, KWX_BOX_OK = 4, KWX_BOX_NO = 8, KWX_BOX_CANCEL = 16 };

    kwxGenericGUI* m_pParent = nullptr;
    long m_lStyle = 0;
    wxString m_sText;
    boost::shared_ptr<kwxBitmap> m_pBoxBitmap; // the finished face, box size
    kwxBitmap* m_pBoxBitmapRef = nullptr;      // the same, the labels' background
    autoModalWindow m_modalRegistration;
    int m_iFirstAnswer = 0;
    int m_iSecondAnswer = 0;

    wxDECLARE_EVENT_TABLE();
};
