// Every slider of every part editor, the tube constants dialog, the frequency response dialog and the Bode
// presenter, as each composes its face at its value, its minimum and its maximum: the label and the value never
// overlap, both stay on the face, a label that had to be shortened is whole in the tip, and the handle shows whole.
// The rectangles read are the ones the slider drew.
#include "kwxModulePanelTestRig.h"

#include "kwxMultipleBodePresenter.h"
#include "kwxTweakModalRun.h"
#include "kwxTweakTestModule.h"
#include "Tubeinternalproperties.h"
#include "tweakModuleDialog.h"
#include "TweakModuleTubeV2.h"

#include "kwxSlider/kwxSlider.h"
#include "kwxSliderInk.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcmemory.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

void collectSliders(wxWindow* window, std::vector<kwxSlider*>& out)
{
    for (wxWindow* child : window->GetChildren()) {
        if (auto* slider = dynamic_cast<kwxSlider*>(child))
            out.push_back(slider);
        collectSliders(child, out);
    }
}

// Composed and painted off the screen, as the window would show it (a slider on a hidden page included).
void composeAt(kwxSlider* slider, float value)
{
    slider->setValue(value);
    slider->needsCompose = true;
    const wxSize size = slider->GetSize();
    wxBitmap bitmap(std::max(size.x, 1), std::max(size.y, 1), 32);
    wxMemoryDC dc(bitmap);
    slider->paintFace(dc);
}

// What one composition drew, against the face.
void expectReadable(kwxSlider* slider, const std::string& where)
{
    SCOPED_TRACE(where + " / " + slider->sliderLabel.utf8_string());
    ASSERT_TRUE(slider->face);
    const wxRect face(0, 0, slider->faceWidth, slider->faceHeight);
    EXPECT_TRUE(face.Contains(slider->handleRect))
        << "handle " << slider->handleRect.y << "+" << slider->handleRect.height << " on a face "
        << slider->faceHeight << " high";
    if (slider->sliderLabel.empty())
        return;
    EXPECT_FALSE(slider->valueRect.IsEmpty());
    EXPECT_TRUE(face.Contains(slider->valueRect)) << "value at " << slider->valueRect.x << "+" << slider->valueRect.width;
    if (slider->labelRect.IsEmpty())
        EXPECT_TRUE(slider->shownLabel.empty());
    else {
        EXPECT_TRUE(face.Contains(slider->labelRect));
        EXPECT_FALSE(slider->labelRect.Intersects(slider->valueRect))
            << "label " << slider->labelRect.x << "+" << slider->labelRect.width << ", value "
            << slider->valueRect.x;
        // In one row the label, shortened or whole, ends the slider's 6 px gap before the value.
        EXPECT_TRUE(slider->labelRect.y != slider->valueRect.y ||
                    slider->labelRect.GetRight() + 6 < slider->valueRect.x)
            << "label " << slider->labelRect.x << "+" << slider->labelRect.width << ", value " << slider->valueRect.x;
    }
    if (slider->shownLabel != slider->sliderLabel) {
        EXPECT_TRUE(slider->shownLabel.empty() || slider->shownLabel.EndsWith("..."));
        EXPECT_TRUE(slider->valueTipText().StartsWith(slider->sliderLabel));
    }
}

// Every character of the label and the value reads against what is drawn under it, on the handle as beside it
// (4.5 : 1), and the label is whole: every dialog here is laid out around its sliders or wide enough for them.
void expectLegible(kwxSlider* slider, const std::string& where)
{
    SCOPED_TRACE(where + " / " + slider->sliderLabel.utf8_string() + " at " + slider->shownValue.utf8_string());
    if (slider->sliderLabel.empty() || slider->vertical)
        return;
    EXPECT_EQ(slider->shownLabel, slider->sliderLabel);
    EXPECT_FALSE(slider->shownLabel.EndsWith("...")) << "a label that reads as cut";
    const std::vector<kwxSliderInk> ink = kwxSliderInkOf(*slider);
    EXPECT_FALSE(ink.empty());
    for (const kwxSliderInk& c : ink)
        EXPECT_GE(c.contrast, 4.5) << "character " << c.index << " of \"" << c.text << "\""
                                   << (c.onHandle ? " on the handle" : " beside the handle");
}

class SliderGeometry : public kwxModulePanelRig {
protected:
    void TearDown() override
    {
        kwxSetTweakModalAnswer({});
        kwxModulePanelRig::TearDown();
    }

    // Each slider of the dialog at its value, its minimum and its maximum, its value put back.
    void checkDialog(wxDialog& dialog, const std::string& where)
    {
        dialog.Show();
        std::vector<kwxSlider*> sliders;
        collectSliders(&dialog, sliders);
        for (kwxSlider* slider : sliders) {
            const float value = slider->fValue;
            for (float v : {value, slider->fMin, slider->fMax}) {
                composeAt(slider, v);
                expectReadable(slider, where);
                expectLegible(slider, where);
            }
            composeAt(slider, value);
            ++m_checked;
            m_heights.insert(slider->GetSize().y);
        }
        dialog.Hide();
    }

    // Opens every page of the panel's tweak window that is a part editor or a frequency response (and, from the
    // tube editors, the constants dialog), checking each dialog's sliders.
    void checkEveryEditor(kwxModulePanel* panel, const std::string& module)
    {
        kwxSetTweakModalAnswer([&](wxDialog& dialog) -> int {
            if (auto* window = dynamic_cast<tweakModuleDialog*>(&dialog)) {
                for (std::size_t i = 0; i < window->getPages().size(); ++i) {
                    const int kind = window->getPages()[i].kind;
                    if (kind != PAGE_PICTURE && kind != PAGE_THD_ANALYSIS && kind != PAGE_OSCILLOSCOPE &&
                        kind != PAGE_TRANSIENT && kind != PAGE_IR)
                        window->openPage(static_cast<int>(i));
                }
                return 0;
            }
            checkDialog(dialog, module + " / " + dialog.GetTitle().utf8_string());
            if (auto* tube = dynamic_cast<TweakModuleTubeV2*>(&dialog)) {
                wxCommandEvent click(wxEVT_BUTTON, tube->editInternalsButton()->GetId());
                click.SetEventObject(tube->editInternalsButton());
                tube->editInternalsButton()->GetEventHandler()->ProcessEvent(click);
            }
            return wxID_CANCEL;
        });
        wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
        event.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(event);
        kwxSetTweakModalAnswer({});
    }

    int m_checked = 0;
    std::set<int> m_heights;
};

TEST_F(SliderGeometry, EveryEditorsSlidersShowLabelValueAndHandle)
{
    kwxTweakTestModule<float, 0> module(&engine);
    kwxModulePanel* testPanel = kwxCreatePlaceholderPanel(editor, &module, &engine, wxPoint(0, 256));
    testPanel->setUpPanel();
    checkEveryEditor(testPanel, "test module");
    delete testPanel;
    int slot = 0;
    for (const char* name : {"amp_tolvekEmberlin", "amp_tolvekVarnok", "power_tolvekEmberlin"}) {
        kwxModulePanel* panel = placeModule(name, slot++);
        ASSERT_NE(panel, nullptr) << name;
        checkEveryEditor(panel, name);
    }
    kwxMultipleBodePresenter presenter(nullptr);
    checkDialog(presenter, "Bode presenter");
    EXPECT_GT(m_checked, 100);
    // The heights the editors use, each with its whole handle.
    EXPECT_TRUE(m_heights.count(16) == 1 && m_heights.count(24) == 1);
}

} // namespace
