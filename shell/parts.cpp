/*
 * Cuts a run of frames into numbered parts, writes and reads the one-line record a part carries,
 * and decides whether a set of parts makes up the whole run. PartSpan is the shared rule:
 * ParsePartTag recomputes it to test a record, and CheckParts leans on that when it walks the
 * parts in frame order. DataIdentity hashes the show's data, so that parts made from different
 * data can be told apart. An empty string means success from CheckParts but failure from
 * DataIdentity.
 */
#include "shell/parts.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>

#include "common/decimal.h"
#include "common/printable.h"
#include "timeline/show_rules.h"

const char* const kEncoderPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                       "medium",    "slow",      "slower",   "veryslow", "placebo"};
const int kEncoderPresetCount = int(sizeof kEncoderPresets / sizeof kEncoderPresets[0]);

bool IsEncoderPreset(const std::string& name)
{
    // The match is exact and case-sensitive, so "Fast" and an empty name are both refused.
    return std::find(kEncoderPresets, kEncoderPresets + kEncoderPresetCount, name) !=
           kEncoderPresets + kEncoderPresetCount;
}

// Both ends are floors of the same formula, so part k ends exactly where part k + 1 begins and no
// frame is lost or doubled. With 100 frames in 3 parts the cuts fall at 0, 33, 66 and 100, giving
// 33, 33 and 34 frames. With fewer frames than parts some spans are empty. An impossible k, n or
// frame count gives a span of 0 frames.
FrameSpan PartSpan(int64_t first, int64_t frames, int k, int n)
{
    FrameSpan span;
    if (n <= 0 || k < 1 || k > n || frames <= 0)
        return span;
    // Widened to 64 bits before multiplying: k times a long frame count can pass the range of int.
    int64_t from = (int64_t(k) - 1) * frames / n;
    int64_t to = int64_t(k) * frames / n;
    span.first = first + from;
    span.count = to - from;
    return span;
}

std::string FramesText(int64_t first, int64_t count)
{
    // Needs a count of at least 1; the last frame is first + count - 1, so 12 and 88 give "12-99".
    char text[64];
    if (count == 1)
        snprintf(text, sizeof text, "%" PRId64, first);
    else
        snprintf(text, sizeof text, "%" PRId64 "-%" PRId64, first, first + count - 1);
    return text;
}

const char kPartTagKey[] = "vorlix-part";

// The field names and separators must stay in step with ParsePartTag. It splits at "; ", so
// encoder, paths and data must not contain that pair of characters.
std::string PartTagText(const PartTag& t)
{
    // Room for all nine numbers at their longest, 180 characters. The three texts are appended
    // afterwards, so their length has no limit here.
    char numbers[200];
    snprintf(numbers, sizeof numbers,
             "part=%d/%d; first=%" PRId64 "; count=%" PRId64 "; range=%" PRId64 "+%" PRId64
             "; fps=%d; size=%dx%d",
             t.k, t.n, t.first, t.count, t.rangeFirst, t.rangeFrames, t.fps, t.width, t.height);
    return std::string(numbers) + "; encoder=" + t.encoder + "; paths=" + t.paths + "; data=" + t.data;
}

namespace {

bool Whole(const std::string& text, int64_t* out)
{
    // The upper bound is INT64_MAX, so the cast back to a signed number keeps its value.
    uint64_t v = 0;
    if (!ParseWhole(text.c_str(), 0, uint64_t(INT64_MAX), &v))
        return false;
    *out = int64_t(v);
    return true;
}

bool SmallWhole(const std::string& text, int* out)
{
    int64_t v = 0;
    if (!Whole(text, &v) || v > 1000000)
        return false;
    *out = int(v);
    return true;
}

// "a<sep>b" into two wholes.
bool Pair(const std::string& text, char sep, int64_t* a, int64_t* b)
{
    // Splits at the first separator. The first number may already be written when the second one
    // fails, so callers must drop both on false.
    size_t at = text.find(sep);
    return at != std::string::npos && Whole(text.substr(0, at), a) && Whole(text.substr(at + 1), b);
}

} // namespace

// Splits the text into named fields, then converts and cross-checks them. Fields may come in a
// different order and unknown ones are ignored, but each known one must be there. The caller's tag
// is written only after every check has passed.
bool ParsePartTag(const std::string& text, PartTag* tag)
{
    std::map<std::string, std::string> fields;
    size_t at = 0;
    // The bound includes text.size() so that a trailing "; " yields one last empty field, which is
    // refused for having no '='. Empty text is refused the same way.
    while (at <= text.size()) {
        size_t end = text.find("; ", at);
        std::string field = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        size_t eq = field.find('=');
        // The first '=' ends the name, so a value may itself contain one. The emplace fails on a
        // repeated name, which refuses the record instead of picking one of the two values.
        if (eq == std::string::npos || !fields.emplace(field.substr(0, eq), field.substr(eq + 1)).second)
            return false;
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    for (const char* key : {"part", "first", "count", "range", "fps", "size", "encoder", "paths", "data"})
        if (!fields.count(key))
            return false;
    PartTag t;
    int64_t k = 0, n = 0, w = 0, h = 0;
    // The limit on n, which also bounds k, makes the narrowing to int below lossless.
    if (!Pair(fields["part"], '/', &k, &n) || n < 1 || n > 1000000 || k < 1 || k > n)
        return false;
    t.k = int(k);
    t.n = int(n);
    if (!Whole(fields["first"], &t.first) || !Whole(fields["count"], &t.count) ||
        !Pair(fields["range"], '+', &t.rangeFirst, &t.rangeFrames) || !SmallWhole(fields["fps"], &t.fps) ||
        !Pair(fields["size"], 'x', &w, &h) || w > 100000 || h > 100000)
        return false;
    t.width = int(w);
    t.height = int(h);
    t.encoder = fields["encoder"];
    t.paths = fields["paths"];
    t.data = fields["data"];
    // The part's frames are the ones its place in the split gives.
    FrameSpan span = PartSpan(t.rangeFirst, t.rangeFrames, t.k, t.n);
    // A record whose numbers are well formed but disagree with its own split is refused, and so is
    // an empty part.
    if (t.count < 1 || span.first != t.first || span.count != t.count || t.fps < 1)
        return false;
    *tag = t;
    return true;
}

std::string DataIdentity(const std::string& dataFolder, std::string* why)
{
    // FNV-1a over each file's length and bytes, in a fixed order.
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    // The order of the two names is part of the identity: swapping them would change the hash of
    // unchanged data, and parts already made would no longer match new ones.
    for (const char* name : {kSyncFileName, kMusicFileName}) {
        const std::string path = DataFile(dataFolder, name);
        FILE* file = fopen(path.c_str(), "rb");
        if (!file) {
            *why = "cannot read " + Printable(path) + ": " + strerror(errno);
            return "";
        }
        std::vector<unsigned char> buffer(1 << 16);
        uint64_t length = 0;
        size_t got;
        while ((got = fread(buffer.data(), 1, buffer.size(), file)) > 0) {
            for (size_t i = 0; i < got; ++i)
                mix(buffer[i]);
            length += got;
        }
        // fread returns 0 both at the end and on an error, so ferror must tell them apart, and
        // before the file is closed. Without it a half-read file would get a hash of its own.
        bool failed = ferror(file) != 0;
        fclose(file);
        if (failed) {
            *why = "cannot read " + Printable(path);
            return "";
        }
        // The length, low byte first on every machine, marks where a file ends. Without it, bytes
        // moved from the end of one file to the start of the next would hash alike.
        for (int i = 0; i < 8; ++i)
            mix((unsigned char)(length >> (8 * i)));
    }
    char text[17];
    snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

namespace {

std::string Named(const PartFile& part)
{
    char k[40];
    snprintf(k, sizeof k, "part %d/%d", part.tag.k, part.tag.n);
    return std::string(k) + " (" + Printable(part.path) + ")";
}

std::string SizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

// Judges each file alone first, then all against one, then how they meet; the first problem found
// is returned. The parts' k and n are not compared: for 100 frames, parts 1/2, 3/4 and 4/4 hold
// 0-49, 50-74 and 75-99 and are accepted.
std::string CheckParts(std::vector<PartFile>* parts)
{
    if (parts->empty())
        return "no parts to join";
    for (const PartFile& part : *parts) {
        if (!part.unreadable.empty())
            return Printable(part.path) + " cannot be read as a video: " + part.unreadable;
        if (!part.tagged)
            return Printable(part.path) + " is not a part of a split export (it holds no part record)";
        if (part.frames != part.tag.count)
            return Named(part) + " is cut short or damaged: it holds " + std::to_string(part.frames) + " of its " +
                   std::to_string(part.tag.count) + " frames";
        if (part.width != part.tag.width || part.height != part.tag.height)
            return Named(part) + " holds pictures of " + SizeText(part.width, part.height) + ", not the " +
                   SizeText(part.tag.width, part.tag.height) + " it records";
    }
    // Sorted only once every file is known to hold a record, since the key comes from it. The
    // references taken below point into the vector, so it must not be reordered after this.
    std::stable_sort(parts->begin(), parts->end(),
                     [](const PartFile& a, const PartFile& b) { return a.tag.first < b.tag.first; });
    // Every part is held to the first one's settings.
    const PartFile& one = parts->front();
    const PartTag& a = one.tag;
    for (const PartFile& part : *parts) {
        const PartTag& b = part.tag;
        if (b.data != a.data)
            return Named(part) + " was made from other data than " + Named(one);
        if (b.width != a.width || b.height != a.height)
            return Named(part) + " has another size (" + SizeText(b.width, b.height) + ", not " +
                   SizeText(a.width, a.height) + ")";
        if (b.fps != a.fps)
            return Named(part) + " has another frame rate (" + std::to_string(b.fps) + " fps, not " +
                   std::to_string(a.fps) + ")";
        if (b.rangeFirst != a.rangeFirst || b.rangeFrames != a.rangeFrames)
            return Named(part) + " belongs to another range (frames " + FramesText(b.rangeFirst, b.rangeFrames) +
                   ", not " + FramesText(a.rangeFirst, a.rangeFrames) + ")";
        if (b.encoder != a.encoder)
            return Named(part) + " was encoded otherwise (" + b.encoder + ", not " + a.encoder + ")";
        if (b.paths != a.paths)
            return Named(part) + " was drawn otherwise (" + b.paths + ", not " + a.paths + ")";
    }
    // In frame order the parts must meet end to start, from the range's
    // first frame to its last.
    int64_t next = a.rangeFirst;
    // Still null at the first part, but a record accepted by ParsePartTag cannot start before its
    // range, so the overlap branch is first reachable at the second part.
    const PartFile* previous = nullptr;
    for (const PartFile& part : *parts) {
        const PartTag& t = part.tag;
        // The overlap stops at whichever comes first, next or this part's end. With next at 100, a
        // part of 50 frames from 80 reports 80-99, and one of 10 frames reports 80-89.
        if (t.first < next)
            return "frames " + FramesText(t.first, std::min(next, t.first + t.count) - t.first) +
                   " are there twice: in " + Named(*previous) + " and " + Named(part);
        if (t.first > next)
            return "frames " + FramesText(next, t.first - next) + " are missing";
        next = t.first + t.count;
        previous = &part;
    }
    // The loop finds gaps before a part; a missing tail has no part after it and shows up only
    // here.
    const int64_t end = a.rangeFirst + a.rangeFrames;
    if (next < end)
        return "frames " + FramesText(next, end - next) + " are missing";
    return "";
}
