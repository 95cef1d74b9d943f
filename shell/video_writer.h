#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct AVCodecParameters;
struct AVFrame;
struct AVPacket;

// Writes an MP4 file: H.264 video (libx264, yuv420p) and AAC audio, through
// FFmpeg's libraries. No GL needed.
//
// Frames go in as read back by glReadPixels(GL_BGR, GL_UNSIGNED_BYTE), the
// same layout as the F1 capture: three bytes per pixel, blue-green-red.
// Audio goes in as interleaved 32-bit float samples, the form the Vorbis
// decoder gives; sample 0 plays at the time of frame 0.
//
// Encoding runs on a thread of its own so that it overlaps the caller's
// rendering. Frames wait in a small fixed pool of buffers and audio in a
// bounded backlog; the caller blocks while both are full, so memory stays
// bounded however fast the caller is.
//
// The file is written under a temporary name of its own beside the final
// one (".vorlix-XXXXXXXX.partial" in the same folder, created exclusively,
// so two exports to one name never share a file) and renamed when Finish
// succeeds, so the final name only ever holds a complete file. Any failure,
// Abandon, or destroying the writer without Finish removes the temporary
// file.
//
// One caller thread: Open, AddFrame, AddAudio and Finish are not meant to be
// called from several threads at once.
// The media library's text for one of its error codes.
std::string AvError(int code);

class VideoWriter {
public:
    VideoWriter();
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Opens both encoders and the temporary file and writes the header.
    // width and height must be even (yuv420p); fps > 0. audioChannels 0
    // writes a file without audio; otherwise 1 or 2 channels at a rate the
    // AAC encoder supports (44,100 and 48,000 among them). On failure error
    // gets a message naming the cause and nothing is left on disk.
    bool Open(const char* path, int width, int height, int fps, int audioRate, int audioChannels,
              std::string* error);

    // Queues one frame of width x height pixels, BGR, rows stride bytes
    // apart; bottomUp when the first row in memory is the bottom of the
    // picture (as glReadPixels gives it). The pixels are copied before the
    // call returns. Frame k is shown at time k / fps. Blocks while the queue
    // is full; false once the writer has failed (Finish then gives why).
    bool AddFrame(const unsigned char* bgr, int stride, bool bottomUp);

    // Queues frames * channels interleaved samples in [-1, 1]. Blocks while
    // the audio backlog is full; false once the writer has failed.
    bool AddAudio(const float* interleaved, int frames);

    // Encodes what is queued, flushes the encoders, completes the file and
    // renames it to its final name. False with a message if anything failed
    // along the way; the temporary file is then gone.
    bool Finish(std::string* error);

    // Drops what is queued and removes the temporary file; the final name
    // is not touched. For an export stopped before its end.
    void Abandon();

    // The temporary file being written (empty when not open).
    const std::string& PartialPath() const { return partialPath; }

    // Encoder names; tests change them before Open to reach the path where
    // an encoder cannot be found.
    void UseEncoders(const char* video, const char* audio);

    // x264 speed preset and constant rate factor; the defaults suit the
    // show. The benchmark changes them to compare.
    void UseQuality(const char* preset, int crf);
    // The defaults, for what an export records and says.
    static int DefaultCrf();
    static const char* DefaultPreset();

    // A text the container records under key (in its metadata), set
    // before Open.
    void AddTag(const std::string& key, const std::string& value);

    // Opens the writer for video that is already encoded and is copied
    // as it is (a join of parts): its stream as video describes it, at fps,
    // with AAC audio encoded from AddAudio as in Open. Pictures then come
    // through AddPacket, not AddFrame.
    bool OpenCopy(const char* path, const AVCodecParameters* video, int fps, int audioRate, int audioChannels,
                  std::string* error);
    // Queues one encoded picture whose times (pts, dts, duration) count
    // frames from the video's first; copied before the call returns.
    // False once the writer has failed.
    bool AddPacket(const AVPacket* packet);

    // Frames that may wait between the caller and the encoder.
    static constexpr int kQueuedFrames = 4;

private:
    struct Item {
        int frame = -1;            // index into framePool, or -1 for audio or a packet
        std::vector<float> audio;  // interleaved samples when frame < 0 and no packet
        std::shared_ptr<AVPacket> packet; // an encoded picture to copy
    };
    struct Encoding;               // FFmpeg state, owned by the worker once it runs

    // The parts of Open, in order; each gives an empty text or why it failed.
    std::string OpenVideo(int fps);
    std::string OpenCopiedVideo(const AVCodecParameters* video, int fps);
    // Open and OpenCopy alike; copy null for Open.
    bool OpenWith(const char* path, int w, int h, int fps, int audioRate, int audioChannels,
                  const AVCodecParameters* copy, std::string* error);
    std::string OpenAudio(int audioRate);
    std::string OpenConversion();
    std::string OpenFile();

    void Run();
    bool EncodeItem(Item& item);
    // Sends a frame (null: the end of the stream) to the video or audio
    // encoder and writes every packet it has ready; false after Fail.
    bool SendAndDrain(AVFrame* frame, bool video);
    bool Flush();
    // What a write to the file gave, or the file's own error: false, the
    // writer failed with why, when either failed.
    bool Wrote(int result);
    void Fail(const std::string& message);
    void StopWorker();
    void Cleanup(bool keepFile);

    std::string videoEncoder;
    std::string audioEncoder;
    std::string preset;
    int crf;
    std::string finalPath;
    std::string partialPath;
    int width = 0;
    int height = 0;
    int channels = 0;
    size_t audioLimit = 0;    // samples (not frames) the backlog may hold
    long framesAdded = 0;
    bool opened = false;
    std::vector<std::pair<std::string, std::string>> tags;

    Encoding* enc = nullptr;
    std::thread worker;

    // Shared with the worker; guarded by lock.
    std::mutex lock;
    std::condition_variable wake;     // the worker has something to do
    std::condition_variable space;    // the caller may queue again
    std::vector<std::vector<unsigned char>> framePool;
    std::vector<int> freeFrames;
    std::deque<Item> queue;
    size_t audioQueued = 0;
    size_t packetsQueued = 0;
    bool ending = false;     // Finish: encode what is queued, then flush
    bool aborting = false;   // destructor: drop what is queued
    bool done = false;       // the worker has stopped
    bool failed = false;
    std::string failure;
};
