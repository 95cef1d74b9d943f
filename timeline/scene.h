#pragma once

#include "assets/model3ds.h"
#include "assets/texture.h"

class RyGlowPass;

// The base of the eight scenes. The controller knows scenes only through
// these four operations, and the model whose clock a late start moves. No
// virtual destructor: scenes are static objects, never deleted through this
// type.
class CScene {
public:
    virtual void Render(float time, RyGlowPass* glow) = 0;
    virtual void Overlay(float time) = 0;
    // Loads the scene's files from dataFolder (see DataFile); a failure is
    // returned for the show to end with.
    virtual LoadFailure Load(const char* dataFolder) = 0;
    virtual void Start(float time, int syncsInScene) = 0;

    // Moves the overlay's key tracks to time as Overlay does, without a GL
    // call: a catch-up steps through past frames with it, and the software
    // GL would keep what an undrawn overlay queued. Overlay calls it itself,
    // so the two move the tracks alike. Scenes without tracks move nothing.
    virtual void AdvanceTracks(float /*time*/) {}

    // Back to the state loading left: not started, the model's clock and
    // the key tracks' searches at their beginning (a seek replays the show
    // from there). Scenes with key tracks add theirs.
    virtual void Rewind();

    // The model that Render draws (and so whose clock it moves); the
    // inherited one unless the scene draws another.
    virtual RyModel3DS& AnimatedModel() { return model; }

    bool started = false;
    RyDevILTexture texture;
    RyModel3DS model;
    float startTime = 0.0f;

protected:
    // The two start behaviours the scenes share.
    void StartWhiteOnce();
    void StartWhiteAndRecord(float time);
    // What every Load does before anything else.
    void ResetStart();
};
