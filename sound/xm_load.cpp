// XM loader: one walk over the size fields serves both measuring an image and building the
// module, so the two can never disagree about where a block ends. Measuring is strict (a block
// past the limit fails); loading takes a file cut short as FT2 does: what is missing is empty.
#include "sound/xm.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads past the end give zeros, so a field of a cut block is simply absent.
struct Image {
    const uint8_t* data;
    uint64_t size;
};

bool Has(const Image& im, uint64_t pos, uint64_t count) { return pos <= im.size && count <= im.size - pos; }

uint8_t U8(const Image& im, uint64_t pos) { return pos < im.size ? im.data[pos] : 0; }
uint16_t U16(const Image& im, uint64_t pos) { return uint16_t(U8(im, pos) | (U8(im, pos + 1) << 8)); }
uint32_t U32(const Image& im, uint64_t pos) { return U16(im, pos) | (uint32_t(U16(im, pos + 2)) << 16); }

const char xmId[] = "Extended Module: ";
constexpr uint32_t sizeField = 60;     // the module header size counts from here
constexpr uint32_t headerKnown = 276;  // the fields and a full order table
constexpr uint32_t orderTable = 80;
constexpr uint32_t instrumentKnown = 263;  // FT2's instrument header
constexpr uint32_t sampleCountEnd = 29;    // a smaller instrument header has no samples
constexpr uint32_t sampleHeaderSize = 40;
constexpr int maxSongLength = 256;
constexpr int maxStoredInstruments = 256;  // FT2 reads this many and keeps xmMaxInstruments
constexpr int ft2Channels = 32;            // FT2's own limit; above it, OpenMPT's applies
constexpr uint8_t adpcmMark = 0xAD;

int Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return 0;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// FT2 plays with an even number of channels, at least two.
int PlayedChannels(int stored) {
    if (stored > ft2Channels) return stored;
    return std::max(2, (stored + 1) & ~1);
}

// Packed cells, bounded by the packed size, the image and the cell count. stored is the file's
// channel count, each row widened to the pattern's own.
void DecodePattern(const Image& im, uint64_t pos, uint64_t size, int stored, int channels, XmPattern* pattern) {
    pattern->cells.assign(size_t(pattern->rows) * size_t(channels), XmCell{});
    uint64_t end = std::min(pos + size, im.size);
    bool empty = true;
    for (int row = 0; row < pattern->rows && pos < end; row++) {
        for (int ch = 0; ch < stored && pos < end; ch++) {
            uint8_t b = U8(im, pos++);
            uint8_t f[5] = {};
            if (b & 0x80) {
                for (int k = 0; k < 5; k++)
                    if ((b & (1 << k)) && pos < end) f[k] = U8(im, pos++);
            } else {
                f[0] = b;
                for (int k = 1; k < 5 && pos < end; k++) f[k] = U8(im, pos++);
            }
            XmCell& cell = pattern->cells[size_t(row) * size_t(channels) + size_t(ch)];
            cell.note = f[0] <= xmKeyOff ? f[0] : 0;
            cell.instr = f[1] <= xmMaxInstruments ? f[1] : 0;
            cell.vol = f[2];
            if (f[3] <= 35) {
                cell.fx = f[3];
                cell.param = f[4];
            }
            if (cell.note || cell.instr || cell.vol || cell.fx || cell.param) empty = false;
        }
    }
    // FT2 plays any all-empty pattern as 64 rows, whatever its header says.
    if (empty) {
        pattern->rows = 64;
        pattern->cells.assign(size_t(64) * size_t(channels), XmCell{});
    }
}

void ReadEnvelope(const Image& im, uint64_t base, uint32_t avail, uint32_t at, XmEnvelope* env, int maxY) {
    for (int k = 0; k < 12; k++) {
        uint32_t off = at + 4u * k;
        if (off + 4 > avail) break;
        env->x[k] = uint16_t(std::min<int>(U16(im, base + off), 32767));
        env->y[k] = uint16_t(std::min<int>(U16(im, base + off + 2), maxY));
    }
}

uint8_t Field(const Image& im, uint64_t base, uint32_t avail, uint32_t at) {
    return at < avail ? U8(im, base + at) : 0;
}

void ReadInstrument(const Image& im, uint64_t pos, uint32_t size, XmInstrument* ins) {
    uint32_t avail = std::min(size, instrumentKnown);
    for (int k = 0; k < 96; k++)
        ins->sampleMap[k] = uint8_t(std::min<int>(Field(im, pos, avail, 33 + k), xmMaxSamples - 1));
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

bool IsAdpcm(const Image& im, uint64_t header) {
    return U8(im, header + 17) == adpcmMark && (U8(im, header + 14) & 0x30) == 0;
}

// Bytes of sample data that belong to a sample header.
uint64_t SampleDataBytes(const Image& im, uint64_t header) {
    uint64_t length = U32(im, header);
    return IsAdpcm(im, header) ? 16 + (length + 1) / 2 : length;
}

// The frames of a sample the image holds data for: a sample cut short keeps what is there.
uint32_t FramesPresent(const Image& im, uint64_t header, uint64_t data, uint32_t divisor) {
    uint32_t length = U32(im, header);
    uint64_t avail = data < im.size ? std::min<uint64_t>(im.size - data, SampleDataBytes(im, header)) : 0;
    if (IsAdpcm(im, header)) return uint32_t(std::min<uint64_t>(length, avail > 16 ? (avail - 16) * 2 : 0));
    return uint32_t(std::min<uint64_t>(length, avail) / divisor);
}

void DecodeFrames(const Image& im, uint64_t header, uint64_t data, uint32_t frames, XmSample* s) {
    uint8_t type = U8(im, header + 14);
    if (IsAdpcm(im, header)) {
        int8_t table[16];
        for (int k = 0; k < 16; k++) table[k] = int8_t(U8(im, data + k));
        int8_t acc = 0;
        for (uint32_t i = 0; i < frames; i++) {
            uint8_t b = U8(im, data + 16 + i / 2);
            acc = int8_t(acc + table[(i & 1) ? (b >> 4) : (b & 15)]);
            s->data[i] = acc / 128.0f;
        }
        return;
    }
    bool sixteen = (type & 0x10) != 0;
    int channelsIn = (type & 0x20) ? 2 : 1;
    uint32_t half = U32(im, header) / uint32_t(channelsIn);  // bytes per channel block
    for (int c = 0; c < channelsIn; c++) {
        uint64_t at = data + uint64_t(c) * half;
        if (sixteen) {
            int16_t acc = 0;
            for (uint32_t i = 0; i < frames; i++) {
                acc = int16_t(acc + int16_t(U16(im, at + 2 * uint64_t(i))));
                s->data[i] += acc / 32768.0f / float(channelsIn);
            }
        } else {
            int8_t acc = 0;
            for (uint32_t i = 0; i < frames; i++) {
                acc = int8_t(acc + int8_t(U8(im, at + i)));
                s->data[i] += acc / 128.0f / float(channelsIn);
            }
        }
    }
}

// Guard frames past the end, so the interpolating mixer reads on as the loop would.
void PadSample(XmSample* s) {
    if (s->loop != xmLoopNone) s->length = s->loopEnd;
    int32_t end = s->length;
    for (int j = 0; j < xmSamplePad; j++) {
        float v = 0.0f;
        if (s->loop == xmLoopForward)
            v = s->data[size_t(s->loopStart + j % (s->loopEnd - s->loopStart))];
        else if (s->loop == xmLoopPingPong)
            v = s->data[size_t(s->loopEnd - 1 - j % (s->loopEnd - s->loopStart))];
        else if (end > 0)
            v = s->data[size_t(end - 1)];
        s->data[size_t(end + j)] = v;
    }
    s->data.resize(size_t(end) + xmSamplePad);
}

void DecodeSample(const Image& im, uint64_t header, uint64_t data, XmSample* s) {
    uint32_t length = U32(im, header);
    uint32_t loopStart = U32(im, header + 4);
    uint32_t loopLength = U32(im, header + 8);
    s->volume = uint8_t(std::min<int>(U8(im, header + 12), 64));
    s->finetune = int8_t(U8(im, header + 13));
    uint8_t type = U8(im, header + 14);
    s->pan = U8(im, header + 15);
    s->relNote = int8_t(Clamp(int8_t(U8(im, header + 16)), -48, 71));
    s->loop = type & 3;
    if (s->loop == 3) s->loop = xmLoopPingPong;
    if (loopLength == 0 || uint64_t(loopStart) + loopLength > length) s->loop = xmLoopNone;

    uint32_t divisor = IsAdpcm(im, header) ? 1 : ((type & 0x10) ? 2 : 1) * ((type & 0x20) ? 2 : 1);
    uint32_t frames = FramesPresent(im, header, data, divisor);
    s->length = int32_t(frames);
    // A sample cut short ends its loop where its data ends, or loses it.
    uint64_t first = loopStart / divisor;
    uint64_t end = std::min<uint64_t>((uint64_t(loopStart) + loopLength) / divisor, frames);
    if (end <= first) s->loop = xmLoopNone;
    // The fields of a loop that is off may hold anything.
    s->loopStart = s->loop != xmLoopNone ? int32_t(first) : 0;
    s->loopEnd = s->loop != xmLoopNone ? int32_t(end) : s->length;
    s->data.assign(size_t(frames) + xmSamplePad, 0.0f);
    DecodeFrames(im, header, data, frames, s);
    PadSample(s);
}

// Where one sample's header and data lie; into is null for a sample that is not kept.
struct SamplePlace {
    uint64_t header;
    uint64_t data;
    XmSample* into;
};

// The walk itself. With module null it only measures, and then every block must lie inside the
// image; loading reads what lies inside and leaves the rest empty.
class Walk {
public:
    Walk(const Image& im, XmModule* m) : im_(im), m_(m) {}
    int Run(size_t* length, std::string* error);

private:
    // True when count bytes at pos are there; when measuring, their absence is the failure.
    bool Fits(uint64_t pos, uint64_t count, const char* what) {
        if (Has(im_, pos, count)) return true;
        if (!m_ && !failure_) failure_ = what;
        return false;
    }
    const char* Header();
    uint64_t Patterns(uint64_t pos);
    uint64_t Instruments(uint64_t pos, bool dataInline);
    uint64_t InstrumentSamples(uint64_t pos, int index, bool dataInline);
    uint64_t SampleData(uint64_t pos);

    Image im_;
    XmModule* m_;
    const char* failure_ = nullptr;
    int version_ = 0;
    uint64_t headerEnd_ = 0;
    int patterns_ = 0, instruments_ = 0, storedChannels_ = 0, channels_ = 0;
    std::vector<SamplePlace> samples_;
};

const char* Walk::Header() {
    if (!Has(im_, 0, sizeField + 4)) return "too short for an XM module header";
    if (std::memcmp(im_.data, xmId, 17) != 0) return "not an XM module (no \"Extended Module: \" id)";
    version_ = U16(im_, 58);
    if (version_ < 0x0102 || version_ > 0x0104) return "unsupported XM version (0x0102 to 0x0104 are played)";
    uint32_t headerSize = U32(im_, sizeField);
    headerEnd_ = sizeField + uint64_t(headerSize);
    if (!Has(im_, 0, sizeField + std::min(headerSize, headerKnown))) return "module header runs past the end";
    // A short header holds fewer fields; the ones it lacks are zero.
    auto field = [&](uint32_t at) { return at + 2 <= headerEnd_ ? int(U16(im_, at)) : 0; };
    int songLength = field(64);
    int restart = field(66);
    storedChannels_ = field(68);
    patterns_ = field(70);
    instruments_ = field(72);
    if (songLength > maxSongLength) return "song length above 256";
    if (storedChannels_ > xmMaxChannels) return "more than 127 channels";
    if (patterns_ > xmMaxPatterns) return "more than 256 patterns";
    if (instruments_ > maxStoredInstruments) return "more than 256 instruments";
    channels_ = PlayedChannels(storedChannels_);
    if (!m_) return nullptr;
    m_->name.assign(reinterpret_cast<const char*>(im_.data) + 17, 20);
    m_->name = m_->name.substr(0, m_->name.find('\0'));
    // The song plays the orders the header holds, however long it says it is.
    int orders = int(std::min<uint64_t>(maxSongLength, headerEnd_ > orderTable ? headerEnd_ - orderTable : 0));
    for (int k = 0; k < orders; k++) m_->orders[k] = U8(im_, orderTable + uint32_t(k));
    m_->songLength = std::max(1, std::min(songLength, orders));
    m_->restart = restart < m_->songLength ? restart : 0;
    m_->channels = channels_;
    m_->linear = (field(74) & 1) != 0;
    m_->speed = Clamp(field(76), 1, 31);
    m_->bpm = Clamp(field(78), 32, 255);
    m_->patterns.assign(size_t(patterns_), XmPattern{});
    for (XmPattern& pattern : m_->patterns) DecodePattern(im_, 0, 0, 0, channels_, &pattern);
    m_->instruments.assign(size_t(std::min(instruments_, xmMaxInstruments)), XmInstrument{});
    return nullptr;
}

uint64_t Walk::Patterns(uint64_t pos) {
    // Version 0x0102 keeps rows - 1 in one byte.
    uint32_t fixed = version_ == 0x0102 ? 8 : 9;
    for (int p = 0; p < patterns_; p++) {
        if (!Fits(pos, fixed, "pattern header runs past the end")) return im_.size;
        uint32_t headerLength = U32(im_, pos);
        int rows = version_ == 0x0102 ? U8(im_, pos + 5) + 1 : U16(im_, pos + 5);
        uint32_t packed = U16(im_, pos + fixed - 2);
        // FT2 reads the fields it knows and skips whatever a longer header adds.
        uint64_t data = pos + std::max(headerLength, fixed);
        Fits(data, packed, "pattern data runs past the end");
        if (m_) {
            XmPattern& pattern = m_->patterns[size_t(p)];
            pattern.rows = rows == 0 ? 64 : std::min(rows, 256);
            DecodePattern(im_, data, packed, storedChannels_, channels_, &pattern);
        }
        pos = data + packed;
    }
    return pos;
}

uint64_t Walk::Instruments(uint64_t pos, bool dataInline) {
    for (int i = 0; i < instruments_; i++) {
        if (!Fits(pos, 4, "instrument header runs past the end")) return im_.size;
        pos = InstrumentSamples(pos, i, dataInline);
    }
    return pos;
}

// One instrument header and its sample headers (and, from version 0x0104, its sample data).
uint64_t Walk::InstrumentSamples(uint64_t pos, int index, bool dataInline) {
    uint32_t size = U32(im_, pos);
    if (size == 0) size = instrumentKnown;
    Fits(pos, size, "instrument header runs past the end");
    XmInstrument* ins = m_ && index < xmMaxInstruments ? &m_->instruments[size_t(index)] : nullptr;
    if (ins) ReadInstrument(im_, pos, size, ins);
    int count = size >= sampleCountEnd ? U16(im_, pos + 27) : 0;
    uint64_t header = pos + size;
    uint64_t data = header + uint64_t(sampleHeaderSize) * uint64_t(count);
    if (ins) ins->samples.resize(size_t(std::min(count, xmMaxSamples)));
    for (int k = 0; k < count; k++) {
        uint64_t at = header + uint64_t(sampleHeaderSize) * uint64_t(k);
        // A sample whose header is cut is missing, and so are the ones after it.
        if (!Fits(at, sampleHeaderSize, "sample headers run past the end")) {
            if (ins) ins->samples.resize(size_t(std::min(k, xmMaxSamples)));
            return im_.size;
        }
        samples_.push_back({at, im_.size, ins && k < xmMaxSamples ? &ins->samples[size_t(k)] : nullptr});
    }
    if (!dataInline) return data;
    for (size_t k = samples_.size() - size_t(count); k < samples_.size(); k++) {
        samples_[k].data = data;
        data += SampleDataBytes(im_, samples_[k].header);
        Fits(samples_[k].data, data - samples_[k].data, "sample data runs past the end");
    }
    return data;
}

// Versions before 0x0104 keep all sample data after the patterns, in instrument order.
uint64_t Walk::SampleData(uint64_t pos) {
    for (SamplePlace& s : samples_) {
        s.data = pos;
        pos += SampleDataBytes(im_, s.header);
        Fits(s.data, pos - s.data, "sample data runs past the end");
    }
    return pos;
}

int Walk::Run(size_t* length, std::string* error) {
    if (const char* why = Header()) return Fail(error, why);
    uint64_t pos = headerEnd_;
    if (version_ == 0x0104) {
        pos = Patterns(pos);
        pos = Instruments(pos, true);
    } else {
        pos = Instruments(pos, false);
        pos = Patterns(pos);
        pos = SampleData(pos);
    }
    if (failure_) return Fail(error, failure_);
    for (const SamplePlace& s : samples_)
        if (s.into) DecodeSample(im_, s.header, s.data, s.into);
    if (length) *length = size_t(std::min(pos, im_.size));
    return 1;
}

}  // namespace

int XmMeasure(const uint8_t* data, size_t limit, size_t* length) {
    if (!data) return 0;
    Walk walk(Image{data, std::min<uint64_t>(limit, xmMaxFileSize)}, nullptr);
    return walk.Run(length, nullptr);
}

int XmLoad(const uint8_t* data, size_t size, XmModule* module, std::string* error) {
    if (!data || !module) return Fail(error, "no module data");
    if (size > xmMaxFileSize) return Fail(error, "module larger than 64 MiB");
    *module = XmModule{};
    Walk walk(Image{data, size}, module);
    if (!walk.Run(nullptr, error)) {
        *module = XmModule{};
        return 0;
    }
    return 1;
}
