#include "assets/check3ds.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

// The walk mirrors how lib3ds 1.3 reads a file: which chunks it descends
// into, which fixed data precede their children, and every count it trusts.
// Whatever lib3ds would read past, index with or loop on unchecked is refused
// here; everything else (unknown chunks included) is skipped by its length.

namespace {

enum : uint16_t {
    kM3dMagic = 0x4D4D, kMlibMagic = 0x3DAA, kCMagic = 0xC23D,
    kMdata = 0x3D3D, kKfdata = 0xB000,
    kAmbientLight = 0x2100, kSolidBgnd = 0x1200, kVGradient = 0x1300,
    kFog = 0x2200, kLayerFog = 0x2302, kDistanceCue = 0x2300,
    kViewportLayout = 0x7001, kDefaultView = 0x3000,
    kMatEntry = 0xAFFF, kNamedObject = 0x4000,
    kTriObject = 0x4100, kDirectLight = 0x4600, kSpotlight = 0x4610, kCamera = 0x4700,
    kPointArray = 0x4110, kPointFlagArray = 0x4111, kFaceArray = 0x4120,
    kMatGroup = 0x4130, kSmoothGroup = 0x4150, kTexVerts = 0x4140,
    kNodeId = 0xB030, kNodeHdr = 0xB010,
    kPosTrack = 0xB020, kRotTrack = 0xB021, kSclTrack = 0xB022, kFovTrack = 0xB023,
    kRollTrack = 0xB024, kColTrack = 0xB025, kMorphTrack = 0xB026, kHotTrack = 0xB027,
    kFallTrack = 0xB028, kHideTrack = 0xB029,
};

const uint16_t kNoParent = 65535;

// lib3ds reads names into 64-byte buffers and gives up on longer ones.
const size_t kNameBuffer = 64;

struct KfNode {
    uint16_t id = 0;
    uint16_t parentId = 0; // lib3ds allocates nodes zeroed: no header means parent 0
    std::string name;
    int parent = -1;
    int next = -1;   // next sibling, as lib3ds links them
    int childs = -1; // first child
};

// Bounds the replay of lib3ds's node insertion; far above what any real
// scene needs (it grows with the square of the node count).
const size_t kMaxReplaySteps = 50000000;

class Checker {
public:
    Checker(const unsigned char* data, size_t size, char* reason, size_t reasonSize)
        : d_(data), n_(size), reason_(reason), reasonSize_(reasonSize)
    {
        if (reasonSize_ > 0)
            reason_[0] = '\0';
    }

    bool Run();

private:
    const unsigned char* d_;
    size_t n_;
    char* reason_;
    size_t reasonSize_;
    std::vector<KfNode> nodes_;
    int rootHead_ = -1;
    size_t insertDepth_ = 0;
    size_t steps_ = 0;
    bool insertLooped_ = false;

    bool Fail(size_t at, const char* format, ...) __attribute__((format(printf, 3, 4)));

    uint16_t U16(size_t at) const { return uint16_t(d_[at] | (d_[at + 1] << 8)); }
    uint32_t U32(size_t at) const
    {
        return uint32_t(d_[at]) | (uint32_t(d_[at + 1]) << 8) | (uint32_t(d_[at + 2]) << 16) |
               (uint32_t(d_[at + 3]) << 24);
    }

    // Calls visit(id, dataBegin, end) for each child chunk in [begin, end).
    // Stops, as lib3ds does, at a chunk whose id is 0.
    template <class Visit> bool Children(size_t begin, size_t end, Visit visit);

    // A NUL-terminated name inside [at, end) that fits lib3ds's buffer of
    // bufferSize bytes; after is set just past the NUL.
    bool Name(size_t at, size_t end, size_t bufferSize, size_t* after, std::string* text = nullptr);

    bool Leaf(uint16_t, size_t, size_t) { return true; }
    bool Container(size_t begin, size_t end);
    bool Prefixed(uint16_t id, size_t begin, size_t end, size_t prefix);
    bool Mdata(size_t begin, size_t end);
    bool Material(size_t begin, size_t end);
    bool NamedObject(size_t begin, size_t end);
    bool TriObject(size_t begin, size_t end);
    bool FaceListParts(uint32_t count, size_t begin, size_t end);
    bool Light(size_t begin, size_t end);
    bool Viewport(uint16_t id, size_t begin, size_t end);
    bool Kfdata(size_t begin, size_t end);
    bool Node(size_t begin, size_t end, uint16_t defaultId);
    bool Track(uint16_t id, size_t begin, size_t end);
    bool NodeHierarchy();
    bool Step();
    void InsertNode(int index);
    int NodeById(uint16_t id);
    int NodeByIdBelow(int node, uint16_t id);
    void RemoveNode(int index);
};

bool Checker::Fail(size_t at, const char* format, ...)
{
    if (reasonSize_ == 0)
        return false;
    int used = snprintf(reason_, reasonSize_, "at byte %zu: ", at);
    if (used < 0 || size_t(used) >= reasonSize_)
        return false;
    va_list args;
    va_start(args, format);
    vsnprintf(reason_ + used, reasonSize_ - size_t(used), format, args);
    va_end(args);
    return false;
}

template <class Visit> bool Checker::Children(size_t begin, size_t end, Visit visit)
{
    size_t at = begin;
    while (at < end) {
        if (end - at < 6)
            return Fail(at, "chunk header does not fit in its parent");
        uint16_t id = U16(at);
        if (id == 0)
            return true;
        uint32_t size = U32(at + 2);
        if (size < 6)
            return Fail(at, "chunk 0x%04X is shorter than its header (%u)", id, size);
        if (size > end - at)
            return Fail(at, "chunk 0x%04X runs past its parent (%u bytes)", id, size);
        if (!visit(id, at + 6, at + size))
            return false;
        at += size;
    }
    return true;
}

bool Checker::Name(size_t at, size_t end, size_t bufferSize, size_t* after, std::string* text)
{
    size_t limit = end - at < bufferSize ? end : at + bufferSize;
    const void* nul = at < limit ? memchr(d_ + at, 0, limit - at) : nullptr;
    if (!nul)
        return Fail(at, "name not terminated within %zu bytes of its chunk", bufferSize);
    size_t length = size_t(static_cast<const unsigned char*>(nul) - (d_ + at));
    if (text)
        text->assign(reinterpret_cast<const char*>(d_ + at), length);
    *after = at + length + 1;
    return true;
}

bool Checker::Container(size_t begin, size_t end)
{
    return Children(begin, end, [this](uint16_t id, size_t b, size_t e) { return Leaf(id, b, e); });
}

bool Checker::Prefixed(uint16_t id, size_t begin, size_t end, size_t prefix)
{
    if (end - begin < prefix)
        return Fail(begin - 6, "chunk 0x%04X too short for its %zu bytes of data", id, prefix);
    return Container(begin + prefix, end);
}

bool Checker::Run()
{
    if (n_ < 6)
        return Fail(0, "file shorter than a chunk header");
    uint16_t id = U16(0);
    uint32_t size = U32(2);
    if (size < 6)
        return Fail(0, "top chunk is shorter than its header (%u)", size);
    if (size > n_)
        return Fail(0, "top chunk (%u bytes) runs past the end of the file (%zu)", size, n_);
    bool ok;
    if (id == kMdata) {
        ok = Mdata(6, size);
    } else if (id == kM3dMagic || id == kMlibMagic || id == kCMagic) {
        ok = Children(6, size, [this](uint16_t child, size_t b, size_t e) {
            if (child == kMdata)
                return Mdata(b, e);
            if (child == kKfdata)
                return Kfdata(b, e);
            return true;
        });
    } else {
        return Fail(0, "not a 3DS file (top chunk 0x%04X)", id);
    }
    return ok && NodeHierarchy();
}

bool Checker::Mdata(size_t begin, size_t end)
{
    return Children(begin, end, [this](uint16_t id, size_t b, size_t e) {
        switch (id) {
        case kAmbientLight:
        case kSolidBgnd:
            return Container(b, e);
        case kVGradient:
            return Prefixed(id, b, e, 4);
        case kFog:
        case kLayerFog:
        case kDistanceCue:
            return Prefixed(id, b, e, 16);
        case kViewportLayout:
        case kDefaultView:
            return Viewport(id, b, e);
        case kMatEntry:
            return Material(b, e);
        case kNamedObject:
            return NamedObject(b, e);
        default:
            return true;
        }
    });
}

bool Checker::Material(size_t begin, size_t end)
{
    return Children(begin, end, [this](uint16_t id, size_t b, size_t e) {
        switch (id) {
        // colours, percentages and maps: each a list of sub-chunks
        case 0xA010: case 0xA020: case 0xA030:
        case 0xA040: case 0xA041: case 0xA050: case 0xA052: case 0xA053: case 0xA084:
        case 0xA200: case 0xA33E: case 0xA33A: case 0xA340: case 0xA210: case 0xA342:
        case 0xA230: case 0xA344: case 0xA204: case 0xA348: case 0xA33C: case 0xA346:
        case 0xA33D: case 0xA34A: case 0xA220: case 0xA34C:
            return Container(b, e);
        default:
            return true;
        }
    });
}

bool Checker::NamedObject(size_t begin, size_t end)
{
    size_t after = 0;
    if (!Name(begin, end, kNameBuffer, &after))
        return false;
    return Children(after, end, [this](uint16_t id, size_t b, size_t e) {
        switch (id) {
        case kTriObject:
            return TriObject(b, e);
        case kDirectLight:
            return Light(b, e);
        case kCamera:
            // position, target, roll, lens
            return Prefixed(id, b, e, 32);
        default:
            return true;
        }
    });
}

bool Checker::Light(size_t begin, size_t end)
{
    if (end - begin < 12)
        return Fail(begin - 6, "light chunk too short for its position");
    return Children(begin + 12, end, [this](uint16_t id, size_t b, size_t e) {
        if (id == kSpotlight)
            // target, hotspot, falloff
            return Prefixed(id, b, e, 20);
        return true;
    });
}

bool Checker::Viewport(uint16_t id, size_t begin, size_t end)
{
    if (id == kViewportLayout)
        return Prefixed(id, begin, end, 14);
    return Container(begin, end);
}

bool Checker::TriObject(size_t begin, size_t end)
{
    // lib3ds keeps the last list of each kind; faces are checked against the
    // points it ends up with, after the whole mesh is read.
    uint32_t points = 0;
    uint32_t faces = 0;
    size_t faceData = 0;
    bool ok = Children(begin, end, [&](uint16_t id, size_t b, size_t e) {
        size_t length = e - b;
        switch (id) {
        case kPointArray:
        case kTexVerts:
        case kPointFlagArray: {
            if (length < 2)
                return Fail(b - 6, "chunk 0x%04X has no count", id);
            uint32_t count = U16(b);
            size_t item = id == kPointArray ? 12 : id == kTexVerts ? 8 : 2;
            if (size_t(count) * item > length - 2)
                return Fail(b - 6, "chunk 0x%04X: %u entries do not fit in %zu bytes", id, count,
                            length - 2);
            if (id == kPointArray)
                points = count;
            return true;
        }
        case kFaceArray: {
            if (length < 2)
                return Fail(b - 6, "face list has no count");
            uint32_t count = U16(b);
            if (size_t(count) * 8 > length - 2)
                return Fail(b - 6, "%u faces do not fit in %zu bytes", count, length - 2);
            faces = count;
            faceData = b + 2;
            if (count == 0)
                return true; // lib3ds reads no sub-chunks of an empty face list
            return FaceListParts(count, faceData + size_t(count) * 8, e);
        }
        default:
            return true;
        }
    });
    if (!ok)
        return false;
    if (faces == 0)
        return true;
    for (uint32_t f = 0; f < faces; ++f) {
        size_t at = faceData + size_t(f) * 8;
        for (int k = 0; k < 3; ++k) {
            uint16_t point = U16(at + 2 * k);
            if (point >= points)
                return Fail(at + 2 * k, "face %u uses point %u of %u", f, point, points);
        }
    }
    return true;
}

// The sub-chunks after a face list of count faces: smoothing groups, one
// per face, and material groups, whose entries must name one of the faces.
bool Checker::FaceListParts(uint32_t count, size_t begin, size_t end)
{
    return Children(begin, end, [&](uint16_t sub, size_t sb, size_t se) {
        if (sub == kSmoothGroup) {
            if (size_t(count) * 4 > se - sb)
                return Fail(sb - 6, "smoothing groups of %u faces do not fit in %zu bytes", count, se - sb);
            return true;
        }
        if (sub == kMatGroup) {
            size_t at = 0;
            if (!Name(sb, se, kNameBuffer, &at))
                return false;
            if (se - at < 2)
                return Fail(sb - 6, "material group has no count");
            uint32_t entries = U16(at);
            at += 2;
            if (size_t(entries) * 2 > se - at)
                return Fail(sb - 6, "material group of %u faces does not fit in %zu bytes", entries, se - at);
            for (uint32_t i = 0; i < entries; ++i) {
                uint16_t face = U16(at + 2 * i);
                if (face >= count)
                    return Fail(at + 2 * i, "material group names face %u of %u", face, count);
            }
            return true;
        }
        return true;
    });
}

bool Checker::Kfdata(size_t begin, size_t end)
{
    uint16_t nodeNumber = 0; // lib3ds numbers the nodes of each keyframer chunk from 0
    return Children(begin, end, [&](uint16_t id, size_t b, size_t e) {
        switch (id) {
        case kViewportLayout:
        case kDefaultView:
            return Viewport(id, b, e);
        case 0xB001: case 0xB002: case 0xB003: case 0xB004:
        case 0xB005: case 0xB006: case 0xB007:
            return Node(b, e, nodeNumber++);
        default:
            return true;
        }
    });
}

bool Checker::Node(size_t begin, size_t end, uint16_t defaultId)
{
    KfNode node;
    node.id = defaultId;
    bool ok = Children(begin, end, [&](uint16_t id, size_t b, size_t e) {
        switch (id) {
        case kNodeId:
            if (e - b < 2)
                return Fail(b - 6, "node id chunk too short");
            node.id = U16(b);
            return true;
        case kNodeHdr: {
            size_t at = 0;
            if (!Name(b, e, kNameBuffer, &at, &node.name))
                return false;
            if (e - at < 6)
                return Fail(b - 6, "node header too short for its flags and parent");
            node.parentId = U16(at + 4);
            return true;
        }
        case kPosTrack: case kRotTrack: case kSclTrack: case kFovTrack: case kRollTrack:
        case kColTrack: case kMorphTrack: case kHotTrack: case kFallTrack: case kHideTrack:
            return Track(id, b, e);
        default:
            return true;
        }
    });
    if (ok)
        nodes_.push_back(node);
    return ok;
}

bool Checker::Track(uint16_t id, size_t begin, size_t end)
{
    // flags, two unused dwords, key count
    if (end - begin < 14)
        return Fail(begin - 6, "track 0x%04X too short for its header", id);
    uint32_t keys = U32(begin + 10);
    size_t at = begin + 14;
    size_t value = 0;
    switch (id) {
    case kPosTrack: case kSclTrack: case kColTrack: value = 12; break;
    case kRotTrack: value = 16; break; // angle and axis
    case kFovTrack: case kRollTrack: case kHotTrack: case kFallTrack: value = 4; break;
    default: value = 0; break; // morph keys carry a name; hide keys nothing
    }
    // A key is at least its frame and flags: refuse counts that cannot fit
    // before walking them, so a huge count costs nothing here.
    if (size_t(keys) > (end - at) / 6)
        return Fail(begin - 6, "track 0x%04X: %u keys do not fit in %zu bytes", id, keys, end - at);
    for (uint32_t k = 0; k < keys; ++k) {
        if (end - at < 6)
            return Fail(at, "track 0x%04X: key %u of %u runs past its chunk", id, k, keys);
        uint16_t flags = U16(at + 4);
        at += 6;
        size_t extra = 0;
        for (int bit = 0; bit < 5; ++bit) // tension, continuity, bias, ease to, ease from
            if (flags & (1u << bit))
                extra += 4;
        if (end - at < extra + value)
            return Fail(at, "track 0x%04X: key %u of %u runs past its chunk", id, k, keys);
        at += extra + value;
        if (id == kMorphTrack) {
            size_t after = 0;
            if (!Name(at, end, kNameBuffer, &after))
                return false;
            at = after;
        }
    }
    return true;
}

// lib3ds_file_insert_node, replayed on ids and names with the same linked
// lists: a node whose parent id leads back to itself makes lib3ds re-insert
// it without end. Every walk is bounded so the replay itself always ends.
bool Checker::Step()
{
    if (++steps_ > kMaxReplaySteps)
        insertLooped_ = true;
    return !insertLooped_;
}

int Checker::NodeByIdBelow(int node, uint16_t id)
{
    for (int p = nodes_[node].childs; p >= 0 && Step(); p = nodes_[p].next) {
        if (nodes_[p].id == id)
            return p;
        int found = NodeByIdBelow(p, id);
        if (found >= 0)
            return found;
    }
    return -1;
}

int Checker::NodeById(uint16_t id)
{
    for (int p = rootHead_; p >= 0 && Step(); p = nodes_[p].next) {
        if (nodes_[p].id == id)
            return p;
        int found = NodeByIdBelow(p, id);
        if (found >= 0)
            return found;
    }
    return -1;
}

void Checker::RemoveNode(int index)
{
    int& head = nodes_[index].parent >= 0 ? nodes_[nodes_[index].parent].childs : rootHead_;
    int p = -1;
    int n = head;
    for (; n >= 0 && Step(); p = n, n = nodes_[n].next)
        if (n == index)
            break;
    if (n != index)
        return;
    if (p < 0)
        head = nodes_[n].next;
    else
        nodes_[p].next = nodes_[n].next;
}

void Checker::InsertNode(int index)
{
    if (insertLooped_)
        return;
    // Each nesting level re-parents another root; deeper than the node count
    // means the same nodes are going round.
    if (++insertDepth_ > nodes_.size() + 1) {
        insertLooped_ = true;
        return;
    }
    int parent = nodes_[index].parentId != kNoParent ? NodeById(nodes_[index].parentId) : -1;
    nodes_[index].parent = parent;
    int& head = parent >= 0 ? nodes_[parent].childs : rootHead_;
    int p = -1;
    for (int n = head; n >= 0 && Step(); p = n, n = nodes_[n].next)
        if (strcmp(nodes_[n].name.c_str(), nodes_[index].name.c_str()) > 0)
            break;
    if (p < 0) {
        nodes_[index].next = head;
        head = index;
    } else {
        nodes_[index].next = nodes_[p].next;
        nodes_[p].next = index;
    }
    uint16_t id = nodes_[index].id;
    if (id != kNoParent) {
        int following = -1;
        for (int n = rootHead_; n >= 0 && Step(); n = following) {
            following = nodes_[n].next;
            if (nodes_[n].parentId == id) {
                RemoveNode(n);
                InsertNode(n);
            }
        }
    }
    --insertDepth_;
}

bool Checker::NodeHierarchy()
{
    for (size_t i = 0; i < nodes_.size() && !insertLooped_; ++i)
        InsertNode(int(i));
    if (insertLooped_)
        return Fail(n_, "keyframer node hierarchy loops on itself");
    return true;
}

} // namespace

bool Check3dsBytes(const unsigned char* data, size_t size, char* reason, size_t reasonSize)
{
    Checker checker(data, size, reason, reasonSize);
    return checker.Run();
}

bool Check3dsFile(const char* path, char* reason, size_t reasonSize)
{
    if (reasonSize > 0)
        reason[0] = '\0';
    FILE* file = fopen(path, "rb");
    if (!file) {
        unsigned error = PlatformLastError();
        PlatformRecordError(error);
        if (reasonSize > 0)
            PlatformErrorText(error, reason, reasonSize);
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    bool readError = ferror(file) != 0;
    unsigned error = PlatformLastError();
    fclose(file);
    if (readError) {
        PlatformRecordError(error);
        if (reasonSize > 0)
            PlatformErrorText(error, reason, reasonSize);
        return false;
    }
    // Walked with room for the whole reason, whatever the caller's room:
    // the fatal message that follows says why.
    char own[512];
    bool ok = Check3dsBytes(bytes.data(), bytes.size(), own, sizeof own);
    if (reasonSize > 0)
        snprintf(reason, reasonSize, "%s", own);
    if (!ok)
        PlatformRecordFailure(own);
    return ok;
}
