#include "tools/data_set.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include <IL/il.h>

#include "common/printable.h"
#include "tools/images.h"
#include "tools/music.h"
#include "tools/scenes3ds.h"
#include "tools/show_plan.h"
#include "tools/sync_timeline.h"

namespace {

bool MakeDir(const std::string& path, std::string* error)
{
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
        return true;
    *error = Printable(path) + ": cannot make the folder: " + std::strerror(errno);
    return false;
}

} // namespace

bool MakeDataSet(const std::string& dir, const std::string& timelinePath, std::string* error,
                 std::vector<std::string>* warnings)
{
    if (!MakeDir(dir, error))
        return false;
    // The timeline first: a refused timeline should stop before the slow parts.
    // The music is made at kSampleRate, so the timeline is compiled for it.
    if (!timelinePath.empty() &&
        !CompileTimelineFile(timelinePath, dir + "/" + kSyncFileName, kSampleRate, 0, error, warnings))
        return false;
    std::vector<SyncPoint> showPoints;
    if (timelinePath.empty() &&
        !(ParseTimeline(kShowTimeline, "show.timeline", &showPoints, error, kSampleRate, warnings) &&
          WriteFileBytes(dir + "/" + kSyncFileName, EncodeSyncFile(showPoints), error)))
        return false;

    ilInit();
    struct {
        const char* name;
        RgbImage image;
    } images[] = {
        {"cloud.png", MakeCloudImage()},
        {"reflect.jpg", MakeChromeImage(false)},
        {"smoke2.jpg", MakeSmokeImage(0)},
        {"SMOKE.JPG", MakeSmokeImage(1)},
        {"tyxlogo.jpg", MakeLogoImage()},
    };
    for (const auto& img : images)
        if (!SaveImage(img.image, dir + "/" + img.name, error))
            return false;

    for (int i = 0; i < 8; ++i) {
        char sub[16];
        std::snprintf(sub, sizeof sub, "/scene%02d", i);
        std::string sceneDir = dir + sub;
        if (!MakeDir(sceneDir, error) || !WriteScene3ds(i, sceneDir, error))
            return false;
    }

    if (!EncodeOggVorbis(SynthesizeMusic(), kSampleRate, dir + "/" + kMusicFileName, error))
        return false;

    // The compiled timeline must fit the music just made.
    std::vector<unsigned char> rys;
    std::vector<SyncPoint> points;
    uint64_t frames = OggFrameCount(dir + "/" + kMusicFileName, error);
    if (frames == 0 || !ReadFileBytes(dir + "/" + kSyncFileName, &rys, error) ||
        !DecodeSyncFile(rys, dir + "/" + kSyncFileName, frames, &points, error))
        return false;
    return true;
}
