/*
 * Draws one model with a flash over it; the model path given at construction is what a derived
 * scene supplies. Overlay evaluates the flash track before drawing with its colour.
 */
#include "scenes/scenes.h"

#include "scenes/scene_common.h"
#include "timeline/show_rules.h"

// Scenes 06 and 07 are built as this one: what they share is defined here.

CModelFlashScene::CModelFlashScene(const char* modelName_) : modelName(modelName_) {}

LoadFailure CModelFlashScene::Load(const char* dataFolder)
{
    ResetStart();
    reflectTexture.Load(DataFile(dataFolder, "reflect.jpg").c_str());
    LoadFailure failure = sceneModel.Load(DataFile(dataFolder, modelName).c_str());
    if (failure.Failed())
        return failure;
    sceneModel.SelectCamera(0);
    FillSceneFlash(flashTrack);
    return LoadFailure::None();
}

void CModelFlashScene::Rewind()
{
    CScene::Rewind();
    flashTrack.Restart();
}

void CModelFlashScene::Start(float time, int)
{
    StartWhiteAndRecord(time);
}

void CModelFlashScene::Render(float time, RyGlowPass*)
{
    RenderModelOnly(sceneModel, time);
}

void CModelFlashScene::AdvanceTracks(float time)
{
    // The track runs on time since startTime, not on the show clock: with startTime 20, a time of
    // 23 evaluates it at 3.
    flashTrack.Evaluate(time - startTime);
}

void CModelFlashScene::Overlay(float time)
{
    AdvanceTracks(time);
    FlashOverlay(flashTrack.current.color);
}

CScene04::CScene04() : CModelFlashScene("scene04/scene_04.3ds") {}
