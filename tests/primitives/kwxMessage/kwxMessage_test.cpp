// Message boxes without a GUI: answers from the seam, their log lines, caption, cutting and the open count.
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// Runs each message box test with its own session log in a temporary directory, so what a box
// wrote can be read back as text. A test normally installs an answer hook through answerWith,
// calls kwxMessage, then checks the returned value, the style, caption and text the hook received,
// and the log. With no hook installed, the default button supplies the answer. The hook and the
// log session outlive a single call, so TearDown resets both before the next test.
class MessageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.file("Session.htm");
        kwxLogStartSession("Lintwick", m_path);
    }
    void TearDown() override
    {
        // The hook from answerWith captures this fixture, so it must be gone before the fixture is
        // destroyed.
        kwxMessageSetAnswerHook({});
        kwxZDlog::install(nullptr);
        kwxLogStopSession();
    }
    void answerWith(int answer)
    {
        // The strings are copied into the members, which therefore describe the latest box only.
        kwxMessageSetAnswerHook([this, answer](long style, const char* caption, const char* text) {
            m_lStyle = style;
            m_caption = caption;
            m_text = text;
            return answer;
        });
    }
    kwxTempDir m_dir;
    std::string m_path;
    long m_lStyle = 0;
    std::string m_caption, m_text;
};

TEST_F(MessageTest, AnswersMapToResultsAndAreLogged)
{
    struct Row {
        long style;
        int answer;
        int result;
        const char* logged;
        long shownStyle;
    };
    // Styles 0xA and 0x14 reach the hook with 0x800 added, while 0x204 arrives unchanged. The
    // unknown answer 12345 gives 0.
    const Row table[] = {
        {0x204, wxID_OK, 4, "(User clicks OK)", 0x204},
        {0xA, wxID_YES, 2, "(User clicks YES)", 0xA | 0x800},
        {0xA, wxID_NO, 8, "(User clicks NO)", 0xA | 0x800},
        {0x14, wxID_CANCEL, 16, "(User clicks CANCEL)", 0x14 | 0x800},
        {0x204, 12345, 0, "(Return zero. Not possible)", 0x204},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.logged);
        answerWith(row.answer);
        EXPECT_EQ(kwxMessage(row.style, "Question %d", row.result), row.result);
        EXPECT_EQ(m_lStyle, row.shownStyle);
        const std::string log = kwxReadFileText(m_path);
        // Searching for the answer from this row's own question onwards keeps an earlier row's
        // line from satisfying the check.
        const size_t quoted = log.rfind("&quot;Question " + std::to_string(row.result) + "&quot;");
        ASSERT_NE(quoted, std::string::npos);
        EXPECT_NE(log.find(row.logged, quoted), std::string::npos);
    }
    EXPECT_NE(kwxReadFileText(m_path).find(">Error</td>"), std::string::npos);
}

TEST_F(MessageTest, CaptionIsNoTitleUntilSetAndTextIsCutAt1023)
{
    answerWith(wxID_OK);
    kwxMessage(0x204, "%s", std::string(2000, 'a').c_str());
    EXPECT_EQ(m_caption, "No Title");
    EXPECT_EQ(m_text, std::string(1023, 'a'));
}

TEST_F(MessageTest, TextCutInsideACharacterOrNotInUtf8StillShows)
{
    answerWith(wxID_OK);
    std::string accents;
    // 1023 bytes hold 511 whole two-byte characters and half of the next; that half is dropped,
    // leaving 1022 bytes.
    for (int i = 0; i < 600; ++i)
        accents += "\xC3\xA9"; // e acute in UTF-8: the cut at 1023 bytes falls inside the 512th
    kwxMessage(0x204, "%s", accents.c_str());
    EXPECT_EQ(m_text, accents.substr(0, 1022));
    kwxMessage(0x204, "Datei %s fehlt", "M\xFCller.wav"); // ISO 8859-1 bytes, not UTF-8
    EXPECT_EQ(m_text, "Datei M\xC3\xBCller.wav fehlt");
}

TEST_F(MessageTest, ExceptionWhileShowingAnswersTenAndClosesTheCount)
{
    // The explicit int is needed because a body that only throws would deduce void.
    kwxMessageSetAnswerHook([](long, const char*, const char*) -> int { throw std::runtime_error("no display"); });
    EXPECT_EQ(kwxMessage(0x204, "Cannot open %s", "x.wav"), 10);
    EXPECT_FALSE(kwxMessageIsShowing());
    const std::string log = kwxReadFileText(m_path);
    EXPECT_NE(log.find("Exception! Format specifier was: Cannot open %s"), std::string::npos);
    EXPECT_NE(log.find("Leaving scope &quot;kwxMessage&quot;"), std::string::npos);
}

TEST_F(MessageTest, BoxCountsAsShowingOnOtherThreadsWhileOpen)
{
    std::atomic<bool> seenFromOtherThread{false};
    kwxMessageSetAnswerHook([&](long, const char*, const char*) {
        // Joining inside the hook makes the other thread ask while the box is still open.
        std::thread([&] { seenFromOtherThread = kwxMessageIsShowing(); }).join();
        return wxID_OK;
    });
    EXPECT_FALSE(kwxMessageIsShowing());
    kwxMessage(0x204, "open");
    EXPECT_TRUE(seenFromOtherThread);
    EXPECT_FALSE(kwxMessageIsShowing());
}

TEST_F(MessageTest, WithoutGuiTheDefaultButtonAnswersOnAllThreads)
{
    struct Row {
        long style;
        int result;
    };
    // Without a default flag, 0xA answers Yes (2) and 0x14 answers OK (4); the flags move that to
    // No (8) and Cancel (16).
    const Row table[] = {{0x204, 4}, {0xA, 2}, {0xA | wxNO_DEFAULT, 8}, {0x14, 4}, {0x14 | wxCANCEL_DEFAULT, 16}};
    for (const Row& row : table) {
        int result = -1;
        std::thread([&] { result = kwxMessage(row.style, "from a worker"); }).join();
        EXPECT_EQ(result, row.result) << row.style;
        EXPECT_EQ(kwxMessage(row.style, "from the test thread"), row.result) << row.style;
    }
    EXPECT_NE(kwxReadFileText(m_path).find("Not on the GUI thread"), std::string::npos);
}

TEST_F(MessageTest, AllergicWindowGoneBeforeTheBoxIsOnlyReported)
{
    answerWith(wxID_OK);
    kwxMessageSetAllergicWindow(reinterpret_cast<wxWindow*>(0x1000)); // never a live window here
    kwxMessage(0x204, "first");
    kwxMessage(0x204, "second");
    const std::string log = kwxReadFileText(m_path);
    // One report for two boxes: the first uses up the registration, so the second has nothing to
    // look for.
    EXPECT_EQ(kwxCountOccurrences(log, "Allergic window not found. Already removed?"), 1);
}

} // namespace
