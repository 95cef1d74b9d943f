#include "assets/model3ds_normals.h"

#include <lib3ds/vector.h>

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

// Scans the normals counted so far one by one up to this many; past it they
// are looked up by direction, so that a point shared by thousands of faces
// costs little more than one shared by ten.
const size_t kLinearScan = 32;
// Cell edge of that lookup. Two unit normals that count as the same lie
// within 0.015 of each other, so they fall into the same or neighbouring
// cells.
const double kCell = 0.02;

float* Vector(const float* v)
{
    // lib3ds's vector helpers take no const but change only their output.
    return const_cast<float*>(v);
}

bool Same(const float* a, const float* b)
{
    // As lib3ds tests it: a float dot product, compared in double.
    return std::fabs(lib3ds_vector_dot(Vector(a), Vector(b)) - 1.0) < 1e-5;
}

// The face normals lib3ds computes are of unit length, or zero, or not
// finite. The last two give a dot product of 0 or NaN with anything, so
// they are never the same as another normal. Any other length is odd.
enum class Kind { Unit, Never, Odd };

Kind KindOf(const float* v)
{
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
        return Kind::Never;
    if (v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f)
        return Kind::Never;
    double length = double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2];
    return std::fabs(length - 1.0) <= 1e-4 ? Kind::Unit : Kind::Odd;
}

int CellOf(float c)
{
    return int(std::floor(double(c) / kCell));
}

uint32_t Key(int x, int y, int z)
{
    // Components of unit normals give cells from -51 to 50.
    return uint32_t(x + 64) | (uint32_t(y + 64) << 7) | (uint32_t(z + 64) << 14);
}

// The distinct normals counted at one point so far.
class Counted {
public:
    void Clear()
    {
        all.clear();
        odd.clear();
        cells.clear();
        indexed = false;
    }

    bool Has(const float* n) const
    {
        Kind kind = KindOf(n);
        if (kind == Kind::Never)
            return false;
        if (!indexed || kind == Kind::Odd) {
            for (const float* c : all)
                if (Same(c, n))
                    return true;
            return false;
        }
        for (const float* c : odd)
            if (Same(c, n))
                return true;
        int x = CellOf(n[0]), y = CellOf(n[1]), z = CellOf(n[2]);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    auto cell = cells.find(Key(x + dx, y + dy, z + dz));
                    if (cell == cells.end())
                        continue;
                    for (const float* c : cell->second)
                        if (Same(c, n))
                            return true;
                }
        return false;
    }

    void Add(const float* n)
    {
        if (KindOf(n) == Kind::Never)
            return; // it can never be found again
        all.push_back(n);
        if (indexed) {
            Index(n);
        } else if (all.size() > kLinearScan) {
            indexed = true;
            for (const float* c : all)
                Index(c);
        }
    }

private:
    void Index(const float* n)
    {
        if (KindOf(n) == Kind::Unit)
            cells[Key(CellOf(n[0]), CellOf(n[1]), CellOf(n[2]))].push_back(n);
        else
            odd.push_back(n);
    }

    std::vector<const float*> all;
    std::vector<const float*> odd;
    std::unordered_map<uint32_t, std::vector<const float*>> cells;
    bool indexed = false;
};

// One point's normal for one set of smoothing groups.
struct Smoothed {
    Lib3dsDword groups;
    Lib3dsVector normal;
    int32_t next; // the point's next entry, or -1
};

} // namespace

void CalculateSmoothedNormals(const Lib3dsMesh& mesh, Lib3dsVector* normals)
{
    const size_t faceCount = mesh.faces;
    const size_t pointCount = mesh.points;
    if (faceCount == 0)
        return;
    const Lib3dsFace* faces = mesh.faceL;

    // The faces at each point, one entry per corner, the last face first.
    std::vector<uint32_t> first(pointCount + 1, 0);
    for (size_t f = 0; f < faceCount; ++f)
        for (int c = 0; c < 3; ++c)
            ++first[faces[f].points[c] + 1];
    for (size_t p = 0; p < pointCount; ++p)
        first[p + 1] += first[p];
    std::vector<uint32_t> around(3 * faceCount);
    std::vector<uint32_t> fill(first.begin() + 1, first.end());
    for (size_t f = 0; f < faceCount; ++f)
        for (int c = 0; c < 3; ++c)
            around[--fill[faces[f].points[c]]] = uint32_t(f);

    // The sum depends only on the point and the face's groups: each pair is
    // summed once.
    std::vector<int32_t> head(pointCount, -1);
    std::vector<Smoothed> done;
    Counted counted;
    for (size_t f = 0; f < faceCount; ++f) {
        const Lib3dsFace& face = faces[f];
        for (int c = 0; c < 3; ++c) {
            float* out = normals[3 * f + size_t(c)];
            if (!face.smoothing) {
                lib3ds_vector_copy(out, Vector(face.normal));
                lib3ds_vector_normalize(out);
                continue;
            }
            const Lib3dsWord point = face.points[c];
            int32_t known = head[point];
            while (known >= 0 && done[size_t(known)].groups != face.smoothing)
                known = done[size_t(known)].next;
            if (known < 0) {
                Smoothed s;
                s.groups = face.smoothing;
                lib3ds_vector_zero(s.normal);
                counted.Clear();
                for (uint32_t i = first[point]; i < first[point + 1]; ++i) {
                    const Lib3dsFace& other = faces[around[i]];
                    if (counted.Has(other.normal) || !(face.smoothing & other.smoothing))
                        continue;
                    lib3ds_vector_add(s.normal, s.normal, Vector(other.normal));
                    counted.Add(other.normal);
                }
                lib3ds_vector_normalize(s.normal);
                s.next = head[point];
                known = int32_t(done.size());
                head[point] = known;
                done.push_back(s);
            }
            lib3ds_vector_copy(out, done[size_t(known)].normal);
        }
    }
}
