// A module's face made from one table: its background, its skin layout and its binding rows, every row's events
// bound from the table, so a row is the whole of a control. The rack builds and drives it on the GUI thread.
#pragma once

#include "kwxModulePanel.h"
#include "kwxPanelBinding.h"

#include <wx/xrc/xmlres.h>

#include <array>
#include <cstddef>

// What tells one face from another: its picture, its layout and its control rows.
struct kwxPanelFace {
    const char* background;
    const char* layout;
    const kwxBindingRow* rows;
    std::size_t count;
};

class kwxBoundPanel : public kwxModulePanel {
public:
    // Binds the value rows' scroll events and the button rows' clicks; the face's rows outlive the panel.
    kwxBoundPanel(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position,
                  const kwxPanelFace& face);

    wxString getBackgroundFileName() override { return m_face.background; }
    bool OnCreatePanelAndControls() override;
    void OnReflectGUI() override;
    int getLearnParameter(kwxControl* pControl) override { return m_binding.learnParameter(pControl); }

    const kwxPanelBinding& binding() const { return m_binding; }

protected:
    // A value row's control moved: its stock parameter gets the control's value.
    virtual void OnValue(wxScrollEvent& event);
    // A button row's click: the button lights alone in its group and its constant is sent.
    virtual void OnButton(wxCommandEvent& event);

    kwxPanelBinding& rows() { return m_binding; }
    // Every scroll event of the control named xrcName to handler: a value control outside the rows.
    template <class Panel>
    void bindScroll(const char* xrcName, void (Panel::*handler)(wxScrollEvent&))
    {
        for (const auto& type : scrollEventTypes())
            Bind(type, handler, static_cast<Panel*>(this), wxXmlResource::GetXRCID(xrcName));
    }

private:
    // Every kind of scroll event a value control can send, as an event table's scroll entry takes them.
    static const std::array<wxEventTypeTag<wxScrollEvent>, 9>& scrollEventTypes();
    void bindRows();

    kwxPanelFace m_face;
    kwxPanelBinding m_binding;
};
