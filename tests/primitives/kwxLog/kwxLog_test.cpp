// The session log: header and footer, row styles per level, stripes, thread slots, scope indentation,
// cutting of long messages, escaping of outside text, and a log of its own for each process logging at once.
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxLogProcessState.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxChildProcess.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class SessionLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.file("Session.htm");
        kwxLogStartSession("Lintwick", m_path);
    }
    void TearDown() override
    {
        kwxZDlog::install(nullptr);
        kwxLogStopSession();
    }
    std::string text() const { return kwxReadFileText(m_path); }
    // The rows written since the header, split at their table openings.
    std::vector<std::string> rows() const
    {
        const std::string all = text();
        std::vector<std::string> result;
        const std::string opening = "<table border=\"0\"";
        for (size_t at = all.find(opening); at != std::string::npos;) {
            const size_t next = all.find(opening, at + 1);
            result.push_back(all.substr(at, next == std::string::npos ? std::string::npos : next - at));
            at = next;
        }
        return result;
    }

    kwxTempDir m_dir;
    std::string m_path;
};

TEST_F(SessionLogTest, HeaderComesFirstAndDestructorWritesFooter)
{
    const std::string header = text();
    EXPECT_EQ(header.rfind("<html>\n<head>\n<title>Lintwick session log</title>\n", 0), 0u);
    EXPECT_NE(header.find("Architecture is Little Endian.<br>"), std::string::npos);
    EXPECT_NE(header.find(std::string(wxString(wxVERSION_STRING).utf8_str()) + "<br>"), std::string::npos);
    EXPECT_NE(header.find("Processor: "), std::string::npos);
    EXPECT_NE(header.find("Sizeof long = 8<br>"), std::string::npos);
    kwxZDlog::install(nullptr);
    const std::string closed = text();
    EXPECT_NE(closed.find("<br>The log file was closed properly because this very line was written in the "
                          "destructor.<br><br></body>\n</html>\n"),
              std::string::npos);
}

TEST_F(SessionLogTest, LevelRowsCarryWordColourAndTextClass)
{
    struct Row {
        kwxLogLevel level;
        const char* word;
        const char* rowColour;
        bool bWhite;
    };
    const Row table[] = {
        {KWX_LOG_VERBOSE, "verbose", "ffffff", false}, {KWX_LOG_INFO, "Info", "fafffa", false},
        {KWX_LOG_STATUS, "Status", "eeeeff", false},   {KWX_LOG_WARNING, "Warning", "ffeeee", false},
        {KWX_LOG_ERROR, "Error", "ffaaaa", false},     {KWX_LOG_BUG, "BUG", "aa1111", true},
        {KWX_LOG_TEXTDUMP, "Text dump", "0055aa", true}, {KWX_LOG_IMPLEMENT, "IMPLEMENT!", "aa1111", true},
        {0x10000003, "Eh?", "ffffff", false},
    };
    for (const Row& row : table)
        kwxLog("src/dir/file.cpp", 42, row.level, "message of %s", row.word);
    const auto written = rows();
    ASSERT_EQ(written.size(), std::size(table));
    for (size_t i = 0; i < std::size(table); ++i) {
        SCOPED_TRACE(table[i].word);
        const std::string& row = written[i];
        EXPECT_NE(row.find(std::string("bgcolor = \"#") + table[i].rowColour + "\""), std::string::npos);
        EXPECT_NE(row.find(std::string(">") + table[i].word + "</td>"), std::string::npos);
        EXPECT_EQ(row.find("class=\"small_white\"") != std::string::npos, table[i].bWhite);
        EXPECT_NE(row.find("file.cpp (Line 42)"), std::string::npos);
        EXPECT_NE(row.find(std::string("message of ") + table[i].word + "</a>"), std::string::npos);
        EXPECT_EQ(row.find("THIS_OF_ZDLOG"), std::string::npos);
        EXPECT_NE(row.find("ZDLog this: 0x"), std::string::npos);
    }
}

TEST_F(SessionLogTest, ToolkitMessagesBecomeUnknownRows)
{
    wxLogError("can't write buffer '%s' to disk.", "x.ini");
    const std::string all = text();
    EXPECT_NE(all.find(">wxError</td>"), std::string::npos);
    EXPECT_NE(all.find("Unknown (Line 0)"), std::string::npos);
    EXPECT_NE(all.find("bgcolor = \"#aa7777\""), std::string::npos);
    // The message cell holds the toolkit's text itself, without a time or level prefix.
    EXPECT_NE(all.find("\">can&#39;t write buffer &#39;x.ini&#39; to disk.</a>"), std::string::npos);
}

TEST_F(SessionLogTest, ToolkitMessageAtAUserLevelIsARowToo)
{
    // Only our own rows arrive already formatted; a toolkit message at any level becomes an escaped row.
    wxLogGeneric(wxLOG_User, "<b>%s</b>", "user");
    const auto written = rows();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[0].find(">Eh?</td>"), std::string::npos);
    EXPECT_NE(written[0].find("\">&lt;b&gt;user&lt;/b&gt;</a>"), std::string::npos);
    EXPECT_EQ(text().find("<b>user"), std::string::npos);
}

TEST_F(SessionLogTest, MessageCellsAlternateAndTextDumpResetsTheStripe)
{
    kwxLog(__FILE__, 1, KWX_LOG_TEXTDUMP, "dump"); // always white: the stripe restarts here
    kwxLog(__FILE__, 2, KWX_LOG_INFO, "b");
    kwxLog(__FILE__, 3, KWX_LOG_NOSOUND, "silent"); // no row, but the stripe turns
    kwxLog(__FILE__, 4, KWX_LOG_INFO, "d");
    kwxLog(__FILE__, 5, KWX_LOG_INFO, "e");
    const auto written = rows();
    ASSERT_EQ(written.size(), 4u);
    const char* expected[] = {"ffffff", "eeeeee", "eeeeee", "ffffff"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NE(written[i].find(std::string("<td bgcolor=\"#") + expected[i] + "\"><a title"), std::string::npos)
            << i;
    EXPECT_EQ(text().find("silent"), std::string::npos);
}

TEST_F(SessionLogTest, NestedScopesIndentByTwentyPixels)
{
    {
        KWX_TRACE_SCOPE("outer::method");
        KWX_TRACE_SCOPE("inner::method");
    }
    const auto written = rows();
    ASSERT_EQ(written.size(), 4u);
    auto width = [](const std::string& row) {
        const size_t at = row.find("<td width=\"", row.find("<td width=\"70\"") + 1);
        return std::stoi(row.substr(at + 11));
    };
    EXPECT_NE(written[0].find("-&gt; Entering scope &quot;outer::method&quot;"), std::string::npos);
    EXPECT_EQ(width(written[1]) - width(written[0]), 20);
    EXPECT_EQ(width(written[2]), width(written[1]));
    EXPECT_EQ(width(written[3]), width(written[0]));
    EXPECT_NE(written[3].find("Leaving scope &quot;outer::method&quot;"), std::string::npos);
}

TEST_F(SessionLogTest, LongMessageIsCutAndTheRowStillCloses)
{
    const std::string message(5000, 'x');
    kwxLog(__FILE__, 7, KWX_LOG_INFO, "%s", message.c_str());
    {
        kwxLogLockGuard lock;
        EXPECT_EQ(std::string(kwxLogMessageBuffer()).size(), 4095u);
        EXPECT_EQ(std::string(kwxLogRowBuffer()).size(), static_cast<size_t>(KWX_LOG_ROW_BUFFER - 1));
    }
    const auto written = rows();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[0].find("xxxx</a></td>\n</tr></table>\n\n"), std::string::npos);
}

TEST_F(SessionLogTest, OutsideTextIsEscaped)
{
    kwxLog("<evil>.cpp", 9, KWX_LOG_WARNING, "program \"%s\" & '%s'", "<script>alert(1)</script>", "x");
    const std::string all = text();
    EXPECT_EQ(all.find("<script>"), std::string::npos);
    EXPECT_NE(all.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(all.find("program &quot;"), std::string::npos);
    EXPECT_NE(all.find("&amp; &#39;x&#39;"), std::string::npos);
    EXPECT_NE(all.find("&lt;evil&gt;.cpp (Line 9)"), std::string::npos);
}

TEST(SessionLogFile, CreatingWithLoggingOffWritesNoFileAndDeletesTheOldOne)
{
    kwxTempDir dir;
    const std::string path = dir.file("Session.htm");
    kwxWriteFileText(path, "old log");
    kwxLogStopSession();
    kwxZDlog log("Lintwick", path);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(kwxZDlog::exists());
}

TEST(SessionLogFile, PathWithParentStepIsResolved)
{
    kwxTempDir dir;
    std::filesystem::create_directory(dir.path() / "sub");
    kwxLogEnable(true);
    kwxZDlog log("Lintwick", dir.file("sub/../Session.htm"));
    kwxLogEnable(false);
    EXPECT_EQ(log.path(), dir.file("Session.htm"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("Session.htm")));
}

TEST(SessionLogFile, SymbolicLinkAtThePathIsNotWrittenThrough)
{
    kwxTempDir dir;
    const std::string victim = dir.file("victim.txt");
    kwxWriteFileText(victim, "keep me");
    const std::string path = dir.file("Session.htm");
    kwxLogStartSession("Lintwick", path); // removes whatever stood at the path first
    std::filesystem::remove(path);
    std::filesystem::create_symlink(victim, path);
    kwxLog(__FILE__, 1, KWX_LOG_INFO, "row");
    kwxZDlog::install(nullptr);
    kwxLogStopSession();
    EXPECT_EQ(kwxReadFileText(victim), "keep me");
}

TEST(LogThreadSlots, SlotColoursComeFromTheGenerator)
{
    // The C library's generator (x = x * 214013 + 2531011, draws are bits 16..30), seeded with the slot number;
    // three draws make red, green and blue as draw mod 100 + 150. Slot 0 is white.
    auto generated = [](unsigned slot) {
        std::uint32_t x = slot;
        unsigned colour = 0;
        for (int component = 0; component < 3; ++component) {
            x = x * 214013u + 2531011u;
            colour = colour << 8 | (((x >> 16) & 0x7FFFu) % 100 + 150);
        }
        return colour;
    };
    EXPECT_EQ(kwxLogThreadColour(0), 0xFFFFFFFFu);
    EXPECT_EQ(generated(1), 0xBFD9B8u); // the first draw of seed 1 is 41: red 191
    for (int slot = 1; slot < 8; ++slot)
        EXPECT_EQ(kwxLogThreadColour(slot), generated(slot)) << slot;
    EXPECT_EQ(kwxLogThreadColour(-1), 0xDEFFDEu);
}

TEST(LogThreadSlots, NineThreadsAtOnceFillTheEightSlotsAndTheNinthGetsNone)
{
    // Nine threads alive at once (so no thread id is reused): eight slots, then none. Slots are never given
    // back in use, so the test frees them before and after (earlier threads of this process hold some).
    kwxLogResetThreadSlots();
    std::mutex lock;
    std::condition_variable allIn;
    int arrived = 0;
    std::vector<int> got;
    std::vector<std::thread> threads;
    for (int i = 0; i < 9; ++i)
        threads.emplace_back([&] {
            std::unique_lock<std::mutex> guard(lock);
            got.push_back(kwxLogGetThreadSlot());
            ++arrived;
            allIn.notify_all();
            allIn.wait(guard, [&] { return arrived == 9; });
        });
    for (auto& thread : threads)
        thread.join();
    kwxLogResetThreadSlots();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{-1, 0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(kwxLogAddIndent(-1, 3), 0);
}

// Scopes on four threads at once, while each thread's log call looks through every slot for its own: every
// thread sees its own depth, and the indents come back to zero (the slot table is shared under the log lock).
TEST(LogThreadSlots, ScopesOnFourThreadsKeepTheirOwnIndentThreads)
{
    kwxLogResetThreadSlots();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                KWX_TRACE_SCOPE("outer");
                KWX_TRACE_SCOPE("inner");
                // (Slots are freed first: each thread has its own.)
                const int slot = kwxLogGetThreadSlot();
                if (slot >= 0 && kwxLogAddIndent(slot, 0) != 2)
                    ++wrong;
            }
            if (kwxLogAddIndent(kwxLogGetThreadSlot(), 0) != 0)
                ++wrong;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(LogFileNamePart, SplitsAtTheLastSeparatorOfEitherKind)
{
    struct Row {
        const char* path;
        const char* part;
    };
    const Row table[] = {
        {"a/b\\c.cpp", "c.cpp"}, {"a\\b/c.cpp", "c.cpp"}, {"/file.cpp", "/file.cpp"},
        {"file.cpp", "file.cpp"}, {"", ""},
    };
    for (const Row& row : table)
        EXPECT_STREQ(kwxLogFileNamePart(row.path), row.part) << row.path;
    EXPECT_EQ(kwxLogFileNamePart(nullptr), nullptr);
}

TEST(LogOff, CallsWriteNothingAndTracersStayBalanced)
{
    kwxLogStopSession();
    EXPECT_FALSE(kwxLogIsActive());
    const int slot = kwxLogGetThreadSlot();
    const int before = kwxLogAddIndent(slot, 0);
    {
        KWX_TRACE_SCOPE("quiet");
        EXPECT_EQ(kwxLogAddIndent(slot, 0), before + 1);
    }
    EXPECT_EQ(kwxLogAddIndent(slot, 0), before);
}

} // namespace

namespace {

// The log choice stays for the process, so this runs in a child: a host's own log target and logging switch,
// then the plug-in's session started and stopped beside them. Exit code 0 when the host's stayed as they were
// and our rows still reach the session file.
int sessionBesideTheHostsToolkit(const std::string& path)
{
    wxLogBuffer* pHosts = new wxLogBuffer;
    delete wxLog::SetActiveTarget(pHosts);
    wxLog::EnableLogging(true);
    kwxLogLeaveToolkitToHost();
    kwxLogStartSession("Lintwick", path);
    if (wxLog::GetActiveTarget() != pHosts)
        return 2;
    KWX_LOG(KWX_LOG_STATUS, "%s", "a row of ours");
    if (kwxReadFileText(path).find("a row of ours") == std::string::npos)
        return 3;
    kwxLogStopSession();
    if (!wxLog::IsEnabled())
        return 4;
    kwxZDlog::install(nullptr); // deletes the session log only
    if (wxLog::GetActiveTarget() != pHosts)
        return 5;
    return 0;
}

} // namespace

// A plug-in in a host whose own toolkit runs: the session log is ours, the toolkit's log target and logging
// switch stay the host's.
TEST(SessionLogBesideAHostToolkit, LeavesTheHostsLogTargetAndSwitchAlone)
{
    kwxTempDir dir;
    const std::string path = dir.file("Session.htm");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(sessionBesideTheHostsToolkit(path)), ::testing::ExitedWithCode(0), "");
}

// ---- two processes logging into one data folder at once ----

namespace {

const char* const kFooterLine = "<br>The log file was closed properly because this very line was written in the "
                                "destructor.<br><br></body>\n</html>\n";

// One process's session: its header, a row, the test's go-ahead (meanwhile the other process starts its own
// log), a second row and the footer. Its name comes from the test.
KWX_CHILD_ROLE(SessionLogWriter)
{
    const char* dir = std::getenv("KWX_LOG_DIR");
    const char* name = std::getenv("KWX_LOG_WRITER");
    if (dir == nullptr || name == nullptr)
        return 3;
    kwxLogStartSession("Lintwick", std::string(dir) + "/Session.htm");
    kwxLog(__FILE__, __LINE__, KWX_LOG_INFO, "%s writes its first row", name);
    kwxChildSay("started");
    if (kwxChildHear() != "go")
        return 4;
    kwxLog(__FILE__, __LINE__, KWX_LOG_INFO, "%s writes its last row", name);
    kwxZDlog::install(nullptr);
    kwxLogStopSession();
    return 0;
}

// The log file in the folder that holds the writer's rows, or empty.
std::string logOf(const kwxTempDir& dir, const std::string& writer)
{
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (kwxReadFileText(entry.path().string()).find(writer + " writes its first row") != std::string::npos)
            return entry.path().filename().string();
    return std::string();
}

} // namespace

// A second process that starts logging while the first still logs (a second host, a host's scan process) writes
// a log of its own: the first one's log is never truncated, and each log is whole, from its header to its footer.
TEST(SessionLogTwoProcesses, BothLogsAreWholeWhenASecondProcessLogsMeanwhile)
{
    kwxTempDir dir;
    const std::string folder = "KWX_LOG_DIR=" + dir.path().string();
    kwxChildProcess first("SessionLogWriter", {folder, "KWX_LOG_WRITER=first"});
    ASSERT_TRUE(first.started());
    ASSERT_EQ(first.hear(), "started");
    kwxChildProcess second("SessionLogWriter", {folder, "KWX_LOG_WRITER=second"});
    ASSERT_TRUE(second.started());
    ASSERT_EQ(second.hear(), "started");
    first.say("go");
    second.say("go");
    ASSERT_EQ(first.wait(), 0);
    ASSERT_EQ(second.wait(), 0);

    EXPECT_EQ(logOf(dir, "first"), "Session.htm");
    EXPECT_EQ(logOf(dir, "second"), "Session-2.htm");
    for (const char* writer : {"first", "second"}) {
        SCOPED_TRACE(writer);
        const std::string name = logOf(dir, writer);
        ASSERT_FALSE(name.empty()) << "no log holds the first row";
        const std::string log = kwxReadFileText(dir.file(name));
        EXPECT_EQ(log.rfind("<html>\n<head>\n<title>Lintwick session log</title>\n", 0), 0u);
        EXPECT_EQ(kwxCountOccurrences(log, "<title>"), 1);
        EXPECT_NE(log.find("Process: "), std::string::npos);
        const std::size_t firstRow = log.find(std::string(writer) + " writes its first row");
        const std::size_t lastRow = log.find(std::string(writer) + " writes its last row");
        ASSERT_NE(firstRow, std::string::npos);
        ASSERT_NE(lastRow, std::string::npos);
        EXPECT_LT(firstRow, lastRow);
        ASSERT_GE(log.size(), std::strlen(kFooterLine));
        EXPECT_EQ(log.substr(log.size() - std::strlen(kFooterLine)), kFooterLine);
        const std::string other = std::string(writer) == "first" ? "second" : "first";
        EXPECT_EQ(log.find(other + " writes"), std::string::npos);
    }
}

// Once the first process has ended, the next one takes the first name again and starts it afresh.
TEST(SessionLogTwoProcesses, ALaterProcessRewritesTheLogOfOneThatEnded)
{
    kwxTempDir dir;
    const std::string folder = "KWX_LOG_DIR=" + dir.path().string();
    for (const char* writer : {"earlier", "later"}) {
        kwxChildProcess child("SessionLogWriter", {folder, std::string("KWX_LOG_WRITER=") + writer});
        ASSERT_TRUE(child.started());
        ASSERT_EQ(child.hear(), "started");
        child.say("go");
        ASSERT_EQ(child.wait(), 0);
    }
    EXPECT_EQ(logOf(dir, "later"), "Session.htm");
    EXPECT_EQ(logOf(dir, "earlier"), "");
    EXPECT_FALSE(std::filesystem::exists(dir.file("Session-2.htm")));
}

// Logging switched off in one process leaves the log another running process writes in place.
TEST(SessionLogTwoProcesses, LoggingOffHereKeepsTheLogOfARunningProcess)
{
    kwxTempDir dir;
    kwxChildProcess writer("SessionLogWriter", {"KWX_LOG_DIR=" + dir.path().string(), "KWX_LOG_WRITER=running"});
    ASSERT_TRUE(writer.started());
    ASSERT_EQ(writer.hear(), "started");
    kwxLogStopSession();
    { kwxZDlog off("Lintwick", dir.file("Session.htm")); }
    EXPECT_NE(kwxReadFileText(dir.file("Session.htm")).find("running writes its first row"), std::string::npos);
    writer.say("go");
    ASSERT_EQ(writer.wait(), 0);
    EXPECT_NE(kwxReadFileText(dir.file("Session.htm")).find("running writes its last row"), std::string::npos);
}
