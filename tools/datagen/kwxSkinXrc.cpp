/*
 * Turns the skin table into XRC text by appending to one string. Each panel becomes an object with
 * its controls nested inside, and the menu follows after the panels. Only property values and menu
 * labels are escaped; names, ids and class names go in as they are, so they must already be valid
 * in XML.
 */
#include "kwxSkinXrc.h"

std::string kwxEscapeXml(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // Bytes of multi-byte UTF-8 characters match none of the cases and pass unchanged, which
        // fits the encoding declared in the header.
        default:
            out += c;
        }
    }
    return out;
}

namespace {

std::string pair(int a, int b)
{
    return std::to_string(a) + "," + std::to_string(b);
}

void writeControl(std::string& out, const kwxXrcControl& control)
{
    out += "    <object class=\"" + control.className + "\" name=\"" + control.id + "\">\n";
    out += "      <pos>" + pair(control.x, control.y) + "</pos>\n";
    out += "      <size>" + pair(control.width, control.height) + "</size>\n";
    for (const auto& [name, value] : control.properties)
        out += "      <" + name + ">" + kwxEscapeXml(value) + "</" + name + ">\n";
    out += "    </object>\n";
}

void writeMenu(std::string& out, const kwxXrcSkin& skin)
{
    out += "  <object class=\"wxMenu\" name=\"" + skin.menuName + "\">\n";
    for (const kwxXrcMenuItem& item : skin.menu) {
        // A separator has no name, and its label and bCheckable are ignored.
        if (item.id.empty()) {
            out += "    <object class=\"separator\"/>\n";
            continue;
        }
        out += "    <object class=\"wxMenuItem\" name=\"" + item.id + "\">\n";
        out += "      <label>" + kwxEscapeXml(item.label) + "</label>\n";
        if (item.bCheckable)
            out += "      <checkable>1</checkable>\n";
        out += "    </object>\n";
    }
    out += "  </object>\n";
}

} // namespace

std::string kwxWriteXrc(const kwxXrcSkin& skin)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">\n";
    for (const kwxXrcPanel& panel : skin.panels) {
        out += "  <object class=\"wxPanel\" name=\"" + panel.name + "\">\n";
        out += "    <size>" + pair(panel.width, panel.height) + "</size>\n";
        // Controls are matched by panel name and keep their table order; one that names no listed
        // panel is left out of the output.
        for (const kwxXrcControl& control : skin.controls)
            if (control.panel == panel.name)
                writeControl(out, control);
        out += "  </object>\n";
    }
    writeMenu(out, skin);
    out += "</resource>\n";
    return out;
}
