#pragma once

// A 3DS scene with its cameras, lights, materials and keyframe animation.
class RyModel3DS {
public:
    RyModel3DS();
    ~RyModel3DS();

    void Load(const char* path);
    void SelectCamera(int index);
    void Render(float time);
};
