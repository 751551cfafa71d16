// The curve dialog: one graph with up to two curves, the first on axis 0, the second on axis 1, closed by its close
// box; and the one-call form that scales the graph from the data.
#include "kwxAutoGraph.h"

#include "kwxTweakModalRun.h"

#include "kwxDspBase/kwxcAlignedBuffer.h"
#include "kwxControl/kwxInputState.h"
#include "kwxGraph/kwxGraph.h"
#include "kwxLog/kwxLog.h"

#include <wx/sizer.h>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

constexpr const char* kSource = "kwxAutoGraph";
const wxColour kFirstColour(0, 0, 0);
const wxColour kSecondColour(170, 50, 50);
const wxColour kSecondScaleColour(160, 80, 80);
// More points than a graph can show in any width; a longer curve is cut there (logged).
constexpr unsigned kMaxPoints = 1u << 26;

struct Extent {
    float low = 0.0f, high = 0.0f;
};

// The extent of the finite values: a NaN or infinity among them would make the whole range unusable.
Extent finiteExtent(const float* pValues, int count)
{
    Extent e;
    bool bFound = false;
    for (int i = 0; i < count; ++i) {
        const float v = pValues[i];
        if (!std::isfinite(v))
            continue;
        if (!bFound || v < e.low)
            e.low = v;
        if (!bFound || v > e.high)
            e.high = v;
        bFound = true;
    }
    return e;
}

// 10 % of the span either side; a flat curve gets one unit either side so that it is drawn, not lost on a
// zero-height scale. No values give 0 .. 0 (the curve is hidden then).
Extent verticalRange(const float* pValues, int count)
{
    const Extent e = finiteExtent(pValues, count);
    if (count <= 0)
        return e;
    const float span = e.high - e.low;
    if (!(span > 0.0f))
        return {e.low - 1.0f, e.high + 1.0f};
    return {e.low - 0.1f * span, e.high + 0.1f * span};
}

int pointCount(unsigned count)
{
    if (count <= kMaxPoints)
        return static_cast<int>(count);
    kwxLog(kSource, __LINE__, KWX_LOG_WARNING, "A curve of %u points is shown with its first %u", count, kMaxPoints);
    return static_cast<int>(kMaxPoints);
}

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(kwxAutoGraph, kwxAnalysisDialog);

wxBEGIN_EVENT_TABLE(kwxAutoGraph, kwxAnalysisDialog)
    EVT_CLOSE(kwxAutoGraph::OnClose)
    EVT_CHAR_HOOK(kwxAutoGraph::OnCharHook)
wxEND_EVENT_TABLE()

kwxAutoGraph::kwxAutoGraph(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                           const wxSize& size, long style)
{
    Create(parent, id, title, position, size, style);
}

void kwxAutoGraph::CreateControls()
{
    m_pGraph = nullptr;
    auto* pGrid = new wxFlexGridSizer(2, 1, 0, 0);
    pGrid->AddGrowableCol(0);
    pGrid->AddGrowableRow(0);
    SetSizer(pGrid);
    m_pGraph = new kwxGraph(this, kGraphId, wxDefaultPosition, wxSize(512, 400), wxNO_BORDER, wxDefaultValidator,
                            "control");
    m_pGraph->setAlinearityX(0, -1.0f);
    m_pGraph->setAlinearityY(0, -1.0f);
    m_pGraph->setType(0);
    m_pGraph->setBitmapPath("skins");
    pGrid->Add(m_pGraph, 0, wxEXPAND | wxALL, 5);
}

void kwxAutoGraph::addLabel(float x, float y, const wxString& text, bool redraw, int axis)
{
    if (m_pGraph != nullptr)
        m_pGraph->addLabel(x, y, text, redraw, axis);
}

// The toolkit's default close handling ends the modal loop.
void kwxAutoGraph::OnClose(wxCloseEvent& event)
{
    event.Skip();
}

void kwxAutoGraph::OnCharHook(wxKeyEvent& event)
{
    kwxCloseOnEscape(*this, event);
}

// Return shows the dialog without asking for any key; another key only while it and Ctrl are held.
bool kwxAutoGraph::isKeyGateOpen(int key)
{
    if (key == kAlwaysShowKey)
        return true;
    return kwxIsKeyDown(static_cast<wxKeyCode>(key)) && kwxIsKeyDown(WXK_CONTROL);
}

bool kwxAutoGraph::showCurves(wxWindow* parent, const float* pFirst, unsigned count, float xMin, float xMax, int key,
                              const float* pSecond, float xShape, const wxString& firstUnit,
                              const wxString& secondUnit, const wxString& xUnit, const wxString& title)
{
    if (parent == nullptr)
        parent = wxGetActiveWindow();
    if (!isKeyGateOpen(key))
        return false;
    return showGated(parent, pFirst, pointCount(count), xMin, xMax, pSecond, xShape, firstUnit, secondUnit, xUnit,
                     title);
}

bool kwxAutoGraph::showCurves(wxWindow* parent, const double* pFirst, unsigned count, float xMin, float xMax, int key,
                              const double* pSecond, float xShape, const wxString& firstUnit,
                              const wxString& secondUnit, const wxString& xUnit, const wxString& title)
{
    if (parent == nullptr)
        parent = wxGetActiveWindow();
    if (!isKeyGateOpen(key))
        return false;
    const int n = pointCount(count);
    kwxcAlignedBuffer<float> first, second;
    for (auto [pFrom, pTo] : {std::pair{pFirst, &first}, std::pair{pSecond, &second}}) {
        if (pFrom == nullptr || n == 0)
            continue;
        if (!pTo->allocate(n)) {
            kwxLog(kSource, __LINE__, KWX_LOG_WARNING, "No memory for a curve of %d points; it is not shown", n);
            continue;
        }
        for (int i = 0; i < n; ++i)
            (*pTo)[i] = static_cast<float>(pFrom[i]);
    }
    // A missing first array shows no first curve (rather than a flat line at 0 that no data stands for).
    return showGated(parent, pFirst != nullptr && !first.isEmpty() ? first.data() : nullptr, n, xMin, xMax,
                     pSecond != nullptr && !second.isEmpty() ? second.data() : nullptr, xShape, firstUnit,
                     secondUnit, xUnit, title);
}

bool kwxAutoGraph::showGated(wxWindow* parent, const float* pFirst, int count, float xMin, float xMax,
                             const float* pSecond, float xShape, const wxString& firstUnit,
                             const wxString& secondUnit, const wxString& xUnit, const wxString& title)
{
    kwxAutoGraph dialog(parent, wxID_ANY, title, wxDefaultPosition, wxSize(400, 300), kStyle);
    if (dialog.m_pGraph == nullptr)
        return false;
    if (pFirst != nullptr)
        dialog.setScaledCurve(0, pFirst, count, xMin, xMax, xShape, xUnit, firstUnit);
    if (pSecond != nullptr) {
        dialog.setScaledCurve(1, pSecond, count, xMin, xMax, xShape, xUnit, secondUnit);
        dialog.m_pGraph->scales[1].axisColour = kSecondScaleColour;
        dialog.m_pGraph->backgroundDirty = true;
    }
    kwxRunTweakModal(dialog);
    return true;
}

void kwxAutoGraph::setScaledCurve(int axis, const float* pValues, int count, float xMin, float xMax, float xShape,
                                  const wxString& xUnit, const wxString& yUnit)
{
    const Extent range = verticalRange(pValues, count);
    m_pGraph->setUnits(axis, xUnit, yUnit);
    m_pGraph->setXRange(axis, xMin, xMax);
    m_pGraph->setYRange(axis, range.low, range.high);
    m_pGraph->setAlinearityX(axis, xShape);
    m_pGraph->setCurve(pValues, count, 2, axis, axis == 0 ? kFirstColour : kSecondColour, axis);
}
