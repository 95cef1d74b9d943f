/*
 * Encodes pictures and sound, or copies ready video packets, into an MP4 on a worker thread. The
 * caller opens the writer, adds frames or packets and audio, then calls Finish; Abandon or
 * destruction discards the file. Items pass through one queue guarded by lock: wake tells the
 * worker of work, space tells callers of room or of a failure. The first failure is kept, and
 * Finish reports it. Output goes to a temporary file beside the target and takes its name only
 * after everything was written, so a failed run leaves the target untouched.
 */
#include "shell/video_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "common/printable.h"

namespace {

// Quality and speed, measured on the show's own frames (bench/export_quality.sh):
// "superfast" at crf 21 keeps the luma's PSNR and SSIM of "veryfast" at
// crf 17 (49.5 dB against 49.1, SSIM 0.9973 against 0.9971) for 63 % of
// its CPU, in files about 1.3 times larger; the encoder's CPU is the
// export's second largest cost after drawing.
const int kCrf = 21;
const char* const kPreset = "superfast";

// Audio the caller may be ahead of the encoder by, in seconds.
const int kAudioBacklogSeconds = 1;
// Largest audio piece queued at once, in sample frames.
const int kAudioChunkFrames = 4096;

// Bytes the muxer gathers before each write to the file.
const int kFileBufferBytes = 64 * 1024;

// Letters for the temporary name; random so that a taken name is rare,
// though creating the file exclusively is what keeps two exports apart.
std::string RandomLetters(size_t count)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Changes the fallback's seed from call to call, even within one clock tick.
    static unsigned serial = 0;
    unsigned char bytes[16] = {0};
    count = count < sizeof bytes ? count : sizeof bytes;
    // GRND_NONBLOCK makes the call fail rather than wait while the kernel's pool is not ready. The
    // clock, process id and serial then seed a simple generator; a short read counts as a failure
    // too.
    if (getrandom(bytes, count, GRND_NONBLOCK) != ssize_t(count)) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        uint64_t mix = uint64_t(now.tv_nsec) ^ (uint64_t(now.tv_sec) << 20) ^ (uint64_t(getpid()) << 40) ^
                       uint64_t(++serial) * 0x9E3779B97F4A7C15ull;
        for (size_t i = 0; i < count; ++i) {
            mix = mix * 6364136223846793005ull + 1442695040888963407ull;
            // The top byte is used because the low bits of this kind of generator repeat after
            // short periods.
            bytes[i] = (unsigned char)(mix >> 56);
        }
    }
    std::string letters;
    for (size_t i = 0; i < count; ++i)
        letters += kLetters[bytes[i] % (sizeof kLetters - 1)];
    return letters;
}

// Creates a new file beside finalPath under a name no other file has: a
// fixed short length whatever the final name is, so any name the folder
// takes works. The descriptor, or -1 with errno set.
int CreateBeside(const std::string& finalPath, std::string* path)
{
    // The slash stays with the folder: out/show.mp4 gives out/, and a bare name gives an empty
    // folder, so the current directory. It has to be the target's own folder, since rename cannot
    // cross file systems.
    size_t slash = finalPath.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + ".vorlix-" + RandomLetters(8) + ".partial";
        // O_EXCL makes open fail when the name is taken, so an existing file is never opened or
        // cut short.
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            *path = name;
        // Only a taken name is worth another try; an error such as a missing folder would just
        // repeat.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1; // errno is EEXIST
}

// The muxer's output: our own descriptor, so the file written is the one
// created above and no other.
int WriteToFile(void* opaque, uint8_t* data, int size)
{
    // Points at Encoding::fd itself, so the Encoding has to outlive the AVIOContext.
    int fd = *static_cast<int*>(opaque);
    int left = size;
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        ssize_t n = write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return AVERROR(errno);
        data += n;
        left -= int(n);
    }
    return size;
}

// Lets the muxer go back and fill in sizes it learns only at the end. AVSEEK_SIZE asks for the
// file's size without moving, and AVSEEK_FORCE is a flag lseek does not know, so it is masked off.
int64_t SeekInFile(void* opaque, int64_t offset, int whence)
{
    int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st;
        return fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    off_t at = lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

} // namespace

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

// What the libraries need for one file, from OpenWith to Cleanup. While the worker runs, the
// caller's side only reads copyTimeBase; the rest is the worker's until it is joined. video stays
// null when copying, audio when there is no sound.
struct VideoWriter::Encoding {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    AVIOContext* file = nullptr;
    // Back to -1 once closed, so that Cleanup does not close it twice.
    int fd = -1;
    bool fileCreated = false;
    // Counts pictures, as the encoder's time base is 1/fps: picture 75 at 25 fps is shown at 3 s.
    int64_t videoPts = 0;
    int64_t audioPts = 0;   // samples sent to the audio encoder
    int soundFill = 0;      // samples waiting in sound, per channel
    // A numerator of 0 marks a writer that encodes; AddPacket refuses to work then.
    AVRational copyTimeBase{0, 1}; // the copied pictures' times, when copying
};

VideoWriter::VideoWriter() : videoEncoder("libx264"), audioEncoder("aac"), preset(kPreset), crf(kCrf) {}

VideoWriter::~VideoWriter()
{
    Abandon();
}

// Drops what is still queued and removes the partial file. The worker is joined first, because
// Cleanup frees what it uses. Does nothing when the writer is not open, so also after Finish.
void VideoWriter::Abandon()
{
    if (!opened)
        return;
    StopWorker();
    Cleanup(false);
    opened = false;
}

// The names are looked up by the next Open; an encoder already running is not changed.
void VideoWriter::UseEncoders(const char* video, const char* audio)
{
    videoEncoder = video ? video : "";
    audioEncoder = audio ? audio : "";
}

// A null speed brings back the default preset, but rateFactor is taken as given; pass DefaultCrf()
// to keep that one.
void VideoWriter::UseQuality(const char* speed, int rateFactor)
{
    preset = speed ? speed : kPreset;
    crf = rateFactor;
}

int VideoWriter::DefaultCrf()
{
    return kCrf;
}

const char* VideoWriter::DefaultPreset()
{
    return kPreset;
}

// Tags go out with the header, so they have to be added before Open.
void VideoWriter::AddTag(const std::string& key, const std::string& value)
{
    tags.emplace_back(key, value);
}

bool VideoWriter::Open(const char* path, int w, int h, int fps, int audioRate, int audioChannels,
                       std::string* error)
{
    return OpenWith(path, w, h, fps, audioRate, audioChannels, nullptr, error);
}

bool VideoWriter::OpenCopy(const char* path, const AVCodecParameters* video, int fps, int audioRate,
                           int audioChannels, std::string* error)
{
    if (!video) {
        if (error)
            *error = "no video to copy";
        return false;
    }
    return OpenWith(path, video->width, video->height, fps, audioRate, audioChannels, video, error);
}

// Builds the container, video, audio, conversion and file in that order, each step running only
// while message is empty. The worker starts last, when everything it uses exists. A failed step
// frees the whole set and leaves the writer closed.
bool VideoWriter::OpenWith(const char* path, int w, int h, int fps, int audioRate, int audioChannels,
                           const AVCodecParameters* copy, std::string* error)
{
    std::string message;
    // Sizes have to be even because 4:2:0 keeps one chroma sample for each 2x2 block: 1280x720 has
    // 640x360 of them, while 1279 does not halve.
    if (opened)
        message = "the video writer is already open";
    else if (!path || !*path || path[strlen(path) - 1] == '/')
        message = "no file name to write the video to";
    else if (w <= 0 || h <= 0 || w % 2 || h % 2)
        message = "video size " + std::to_string(w) + "x" + std::to_string(h) +
                  " cannot be encoded: width and height must be positive and even";
    else if (fps <= 0 || fps > 1000)
        message = "frame rate " + std::to_string(fps) + " is out of range";
    else if (audioChannels < 0 || audioChannels > 2 || (audioChannels > 0 && audioRate <= 0))
        message = "audio of " + std::to_string(audioChannels) + " channels at " +
                  std::to_string(audioRate) + " Hz cannot be encoded";
    // Returns before any member changes, so a second Open does not disturb the file already being
    // written.
    if (!message.empty()) {
        if (error)
            *error = message;
        return false;
    }

    finalPath = path;
    partialPath.clear();
    width = w;
    height = h;
    channels = audioChannels;
    framesAdded = 0;
    ending = aborting = done = failed = false;
    failure.clear();
    enc = new Encoding;

    // The libraries' notes (encoder settings, statistics) would break the
    // export's progress line; their errors still show, and every failure
    // comes back through error anyway.
    av_log_set_level(AV_LOG_ERROR);

    int result = avformat_alloc_output_context2(&enc->format, nullptr, "mp4", nullptr);
    if (result < 0)
        message = "cannot set up an MP4 container: " + AvError(result);
    else
        message = copy ? OpenCopiedVideo(copy, fps) : OpenVideo(fps);
    if (message.empty() && channels > 0)
        message = OpenAudio(audioRate);
    if (message.empty())
        message = OpenConversion();
    // The header describes the streams, so they have to exist by now. With the file made last, an
    // encoder that does not open leaves nothing on disk.
    if (message.empty())
        message = OpenFile();
    if (!message.empty()) {
        if (error)
            *error = message;
        Cleanup(false);
        return false;
    }

    opened = true;
    worker = std::thread(&VideoWriter::Run, this);
    return true;
}

// The stream's parameters are copied only after avcodec_open2, which is when the encoder's own
// headers exist. An empty string means success, here and in the other opening steps.
std::string VideoWriter::OpenVideo(int fps)
{
    const AVCodec* videoCodec = avcodec_find_encoder_by_name(videoEncoder.c_str());
    if (!videoCodec)
        return "video encoder \"" + videoEncoder + "\" is not available";
    enc->video = avcodec_alloc_context3(videoCodec);
    if (!enc->video)
        return "out of memory";
    AVCodecContext* v = enc->video;
    v->width = width;
    v->height = height;
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->time_base = AVRational{1, fps};
    v->framerate = AVRational{fps, 1};
    v->sample_aspect_ratio = AVRational{1, 1};
    // The conversion below uses the HD matrix at video range; say so, so
    // that players turn it back into the same colours.
    v->colorspace = AVCOL_SPC_BT709;
    v->color_primaries = AVCOL_PRI_BT709;
    v->color_trc = AVCOL_TRC_BT709;
    v->color_range = AVCOL_RANGE_MPEG;
    // MP4 keeps the encoder's headers once, in the stream's description; the flag makes the
    // encoder deliver them there instead of in the packets.
    if (enc->format->oformat->flags & AVFMT_GLOBALHEADER)
        v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    int result = av_dict_set(&options, "preset", preset.c_str(), 0);
    if (result >= 0)
        result = av_dict_set_int(&options, "crf", crf, 0);
    // x264's lookahead on a thread of its own now and then decides the
    // first frames differently from run to run; kept in step with the
    // encoding threads, the same show always gives the same pictures, at
    // the same speed.
    if (result >= 0)
        result = av_dict_set(&options, "x264-params", "sync-lookahead=0", 0);
    // The thread count stays x264's own (one and a half a core): on two
    // cores beside the software renderer two threads exported slower and
    // one no faster, and one thread gave different pictures for the same
    // frames once another video had been encoded in the same process.
    if (result >= 0)
        result = avcodec_open2(v, videoCodec, &options);
    // avcodec_open2 leaves options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (result < 0)
        return "cannot open video encoder \"" + videoEncoder + "\" for " + std::to_string(width) + "x" +
               std::to_string(height) + " at " + std::to_string(fps) + " fps: " + AvError(result);
    enc->videoStream = avformat_new_stream(enc->format, nullptr);
    if (!enc->videoStream)
        return "out of memory";
    // Only a wish: avformat_write_header may pick another time base, which is why packets are
    // rescaled to the stream's own before each write.
    enc->videoStream->time_base = v->time_base;
    enc->videoStream->avg_frame_rate = v->framerate;
    result = avcodec_parameters_from_context(enc->videoStream->codecpar, v);
    if (result < 0)
        return "cannot describe the video stream: " + AvError(result);
    return std::string();
}

// Sets up a stream with no encoder behind it; enc->video stays null, and Flush relies on that.
std::string VideoWriter::OpenCopiedVideo(const AVCodecParameters* video, int fps)
{
    enc->videoStream = avformat_new_stream(enc->format, nullptr);
    if (!enc->videoStream)
        return "out of memory";
    int result = avcodec_parameters_copy(enc->videoStream->codecpar, video);
    if (result < 0)
        return "cannot describe the video stream: " + AvError(result);
    // A tag from another container may not be valid in MP4; 0 lets the muxer choose one for the
    // codec.
    enc->videoStream->codecpar->codec_tag = 0;
    enc->videoStream->time_base = AVRational{1, fps};
    enc->videoStream->avg_frame_rate = AVRational{fps, 1};
    // The times of packets given to AddPacket are read in these ticks: pts 50 at 25 fps plays at 2
    // s.
    enc->copyTimeBase = AVRational{1, fps};
    return std::string();
}

std::string VideoWriter::OpenAudio(int audioRate)
{
    const AVCodec* audioCodec = avcodec_find_encoder_by_name(audioEncoder.c_str());
    if (!audioCodec)
        return "audio encoder \"" + audioEncoder + "\" is not available";
    // No list means the encoder names no limits. Otherwise the list ends in 0 and the rate has to
    // be in it, as nothing here resamples.
    bool rateSupported = !audioCodec->supported_samplerates;
    for (const int* r = audioCodec->supported_samplerates; r && *r; ++r)
        rateSupported = rateSupported || *r == audioRate;
    if (!rateSupported)
        return "audio encoder \"" + audioEncoder + "\" does not support " + std::to_string(audioRate) + " Hz";
    enc->audio = avcodec_alloc_context3(audioCodec);
    if (!enc->audio)
        return "out of memory";
    AVCodecContext* a = enc->audio;
    a->sample_fmt = AV_SAMPLE_FMT_FLTP;
    a->sample_rate = audioRate;
    av_channel_layout_default(&a->ch_layout, channels);
    a->bit_rate = 96000 * channels;
    a->time_base = AVRational{1, audioRate};
    if (enc->format->oformat->flags & AVFMT_GLOBALHEADER)
        a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(a, audioCodec, nullptr);
    if (result < 0)
        return "cannot open audio encoder \"" + audioEncoder + "\" for " + std::to_string(channels) +
               " channels at " + std::to_string(audioRate) + " Hz: " + AvError(result);
    enc->audioStream = avformat_new_stream(enc->format, nullptr);
    if (!enc->audioStream)
        return "out of memory";
    enc->audioStream->time_base = a->time_base;
    result = avcodec_parameters_from_context(enc->audioStream->codecpar, a);
    if (result < 0)
        return "cannot describe the audio stream: " + AvError(result);

    enc->sound = av_frame_alloc();
    if (!enc->sound)
        return "out of memory";
    enc->sound->format = AV_SAMPLE_FMT_FLTP;
    enc->sound->sample_rate = audioRate;
    if (av_channel_layout_copy(&enc->sound->ch_layout, &a->ch_layout) < 0)
        return "out of memory";
    // A frame size of 0 means the encoder takes any length; pieces of 1024 samples are used then.
    enc->sound->nb_samples = a->frame_size > 0 ? a->frame_size : 1024;
    if (av_frame_get_buffer(enc->sound, 0) < 0)
        return "out of memory";
    // Counts floats over all channels: stereo at 48000 Hz may have 96000 waiting.
    audioLimit = size_t(audioRate) * channels * kAudioBacklogSeconds;
    return std::string();
}

// Prepares the colour conversion, the picture and packet that are used again and again, and the
// pool of frame slots. It runs for copied video too, where the packet and pool stay idle.
std::string VideoWriter::OpenConversion()
{
    // Reading the chroma at full width: the same luma, chroma within a
    // hundredth of a level on average, and about 40 % less time (measured
    // by bench/export_quality on the show's frames).
    enc->scaler = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P,
                                 SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    if (!enc->scaler)
        return "cannot set up the colour conversion";
    // The source is RGB, so its matrix plays no part and any valid one will do. The 1 marks the
    // source as full range and the first 0 asks for video range, luma 16 to 235. Brightness 0 with
    // contrast and saturation at 1 << 16, meaning 1.0, changes nothing else.
    const int* anyMatrix = sws_getCoefficients(SWS_CS_DEFAULT);
    if (sws_setColorspaceDetails(enc->scaler, anyMatrix, 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16,
                                 1 << 16) < 0)
        return "cannot set up the colour conversion to the HD matrix at video range";
    enc->picture = av_frame_alloc();
    enc->packet = av_packet_alloc();
    if (!enc->picture || !enc->packet)
        return "out of memory";
    enc->picture->format = AV_PIX_FMT_YUV420P;
    enc->picture->width = width;
    enc->picture->height = height;
    if (av_frame_get_buffer(enc->picture, 0) < 0)
        return "out of memory";
    // Three bytes a pixel with packed rows: 1280x720 takes 2764800 bytes a slot. The number of
    // slots bounds the memory, as AddFrame waits for one instead of allocating more.
    framePool.assign(kQueuedFrames, std::vector<unsigned char>(size_t(width) * height * 3));
    freeFrames.clear();
    for (int i = kQueuedFrames - 1; i >= 0; --i)
        freeFrames.push_back(i);
    queue.clear();
    audioQueued = 0;
    return std::string();
}

std::string VideoWriter::OpenFile()
{
    enc->fd = CreateBeside(finalPath, &partialPath);
    if (enc->fd < 0)
        return "cannot create a file beside " + Printable(finalPath) + ": " + strerror(errno);
    // Set at once, so that a failure in the steps below removes the file.
    enc->fileCreated = true;
    // The buffer has to come from av_malloc, since libavformat may replace it. Once the context
    // exists the buffer belongs to it, and Cleanup frees it from there.
    unsigned char* buffer = static_cast<unsigned char*>(av_malloc(kFileBufferBytes));
    if (buffer)
        enc->file = avio_alloc_context(buffer, kFileBufferBytes, 1, &enc->fd, nullptr, WriteToFile, SeekInFile);
    if (!enc->file) {
        // No context took the buffer over, so it is still ours to free; av_free accepts null.
        av_free(buffer);
        return "out of memory";
    }
    enc->format->pb = enc->file;
    AVDictionary* options = nullptr;
    for (const auto& tag : tags)
        av_dict_set(&enc->format->metadata, tag.first.c_str(), tag.second.c_str(), 0);
    // Keys of our own are kept only as the container's free-form tags.
    if (!tags.empty())
        av_dict_set(&options, "movflags", "use_metadata_tags", 0);
    // A failed write may show only in pb->error while the call itself reports success, so both are
    // looked at.
    int result = avformat_write_header(enc->format, &options);
    av_dict_free(&options);
    if (result < 0 || enc->format->pb->error < 0)
        return "cannot write " + Printable(partialPath) + ": " + AvError(result < 0 ? result : enc->format->pb->error);
    return std::string();
}

// Copies one picture into a free slot and queues the slot's number, waiting while all slots are in
// use. Pictures are timed by their order alone, so each accepted call adds one frame time. After
// false, Finish gives the reason if the writer had failed.
bool VideoWriter::AddFrame(const unsigned char* bgr, int stride, bool bottomUp)
{
    if (!opened)
        return false;
    size_t row = size_t(width) * 3;
    // Skipping a picture would shift all later ones against the sound, so bad rows fail the whole
    // export. Padded rows are fine: 640 pixels need 1920 bytes, and a stride of 2048 passes.
    if (!bgr || stride < int(row)) {
        std::lock_guard<std::mutex> hold(lock);
        if (!failed) {
            failed = true;
            failure = "a frame with rows of " + std::to_string(stride) + " bytes was given for " +
                      std::to_string(width) + " pixels";
        }
        return false;
    }
    int slot;
    {
        std::unique_lock<std::mutex> hold(lock);
        // failed and done are part of the test so that a caller does not sleep on for a slot that
        // no longer matters or will not come back.
        space.wait(hold, [&] { return failed || done || !freeFrames.empty(); });
        if (failed || done)
            return false;
        slot = freeFrames.back();
        freeFrames.pop_back();
    }
    // The slot is ours until queued: copy without holding the lock. The
    // worker gets rows top first, packed.
    unsigned char* to = framePool[slot].data();
    for (int y = 0; y < height; ++y) {
        // With height 4 and bottomUp, target rows 0 to 3 read source rows 3, 2, 1, 0.
        int from = bottomUp ? height - 1 - y : y;
        memcpy(to + row * y, bgr + size_t(stride) * from, row);
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        Item item;
        item.frame = slot;
        queue.push_back(std::move(item));
    }
    wake.notify_one();
    // Used only on the caller's side, so it needs no lock; Finish reads it to refuse a video
    // without pictures.
    ++framesAdded;
    return true;
}

namespace {

// Copied pictures that may wait for the muxer.
const size_t kQueuedPackets = 64;

} // namespace

// Queues a finished packet for the muxer, which wants them in decoding order. The clone has its
// own times and stream index, so the rescaling in EncodeItem does not reach the caller's packet.
bool VideoWriter::AddPacket(const AVPacket* source)
{
    if (!opened || enc->copyTimeBase.num == 0 || !source)
        return false;
    AVPacket* copy = av_packet_clone(source);
    if (!copy) {
        Fail("out of memory");
        return false;
    }
    Item item;
    // The deleter frees the packet wherever the item ends: after muxing, on the early return
    // below, or when Cleanup clears the queue.
    item.packet.reset(copy, [](AVPacket* p) { av_packet_free(&p); });
    {
        std::unique_lock<std::mutex> hold(lock);
        // The count includes the packet being written, as Run lowers it only after EncodeItem;
        // with 64 counted, the next call waits.
        space.wait(hold, [&] { return failed || done || packetsQueued < kQueuedPackets; });
        if (failed || done)
            return false;
        ++packetsQueued;
        queue.push_back(std::move(item));
    }
    wake.notify_one();
    ++framesAdded;
    return true;
}

// Queues copies, so the caller may reuse its buffer at once. frames counts samples per channel:
// 10000 stereo frames go out as 4096, 4096 and 1808, which is 8192, 8192 and 3616 floats. When it
// returns false, earlier pieces may already be queued.
bool VideoWriter::AddAudio(const float* interleaved, int frames)
{
    if (!opened)
        return false;
    if (frames < 0 || (frames > 0 && channels > 0 && !interleaved))
        return false;
    if (channels == 0) {
        // A file without audio: the music is dropped.
        std::lock_guard<std::mutex> hold(lock);
        return !failed;
    }
    while (frames > 0) {
        int piece = frames < kAudioChunkFrames ? frames : kAudioChunkFrames;
        size_t samples = size_t(piece) * channels;
        Item item;
        item.audio.assign(interleaved, interleaved + samples);
        {
            std::unique_lock<std::mutex> hold(lock);
            // An empty backlog always takes a piece, so a limit below one
            // piece cannot stall the caller.
            space.wait(hold, [&] {
                // In stereo at 48000 Hz the limit is 96000 floats: eleven full pieces make 90112
                // and fit, a twelfth would make 98304 and waits.
                return failed || done || audioQueued == 0 || audioQueued + samples <= audioLimit;
            });
            if (failed || done)
                return false;
            audioQueued += samples;
            queue.push_back(std::move(item));
        }
        wake.notify_one();
        interleaved += samples;
        frames -= piece;
    }
    return true;
}

// The order matters: the worker empties the queue and writes the trailer, then come the flush, the
// close and the rename, which replaces an existing target in one step. Whatever the result, the
// writer is closed afterwards and can be opened again.
bool VideoWriter::Finish(std::string* error)
{
    if (!opened) {
        if (error)
            *error = "the video writer is not open";
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        // Set under the same lock as ending, so the worker sees the failure when it wakes and
        // writes no trailer.
        if (framesAdded == 0 && !failed) {
            failed = true;
            failure = "no frames were given: nothing to write to " + Printable(finalPath);
        }
        ending = true;
    }
    wake.notify_one();
    if (worker.joinable())
        worker.join();

    // The worker is joined, so failed and enc can be read without the lock from here on.
    if (!failed) {
        // Sends what the buffer still holds through WriteToFile. The call returns nothing, so its
        // error is read from the context.
        avio_flush(enc->file);
        int result = enc->file->error;
        // A network file system may report a failed write only here.
        if (close(enc->fd) != 0 && result >= 0)
            result = AVERROR(errno);
        // Cleared even when close failed: Linux has released the number by then, and a second
        // close could hit another file.
        enc->fd = -1;
        if (result < 0)
            Fail("cannot write " + Printable(partialPath) + ": " + AvError(result));
    }
    if (!failed && rename(partialPath.c_str(), finalPath.c_str()) != 0)
        Fail("cannot rename " + Printable(partialPath) + " to " + Printable(finalPath) + ": " + strerror(errno));

    bool ok = !failed;
    if (!ok && error)
        *error = failure;
    Cleanup(ok);
    opened = false;
    return ok;
}

// Keeps the first message, as later errors often just follow from it. It takes lock itself, so it
// must not be called with lock held. Blocked callers are woken to see the failure.
void VideoWriter::Fail(const std::string& message)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        if (failed)
            return;
        failed = true;
        failure = message;
    }
    space.notify_all();
}

// Run tests aborting before the queue, so at most the item in hand is finished and the rest is
// dropped.
void VideoWriter::StopWorker()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        aborting = true;
    }
    wake.notify_one();
    if (worker.joinable())
        worker.join();
}

// Copes with a half-built Encoding, as the free functions used here accept null. The worker must
// have ended, or never started, before this is called.
void VideoWriter::Cleanup(bool keepFile)
{
    if (enc) {
        if (enc->format) {
            enc->format->pb = nullptr; // ours, freed below
            avformat_free_context(enc->format);
        }
        if (enc->file) {
            // Taken from the context, since libavformat may have exchanged the buffer OpenFile
            // gave it.
            av_freep(&enc->file->buffer);
            avio_context_free(&enc->file);
        }
        if (enc->fd >= 0)
            close(enc->fd);
        avcodec_free_context(&enc->video);
        avcodec_free_context(&enc->audio);
        sws_freeContext(enc->scaler);
        av_frame_free(&enc->picture);
        av_frame_free(&enc->sound);
        av_packet_free(&enc->packet);
        if (enc->fileCreated && !keepFile)
            remove(partialPath.c_str());
        delete enc;
        enc = nullptr;
    }
    framePool.clear();
    freeFrames.clear();
    queue.clear();
    audioQueued = 0;
    packetsQueued = 0;
}

// Takes items in order and encodes them without holding lock, so callers can go on queueing. It
// ends at once on aborting, or on ending when the queue is empty, and sets done so that no caller
// waits for room that will not come.
void VideoWriter::Run()
{
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> hold(lock);
            wake.wait(hold, [&] { return aborting || ending || !queue.empty(); });
            if (aborting)
                break;
            if (queue.empty()) {
                // ending, with everything encoded
                bool skip = failed;
                // Flush may call Fail, which takes lock again, so it has to be released first.
                hold.unlock();
                if (!skip)
                    Flush();
                break;
            }
            item = std::move(queue.front());
            queue.pop_front();
        }
        bool skip;
        {
            std::lock_guard<std::mutex> hold(lock);
            skip = failed;
        }
        // After a failure the queue is still drained so that a blocked
        // caller wakes up and sees it.
        if (!skip)
            EncodeItem(item);
        {
            std::lock_guard<std::mutex> hold(lock);
            // Room is given back only after encoding, because EncodeItem reads the pixels straight
            // from the slot.
            if (item.frame >= 0)
                freeFrames.push_back(item.frame);
            else if (item.packet)
                --packetsQueued;
            else
                audioQueued -= item.audio.size();
        }
        // Callers may wait here for different things, a slot, a packet's place or audio room, so
        // waking just one could miss the one able to go on.
        space.notify_all();
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    space.notify_all();
}

namespace {

// Moves every packet the encoder has ready into the file. False with a
// message on a write or encoder error.
bool Drain(AVFormatContext* format, AVCodecContext* codec, AVStream* stream, AVPacket* packet,
           bool video, const std::string& fileName, std::string* message)
{
    // One frame sent may yield no packet or several, as encoders hold frames back. EAGAIN means
    // more input is wanted and EOF that the encoder is empty; both count as success.
    for (;;) {
        int result = avcodec_receive_packet(codec, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0) {
            *message = std::string("the ") + (video ? "video" : "audio") +
                       " encoder failed: " + AvError(result);
            return false;
        }
        // Every picture lasts exactly one frame; the last one needs it said.
        if (video && packet->duration <= 0)
            packet->duration = 1;
        // From encoder ticks to the stream's: with 1/25 and 1/12800, pts 3 becomes 1536.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Takes over the packet's data and leaves it blank for the next round. It also holds
        // packets back until sound and pictures are in time order.
        result = av_interleaved_write_frame(format, packet);
        if (result >= 0 && format->pb->error < 0)
            result = format->pb->error;
        if (result < 0) {
            *message = "cannot write " + fileName + ": " + AvError(result);
            return false;
        }
    }
}

} // namespace

// A null frame tells the encoder that no more will come, and draining then collects what it held
// back. Draining after every send also keeps the next avcodec_send_frame from being refused for
// lack of room.
bool VideoWriter::SendAndDrain(AVFrame* frame, bool video)
{
    AVCodecContext* codec = video ? enc->video : enc->audio;
    const char* what = video ? "video" : "audio";
    int result = avcodec_send_frame(codec, frame);
    if (result < 0) {
        Fail(std::string("the ") + what + " encoder failed: " + AvError(result));
        return false;
    }
    std::string message;
    if (!Drain(enc->format, codec, video ? enc->videoStream : enc->audioStream, enc->packet, video, partialPath,
               &message)) {
        Fail(message);
        return false;
    }
    return true;
}

// Runs on the worker. A copied packet goes straight to the muxer, a picture is converted and
// encoded, and sound is gathered into frames of the encoder's size. Errors have gone through Fail
// by the time it returns false, so Run ignores the result.
bool VideoWriter::EncodeItem(Item& item)
{
    if (item.packet) {
        AVPacket* packet = item.packet.get();
        av_packet_rescale_ts(packet, enc->copyTimeBase, enc->videoStream->time_base);
        packet->stream_index = enc->videoStream->index;
        // The byte position belonged to the packet's source; -1 says it is unknown.
        packet->pos = -1;
        return Wrote(av_interleaved_write_frame(enc->format, packet));
    }
    if (item.frame >= 0) {
        AVFrame* picture = enc->picture;
        // The encoder may still hold the last picture's buffers. This makes new ones in that case,
        // so that a picture waiting to be encoded is not painted over.
        int result = av_frame_make_writable(picture);
        if (result < 0) {
            Fail("out of memory");
            return false;
        }
        const uint8_t* source[1] = {framePool[item.frame].data()};
        int sourceStride[1] = {width * 3};
        result = sws_scale(enc->scaler, source, sourceStride, 0, height, picture->data, picture->linesize);
        if (result != height) {
            Fail("the colour conversion failed" + (result < 0 ? ": " + AvError(result) : std::string()));
            return false;
        }
        picture->pts = enc->videoPts++;
        return SendAndDrain(picture, true);
    }

    AVFrame* sound = enc->sound;
    const float* from = item.audio.data();
    size_t left = item.audio.size() / size_t(channels);
    while (left > 0) {
        // Needed only for an empty frame: a part-filled one has not been sent since it was made
        // writable, so nobody shares it.
        if (enc->soundFill == 0 && av_frame_make_writable(sound) < 0) {
            Fail("out of memory");
            return false;
        }
        int room = enc->audio->frame_size > 0 ? enc->audio->frame_size : sound->nb_samples;
        // With frames of 1024 and 1000 samples already waiting, a piece of 4096 is taken as 24,
        // then 1024 three times, and leaves 1000 waiting.
        int take = int(left < size_t(room - enc->soundFill) ? left : size_t(room - enc->soundFill));
        for (int c = 0; c < channels; ++c) {
            // The encoder wants one plane per channel: in stereo, from[7] becomes sample 3 of
            // plane 1.
            float* plane = reinterpret_cast<float*>(sound->data[c]) + enc->soundFill;
            for (int i = 0; i < take; ++i)
                plane[i] = from[size_t(i) * channels + c];
        }
        enc->soundFill += take;
        from += size_t(take) * channels;
        left -= size_t(take);
        if (enc->soundFill == room) {
            sound->nb_samples = room;
            // The time of the frame's first sample, in ticks of 1/rate: the third frame of 1024
            // starts at 2048.
            sound->pts = enc->audioPts;
            enc->audioPts += room;
            enc->soundFill = 0;
            if (!SendAndDrain(sound, false))
                return false;
        }
    }
    return true;
}

// Empties both encoders and only then writes the trailer, as no packet may follow it. The trailer
// completes the index, without which an MP4 cannot be played.
bool VideoWriter::Flush()
{
    if (enc->audio) {
        // The encoder takes a short last frame, so the sound ends where the
        // given samples end.
        if (enc->soundFill > 0) {
            AVFrame* sound = enc->sound;
            sound->nb_samples = enc->soundFill;
            sound->pts = enc->audioPts;
            enc->audioPts += enc->soundFill;
            enc->soundFill = 0;
            if (!SendAndDrain(sound, false))
                return false;
        }
        if (!SendAndDrain(nullptr, false))
            return false;
    }
    // Copied video has no encoder to empty.
    if (enc->video && !SendAndDrain(nullptr, true))
        return false;
    return Wrote(av_write_trailer(enc->format));
}

// Turns a muxer result into true or a recorded failure. An error of an earlier buffered write
// counts as well, since pb->error keeps it.
bool VideoWriter::Wrote(int result)
{
    if (result >= 0 && enc->format->pb->error < 0)
        result = enc->format->pb->error;
    if (result < 0) {
        Fail("cannot write " + Printable(partialPath) + ": " + AvError(result));
        return false;
    }
    return true;
}
