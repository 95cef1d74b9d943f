/*
 * Makes one MP4 from several parts by moving their encoded pictures across undecoded, with the
 * sound mixed afresh. Each PartReader opens a part and fills its PartFile; CheckParts sorts a copy
 * of those records, and the readers are then walked in that order. The parts, their headers, the
 * data and the music are all tested before the writer opens the target. After that, each picture
 * copied draws one frame of sound from a single stepper, which keeps both tracks the same length.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "audio/frame_stepper.h"
#include "common/printable.h"
#include "platform/platform.h"
#include "shell/export.h"
#include "shell/globals.h"
#include "shell/parts.h"
#include "shell/stop_signals.h"
#include "shell/video_writer.h"
#include "timeline/show_rules.h"

namespace {

// One part opened for reading, its video stream found.
class PartReader {
public:
    ~PartReader()
    {
        if (format)
            avformat_close_input(&format);
    }
    // A copy would close the same format context twice. Declaring the deleted copy constructor
    // removes the implicit default one, which the vector of readers needs.
    PartReader() = default;
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;

    // Fills file from what the container says.
    void Open(PartFile* file)
    {
        int result = avformat_open_input(&format, file->path.c_str(), nullptr, nullptr);
        if (result >= 0)
            result = avformat_find_stream_info(format, nullptr);
        // A failure is kept as text in the record, so that the other parts are still opened and
        // CheckParts sees them all together.
        if (result < 0) {
            file->unreadable = AvError(result);
            return;
        }
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream < 0) {
            file->unreadable = "it holds no video";
            return;
        }
        const AVStream* video = format->streams[stream];
        file->width = video->codecpar->width;
        file->height = video->codecpar->height;
        file->frames = video->nb_frames;
        const AVDictionaryEntry* entry = av_dict_get(format->metadata, kPartTagKey, nullptr, 0);
        // Without the tag entry, ParsePartTag is not called and tagged is false.
        file->tagged = entry && ParsePartTag(entry->value, &file->tag);
    }

    // Needs an Open that found a stream: before that, format is null or stream negative.
    const AVStream* Video() const { return format->streams[stream]; }

    AVFormatContext* format = nullptr;
    int stream = -1;
};

// The output carries one set of codec headers, taken from the first part, so pictures made with
// others could not be decoded. Empty extradata is not compared, as its pointers may be null.
bool SameHeaders(const AVCodecParameters* a, const AVCodecParameters* b)
{
    return a->codec_id == b->codec_id && a->extradata_size == b->extradata_size &&
           (a->extradata_size == 0 || memcmp(a->extradata, b->extradata, size_t(a->extradata_size)) == 0);
}

} // namespace

int RunJoin(const Options& options)
{
    const std::string& target = options.joinPath;
    CatchStopSignals();
    StopAtOnceUntilBegun(target.c_str());
    av_log_set_level(AV_LOG_QUIET);

    std::vector<PartFile> files(options.joinParts.size());
    // Sized once and never grown: a reader cannot be copied, and order keeps pointers into this
    // vector.
    std::vector<PartReader> readers(options.joinParts.size());
    for (size_t i = 0; i < files.size(); ++i) {
        files[i].path = options.joinParts[i];
        if (PlatformSameFile(files[i].path.c_str(), target.c_str()))
            return Fail("--join: " + Printable(target) + " is one of the parts: it will not be written over");
        readers[i].Open(&files[i]);
    }
    // CheckParts puts the files in frame order; the readers follow them.
    std::vector<PartFile> ordered = files;
    // Sorts the copy; files keeps the order of the options, where files[i] still belongs to
    // readers[i].
    std::string refusal = CheckParts(&ordered);
    if (!refusal.empty())
        return Fail(refusal);
    std::vector<PartReader*> order;
    for (const PartFile& part : ordered)
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i].path == part.path && files[i].tag.first == part.tag.first) {
                order.push_back(&readers[i]);
                break;
            }
    const PartTag& run = ordered.front().tag;
    for (size_t i = 1; i < order.size(); ++i)
        if (!SameHeaders(order[i]->Video()->codecpar, order[0]->Video()->codecpar))
            return Fail("part " + std::to_string(ordered[i].tag.k) + "/" + std::to_string(ordered[i].tag.n) + " (" +
                          Printable(ordered[i].path) + ") was encoded with other stream headers than part " +
                          std::to_string(run.k) + "/" + std::to_string(run.n));

    // The sound comes from the data the parts were drawn from, or none.
    std::string why;
    const std::string identity = DataIdentity(demo.DataFolder(), &why);
    if (identity.empty())
        return Fail(why);
    if (identity != run.data)
        return Fail("the parts were made from other data than " + Printable(demo.DataFolder()) +
                      " holds (its timeline or music differ)");

    // The music as a single export makes it: the non-real-time mixer
    // stepped frame by frame from frame 0.
    FSOUND_SetNonRealtime(1);
    LoadFailure failure = musicStream.Open(DataFile(demo.DataFolder(), kMusicFileName).c_str(), FSOUND_OUTPUT_DSOUND);
    if (failure.Failed())
        return Fail("cannot open the music " + Printable(DataFile(demo.DataFolder(), kMusicFileName)));
    musicStream.SetTime(0.0f);
    musicStream.Play();
    FrameStepper stepper(musicStream.stream, run.fps);

    VideoWriter writer;
    std::string error;
    StopBetweenFrames();
    if (StopSignal())
        return Stopped(&writer, target);
    // Two channels here match the division by 2 at AddAudio, which turns a count of floats into
    // sample frames.
    if (!writer.OpenCopy(target.c_str(), order[0]->Video()->codecpar, run.fps, FSOUND_GetOutputRate(), 2, &error))
        return Fail(error);
    printf("%s: joining %zu part%s, frames %s at %d fps, %dx%d\n", Printable(target).c_str(), order.size(),
           order.size() == 1 ? "" : "s", FramesText(run.rangeFirst, run.rangeFrames).c_str(), run.fps, run.width,
           run.height);
    fflush(stdout);

    // The music ahead of the range is mixed and dropped. With rangeFirst 300, frames 0 to 299 are
    // stepped here and 300 is the first one kept.
    for (int64_t k = 0; k < run.rangeFirst; ++k)
        stepper.BeginFrame(k, nullptr);
    // Runs on across the parts without a reset, so the music has no seam where two of them meet.
    int64_t frame = run.rangeFirst;
    std::vector<float> audio;
    AVPacket* packet = av_packet_alloc();
    const AVRational frames{1, run.fps};
    for (size_t i = 0; i < order.size(); ++i) {
        PartReader& reader = *order[i];
        const PartTag& tag = ordered[i].tag;
        const AVStream* video = reader.Video();
        // Each part's times count from its own first picture; they go on
        // from where the part lies in the run.
        const int64_t start = video->start_time != AV_NOPTS_VALUE ? video->start_time : 0;
        const int64_t offset = tag.first - run.rangeFirst;
        int64_t copied = 0;
        int result;
        // The read comes first, so result is set even when a stop ends the loop; the packet then
        // in hand is released by av_packet_free.
        while ((result = av_read_frame(reader.format, packet)) >= 0 && !StopSignal()) {
            if (packet->stream_index != reader.stream) {
                av_packet_unref(packet);
                continue;
            }
            // At 60 fps with a time base of 1/15360, a pts 512 past start becomes frame 2; in a
            // part beginning 200 frames into the run it becomes 202.
            packet->pts = av_rescale_q(packet->pts - start, video->time_base, frames) + offset;
            packet->dts = av_rescale_q(packet->dts - start, video->time_base, frames) + offset;
            packet->duration = 1;
            bool added = writer.AddPacket(packet);
            av_packet_unref(packet);
            // The music of one frame with each picture.
            stepper.BeginFrame(frame++, &audio);
            if (!added || !writer.AddAudio(audio.data(), int(audio.size() / 2)))
                break;
            // Reached only when both picture and sound were taken, so a failed write leaves the
            // count short.
            ++copied;
        }
        if (StopSignal()) {
            av_packet_free(&packet);
            return Stopped(&writer, target);
        }
        // Too few and too many pictures both end the join, since either would shift the parts that
        // follow against the music. A read error is named as such; a plain end of file is reported
        // by the count.
        if (copied != tag.count) {
            av_packet_free(&packet);
            writer.Abandon();
            if (result < 0 && result != AVERROR_EOF)
                return Fail("cannot read " + Printable(ordered[i].path) + ": " + AvError(result));
            return Fail("part " + std::to_string(tag.k) + "/" + std::to_string(tag.n) + " (" +
                          Printable(ordered[i].path) + ") gave " + std::to_string(copied) + " of its " +
                          std::to_string(tag.count) + " frames");
        }
    }
    av_packet_free(&packet);
    if (!writer.Finish(&error))
        return Fail(error);
    printf("%s: %lld frames, %.3f s of show time from %.3f s, from %zu part%s\n", Printable(target).c_str(),
           static_cast<long long>(run.rangeFrames), double(run.rangeFrames) / run.fps,
           double(run.rangeFirst) / run.fps, order.size(), order.size() == 1 ? "" : "s");
    return 0;
}
