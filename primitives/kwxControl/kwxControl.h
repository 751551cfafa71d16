// The base of every skinned control: a float value in a range (integer lock, reversed ranges, default, curve,
// bound variables), a face composed from skin pictures over the panel background, the press protocol with the
// engine's gestures, the MIDI-learn menu and the shared value tip. GUI thread only.
#pragma once

#include "kwxBitmap/kwxBitmap.h"

#include <boost/shared_ptr.hpp>
#include <wx/control.h>
#include <wx/timer.h>

class kwxControlCallback;
class kwxFontBunch;

class kwxControl : public wxControl {
public:
    static constexpr int kMouseUpTimerId = 436;
    static constexpr float kDisabledOpacity = 0.33f;

    kwxControl();
    // Creates the window with the style OR wxNO_BORDER.
    kwxControl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
               const wxString& name = "control");
    // Creates the window with exactly the given style (the XRC handlers' form).
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                const wxString& name = "control");
    ~kwxControl() override;

    // ---- hooks of the derived controls ----
    virtual void OnBackgroundChanged() {}
    virtual void OnDrawOverlay(wxDC&) {}
    virtual void OnLostFocusControl(wxFocusEvent&) {}
    virtual void OnLDownControl(wxMouseEvent&) {}
    virtual void OnContextMenuControl(wxMouseEvent&) {}
    virtual void OnLUpControl(wxMouseEvent&) {}
    virtual void OnDragControl(wxMouseEvent&) {}
    virtual void OnDoubleClickControl(wxMouseEvent&) {}
    virtual void OnLeaveControl(wxMouseEvent&) {}
    virtual bool OnMouseWheelControl(wxMouseEvent&) { return false; }
    virtual bool hasOwnContextMenu() { return false; }
    virtual void OnApplyHslModifiers() {}
    virtual bool OnLoadBitmaps() { return false; }
    virtual bool OnReleaseBitmaps() { return true; }
    virtual bool OnComposeBackground();
    virtual bool OnDoComposeBitmap() { return true; }
    virtual void sendValueEvent() {}
    // The id of the sibling control this one is the caption of (wxID_NONE: none); a caption is enabled and
    // disabled with its control.
    virtual int captionedControlId() const { return wxID_NONE; }

    bool Enable(bool enable = true) override;

    // ---- value model ----
    bool isIntegerLocked() const;
    void setMin(float m);
    void setMax(float m);
    // The shown value: mirrored back for a reversed range; while locked (or Ctrl held) floored and limited to
    // [ceil(min), floor(max)]. The controls' own formulas read fValue.
    float getValue() const;
    // The shown value floored and limited to [ceil(min), floor(max)], locked or not.
    int getIntValue() const;
    void setValue(float v);
    float valueToNormalized(float v) const;
    float getNormalizedValue() const;
    float normalizedToValue(float p) const;
    void setDefaultValue(float v);
    void setValueAndDefault(float v, float d);
    bool restoreDefaultValue();
    float positionToAngle(float p) const;
    // The position curve of exponent fLog; 0 or negative is linear.
    float curve(float p) const;
    float uncurve(float t) const;
    void bindVariable(float* p);
    void bindSanitisedVariable(float* p);
    void unbindVariables();
    void setIntegerLocked(bool b) { integerLocked = b; }
    void setLog(float f) { fLog = f; }
    float maxPrime() const;

    // ---- skin and painting ----
    void setBitmapPath(const wxString& path);
    void setType(int type);
    void loadBitmaps();
    void setHslModifiers(const wxString& text);
    void redraw(bool now);
    // Paints the face as the window shows it (composed first when stale, then the overlay) at the DC's origin;
    // false when the control has no face to show yet.
    bool paintFace(wxDC& dc);
    void adoptNotebookBackground();
    void crossfadeOnto(kwxBitmap* pBackground, const kwxBitmap* pA, const kwxBitmap* pB, int x, int y, int width,
                       int height, float mix, float alpha);
    void crossfadeOnto(boost::shared_ptr<kwxBitmap> pBackground, boost::shared_ptr<kwxBitmap> pA,
                       boost::shared_ptr<kwxBitmap> pB, int x, int y, int width, int height, float mix, float alpha);
    // The module panel's set-up of its controls.
    void setPanelBackground(kwxBitmap** pp) { panelBackground = pp; }
    void setControlCallback(kwxControlCallback* callback) { controlCallback = callback; }
    void setMidiLearnEnabled(bool b) { midiLearnEnabled = b; }

    // ---- input, tips and events ----
    // The tip text is a printf format of the shown value (one floating conversion); other texts show as they are.
    void setToolTip(const wxString& format, bool refresh);
    // A tip whose text is data: shown literally, never formatted.
    void setPlainToolTip(const wxString& text, bool refresh);
    void updateValueTip();
    static void hideValueTip();
    static kwxControl* takeMidiLearnControl();
    void startMouseUpTimer(int milliseconds);
    // The text the tip would show now (nothing: no tip).
    virtual wxString valueTipText() const;

    // ---- fields (defaults as every control starts) ----
    wxString bitmapPath;
    kwxFontBunch* fontBunch = nullptr;
    kwxControlCallback* controlCallback = nullptr;
    int faceWidth = 0, faceHeight = 0;
    float faceOpacity = 1.0f;
    bool needsCompose = true;
    boost::shared_ptr<kwxBitmap> face;
    boost::shared_ptr<kwxBitmap> shadeCopy;
    kwxBitmap** panelBackground = nullptr;
    wxString label;
    wxString valuePrintf = "%.02f %s";
    float* boundVariable = nullptr;
    float* sanitisedBoundVariable = nullptr;
    float positionInParent = 50.0f;
    bool shadeWithBackground = false;
    float shadeSaturation = 0.0f;
    float shadeContrast = 0.5f;
    float fDefault = 1e20f;
    float fMin = 0.0f;
    float fMax = 1.0f;
    float fValue = 0.0f;
    int skinType = -1;
    float fLog = -1.0f;
    bool reversed = false;
    bool maxGiven = false;
    bool minGiven = false;
    bool integerLocked = false;
    wxTimer* mouseUpTimer = nullptr;
    int mouseX = 0, mouseY = 0;
    bool pressed = false;
    bool movedSinceCompose = true;
    int mouseUpDelay = 500;
    bool captureOnPress = true;
    float hueShift = 0.0f, saturationShift = 0.0f, lightnessShift = 0.0f;
    bool bitmapsLoaded = false;
    wxString toolTipFormat;
    bool toolTipPlain = false;
    bool midiLearnEnabled = false;
    bool midiAware = false;
    float movementWeight = 0.0f;

protected:
    wxSize DoGetBestSize() const override;
    // Every event this control handles shows its modifier keys to kwxInputState first.
    bool TryBefore(wxEvent& event) override;
    // The hover frame: the face's pixels inverted along a dotted outline, drawn into the DC (GTK's cairo DCs have
    // no reliable XOR, so the inversion happens in our own buffer).
    void drawInvertedDottedFrame(wxDC& dc);
    float shownValue() const;
    bool hasPanelBackground() const;

private:
    void reset();
    void createShadeCopy();
    void composeFaceNow();
    void applyBackgroundShade();
    void endPress();
    // The tip window and the MIDI-learn pointer stop naming a control that goes away.
    static void forgetProcessWideReferences(kwxControl* control);

    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnSize(wxSizeEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLDown(wxMouseEvent& event);
    void OnLUp(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnLostFocus(wxFocusEvent& event);
    void OnTimerLButUp(wxTimerEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    wxDECLARE_DYNAMIC_CLASS(kwxControl);
    wxDECLARE_EVENT_TABLE();
};
