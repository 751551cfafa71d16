/*
 * Turns an XRC node into a configured control: createControl in the header makes the window,
 * applyProperties hands the node's parameters to the control's setters, and finishControl adds the
 * toolkit's window settings. Each step reads the node the handler is working on, so they belong
 * inside the creation of one resource.
 */
#include "kwxControlXmlHandler.h"

#include <cstring>

kwxControlXmlHandler::kwxControlXmlHandler()
{
    AddWindowStyles();
}

float kwxControlXmlHandler::getFloat(const wxString& name)
{
    double v = 0.0;
    // ToCDouble succeeds only when the whole text is a number, hence the stripping: " 0.5 " gives
    // 0.5, while "0,5" gives 0.
    if (!GetText(name, false).Strip(wxString::both).ToCDouble(&v))
        return 0.0f;
    return static_cast<float>(v);
}

void kwxControlXmlHandler::applyProperties(kwxControl* c, std::initializer_list<const char*> names,
                                           ValueProperty value)
{
    // The list's order is the order of the setter calls, so the caller decides whether the range
    // is set before the value. A name without a branch below is skipped silently.
    for (const char* name : names) {
        if (!HasParam(name))
            continue;
        if (std::strcmp(name, "midiAware") == 0)
            c->midiAware = GetBool(name, false);
        else if (std::strcmp(name, "fLog") == 0)
            c->setLog(getFloat(name));
        else if (std::strcmp(name, "fMin") == 0)
            c->setMin(getFloat(name));
        else if (std::strcmp(name, "fMax") == 0)
            c->setMax(getFloat(name));
        else if (std::strcmp(name, "fValue") == 0 && value == ValueProperty::SetDefault)
            c->setDefaultValue(getFloat(name));
        else if (std::strcmp(name, "fValue") == 0)
            c->setValue(getFloat(name));
        else if (std::strcmp(name, "BITMAP_PATH") == 0)
            c->setBitmapPath(GetParamValue(name)); // a path: taken as written (no mnemonic conversion of "_")
        else if (std::strcmp(name, "Type") == 0)
            c->setType(static_cast<int>(GetLong(name, 0)));
        else if (std::strcmp(name, "INTEGER_LOCKED") == 0)
            c->setIntegerLocked(GetBool(name, false));
        else if (std::strcmp(name, "HSL_MODIFIERS") == 0)
            c->setHslModifiers(GetText(name, false));
        else if (std::strcmp(name, "kwxToolTip") == 0)
            c->setToolTip(GetText(name, true), false);
    }
}

void kwxControlXmlHandler::finishControl(kwxControl* c, bool bAdoptNotebookBackground)
{
    SetupWindow(c);
    if (bAdoptNotebookBackground)
        c->adoptNotebookBackground();
}
