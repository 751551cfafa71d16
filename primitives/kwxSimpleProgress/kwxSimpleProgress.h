// A level or progress bar: two skin pictures ("min" and "max") split at the level of the value, vertically,
// horizontally or cross-faded for square pictures. An output control of the panels; GUI thread only.
#pragma once

#include "kwxControl/kwxControl.h"
#include "kwxControl/kwxControlXmlHandler.h"

class kwxSimpleProgress : public kwxControl {
public:
    kwxSimpleProgress() = default;
    kwxSimpleProgress(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, long style = 0,
                      const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    ~kwxSimpleProgress() override;

    bool OnLoadBitmaps() override;
    bool OnDoComposeBitmap() override;

    kwxBitmap* minImage = nullptr;
    kwxBitmap* maxImage = nullptr;
    int barWidth = 0;
    int barHeight = 0;
    int barLength = 1;
    bool vertical = false;
    bool square = false;

private:
    void drawPart(const kwxBitmap* image, int x, int y, int w, int h);
    void drawBoundary(const kwxBitmap* a, const kwxBitmap* b, float f, int x, int y, int w, int h);

    wxDECLARE_DYNAMIC_CLASS(kwxSimpleProgress);
};

class kwxSimpleProgressXmlHandler : public kwxControlXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, "kwxSimpleProgress"); }

private:
    wxDECLARE_DYNAMIC_CLASS(kwxSimpleProgressXmlHandler);
};
