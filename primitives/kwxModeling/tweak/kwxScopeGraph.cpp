// Draws an oscilloscope or transient measurement on a graph: output red on axis 0 and input blue on axis 1,
// each on its own scale, time in ms, and the legend.
#include "kwxScopeGraph.h"

#include "kwxScopeMeasurement.h"

#include "kwxGraph/kwxGraph.h"

void kwxDrawScopeResult(kwxGraph& graph, const kwxScopeResult& result, const wxColour& outputScaleColour,
                        const wxColour& inputScaleColour)
{
    graph.clearLabels();
    if (!result.measured) {
        graph.setCurve(static_cast<const float*>(nullptr), 0, 0, 0, kwxScopeOutputColour, 0);
        graph.setCurve(static_cast<const float*>(nullptr), 0, 1, 1, kwxScopeInputColour, 1);
        return;
    }
    graph.setXAxisLabel("ms", 0);
    graph.setYAxisLabel("V", 0);
    graph.setYAxisLabel("V", 1);
    graph.setXRange(0, 0.0f, result.timeMaxMs);
    graph.setYRange(0, -result.outputScale, result.outputScale);
    graph.setYRange(1, -result.inputScale, result.inputScale);
    graph.addLabel(0.0f, 0.0f, "Output (Red)", false, -1);
    graph.addLabel(0.0f, 0.0f, "Input (Blue)", false, -1);
    graph.scales[0].axisColour = outputScaleColour;
    graph.scales[1].axisColour = inputScaleColour;
    graph.backgroundDirty = true;
    const int count = static_cast<int>(result.output.size());
    graph.setCurve(result.output.data(), count, 0, 0, kwxScopeOutputColour, 0);
    graph.setCurve(result.input.data(), count, 1, 1, kwxScopeInputColour, 1);
}
