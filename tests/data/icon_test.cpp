// The program's icon as the data tool writes it: a PNG for the desktop and
// a Windows .ico holding PNG images, all read back as other programs would.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <IL/il.h>

#include "support/test_support.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // rows top to bottom
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
    int Grey(int x, int y) const { return (At(x, y)[0] + At(x, y)[1] + At(x, y)[2]) / 3; }
    int Alpha(int x, int y) const { return At(x, y)[3]; }
};

bool DecodePng(const std::vector<uint8_t>& bytes, Picture* out)
{
    ILuint id = 0;
    ilGenImages(1, &id);
    ilBindImage(id);
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
    bool ok = ilLoadL(IL_PNG, bytes.data(), ILuint(bytes.size())) && ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE);
    if (ok) {
        out->width = ilGetInteger(IL_IMAGE_WIDTH);
        out->height = ilGetInteger(IL_IMAGE_HEIGHT);
        const uint8_t* p = ilGetData();
        out->rgba.assign(p, p + size_t(out->width) * out->height * 4);
    }
    ilDeleteImages(1, &id);
    return ok;
}

unsigned Le(const std::vector<uint8_t>& b, size_t at, int bytes)
{
    unsigned v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b[at + i];
    return v;
}

unsigned Be32(const std::vector<uint8_t>& b, size_t at)
{
    return (unsigned(b[at]) << 24) | (unsigned(b[at + 1]) << 16) | (unsigned(b[at + 2]) << 8) | b[at + 3];
}

struct IcoEntry {
    int side = 0;
    std::vector<uint8_t> png;
};

// Reads an .ico's directory; each image must lie inside the file, after
// the directory and the images before it.
std::vector<IcoEntry> ReadIco(const std::vector<uint8_t>& ico)
{
    std::vector<IcoEntry> entries;
    EXPECT_GE(ico.size(), 6u);
    if (ico.size() < 6)
        return entries;
    EXPECT_EQ(0u, Le(ico, 0, 2));
    EXPECT_EQ(1u, Le(ico, 2, 2)) << "an icon, not a cursor";
    unsigned count = Le(ico, 4, 2);
    size_t end = 6 + 16 * size_t(count);
    EXPECT_LE(end, ico.size());
    for (unsigned i = 0; i < count && 6 + 16 * (i + 1) <= ico.size(); ++i) {
        size_t e = 6 + 16 * i;
        IcoEntry entry;
        entry.side = ico[e] == 0 ? 256 : ico[e];
        EXPECT_EQ(ico[e], ico[e + 1]) << "square";
        EXPECT_EQ(32u, Le(ico, e + 6, 2)) << "bits per pixel";
        size_t size = Le(ico, e + 8, 4), offset = Le(ico, e + 12, 4);
        EXPECT_GE(offset, end) << "image " << i << " overlaps what comes before it";
        EXPECT_LE(offset + size, ico.size()) << "image " << i << " runs past the file";
        if (offset >= end && offset + size <= ico.size())
            entry.png.assign(ico.begin() + offset, ico.begin() + offset + size);
        end = offset + size;
        entries.push_back(entry);
    }
    return entries;
}

class Icon : public ::testing::Test {
protected:
    static std::string dir;
    static void SetUpTestSuite()
    {
        ilInit();
        dir = MakeTempDir("icon");
        std::string out;
        ChildResult r = RunCommand(dir, BinaryDir() + "/vorlix-data icon made", kStartLimitSeconds, &out);
        if (r.exitCode != 0)
            ADD_FAILURE() << Outcome(r) << "\n" << out;
        dir += "/made";
    }
};
std::string Icon::dir;

TEST_F(Icon, PngIsTheLogoOnATransparentCorneredTile)
{
    Picture icon;
    ASSERT_TRUE(DecodePng(ReadBytes(dir + "/vorlix.png"), &icon));
    ASSERT_EQ(256, icon.width);
    ASSERT_EQ(256, icon.height);
    // The rounded corners let the desktop show through; the tile is whole.
    for (auto [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}})
        EXPECT_EQ(0, icon.Alpha(x, y)) << x << "," << y;
    for (auto [x, y] : {std::pair{128, 2}, {2, 128}, {128, 128}, {65, 128}, {128, 30}})
        EXPECT_EQ(255, icon.Alpha(x, y)) << x << "," << y;
    // The logo's disc on the left and its first bar right of the middle are
    // dark; the paper above them and between disc and ring stays white. The
    // logo is the same upside down, but not mirrored: mirrored, its first
    // bar would lie just outside the ring.
    EXPECT_LT(icon.Grey(65, 128), 60) << "disc";
    EXPECT_LT(icon.Grey(140, 128), 60) << "first bar";
    EXPECT_GT(icon.Grey(128, 30), 240) << "paper above";
    EXPECT_GT(icon.Grey(91, 128), 240) << "between disc and ring";
    EXPECT_GT(icon.Grey(256 - 140, 128), 240) << "mirrored";
}

// The white tile's outer three pixels are a grey rim, whole and opaque, so
// that the tile shows on a white desktop: darker than the paper, lighter
// than the logo's ink.
TEST_F(Icon, TheTileHasAGreyRimOnEverySide)
{
    Picture icon;
    ASSERT_TRUE(DecodePng(ReadBytes(dir + "/vorlix.png"), &icon));
    ASSERT_EQ(256, icon.width);
    const int paper = icon.Grey(128, 30);
    ASSERT_GT(paper, 240);
    for (int depth = 0; depth < 3; ++depth)
        for (auto [x, y] : {std::pair{128, depth}, {128, 255 - depth}, {depth, 128}, {255 - depth, 128}}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(255, icon.Alpha(x, y));
            EXPECT_LT(icon.Grey(x, y), paper - 40) << "as light as the paper";
            EXPECT_GT(icon.Grey(x, y), 120) << "as dark as the ink";
        }
}

TEST_F(Icon, IcoHoldsEverySizeAsAPngAndTheLargestIsThePng)
{
    std::vector<IcoEntry> entries = ReadIco(ReadBytes(dir + "/vorlix.ico"));
    ASSERT_EQ(4u, entries.size());
    const int sides[] = {256, 48, 32, 16};
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(sides[i]);
        EXPECT_EQ(sides[i], entries[i].side);
        const std::vector<uint8_t>& png = entries[i].png;
        ASSERT_GE(png.size(), 24u);
        EXPECT_EQ(0, std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8));
        // The PNG's own header agrees with the directory.
        EXPECT_EQ(unsigned(sides[i]), Be32(png, 16));
        EXPECT_EQ(unsigned(sides[i]), Be32(png, 20));
        Picture p;
        ASSERT_TRUE(DecodePng(png, &p));
        // Small as it is, each keeps clear corners (the tile's rounding
        // covers a little of a 16-pixel icon's corner pixel), a solid middle
        // and some of the logo's dark marks.
        int s = p.width;
        EXPECT_LT(p.Alpha(0, 0), 32);
        EXPECT_EQ(255, p.Alpha(s / 2, s / 2));
        int dark = 0;
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x)
                dark += p.Alpha(x, y) == 255 && p.Grey(x, y) < 128;
        EXPECT_GT(dark, s * s / 20);
    }
    EXPECT_EQ(ReadBytes(dir + "/vorlix.png"), entries[0].png);
}

TEST(IconCommand, RefusesBadUsageAndAFolderItCannotMake)
{
    std::string here = MakeTempDir("icon-errors");
    WriteBytes(here + "/file", {'x'});
    const struct {
        const char* args;
        int exitCode;
        const char* says;
    } cases[] = {
        {"icon", 2, "icon takes a folder"},
        {"icon a b", 2, "icon takes a folder"},
        {"icon --size 3 a", 2, "unknown option"},
        {"icon file/sub", 1, "file/sub: cannot make the folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out;
        ChildResult r = RunCommand(here, BinaryDir() + "/vorlix-data " + c.args, 60, &out);
        EXPECT_EQ(c.exitCode, r.exitCode) << out;
        EXPECT_NE(std::string::npos, out.find(c.says)) << out;
    }
    EXPECT_FALSE(FileExists(here + "/a/vorlix.png"));
}

} // namespace
