// The film strip whose frames take the size of their plate, with a top and a bottom label each at its own offset;
// made from the skin only. Moves like the knob.
#pragma once

#include "kwxFilmStripParts.h"
#include "kwxKnob/kwxKnob.h"

class kwxFilmStripControl2 : public kwxKnob {
public:
    kwxFilmStripControl2() = default;
    kwxFilmStripControl2(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize, long style = 0,
                         const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    ~kwxFilmStripControl2() override;

    void OnBackgroundChanged() override { labelsStale = true; }
    bool OnLoadBitmaps() override;
    bool OnDoComposeBitmap() override;

    void setTopLabel(const wxString& text);
    void setBottomLabel(const wxString& text);
    void setColorDepthEffect(float x) { colorDepthEffect = kwxFilmStripDepthEffect(x); }
    float depthFactor() const { return kwxFilmStripDepthFactor(positionInParent, colorDepthEffect); }

    kwxBitmap* strip = nullptr; // held in the shared-bitmap cache
    boost::shared_ptr<kwxBitmap> topLabelImage;
    boost::shared_ptr<kwxBitmap> bottomLabelImage;
    boost::shared_ptr<kwxBitmap> plate;       // as drawn: the loaded plate dimmed by the current factor
    boost::shared_ptr<kwxBitmap> loadedPlate; // as its file holds it
    int frameCount = 0;
    wxString topLabelText;
    wxString bottomLabelText;
    int labelSize = 10;
    bool labelsStale = true;
    int alternativeDecorationType = -1;
    float colorDepthEffect = 0.0f;
    int internalYOffset = 0;
    int topLabelOffset = 0;
    int bottomLabelOffset = 0;

private:
    boost::shared_ptr<kwxBitmap> renderLabel(const wxString& text, int y0);
    void setLabelText(wxString& field, const wxString& text);

    wxDECLARE_DYNAMIC_CLASS(kwxFilmStripControl2);
    wxDECLARE_EVENT_TABLE();
};

class kwxFilmStripControl2XmlHandler : public kwxKnobXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, "kwxFilmStripControl2"); }

private:
    wxDECLARE_DYNAMIC_CLASS(kwxFilmStripControl2XmlHandler);
};
