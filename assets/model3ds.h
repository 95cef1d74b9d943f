#pragma once

#include <lib3ds/types.h>

#include <vector>

#include "assets/model_draw_path.h"
#include "core/log.h"

class RyDevILTexture;

// A 3DS scene with its cameras, lights, materials and keyframe animation.
class RyModel3DS {
public:
    RyModel3DS();
    ~RyModel3DS();

    RyModel3DS(const RyModel3DS&) = delete;
    RyModel3DS& operator=(const RyModel3DS&) = delete;

    // Reads the file and its material maps, and builds every mesh's drawing
    // arrays. A failure is returned for the show to end with; the model is
    // then empty.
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
    // Draws every keyframer node at its current pose, as Render does after
    // setting up the camera and lights, through the model's path.
    void DrawNodes();

    // How the meshes are drawn from the next frame on (Auto at first).
    void SetPath(ModelPath path_) { path = path_; }
    ModelPath Path() const { return path; }

    // The loaded file (nullptr before Load). The fast path's arrays are
    // built from its meshes as it loads: later changes to them reach only
    // the reference path.
    Lib3dsFile* File() const { return file; }
    const char* CameraName() const { return cameraName; }
    float Frame() const { return frame; }
    // The time of the last Render or AdvanceClock that moved the clock.
    float LastTime() const { return lastTime; }
    int EndFrame() const { return endFrame; }
    // Which kinds of map any material names (the k...Map bits).
    unsigned MapFlags() const { return mapFlags; }
    // Three slots per material, in material order: diffuse, reflection, opacity.
    int TextureCount() const { return textureCount; }
    const RyDevILTexture& Texture(int slot) const;

    static const unsigned kOpacityMap = 0x001;
    static const unsigned kDiffuseMap = 0x010;
    static const unsigned kReflectionMap = 0x100;

private:
    struct BuiltMesh;

    // Draws one keyframer node and its descendants.
    void DrawNode(Lib3dsNode* node);
    // The selected camera's keyframer nodes; false when either is missing
    // (the clock then stands still).
    bool FindCameraNodes(Lib3dsNode** cameraNode, Lib3dsNode** targetNode);
    void StepClock(float time);
    void BuildMeshes();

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
    ModelPath path = ModelPath::Auto;
    int textureCount;
    unsigned mapFlags;
    // One per mesh of the file, in list order; a mesh's user value is its index.
    std::vector<BuiltMesh> builtMeshes;
};
