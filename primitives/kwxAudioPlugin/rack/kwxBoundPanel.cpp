/*
 * A table of rows drives the whole panel: the constructor ties events to control ids, the rack
 * later has the controls created and looked up, and scroll and button events then reach the
 * binding with the id they carry. OnReflectGUI runs the other way, handing the panel to the
 * binding to be refreshed.
 */
#include "kwxBoundPanel.h"

#include "kwxPanelControls.h"

#include <wx/xrc/xmlres.h>

kwxBoundPanel::kwxBoundPanel(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                             const wxPoint& position, const kwxPanelFace& face)
    : kwxModulePanel(parent, core, engine, position), m_face(face), m_binding(face.rows, face.count)
{
    bindRows();
}

const std::array<wxEventTypeTag<wxScrollEvent>, 9>& kwxBoundPanel::scrollEventTypes()
{
    static const std::array<wxEventTypeTag<wxScrollEvent>, 9> types = {
        wxEVT_SCROLL_TOP,    wxEVT_SCROLL_BOTTOM,   wxEVT_SCROLL_LINEUP,     wxEVT_SCROLL_LINEDOWN,
        wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE,
        wxEVT_SCROLL_CHANGED};
    return types;
}

// Ids, not controls: the skin's controls come later, and an id the skin lacks or mistypes reaches a row whose
// control is null, which the binding ignores.
void kwxBoundPanel::bindRows()
{
    for (std::size_t i = 0; i < m_face.count; ++i) {
        const kwxBindingRow& row = m_face.rows[i];
        const int id = wxXmlResource::GetXRCID(row.xrcName);
        // A value row needs a binding for each of the nine scroll event types, any other row one
        // click binding: two value rows and three others make 2 * 9 + 3 = 21.
        if (row.kind != kwxBindingRow::Kind::Value) {
            Bind(wxEVT_BUTTON, &kwxBoundPanel::OnButton, this, id);
            continue;
        }
        for (const auto& type : scrollEventTypes())
            Bind(type, &kwxBoundPanel::OnValue, this, id);
    }
}

bool kwxBoundPanel::OnCreatePanelAndControls()
{
    // Without the skin layout the plain panel is the result, and lookUp is not run.
    if (!loadSkinPanel(m_face.layout))
        return kwxCreatePlainPanel(this, getParentWindow(), getSlotPosition(), m_face.layout);
    m_binding.lookUp(this);
    Layout();
    return true;
}

void kwxBoundPanel::OnReflectGUI()
{
    m_binding.reflect(this);
}

void kwxBoundPanel::OnValue(wxScrollEvent& event)
{
    m_binding.onValue(this, event.GetId());
}

void kwxBoundPanel::OnButton(wxCommandEvent& event)
{
    m_binding.onButton(this, event.GetId());
}
