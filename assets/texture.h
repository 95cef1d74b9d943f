#pragma once

#include <cstdint>
#include <string>

// An image file as a mipmapped GL texture, loaded through DevIL.
//
// The flags choose the texture environment that Bind sets up; the model
// loader sets them on its material slots, LoadSphereMap sets sphereMap.
class RyDevILTexture {
public:
    RyDevILTexture();
    ~RyDevILTexture();

    RyDevILTexture(const RyDevILTexture&) = delete;
    RyDevILTexture& operator=(const RyDevILTexture&) = delete;

    // Decodes path, converts it to 8-bit RGBA and builds the GL texture.
    // Failure is logged; the texture then holds whatever ILUT made of the
    // empty image.
    void Load(const char* path);
    // As Load, for a reflection image bound with sphere-map coordinates.
    void LoadSphereMap(const char* path);
    // Activates the recorded unit and binds with the environment the flags
    // choose.
    void Bind();

    bool sphereMap;
    bool decal;
    bool blend;
    unsigned unit;         // GL enum of the unit Bind activates
    unsigned imageName;    // DevIL image, owned
    unsigned textureName;  // GL texture, lives as long as the context

private:
    void Decode(const char* path);

    bool hasImage;
};

// Decodes path into the bound DevIL image (imageName), once its structure
// is checked against the file and its sides are at most maxSide; returns
// why it was not decoded, or empty. A failed decode leaves a fresh empty
// image bound, its name in imageName. Needs no GL.
std::string DecodeCheckedImage(const char* path, uint32_t maxSide, unsigned* imageName);

// Called for every image that is not decoded, after its "ERROR:" line is
// logged, with the path and the reason; nullptr (the start) for none.
void SetImageFailureHook(void (*hook)(const char* path, const char* reason));
