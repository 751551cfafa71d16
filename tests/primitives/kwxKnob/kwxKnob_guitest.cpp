// The knob: angle and handle by value, the movement laws per tick (weight, Shift, snapping, glide, coasting),
// events, the disabled look, missing pictures, and a sheet of knob faces.
#include "kwxKnob/kwxKnob.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"

#include "kwxControl/kwxInputState.h"
#include "kwxMessage/kwxMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Tests a knob by feeding it mouse events and single movement ticks, then reading its value,
// angle, velocity, posted scroll events and composed face. Flat generated pictures stand in for
// real artwork, so a pixel's colour tells which layer it came from. The fixture writes one
// complete picture set, records message boxes and scroll events, and supplies a pointer position
// for each press. A drag follows a fixed order: press sets the starting height, trackMouse calls
// act as the ticks, and release ends it.
void writeKnob(kwxSkinFixture& s, int type, bool overlay = true)
{
    const std::string t = std::to_string(type);
    s.write("k/knob_back_" + t + ".png", kwxMakePicture(100, 100, [](int, int) { return kwxPx{40, 40, 40, 255}; }));
    // The rotor picture is twice the size of the back plate. Its disc reaches 80 px of the 100 px
    // half width, so the corners stay transparent; the bright pointer is an 11 px strip from 21 to
    // 77 px above the centre.
    s.write("k/knob_rotate_" + t + ".png", kwxMakePicture(200, 200, [](int x, int y) {
                const int dx = x - 100, dy = y - 100;
                const bool disc = dx * dx + dy * dy < 80 * 80;
                const bool pointer = dx > -6 && dx < 6 && dy < -20 && dy > -78;
                return pointer ? kwxPx{250, 250, 250, 255} : disc ? kwxPx{120, 120, 130, 255} : kwxPx{0, 0, 0, 0};
            }));
    if (overlay)
        s.write("k/knob_overlay_" + t + ".png", kwxMakePicture(100, 100, [](int, int) { return kwxPx{0, 0, 0, 0}; }));
    s.write("k/knob_rotateshadow_" + t + ".png", kwxMakePicture(100, 100, [](int, int) { return kwxPx{0, 0, 0, 60}; }));
    s.write("k/knob_handle_min_" + t + ".png", kwxMakePicture(20, 20, [](int, int) { return kwxPx{0, 200, 0, 255}; }));
    s.write("k/knob_handle_max_" + t + ".png", kwxMakePicture(20, 20, [](int, int) { return kwxPx{0, 0, 200, 255}; }));
}

class KnobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeKnob(s, 1);
        // Answering OK from the hook keeps a message box from halting the run, and the recorded
        // text can be checked afterwards.
        kwxMessageSetAnswerHook([this](long, const char*, const char* text) {
            boxes.emplace_back(text);
            return wxID_OK;
        });
        s.panel->Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent& e) { events.push_back(e.GetPosition()); });
    }
    void TearDown() override
    {
        // Both hooks are set through free functions and would outlast the test; the message hook
        // also captures this fixture, so it must go before the fixture does.
        kwxMessageSetAnswerHook({});
        kwxSetKeyStateHook({});
    }
    std::unique_ptr<kwxKnob> knob(int type = 1, float min = 0.0f, float max = 1.0f)
    {
        auto k = std::make_unique<kwxKnob>(s.panel, 77, wxPoint(10, 10), wxSize(100, 100));
        k->setMin(min);
        k->setMax(max);
        k->setBitmapPath("k");
        k->setType(type);
        return k;
    }
    void press(kwxKnob& k, int screenY)
    {
        // The knob gets its starting height from this hook, not from the event, which carries no
        // position. Later ticks are measured from there.
        kwxSetPointerHook([screenY] { return wxPoint(0, screenY); });
        wxMouseEvent e(wxEVT_LEFT_DOWN);
        e.m_leftDown = true;
        k.GetEventHandler()->ProcessEvent(e);
        k.motionTimer.Stop(); // ticks come from the test
        kwxSetPointerHook({});
    }
    void release(kwxKnob& k)
    {
        wxMouseEvent e(wxEVT_LEFT_UP);
        k.GetEventHandler()->ProcessEvent(e);
    }
    // Returns how many events arrived since the last drain, including those still queued from
    // earlier calls. Calling it and ignoring the result empties the queue.
    int pendingEvents()
    {
        events.clear();
        // The knob posts its events to its parent; the application hands out queued events a few at a time.
        for (int i = 0; i < 50; ++i)
            wxTheApp->ProcessPendingEvents();
        return static_cast<int>(events.size());
    }

    kwxSkinFixture s;
    std::vector<std::string> boxes;
    std::vector<int> events;
};

TEST_F(KnobTest, AngleAndHandleFollowTheValue)
{
    auto k = knob();
    EXPECT_EQ(k->faceWidth, 100);
    struct Row {
        float value, x, y, turnDegrees;
    };
    // The full sweep is about 270 degrees, centred on the top. The handle circles (50, 50) at
    // radius 32.5: at 225 degrees x is 50 - 22.98 = 27.02 and y is 50 + 22.98 = 72.98, as y grows
    // downwards.
    for (const Row& r : {Row{0.0f, 27.02f, 72.98f, 0.0f}, Row{0.5f, 50.0f, 17.5f, 134.996f},
                         Row{1.0f, 72.98f, 72.98f, 269.992f}}) {
        SCOPED_TRACE(r.value);
        k->setValue(r.value);
        const wxRealPoint c = k->handleCentre();
        EXPECT_NEAR(c.x, r.x, 0.01);
        EXPECT_NEAR(c.y, r.y, 0.01);
        EXPECT_NEAR((3.926875f - k->angle()) * 180.0 / M_PI, r.turnDegrees, 0.01);
    }
}

TEST_F(KnobTest, MovementPerTick)
{
    auto k = knob();
    press(*k, 500);
    k->trackMouse(wxPoint(0, 490), false); // 10 px up
    EXPECT_NEAR(k->fValue, 0.11f, 1e-5);
    k->trackMouse(wxPoint(0, 480), true); // with Shift
    // Shift cuts the step to a tenth: 10 px add 0.011 instead of 0.11.
    EXPECT_NEAR(k->fValue, 0.121f, 1e-5);
    k->trackMouse(wxPoint(0, 490), false); // down
    EXPECT_NEAR(k->fValue, 0.011f, 1e-5);
    k->trackMouse(wxPoint(300, 490), false); // sideways: nothing
    EXPECT_NEAR(k->fValue, 0.011f, 1e-5);
    // Without snapping every tick posts one event, also standing still.
    EXPECT_EQ(pendingEvents(), 4);
    k->trackMouse(wxPoint(300, 490), false);
    EXPECT_EQ(pendingEvents(), 1);
    release(*k);
}

TEST_F(KnobTest, IntegerLockedSteps)
{
    auto k = knob(1, 0.0f, 10.0f);
    k->setIntegerLocked(true);
    press(*k, 500);
    // Drains whatever setup and press queued, so the next count covers the drag alone.
    pendingEvents();
    for (int y = 498; y >= 480; y -= 2)
        k->trackMouse(wxPoint(0, y), false); // 20 px in 2-px ticks
    EXPECT_EQ(k->getIntValue(), 1);
    // Ten ticks post a single event, because a snapping knob reports only when the integer
    // changes.
    EXPECT_EQ(pendingEvents(), 1);
    release(*k);
    // Release leaves an integer-locked knob in the middle of its step, here 1.5 for step 1.
    EXPECT_FLOAT_EQ(k->fValue, 1.5f);

    // A quick click released before any tick keeps its step.
    auto quick = knob(1, 0.0f, 10.0f);
    quick->setIntegerLocked(true);
    quick->setValue(3.5f);
    press(*quick, 500);
    release(*quick);
    EXPECT_FLOAT_EQ(quick->fValue, 3.5f);

    // Ctrl on a plain knob snaps the same way and releases just above the step.
    auto ctrl = knob(1, 0.0f, 10.0f);
    // Ctrl reads as held from here until TearDown clears the hook.
    kwxSetKeyStateHook([](wxKeyCode c) { return c == WXK_CONTROL; });
    press(*ctrl, 500);
    for (int y = 498; y >= 480; y -= 2)
        ctrl->trackMouse(wxPoint(0, y), false);
    release(*ctrl);
    EXPECT_FLOAT_EQ(ctrl->fValue, 1.00001f);
}

TEST_F(KnobTest, DoubleClickGlidesToTheDefault)
{
    auto k = knob();
    k->setValueAndDefault(0.0f, 0.5f);
    wxMouseEvent dbl(wxEVT_LEFT_DCLICK);
    k->GetEventHandler()->ProcessEvent(dbl);
    k->motionTimer.Stop();
    EXPECT_TRUE(k->gliding);
    // Each tick covers 40% of the remaining distance: 0.4 * 0.5 = 0.2, then 0.4 * 0.3 = 0.12 more,
    // then 0.4 * 0.18 = 0.072 more.
    const float expected[] = {0.2f, 0.32f, 0.392f};
    for (float e : expected) {
        k->trackMouse(wxPoint(0, 0), false);
        EXPECT_NEAR(k->fValue, e, 1e-5);
    }
    for (int i = 0; i < 40 && k->gliding; ++i)
        k->trackMouse(wxPoint(0, 0), false);
    EXPECT_FALSE(k->gliding);
    // Shrinking steps alone would only approach the default, so the glide has to end by landing on
    // it.
    EXPECT_FLOAT_EQ(k->fValue, 0.5f);

    // Without a default set, a double click starts no glide.
    auto none = knob();
    none->GetEventHandler()->ProcessEvent(dbl);
    EXPECT_FALSE(none->gliding);
}

TEST_F(KnobTest, HeavyKnobsCoastAndStop)
{
    auto k = knob();
    // The setter multiplies by 1.2 and clamps the result to 0..1.05, so this argument lands
    // exactly on the upper limit.
    k->setMovementWeight(1.0f / 1.2f * 1.05f);
    EXPECT_FLOAT_EQ(k->movementWeight, 1.05f);
    k->setMovementWeight(-3.0f);
    EXPECT_EQ(k->movementWeight, 0.0f);
    k->setMovementWeight(5.0f);
    EXPECT_FLOAT_EQ(k->movementWeight, 1.05f);
    press(*k, 500);
    for (int y = 495; y >= 470; y -= 5)
        k->trackMouse(wxPoint(0, y), false);
    release(*k);
    const float atRelease = k->fValue;
    // The pointer stays at its last height, so any further rise comes from the remaining velocity.
    k->trackMouse(wxPoint(0, 470), false);
    EXPECT_GT(k->fValue, atRelease); // coasting
    k->startMouseUpTimer(-1);
    // The real timer takes over here, since press stopped it; it must stop by itself once the
    // velocity has died down.
    k->motionTimer.Start(kwxKnob::kTickMs);
    EXPECT_TRUE(kwxRunUntil([&k] { return !k->motionTimer.IsRunning(); }, 5000));
    EXPECT_LT(std::fabs(k->velocity), 0.001f);
}

TEST_F(KnobTest, DisabledLookMissingPicturesAndTypeChanges)
{
    auto k = knob();
    k->setValue(0.0f);
    k->needsCompose = true;
    kwxPaintNow(k.get());
    ASSERT_TRUE(k->face);
    // Pixel (2, 2) lies outside the rotor's disc, so the back plate shows there.
    EXPECT_EQ(kwxPixelAt(*k->face, 2, 2), (kwxPx{40, 40, 40, 255})); // back plate in a corner
    k->Enable(false);
    k->needsCompose = true;
    kwxPaintNow(k.get());
    EXPECT_NE(kwxPixelAt(*k->face, 2, 2), (kwxPx{40, 40, 40, 255})); // no back plate

    writeKnob(s, 2, false);
    auto broken = knob(2);
    broken->needsCompose = true;
    kwxPaintNow(broken.get());
    // The second paint checks that a missing picture is reported once, not on every paint.
    kwxPaintNow(broken.get());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Missing knob bitmaps for id 2");
    EXPECT_FALSE(broken->overlayImage);

    kwxBitmap* rotor = k->rotorImage.get();
    k->setType(2);
    EXPECT_EQ(k->rotorImage.get(), rotor);
}

TEST_F(KnobTest, Screenshot)
{
    // Owns the knobs until the sheet is saved, because faces holds bare pointers into them. Moving
    // a unique_ptr leaves the knob where it is, so those pointers stay valid.
    std::vector<std::unique_ptr<kwxKnob>> knobs;
    std::vector<kwxBitmap*> faces;
    for (bool enabled : {true, false})
        for (float v : {0.0f, 0.5f, 1.0f}) {
            auto k = knob();
            k->setValue(v);
            k->Enable(enabled);
            k->needsCompose = true;
            kwxPaintNow(k.get());
            faces.push_back(k->face.get());
            knobs.push_back(std::move(k));
        }
    EXPECT_TRUE(kwxSavePictureSheet("knobs.png", faces));
}

} // namespace
