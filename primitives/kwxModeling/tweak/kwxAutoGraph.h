// The curve dialog: one graph with up to two curves, the first on axis 0, the second on axis 1, closed by its close
// box. The tube stage editor builds it for its transfer view or calls showCurves for its Bode views; GUI thread.
#pragma once

#include "kwxAnalysisDialog.h"

#include <utility>

class kwxGraph;

class kwxAutoGraph : public kwxAnalysisDialog {
public:
    static constexpr int kGraphId = 10001;
    static constexpr long kStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER; // 0x20001840
    // The key that always shows the dialog (the toolkit's code of Return).
    static constexpr int kAlwaysShowKey = 13;

    kwxAutoGraph() = default;
    kwxAutoGraph(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position = wxDefaultPosition,
                 const wxSize& size = wxSize(400, 300), long style = kStyle);

    // A text label on the graph (axis -1: a legend line only).
    void addLabel(float x, float y, const wxString& text, bool redraw, int axis);

    // Builds the dialog, scales the graph from the data and shows it modally, then destroys it. A null parent
    // becomes the active window. Shown when key is 13, else only while that key and Ctrl are both held (no
    // window is made otherwise). Both curves have count values over xMin .. xMax with the horizontal shape
    // xShape; either may be null. Each vertical range is its curve's finite extent with 10 % of the span either
    // side (v - 1 .. v + 1 for a flat curve at v). true when the dialog was shown.
    static bool showCurves(wxWindow* parent, const float* pFirst, unsigned count, float xMin, float xMax, int key,
                           const float* pSecond, float xShape, const wxString& firstUnit, const wxString& secondUnit,
                           const wxString& xUnit, const wxString& title);
    // The same for 64-bit curves, each given one copied into 32-bit floats first.
    static bool showCurves(wxWindow* parent, const double* pFirst, unsigned count, float xMin, float xMax, int key,
                           const double* pSecond, float xShape, const wxString& firstUnit, const wxString& secondUnit,
                           const wxString& xUnit, const wxString& title);
    // The name the tube editor's Bode view knows it by: the same function.
    template <class... Args>
    static bool showAutoGraph(Args&&... args)
    {
        return showCurves(std::forward<Args>(args)...);
    }

    // The graph (null until the controls exist; the window tree owns it), open to callers that set its fields.
    kwxGraph* m_pGraph = nullptr;

protected:
    void CreateControls() override;

private:
    static bool isKeyGateOpen(int key);
    static bool showGated(wxWindow* parent, const float* pFirst, int count, float xMin, float xMax,
                          const float* pSecond, float xShape, const wxString& firstUnit, const wxString& secondUnit,
                          const wxString& xUnit, const wxString& title);
    void setScaledCurve(int axis, const float* pValues, int count, float xMin, float xMax, float xShape,
                        const wxString& xUnit, const wxString& yUnit);
    void OnClose(wxCloseEvent& event);
    // Escape (no modifiers) closes the dialog as its close box does: it has no cancel button.
    void OnCharHook(wxKeyEvent& event);

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(kwxAutoGraph);
    wxDECLARE_EVENT_TABLE();
};
