#include "assets/texture.h"

// Placeholder until the texture loader lands.
RyDevILTexture::RyDevILTexture() {}
RyDevILTexture::~RyDevILTexture() {}
void RyDevILTexture::Load(const char*) {}
void RyDevILTexture::LoadSphereMap(const char*) {}
void RyDevILTexture::Bind() {}
