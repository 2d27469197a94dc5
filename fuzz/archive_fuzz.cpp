// libFuzzer target over ExtractEntry and the one-pass walk. An input is one byte n, n bytes of
// entry name, and the archive. Every input is extracted with both decoding loops, which must
// agree (the same bytes and the same failure reason), and walked once, taking every entry or
// every other one as the name's length says; the walk must agree with ExtractEntry on each entry
// it takes. The sanitizers and the leak check catch the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/archive.h"
#include "tests/core_walk_check.h"
#include "unpack/unpack.h"

namespace {

struct Outcome {
    int result;
    uint32_t size;
    std::vector<unsigned char> data;
    ExtractError reason;
};

Outcome Run(const char* name, const unsigned char* bytes, size_t size, DecoderPath path) {
    SetDecoderPath(path);
    // An exact-size copy, so that any read beyond the archive is an out-of-bounds access.
    std::vector<unsigned char> copy(bytes, bytes + size);
    MemoryArchive archive{copy.empty() ? nullptr : copy.data(), static_cast<uint32_t>(size), 0};
    unsigned char* out = nullptr;
    uint32_t outSize = 0;
    Outcome o;
    o.result = ExtractEntry(out, outSize, name, archive);
    o.size = outSize;
    o.reason = LastExtractError();
    if ((o.result == 1) != (o.reason == ExtractError::None)) std::abort();  // a failure always has a reason
    if (o.result == 1) {
        if (out == nullptr) std::abort();
        o.data.assign(out, out + outSize);
        delete[] out;
    } else if (out != nullptr || outSize != 0) {
        std::abort();  // a failure must leave nothing behind
    }
    if (size != 0 && std::memcmp(copy.data(), bytes, size) != 0) std::abort();  // the archive is read-only
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0xFFFFFFFFu) return 0;
    size_t nameLength = data[0];
    if (1 + nameLength > size) return 0;
    char name[256];
    std::memcpy(name, data + 1, nameLength);
    name[nameLength] = 0;
    const unsigned char* archive = data + 1 + nameLength;
    size_t archiveSize = size - 1 - nameLength;

    Outcome reference = Run(name, archive, archiveSize, DecoderPath::Reference);
    Outcome fast = Run(name, archive, archiveSize, DecoderPath::Fast);
    if (reference.result != fast.result || reference.size != fast.size || reference.data != fast.data ||
        reference.reason != fast.reason) {
        std::abort();
    }
    std::vector<unsigned char> copy(archive, archive + archiveSize);
    if (!core_test::WalkDisagreement(copy, 1 + nameLength % 2).empty()) std::abort();
    return 0;
}
