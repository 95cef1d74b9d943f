#include "timeline/demo.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/music_stream.h"
#include "common/texture_units.h"
#include "core/gl_check.h"
#include "core/log.h"
#include "core/window.h"
#include "platform/platform.h"
#include "postfx/glow_pass.h"

namespace {

// The controller whose OnSync the music calls (the callback has no user data).
std::atomic<RyDemo*> activeDemo{nullptr};


} // namespace

RyDemo::RyDemo(RyMusicStream* music_, RyGlowPass* glow_, CScene* const sceneObjects_[kSceneCount],
               RyDemoHost* host_)
    : firedSync(-1), sceneIndex(0), syncsInScene(0), syncPoints(), syncCount(0), currentSync(0),
      sceneStarted(false), scenes(), finishRequest(false), lastHandledSync(-1), sceneStartKnown(false),
      sceneStartTime(0.0), endingPoint(nullptr), music(music_),
      glow(glow_), host(host_)
{
    for (int k = 0; k < kSceneCount; ++k)
        sceneObjects[k] = sceneObjects_[k];
}

LoadFailure RyDemo::Load(const char* syncFile)
{
    // Tests build a controller without music or glow pass; the show always
    // has both.
    if (music) {
        LoadFailure failure = music->Open(DataFile(dataFolder, kMusicFileName).c_str(), FSOUND_OUTPUT_DSOUND);
        if (failure.Failed())
            return failure;
        music->SetTime(0.0f);
    }
    if (glow)
        glow->Create();
    CHECK_GL_STEP("glow set-up");

    SyncFileStatus status = ReadSyncFile(syncFile, syncPoints, &syncCount);
    if (status != SyncFileStatus::Ok)
        return LoadFailure::Because(SyncFileError(status), syncFile);
    ListenToMusic();

    for (int k = 0; k < kSceneCount; ++k) {
        CScene* scene = sceneObjects[k];
        LoadFailure failure = scene->Load(dataFolder.c_str());
        if (failure.Failed())
            return failure;
        CHECK_GL_STEP("scene %02d load", k);
        scenes[k] = scene;
        // One render at time 0 while loading, so every scene's first real
        // frame finds its GL objects made; the image is never shown.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        if (glow)
            glow->BeginCapture();
        scene->Render(0.0f, glow);
        if (glow)
            glow->EndCapture();
        glPopAttrib();
        CHECK_GL_STEP("scene %02d render while loading", k);
    }
    return LoadFailure::None();
}

void RyDemo::SetModelPath(ModelPath path)
{
    modelPath = path;
    for (CScene* scene : sceneObjects)
        scene->AnimatedModel().SetPath(path);
}

double RyDemo::Now()
{
    return host ? host->Now() : WindowGetTime();
}

void RyDemo::EndShow()
{
    if (host)
        host->EndShow();
}

void RyDemo::ListenToMusic()
{
    activeDemo.store(this);
    if (music) {
        for (uint32_t i = 0; i < syncCount; ++i)
            music->AddSyncPoint(syncPoints[i].offset, syncPoints[i].name);
        music->SetSyncCallback(OnSync);
    }
}

void RyDemo::Rewind()
{
    firedSync.store(-1);
    finishRequest.store(false);
    lastHandledSync = -1;
    sceneIndex = 0;
    syncsInScene = 0;
    currentSync = 0;
    sceneStarted = false;
    sceneStartKnown = false;
    sceneStartTime = 0.0;
    endingPoint = nullptr;
    for (CScene* scene : scenes)
        if (scene)
            scene->Rewind();
}

LoadFailure RyDemo::ReloadSync(const char* syncFile)
{
    // Read aside first: a file that cannot be read changes nothing.
    std::vector<SyncPoint> read(kMaxSyncPoints);
    uint32_t count = 0;
    SyncFileStatus status = ReadSyncFile(syncFile, read.data(), &count);
    if (status != SyncFileStatus::Ok)
        return LoadFailure::Because(SyncFileError(status), syncFile);
    std::copy(read.begin(), read.begin() + count, syncPoints);
    syncCount = count;
    if (music)
        music->ClearSyncPoints();
    ListenToMusic();
    return LoadFailure::None();
}

bool RyDemo::HandleSync()
{
    // Every point reported since the last frame, in order: at a low frame
    // rate several fire between two frames, and each cut must move on one
    // scene or every later cut shows the wrong scene.
    int32_t fired = firedSync.load();
    while (lastHandledSync < fired) {
        int32_t index = lastHandledSync + 1;
        lastHandledSync = index;
        currentSync = index;
        syncsInScene += 1;
        sceneStarted = false;
        // A report without a record (more reports than records) names nothing.
        const char* name = (index >= 0 && uint32_t(index) < syncCount) ? syncPoints[index].name : "";
        // "finish" is also caught here: its report may be counted before
        // OnSync has set the request.
        if (EndsShow(name)) {
            endingPoint = name;
            EndShow();
            return false;
        }
        if (IsSceneCut(name)) {
            // Past the last scene the show stays where it is: the cut then
            // counts as a plain sync point. A scene passed over within one
            // frame is never started.
            if (sceneIndex + 1 < kSceneCount) {
                scenes[sceneIndex]->started = false;
                sceneIndex += 1;
                syncsInScene = 0;
                sceneStartKnown = false;
                sceneStartTime = 0.0;
            }
        }
    }
    if (!sceneStarted) {
        sceneStarted = true;
        float t0 = float(Now());
        if (!sceneStartKnown) {
            sceneStartKnown = true;
            sceneStartTime = t0;
        }
        scenes[sceneIndex]->Start(t0, syncsInScene);
        DisableTextureUnits();
    }
    return true;
}

bool RyDemo::Advance()
{
    if (finishRequest.load()) {
        endingPoint = kFinishName;
        EndShow();
        return false;
    }
    return HandleSync();
}

void RyDemo::ReplayFrame(float time)
{
    // No GL call: the software GL keeps work queued by every undrawn
    // overlay, so a catch-up through many frames (each seek, each reload)
    // grew its memory. What the overlay moves, its key tracks, moves alike.
    CScene* scene = scenes[sceneIndex];
    scene->AdvanceTracks(time);
    scene->AnimatedModel().AdvanceClock(time);
}

void RyDemo::ResumeReportsAt(int32_t next)
{
    firedSync.store(next - 1);
}

void RyDemo::Frame()
{
    if (finishRequest.load()) {
        endingPoint = kFinishName;
        EndShow();
        return;
    }
    // Cleared before the timeline steps: a scene's Start sets the clear
    // colour for the frames after its first. A composite that writes every
    // pixel of the window makes the colour clear a wasted pass.
    glEnable(GL_DEPTH_TEST);
    GLbitfield clear = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    if (!glow || !glow->WritesWholeWindow())
        clear |= GL_COLOR_BUFFER_BIT;
    glClear(clear);
    CHECK_GL_STEP("frame clear");
    if (!HandleSync())
        return;
    CHECK_GL_STEP("scene %02d start", sceneIndex);

    CScene* scene = scenes[sceneIndex];
    glPushAttrib(GL_ALL_ATTRIB_BITS); // outer: undoes the composite's and overlay's state
    float t = float(Now());
    glPushAttrib(GL_ALL_ATTRIB_BITS); // inner: undoes the scene render's state
    if (glow)
        glow->BeginCapture();
    CHECK_GL_STEP("glow capture");
    scene->Render(t, glow);
    CHECK_GL_STEP("scene %02d render", sceneIndex);
    if (glow)
        glow->EndCapture();
    glPopAttrib();
    CHECK_GL_STEP("glow capture end");
    if (glow)
        glow->Composite();
    CHECK_GL_STEP("glow composite");
    scene->Overlay(t);
    glPopAttrib();
    CHECK_GL_STEP("scene %02d overlay", sceneIndex);
}

signed char RyDemo::ReportSync(const char* name)
{
    firedSync.fetch_add(1);
    if (IsFinish(name)) {
        finishRequest.store(true);
        return 0;
    }
    return 1;
}

signed char RyDemo::OnSync(FSOUND_STREAM*, void* name, int, void*)
{
    RyDemo* demo = activeDemo.load();
    if (!demo)
        return 1;
    return demo->ReportSync(static_cast<const char*>(name));
}
