// The texts of the reasons an extraction fails, in the order of ExtractError.
#include "archive/reader.h"

namespace {

const char* const errorTexts[] = {
    "no error",
    "no entry name given",
    "not a RAR archive",
    "damaged archive header",
    "no such entry in the archive",
    "a sub-block comes before the entry",
    "unsupported unpack version (only 1.3 to 2.0)",
    "entry size larger than its packed data can give",
    "out of memory",
    "packed data end before the entry is complete",
    "entry is encrypted",
    "unsupported packing method",
    "CRC-32 mismatch",
};

constexpr auto kErrorCount = static_cast<unsigned>(ExtractError::CrcMismatch) + 1;
static_assert(sizeof errorTexts / sizeof errorTexts[0] == kErrorCount, "one text per reason");

}  // namespace

ExtractError LastExtractError() { return extractionState.error; }

const char* ExtractErrorText(ExtractError error) {
    auto index = static_cast<unsigned>(error);
    return index < kErrorCount ? errorTexts[index] : "unknown error";
}
