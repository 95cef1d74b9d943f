#pragma once

#include <cstdint>

#include <vorbis/vorbisfile.h>

// One Ogg Vorbis file, decoded to interleaved float frames. Damaged pages
// are skipped; a stream that ends early simply ends.
class OggDecoder {
public:
    enum class OpenResult { Ok, Missing, NotVorbis };

    OggDecoder();
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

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
    OggVorbis_File file;
    bool open;
    int rate;
    int channels;
    uint64_t length;
};
