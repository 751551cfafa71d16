// The skinned linear fader: a handle picture moving along a sunken groove, horizontally or vertically, with an
// optional label and value text. Used by the options dialog and the tweak dialogs; GUI thread only.
#pragma once

#include "kwxControl/kwxControl.h"
#include "kwxControl/kwxControlXmlHandler.h"

#include <cstddef>
#include <vector>

class kwxSlider : public kwxControl {
public:
    static constexpr int kLabelRow = 12;
    // The opacity of the caption and value of a disabled slider (its handle takes kDisabledOpacity).
    static constexpr float kDisabledTextOpacity = 0.8f;
    // The contrast ratio of text to its ground that reads easily (the common legibility rule for body text).
    static constexpr double kLegibleContrast = 4.5;

    kwxSlider();
    kwxSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
              const wxString& name = "control");
    ~kwxSlider() override;

    void setVertical(bool v);
    void setLabel(const wxString& text) { sliderLabel = text; }
    // A format that is not one floating conversion plus at most one "%s" falls back to "%.02f %s".
    void setValuePrintf(const wxString& format);

    bool OnLoadBitmaps() override;
    bool OnReleaseBitmaps() override;
    void OnApplyHslModifiers() override;
    bool OnDoComposeBitmap() override;
    void OnLDownControl(wxMouseEvent& event) override;
    void OnDragControl(wxMouseEvent& event) override;
    void sendValueEvent() override;

    // The track for the current face and label, and the handle centre for a shown position.
    void layOutTrack();
    int handleCentre(float t) const;
    // A horizontal face too low for a text row above the handle: label and value share the handle's row, drawn
    // with a rim so that both the handle and the texts show, and in the window's other colour where they cross
    // the handle; a character the handle's edge meets is drawn whole on the handle.
    bool textsInTrackRow() const;
    // The whole label first when the face shows it shortened.
    wxString valueTipText() const override;
    // The width at which a horizontal slider shows its label whole beside the widest of the value texts at its
    // minimum, maximum and value (0 without a label or when vertical); widenToWholeLabel makes the slider (and
    // its least size) at least that wide, for dialogs that are laid out around their controls.
    int wholeLabelWidth() const;
    void widenToWholeLabel();

    int trackX = 0, trackY = 0, trackWidth = 0, trackHeight = 0;
    kwxBitmap* topImage = nullptr;
    kwxBitmap* bottomImage = nullptr;
    int handleWidth = 0, handleHeight = 0;
    wxString sliderLabel;
    int grabOffset = 0;
    bool vertical = true;
    int pressX = 0, pressY = 0;
    // What the last composition drew, in face pixels: the label as shown (shortened with "..." when label and
    // value cannot both fit), the value text, and the rectangles of the label, the value and the handle.
    wxString shownLabel, shownValue;
    wxRect labelRect, valueRect, handleRect;

protected:
    wxSize DoGetBestSize() const override;

private:
    // The row of label and value: margins left and right, the least gap between them, the type.
    static constexpr int kRowLeft = 3, kRowRight = 4, kRowGap = 6, kRowFontHeight = 12;

    // One character of the row's texts in face pixels: its advance cell and the columns its ink covers, and
    // whether it is drawn on the handle.
    struct RowCharacter {
        bool inLabel = false;
        std::size_t index = 0;
        int cellLeft = 0, cellRight = -1, inkFirst = 0, inkLast = -1;
        bool onHandle = false;
    };

    void ensureOpaqueAlpha(kwxBitmap* image);
    void drawTexts();
    void drawRowTexts(const wxString& valueText, float opacity);
    std::vector<RowCharacter> rowCharacters(const wxString& valueText);
    wxRect takeOntoHandle(std::vector<RowCharacter>& characters) const;
    void drawTextsOnHandle(kwxBitmap& area, const wxRect& areaRect, const std::vector<RowCharacter>& characters,
                           const wxString& valueText, float opacity);
    static void clearGroundUnder(kwxBitmap& area, const wxRect& box, wxColour ink, wxColour rim);
    static void drawRowText(kwxBitmap& target, const wxString& text, wxPoint at, wxColour ink, const wxColour* rim,
                            float opacity);
    wxString labelWithin(int width);
    void postValue(float value);

    wxDECLARE_DYNAMIC_CLASS(kwxSlider);
};

class kwxSliderXmlHandler : public kwxControlXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, "kwxSlider"); }

private:
    wxDECLARE_DYNAMIC_CLASS(kwxSliderXmlHandler);
};
