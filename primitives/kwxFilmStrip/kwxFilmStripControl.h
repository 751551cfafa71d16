// A value control shown as a cross-fade of two neighbouring square frames of a pre-rendered strip, over an
// optional plate and a one-line label, both darkened towards the edges of the parent. Moves like the knob.
#pragma once

#include "kwxFilmStripParts.h"
#include "kwxKnob/kwxKnob.h"

class kwxFilmStripControl : public kwxKnob {
public:
    kwxFilmStripControl() = default;
    kwxFilmStripControl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxDefaultSize, long style = 0,
                        const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    ~kwxFilmStripControl() override;

    void OnBackgroundChanged() override { labelsStale = true; }
    bool OnLoadBitmaps() override;
    bool OnDoComposeBitmap() override;

    // The caption: shown from the next paint on.
    void setLabel(const wxString& text);
    float depthFactor() const { return kwxFilmStripDepthFactor(positionInParent, colorDepthEffect); }

    kwxBitmap* strip = nullptr; // held in the shared-bitmap cache
    boost::shared_ptr<kwxBitmap> labelImage;
    boost::shared_ptr<kwxBitmap> plate;       // as drawn: the loaded plate dimmed by the current factor
    boost::shared_ptr<kwxBitmap> loadedPlate; // as its file holds it
    int frameCount = 0;
    wxString labelText;
    int labelSize = 10;
    bool labelsStale = true;
    bool labelAtBottom = true;
    int alternativeDecorationType = -1;
    float colorDepthEffect = 0.0f;
    int internalYOffset = 0;
    kwxFilmStripLabelFit labelFit; // of the last label drawn

private:
    void rebuildLabel();

    wxDECLARE_DYNAMIC_CLASS(kwxFilmStripControl);
    wxDECLARE_EVENT_TABLE();
};

class kwxFilmStripControlXmlHandler : public kwxKnobXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, "kwxFilmStripControl"); }

private:
    wxDECLARE_DYNAMIC_CLASS(kwxFilmStripControlXmlHandler);
};
