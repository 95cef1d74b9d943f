#pragma once

#include <lib3ds/mesh.h>

// The corner normals a mesh is lit with, three per face in face order (the
// normal of corner c of face f goes to normals[3f + c]). A corner of a face
// in no smoothing group gets the face's own normal. A corner of a smoothed
// face gets the normalised sum of the normals of every face at its point
// that shares a smoothing group with it, each distinct normal counted once
// (normals whose dot product is within 1e-5 of 1 count as the same), taken
// over the point's faces from the last one back. These are lib3ds's own
// rules and give its results to the bit, but with no limit on the number
// of faces around a point. Every face's points must lie inside the mesh.
void CalculateSmoothedNormals(const Lib3dsMesh& mesh, Lib3dsVector* normals);
