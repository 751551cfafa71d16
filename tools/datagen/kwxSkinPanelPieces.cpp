/*
 * Builds the control descriptions that the panel faces are put together from: each function turns
 * a position, an id and a few settings into a control with its properties as text. Labels over a
 * control are worked out here and handed to the side label function, so all labels share one
 * height and colour. The row function pairs a label with each knob. Changing the label height
 * comes last, once a panel's labels are all in the list.
 */
#include "kwxSkinPanelPieces.h"

namespace {
std::string number(float v)
{
    // std::to_string gives six decimals, so 0.1f becomes "0.100000" and the float's rounding error
    // stays out of sight.
    std::string text = std::to_string(v);
    // Zeros go first and the point after them. The loop stops at the point, so 100 passes through
    // "100." to "100" and keeps its own zeros.
    while (text.size() > 1 && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}
} // namespace

kwxXrcControl kwxSkinKnob(const std::string& panel, const std::string& id, int type, int x, int y, float fMin,
                          float fMax, float fDefault, const std::string& format, const std::string& tip)
{
    // Any type other than 1 and 3 gets the 32 px face.
    const int size = type == 1 ? 48 : (type == 3 ? 64 : 32);
    return {panel, id, "kwxKnob", x, y, size, size,
            {{"fMin", number(fMin)}, {"fMax", number(fMax)}, {"fValue", number(fDefault)},
             {"BITMAP_PATH", "skins"}, {"Type", std::to_string(type)}, {"ValuePrintf", format},
             {"kwxToolTip", tip}, {"midiAware", "1"}}};
}

kwxXrcControl kwxSkinLabel(const std::string& panel, const std::string& id, const std::string& text, int x, int w,
                           int y, int width)
{
    // Half the control minus half the label: for a 48 px knob at 40 and a width of 60, 40 + 24 -
    // 30 = 34, left of the knob itself.
    return kwxSkinSideLabel(panel, id, text, x + w / 2 - width / 2, y, width);
}

kwxXrcControl kwxSkinSideLabel(const std::string& panel, const std::string& id, const std::string& text, int x,
                               int y, int width)
{
    return {panel, id, "kwxStaticText", x, y, width, 14,
            {{"style", "wxBORDER_NONE"}, {"fg", "#E0DED2"}, {"Label", text}}};
}

kwxXrcControl kwxSkinLedButton(const std::string& panel, const std::string& id, int x, int y, const std::string& tip,
                               int group, bool bMidiAware)
{
    kwxXrcControl button{panel, id, "kwxPushButton", x, y, 18, 18,
                         {{"BITMAP_PATH", "skins"}, {"Type", "210"}, {"kwxToolTip", tip}}};
    // Group 0 is not written at all, which leaves the button a switch on its own.
    if (group != 0)
        button.properties.push_back({"Group", std::to_string(group)});
    button.properties.push_back({"STICKY", "1"});
    if (bMidiAware)
        button.properties.push_back({"midiAware", "1"});
    return button;
}

void kwxSkinAddKnobRow(std::vector<kwxXrcControl>& controls, const std::string& panel,
                       const std::vector<kwxSkinKnobRow>& rows, int x0, int step, int labelWidth)
{
    int x = x0;
    for (const kwxSkinKnobRow& row : rows) {
        controls.push_back(kwxSkinLabel(panel, std::string(row.id) + "_LABEL", row.text, x, 48, 28, labelWidth));
        controls.push_back(kwxSkinKnob(panel, row.id, 1, x, 46, row.fMin, row.fMax, row.fDefault, row.format, row.tip));
        x += step;
    }
}

void kwxSkinSetLabelHeight(std::vector<kwxXrcControl>& controls, const std::string& panel, int height)
{
    for (kwxXrcControl& control : controls)
        if (control.panel == panel && control.className == "kwxStaticText") {
            // The shift needs the old height, so it comes before the new one is stored. From 14 to
            // 12 px a label at y 28 moves to 29 and its middle stays at 35.
            control.y += (control.height - height) / 2;
            control.height = height;
        }
}
