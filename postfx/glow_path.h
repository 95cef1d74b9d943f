#pragma once

// How the glow composite draws its twenty layers; every path gives the
// same picture. Auto takes the fastest one the GL has.
enum class GlowPath {
    Auto,
    Reference, // twenty additive full-window quads, one blend each
    Combiner,  // fixed-function texture units summing up to eight layers a pass
    Shader,    // one GLSL 1.10 fragment pass with twenty fetches
};

// "auto", "reference", "combiner", "shader".
const char* GlowPathName(GlowPath path);

// The inverse of GlowPathName; false (and *path untouched) for any other text.
bool ParseGlowPath(const char* text, GlowPath* path);
