// The tube transfer graph's contents from a designed stage. GUI thread.
#include "kwxTubeTransferView.h"

#include "kwxGraph/kwxGraph.h"
#include "kwxDspBase/kwxCrackers.h"

#include <cmath>
#include <cstdio>

namespace {

// The text is cut to 159 characters plus the terminator, because snprintf never writes past the
// buffer.
std::string format(const char* pattern, double a, double b)
{
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

std::string format(const char* pattern, double a)
{
    char text[160];
    std::snprintf(text, sizeof text, pattern, a);
    return text;
}

// Smallest and largest finite table values (a table of no finite value reads 0 .. 0).
void tableBounds(const float* t, int n, float& lo, float& hi)
{
    bool bAny = false;
    lo = hi = 0;
    for (int i = 0; i < n; ++i) {
        // NaN and infinite entries are skipped, since one of them would spoil the axis range. The
        // first finite value seeds both bounds through bAny, so a table running from 2 to 5 gives
        // 2 .. 5 and not 0 .. 5.
        if (!std::isfinite(t[i]))
            continue;
        if (!bAny || t[i] < lo)
            lo = t[i];
        if (!bAny || t[i] > hi)
            hi = t[i];
        bAny = true;
    }
}

} // namespace

kwxTubeTransferView kwxMakeTubeTransferView(const kwxcTube3<float, 0>& stage, bool bSessionLog)
{
    using Stage = kwxcTube3<float, 0>;
    kwxTubeTransferView view;
    const TubeParameters& record = stage.getParameters();
    const auto& lut = stage.getLut();
    const bool bTriode = stage.hasTriodeType();

    // The bias the stage runs at: the record's adjustment plus the operating bias it derived.
    const float bias = stage.getGridBias(0, 0);
    // Looked up in the same lut that supplies the drawn table, so the bias label sits on the
    // curve.
    const float y0 = lut.lookup(bias, 0);
    const double idle = stage.getFirstPlateCurrent();

    // Borrowed, not copied: the view may be used only while the stage still holds this table.
    // Without a table the count is 0 and the bounds stay 0 .. 0.
    view.table = lut.tableData(0);
    view.count = view.table != nullptr ? Stage::kTableSize : 0;
    float lo = 0, hi = 0;
    if (view.table != nullptr)
        tableBounds(view.table, view.count, lo, hi);
    const float range = hi - lo;
    view.xUnit = "V";
    // A triode reads relative volts whether or not the log is active; other types show A only with
    // the log and a blank unit otherwise.
    view.yUnit = bTriode ? "V (rel)" : bSessionLog ? "A" : " ";
    view.xMin = lut.getXmin();
    view.xMax = lut.getXmax();
    // A tenth of the span is left free above and below the curve: values from -2 to 8 give an axis
    // from -3 to 9.
    view.yMin = lo - 0.1f * range;
    view.yMax = hi + 0.1f * range;

    const kwxTubeTransferLabel biasLabel{bias, y0,
                                         format("Bias: %.2f Volt, Idle current: %.3f mA", bias, idle * 1000.0), 0};
    const std::string muText = format("Tube has MU: %.2f", checkFloat(record.mu));
    if (stage.getConfiguration() == TUBE_PLATE_FOLLOWER) {
        const double gain = stage.getSmallSignalGain();
        // The logarithm needs a gain above 0; any other gain reads as KWX_SILENCE_DB.
        const double gainDB = gain > 0 ? 8.656 * std::log(gain) : double(KWX_SILENCE_DB);
        const double vpp = checkFloat(record.supplyVolts);
        // Supply less the drop across the load, with kOhm turned into Ohm and the current in A:
        // 300 V, 100 kOhm and 0.0012 A leave 180 V.
        const double plate = vpp - double(checkFloat(record.plateLoadKOhm)) * 1000.0 * idle;
        view.labels.push_back(biasLabel);
        view.labels.push_back({0, 0, format("Voltage gain: %.2f (%.2f dB)", gain, gainDB), kwxGraph::kLegendOnly});
        view.labels.push_back({0, 0, muText, kwxGraph::kLegendOnly});
        view.labels.push_back(
            {0, 0, format("VPP: %.2f Volt, Plate voltage: %.2f Volt", vpp, plate), kwxGraph::kLegendOnly});
    } else {
        if (bSessionLog)
            view.labels.push_back(biasLabel);
        view.labels.push_back({0, 0, muText, kwxGraph::kLegendOnly});
    }
    return view;
}

void kwxApplyTubeTransferView(const kwxTubeTransferView& view, kwxGraph& graph)
{
    graph.setUnits(0, view.xUnit, view.yUnit);
    graph.setXRange(0, view.xMin, view.xMax);
    graph.setYRange(0, view.yMin, view.yMax);
    graph.setAlinearityX(0, -1.0f);
    graph.setCurve(view.table, view.count, 2, 0, wxColour(0, 0, 0), 0);
}
