#include "audio/fsound.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>

#include "audio/stream_mixer.h"
#include "platform/platform.h"

struct FSOUND_STREAM {
    explicit FSOUND_STREAM(int outputRate) : mixer(outputRate) {}

    // Held by the main thread while it changes the stream and by the opener
    // while it opens; the audio thread only ever try-locks it.
    std::mutex lock;
    StreamMixer mixer;
    std::atomic<int> openState{FSOUND_OPENSTATE_OPENING};
    std::thread opener;
    std::string path;
    FSOUND_STREAMCALLBACK callback = nullptr;
    void* userdata = nullptr;
    std::atomic<uint64_t> position{0};
    int channel = -1;
};

namespace {

const int kMaxChannels = 32;
// Frames per device period: small, so that sync timing and levels are fine-grained.
const int kPeriodFrames = 512;
// At most this many periods are handed to the paced fallback in one callback
// after a stall, so that a long stall does not rush the music through.
const int kMaxCatchUpPeriods = 8;
const int kMaxSyncsPerBlock = 256;

struct Channel {
    std::atomic<FSOUND_STREAM*> stream{nullptr};
    std::atomic<bool> paused{false};
    std::atomic<float> left{0.0f};
    std::atomic<float> right{0.0f};
    std::atomic<int> pan{FSOUND_STEREOPAN};
    // Paced output: the clock's frame when play was asked for.
    std::atomic<uint64_t> playClock{0};
    // Audio thread only: device frame at which the stream starts to be heard.
    uint64_t startDevice = 0;
    bool started = false;
};

struct Layer {
    // Settings, main thread.
    int maxHardwareChannels = 0;
    int minHardwareChannels = 0;
    int mixer = 0;
    int output = -1;
    int bufferMs = 80;
    float panSeparation = 1.0f;
    std::atomic<int> masterVolume{255};

    bool initialised = false;
    SDL_AudioDeviceID device = 0;
    std::string driverName;
    int rate = 0;
    int period = 0;
    int aheadFrames = 0;
    int channelCount = 0;
    // The dummy driver's own pacing drifts by about a percent; it is paced by
    // the steady clock instead, so that the show keeps time silently.
    bool paced = false;
    // No device: the caller renders (FSOUND_SetNonRealtime).
    bool nonRealtime = false;
    bool nonRealtimeWanted = false;
    Channel channels[kMaxChannels];

    // Audio thread only.
    uint64_t handed = 0; // device frames handed to the device
    std::chrono::steady_clock::time_point clockStart; // set before the device starts
    std::vector<float> mix;
    std::vector<float> block;
};

// Never destroyed: the output's thread may still call back while the process
// exits and runs static destructors, so its state must outlive them.
Layer& layer = *new Layer;

void FireSyncs(FSOUND_STREAM* stream, FSOUND_STREAMCALLBACK callback, void* userdata, const char** names,
               int count)
{
    if (!callback)
        return;
    for (int i = 0; i < count; ++i)
        callback(stream, const_cast<char*>(names[i]), 0, userdata);
}

// Frames the paced output has played by now.
uint64_t ClockFrames()
{
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - layer.clockStart).count();
    return uint64_t(std::max(0.0, seconds) * layer.rate);
}

void SDLCALL DeviceCallback(void*, Uint8* bytes, int length)
{
    float* out = reinterpret_cast<float*>(bytes);
    const int frames = length / int(2 * sizeof(float));
    std::fill(out, out + 2 * frames, 0.0f);

    // The play position: what was handed minus what the device still holds.
    uint64_t heard;
    int take = frames;
    if (layer.paced) {
        uint64_t clock = ClockFrames();
        // A silent device need hold nothing: hand it what the clock says it
        // played since the last call, and count that as heard.
        int64_t due = int64_t(clock) - int64_t(layer.handed);
        take = int(std::clamp<int64_t>(due, 0, int64_t(frames) * kMaxCatchUpPeriods));
        heard = layer.handed + uint64_t(take);
    } else {
        heard = layer.handed > uint64_t(frames) ? layer.handed - uint64_t(frames) : 0;
    }

    const float gain = float(layer.masterVolume.load(std::memory_order_relaxed)) / 255.0f;
    float* block = layer.block.data();
    float* mix = layer.mix.data();
    std::fill(mix, mix + 2 * std::max(take, frames), 0.0f);
    const char* names[kMaxSyncsPerBlock];

    for (int c = 0; c < layer.channelCount; ++c) {
        Channel& channel = layer.channels[c];
        FSOUND_STREAM* stream = channel.stream.load(std::memory_order_acquire);
        if (!stream)
            continue;
        if (!channel.started) {
            channel.started = true;
            // On the paced output the stream is heard from the moment play
            // was asked for, not from the start of the block that took it.
            channel.startDevice = layer.handed;
            if (layer.paced)
                channel.startDevice = std::max(layer.handed, channel.playClock.load(std::memory_order_relaxed));
        }
        // A paused channel, or one whose stream the main thread is changing
        // right now, sits this block out and starts that much later.
        if (channel.paused.load(std::memory_order_relaxed) || !stream->lock.try_lock()) {
            channel.startDevice += uint64_t(take);
            continue;
        }
        StreamMixer& mixer = stream->mixer;
        mixer.SetGain(gain);
        int music = take > 0 ? mixer.Render(block, take, layer.aheadFrames) : 0;

        uint64_t played = heard > channel.startDevice ? heard - channel.startDevice : 0;
        uint64_t position = mixer.StreamPositionAt(std::min(played, mixer.RenderedFrames()));
        stream->position.store(position, std::memory_order_release);
        int due = mixer.TakeDueSyncs(position, names, kMaxSyncsPerBlock);
        FSOUND_STREAMCALLBACK callback = stream->callback;
        void* userdata = stream->userdata;
        int pan = channel.pan.load(std::memory_order_relaxed);
        float leftGain = 1.0f, rightGain = 1.0f;
        if (pan >= 0) {
            float p = float(std::clamp(pan, 0, 255)) / 255.0f;
            leftGain = std::min(1.0f, 2.0f * (1.0f - p));
            rightGain = std::min(1.0f, 2.0f * p);
        }
        for (int i = 0; i < 2 * take; i += 2) {
            mix[i] += block[i] * leftGain;
            mix[i + 1] += block[i + 1] * rightGain;
        }
        if (take > 0) {
            channel.left.store(music > 0 ? mixer.PeakLeft() * leftGain : 0.0f, std::memory_order_relaxed);
            channel.right.store(music > 0 ? mixer.PeakRight() * rightGain : 0.0f, std::memory_order_relaxed);
        }
        stream->lock.unlock();
        // Outside the lock: the callback may read the stream's state.
        FireSyncs(stream, callback, userdata, names, due);
    }

    int copy = std::min(take, frames);
    for (int i = 0; i < 2 * copy; ++i)
        out[i] = std::clamp(mix[i], -1.0f, 1.0f);
    layer.handed += uint64_t(take);
}

bool OpenDevice(const char* driver, int mixrate)
{
    if (SDL_AudioInit(driver) != 0)
        return false;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = mixrate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = Uint16(kPeriodFrames);
    want.callback = DeviceCallback;
    SDL_AudioSpec have;
    // No changes allowed: SDL converts for the device and keeps our period.
    layer.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (layer.device == 0) {
        SDL_AudioQuit();
        return false;
    }
    layer.period = have.samples;
    return true;
}

FSOUND_STREAM* ValidStream(FSOUND_STREAM* stream)
{
    if (!stream || stream->openState.load(std::memory_order_acquire) != FSOUND_OPENSTATE_READY)
        return nullptr;
    return stream;
}

} // namespace

signed char FSOUND_SetMaxHardwareChannels(int max)
{
    layer.maxHardwareChannels = max;
    return 1;
}

signed char FSOUND_SetMinHardwareChannels(int min)
{
    layer.minHardwareChannels = min;
    return 1;
}

signed char FSOUND_SetMixer(int mixer)
{
    layer.mixer = mixer; // one float mixer serves every quality
    return 1;
}

signed char FSOUND_SetOutput(int outputType)
{
    layer.output = outputType; // SDL picks the system's output
    return 1;
}

signed char FSOUND_SetBufferSize(int lengthMs)
{
    if (lengthMs < 0)
        return 0;
    layer.bufferMs = lengthMs;
    return 1;
}

signed char FSOUND_Init(int mixrate, int maxSoftwareChannels, unsigned)
{
    if (layer.initialised)
        FSOUND_Close();
    if (mixrate < 4000 || mixrate > 192000) {
        PlatformRecordFailure("mixing rate out of range");
        return 0;
    }
    layer.rate = mixrate;
    layer.nonRealtime = layer.nonRealtimeWanted;
    if (layer.nonRealtime) {
        layer.device = 0;
        layer.period = kPeriodFrames;
        layer.driverName = "nonrealtime";
        layer.paced = false;
    } else {
        if (!OpenDevice(nullptr, mixrate) && !OpenDevice("dummy", mixrate)) {
            PlatformRecordFailure(SDL_GetError());
            return 0;
        }
        const char* name = SDL_GetCurrentAudioDriver();
        layer.driverName = name ? name : "";
        layer.paced = layer.driverName == "dummy";
    }
    layer.aheadFrames = int(int64_t(layer.bufferMs) * mixrate / 1000);
    layer.channelCount = std::clamp(maxSoftwareChannels, 1, kMaxChannels);
    for (Channel& channel : layer.channels) {
        channel.stream.store(nullptr);
        channel.paused.store(false);
        channel.left.store(0.0f);
        channel.right.store(0.0f);
        channel.pan.store(FSOUND_STEREOPAN);
        channel.started = false;
    }
    size_t most = size_t(std::max(layer.period, kPeriodFrames)) * kMaxCatchUpPeriods * 2;
    layer.mix.assign(most, 0.0f);
    layer.block.assign(most, 0.0f);
    layer.handed = 0;
    layer.clockStart = std::chrono::steady_clock::now();
    layer.initialised = true;
    if (!layer.nonRealtime)
        SDL_PauseAudioDevice(layer.device, 0);
    return 1;
}

void FSOUND_Close()
{
    if (!layer.initialised)
        return;
    if (!layer.nonRealtime) {
        SDL_CloseAudioDevice(layer.device);
        SDL_AudioQuit();
    }
    layer.device = 0;
    layer.driverName.clear();
    for (Channel& channel : layer.channels)
        channel.stream.store(nullptr);
    layer.initialised = false;
}

int FSOUND_GetDriver()
{
    return 0; // the one output SDL opened
}

const char* FSOUND_GetDriverName(int driver)
{
    if (driver != 0)
        return "";
    return layer.driverName.c_str();
}

int FSOUND_GetOutputRate()
{
    return layer.initialised ? layer.rate : 0;
}

int FSOUND_GetPeriodFrames()
{
    return layer.initialised ? layer.period : 0;
}

signed char FSOUND_SetNonRealtime(signed char on)
{
    layer.nonRealtimeWanted = on != 0;
    return 1;
}

int FSOUND_RenderNonRealtime(float* out, int frames)
{
    if (!layer.initialised || !layer.nonRealtime || frames <= 0)
        return 0;
    std::vector<float>& mix = layer.mix;
    std::vector<float>& block = layer.block;
    if (mix.size() < size_t(2 * frames)) {
        mix.resize(size_t(2 * frames));
        block.resize(size_t(2 * frames));
    }
    std::fill(mix.begin(), mix.begin() + 2 * frames, 0.0f);
    const float gain = float(layer.masterVolume.load()) / 255.0f;
    for (int c = 0; c < layer.channelCount; ++c) {
        Channel& channel = layer.channels[c];
        FSOUND_STREAM* stream = channel.stream.load();
        if (!stream || channel.paused.load())
            continue;
        std::lock_guard<std::mutex> hold(stream->lock);
        StreamMixer& mixer = stream->mixer;
        mixer.SetGain(gain);
        // Nothing runs ahead: what is rendered is what is "played".
        int music = mixer.Render(block.data(), frames, 0);
        stream->position.store(mixer.StreamPositionAt(mixer.RenderedFrames()));
        for (int i = 0; i < 2 * frames; ++i)
            mix[size_t(i)] += block[size_t(i)];
        channel.left.store(music > 0 ? mixer.PeakLeft() : 0.0f);
        channel.right.store(music > 0 ? mixer.PeakRight() : 0.0f);
    }
    if (out) {
        for (int i = 0; i < 2 * frames; ++i)
            out[i] = std::clamp(mix[size_t(i)], -1.0f, 1.0f);
    }
    return frames;
}

int FSOUND_Stream_FireSyncsBefore(FSOUND_STREAM* stream, unsigned position)
{
    if (!layer.initialised || !layer.nonRealtime || !ValidStream(stream))
        return 0;
    int fired = 0;
    for (;;) {
        const char* names[kMaxSyncsPerBlock];
        FSOUND_STREAMCALLBACK callback;
        void* userdata;
        int due;
        {
            std::lock_guard<std::mutex> hold(stream->lock);
            due = stream->mixer.TakeDueSyncs(position, names, kMaxSyncsPerBlock);
            callback = stream->callback;
            userdata = stream->userdata;
        }
        // Outside the lock, as on the audio thread.
        FireSyncs(stream, callback, userdata, names, due);
        fired += due;
        if (due < kMaxSyncsPerBlock)
            return fired;
    }
}

signed char FSOUND_SetPanSeperation(float separation)
{
    layer.panSeparation = std::clamp(separation, 0.0f, 1.0f);
    return 1;
}

void FSOUND_SetSFXMasterVolume(int volume)
{
    layer.masterVolume.store(std::clamp(volume, 0, 255));
}

signed char FSOUND_SetPan(int channel, int pan)
{
    if (pan != FSOUND_STEREOPAN)
        pan = std::clamp(pan, 0, 255);
    if (channel == FSOUND_ALL) {
        for (Channel& c : layer.channels)
            c.pan.store(pan);
        return 1;
    }
    if (channel < 0 || channel >= kMaxChannels)
        return 0;
    layer.channels[channel].pan.store(pan);
    return 1;
}

signed char FSOUND_SetPaused(int channel, signed char paused)
{
    if (channel < 0 || channel >= kMaxChannels)
        return 0;
    layer.channels[channel].paused.store(paused != 0);
    return 1;
}

signed char FSOUND_GetCurrentLevels(int channel, float* left, float* right)
{
    if (channel < 0 || channel >= kMaxChannels)
        return 0;
    if (left)
        *left = layer.channels[channel].left.load(std::memory_order_relaxed);
    if (right)
        *right = layer.channels[channel].right.load(std::memory_order_relaxed);
    return 1;
}

FSOUND_STREAM* FSOUND_Stream_Open(const char* path, unsigned mode, int, int)
{
    if (!path || !layer.initialised)
        return nullptr;
    FSOUND_STREAM* stream = new FSOUND_STREAM(layer.rate);
    stream->path = path;
    auto open = [stream]() {
        std::lock_guard<std::mutex> hold(stream->lock);
        bool ok = stream->mixer.Open(stream->path.c_str()) == OggDecoder::OpenResult::Ok;
        stream->openState.store(ok ? FSOUND_OPENSTATE_READY : FSOUND_OPENSTATE_FAILED,
                                std::memory_order_release);
    };
    if (mode & FSOUND_NONBLOCKING) {
        stream->opener = std::thread(open);
        return stream;
    }
    open();
    if (stream->openState.load() != FSOUND_OPENSTATE_READY) {
        delete stream;
        return nullptr;
    }
    return stream;
}

int FSOUND_Stream_GetOpenState(FSOUND_STREAM* stream)
{
    if (!stream)
        return FSOUND_OPENSTATE_FAILED;
    return stream->openState.load(std::memory_order_acquire);
}

signed char FSOUND_Stream_Close(FSOUND_STREAM* stream)
{
    if (!stream)
        return 0;
    if (stream->opener.joinable())
        stream->opener.join();
    if (stream->channel >= 0 && layer.initialised) {
        layer.channels[stream->channel].stream.store(nullptr, std::memory_order_release);
        // Wait out a callback that may still be using it.
        if (!layer.nonRealtime) {
            SDL_LockAudioDevice(layer.device);
            SDL_UnlockAudioDevice(layer.device);
        }
    }
    delete stream;
    return 1;
}

signed char FSOUND_Stream_SetTime(FSOUND_STREAM* stream, int ms)
{
    if (!ValidStream(stream) || ms < 0)
        return 0;
    std::lock_guard<std::mutex> hold(stream->lock);
    uint64_t frame = uint64_t(ms) * uint64_t(stream->mixer.SampleRate()) / 1000u;
    if (!stream->mixer.SeekFrame(frame))
        return 0;
    stream->position.store(frame, std::memory_order_release);
    return 1;
}

int FSOUND_Stream_GetTime(FSOUND_STREAM* stream)
{
    if (!ValidStream(stream) || stream->mixer.SampleRate() <= 0)
        return 0;
    return int(stream->position.load(std::memory_order_acquire) * 1000u / uint64_t(stream->mixer.SampleRate()));
}

unsigned FSOUND_Stream_GetPosition(FSOUND_STREAM* stream)
{
    if (!ValidStream(stream))
        return 0;
    return unsigned(stream->position.load(std::memory_order_acquire));
}

unsigned FSOUND_Stream_GetLengthSamples(FSOUND_STREAM* stream)
{
    if (!ValidStream(stream))
        return 0;
    return unsigned(stream->mixer.LengthFrames());
}

int FSOUND_Stream_GetSampleRate(FSOUND_STREAM* stream)
{
    if (!ValidStream(stream))
        return 0;
    return stream->mixer.SampleRate();
}

FSOUND_SYNCPOINT* FSOUND_Stream_AddSyncPoint(FSOUND_STREAM* stream, unsigned pcmOffset, const char* name)
{
    if (!stream)
        return nullptr;
    std::lock_guard<std::mutex> hold(stream->lock);
    stream->mixer.AddSyncPoint(pcmOffset, name);
    // The handle only says "added"; points cannot be removed.
    return reinterpret_cast<FSOUND_SYNCPOINT*>(stream);
}

signed char FSOUND_Stream_ClearSyncPoints(FSOUND_STREAM* stream)
{
    if (!ValidStream(stream))
        return 0;
    std::lock_guard<std::mutex> hold(stream->lock);
    stream->mixer.ClearSyncPoints();
    return 1;
}

signed char FSOUND_Stream_SetSyncCallback(FSOUND_STREAM* stream, FSOUND_STREAMCALLBACK callback, void* userdata)
{
    if (!stream)
        return 0;
    std::lock_guard<std::mutex> hold(stream->lock);
    stream->callback = callback;
    stream->userdata = userdata;
    return 1;
}

int FSOUND_Stream_PlayEx(int channel, FSOUND_STREAM* stream, FSOUND_DSPUNIT*, signed char paused)
{
    if (!layer.initialised || !ValidStream(stream) || stream->channel >= 0)
        return -1;
    if (channel == FSOUND_FREE) {
        for (int c = 0; c < layer.channelCount; ++c)
            if (!layer.channels[c].stream.load()) {
                channel = c;
                break;
            }
    }
    if (channel < 0 || channel >= layer.channelCount || layer.channels[channel].stream.load())
        return -1;
    Channel& target = layer.channels[channel];
    target.paused.store(paused != 0);
    target.left.store(0.0f);
    target.right.store(0.0f);
    stream->channel = channel;
    // started is the audio thread's; it only looks at it once the stream
    // is published below.
    target.started = false;
    target.playClock.store(layer.paced ? ClockFrames() : 0, std::memory_order_relaxed);
    target.stream.store(stream, std::memory_order_release);
    return channel;
}
