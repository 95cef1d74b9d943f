#pragma once

// Plain float vectors shared by the engine. Vec4 doubles as an RGBA colour.
struct Vec2 {
    float x, y;
};

struct Vec3 {
    float x, y, z;
    Vec3() : x(0.0f), y(0.0f), z(0.0f) {}
    Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

struct Vec4 {
    float r, g, b, a;
    Vec4() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    Vec4(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
};
