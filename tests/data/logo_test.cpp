// The generated logo as scene 00 draws it: multiplied over the frame just
// above its three inked words, so its dark marks must leave the words' rows
// white or the words read as smudges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../scenes/scene_fixture.h"
#include "tools/images.h"

namespace {

// Below this grey (of 255) a logo pixel counts as a dark mark.
constexpr int kDarkGrey = 230;

// Window rows (bottom up, as glReadPixels counts) that scene 00's words
// cover, from the lines its overlay sends to the rasteriser, widened by the
// smoothed lines' fringe.
std::vector<std::pair<int, int>> WordRows(CScene00& scene)
{
    std::vector<FbPrimitive> fb = Feedback([&] {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        scene.Overlay(9.0f);
        glPopAttrib();
    });
    std::vector<std::pair<int, int>> rows;
    for (const FbPrimitive& p : fb) {
        if (p.token != GL_LINE_TOKEN && p.token != GL_LINE_RESET_TOKEN)
            continue;
        float lo = 1e9f, hi = -1e9f;
        for (const FbVertex& v : p.vertices) {
            lo = std::min(lo, v.y);
            hi = std::max(hi, v.y);
        }
        rows.emplace_back(int(std::floor(lo - 1.5f)), int(std::ceil(hi + 1.5f)));
    }
    return rows;
}

std::vector<unsigned char> ReadFrame()
{
    std::vector<unsigned char> rgb(1920 * 1080 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 1920, 1080, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

int Grey(const std::vector<unsigned char>& rgb, int x, int y)
{
    const unsigned char* p = &rgb[(size_t(y) * 1920 + x) * 3];
    return (p[0] + p[1] + p[2]) / 3;
}

RgbImage UpsideDown(const RgbImage& image)
{
    RgbImage out = image;
    size_t row = size_t(image.width) * 3;
    for (int y = 0; y < image.height; ++y)
        std::copy_n(&image.pixels[(image.height - 1 - y) * row], row, &out.pixels[y * row]);
    return out;
}

TEST(Logo, DarkMarksKeepClearOfTheWordsRows)
{
    ASSERT_TRUE(SetUpSceneTests());
    const RgbImage logo = MakeLogoImage();
    // Whichever way up the image reaches the texture, the words stay clear.
    const struct {
        const char* what;
        RgbImage image;
    } cases[] = {{"as made", logo}, {"upside down", UpsideDown(logo)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        ASSERT_TRUE(SaveImage(c.image, "data/tyxlogo.jpg", &error)) << error;
        RyLayerDrawer layers;
        CScene00 scene(&layers);
        scene.Load("");
        std::vector<std::pair<int, int>> rows = WordRows(scene);
        ASSERT_FALSE(rows.empty()) << "the overlay draws its words";

        // At 3 s every word has no ink yet and the flash is off: the frame
        // shows the logo alone, multiplied over white.
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        scene.Overlay(3.0f);
        glPopAttrib();
        std::vector<unsigned char> frame = ReadFrame();

        int darkest = 255, darkInWordRows = 0, firstX = -1, firstY = -1;
        std::vector<bool> wordRow(1080, false);
        for (const auto& r : rows)
            for (int y = std::max(0, r.first); y <= std::min(1079, r.second); ++y)
                wordRow[y] = true;
        for (int y = 0; y < 1080; ++y)
            for (int x = 0; x < 1920; ++x) {
                int g = Grey(frame, x, y);
                darkest = std::min(darkest, g);
                if (wordRow[y] && g < kDarkGrey && darkInWordRows++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        EXPECT_LT(darkest, 60) << "the logo shows with dark marks";
        EXPECT_EQ(darkInWordRows, 0) << "logo pixels darker than " << kDarkGrey << " in the words' rows, first at "
                                     << firstX << "," << firstY;
    }
}

} // namespace
