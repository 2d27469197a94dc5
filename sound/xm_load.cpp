// XM loader: one walk over the size fields serves both measuring an image and building the
// module, so the two can never disagree about where a block ends.
#include "sound/xm.h"

#include <algorithm>
#include <cstring>

namespace {

struct Image {
    const uint8_t* data;
    uint64_t limit;
};

bool Has(const Image& im, uint64_t pos, uint64_t count)
{
    return pos <= im.limit && count <= im.limit - pos;
}

uint8_t U8(const Image& im, uint64_t pos) { return im.data[pos]; }
uint16_t U16(const Image& im, uint64_t pos) { return uint16_t(im.data[pos] | (im.data[pos + 1] << 8)); }
uint32_t U32(const Image& im, uint64_t pos)
{
    return uint32_t(im.data[pos]) | (uint32_t(im.data[pos + 1]) << 8) |
           (uint32_t(im.data[pos + 2]) << 16) | (uint32_t(im.data[pos + 3]) << 24);
}

const char xmId[] = "Extended Module: ";
constexpr uint32_t moduleFieldsEnd = 80;     // the fixed fields before the order table
constexpr uint32_t instrumentKnown = 263;    // FT2's instrument header
constexpr uint32_t instrumentMinimum = 29;   // up to and including the sample count
constexpr uint32_t sampleHeaderSize = 40;
constexpr uint8_t adpcmMark = 0xAD;

int Fail(std::string* error, const char* why)
{
    if (error) *error = why;
    return 0;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Packed cells, bounded by both the packed size and the cell count.
void DecodePattern(const Image& im, uint64_t pos, uint32_t size, int channels, XmPattern* pattern)
{
    pattern->cells.assign(size_t(pattern->rows) * channels, XmCell{});
    uint64_t end = pos + size;
    bool empty = true;
    for (XmCell& cell : pattern->cells) {
        if (pos >= end) break;
        uint8_t b = U8(im, pos++);
        uint8_t f[5] = {};
        if (b & 0x80) {
            for (int k = 0; k < 5; k++)
                if ((b & (1 << k)) && pos < end) f[k] = U8(im, pos++);
        } else {
            f[0] = b;
            for (int k = 1; k < 5 && pos < end; k++) f[k] = U8(im, pos++);
        }
        cell.note = f[0] <= xmKeyOff ? f[0] : 0;
        cell.instr = f[1] <= xmMaxInstruments ? f[1] : 0;
        cell.vol = f[2];
        if (f[3] <= 35) {
            cell.fx = f[3];
            cell.param = f[4];
        }
        if (cell.note || cell.instr || cell.vol || cell.fx || cell.param) empty = false;
    }
    // FT2 plays any all-empty pattern as 64 rows, whatever its header says.
    if (empty) {
        pattern->rows = 64;
        pattern->cells.assign(size_t(64) * channels, XmCell{});
    }
}

void ReadEnvelope(const Image& im, uint64_t base, uint32_t avail, uint32_t at, XmEnvelope* env,
                  int maxY)
{
    for (int k = 0; k < 12; k++) {
        uint32_t off = at + 4u * k;
        if (off + 4 > avail) break;
        env->x[k] = uint16_t(std::min<int>(U16(im, base + off), 32767));
        env->y[k] = uint16_t(std::min<int>(U16(im, base + off + 2), maxY));
    }
}

uint8_t Field(const Image& im, uint64_t base, uint32_t avail, uint32_t at)
{
    return at < avail ? U8(im, base + at) : 0;
}

void ReadInstrument(const Image& im, uint64_t pos, uint32_t size, XmInstrument* ins)
{
    uint32_t avail = std::min(size, instrumentKnown);
    for (int k = 0; k < 96; k++) ins->sampleMap[k] = uint8_t(std::min<int>(Field(im, pos, avail, 33 + k), 15));
    ReadEnvelope(im, pos, avail, 129, &ins->volEnv, 64);
    ReadEnvelope(im, pos, avail, 177, &ins->panEnv, 63);
    XmEnvelope* envs[2] = {&ins->volEnv, &ins->panEnv};
    for (int e = 0; e < 2; e++) {
        XmEnvelope* env = envs[e];
        env->points = uint8_t(std::min<int>(Field(im, pos, avail, 225 + e), 12));
        env->sustain = uint8_t(std::min<int>(Field(im, pos, avail, 227 + 3 * e), 11));
        env->loopStart = uint8_t(std::min<int>(Field(im, pos, avail, 228 + 3 * e), 11));
        env->loopEnd = uint8_t(std::min<int>(Field(im, pos, avail, 229 + 3 * e), 11));
        env->flags = Field(im, pos, avail, 233 + e) & 7;
    }
    ins->vibType = Field(im, pos, avail, 235);
    if (ins->vibType > 3) ins->vibType = 0;
    ins->vibSweep = Field(im, pos, avail, 236);
    ins->vibDepth = uint8_t(std::min<int>(Field(im, pos, avail, 237), 15));
    ins->vibRate = uint8_t(std::min<int>(Field(im, pos, avail, 238), 63));
    ins->fadeout = uint16_t(Field(im, pos, avail, 239) | (Field(im, pos, avail, 240) << 8));
    ins->mute = Field(im, pos, avail, 247) == 1;
}

// Bytes of sample data that follow a sample header.
uint64_t SampleDataBytes(const Image& im, uint64_t header)
{
    uint64_t length = U32(im, header);
    if (U8(im, header + 17) == adpcmMark && (U8(im, header + 14) & 0x30) == 0)
        return 16 + (length + 1) / 2;
    return length;
}

void DecodeSample(const Image& im, uint64_t header, uint64_t data, XmSample* s)
{
    uint32_t length = U32(im, header);
    uint32_t loopStart = U32(im, header + 4);
    uint32_t loopLength = U32(im, header + 8);
    s->volume = uint8_t(std::min<int>(U8(im, header + 12), 64));
    s->finetune = int8_t(U8(im, header + 13));
    uint8_t type = U8(im, header + 14);
    s->pan = U8(im, header + 15);
    s->relNote = int8_t(Clamp(int8_t(U8(im, header + 16)), -48, 71));
    bool adpcm = U8(im, header + 17) == adpcmMark && (type & 0x30) == 0;
    bool sixteen = (type & 0x10) != 0;
    bool stereo = (type & 0x20) != 0;
    s->loop = type & 3;
    if (s->loop == 3) s->loop = xmLoopPingPong;
    if (loopLength == 0 || uint64_t(loopStart) + loopLength > length) s->loop = xmLoopNone;

    uint32_t divisor = (sixteen ? 2 : 1) * (stereo ? 2 : 1);
    uint32_t frames = adpcm ? length : length / divisor;
    s->length = int32_t(frames);
    s->loopStart = s->loop != xmLoopNone ? int32_t(loopStart / divisor) : 0;
    s->loopEnd = s->loop != xmLoopNone ? int32_t((uint64_t(loopStart) + loopLength) / divisor) : 0;
    if (s->loopEnd > s->length) s->loopEnd = s->length;
    if (s->loopEnd <= s->loopStart) s->loop = xmLoopNone;
    if (s->loop == xmLoopNone) { // the fields of a loop that is off may hold anything
        s->loopStart = 0;
        s->loopEnd = s->length;
    }

    s->data.assign(size_t(frames) + xmSamplePad, 0.0f);
    if (adpcm) {
        int8_t table[16];
        for (int k = 0; k < 16; k++) table[k] = int8_t(U8(im, data + k));
        int8_t acc = 0;
        for (uint32_t i = 0; i < frames; i++) {
            uint8_t b = U8(im, data + 16 + i / 2);
            acc = int8_t(acc + table[(i & 1) ? (b >> 4) : (b & 15)]);
            s->data[i] = acc / 128.0f;
        }
    } else {
        int channelsIn = stereo ? 2 : 1;
        uint32_t half = length / (stereo ? 2 : 1); // bytes per channel block
        for (int c = 0; c < channelsIn; c++) {
            uint64_t at = data + uint64_t(c) * half;
            if (sixteen) {
                int16_t acc = 0;
                for (uint32_t i = 0; i < frames; i++) {
                    acc = int16_t(acc + int16_t(U16(im, at + 2 * uint64_t(i))));
                    s->data[i] += acc / 32768.0f / channelsIn;
                }
            } else {
                int8_t acc = 0;
                for (uint32_t i = 0; i < frames; i++) {
                    acc = int8_t(acc + int8_t(U8(im, at + i)));
                    s->data[i] += acc / 128.0f / channelsIn;
                }
            }
        }
    }
    if (s->loop != xmLoopNone) s->length = s->loopEnd;
    int32_t end = s->length;
    for (int j = 0; j < xmSamplePad; j++) {
        float v = 0.0f;
        if (s->loop == xmLoopForward)
            v = s->data[s->loopStart + j % (s->loopEnd - s->loopStart)];
        else if (s->loop == xmLoopPingPong)
            v = s->data[s->loopEnd - 1 - j % (s->loopEnd - s->loopStart)];
        else if (end > 0)
            v = s->data[end - 1];
        s->data[end + j] = v;
    }
    s->data.resize(size_t(end) + xmSamplePad);
}

// The walk itself. With module null it only measures.
int Walk(const Image& im, size_t* length, XmModule* m, std::string* error)
{
    if (!Has(im, 0, moduleFieldsEnd)) return Fail(error, "too short for an XM module header");
    if (std::memcmp(im.data, xmId, 17) != 0) return Fail(error, "not an XM module (no \"Extended Module: \" id)");
    if (U16(im, 58) != 0x0104) return Fail(error, "unsupported XM version (only 0x0104 is played)");
    uint32_t headerSize = U32(im, 60);
    if (headerSize < moduleFieldsEnd - 60) return Fail(error, "module header size too small");
    uint64_t pos = 60 + uint64_t(headerSize);
    if (!Has(im, 0, pos)) return Fail(error, "module header runs past the end");
    int songLength = U16(im, 64);
    int restart = U16(im, 66);
    int channels = U16(im, 68);
    int patterns = U16(im, 70);
    int instruments = U16(im, 72);
    if (songLength > 256) return Fail(error, "song length above 256");
    if (channels == 0 || channels > xmMaxChannels) return Fail(error, "channel count outside 1..32");
    if (patterns > xmMaxPatterns) return Fail(error, "more than 256 patterns");
    if (instruments > xmMaxInstruments) return Fail(error, "more than 128 instruments");
    if (m) {
        m->name.assign(reinterpret_cast<const char*>(im.data) + 17, 20);
        m->name = m->name.substr(0, m->name.find('\0'));
        m->songLength = songLength == 0 ? 1 : songLength;
        m->restart = restart < m->songLength ? restart : 0;
        m->channels = channels;
        m->linear = (U16(im, 74) & 1) != 0;
        m->speed = Clamp(U16(im, 76), 1, 31);
        m->bpm = Clamp(U16(im, 78), 32, 255);
        uint32_t orderBytes = std::min<uint32_t>(256, headerSize - (moduleFieldsEnd - 60));
        for (uint32_t k = 0; k < orderBytes; k++) m->orders[k] = U8(im, moduleFieldsEnd + k);
        m->patterns.assign(size_t(patterns), XmPattern{});
        m->instruments.assign(size_t(instruments), XmInstrument{});
    }

    for (int p = 0; p < patterns; p++) {
        if (!Has(im, pos, 9)) return Fail(error, "pattern header runs past the end");
        uint32_t headerLength = U32(im, pos);
        if (headerLength < 9) return Fail(error, "pattern header length below 9");
        int rows = U16(im, pos + 5);
        uint32_t packed = U16(im, pos + 7);
        if (!Has(im, pos, uint64_t(headerLength) + packed)) return Fail(error, "pattern data runs past the end");
        if (m) {
            XmPattern& pat = m->patterns[size_t(p)];
            pat.rows = rows == 0 ? 64 : std::min(rows, 256);
            DecodePattern(im, pos + headerLength, packed, channels, &pat);
        }
        pos += uint64_t(headerLength) + packed;
    }

    for (int i = 0; i < instruments; i++) {
        if (!Has(im, pos, 4)) return Fail(error, "instrument header runs past the end");
        uint32_t size = U32(im, pos);
        if (size == 0) size = instrumentKnown;
        if (size < instrumentMinimum) return Fail(error, "instrument header size below 29");
        if (!Has(im, pos, size)) return Fail(error, "instrument header runs past the end");
        int count = U16(im, pos + 27);
        if (count > xmMaxSampleHeaders) return Fail(error, "more than 32 samples in an instrument");
        uint64_t header = pos + size;
        if (!Has(im, header, uint64_t(sampleHeaderSize) * count)) return Fail(error, "sample headers run past the end");
        uint64_t data = header + uint64_t(sampleHeaderSize) * count;
        uint64_t dataStart = data;
        for (int k = 0; k < count; k++) {
            data += SampleDataBytes(im, header + uint64_t(sampleHeaderSize) * k);
            if (!Has(im, 0, data)) return Fail(error, "sample data runs past the end");
        }
        if (m) {
            XmInstrument& ins = m->instruments[size_t(i)];
            ReadInstrument(im, pos, size, &ins);
            int kept = std::min(count, xmMaxSamples);
            ins.samples.resize(size_t(kept));
            uint64_t at = dataStart;
            for (int k = 0; k < count; k++) {
                uint64_t sh = header + uint64_t(sampleHeaderSize) * k;
                if (k < kept) DecodeSample(im, sh, at, &ins.samples[size_t(k)]);
                at += SampleDataBytes(im, sh);
            }
        }
        pos = data;
    }
    if (length) *length = size_t(pos);
    return 1;
}

} // namespace

int XmMeasure(const uint8_t* data, size_t limit, size_t* length)
{
    if (!data) return 0;
    Image im{data, std::min<uint64_t>(limit, xmMaxFileSize)};
    return Walk(im, length, nullptr, nullptr);
}

int XmLoad(const uint8_t* data, size_t size, XmModule* module, std::string* error)
{
    if (!data || !module) return Fail(error, "no module data");
    if (size > xmMaxFileSize) return Fail(error, "module larger than 64 MiB");
    Image im{data, size};
    *module = XmModule{};
    size_t length = 0;
    if (!Walk(im, &length, module, error)) {
        *module = XmModule{};
        return 0;
    }
    return 1;
}
