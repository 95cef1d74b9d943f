#pragma once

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

// Called for every image that is not decoded, after its "ERROR:" line is
// logged, with the path and the reason; nullptr (the start) for none.
void SetImageFailureHook(void (*hook)(const char* path, const char* reason));
