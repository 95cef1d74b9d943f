// The controller's timeline driven by recording scenes and a fake clock, on a
// real GL context (Frame brackets every scene call with GL state changes).
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "timeline/demo.h"

namespace {

// Space-separated log of the calls in the order they came: L, R, O or S with a scene's id, and T
// for the end of the show. Step empties it before drawing, so its result covers one frame.
std::string events;
// The clock stands still unless a test moves it, so the times a scene receives can be compared
// exactly.
double fakeNow = 0.0;
int terminations = 0;

void Record(const std::string& event)
{
    if (!events.empty())
        events += ' ';
    events += event;
}

double FakeTime() { return fakeNow; }
// Unlike a real end of the program this returns to the caller. An expected "T" with nothing after
// it therefore shows that the frame itself stops before any scene is started or drawn.
void FakeTerminate()
{
    ++terminations;
    Record("T");
}

class FakeHost : public RyDemoHost {
public:
    double Now() override { return FakeTime(); }
    void EndShow() override { FakeTerminate(); }
};
FakeHost fakeHost;

// Stands in for a scene and logs each call instead of drawing. Start adds the number of sync
// points in brackets: a cut to scene 1 followed by its first drawing reads "S1(0) R1 O1".
class RecordingScene : public CScene {
public:
    explicit RecordingScene(int id_) : id(id_) {}
    void Render(float time, RyGlowPass*) override
    {
        Record("R" + std::to_string(id));
        lastRenderTime = time;
    }
    void Overlay(float time) override
    {
        Record("O" + std::to_string(id));
        lastOverlayTime = time;
    }
    LoadFailure Load(const char*) override
    {
        ResetStart();
        Record("L" + std::to_string(id));
        return LoadFailure::None();
    }
    void Start(float time, int syncsInScene) override
    {
        Record("S" + std::to_string(id) + "(" + std::to_string(syncsInScene) + ")");
        lastStartTime = time;
        // Start raises this inherited flag itself. The tests expect a plain point to leave it
        // raised and a cut away from the scene to lower it.
        started = true;
    }
    int id;
    // No test sets the clock below zero, so -1 still standing here means the call never came.
    float lastStartTime = -1.0f;
    float lastRenderTime = -1.0f;
    float lastOverlayTime = -1.0f;
};

// Writes a 4-byte record count, then the raw SyncPoint records one after another. An empty list
// gives a file holding just the count 0.
void WriteSyncFile(const std::string& path, const std::vector<std::string>& names)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    uint32_t count = uint32_t(names.size());
    fwrite(&count, 4, 1, f);
    for (size_t i = 0; i < names.size(); ++i) {
        SyncPoint p;
        // Zeroes the whole record first, so the bytes after a short name reach the file as zeros
        // and not as whatever the stack held.
        memset(&p, 0, sizeof p);
        snprintf(p.name, sizeof p.name, "%s", names[i].c_str());
        // Offsets rise with the index, so file order is also time order: 44100 for the first
        // record, 88200 for the second.
        p.offset = uint32_t(44100 * (i + 1));
        fwrite(&p, sizeof p, 1, f);
    }
    fclose(f);
}

// The GL context is opened once and shared by the suite; scenes and controller belong to the
// single test. Build has to come before Step, which uses demo without checking it.
class ControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(OpenTestContext()); }
    static void TearDownTestSuite() { CloseTestContext(); }

    // Makes the scenes, the controller and a sync file in the current directory, then loads it. It
    // appends to scenes and overwrites demo, so a test that builds repeatedly must empty the one
    // and delete the other first.
    void Build(const std::vector<std::string>& names)
    {
        for (int k = 0; k < kSceneCount; ++k)
            scenes.push_back(std::make_unique<RecordingScene>(k));
        CScene* list[kSceneCount];
        for (int k = 0; k < kSceneCount; ++k)
            list[k] = scenes[size_t(k)].get();
        // No music is given, so the sync points that arrive are the ones a test reports itself.
        demo = new RyDemo(nullptr, nullptr, list, &fakeHost);
        WriteSyncFile("sync.rys", names);
        events.clear();
        terminations = 0;
        fakeNow = 0.0;
        ASSERT_FALSE(demo->Load("sync.rys").Failed());
        // Loading logs an L and an R for every scene; they are dropped here so that they don't
        // count as part of the show.
        events.clear();
    }
    void TearDown() override { delete demo; }

    // Reports the named sync points (as the music would, by name), then
    // draws one frame and returns what the scenes saw in it.
    std::string Step(const std::vector<std::string>& reports)
    {
        for (const std::string& name : reports)
            demo->ReportSync(name.c_str());
        // Cleared after the reports and before the frame: the returned text holds what Frame did
        // and nothing from earlier.
        events.clear();
        demo->Frame();
        return events;
    }

    std::vector<std::unique_ptr<RecordingScene>> scenes; // scenes cannot be copied or moved
    RyDemo* demo = nullptr;
};

// One frame of a timeline: the points reported before it and the log it must leave. Inside a
// TEST_F body the plain name Step means the fixture's method, so this type is reached there
// through TimelineCase.
struct Step {
    std::vector<std::string> reports;
    const char* expected;
};

// The controller takes a point's meaning from the loaded record that the running count of reports
// leads to. The steps must therefore report the names in the same order as file lists them.
struct TimelineCase {
    const char* what;
    std::vector<std::string> file;
    std::vector<Step> steps;
};

TEST_F(ControllerTest, TimelineTable)
{
    // Seven cuts lead from scene 0 to scene 7, the last. The eighth has nowhere to go and counts
    // as a point within that scene, hence "S7(1)".
    std::vector<std::string> eightCuts(8, "<scene");
    // In each entry the label comes first, then the file's names, then the frames. For "<scene",
    // "<scene", "x" in one frame the scene goes 0, 1, 2 with the count back at 0, then "x" makes
    // it 1: one Start, "S2(1)", and one drawing.
    const TimelineCase cases[] = {
        {"first frame starts scene 0 once", {},
         {{{}, "S0(0) R0 O0"}, {{}, "R0 O0"}, {{}, "R0 O0"}}},
        {"plain sync points re-run Start with 1, 2, 3", {"a", "b", "c"},
         {{{}, "S0(0) R0 O0"}, {{"a"}, "S0(1) R0 O0"}, {{}, "R0 O0"}, {{"b"}, "S0(2) R0 O0"},
          {{"c"}, "S0(3) R0 O0"}}},
        {"<scene moves on, resets the count and starts before the first render",
         {"x", "cut <scene1 here", "y"},
         {{{}, "S0(0) R0 O0"}, {{"x"}, "S0(1) R0 O0"}, {{"cut <scene1 here"}, "S1(0) R1 O1"},
          {{}, "R1 O1"}, {{"y"}, "S1(1) R1 O1"}}},
        {"a cut then a plain point in one frame: both are handled", {"<scene", "plain"},
         {{{}, "S0(0) R0 O0"}, {{"<scene", "plain"}, "S1(1) R1 O1"}}},
        {"a plain point then a cut in one frame", {"plain", "<scene"},
         {{{}, "S0(0) R0 O0"}, {{"plain", "<scene"}, "S1(0) R1 O1"}}},
        {"two cuts in one frame: the scene between is never started or drawn, later cuts stay in step",
         {"<scene", "<scene", "x", "<scene"},
         {{{}, "S0(0) R0 O0"}, {{"<scene", "<scene", "x"}, "S2(1) R2 O2"}, {{"<scene"}, "S3(0) R3 O3"}}},
        {"endproduct among several in one frame ends the show at once", {"<scene", "endproduct", "<scene"},
         {{{}, "S0(0) R0 O0"}, {{"<scene", "endproduct", "<scene"}, "T"}}},
        {"finish among several in one frame ends the show at once", {"<scene", "finish", "<scene"},
         {{{}, "S0(0) R0 O0"}, {{"<scene", "finish", "<scene"}, "T"}}},
        {"cuts past the last scene in one frame keep the last scene", eightCuts,
         {{{}, "S0(0) R0 O0"}, {eightCuts, "S7(1) R7 O7"}, {{}, "R7 O7"}}},
        {"finish sets the request; the next frame terminates and draws nothing", {"a", "finish"},
         {{{}, "S0(0) R0 O0"}, {{"a"}, "S0(1) R0 O0"}, {{"finish"}, "T"}}},
        {"finish in capitals", {"FINISH"}, {{{}, "S0(0) R0 O0"}, {{"FINISH"}, "T"}}},
        {"finish with a capital first letter", {"Finish"}, {{{}, "S0(0) R0 O0"}, {{"Finish"}, "T"}}},
        {"a name only containing finish is a plain point", {"finished"},
         {{{}, "S0(0) R0 O0"}, {{"finished"}, "S0(1) R0 O0"}}},
        {"endproduct terminates in the frame that handles it", {"<scene", "the endproduct!"},
         {{{}, "S0(0) R0 O0"}, {{"<scene"}, "S1(0) R1 O1"}, {{"the endproduct!"}, "T"}}},
        {"<scene and endproduct match in their own letter case only", {"<SCENE", "ENDPRODUCT"},
         {{{}, "S0(0) R0 O0"}, {{"<SCENE"}, "S0(1) R0 O0"}, {{"ENDPRODUCT"}, "S0(2) R0 O0"}}},
        {"the eighth <scene keeps the last scene", eightCuts,
         {{{}, "S0(0) R0 O0"}, {{"<scene"}, "S1(0) R1 O1"}, {{"<scene"}, "S2(0) R2 O2"},
          {{"<scene"}, "S3(0) R3 O3"}, {{"<scene"}, "S4(0) R4 O4"}, {{"<scene"}, "S5(0) R5 O5"},
          {{"<scene"}, "S6(0) R6 O6"}, {{"<scene"}, "S7(0) R7 O7"}, {{"<scene"}, "S7(1) R7 O7"},
          {{}, "R7 O7"}}},
    };
    for (const TimelineCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh scenes and a fresh controller for each case, so no started flag or sync count
        // carries over from the one before.
        scenes.clear();
        delete demo;
        demo = nullptr;
        Build(c.file);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            EXPECT_EQ(Step(c.steps[i].reports), c.steps[i].expected);
        }
    }
}

TEST_F(ControllerTest, LoadsAndRendersEverySceneOnceInOrder)
{
    // Set up by hand because Build throws away the log of the loading, which is what this test
    // reads.
    for (int k = 0; k < kSceneCount; ++k)
        scenes.push_back(std::make_unique<RecordingScene>(k));
    CScene* list[kSceneCount];
    for (int k = 0; k < kSceneCount; ++k)
        list[k] = scenes[size_t(k)].get();
    demo = new RyDemo(nullptr, nullptr, list, &fakeHost);
    WriteSyncFile("sync.rys", {"a"});
    events.clear();
    // Any clock value but 0 would do: it shows that the load-time render is handed a fixed 0 and
    // not the current time.
    fakeNow = 5.0;
    demo->Load("sync.rys");
    // Each scene is drawn right after its own load, before the next one loads, and without Start
    // or Overlay.
    EXPECT_EQ(events, "L0 R0 L1 R1 L2 R2 L3 R3 L4 R4 L5 R5 L6 R6 L7 R7");
    for (const auto& s : scenes)
        EXPECT_EQ(s->lastRenderTime, 0.0f) << "the load-time render gets time 0";
    EXPECT_EQ(demo->SyncCount(), 1u);
    // An index, not a count: -1 while nothing has been reported, 0 after the first point.
    EXPECT_EQ(demo->FiredSync(), -1);
}

TEST_F(ControllerTest, LeavingASceneClearsItsStartedFlag)
{
    Build({"plain", "<scene", "<scene", "<scene"});
    Step({});
    EXPECT_TRUE(scenes[0]->started);
    Step({"plain"});
    EXPECT_TRUE(scenes[0]->started) << "a plain sync point keeps the scene started";
    Step({"<scene"});
    EXPECT_FALSE(scenes[0]->started);
    EXPECT_TRUE(scenes[1]->started);
    EXPECT_EQ(demo->SceneIndex(), 1);
    EXPECT_EQ(demo->SyncsInScene(), 0);
    // Index of the last record handled: "plain" was 0 and this cut is 1. The two cuts below bring
    // it to 3.
    EXPECT_EQ(demo->CurrentSync(), 1);

    // Two cuts in one frame: both left scenes are cleared, the one passed
    // over was never started.
    Step({"<scene", "<scene"});
    EXPECT_FALSE(scenes[1]->started);
    EXPECT_FALSE(scenes[2]->started);
    EXPECT_EQ(scenes[2]->lastStartTime, -1.0f) << "a scene passed over is never started";
    EXPECT_TRUE(scenes[3]->started);
    EXPECT_EQ(demo->SceneIndex(), 3);
    EXPECT_EQ(demo->CurrentSync(), 3);
}

TEST_F(ControllerTest, FinishCountedBeforeItsRequestStillEndsTheShow)
{
    // The music's thread counts a report before it sets the finish request;
    // a frame in between must not treat "finish" as a plain point.
    Build({"a", "Finish"});
    Step({});
    demo->ResumeReportsAt(2); // both counted, no request set
    // Nothing is reported in this step, so the "T" must come from the name in the file's second
    // record, and the capital F shows that letter case does not matter there.
    EXPECT_EQ(Step({}), "T");
}

TEST_F(ControllerTest, PointsReportedAgainAfterTheMusicMovesAreHandledOnce)
{
    // A late start handles the points at its start time itself; the music,
    // moved there, reports them once more.
    Build({"<scene", "<scene", "plain", "<scene"});
    Step({});
    Step({"<scene", "<scene"});
    ASSERT_EQ(demo->SceneIndex(), 2);
    // Sets the count of reports back to 1 while two records are already handled. The next report
    // only brings it to 2, so nothing is new and the frame just draws; "plain" then makes it 3 and
    // is handled as the third record.
    demo->ResumeReportsAt(1);
    EXPECT_EQ(Step({"<scene"}), "R2 O2") << "the second cut, reported again, is not handled twice";
    EXPECT_EQ(Step({"plain"}), "S2(1) R2 O2");
    EXPECT_EQ(Step({"<scene"}), "S3(0) R3 O3");
}

TEST_F(ControllerTest, ScenesSeeTheClock)
{
    Build({});
    // This value and 13.5 are exact in binary, so the step from the double clock to a scene's
    // float time loses nothing and plain equality holds.
    fakeNow = 12.25;
    Step({});
    EXPECT_EQ(scenes[0]->lastStartTime, 12.25f);
    fakeNow = 13.5;
    Step({});
    EXPECT_EQ(scenes[0]->lastRenderTime, 13.5f);
    EXPECT_EQ(scenes[0]->lastOverlayTime, 13.5f) << "Render and Overlay see the same time";
}

TEST_F(ControllerTest, OnSyncCountsEveryReportAndAnswersFinish)
{
    Build({"a", "finish"});
    char a[] = "a";
    char finish[] = "fInIsH";
    // The answer is 1 for an ordinary point and 0 for the finish, in any letter case. No
    // controller is passed in, yet the checks below find the reports in demo.
    EXPECT_EQ(RyDemo::OnSync(nullptr, a, 0, nullptr), 1);
    EXPECT_FALSE(demo->FinishRequested());
    EXPECT_EQ(RyDemo::OnSync(nullptr, finish, 0, nullptr), 0);
    EXPECT_TRUE(demo->FinishRequested());
    EXPECT_EQ(demo->FiredSync(), 1) << "the finish report also counts";
}

TEST_F(ControllerTest, MoreReportsThanRecordsNameNothing)
{
    // A music layer that reported more points than the file holds must not
    // make the controller read past its records.
    Build({"a"});
    Step({});
    EXPECT_EQ(Step({"a", "extra", "extra"}), "S0(3) R0 O0") << "each report counts; the extra ones name nothing";
}

TEST_F(ControllerTest, FrameLeavesTextureUnitsDisabledAfterStart)
{
    Build({});
    // Switches texturing on in unit 3 beforehand, so that finding it off afterwards is the frame's
    // doing and not the initial state.
    glActiveTextureARB(GL_TEXTURE3);
    glEnable(GL_TEXTURE_2D);
    Step({});
    // glIsEnabled answers for the active unit, and the frame may have selected another, so unit 3
    // is chosen again before asking.
    glActiveTextureARB(GL_TEXTURE3);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "Start is followed by DisableTextureUnits";
}


// The controller keeps when each scene was first started, whatever the scene
// keeps itself, through later points, until the next cut; and it names the
// point that ended the show.
TEST_F(ControllerTest, SceneStartTimeAndTheEndingPoint)
{
    // One frame at clock time now, with the scene and start time expected after it. A cut at 3.0
    // gives 3.0, and a plain point at 4.0 still expects 3.0.
    struct Moment {
        double now;
        std::vector<std::string> reports;
        int scene;
        double startTime;
    };
    const struct {
        const char* what;
        std::vector<std::string> file;
        std::vector<Moment> moments;
        const char* endedBy; // after the last moment; nullptr: still running
    } cases[] = {
        {"the first scene from the first frame, kept through plain points", {"a", "b"},
         {{0.5, {}, 0, 0.5}, {1.0, {"a"}, 0, 0.5}, {2.0, {"b"}, 0, 0.5}}, nullptr},
        {"each cut starts the count again at its frame", {"<scene", "a", "<scene"},
         {{0.0, {}, 0, 0.0}, {3.0, {"<scene"}, 1, 3.0}, {4.0, {"a"}, 1, 3.0}, {7.5, {"<scene"}, 2, 7.5}}, nullptr},
        {"a scene passed over within one frame: the one reached starts there", {"<scene", "<scene"},
         {{0.0, {}, 0, 0.0}, {2.0, {"<scene", "<scene"}, 2, 2.0}}, nullptr},
        {"endproduct is named", {"<scene", "the endproduct!"},
         {{0.0, {}, 0, 0.0}, {1.0, {"<scene", "the endproduct!"}, 1, 0.0}}, "the endproduct!"},
        {"finish reported by the music", {"a", "FINISH"}, {{0.0, {}, 0, 0.0}, {1.0, {"a", "FINISH"}, 0, 0.0}},
         "finish"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scenes.clear();
        delete demo;
        demo = nullptr;
        Build(c.file);
        for (const Moment& m : c.moments) {
            SCOPED_TRACE(m.now);
            fakeNow = m.now;
            Step(m.reports);
            // Once the show has ended the remaining checks are skipped, so the scene and start
            // time written in a case's ending moment are not compared.
            if (terminations > 0)
                break;
            EXPECT_EQ(demo->SceneIndex(), m.scene);
            EXPECT_DOUBLE_EQ(demo->SceneStartTime(), m.startTime);
            EXPECT_EQ(demo->EndingPoint(), nullptr);
        }
        if (c.endedBy) {
            ASSERT_NE(demo->EndingPoint(), nullptr);
            // For an endproduct the whole text of its point is expected. The finish case reports
            // "FINISH" but expects "finish", so there the name is not the spelling in the file.
            EXPECT_STREQ(demo->EndingPoint(), c.endedBy);
        } else {
            EXPECT_EQ(terminations, 0);
        }
        // Back to the loaded state: nothing started, nothing ended.
        demo->Rewind();
        // Checked after every case, so Rewind is tried both on a show still running, with start
        // times up to 7.5, and on one that has ended.
        EXPECT_EQ(demo->EndingPoint(), nullptr);
        EXPECT_DOUBLE_EQ(demo->SceneStartTime(), 0.0);
    }
}

} // namespace
