// The stream core without any audio device: decoding, seeking, sync points
// and levels, driven by manual pulls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/stream_mixer.h"
#include "ogg_fixture.h"
#include "support/test_support.h"

namespace {

struct Fired {
    std::string name;
    uint64_t position;
};

struct Recorder {
    StreamMixer* mixer;
    std::vector<Fired> fired;
};

void Record(const char* name, void* context)
{
    Recorder* r = static_cast<Recorder*>(context);
    r->fired.push_back({name, r->mixer->StreamPositionAt(r->mixer->RenderedFrames())});
}

// Pulls until the stream has ended and a few silent blocks followed; returns
// the frames that carried music. Bounded, so a decoder that never ends fails.
long PullAll(StreamMixer& mixer, Recorder* recorder, std::vector<float>* audio = nullptr)
{
    const int block = 512;
    std::vector<float> out(2 * block);
    long music = 0;
    int silentBlocks = 0;
    for (int i = 0; i < 100000 && silentBlocks < 8; ++i) {
        int got = mixer.Pull(out.data(), block, recorder ? Record : nullptr, recorder);
        music += got;
        silentBlocks = got == 0 ? silentBlocks + 1 : 0;
        if (audio)
            audio->insert(audio->end(), out.begin(), out.begin() + 2 * got);
    }
    EXPECT_GE(silentBlocks, 8) << "decoding did not end";
    return music;
}

float FullLeft(int ch, long i, int rate)
{
    return ch == 0 ? float(std::sin(2.0 * M_PI * 441.0 * double(i) / rate)) : 0.0f;
}

} // namespace

TEST(StreamMixer, OpenTellsGoodFromBadFiles)
{
    std::string dir = MakeTempDir("open");
    std::string good = WriteOgg(dir + "/good.ogg", 44100, 2, 22050);
    WriteBytes(dir + "/text.ogg", std::vector<unsigned char>(4000, 'x'));
    WriteBytes(dir + "/empty.ogg", {});
    std::vector<unsigned char> headerOnly = ReadBytes(good);
    headerOnly.resize(30); // cut inside the first page
    WriteBytes(dir + "/cut.ogg", headerOnly);

    struct Case {
        std::string path;
        OggDecoder::OpenResult want;
    } cases[] = {
        {good, OggDecoder::OpenResult::Ok},
        {dir + "/missing.ogg", OggDecoder::OpenResult::Missing},
        {dir + "/text.ogg", OggDecoder::OpenResult::NotVorbis},
        {dir + "/empty.ogg", OggDecoder::OpenResult::NotVorbis},
        {dir + "/cut.ogg", OggDecoder::OpenResult::NotVorbis},
    };
    for (const Case& c : cases) {
        StreamMixer mixer(44100);
        EXPECT_EQ(int(mixer.Open(c.path.c_str())), int(c.want)) << c.path;
        EXPECT_EQ(mixer.IsOpen(), c.want == OggDecoder::OpenResult::Ok) << c.path;
    }
}

// Sync points fire once each, in stream order, only after their sample was
// rendered, whatever the stream's rate and layout.
TEST(StreamMixer, SyncPointsFireInOrderOnceAtTheirSample)
{
    struct Format {
        int rate;
        int channels;
    } formats[] = {{44100, 2}, {48000, 2}, {48000, 1}};
    for (const Format& f : formats) {
        SCOPED_TRACE(std::to_string(f.rate) + " Hz, " + std::to_string(f.channels) + " channels");
        std::string dir = MakeTempDir("sync");
        const long length = f.rate * 2;
        std::string path = WriteOgg(dir + "/music.ogg", f.rate, f.channels, length);
        StreamMixer mixer(44100);
        ASSERT_EQ(int(mixer.Open(path.c_str())), int(OggDecoder::OpenResult::Ok));
        ASSERT_EQ(mixer.SampleRate(), f.rate);
        ASSERT_TRUE(mixer.SeekFrame(0));

        // Added out of order; equal offsets keep the order they were added in.
        mixer.AddSyncPoint(uint32_t(f.rate), "one-second");
        mixer.AddSyncPoint(1000, "early");
        mixer.AddSyncPoint(22050, "same-a");
        mixer.AddSyncPoint(uint32_t(length + 10), "past-end");
        mixer.AddSyncPoint(22050, "same-b");
        mixer.AddSyncPoint(0, "start");
        mixer.AddSyncPoint(uint32_t(length - 1), "last-sample");

        Recorder recorder{&mixer, {}};
        PullAll(mixer, &recorder);

        std::vector<std::string> want = {"start", "early", "same-a", "same-b", "one-second", "last-sample"};
        std::vector<uint32_t> offsets = {0, 1000, 22050, 22050, uint32_t(f.rate), uint32_t(length - 1)};
        ASSERT_EQ(recorder.fired.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(recorder.fired[i].name, want[i]);
            EXPECT_GT(recorder.fired[i].position, offsets[i]) << want[i];
            // Fired in the block that rendered the sample, not much later.
            EXPECT_LE(recorder.fired[i].position, offsets[i] + 1200u) << want[i];
        }
    }
}

TEST(StreamMixer, SeekIsSampleAccurateAndSkipsEarlierSyncPoints)
{
    std::string dir = MakeTempDir("seek");
    std::string path = WriteOgg(dir + "/music.ogg", 44100, 2, 88200);
    StreamMixer full(44100);
    ASSERT_EQ(int(full.Open(path.c_str())), int(OggDecoder::OpenResult::Ok));
    std::vector<float> whole;
    PullAll(full, nullptr, &whole);

    const uint64_t start = 44100 + 333;
    StreamMixer mixer(44100);
    ASSERT_EQ(int(mixer.Open(path.c_str())), int(OggDecoder::OpenResult::Ok));
    mixer.AddSyncPoint(100, "before");
    mixer.AddSyncPoint(uint32_t(start + 10), "after");
    ASSERT_TRUE(mixer.SeekFrame(start));
    EXPECT_EQ(mixer.StartFrame(), start);
    std::vector<float> part;
    Recorder recorder{&mixer, {}};
    PullAll(mixer, &recorder, &part);

    ASSERT_GE(part.size(), size_t(2 * 1024));
    ASSERT_GE(whole.size(), size_t(2 * (start + 1024)));
    double worst = 0.0;
    for (size_t i = 0; i < 2 * 1024; ++i)
        worst = std::max(worst, double(std::fabs(part[i] - whole[2 * start + i])));
    EXPECT_LT(worst, 1e-3);
    ASSERT_EQ(recorder.fired.size(), 1u);
    EXPECT_EQ(recorder.fired[0].name, "after");
}

TEST(StreamMixer, LevelsArePerSidePeaksOfTheLastBlock)
{
    std::string dir = MakeTempDir("levels");
    struct Case {
        const char* what;
        SampleFunction sample;
        float left, right;
    } cases[] = {
        {"silence", SilentSample, 0.0f, 0.0f},
        {"full-scale left, silent right", FullLeft, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = WriteOgg(dir + "/" + c.what + ".ogg", 44100, 2, 44100, c.sample);
        StreamMixer mixer(44100);
        ASSERT_EQ(int(mixer.Open(path.c_str())), int(OggDecoder::OpenResult::Ok));
        std::vector<float> out(2 * 1024);
        for (int i = 0; i < 10; ++i)
            mixer.Pull(out.data(), 1024, nullptr, nullptr);
        EXPECT_NEAR(mixer.PeakLeft(), c.left, 0.03f);
        EXPECT_NEAR(mixer.PeakRight(), c.right, 0.03f);
        EXPECT_LE(mixer.PeakLeft(), 1.0f);
    }
}

// A stream cut short plays what it has, then silence, and ends.
TEST(StreamMixer, TruncatedStreamPlaysWhatItHas)
{
    std::string dir = MakeTempDir("truncated");
    const long length = 44100 * 3;
    std::vector<unsigned char> bytes = EncodeOgg(44100, 2, length, NoisyToneSample);
    bytes.resize(bytes.size() * 6 / 10);
    WriteBytes(dir + "/cut.ogg", bytes);
    StreamMixer mixer(44100);
    ASSERT_EQ(int(mixer.Open((dir + "/cut.ogg").c_str())), int(OggDecoder::OpenResult::Ok));
    mixer.AddSyncPoint(uint32_t(length - 100), "never");
    Recorder recorder{&mixer, {}};
    long music = PullAll(mixer, &recorder);
    EXPECT_GT(music, length * 4 / 10);
    EXPECT_LT(music, length * 8 / 10);
    EXPECT_TRUE(recorder.fired.empty());
}

// A damaged page in the middle leaves a hole of silence as long as the
// audio it held; decoding goes on after it and the stream keeps its length.
TEST(StreamMixer, DamagedPageLeavesAHoleOfItsOwnLength)
{
    std::string dir = MakeTempDir("damaged");
    const long length = 44100 * 3;
    std::vector<unsigned char> bytes = EncodeOgg(44100, 2, length, NoisyToneSample);
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
        bytes[i] ^= 0x5a;
    WriteBytes(dir + "/damaged.ogg", bytes);
    StreamMixer mixer(44100);
    ASSERT_EQ(int(mixer.Open((dir + "/damaged.ogg").c_str())), int(OggDecoder::OpenResult::Ok));
    mixer.AddSyncPoint(uint32_t(length * 9 / 10), "after-hole");
    Recorder recorder{&mixer, {}};
    std::vector<float> audio;
    long music = PullAll(mixer, &recorder, &audio);
    EXPECT_EQ(music, length);
    // Silence somewhere in the middle: the hole.
    long silent = 0, longest = 0;
    for (size_t i = 0; i + 1 < audio.size(); i += 2) {
        silent = audio[i] == 0.0f && audio[i + 1] == 0.0f ? silent + 1 : 0;
        longest = std::max(longest, silent);
    }
    EXPECT_GT(longest, 44100 / 20);
    // The tone is there again near the end.
    float tail = 0.0f;
    for (size_t i = audio.size() - 2 * 4096; i < audio.size(); ++i)
        tail = std::max(tail, std::fabs(audio[i]));
    EXPECT_GT(tail, 0.3f);
    ASSERT_EQ(recorder.fired.size(), 1u);
    EXPECT_LE(recorder.fired[0].position, uint64_t(length * 9 / 10) + 1200u);
}

// Holes in unlucky places: the second page of audio, one page after
// another, and the last page but one, after which only the end-of-stream
// page follows (its position marks the end, not where the hole ends).
// Each keeps the stream's full length.
TEST(StreamMixer, HolesAtTheEdgesKeepTheLength)
{
    std::string dir = MakeTempDir("edges");
    const long length = 44100 * 3;
    const std::vector<unsigned char> intact = EncodeOgg(44100, 2, length, NoisyToneSample);
    std::vector<OggPage> pages = OggPages(intact);
    ASSERT_GT(pages.size(), 8u);
    // pages[0] and [1] hold the headers; audio starts at [2].
    struct Case {
        const char* what;
        std::vector<size_t> wiped;
    } cases[] = {
        {"second audio page", {3}},
        {"two pages in a row", {4, 5}},
        {"last page but one", {pages.size() - 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = intact;
        for (size_t p : c.wiped)
            WipePage(bytes, pages[p]);
        std::string path = dir + "/" + std::to_string(c.wiped[0]) + ".ogg";
        WriteBytes(path, bytes);
        StreamMixer mixer(44100);
        ASSERT_EQ(int(mixer.Open(path.c_str())), int(OggDecoder::OpenResult::Ok));
        EXPECT_EQ(PullAll(mixer, nullptr), length);
    }
}

// A timeline read again frees the points it replaces once no report can
// still name them: at once when every name handed out was reported, else
// when the last report in flight is done; reloading many times keeps no
// more than the batch still in flight.
TEST(StreamMixer, ClearedSyncPointsAreFreedOnceTheirReportsAreDone)
{
    std::string dir = MakeTempDir("retire");
    std::string path = WriteOgg(dir + "/music.ogg", 44100, 2, 44100);
    StreamMixer mixer(44100);
    ASSERT_EQ(int(mixer.Open(path.c_str())), int(OggDecoder::OpenResult::Ok));
    auto load = [&mixer](int count) {
        for (int i = 0; i < count; ++i)
            mixer.AddSyncPoint(uint32_t(i * 10), ("point " + std::to_string(i)).c_str());
    };

    // Nothing handed out: nothing to keep.
    load(4096);
    mixer.ClearSyncPoints();
    EXPECT_EQ(mixer.RetiredBatches(), 0u);

    // Two names on their way to the listener when the timeline changes.
    load(4096);
    const char* names[8];
    ASSERT_EQ(mixer.TakeDueSyncs(15, names, 8), 2);
    EXPECT_EQ(mixer.HandedOut(), 2u);
    mixer.ClearSyncPoints();
    EXPECT_EQ(mixer.RetiredBatches(), 1u);
    EXPECT_STREQ(names[0], "point 0"); // still readable by the late report
    EXPECT_STREQ(names[1], "point 1");
    mixer.ReleaseReported(1);
    EXPECT_EQ(mixer.RetiredBatches(), 1u) << "one report still in flight";
    mixer.ReleaseReported(2);
    EXPECT_EQ(mixer.RetiredBatches(), 0u);

    // A hundred reloads, each with a report in flight that is done before
    // the next: at most the latest batch is kept.
    for (int reload = 0; reload < 100; ++reload) {
        load(4096);
        ASSERT_EQ(mixer.TakeDueSyncs(5, names, 8), 1);
        mixer.ClearSyncPoints();
        ASSERT_LE(mixer.RetiredBatches(), 1u) << "reload " << reload;
        mixer.ReleaseReported(mixer.HandedOut());
    }
    EXPECT_EQ(mixer.RetiredBatches(), 0u);

    // A manual pull reports before it returns: its clears keep nothing.
    load(16);
    mixer.SeekFrame(0);
    std::vector<float> out(2 * 512);
    mixer.Pull(out.data(), 512, nullptr, nullptr);
    mixer.ClearSyncPoints();
    EXPECT_EQ(mixer.RetiredBatches(), 0u);
}
