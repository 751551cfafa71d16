/*
 * Builds panels from the skin's XRC layouts. The resource object offers each node to its handlers
 * through CanHandle, and the one that accepts runs DoCreateResource. Child nodes go through the
 * same handlers, so kwxRegisterSkinXmlHandlers has to run before a layout with skinned controls is
 * loaded.
 */
#include "wxPanelXmlHandler2.h"

#include "kwxModulePanel.h"
#include "kwxDropDown/kwxDropDown.h"
#include "kwxFilmStrip/kwxFilmStripControl.h"
#include "kwxFilmStrip/kwxFilmStripControl2.h"
#include "kwxGraph/kwxGraph.h"
#include "kwxKnob/kwxKnob.h"
#include "kwxPushButton/kwxPerspectiveButton.h"
#include "kwxPushButton/kwxPushButton.h"
#include "kwxSimpleProgress/kwxSimpleProgress.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxStaticText/kwxStaticText.h"
#include "kwxTextDisplay/kwxTextDisplay.h"

#include <wx/panel.h>
#include <wx/xrc/xh_menu.h>

wxIMPLEMENT_DYNAMIC_CLASS(wxPanelXmlHandler2, wxXmlResourceHandler);

wxPanelXmlHandler2::wxPanelXmlHandler2()
{
    // With the value 0 the name is recognised but adds no bits to the style.
    AddStyle("wxNO_3D", 0); // gone from the toolkit; skins may still name it
    XRC_ADD_STYLE(wxTAB_TRAVERSAL);
    XRC_ADD_STYLE(wxWS_EX_VALIDATE_RECURSIVELY);
    AddWindowStyles();
}

bool wxPanelXmlHandler2::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "wxPanel");
}

wxObject* wxPanelXmlHandler2::DoCreateResource()
{
    // A panel passed in must be constructed but not yet created, since Create below makes its
    // window.
    wxPanel* panel = m_instance != nullptr ? wxStaticCast(m_instance, wxPanel) : new wxPanel;
    wxPoint position = GetPosition("pos");
    // A module panel's slot overrides the layout's "pos"; its size still comes from the layout.
    if (auto* modulePanel = dynamic_cast<kwxModulePanel*>(panel))
        position = modulePanel->getSlotPosition();
    panel->Create(m_parentAsWindow, GetID(), position, GetSize("size"), GetStyle("style", wxTAB_TRAVERSAL),
                  GetName());
    SetupWindow(panel);
    // Children come last because they need the panel's window as their parent.
    CreateChildren(panel);
    return panel;
}

void kwxRegisterSkinXmlHandlers()
{
    static bool bRegistered = false;
    if (bRegistered)
        return;
    // A second pass would add every handler again.
    bRegistered = true;
    wxXmlResource* resource = wxXmlResource::Get();
    // The resource object takes ownership of each handler and deletes it, so none is freed here.
    resource->AddHandler(new wxPanelXmlHandler2);
    resource->AddHandler(new wxMenuXmlHandler);
    resource->AddHandler(new kwxSliderXmlHandler);
    resource->AddHandler(new kwxKnobXmlHandler);
    resource->AddHandler(new kwxStaticTextXmlHandler);
    resource->AddHandler(new kwxStaticBitmapXmlHandler);
    resource->AddHandler(new kwxPushButtonXmlHandler);
    resource->AddHandler(new kwxPerspectiveButtonXmlHandler);
    resource->AddHandler(new kwxGraphXmlHandler);
    resource->AddHandler(new kwxTextDisplayXmlHandler);
    resource->AddHandler(new kwxSimpleProgressXmlHandler);
    resource->AddHandler(new kwxDropDownXmlHandler);
    resource->AddHandler(new kwxFilmStripControlXmlHandler);
    resource->AddHandler(new kwxFilmStripControl2XmlHandler);
}
