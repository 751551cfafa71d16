// The host services through which an engine reaches the host that created it (the format wrapper).
// The engine calls them from the thread of the user's gesture or of postCtor; automation only with automation indices.
#pragma once

#include <wx/string.h>

class Vo_miscHostAccess {
public:
    virtual void setParameterAutomatedBool(int iAutoIndex, bool bValue) = 0;
    // The service normalises value into the host's range from min and max.
    virtual void setParameterAutomatedInt(int iAutoIndex, int iValue, int iMin, int iMax) = 0;
    virtual void setParameterAutomatedFloat(int iAutoIndex, float fValue, float fMin, float fMax) = 0;
    // Short name of the host kind ("Live Host", "VST").
    virtual wxString getHostName() = 0;
    // Start and end of one user gesture on a parameter; begin comes before the gesture's first value.
    virtual void beginEdit(int iAutoIndex) = 0;
    virtual void endEdit(int iAutoIndex) = 0;
    // The rack now holds another program (a program load or a chunk, from any source): the host's view of the
    // parameters is out of date. Called on the thread that loaded (a host thread, the GUI thread or the engine's
    // loader thread), possibly under the engine lock: a host only takes note here and tells its own host later.
    virtual void programLoaded() {}

    virtual ~Vo_miscHostAccess() = default;
};
