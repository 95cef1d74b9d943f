#include "tools/sync_timeline.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vorbis/vorbisfile.h>

#include "common/decimal.h"
#include "common/printable.h"
#include "platform/platform.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Where the line's comment starts: the first '#' at its start or after a
// blank; npos when it has none. A '#' inside a word is text.
size_t CommentStart(const std::string& line)
{
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || IsBlank(line[i - 1])))
            return i;
    return std::string::npos;
}

// Reads "NUMBER UNIT" and converts to sample frames at rate.
bool ParseTime(const std::string& token, uint32_t rate, uint32_t* frames, std::string* fault)
{
    size_t i = 0;
    while (i < token.size() && (std::isdigit(static_cast<unsigned char>(token[i])) || token[i] == '.'))
        ++i;
    std::string number = token.substr(0, i);
    std::string unit = token.substr(i);
    double value = 0.0;
    if (!ParseDecimal(number, &value)) {
        *fault = "bad time '" + Printable(token) + "'";
        return false;
    }
    double samples;
    if (unit == "s") {
        samples = value * rate;
    } else if (unit == "ms") {
        samples = value * rate / 1000.0;
    } else if (unit == kSampleUnit) {
        if (number.find('.') != std::string::npos) {
            *fault = "a time in samples must be whole: '" + Printable(token) + "'";
            return false;
        }
        samples = value;
    } else if (unit.empty()) {
        *fault = "time '" + Printable(token) + "' has no unit (use s, ms or smp)";
        return false;
    } else {
        *fault = "unknown unit '" + Printable(unit) + "' (use s, ms or smp)";
        return false;
    }
    samples = std::floor(samples + 0.5);
    if (samples > 4294967295.0) {
        *fault = "time '" + Printable(token) + "' is past the largest offset";
        return false;
    }
    *frames = static_cast<uint32_t>(samples);
    return true;
}

// A time as its line wrote it; sample frames get their seconds beside them.
std::string AsWritten(const std::string& token, uint32_t frames, uint32_t rate)
{
    std::string text = "'" + Printable(token) + "'";
    const size_t unit = std::strlen(kSampleUnit);
    if (token.size() > unit && token.compare(token.size() - unit, unit, kSampleUnit) == 0 && rate > 0) {
        char seconds[48];
        std::snprintf(seconds, sizeof seconds, " (%.3f s at %u Hz)", frames / double(rate), rate);
        text += seconds;
    }
    return text;
}

// Notepad and other editors may begin UTF-8 text with a byte-order mark.
const char kUtf8Bom[] = "\xEF\xBB\xBF";

} // namespace

std::string HashInName(const std::string& name)
{
    size_t hash = name.find('#');
    if (hash == std::string::npos)
        return "";
    std::string quoted = "the name \"" + Printable(name) + "\" ";
    size_t comment = CommentStart(name);
    if (comment == std::string::npos)
        return quoted + "holds a '#' inside a word, which stays in the name (a '#' after a blank starts a comment)";
    return quoted + "holds a '#' after a blank, which a timeline reads as the start of a comment: compiled "
                    "again from its line it would be \"" + Printable(Trim(name.substr(0, comment))) + "\"";
}

bool ParseTimeline(const std::string& text, const std::string& fileName,
                   std::vector<SyncPoint>* points, std::string* error, uint32_t rate,
                   std::vector<std::string>* warnings, std::vector<TimelineSource>* sources)
{
    points->clear();
    if (warnings)
        warnings->clear();
    std::vector<TimelineSource> written;
    int cuts = 0;
    int lineNo = 0;
    size_t pos = text.compare(0, 3, kUtf8Bom) == 0 ? 3 : 0;
    auto where = [&]() { return Printable(fileName) + ":" + std::to_string(lineNo) + ": "; };
    auto fail = [&](const std::string& fault) {
        *error = where() + fault;
        points->clear();
        if (warnings)
            warnings->clear();
        if (sources)
            sources->clear();
        return false;
    };
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        size_t comment = CommentStart(line);
        if (comment != std::string::npos)
            line.erase(comment);
        line = Trim(line);
        if (line.empty())
            continue;
        size_t gap = line.find_first_of(" \t");
        if (gap == std::string::npos)
            return fail("missing name after the time");
        std::string timeToken = line.substr(0, gap);
        std::string name = Trim(line.substr(gap));
        uint32_t frames = 0;
        std::string fault;
        if (!ParseTime(timeToken, rate, &frames, &fault))
            return fail(fault);
        if (name.size() > kMaxSyncName)
            return fail("name of " + std::to_string(name.size()) + " bytes (at most " +
                        std::to_string(kMaxSyncName) + "; a letter outside ASCII takes two to four)");
        if (!points->empty() && frames < points->back().offset)
            return fail("time " + AsWritten(timeToken, frames, rate) + " is before the previous sync point, \"" +
                        Printable(points->back().name) + "\" at " +
                        AsWritten(written.back().time, points->back().offset, rate) + " on line " +
                        std::to_string(written.back().line));
        if (points->size() >= kMaxSyncPoints)
            return fail("more than 4096 sync points");
        if (IsSceneCut(name.c_str()) && ++cuts > kMaxSceneCuts)
            return fail("an eighth \"<scene\" (the show has eight scenes, so at most seven cuts)");
        std::string hash = HashInName(name);
        if (warnings && !hash.empty())
            warnings->push_back(where() + hash);
        SyncPoint p;
        std::memset(&p, 0, sizeof p);
        std::memcpy(p.name, name.data(), name.size());
        p.offset = frames;
        points->push_back(p);
        written.push_back(TimelineSource{lineNo, timeToken});
    }
    if (sources)
        *sources = written;
    return true;
}

std::string DumpTimeline(const std::vector<SyncPoint>& points, uint32_t rate)
{
    std::string out = "# sync points: offset in sample frames, then the name; times at " +
                      std::to_string(rate) + " Hz\n";
    char line[128];
    for (const SyncPoint& p : points) {
        std::snprintf(line, sizeof line, "# %.3f s\n%u%s %.63s\n", p.offset / double(rate), p.offset, kSampleUnit,
                      p.name);
        out += line;
    }
    return out;
}

bool ReadFileBytes(const std::string& path, std::vector<unsigned char>* bytes, std::string* error)
{
    bytes->clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = Printable(path) + ": cannot open: " + std::strerror(errno);
        return false;
    }
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes->insert(bytes->end(), buf, buf + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok)
        *error = Printable(path) + ": read error";
    return ok;
}

bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error)
{
    std::string tmp = path + ".part";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        *error = Printable(path) + ": cannot write: " + std::strerror(errno);
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        *error = Printable(path) + ": write failed";
        return false;
    }
    return true;
}

bool CompileTimelineFile(const std::string& timelinePath, const std::string& outPath, uint32_t rate,
                         uint64_t musicFrames, std::string* error, std::vector<std::string>* warnings)
{
    if (warnings)
        warnings->clear();
    std::vector<unsigned char> raw;
    if (!ReadFileBytes(timelinePath, &raw, error))
        return false;
    std::vector<SyncPoint> points;
    std::vector<TimelineSource> sources;
    if (!ParseTimeline(std::string(raw.begin(), raw.end()), timelinePath, &points, error, rate, warnings, &sources))
        return false;
    // The points ascend, so the last one tells whether all fit.
    if (musicFrames != 0 && !points.empty() && points.back().offset >= musicFrames) {
        char music[80];
        std::snprintf(music, sizeof music, " is past the end of the music (%.3f s, %llu smp, at %u Hz)",
                      musicFrames / double(rate), static_cast<unsigned long long>(musicFrames), rate);
        *error = Printable(timelinePath) + ":" + std::to_string(sources.back().line) + ": \"" +
                 Printable(points.back().name) + "\" at " +
                 AsWritten(sources.back().time, points.back().offset, rate) + music;
        if (warnings)
            warnings->clear();
        return false;
    }
    if (WriteFileBytes(outPath, EncodeSyncFile(points), error))
        return true;
    if (warnings)
        warnings->clear();
    return false;
}

namespace {

// What stands at a path a compile is to write.
enum class Standing { Nothing, SyncFile, Other };

// A .rys is told by its shape: a count, then exactly the records it
// counts. Anything but a regular file is something else.
Standing WhatStandsAt(const std::string& path)
{
    PlatformFileKind kind;
    FILE* f = PlatformOpenRegularFile(path.c_str(), &kind);
    if (!f)
        return kind == PlatformFileKind::Missing && errno == ENOENT ? Standing::Nothing : Standing::Other;
    unsigned char count[kSyncCountBytes];
    bool shaped = std::fread(count, 1, sizeof count, f) == sizeof count && std::fseek(f, 0, SEEK_END) == 0;
    long size = shaped ? std::ftell(f) : -1;
    std::fclose(f);
    uint64_t records = uint64_t(count[0]) | uint64_t(count[1]) << 8 | uint64_t(count[2]) << 16 |
                       uint64_t(count[3]) << 24;
    return shaped && size >= 0 && uint64_t(size) == SyncFileBytes(records) ? Standing::SyncFile : Standing::Other;
}

} // namespace

bool MayWriteCompileOutput(const std::string& outPath, const std::string& timelinePath, const std::string& musicPath,
                           bool force, std::string* error)
{
    const std::string out = Printable(outPath);
    if (PlatformSameFile(outPath.c_str(), timelinePath.c_str())) {
        *error = out + " is the timeline being compiled (" + Printable(timelinePath) +
                 "): it is not replaced; give another output file";
        return false;
    }
    if (!musicPath.empty() && PlatformSameFile(outPath.c_str(), musicPath.c_str())) {
        *error = out + " is the music (" + Printable(musicPath) +
                 "): it is not replaced; the output file comes second: sync compile TIMELINE OUT.rys MUSIC.ogg";
        return false;
    }
    if (force || WhatStandsAt(outPath) != Standing::Other)
        return true;
    *error = out + " is there and is not a .rys (a count, then the records it counts), so it is not replaced: "
                   "the output file comes second (sync compile TIMELINE OUT.rys [MUSIC.ogg]); --force replaces it "
                   "all the same";
    return false;
}

bool ReadMusicInfo(const std::string& path, MusicInfo* info, std::string* error)
{
    *info = MusicInfo();
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) {
        *error = Printable(path) + ": not a readable Ogg Vorbis file";
        return false;
    }
    ogg_int64_t total = ov_pcm_total(&vf, -1);
    vorbis_info* vi = ov_info(&vf, -1);
    long rate = vi ? vi->rate : 0;
    ov_clear(&vf);
    if (total <= 0 || rate <= 0) {
        *error = Printable(path) + ": cannot tell the length of the music";
        return false;
    }
    info->frames = static_cast<uint64_t>(total);
    info->rate = static_cast<uint32_t>(rate);
    return true;
}

uint64_t OggFrameCount(const std::string& path, std::string* error)
{
    MusicInfo info;
    return ReadMusicInfo(path, &info, error) ? info.frames : 0;
}
