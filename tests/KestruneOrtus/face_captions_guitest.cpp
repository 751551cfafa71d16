// Every module face of the generated skin draws its labels at one font height, and no label's box overlaps
// another control of the face: a caption shrunk to fit its box reads as a different family.
#include "kwxModulePanelTestRig.h"

#include "kwxControl/kwxControl.h"
#include "kwxStaticText/kwxStaticText.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class FaceCaptions : public kwxModulePanelRig {};

const char* const kModules[] = {"amp_tolvekEmberlin", "pre_tolvekEmberlin", "power_tolvekEmberlin",
                                "amp_tolvekVarnok",   "power_01",           "convolver",
                                "ped_screamer",       "compressor_simple",  "wah",
                                "chorus",             "fx_03",              "delay2",
                                "reverb_2",           "fx_gr8",             "utl_tuner",
                                "utl_levels"};

} // namespace

TEST_F(FaceCaptions, EveryFaceDrawsItsLabelsAtOneSizeClearOfItsControls)
{
    int slot = 0;
    for (const char* name : kModules) {
        SCOPED_TRACE(name);
        kwxModulePanel* panel = placeModule(name, slot++ % 8);
        ASSERT_NE(panel, nullptr);
        kwxPaintNow(editor);
        std::map<int, wxString> heights; // font height -> a label drawn at it
        std::vector<wxWindow*> labels, controls;
        for (wxWindow* w : panel->GetChildren()) {
            if (auto* text = dynamic_cast<kwxStaticText*>(w)) {
                if (!text->text.empty() && text->IsShown()) {
                    text->redraw(true);
                    if (text->fittedFontHeight > 0) // a label the toolkit has not exposed yet has no size to compare
                        heights[text->fittedFontHeight] = text->text;
                    labels.push_back(w);
                }
            } else if (dynamic_cast<kwxControl*>(w) != nullptr && w->IsShown()) {
                controls.push_back(w);
            }
        }
        wxString sizes;
        for (const auto& [height, text] : heights)
            sizes << " " << height << " (\"" << text << "\")";
        EXPECT_LE(heights.size(), 1u) << sizes;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const wxRect r = labels[i]->GetRect();
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(r.Intersects(labels[j]->GetRect()))
                    << wxXmlResource::FindXRCIDById(labels[i]->GetId()) << " overlaps "
                    << wxXmlResource::FindXRCIDById(labels[j]->GetId());
            for (wxWindow* c : controls)
                EXPECT_FALSE(r.Intersects(c->GetRect()))
                    << wxXmlResource::FindXRCIDById(labels[i]->GetId()) << " overlaps "
                    << wxXmlResource::FindXRCIDById(c->GetId());
        }
    }
}
