// Draws an oscilloscope or transient measurement on a graph: output red on axis 0 and input blue on axis 1,
// each on its own scale, time in ms, and the legend. The two dialogs call it on the GUI thread.
#pragma once

#include <wx/colour.h>

class kwxGraph;
struct kwxScopeResult;

inline const wxColour kwxScopeOutputColour(128, 33, 33);
inline const wxColour kwxScopeInputColour(66, 66, 192);

// A result that measured nothing switches both curves off and leaves the legend empty.
void kwxDrawScopeResult(kwxGraph& graph, const kwxScopeResult& result, const wxColour& outputScaleColour,
                        const wxColour& inputScaleColour);
