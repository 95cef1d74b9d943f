#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Reads an image file's own header for the size of what the decoder would
// make of it, so that an image too large for the GL, or for memory, is
// refused before anything is decoded. Needs no GL.

// The formats a file's content is recognised as. Only PNG, JPEG and BMP are
// read: their structure is checked against the file before the decoder
// sees it. The others are named only to say why they are refused; the
// image library's decoders for them crash on damaged files.
enum class ImageFormat { Unknown, Png, Jpeg, Bmp, Tga, Gif, Tiff, Psd, Dds, Pcx, Pnm };

// Random access to the bytes of an open file, or of bytes in memory.
class ImageBytes {
public:
    explicit ImageBytes(FILE* file);
    explicit ImageBytes(const std::vector<unsigned char>& bytes);

    // False when fewer than count bytes exist at offset.
    bool Read(uint64_t offset, void* out, size_t count) const;
    // Up to count bytes at offset; how many there were.
    size_t ReadSome(uint64_t offset, void* out, size_t count) const;

private:
    FILE* file;
    const std::vector<unsigned char>* memory;
};

struct ImageSize {
    ImageFormat format = ImageFormat::Unknown;
    uint32_t width = 0;   // the first picture: the one that becomes the texture
    uint32_t height = 0;
    int components = 0;   // colour channels a JPEG's frame header names; 0 elsewhere
    int precision = 0;    // bits per sample a JPEG's frame header names; 0 elsewhere
    bool bmpV4OrV5 = false;  // a BMP with a V4 or V5 header: DecodeBmpV4OrV5 reads it
    std::string problem;  // why the size could not be read; empty when it was
    std::string damage;   // why the file, its size read, would send the decoder astray; empty when none
};

// The format is the one the content's signature names, whatever the file is
// called: the decoder is then told that format, so no other decoder sees
// the file.
ImageSize ReadImageSize(const ImageBytes& bytes);

// At most this many pixels are decoded from one file.
extern const uint64_t kMaxImagePixels;

// Why an image is not decoded (its size unread or too large for a texture
// of at most maxSide a side, or colours it would show wrongly); empty when
// it may be decoded.
std::string ImageRefusal(const ImageSize& size, uint32_t maxSide);
