// RGBA images and the PNG subset the artwork generator reads and writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace artgen {

// 8-bit RGBA, rows top to bottom, 4 bytes per pixel, not premultiplied.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    uint8_t* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

Image MakeImage(int width, int height);

// Decodes an 8-bit, non-interlaced PNG of colour type 2 (RGB) or 6 (RGBA), which is what
// librsvg writes. Returns false with a one-line reason for anything else or damaged data.
bool DecodePng(const std::vector<uint8_t>& file, Image& out, std::string& error);

// Encodes an RGBA PNG. The output depends only on the pixels (and the zlib build).
std::vector<uint8_t> EncodePng(const Image& image);

bool ReadFile(const std::string& path, std::vector<uint8_t>& out, std::string& error);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& data, std::string& error);

}  // namespace artgen
