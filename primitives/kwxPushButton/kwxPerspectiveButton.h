// A push button drawn in perspective: its body is a frame of a shared shape strip chosen by the button's place in
// its parent, its pressed cap shifted sideways by the same place. The module panels' enable switch; GUI thread.
#pragma once

#include "kwxPushButton.h"

class kwxPerspectiveButton : public kwxPushButton {
public:
    kwxPerspectiveButton() = default;
    kwxPerspectiveButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize, long style = 0,
                         const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    ~kwxPerspectiveButton() override;

    bool OnLoadBitmaps() override;
    bool OnDoComposeBitmap() override;

    // The two strip frames and the weight of the first for this place (tests read them).
    struct BodyFrames {
        int a, b;
        float mix;
        bool valid;
    };
    BodyFrames bodyFrames() const;

    int shapeId = -1;
    kwxBitmap* shapeStrip = nullptr;
    boost::shared_ptr<kwxBitmap> reducedOnBitmap;
    boost::shared_ptr<kwxBitmap> reducedOffBitmap;

private:
    void takeShapeStrip();
    boost::shared_ptr<kwxBitmap> reduce(const kwxBitmap* large, int shift);
    float placeInParent() const;

    wxDECLARE_DYNAMIC_CLASS(kwxPerspectiveButton);
};

class kwxPerspectiveButtonXmlHandler : public kwxPushButtonXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, "kwxPerspectiveButton"); }

private:
    wxDECLARE_DYNAMIC_CLASS(kwxPerspectiveButtonXmlHandler);
};
