#pragma once

#include "assets/model3ds.h"
#include "assets/texture.h"
#include "fx/keytrack.h"
#include "fx/vector_font.h"
#include "scenes/layer_drawer.h"
#include "timeline/scene.h"

// The eight scenes of the show, in show order. Each is defined in its own
// file; what they share is in scene_common. The scenes that draw cloud or
// smoke stacks (00, 02, 03, 05) draw them through the layer drawer they are
// constructed with, which the show owns, as it owns the glow pass.

// Opening: clouds breathing with the music, the logo, three inked words and
// the flash that opens and closes it, all on the show clock.
class CScene00 : public CScene {
public:
    explicit CScene00(RyLayerDrawer* layers) : layers(layers) {}
    void Render(float time, RyGlowPass* glow) override;
    void Overlay(float time) override;
    void AdvanceTracks(float time) override;
    LoadFailure Load(const char* dataFolder) override;
    void Start(float time, int syncsInScene) override;
    void Rewind() override;

    RyKeyTrack line1Fade;
    RyKeyTrack line2Fade;
    RyKeyTrack line3Fade;
    RyDevILTexture cloudTexture;
    RyVectorFont line1;
    RyVectorFont line2;
    RyVectorFont line3;
    RyKeyTrack flashTrack;
    RyDevILTexture logoTexture;
    RyLayerDrawer* layers;
};

// A model owned by the application, opened and closed by the flash; the
// reflection image beside it is loaded with it.
class CScene01 : public CScene {
public:
    CScene01(RyModel3DS* model, RyDevILTexture* texture);
    void Render(float time, RyGlowPass* glow) override;
    void Overlay(float time) override;
    void AdvanceTracks(float time) override;
    LoadFailure Load(const char* dataFolder) override;
    void Start(float time, int syncsInScene) override;
    void Rewind() override;
    RyModel3DS& AnimatedModel() override;

    RyKeyTrack flashTrack;
    RyModel3DS* model;
    RyDevILTexture* texture;
};

// A smoke floor below the eye, then the model; no overlay.
class CScene02 : public CScene {
public:
    explicit CScene02(RyLayerDrawer* layers) : layers(layers) {}
    void Render(float time, RyGlowPass* glow) override;
    void Overlay(float time) override;
    LoadFailure Load(const char* dataFolder) override;
    void Start(float time, int syncsInScene) override;
    RyModel3DS& AnimatedModel() override { return sceneModel; }

    RyModel3DS sceneModel;
    RyDevILTexture smokeTexture;
    RyLayerDrawer* layers;
};

// A smoke floor, then the inherited model; no overlay.
class CScene03 : public CScene {
public:
    explicit CScene03(RyLayerDrawer* layers) : layers(layers) {}
    void Render(float time, RyGlowPass* glow) override;
    void Overlay(float time) override;
    LoadFailure Load(const char* dataFolder) override;
    void Start(float time, int syncsInScene) override;

    RyDevILTexture smokeTexture;
    RyDevILTexture logoTexture;
    RyLayerDrawer* layers;
};

// The model alone, opened and closed by the flash: scenes 04, 06 and 07,
// which differ only in the model they play (and 07 in its flash's view).
class CModelFlashScene : public CScene {
public:
    void Render(float time, RyGlowPass* glow) override;
    void Overlay(float time) override;
    void AdvanceTracks(float time) override;
    LoadFailure Load(const char* dataFolder) override;
    void Start(float time, int syncsInScene) override;
    void Rewind() override;
    RyModel3DS& AnimatedModel() override { return sceneModel; }

    RyKeyTrack flashTrack;
    RyModel3DS sceneModel;
    RyDevILTexture reflectTexture;

protected:
    // modelName: the scene's 3DS file in the data folder, which Load opens.
    explicit CModelFlashScene(const char* modelName);

private:
    const char* modelName;
};

class CScene04 : public CModelFlashScene {
public:
    CScene04();
};

// A far wall of clouds, then the model; opened and closed by the flash.
class CScene05 : public CScene {
public:
    explicit CScene05(RyLayerDrawer* layers) : layers(layers) {}
    void Render(float time, RyGlowPass* glow) override;
    void Overlay(float time) override;
    void AdvanceTracks(float time) override;
    LoadFailure Load(const char* dataFolder) override;
    void Start(float time, int syncsInScene) override;
    void Rewind() override;
    RyModel3DS& AnimatedModel() override { return sceneModel; }

    RyKeyTrack flashTrack;
    RyModel3DS sceneModel;
    RyDevILTexture reflectTexture;
    RyDevILTexture cloudTexture;
    RyLayerDrawer* layers;
};

// Built as scene 04 on another model.
class CScene06 : public CModelFlashScene {
public:
    CScene06();
};

// Built as scene 04 on another model; its flash uses the far plane 4000.
class CScene07 : public CModelFlashScene {
public:
    CScene07();
    void Overlay(float time) override;
};
