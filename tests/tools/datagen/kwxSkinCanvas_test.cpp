// The generator's contrast rule for the skin's texts: the WCAG ratio itself, and a picture whose text reads
// below 4.5:1 against the ground under it refused at writing, while readable text and text over an unpainted
// ground (the program draws that ground) pass.
#include "kwxSkinCanvas.h"
#include "kwxStagedFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(SkinCanvasContrast, RatioFollowsTheLuminanceFormula)
{
    EXPECT_NEAR(kwxContrastRatio({0, 0, 0}, {1, 1, 1}), 21.0, 1e-9);
    EXPECT_NEAR(kwxContrastRatio({0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}), 1.0, 1e-12);
    // sRGB 0.5 is linear ((0.5 + 0.055) / 1.055)^2.4 = 0.21404.
    EXPECT_NEAR(kwxContrastRatio({0.5, 0.5, 0.5}, {0, 0, 0}), (0.21404 + 0.05) / 0.05, 1e-3);
    EXPECT_NEAR(kwxContrastRatio({1, 1, 1}, {0.5, 0.5, 0.5}), kwxContrastRatio({0.5, 0.5, 0.5}, {1, 1, 1}), 1e-12);
}

TEST(SkinCanvasContrast, PictureWithUnreadableTextIsRefused)
{
    struct Case {
        const char* name;
        bool bPaintGround;
        kwxRgb ground, text;
        bool bRefused;
    };
    const Case cases[] = {
        {"light on dark panel", true, {0.13, 0.13, 0.15}, {0.88, 0.87, 0.82}, false},
        {"grey on grey", true, {0.45, 0.45, 0.45}, {0.6, 0.6, 0.6}, true},
        {"white on amber", true, {0.96, 0.63, 0.18}, {1, 1, 1}, true},
        {"dark on amber", true, {0.96, 0.63, 0.18}, {0.1, 0.1, 0.1}, false},
        {"over an unpainted ground", false, {0, 0, 0}, {0.5, 0.5, 0.5}, false},
    };
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "kwx_canvas_contrast";
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kwxSkinCanvas canvas(80, 30);
        if (c.bPaintGround) {
            kwxSetColour(canvas.cr(), c.ground);
            cairo_paint(canvas.cr());
        }
        canvas.text("LEVEL", 40, 15, 12, c.text);
        EXPECT_EQ(canvas.lowContrastTexts().size(), c.bRefused ? 1u : 0u);
        const std::string path = (folder / "picture.png").string();
        if (c.bRefused)
            EXPECT_THROW(canvas.writePng(path, "picture.png"), kwxDatagenError);
        else
            EXPECT_NO_THROW(canvas.writePng(path, "picture.png"));
    }
    std::filesystem::remove_all(folder);
}
