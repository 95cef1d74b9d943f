#pragma once

#include <cstdint>

#include "fx/keytrack.h"
#include "scenes/layer_stack.h"

class RyDevILTexture;
class RyModel3DS;
class RyMusicStream;

// What the scenes share: the fixed screen-space view, the full-window quad,
// the blend set-ups, the flash overlay and the way tracks are filled.

// The flash of scenes 01 and 04 to 07 closes on this key time: the float one
// step below the float nearest 19.215, as the show was timed with it.
constexpr float kSceneFlashEnd = 19.214998f;
static_assert(kSceneFlashEnd < 19.215f, "the closing flash key sits below 19.215");


// The music's output level, read once per frame by the layered scenes.
// By default it asks the music stream the application hands over with
// SetSceneMusic at start-up (silence until then); tests and benchmarks give
// a level of their own with SetSceneLevelSource (null goes back to the
// music).
float SceneMusicLevel();
void SetSceneMusic(RyMusicStream* music);
void SetSceneLevelSource(float (*source)());

// gluPerspective(70, 1.0, 0.01f, far) with an identity model-view.
void SetScreenView(double farPlane);

// What every cloud and smoke layer pass starts with: a cleared capture, the
// screen view (far 4000), the multiply blend, only this texture bound, depth
// testing off and a white colour.
void BeginLayers(RyDevILTexture& texture);

// The smoke floor that scenes 02 and 03 share, just below the eye from z 22
// to -10. On the moving axis a corner gives its offset: the sinking set lies
// at its layer's height, the receding set reaches 32 nearer than its far
// edge.
extern const float kFloorSinking[4][3];
extern const float kFloorReceding[4][3];

// And how it ends: blending off, depth testing on, a white colour, then the
// model (which sets its own projection and camera) inside an attribute push
// of the given mask.
void EndLayersWithModel(RyModel3DS& model, float time, unsigned pushMask);

// The blend set-ups; each also enables blending.
void SetMultiplyBlend(); // cloud, smoke and logo layers
void SetInkBlend();      // text
void SetAddBlend();      // flashes

// The quad at z = -1.001 with corners at x, y = +-1; with the fixed view it
// covers the whole window. The textured form gives texture coordinates too.
void DrawFullWindowQuad();
void DrawFullWindowQuadTextured();

// The additive full-window flash in a flash track's colour (its current
// blend, which the scene's AdvanceTracks sets), drawn with the current
// projection.
void DrawFlash(const Vec4& color, bool textured);

// The flash overlay of scenes 01, 04, 05 and 06 (scene 07 uses the far plane
// of the layers and the textured quad).
void FlashOverlay(const Vec4& color, double farPlane = kScreenFarFlash, bool textured = false);

// One key of a fade: all four colour components equal.
struct FadeKey {
    float time;
    float value;
};

// Fills track with keys through one scratch key whose vectors stay zero.
void FillFadeTrack(RyKeyTrack& track, const FadeKey* keys, uint32_t count);

// The four-key flash of scenes 01 and 04 to 07: white at 0, clear from 0.2
// to 19.015, white again from kSceneFlashEnd.
void FillSceneFlash(RyKeyTrack& track);

// The main image of scenes 01, 04, 06 and 07: the model alone on the clear
// colour.
void RenderModelOnly(RyModel3DS& model, float time);
