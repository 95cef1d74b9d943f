#pragma once

// How models draw their meshes; both ways give the same picture. Reference
// builds every mesh's arrays from the 3DS data on every frame, as the
// model's drawing was first written; Auto draws from arrays built once when
// the model loads.
enum class ModelPath {
    Auto,
    Reference,
};

// "auto", "reference".
const char* ModelPathName(ModelPath path);

// The inverse of ModelPathName; false (and *path untouched) for any other text.
bool ParseModelPath(const char* text, ModelPath* path);
