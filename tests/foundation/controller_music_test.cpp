// What the controller's Load hands the music: every record of the sync file,
// at its offset and with its name, and the callback that ends the show at
// "finish". Runs the real music player on its non-realtime output; no window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "audio/music_stream.h"
#include "ogg_fixture.h"
#include "support/test_support.h"
#include "timeline/demo.h"

namespace {

// Draws nothing: only the music is looked at here.
class QuietScene : public CScene {
public:
    void Render(float, RyGlowPass*) override {}
    void Overlay(float) override {}
    LoadFailure Load(const char*) override { return LoadFailure::None(); }
    void Start(float, int) override {}
};

double NoTime() { return 0.0; }
void NoTerminate() {}

class NoHost : public RyDemoHost {
public:
    double Now() override { return NoTime(); }
    void EndShow() override { NoTerminate(); }
};

struct Record {
    const char* name;
    uint32_t offset;
};

void WriteSyncFile(const std::string& path, const std::vector<Record>& records)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    uint32_t count = uint32_t(records.size());
    fwrite(&count, 4, 1, f);
    for (const Record& r : records) {
        SyncPoint p;
        memset(&p, 0, sizeof p);
        snprintf(p.name, sizeof p.name, "%s", r.name);
        p.offset = r.offset;
        fwrite(&p, sizeof p, 1, f);
    }
    fclose(f);
}

TEST(ControllerMusic, LoadHandsEveryRecordToTheMusic)
{
    std::string dir = MakeTempDir("load");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_EQ(mkdir("data", 0755), 0);
    WriteOgg("data/melva.ogg", 44100, 2, 44100);
    // The show's shape in small: cuts, a plain point, "finish" last.
    const std::vector<Record> records = {
        {"<scene01 towers", 4410}, {"smoke swell", 11025}, {"<scene02 pendulums", 22050}, {"finish", 40000}};
    WriteSyncFile("sync.rys", records);

    QuietScene sceneObjects[kSceneCount];
    CScene* list[kSceneCount];
    for (int k = 0; k < kSceneCount; ++k)
        list[k] = &sceneObjects[k];
    RyMusicStream music;
    NoHost noHost;
    RyDemo demo(&music, nullptr, list, &noHost);
    // Points then fire only when asked, on this thread.
    FSOUND_SetNonRealtime(1);
    ASSERT_FALSE(demo.Load("sync.rys").Failed());
    ASSERT_EQ(demo.SyncCount(), records.size());

    // Each record fires at its own offset, not a frame earlier, in file order.
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i].name);
        FSOUND_Stream_FireSyncsBefore(music.stream, records[i].offset);
        EXPECT_EQ(demo.FiredSync(), int32_t(i) - 1);
        EXPECT_FALSE(demo.FinishRequested());
        FSOUND_Stream_FireSyncsBefore(music.stream, records[i].offset + 1);
        EXPECT_EQ(demo.FiredSync(), int32_t(i));
    }
    EXPECT_TRUE(demo.FinishRequested()) << "the last record ends the show";

    FSOUND_Stream_Close(music.stream);
    FSOUND_Close();
    FSOUND_SetNonRealtime(0);
}

} // namespace
