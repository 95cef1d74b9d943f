#pragma once

// How the cloud and smoke stacks are drawn; every path gives the same
// picture. Auto takes the shader where the GL has GLSL.
enum class LayerPath {
    Auto,
    Reference, // one multiplied quad per layer, blended in turn
    Shader,    // one GLSL 1.10 pass: each pixel's ray meets every layer
};

// "auto", "reference", "shader".
const char* LayerPathName(LayerPath path);

// The inverse of LayerPathName; false (and *path untouched) for any other text.
bool ParseLayerPath(const char* text, LayerPath* path);
