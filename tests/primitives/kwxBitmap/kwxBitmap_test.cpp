// The picture store: creation limits, copies, image conversion, loading PNG, JPEG, masked and encoded files,
// the encoded stream, and the shared cache with its counts, order and concurrent first loads.
#include "kwxBitmap/kwxBitmap.h"
#include "kwxBitmap/kwxPngToKgeStreamer.h"
#include "kwxKgeEncoder.h"
#include "kwxTestSupport.h"

#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

namespace {

// A 17 x 9 picture whose alpha runs through 0..255 and whose colours differ per pixel.
kwxBitmap& sample()
{
    // One picture serves the whole program, and its pixels are written afresh on each call, so a
    // change made by a test would not last beyond the next call.
    static kwxBitmap b(17, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x) {
            std::uint8_t* p = b.row(y) + 4 * x;
            // The running pixel number goes from 0 to 8 * 17 + 16 = 152. Dividing by 152 below
            // therefore makes alpha end at exactly 255, while the blue byte wraps round at 256.
            const int i = y * 17 + x;
            p[0] = static_cast<std::uint8_t>(i * 7);
            p[1] = static_cast<std::uint8_t>(255 - i);
            p[2] = static_cast<std::uint8_t>(i * 3 + 11);
            p[3] = static_cast<std::uint8_t>(i * 255 / 152);
        }
    return b;
}

// The sizes are compared first, so the row loop cannot read past the smaller picture and pictures
// of different shape count as different.
bool sameBytes(const kwxBitmap& a, const kwxBitmap& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.width) * 4) != 0)
            return false;
    return true;
}

// Gives each test its own directory and log file, and answers message boxes with OK while counting
// them, so a test cannot hang on a dialog and can assert that none was asked for.
class BitmapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_log = m_dir.file("Session.htm");
        kwxLogStartSession("bitmap", m_log);
        // The hook captures this fixture, so it must be taken out again before the fixture is
        // destroyed; TearDown does that.
        kwxMessageSetAnswerHook([this](long, const char*, const char*) {
            ++boxes;
            return wxID_OK;
        });
    }
    void TearDown() override
    {
        kwxMessageSetAnswerHook({});
        kwxLogStopSession();
    }
    // Returns what was logged since the session began or since the previous call. The session is
    // stopped first so that the file is complete, then started anew on the same path, and the
    // tests rely on the new one not holding the old text. Call it once and keep the result when
    // several things are to be looked up.
    std::string log()
    {
        kwxLogStopSession();
        const std::string text = kwxReadFileText(m_log);
        kwxLogStartSession("bitmap", m_log);
        return text;
    }
    kwxTempDir m_dir;
    std::string m_log;
    std::atomic<int> boxes{0}; // counted on whichever thread loads (the shared-bitmap tests load on two)
};

TEST_F(BitmapTest, RefusedSizesGiveAnEmptyPicture)
{
    // The last three rows probe two limits. A side of 32769 is refused although the area is small,
    // while 4097 x 4097 has short sides but 16785409 pixels. The accepted 32768 x 2 below shows
    // that a side of 32768 is still allowed.
    const std::pair<int, int> sizes[] = {{0, 5}, {5, 0}, {-1, 5}, {32769, 1}, {1, 32769}, {4097, 4097}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        kwxBitmap b(w, h);
        // A constructor has no result to return, so a width and height of 0 are how the caller
        // learns of the refusal.
        EXPECT_EQ(b.width, 0);
        EXPECT_EQ(b.height, 0);
        EXPECT_NE(log().find("Could not create bitmap with size " + std::to_string(w) + " x " + std::to_string(h)),
                  std::string::npos);
    }
    kwxBitmap wide(32768, 2); // at the limits
    EXPECT_EQ(wide.width, 32768);
    // The cast selects the constructor that takes a pointer to a picture; a bare nullptr would not
    // say which overload is meant.
    kwxBitmap fromNull(static_cast<const kwxBitmap*>(nullptr));
    EXPECT_EQ(fromNull.width, 0);
    kwxBitmap refused(0, 0);
    kwxBitmap fromInvalid(&refused);
    EXPECT_EQ(fromInvalid.width, 0);
}

TEST_F(BitmapTest, NewPicturesAreTransparentBlackAndCopiesMatchSizes)
{
    kwxBitmap b(33, 17);
    ASSERT_TRUE(b.hasRawData());
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 33 * 4; ++x)
            ASSERT_EQ(b.row(y)[x], 0);
    EXPECT_EQ(b.textColour, wxColour(0, 0, 0));
    EXPECT_EQ(b.fontPixelHeight, 11);
    EXPECT_FALSE(b.fontBold);

    kwxBitmap empty1, empty2;
    // A default picture reports IsOk although it has no pixels, so width is the thing to test for
    // content. Copying between two such pictures succeeds, as their sizes agree.
    EXPECT_TRUE(empty1.IsOk());
    EXPECT_EQ(empty1.width, 0);
    EXPECT_TRUE(empty1.copyPixelsFrom(&empty2));

    kwxBitmap a(4, 4), c(4, 5);
    a.row(0)[0] = 9;
    c.row(0)[0] = 77;
    // The heights differ, 4 against 5, so the copy is refused as a whole and the 77 in the
    // destination survives.
    EXPECT_FALSE(c.copyPixelsFrom(&a));
    EXPECT_EQ(c.row(0)[0], 77);
    EXPECT_FALSE(c.copyPixelsFrom(nullptr));

    // The caller owns what createCopy returns, hence the unique_ptr here and the shared_ptr below.
    std::unique_ptr<kwxBitmap> copy(kwxBitmap::createCopy(&sample()));
    EXPECT_TRUE(sameBytes(*copy, sample()));
    kwxBitmap viaShared(boost::shared_ptr<kwxBitmap>(kwxBitmap::createCopy(&sample())));
    EXPECT_TRUE(sameBytes(viaShared, sample()));
}

TEST_F(BitmapTest, ImageRoundTripKeepsEveryByte)
{
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    kwxBitmap b(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 28; ++x)
            b.row(y)[x] = static_cast<std::uint8_t>(random());
    kwxBitmap back(b.toImage());
    EXPECT_TRUE(sameBytes(b, back));
}

TEST_F(BitmapTest, PngJpegAndMaskedImages)
{
    const std::string png = m_dir.file("alpha.png");
    kwxWriteBytes(png, kwxPngBytes(sample()));
    kwxBitmap loaded(wxString::FromUTF8(png), wxBITMAP_TYPE_ANY);
    // PNG is lossless, so the bytes can be compared exactly, including those of almost transparent
    // pixels.
    EXPECT_TRUE(sameBytes(loaded, sample()));
    EXPECT_NE(log().find("Image " + png + ": 17 x 9 pixels. Loaded ok."), std::string::npos);

    wxImage rgb(8, 4);
    rgb.SetRGB(wxRect(0, 0, 8, 4), 200, 100, 50);
    // The handler list belongs to wxWidgets and is shared by the program, so the handler is added
    // just when it is absent. The list takes ownership of it, which is why nothing deletes it
    // here.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
    const std::string jpeg = m_dir.file("plain.jpg");
    ASSERT_TRUE(rgb.SaveFile(wxString::FromUTF8(jpeg), wxBITMAP_TYPE_JPEG));
    kwxBitmap fromJpeg(wxString::FromUTF8(jpeg), wxBITMAP_TYPE_ANY);
    ASSERT_EQ(fromJpeg.width, 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(fromJpeg.row(y)[4 * x + 3], 255);

    wxImage masked(4, 2);
    masked.SetRGB(wxRect(0, 0, 4, 2), 10, 20, 30);
    masked.SetRGB(1, 0, 255, 0, 255);
    masked.SetRGB(3, 1, 255, 0, 255);
    masked.SetRGB(2, 1, 255, 0, 254); // close is not equal
    masked.SetMaskColour(255, 0, 255);
    kwxBitmap fromMasked(masked);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            // Two pixels hold exactly the mask colour and become transparent; the near miss at (2,
            // 1) must stay opaque.
            const bool bMask = (x == 1 && y == 0) || (x == 3 && y == 1);
            EXPECT_EQ(fromMasked.row(y)[4 * x + 3], bMask ? 0 : 255) << x << "," << y;
        }
}

TEST_F(BitmapTest, EncodedFilesAreChosenByTheirExtension)
{
    struct Row {
        const char* name;
        bool bEncoded;
    };
    // Case does not matter, and a file called just kge counts as encoded. The last part of the
    // path decides: e.kge.png and a file inside a directory named v1.kge are read as plain
    // pictures.
    const Row rows[] = {{"a.kge", true}, {"b.KGE", true}, {"c.Kge", true}, {"kge", true}, {"d.png", false},
                        {"e.kge.png", false},
                        {"v1.2/kge", true}, {"v1.kge/f", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = m_dir.file(row.name);
        // Two names contain a directory that has to exist before the file is written. For the
        // others the parent is already there, which is no error.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (row.bEncoded)
            kwxWriteKge(path, sample());
        else
            kwxWriteBytes(path, kwxPngBytes(sample()));
        kwxBitmap b(wxString::FromUTF8(path), wxBITMAP_TYPE_ANY);
        EXPECT_TRUE(sameBytes(b, sample())); // the wrong path would fail or leave the pixels transformed
    }
    kwxBitmap missing(wxString::FromUTF8(m_dir.file("none.kge")), wxBITMAP_TYPE_ANY);
    EXPECT_EQ(missing.width, 0);
}

TEST_F(BitmapTest, TheEncodedStreamPatchesOnlyTheSignature)
{
    const std::string path = m_dir.file("s.kge");
    kwxWriteKge(path, sample());
    // The bytes as they lie on disk, for comparison with what the stream hands out.
    const std::vector<unsigned char> file = kwxReadFileBytes(path);
    {
        kwxPngToKgeStreamer stream(wxString::FromUTF8(path));
        ASSERT_TRUE(stream.IsOk());
        // The length stays that of the file, so the signature bytes are replaced in place and
        // nothing is inserted or removed.
        EXPECT_EQ(stream.GetLength(), static_cast<wxFileOffset>(file.size()));
        unsigned char head[8];
        stream.Read(head, 8);
        // Bytes 1 to 3 read as PNG whatever the file holds there, while byte 0 and bytes 4 to 7
        // come through as they are.
        EXPECT_EQ(std::memcmp(head + 1, "PNG", 3), 0);
        EXPECT_EQ(head[0], file[0]);
        EXPECT_EQ(std::memcmp(head + 4, file.data() + 4, 4), 0);
        stream.SeekI(2); // a probe that starts inside the signature still sees it
        unsigned char two[2];
        stream.Read(two, 2);
        EXPECT_EQ(std::memcmp(two, "NG", 2), 0);
        // Offset 5 lies past the replaced bytes, so from here to the end the stream must equal the
        // file.
        stream.SeekI(5);
        std::vector<unsigned char> rest(file.size() - 5);
        stream.Read(rest.data(), rest.size());
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), file.begin() + 5));
    }
    kwxPngToKgeStreamer none(wxString::FromUTF8(m_dir.file("missing.kge")));
    EXPECT_FALSE(none.IsOk());
}

TEST_F(BitmapTest, AMissingFileIsLoggedAtVerboseLevelOnly)
{
    const std::string path = m_dir.file("nothing.png");
    kwxBitmap b(wxString::FromUTF8(path), wxBITMAP_TYPE_ANY);
    EXPECT_EQ(b.width, 0);
    EXPECT_EQ(b.height, 0);
    // A failed load is reported in the log alone and must not stop the user with a message box.
    EXPECT_EQ(boxes.load(), 0);
    const std::string text = log();
    EXPECT_NE(text.find("Image " + path + ":  Failed loading."), std::string::npos);
    // An image stream that is not an image.
    wxMemoryInputStream junk("nonsense", 8);
    // A stream has no path to name, so the log line says "Image stream" in its place.
    kwxBitmap fromJunk(junk, wxBITMAP_TYPE_ANY);
    EXPECT_EQ(fromJunk.width, 0);
    EXPECT_NE(log().find("Image stream:  Failed loading."), std::string::npos);
}

TEST_F(BitmapTest, AHugeImageHeaderIsAFailedLoad)
{
    // A PNG header claiming 40000 x 40000 pixels: refused before any pixel buffer of that size is made.
    wxImage big(1, 1);
    std::vector<unsigned char> bytes;
    {
        // Starting from a real 1 x 1 PNG keeps the rest of the file valid, so the load gets as far
        // as the header.
        kwxBitmap one(1, 1);
        bytes = kwxPngBytes(one);
    }
    // IHDR width and height at offsets 16 and 20, big-endian; the chunk CRC no longer matches, which the reader
    // may also refuse: either way the load fails without a gigabyte allocation.
    const unsigned char side[4] = {0x00, 0x00, 0x9C, 0x40};
    // The 8 signature bytes, the 4 length bytes and the 4 letters of the chunk type come first,
    // which puts the width at offset 16. The number is 0x9C40 = 156 * 256 + 64 = 40000.
    std::memcpy(&bytes[16], side, 4);
    std::memcpy(&bytes[20], side, 4);
    const std::string path = m_dir.file("huge.png");
    kwxWriteBytes(path, bytes);
    kwxBitmap b(wxString::FromUTF8(path), wxBITMAP_TYPE_ANY);
    EXPECT_EQ(b.width, 0);
}

// The shared cache is reached through static methods and outlives a test, so each picture obtained
// here is released as often as it was requested. The paths lie in the test's own directory, which
// keeps the entries of different tests apart.
class SharedBitmapTest : public BitmapTest {
protected:
    void writeSkin(const std::string& relative)
    {
        std::filesystem::create_directories(std::filesystem::path(m_dir.file(relative)).parent_path());
        kwxWriteBytes(m_dir.file(relative), kwxPngBytes(sample()));
    }
    wxString name(const std::string& relative) { return wxString::FromUTF8(m_dir.file(relative)); }
};

TEST_F(SharedBitmapTest, NamesDifferingInCaseShareOneLoad)
{
    writeSkin("skins/a.png");
    kwxBitmap* first = kwxBitmap::getSharedBitmap(name("skins/a.png"));
    // Where file names are case-sensitive no such file exists, so this call can succeed just by
    // finding the entry already loaded.
    kwxBitmap* second = kwxBitmap::getSharedBitmap(name("SKINS/A.PNG"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    std::string text = log();
    EXPECT_EQ(kwxCountOccurrences(text, "Loading new shared bitmap"), 1);
    EXPECT_EQ(kwxCountOccurrences(text, "Incremented shared bitmap"), 1);
    kwxBitmap::releaseSharedBitmap(first);
    // Two requests need two releases. The first lowers the count and the second also deletes the
    // picture, so the log shows two decrements but one deletion.
    kwxBitmap::releaseSharedBitmap(second);
    text = log();
    EXPECT_EQ(kwxCountOccurrences(text, "Decremented shared bitmap"), 2);
    EXPECT_EQ(kwxCountOccurrences(text, "Deleted shared bitmap"), 1);
    kwxBitmap::releaseSharedBitmap(first); // already gone: the pointer is not touched
    EXPECT_EQ(kwxCountOccurrences(log(), "Unknown shared bitmap"), 1);
    kwxBitmap::releaseSharedBitmap(nullptr);
}

TEST_F(SharedBitmapTest, AFailedLoadLeavesNoEntryAndIsTriedAgain)
{
    EXPECT_EQ(kwxBitmap::getSharedBitmap(name("skins/later.png")), nullptr);
    EXPECT_EQ(kwxCountOccurrences(log(), "Loading of shared bitmap failed"), 1);
    // The file appears after the first failure. The second request must go to the disk again, so a
    // failure may not be remembered in the cache.
    writeSkin("skins/later.png");
    kwxBitmap* b = kwxBitmap::getSharedBitmap(name("skins/later.png"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(kwxCountOccurrences(log(), "Loaded shared bitmap"), 1);
    kwxBitmap::releaseSharedBitmap(b);
}

TEST_F(SharedBitmapTest, ReleasingTheMiddleEntryKeepsTheOthers)
{
    writeSkin("skins/1.png");
    writeSkin("skins/2.png");
    writeSkin("skins/3.png");
    kwxBitmap* one = kwxBitmap::getSharedBitmap(name("skins/1.png"));
    kwxBitmap* two = kwxBitmap::getSharedBitmap(name("skins/2.png"));
    kwxBitmap* three = kwxBitmap::getSharedBitmap(name("skins/3.png"));
    kwxBitmap::releaseSharedBitmap(two);
    // Called for its side effect: it empties the log, so the count of new loads below covers just
    // the two requests that follow.
    log();
    EXPECT_EQ(kwxBitmap::getSharedBitmap(name("skins/1.png")), one);
    EXPECT_EQ(kwxBitmap::getSharedBitmap(name("skins/3.png")), three);
    EXPECT_EQ(kwxCountOccurrences(log(), "Loading new shared bitmap"), 0);
    // Both remaining pictures were requested twice, so each is released twice.
    for (kwxBitmap* b : {one, one, three, three})
        kwxBitmap::releaseSharedBitmap(b);
}

TEST_F(SharedBitmapTest, TwoThreadsAskingForOneNewNameGetOneLoadThreads)
{
    writeSkin("skins/race.png");
    // Each thread writes its own slot and the slots are read after both joins, so the array needs
    // no lock.
    kwxBitmap* got[2] = {nullptr, nullptr};
    std::thread a([&] { got[0] = kwxBitmap::getSharedBitmap(name("skins/race.png")); });
    std::thread b([&] { got[1] = kwxBitmap::getSharedBitmap(name("skins/race.png")); });
    a.join();
    b.join();
    ASSERT_NE(got[0], nullptr);
    EXPECT_EQ(got[0], got[1]);
    // Whichever thread comes first does the loading; the other must wait for that result, not load
    // a second copy. Equal pointers alone would not show a wasted load, so the log is counted as
    // well.
    EXPECT_EQ(kwxCountOccurrences(log(), "Loading new shared bitmap"), 1);
    kwxBitmap::releaseSharedBitmap(got[0]);
    kwxBitmap::releaseSharedBitmap(got[1]);
}

} // namespace
