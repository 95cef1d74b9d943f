#pragma once

#include <cstdint>
#include <vector>

#include <vorbis/vorbisfile.h>

// One Ogg Vorbis file, decoded to interleaved float frames. A damaged or
// lost page leaves a hole: it is filled with silence as long as the
// decoder's own position says the lost audio lasted, so that everything
// after it keeps its place in the stream. A stream that ends early simply
// ends.
class OggDecoder {
public:
    enum class OpenResult { Ok, Missing, NotVorbis };

    OggDecoder();
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    // A failure also records its reason for the fatal message (the system's
    // error of the open, or what was wrong with the file).
    OpenResult Open(const char* path);
    void Close();

    bool IsOpen() const { return open; }
    int SampleRate() const { return rate; }
    int Channels() const { return channels; }
    // Total frames as the file's last page claims; 0 when unknown.
    uint64_t LengthFrames() const { return length; }

    // Sample-accurate; false when the file cannot seek there.
    bool SeekFrame(uint64_t frame);

    // Up to maxFrames frames into out (maxFrames * Channels() floats);
    // 0 at the end of the stream or on an error the decoder cannot pass.
    int Read(float* out, int maxFrames);

private:
    // Decodes one block into block; returns its frames, 0 at the end.
    int Decode(int maxFrames);
    // Places what was decoded since the hole so that it ends at end (a
    // stream position), silence before it; a negative gap drops its start.
    void Settle(uint64_t end);
    void ResetHole();

    OggVorbis_File file;
    bool open;
    int rate;
    int channels;
    uint64_t length;

    // Stream position of the next frame Read hands out.
    uint64_t position;
    std::vector<float> block;
    // After a hole: frames decoded since, held back until the decoder's
    // position says where they belong.
    bool inHole;
    uint64_t holeAt;
    std::vector<float> held;
    // Ready to hand out: this much silence, then pending from pendingAt.
    uint64_t silence;
    std::vector<float> pending;
    size_t pendingAt;
};
