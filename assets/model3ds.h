#pragma once

#include <lib3ds/types.h>

#include "core/log.h"

class RyDevILTexture;

// A 3DS scene with its cameras, lights, materials and keyframe animation.
// The fields are public so that tests can observe the loader and the clock;
// nothing else in the engine touches them.
class RyModel3DS {
public:
    RyModel3DS();
    ~RyModel3DS();

    RyModel3DS(const RyModel3DS&) = delete;
    RyModel3DS& operator=(const RyModel3DS&) = delete;

    // Reads the file and its material maps. A failure is returned for the
    // show to end with; the model is then empty.
    LoadFailure Load(const char* path);
    // Looks through camera number index of the file's list; an index past the
    // last camera keeps the current one.
    void SelectCamera(int index);
    // Draws the scene through the selected camera, then moves the clock.
    void Render(float time);
    // Moves the clock to time as Render does, without drawing: the same
    // step, wrap and pose, and likewise only once the selected camera has
    // its keyframer nodes.
    void AdvanceClock(float time);
    // Puts the clock back where loading and the first render at time 0
    // left it, for a show that starts over.
    void RewindClock();
    // Draws one keyframer node and its descendants (used by Render).
    void DrawNode(Lib3dsNode* node);

    Lib3dsMatrix viewMatrix;
    const char* cameraName;
    Lib3dsFile* file;
    float frame;
    float aspect;
    float lastTime;
    float framesPerSecond;
    int startFrame;
    int endFrame;
    RyDevILTexture* textures;  // three per material: diffuse, reflection, opacity
    int textureCount;
    unsigned mapFlags;

    static const unsigned kOpacityMap = 0x001;
    static const unsigned kDiffuseMap = 0x010;
    static const unsigned kReflectionMap = 0x100;

private:
    // The selected camera's keyframer nodes; false when either is missing
    // (the clock then stands still).
    bool FindCameraNodes(Lib3dsNode** cameraNode, Lib3dsNode** targetNode);
    void StepClock(float time);
};
