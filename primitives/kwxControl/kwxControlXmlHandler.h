// The common part of the skinned controls' XRC handlers: creating the control from its node and applying the
// properties every handler shares, each in the order its handler lists them. Used while a skin loads (GUI thread).
#pragma once

#include "kwxControl.h"

#include <wx/xrc/xmlres.h>

#include <initializer_list>

class kwxControlXmlHandler : public wxXmlResourceHandler {
public:
    // What the node's "fValue" means for a control: its value, or its value and its default.
    enum class ValueProperty { SetValue, SetDefault };

    kwxControlXmlHandler();

protected:
    // The loader's instance when it supplies one, else a new control; its window created with the node's own
    // style and the window name "control".
    template <class C>
    C* createControl()
    {
        C* control = m_instance ? wxStaticCast(m_instance, C) : new C;
        control->Create(m_parentAsWindow, GetID(), GetPosition("pos"), GetSize("size"), GetStyle("style", 0),
                        wxDefaultValidator, "control");
        return control;
    }
    // Applies the named shared properties in the given order, each only when the node has it.
    void applyProperties(kwxControl* control, std::initializer_list<const char*> names,
                         ValueProperty value = ValueProperty::SetValue);
    // The toolkit's window properties, then the notebook colour where the control takes it.
    void finishControl(kwxControl* control, bool bAdoptNotebookBackground = true);
    // A number of the node read in the C locale; no number gives 0.
    float getFloat(const wxString& name);
};
