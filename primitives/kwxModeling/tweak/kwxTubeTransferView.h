// What the tube transfer graph shows of a designed single-precision stage: units, ranges, the operating-point
// texts and the first transfer table. The tube stage editor's "Transfer..." builds it on the GUI thread.
#pragma once

#include "kwxModeling/kwxcTube3.h"

#include <string>
#include <vector>

class kwxGraph;

struct kwxTubeTransferLabel {
    float x = 0, y = 0; // the curve point the text is tied to (axis 0); 0, 0 for a legend line
    std::string text;
    int axis = 0; // 0: tied to (x, y); kwxGraph::kLegendOnly (-1): the text alone
};

struct kwxTubeTransferView {
    const char* xUnit = "";
    const char* yUnit = "";
    float xMin = 0, xMax = 0;
    float yMin = 0, yMax = 0;
    const float* table = nullptr; // the stage's first table, kTableSize values
    int count = 0;
    std::vector<kwxTubeTransferLabel> labels;
};

// bSessionLog: the session log is active; an output stage then shows its bias point and the current unit.
kwxTubeTransferView kwxMakeTubeTransferView(const kwxcTube3<float, 0>& stage, bool bSessionLog);

// Units, ranges (x-axis linear) and the table as curve 0 in black on axis 0; the labels go through the dialog.
void kwxApplyTubeTransferView(const kwxTubeTransferView& view, kwxGraph& graph);
