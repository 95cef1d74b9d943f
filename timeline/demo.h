#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "assets/model_draw_path.h"
#include "audio/fsound.h"
#include "timeline/scene.h"
#include "timeline/show_rules.h"
#include "timeline/sync_file.h"

class RyGlowPass;
class RyMusicStream;


// What the controller runs in: where it reads the show's time and whom it
// tells that the show has ended by itself (the runner in use).
class RyDemoHost {
public:
    virtual ~RyDemoHost() {}
    virtual double Now() = 0;
    virtual void EndShow() = 0;
};

// Turns the music's sync points into the show: which scene is current, when
// its Start runs, and the glow-wrapped render of every frame.
class RyDemo {
public:
    // sceneObjects: the eight scenes in show order. Without a host the
    // time is the window's timer and the end is told to no one.
    RyDemo(RyMusicStream* music, RyGlowPass* glow, CScene* const sceneObjects[kSceneCount],
           RyDemoHost* host = nullptr);

    // The folder the music and the scenes' files are read from at Load;
    // kDataFolder until set.
    void SetDataFolder(const std::string& folder) { dataFolder = folder; }
    const std::string& DataFolder() const { return dataFolder; }

    // Opens the music, reads the sync points and loads the scenes; the
    // first failure is returned for the show to end with.
    LoadFailure Load(const char* syncFile);
    // One frame: the timeline steps as Advance does, then the current
    // scene is drawn at the clock's time, glow-wrapped, with its overlay;
    // nothing is drawn when the show ended.
    void Frame();

    // Steps the timeline as a frame would, without drawing: every reported
    // sync point not yet handled is handled and the current scene started
    // when due. False once the show has ended. Used to catch up to a start
    // time.
    bool Advance();

    // Replays a past frame of the current scene without drawing it and
    // without a GL call, so that a late start finds the scene where a full
    // run leaves it: the overlay's key tracks move to the frame's time (they
    // search forward from where they were last evaluated, so they must see
    // every frame's time), and the scene's model clock steps to the frame's
    // time (the clock moves by the time between calls and wraps at its end
    // frame, so it must see the same steps).
    void ReplayFrame(float time);

    // The music has moved to a new position, from which the next point it
    // reports is record number next. Points already handled are not
    // handled again when it reports them once more. Only while the music
    // does not play (no report can arrive).
    void ResumeReportsAt(int32_t next);

    // Back to where Load left the timeline: no point handled, the first
    // scene current and not started, every scene rewound. A seek then
    // catches up from there. Only while the music does not play.
    void Rewind();

    // Reads the sync file again and takes it in place of the current
    // timeline, handing its points to the music. A file that cannot be read
    // leaves everything as it was and its failure is returned. Follow with
    // Rewind and a catch-up: the timeline starts over. Only while the music
    // does not play.
    LoadFailure ReloadSync(const char* syncFile);

    // The path every scene's model draws with from the next frame on, and
    // the one set (Auto at first).
    void SetModelPath(ModelPath path);
    ModelPath ModelsPath() const { return modelPath; }

    // Where time is read and the end is told (live play, export); null for
    // none.
    void SetHost(RyDemoHost* host_) { host = host_; }

    // The audio library's sync callback: runs on the audio thread, touches
    // only the fired counter and the finish request.
    static signed char OnSync(FSOUND_STREAM* stream, void* name, int length, void* userData);

    // What OnSync does for the controller it serves.
    signed char ReportSync(const char* name);

    // True once a "finish" report has been seen.
    bool FinishRequested() const { return finishRequest.load(); }

    // Where the timeline stands.
    int32_t SceneIndex() const { return sceneIndex; }
    int32_t SyncsInScene() const { return syncsInScene; }
    int32_t CurrentSync() const { return currentSync; }
    const CScene& CurrentScene() const { return *scenes[sceneIndex]; }
    // When the current scene was first started since it became current
    // (its first Start's time), whether or not the scene keeps that time
    // itself; 0 before that.
    double SceneStartTime() const { return sceneStartTime; }
    // The name of the point that ended the show, or null while it has not
    // ended by a point.
    const char* EndingPoint() const { return endingPoint; }
    // Reports counted so far, less one (-1 before the first).
    int32_t FiredSync() const { return firedSync.load(); }
    // The sync points read at Load, in file order.
    uint32_t SyncCount() const { return syncCount; }
    const SyncPoint& Point(uint32_t index) const { return syncPoints[index]; }

private:
    // Steps the timeline for one frame; false when the show ended here.
    bool HandleSync();
    // Hands the sync points to the music and its reports to this controller.
    void ListenToMusic();
    // The host's time, and telling it of the end.
    double Now();
    void EndShow();

    std::atomic<int32_t> firedSync;
    int32_t sceneIndex;
    int32_t syncsInScene;
    SyncPoint syncPoints[kMaxSyncPoints];
    uint32_t syncCount;
    int32_t currentSync;
    bool sceneStarted;
    CScene* scenes[kSceneCount];
    std::atomic<bool> finishRequest;
    int32_t lastHandledSync;
    bool sceneStartKnown;
    double sceneStartTime;
    const char* endingPoint;
    RyMusicStream* music;
    RyGlowPass* glow;
    CScene* sceneObjects[kSceneCount];
    RyDemoHost* host;
    std::string dataFolder = kDataFolder;
    ModelPath modelPath = ModelPath::Auto;
};
