#pragma once

#include "timeline/scene.h"

// The eight scenes of the show, in show order. Each is defined in its own file.

class CScene00 : public CScene {
public:
    void Render(float time, RyGlowPass* glow) override;
    void Overlay(float time) override;
    bool Load(const char* path) override;
    void Start(float time, int syncsInScene) override;
};

class CScene01 : public CScene {
public:
    void Render(float time, RyGlowPass* glow) override;
    void Overlay(float time) override;
    bool Load(const char* path) override;
    void Start(float time, int syncsInScene) override;
};

class CScene02 : public CScene {
public:
    void Render(float time, RyGlowPass* glow) override;
    void Overlay(float time) override;
    bool Load(const char* path) override;
    void Start(float time, int syncsInScene) override;
};

class CScene03 : public CScene {
public:
    void Render(float time, RyGlowPass* glow) override;
    void Overlay(float time) override;
    bool Load(const char* path) override;
    void Start(float time, int syncsInScene) override;
};

class CScene04 : public CScene {
public:
    void Render(float time, RyGlowPass* glow) override;
    void Overlay(float time) override;
    bool Load(const char* path) override;
    void Start(float time, int syncsInScene) override;
};

class CScene05 : public CScene {
public:
    void Render(float time, RyGlowPass* glow) override;
    void Overlay(float time) override;
    bool Load(const char* path) override;
    void Start(float time, int syncsInScene) override;
};

class CScene06 : public CScene {
public:
    void Render(float time, RyGlowPass* glow) override;
    void Overlay(float time) override;
    bool Load(const char* path) override;
    void Start(float time, int syncsInScene) override;
};

class CScene07 : public CScene {
public:
    void Render(float time, RyGlowPass* glow) override;
    void Overlay(float time) override;
    bool Load(const char* path) override;
    void Start(float time, int syncsInScene) override;
};
