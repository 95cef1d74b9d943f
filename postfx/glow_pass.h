#pragma once

// Captures each scene render offscreen and composites it back as the glow.
class RyGlowPass {
public:
    RyGlowPass();

    void Create();
    void BeginCapture();
    void EndCapture();
    void Composite();
};
