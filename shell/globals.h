#pragma once

#include "assets/model3ds.h"
#include "assets/texture.h"
#include "audio/music_stream.h"
#include "postfx/glow_pass.h"
#include "scenes/scenes.h"
#include "timeline/demo.h"

// The show's long-lived objects. They are defined together in globals.cpp,
// in this order, because C++ orders construction only within one file.
extern RyDevILTexture scene01Texture;
extern RyModel3DS scene01Model;
extern RyLayerDrawer layerDrawer;
extern CScene00 scene00;
extern CScene01 scene01;
extern CScene02 scene02;
extern CScene03 scene03;
extern CScene04 scene04;
extern CScene05 scene05;
extern CScene06 scene06;
extern CScene07 scene07;
extern RyGlowPass glowPass;
extern RyMusicStream musicStream;
extern RyDemo demo;
