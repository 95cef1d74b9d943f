/*
 * Builds the assets, scenes, glow pass and music first and the demo that takes their addresses
 * last; destruction runs in reverse, so the demo goes first.
 */
#include "shell/globals.h"

RyDevILTexture scene01Texture;
RyModel3DS scene01Model;
RyLayerDrawer layerDrawer;
CScene00 scene00(&layerDrawer);
CScene01 scene01(&scene01Model, &scene01Texture);
CScene02 scene02(&layerDrawer);
CScene03 scene03(&layerDrawer);
CScene04 scene04;
CScene05 scene05(&layerDrawer);
CScene06 scene06;
CScene07 scene07;
RyGlowPass glowPass;
RyMusicStream musicStream;

// The position is the scene's number.
static CScene* const showScenes[kSceneCount] = {
    &scene00, &scene01, &scene02, &scene03, &scene04, &scene05, &scene06, &scene07,
};
RyDemo demo(&musicStream, &glowPass, showScenes);
