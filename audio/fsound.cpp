#include "audio/fsound.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>

#include "audio/heard_clock.h"
#include "audio/spsc_ring.h"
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
    // The heard position; written by SetTime and the reporter.
    std::atomic<uint64_t> position{0};
    int channel = -1;
    // Bumped by every seek: reports rendered before it are not heard as the
    // new position's and are dropped. Changed under the report lock.
    std::atomic<uint32_t> epoch{0};
    // Paused: reports wait (under the report lock) until play goes on.
    std::atomic<bool> holdReports{false};
    // Names handed out by the mixer whose reports are done (fired or dropped).
    std::atomic<uint64_t> reported{0};
};

namespace {

const int kMaxChannels = 32;
// The layer's own step: sync timing and levels are this fine-grained,
// whatever the device's buffering.
const int kStepFrames = 512;
// The silent output needs no buffer: it keeps the step as its period.
const int kPeriodFrames = kStepFrames;
// At most this many periods are handed to the paced fallback in one callback
// after a stall, so that a long stall does not rush the music through.
const int kMaxCatchUpPeriods = 8;
// How long a device may be late past its buffer before it is stood in for.
// A busy machine holds the output's thread back by a few hundred ms (240 ms
// seen at a load of 20), and the music the stand-in renders then is music
// the listener never hears; a suspended sink stays silent for good, so the
// second's wait costs it nothing.
const double kStandInAfterSeconds = 1.0;
// Until its second ask a device is given longer: PulseAudio's output asks
// once as its stream connects and not again until the server starts
// playing it, which took over a second here. A sink suspended from the
// start is then stood in for this much later.
const double kFirstAsksSeconds = 5.0;
const int kMaxSyncsPerBlock = 256;
// Reports on their way to the listener: a second of steps on every channel,
// and far more sync points than a timeline holds.
const size_t kStepQueue = 4096;
const size_t kReportQueue = 16384;
// The reporter looks at least this often, in seconds.
const double kReporterNap = 0.010;

struct Channel {
    std::atomic<FSOUND_STREAM*> stream{nullptr};
    std::atomic<bool> paused{false};
    std::atomic<float> left{0.0f};
    std::atomic<float> right{0.0f};
    std::atomic<int> pan{FSOUND_STEREOPAN};
    // Paced output: the clock's frame when play was asked for.
    std::atomic<uint64_t> playClock{0};
    // Audio thread only: the stream has had its first block.
    bool started = false;
};

// What one step of one channel put on its way to the listener.
struct StepReport {
    uint64_t device; // device frame of its first frame
    int frames;
    int channel;
    FSOUND_STREAM* stream; // null once the stream is closed
    uint32_t epoch;
    uint64_t streamStart; // stream positions at its ends
    uint64_t streamEnd;
    float left, right;
};

// A sync point whose sample is on its way to the listener.
struct SyncReport {
    uint64_t heardAt; // device frames played once its sample is heard
    FSOUND_STREAM* stream; // null once the stream is closed
    uint32_t epoch;
    const char* name;
    uint64_t serial; // its number among the names the mixer handed out
};

struct Layer {
    // Settings, main thread.
    int maxHardwareChannels = 0;
    int minHardwareChannels = 0;
    int mixer = 0;
    int output = -1;
    int bufferMs = 80;
    int outputDelayMs = 0;
    float panSeparation = 1.0f;
    std::atomic<int> masterVolume{255};

    bool initialised = false;
    SDL_AudioDeviceID device = 0;
    int64_t latencyFrames = 0; // the device's estimated buffering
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

    // Audio thread only, or the stand-in for a stalled device under the
    // device's lock.
    uint64_t handed = 0; // device frames handed to the device
    std::chrono::steady_clock::time_point clockStart; // set before the device starts
    std::vector<float> mix;
    std::vector<float> block;

    // From the audio thread to the reporter, which fires sync points and
    // sets levels and positions as the listener hears them.
    HeardClock heard;
    // Reporter only: the steady clock stands in for a device that stopped
    // asking, since the device's ask count was asksAtStandIn.
    bool standingIn = false;
    uint64_t asksAtStandIn = 0;
    std::atomic<FSOUND_NOTICECALLBACK> notice{nullptr};
    std::atomic<bool> noticed{false};
    SpscRing<StepReport> steps{kStepQueue};
    SpscRing<SyncReport> reports{kReportQueue};
    std::thread reporter;
    std::atomic<bool> reporting{false};
    // Held by the reporter while it delivers, and by the main thread while
    // it pauses, seeks or closes a stream: after those return, no report of
    // the old state fires. The audio thread never takes it.
    std::mutex reportLock;
    uint64_t heardSoFar = 0; // reporter only: never goes back
    // Wakes the reporter when a report is queued; the audio thread only
    // signals it, never takes the lock.
    std::mutex wakeLock;
    std::condition_variable wake;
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

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - layer.clockStart).count();
}

// Frames the paced output has played by now.
uint64_t ClockFrames()
{
    return uint64_t(std::max(0.0, SteadySeconds()) * layer.rate);
}

// Renders frames [from, to) of the block for one channel's stream in steps,
// queueing each step and the sync points whose samples it carries.
void RenderChannel(Channel& channel, int c, FSOUND_STREAM* stream, float gain, int from, int to, float* mix)
{
    StreamMixer& mixer = stream->mixer;
    mixer.SetGain(gain);
    int pan = channel.pan.load(std::memory_order_relaxed);
    float leftGain = 1.0f, rightGain = 1.0f;
    if (pan >= 0) {
        float p = float(std::clamp(pan, 0, 255)) / 255.0f;
        leftGain = std::min(1.0f, 2.0f * (1.0f - p));
        rightGain = std::min(1.0f, 2.0f * p);
    }
    const uint32_t epoch = stream->epoch.load(std::memory_order_relaxed);
    float* block = layer.block.data();
    const char* names[kMaxSyncsPerBlock];
    uint32_t offsets[kMaxSyncsPerBlock];
    for (int at = from; at < to; at += kStepFrames) {
        const int n = std::min(kStepFrames, to - at);
        const uint64_t device = layer.handed + uint64_t(at);
        const uint64_t streamStart = mixer.StreamPositionAt(mixer.RenderedFrames());
        int music = mixer.Render(block, n, layer.aheadFrames);
        const uint64_t streamEnd = mixer.StreamPositionAt(mixer.RenderedFrames());
        for (int i = 0; i < 2 * n; i += 2) {
            mix[2 * at + i] += block[i] * leftGain;
            mix[2 * at + i + 1] += block[i + 1] * rightGain;
        }
        StepReport step{device, n, c, stream, epoch, streamStart, streamEnd,
                        music > 0 ? mixer.PeakLeft() * leftGain : 0.0f,
                        music > 0 ? mixer.PeakRight() * rightGain : 0.0f};
        layer.steps.Push(step); // full: the levels of this step are skipped
        // Only as many points as the queue takes; the rest wait for the next step.
        int room = int(std::min<size_t>(layer.reports.Free(), kMaxSyncsPerBlock));
        uint64_t serial = mixer.HandedOut();
        int due = mixer.TakeDueSyncs(streamEnd, names, room, offsets);
        for (int i = 0; i < due; ++i) {
            // Heard once the device has played the step up to and with its sample.
            uint64_t span = std::max<uint64_t>(streamEnd - streamStart, 1);
            uint64_t sample = uint64_t(offsets[i]) + 1;
            uint64_t into = sample > streamStart ? sample - streamStart : 0;
            uint64_t frames = std::min<uint64_t>((into * uint64_t(n) + span - 1) / span, uint64_t(n));
            layer.reports.Push(SyncReport{device + frames, stream, epoch, names[i], serial + uint64_t(i)});
        }
        if (due > 0)
            layer.wake.notify_one();
    }
}

// Renders the next `take` device frames of every playing channel into the
// mix and counts them as handed. On the audio thread, or by the stand-in
// under the device's lock.
void RenderBlock(int take)
{
    const float gain = float(layer.masterVolume.load(std::memory_order_relaxed)) / 255.0f;
    float* mix = layer.mix.data();
    std::fill(mix, mix + 2 * take, 0.0f);

    for (int c = 0; c < layer.channelCount; ++c) {
        Channel& channel = layer.channels[c];
        FSOUND_STREAM* stream = channel.stream.load(std::memory_order_acquire);
        if (!stream)
            continue;
        int from = 0;
        if (!channel.started) {
            channel.started = true;
            // On the paced output the stream is heard from the moment play
            // was asked for, not from the start of the block that took it.
            if (layer.paced) {
                uint64_t asked = channel.playClock.load(std::memory_order_relaxed);
                from = int(std::clamp<int64_t>(int64_t(asked) - int64_t(layer.handed), 0, take));
            }
        }
        // A paused channel, or one whose stream the main thread is changing
        // right now, sits this block out.
        if (channel.paused.load(std::memory_order_relaxed) || !stream->lock.try_lock())
            continue;
        RenderChannel(channel, c, stream, gain, from, take, mix);
        stream->lock.unlock();
    }
    layer.handed += uint64_t(take);
}

void SDLCALL DeviceCallback(void*, Uint8* bytes, int length)
{
    float* out = reinterpret_cast<float*>(bytes);
    const int frames = length / int(2 * sizeof(float));
    std::fill(out, out + 2 * frames, 0.0f);
    const double now = SteadySeconds();

    int take = frames;
    if (layer.paced) {
        // A silent device need hold nothing: hand it what the clock says it
        // played since the last call, and count that as heard.
        int64_t due = int64_t(ClockFrames()) - int64_t(layer.handed);
        take = int(std::clamp<int64_t>(due, 0, int64_t(frames) * kMaxCatchUpPeriods));
        layer.heard.Asked(now, layer.handed + uint64_t(take), 0);
    } else {
        layer.heard.Asked(now, layer.handed, uint64_t(frames));
    }

    RenderBlock(take);
    const float* mix = layer.mix.data();
    int copy = std::min(take, frames);
    for (int i = 0; i < 2 * copy; ++i)
        out[i] = std::clamp(mix[i], -1.0f, 1.0f);
}

// One look: levels and positions of the steps heard by now, then the sync
// points heard by now, in order. Returns the device frame of the next thing
// due, or 0 when nothing is queued.
uint64_t Deliver()
{
    std::lock_guard<std::mutex> hold(layer.reportLock);
    uint64_t heard = std::max(layer.heardSoFar, layer.heard.HeardAt(SteadySeconds()));
    layer.heardSoFar = heard;
    uint64_t next = 0;
    while (StepReport* step = layer.steps.Front()) {
        if (step->device > heard) {
            next = step->device;
            break;
        }
        const uint64_t played = std::min<uint64_t>(heard - step->device, uint64_t(step->frames));
        Channel& channel = layer.channels[step->channel];
        channel.left.store(step->left, std::memory_order_relaxed);
        channel.right.store(step->right, std::memory_order_relaxed);
        FSOUND_STREAM* stream = step->stream;
        if (stream && step->epoch == stream->epoch.load(std::memory_order_relaxed)) {
            uint64_t span = step->streamEnd - step->streamStart;
            stream->position.store(step->streamStart + span * played / uint64_t(step->frames),
                                   std::memory_order_release);
        }
        if (played < uint64_t(step->frames)) {
            next = step->device + uint64_t(step->frames);
            break; // still being heard
        }
        layer.steps.Pop();
    }
    while (SyncReport* report = layer.reports.Front()) {
        FSOUND_STREAM* stream = report->stream;
        if (stream && stream->holdReports.load(std::memory_order_relaxed))
            break;
        if (stream && report->epoch == stream->epoch.load(std::memory_order_relaxed)) {
            if (report->heardAt > heard) {
                next = next ? std::min(next, report->heardAt) : report->heardAt;
                break;
            }
            // The stream's lock is not needed: callback and user data change
            // only on the main thread while no report is due for them.
            FireSyncs(stream, stream->callback, stream->userdata, &report->name, 1);
        }
        if (stream)
            stream->reported.store(report->serial + 1, std::memory_order_release);
        layer.reports.Pop();
    }
    return next;
}

// Whether a channel has a stream that is not paused.
bool AnyChannelPlays()
{
    for (int c = 0; c < layer.channelCount; ++c)
        if (layer.channels[c].stream.load(std::memory_order_acquire) &&
            !layer.channels[c].paused.load(std::memory_order_relaxed))
            return true;
    return false;
}

// Device frames past its buffer that a device may be late by.
int64_t StandInSlack()
{
    const double seconds = layer.heard.Asks() < 2 ? kFirstAsksSeconds : kStandInAfterSeconds;
    return std::max<int64_t>(layer.period, int64_t(seconds * layer.rate));
}

// A device that stopped asking (a suspended sink) is stood in for: while
// it does not ask, the streams are rendered for no listener at the pace the
// device had, under the device's own lock so that an ask that comes back
// waits for the block in hand. Reporter only.
void StandInForAStalledDevice()
{
    if (layer.paced || layer.device == 0)
        return;
    HeardClock& heard = layer.heard;
    if (!layer.standingIn) {
        if (!heard.Stalled(SteadySeconds(), StandInSlack()))
            return;
        layer.standingIn = true;
        layer.asksAtStandIn = heard.Asks();
    }
    bool rendered = false;
    SDL_LockAudioDevice(layer.device);
    if (heard.Asks() != layer.asksAtStandIn) {
        layer.standingIn = false; // the device asks again: its time is taken
    } else {
        const int most = std::max(layer.period, kPeriodFrames) * kMaxCatchUpPeriods;
        const uint64_t due = heard.DueAt(SteadySeconds());
        const int take = int(std::min<uint64_t>(due > layer.handed ? due - layer.handed : 0, uint64_t(most)));
        if (take > 0) {
            RenderBlock(take);
            heard.Extend(layer.handed);
            rendered = true;
        }
    }
    SDL_UnlockAudioDevice(layer.device);
    // Said once, when music is concerned: a busy machine may hold back the
    // output's first ask while the show still loads, with nothing playing.
    FSOUND_NOTICECALLBACK notice = layer.notice.load();
    if (rendered && notice && AnyChannelPlays() && !layer.noticed.exchange(true)) {
        char text[200];
        snprintf(text, sizeof text,
                 "the output has not asked for sound for longer than its %d ms buffer and %d ms more: the music "
                 "keeps time on a steady clock until it asks again",
                 int((layer.period + layer.latencyFrames) * 1000 / layer.rate),
                 int(StandInSlack() * 1000 / layer.rate));
        notice(text);
    }
}

void Reporter()
{
    // Asks for a high priority, as SDL does for its own audio thread.
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    while (layer.reporting.load(std::memory_order_acquire)) {
        StandInForAStalledDevice();
        uint64_t next = Deliver();
        double nap = kReporterNap;
        if (next > 0) {
            uint64_t heard = layer.heard.HeardAt(SteadySeconds());
            double wait = next > heard ? double(next - heard) / double(layer.rate) : 0.0;
            nap = std::clamp(wait, 0.0005, kReporterNap);
        }
        std::unique_lock<std::mutex> hold(layer.wakeLock);
        layer.wake.wait_for(hold, std::chrono::duration<double>(nap));
    }
}

// What the device holds ahead of a block when it asks for it. SDL's
// PulseAudio output asks once it has written the last block whole; the
// server, asked for a buffer of one period, then holds about two thirds of
// it, having requested the rest (measured with a click track on a null
// sink: 70 ms of a 107 ms period, 58 ms of an 80 ms one). Its ALSA output
// keeps two periods on the card and asks when one is free. The silent
// output holds nothing.
int64_t EstimatedLatency(const std::string& driver, int period)
{
    if (driver == "dummy")
        return 0;
    if (driver == "pulseaudio")
        return int64_t(period) * 2 / 3;
    return period;
}

// The SDL period that makes the device hold `buffer` frames ahead of the
// listener when it asks for more.
int PeriodFor(const char* driver, int buffer)
{
    if (!strcmp(driver, "pulseaudio"))
        return buffer * 3 / 2;
    return buffer;
}

// ALSA with no card prints its complaints on the terminal as it fails, and
// so does sndio, which on Linux falls back to ALSA's devices; where the
// kernel lists no card neither is tried.
bool AlsaHasCard()
{
    FILE* cards = fopen("/proc/asound/cards", "r");
    if (!cards)
        return false;
    char line[128];
    bool any = fgets(line, sizeof line, cards) && !strstr(line, "no soundcards");
    fclose(cards);
    return any;
}

bool OpenDevice(const char* driver, int mixrate, int period)
{
    if (SDL_AudioInit(driver) != 0)
        return false;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = mixrate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = Uint16(std::clamp(period, kStepFrames, 32768));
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

// The system's output holding `period` frames ahead of the listener: the
// driver the user named, or the first of SDL's that opens.
bool OpenSystemDevice(int mixrate, int period)
{
    const char* named = SDL_getenv("SDL_AUDIODRIVER");
    if (named && *named)
        return OpenDevice(nullptr, mixrate, strcmp(named, "dummy") ? PeriodFor(named, period) : kPeriodFrames);
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const char* driver = SDL_GetAudioDriver(i);
        if (!strcmp(driver, "dummy") || !strcmp(driver, "disk"))
            continue;
        if ((!strcmp(driver, "alsa") || !strcmp(driver, "sndio")) && !AlsaHasCard())
            continue;
        if (OpenDevice(driver, mixrate, PeriodFor(driver, period)))
            return true;
    }
    return false;
}

void StartReporter()
{
    layer.reporting.store(true);
    layer.reporter = std::thread(Reporter);
}

void StopReporter()
{
    if (!layer.reporting.exchange(false))
        return;
    layer.wake.notify_one();
    if (layer.reporter.joinable())
        layer.reporter.join();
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

signed char FSOUND_SetOutputDelay(int ms)
{
    layer.outputDelayMs = ms;
    return 1;
}

signed char FSOUND_Init(int mixrate, int maxSoftwareChannels, unsigned)
{
    PlatformClearFailure();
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
        // The device buffers what FSOUND_SetBufferSize asked for, so that a
        // busy machine does not starve it; the layer still works in steps.
        const int period = int(int64_t(layer.bufferMs) * mixrate / 1000);
        if (!OpenSystemDevice(mixrate, period) && !OpenDevice("dummy", mixrate, kPeriodFrames)) {
            PlatformRecordFailure(SDL_GetError());
            return 0;
        }
        const char* name = SDL_GetCurrentAudioDriver();
        layer.driverName = name ? name : "";
        layer.paced = layer.driverName == "dummy";
    }
    layer.latencyFrames = EstimatedLatency(layer.driverName, layer.period);
    if (!layer.nonRealtime)
        layer.latencyFrames = std::max<int64_t>(0, layer.latencyFrames + int64_t(layer.outputDelayMs) * mixrate / 1000);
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
    layer.heardSoFar = 0;
    layer.heard.Reset(mixrate, layer.latencyFrames);
    layer.clockStart = std::chrono::steady_clock::now();
    layer.standingIn = false;
    layer.noticed.store(false);
    layer.initialised = true;
    if (!layer.nonRealtime) {
        if (!layer.paced)
            layer.heard.Expect(SteadySeconds());
        StartReporter();
        SDL_PauseAudioDevice(layer.device, 0);
    }
    return 1;
}

void FSOUND_Close()
{
    if (!layer.initialised)
        return;
    if (!layer.nonRealtime) {
        // The reporter may stand in for the device under its lock: it stops
        // before the device goes.
        StopReporter();
        SDL_CloseAudioDevice(layer.device);
        SDL_AudioQuit();
        // Nothing produces or delivers now: empty the queues.
        while (layer.steps.Front())
            layer.steps.Pop();
        while (layer.reports.Front())
            layer.reports.Pop();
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

int FSOUND_GetStepFrames()
{
    return kStepFrames;
}

int FSOUND_GetLatencyMs()
{
    if (!layer.initialised || layer.rate <= 0)
        return 0;
    return int(layer.latencyFrames * 1000 / layer.rate);
}

signed char FSOUND_SetNoticeCallback(FSOUND_NOTICECALLBACK callback)
{
    layer.notice.store(callback);
    return 1;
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
        stream->reported.fetch_add(uint64_t(due));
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
    Channel& target = layer.channels[channel];
    std::lock_guard<std::mutex> hold(layer.reportLock);
    target.paused.store(paused != 0);
    // Reports already on their way wait with the music, so that none lands
    // while the caller rearranges what they count towards.
    if (FSOUND_STREAM* stream = target.stream.load())
        stream->holdReports.store(paused != 0);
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
    {
        // The reporter delivers under this lock; while it is held this
        // thread may change what is queued.
        std::lock_guard<std::mutex> hold(layer.reportLock);
        layer.steps.Each([stream](StepReport& step) {
            if (step.stream == stream)
                step.stream = nullptr;
        });
        layer.reports.Each([stream](SyncReport& report) {
            if (report.stream == stream)
                report.stream = nullptr;
        });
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
    // What was rendered before the seek is not the new position: its
    // reports are dropped, and the position is the new start at once.
    std::lock_guard<std::mutex> reports(layer.reportLock);
    stream->epoch.fetch_add(1);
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
    stream->mixer.ReleaseReported(stream->reported.load(std::memory_order_acquire));
    stream->mixer.AddSyncPoint(pcmOffset, name);
    // The handle only says "added"; points cannot be removed.
    return reinterpret_cast<FSOUND_SYNCPOINT*>(stream);
}

signed char FSOUND_Stream_ClearSyncPoints(FSOUND_STREAM* stream)
{
    if (!ValidStream(stream))
        return 0;
    std::lock_guard<std::mutex> hold(stream->lock);
    stream->mixer.ReleaseReported(stream->reported.load(std::memory_order_acquire));
    stream->mixer.ClearSyncPoints();
    return 1;
}

signed char FSOUND_Stream_SetSyncCallback(FSOUND_STREAM* stream, FSOUND_STREAMCALLBACK callback, void* userdata)
{
    if (!stream)
        return 0;
    std::lock_guard<std::mutex> hold(stream->lock);
    std::lock_guard<std::mutex> reports(layer.reportLock);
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
    stream->holdReports.store(paused != 0);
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
