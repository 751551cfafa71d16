// The level bar split between its two pictures, vertically, horizontally and cross-faded, enabled and disabled.
#include "kwxScreenshot.h"
#include "kwxSimpleProgress/kwxSimpleProgress.h"
#include "kwxSkinTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// min pictures are blue-ish (100, 0, 0), max ones red-ish (0, 0, 200), both opaque.
void writeBars(kwxSkinFixture& s, int type, int w, int h)
{
    // The number at the end of the name is the one setType looks for. Both pictures get the same
    // size, which the split between them needs.
    s.write("bars/progress_min_" + std::to_string(type) + ".png",
            kwxMakePicture(w, h, [](int, int) { return kwxPx{100, 0, 0, 255}; }));
    s.write("bars/progress_max_" + std::to_string(type) + ".png",
            kwxMakePicture(w, h, [](int, int) { return kwxPx{0, 0, 200, 255}; }));
}

// Returns a bar that is already painted, so its face can be read at once. The face takes the size
// of the pictures, not the 10 by 10 passed here.
std::unique_ptr<kwxSimpleProgress> bar(kwxSkinFixture& s, int type, float value)
{
    auto b = std::make_unique<kwxSimpleProgress>(s.panel, wxID_ANY, wxPoint(10, 10), wxSize(10, 10));
    b->setMin(0.0f);
    b->setMax(1.0f);
    b->setBitmapPath("bars");
    b->setType(type);
    b->setValue(value);
    b->needsCompose = true;
    kwxPaintNow(b.get());
    return b;
}

const kwxPx kMin{100, 0, 0, 255}, kMax{0, 0, 200, 255};

TEST(SimpleProgress, TheLevelSplitsThePictures)
{
    kwxSkinFixture s;
    writeBars(s, 1, 10, 100);
    writeBars(s, 2, 100, 10);
    writeBars(s, 3, 40, 40);
    {
        // The min picture fills from the bottom: 0.25 of 100 rows is 25, so rows 75 to 99 show min
        // and those above show max.
        auto b = bar(s, 1, 0.25f);
        ASSERT_TRUE(b->face);
        EXPECT_EQ(kwxPixelAt(*b->face, 3, 74), kMax);
        EXPECT_EQ(kwxPixelAt(*b->face, 3, 75), kMin);
        EXPECT_EQ(kwxPixelAt(*b->face, 3, 99), kMin);
        // Now 25.5 rows are filled and the border falls in the middle of row 74. That row mixes
        // both pictures half and half: 100 / 2 = 50 blue and 200 / 2 = 100 red.
        b->setValue(0.255f);
        b->needsCompose = true;
        kwxPaintNow(b.get());
        EXPECT_EQ(kwxPixelAt(*b->face, 3, 73), kMax);
        EXPECT_NEAR(kwxPixelAt(*b->face, 3, 74)[0], 50, 1);
        EXPECT_NEAR(kwxPixelAt(*b->face, 3, 74)[2], 100, 1);
        EXPECT_EQ(kwxPixelAt(*b->face, 3, 75), kMin);
        for (auto [value, only] : {std::pair{0.0f, kMax}, std::pair{1.0f, kMin}}) {
            b->setValue(value);
            b->needsCompose = true;
            kwxPaintNow(b.get());
            EXPECT_EQ(kwxPixelAt(*b->face, 3, 0), only);
            EXPECT_EQ(kwxPixelAt(*b->face, 3, 99), only);
        }
    }
    {
        // Sideways the roles are swapped: the max picture fills from the left, here columns 0 to
        // 24, so 0 shows only min and 1 only max.
        auto b = bar(s, 2, 0.25f);
        EXPECT_EQ(kwxPixelAt(*b->face, 24, 5), kMax);
        EXPECT_EQ(kwxPixelAt(*b->face, 25, 5), kMin);
        for (auto [value, only] : {std::pair{0.0f, kMin}, std::pair{1.0f, kMax}}) {
            b->setValue(value);
            b->needsCompose = true;
            kwxPaintNow(b.get());
            EXPECT_EQ(kwxPixelAt(*b->face, 0, 5), only);
            EXPECT_EQ(kwxPixelAt(*b->face, 99, 5), only);
        }
    }
    {
        // Type 3 has no border; every pixel is a blend weighted by the value.
        auto b = bar(s, 3, 0.5f);
        EXPECT_EQ(kwxPixelAt(*b->face, 20, 20)[0], 50);
        EXPECT_EQ(kwxPixelAt(*b->face, 20, 20)[2], 100);
    }
}

TEST(SimpleProgress, DisabledBarsAndLaterTypes)
{
    kwxSkinFixture s;
    writeBars(s, 1, 10, 100);
    writeBars(s, 2, 100, 10);
    // At the value 1 a vertical bar shows the min picture alone, so the blue of 100 is the only
    // colour the fading has to be measured on.
    auto b = bar(s, 1, 1.0f);
    b->SetBackgroundColour(wxColour(0, 0, 0));
    b->Enable(false);
    b->needsCompose = true;
    kwxPaintNow(b.get());
    // One third of the bar over the black background (the background copy drawn at 0.67 over it).
    EXPECT_NEAR(kwxPixelAt(*b->face, 3, 50)[0], 100 * 0.33, 2);
    b->setType(2); // a new type after loading keeps the first pictures
    // The pictures of type 2 are 10 high, so 100 means that those of type 1 are still in use.
    EXPECT_EQ(b->barHeight, 100);

    // A max picture of another size draws the min picture alone.
    s.write("bars/progress_min_5.png", kwxMakePicture(10, 50, [](int, int) { return kMin; }));
    s.write("bars/progress_max_5.png", kwxMakePicture(20, 20, [](int, int) { return kMax; }));
    auto odd = bar(s, 5, 0.5f);
    // Row 3 lies above the middle and would show max at 0.5 if the sizes matched, so min here
    // proves that max was left out.
    EXPECT_EQ(kwxPixelAt(*odd->face, 3, 3), kMin);
}

TEST(SimpleProgress, Screenshot)
{
    kwxSkinFixture s;
    writeBars(s, 1, 12, 80);
    writeBars(s, 2, 80, 12);
    writeBars(s, 3, 24, 24);
    // Keeps all twelve bars alive until the sheet is saved, because the faces are only borrowed
    // from them.
    std::vector<std::unique_ptr<kwxSimpleProgress>> bars;
    std::vector<kwxBitmap*> faces;
    for (int type : {1, 2, 3})
        for (float v : {0.0f, 0.3f, 0.7f, 1.0f}) {
            bars.push_back(bar(s, type, v));
            faces.push_back(bars.back()->face.get());
        }
    EXPECT_TRUE(kwxSavePictureSheet("progress.png", faces));
}

} // namespace
