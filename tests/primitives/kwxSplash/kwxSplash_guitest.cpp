// The splash window: wrapping at its width, the line limit, the markers, the text colour taken from the picture,
// the parent shown at its time or at a click, the close time on a clock the test moves, and never covering a
// message box.
#include "kwxMessage/kwxMessage.h"
#include "kwxScreenshot.h"
#include "kwxSplash/kwxSplash.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <cstdint>

namespace {

// One uniform colour over the whole picture, so that the text colour worked out from it depends on
// r, g and b alone and not on where the code samples.
wxImage plainImage(int w, int h, unsigned char r, unsigned char g, unsigned char b)
{
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), r, g, b);
    return image;
}

TEST(SplashText, MarkersSetWeightAndHeight)
{
    // The height starts at 12 pixels: (+2) makes it 14, while the (+1) and (-1) of the second text
    // cancel out to 12 again. Markers are cut out of the text whether they stand at its start, in
    // its middle or at its end.
    const kwxSplashLineStyle boldBig = kwxSplashParseLine("(BOLD)Title(+2)");
    EXPECT_EQ(boldBig.text, "Title");
    EXPECT_TRUE(boldBig.bold);
    EXPECT_EQ(boldBig.pixelHeight, 14);
    const kwxSplashLineStyle even = kwxSplashParseLine("a(+1)b(-1)c");
    EXPECT_EQ(even.text, "abc");
    EXPECT_FALSE(even.bold);
    EXPECT_EQ(even.pixelHeight, 12);
}

TEST(SplashText, ColourReadsOnThePicture)
{
    const struct {
        unsigned char r, g, b;
        wxColour expected;
    } rows[] = {{255, 255, 255, wxColour(0, 0, 0)},     {0, 0, 0, wxColour(255, 255, 255)},
                {30, 30, 30, wxColour(240, 240, 240)},  {240, 240, 240, wxColour(7, 7, 7)},
                {200, 100, 50, wxColour(84, 0, 0)}};
    // The comparison is exact, so a changed colour rule fails here even if the new colour would
    // still be readable.
    for (const auto& row : rows)
        EXPECT_EQ(kwxSplashTextColour(plainImage(300, 200, row.r, row.g, row.b)), row.expected)
            << int(row.r) << "," << int(row.g) << "," << int(row.b);
}

TEST(SplashText, WrapsAtTheLastBlankWithinTheWidth)
{
    // The limit is softer than it looks: a line may run nine characters over it, 59 + 9 = 68,
    // before it is cut. That is why 68 characters stay on one line and 69 do not.
    const int maxChars = kwxSplashMaxChars(500, 7.0f);
    EXPECT_EQ(maxChars, 59);
    const std::string words68 = std::string(30, 'a') + " " + std::string(37, 'b');
    ASSERT_EQ(words68.size(), 68u);
    EXPECT_EQ(kwxSplashWrap(words68, maxChars).size(), 1u);
    const std::string words69 = std::string(30, 'a') + " " + std::string(38, 'b');
    const auto cut = kwxSplashWrap(words69, maxChars);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], std::string(30, 'a'));
    // The blank at the cut moves to the start of the next line instead of being dropped, so the
    // pieces joined together give the text back.
    std::string second = " ";
    second.append(38, 'b');
    EXPECT_EQ(cut[1], second);
    // A word longer than a line is cut hard, also after a blank, and the text always ends.
    const std::string word = "x " + std::string(300, 'w');
    // The word has 302 characters, and the sum of the pieces must be 302 again: nothing is lost or
    // doubled by a hard cut.
    std::size_t total = 0;
    for (const std::string& line : kwxSplashWrap(word, maxChars)) {
        EXPECT_FALSE(line.empty());
        EXPECT_LE(line.size(), static_cast<std::size_t>(maxChars + 9));
        total += line.size();
    }
    EXPECT_EQ(total, word.size());
    // Empty text still gives one empty line, and a width below one character (5 pixels against 7)
    // still allows one character per line.
    EXPECT_EQ(kwxSplashWrap("", maxChars), std::vector<std::string>{""});
    EXPECT_EQ(kwxSplashMaxChars(5, 7.0f), 1);
}

class SplashWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock holds a pointer to this fixture, so TearDown has to replace it before the
        // fixture is gone. Time moves only when a test changes m_now.
        kwxSplash::setClock([this] { return m_now; });
        m_pParent = new wxFrame(nullptr, wxID_ANY, "parent");
        // The list of image handlers belongs to the process and outlives a single test, hence the
        // check before adding one.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        ASSERT_TRUE(plainImage(500, 300, 30, 30, 60).SaveFile(wxString::FromUTF8(m_dir.file("splash.png")),
                                                               wxBITMAP_TYPE_PNG));
    }
    void TearDown() override
    {
        // A test may end with its splash still open. It has to let go of the parent before that
        // frame is destroyed.
        if (g_pKwxSplash)
            g_pKwxSplash->forgetParent();
        m_pParent->Destroy();
        // Destroy only queues a top-level window for deletion; the idle round carries the deletion
        // out before the next test starts.
        wxTheApp->ProcessIdle();
        kwxSplash::setClock({});
    }
    kwxTempDir m_dir;
    std::int64_t m_now = 1000;
    wxFrame* m_pParent = nullptr;
};

TEST_F(SplashWindow, ShowsItsParentAtItsTimeAndClosesAfterItsLife)
{
    // The splash starts at clock 1000, with the parent due 2000 later and the end due 6000 later.
    // It is never deleted by the test, and the pointer must not be used once g_pKwxSplash is null.
    auto* pSplash = new kwxSplash(m_pParent, m_dir.file("splash.png"), 2000, 6000);
    ASSERT_EQ(g_pKwxSplash, pSplash);
    pSplash->setCharWidth(7.0f);
    for (int i = 0; i < 40; ++i)
        pSplash->addLine("line " + std::to_string(i));
    EXPECT_EQ(pSplash->getLines().size(), 32u);
    EXPECT_EQ(pSplash->getLines().front(), "line 8");
    pSplash->addLine("(BOLD)(+2)Kestrune");
    pSplash->addLine("Portaudio version: 1246720");
    EXPECT_TRUE(kwxSaveScreenshot("live-splash.png", pSplash->renderImage()));
    // Steps are called by hand at 1999, 2000 and 6001 after the start: the parent is still hidden
    // at the first, shown exactly at the second, and the splash is gone at the third.
    m_now += 1999;
    pSplash->timerStep();
    EXPECT_FALSE(m_pParent->IsShown());
    m_now += 1;
    pSplash->timerStep();
    EXPECT_TRUE(m_pParent->IsShown());
    m_now += 4001;
    pSplash->timerStep();
    EXPECT_EQ(g_pKwxSplash, nullptr);
}

TEST_F(SplashWindow, AClickClosesItAndShowsTheParentAtOnce)
{
    auto* pSplash = new kwxSplash(m_pParent, m_dir.file("splash.png"), 2000, 6000);
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(pSplash);
    pSplash->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(g_pKwxSplash, nullptr);
    // The clock has not moved, so it is the click and not the elapsed time that brings the parent
    // up.
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(m_pParent->IsShown());
}

TEST_F(SplashWindow, AnUnreadablePictureGivesNoSplash)
{
    kwxWriteFileText(m_dir.file("broken.jpg"), "not a picture");
    // The object gives itself up when the picture cannot be read, so its pointer is not kept. The
    // parent must appear all the same, or the program would be left without a window.
    new kwxSplash(m_pParent, m_dir.file("broken.jpg"), 2000, 6000);
    EXPECT_EQ(g_pKwxSplash, nullptr);
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(m_pParent->IsShown());
}

// Counts how often the splash puts itself on top.
class RaiseCountingSplash : public kwxSplash {
public:
    using kwxSplash::kwxSplash;
    void Raise() override
    {
        ++raises;
        kwxSplash::Raise();
    }
    int raises = 0;
};

TEST_F(SplashWindow, WhileAMessageBoxIsOpenItIsNotRaised)
{
    auto* pSplash = new RaiseCountingSplash(m_pParent, m_dir.file("splash.png"), 2000, 6000);
    ASSERT_EQ(g_pKwxSplash, pSplash);
    // The -1 tells a hook that never ran from one that ran and counted no raise.
    int whileOpen = -1;
    kwxMessageSetAnswerHook([&](long, const char*, const char*) {
        const int before = pSplash->raises;
        pSplash->timerStep();
        pSplash->addLine("a line while the box is open");
        pSplash->replaceLastLine("replaced");
        wxActivateEvent deactivated(wxEVT_ACTIVATE, false);
        pSplash->GetEventHandler()->ProcessEvent(deactivated);
        whileOpen = pSplash->raises - before;
        return wxID_OK;
    });
    kwxMessage(wxOK, "A box over the splash");
    // The hook refers to local variables of this test and must be gone before they are.
    kwxMessageSetAnswerHook({});
    EXPECT_EQ(whileOpen, 0);
    const int before = pSplash->raises;
    // With the box closed one step raises the splash once, which also proves that the counter
    // works.
    pSplash->timerStep();
    EXPECT_EQ(pSplash->raises, before + 1);
}

} // namespace
