#pragma once

// An image file as a mipmapped GL texture, loaded through DevIL.
class RyDevILTexture {
public:
    RyDevILTexture();
    ~RyDevILTexture();

    void Load(const char* path);
    void LoadSphereMap(const char* path);
    void Bind();
};
