#include "tools/artgen/image.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace artgen {

namespace {

// Larger pictures than this are refused before anything is allocated.
const uint32_t maxPngSide = 16384;

const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};

uint32_t GetBe32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

int Paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = p > a ? p - a : a - p;
    int pb = p > b ? p - b : b - p;
    int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes the per-row filters in place; raw holds height rows of (1 + rowBytes) bytes.
bool Unfilter(std::vector<uint8_t>& raw, size_t rowBytes, int height, int bpp, std::string& error) {
    const uint8_t* prev = nullptr;
    for (int y = 0; y < height; y++) {
        uint8_t* row = &raw[y * (rowBytes + 1)];
        uint8_t type = row[0];
        uint8_t* cur = row + 1;
        for (size_t i = 0; i < rowBytes; i++) {
            int a = i >= size_t(bpp) ? cur[i - bpp] : 0;
            int b = prev ? prev[i] : 0;
            int c = (prev && i >= size_t(bpp)) ? prev[i - bpp] : 0;
            switch (type) {
                case 0: break;
                case 1: cur[i] = uint8_t(cur[i] + a); break;
                case 2: cur[i] = uint8_t(cur[i] + b); break;
                case 3: cur[i] = uint8_t(cur[i] + ((a + b) >> 1)); break;
                case 4: cur[i] = uint8_t(cur[i] + Paeth(a, b, c)); break;
                default: error = "PNG row has an unknown filter type"; return false;
            }
        }
        prev = cur;
    }
    return true;
}

bool Inflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, std::string& error) {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK) {
        error = "zlib could not start";
        return false;
    }
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = uInt(in.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    int rc = inflate(&zs, Z_FINISH);
    size_t produced = out.size() - zs.avail_out;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END || produced != out.size()) {
        error = rc == Z_BUF_ERROR && zs.avail_out == 0 ? "PNG image data is longer than the picture"
                                                       : "PNG image data is damaged or too short";
        return false;
    }
    return true;
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBe32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, out.data() + start, uInt(out.size() - start));
    PutBe32(out, uint32_t(crc));
}

}  // namespace

Image MakeImage(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(size_t(width) * height * 4, 0);
    return image;
}

bool DecodePng(const std::vector<uint8_t>& file, Image& out, std::string& error) {
    if (file.size() < 8 || std::memcmp(file.data(), pngSignature, 8) != 0) {
        error = "not a PNG file";
        return false;
    }
    size_t pos = 8;
    bool haveHeader = false, haveEnd = false;
    uint32_t width = 0, height = 0;
    int channels = 0;
    std::vector<uint8_t> packed;
    while (!haveEnd) {
        if (file.size() - pos < 12) {
            error = "PNG file ends inside a chunk";
            return false;
        }
        uint32_t length = GetBe32(&file[pos]);
        if (length > file.size() - pos - 12) {
            error = "PNG chunk runs past the end of the file";
            return false;
        }
        const uint8_t* type = &file[pos + 4];
        const uint8_t* data = &file[pos + 8];
        uint32_t storedCrc = GetBe32(data + length);
        if (uint32_t(crc32(0L, type, length + 4)) != storedCrc) {
            error = "PNG chunk checksum mismatch";
            return false;
        }
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length != 13 || haveHeader) {
                error = "bad PNG header chunk";
                return false;
            }
            width = GetBe32(data);
            height = GetBe32(data + 4);
            uint8_t depth = data[8], colour = data[9];
            if (width == 0 || height == 0 || width > maxPngSide || height > maxPngSide) {
                error = "PNG picture size out of range";
                return false;
            }
            if (depth != 8 || (colour != 2 && colour != 6) || data[10] != 0 || data[11] != 0 || data[12] != 0) {
                error = "unsupported PNG kind (need 8-bit RGB or RGBA, not interlaced)";
                return false;
            }
            channels = colour == 6 ? 4 : 3;
            haveHeader = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (!haveHeader) {
                error = "PNG image data before the header";
                return false;
            }
            packed.insert(packed.end(), data, data + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            haveEnd = true;
        } else if (!(type[0] & 0x20)) {
            error = "PNG has an unknown critical chunk";
            return false;
        }
        pos += size_t(length) + 12;
    }
    if (!haveHeader || packed.empty()) {
        error = "PNG has no picture";
        return false;
    }
    size_t rowBytes = size_t(width) * channels;
    std::vector<uint8_t> raw(size_t(height) * (rowBytes + 1));
    if (!Inflate(packed, raw, error)) return false;
    if (!Unfilter(raw, rowBytes, int(height), channels, error)) return false;

    out = MakeImage(int(width), int(height));
    for (uint32_t y = 0; y < height; y++) {
        const uint8_t* src = &raw[y * (rowBytes + 1) + 1];
        for (uint32_t x = 0; x < width; x++) {
            uint8_t* dst = out.At(int(x), int(y));
            dst[0] = src[x * channels];
            dst[1] = src[x * channels + 1];
            dst[2] = src[x * channels + 2];
            dst[3] = channels == 4 ? src[x * channels + 3] : 255;
        }
    }
    return true;
}

std::vector<uint8_t> EncodePng(const Image& image) {
    size_t rowBytes = size_t(image.width) * 4;
    // Filter "sub" on every row: cheap, fixed, and shrinks flat-coloured artwork well.
    std::vector<uint8_t> raw;
    raw.reserve(size_t(image.height) * (rowBytes + 1));
    for (int y = 0; y < image.height; y++) {
        raw.push_back(1);
        const uint8_t* row = image.At(0, y);
        for (size_t i = 0; i < rowBytes; i++) raw.push_back(uint8_t(row[i] - (i >= 4 ? row[i - 4] : 0)));
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9);
    packed.resize(packedSize);

    std::vector<uint8_t> out(pngSignature, pngSignature + 8);
    std::vector<uint8_t> header;
    PutBe32(header, uint32_t(image.width));
    PutBe32(header, uint32_t(image.height));
    header.insert(header.end(), {8, 6, 0, 0, 0});
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", {});
    return out;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    out.clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path;
        return false;
    }
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        error = "cannot write " + path;
        std::remove(path.c_str());
    }
    return ok;
}

}  // namespace artgen
