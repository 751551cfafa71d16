// With a GUI running, a failed impulse load does not show its box inside the load (which runs under the engine
// lock): the box is posted to the GUI thread and opens when the event loop next runs.
#include "kwxMessage/kwxMessage.h"
#include "kwxcFFTConvolver.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(ConvolverLoadFailure, BoxIsPostedToTheGuiThread)
{
    std::vector<std::string> boxes;
    kwxMessageSetAnswerHook([&boxes](long, const char*, const char* text) {
        boxes.push_back(text);
        return wxID_OK;
    });
    kwxcFFTConvolver<float, 0, 9, 512> convolver;
    FFTConvolverParameters params {};
    std::strcpy(params.fileName, "missing.wav");
    params.relativePath = kFFTConvolverFlagOn;
    convolver.loadImpulse(44100.0f, &params, "/nonexistent/reverbs/");
    EXPECT_TRUE(boxes.empty());
    wxTheApp->ProcessPendingEvents();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Could not load file /nonexistent/reverbs/missing.wav");
    kwxMessageSetAnswerHook({});
}

} // namespace
