#include "tests/core_walk_check.h"

#include "archive/reader.h"
#include "archive/walk.h"

namespace core_test {

namespace {

class Recorder : public WalkVisitor {
public:
    Recorder(WalkRecord& record, uint32_t takeEvery) : record_(record), takeEvery_(takeEvery) {}

    bool Wants(const WalkEntry& entry) override {
        WalkedEntry e;
        e.name = entry.name;
        e.wanted = record_.entries.size() % takeEvery_ == 0;
        record_.entries.push_back(e);
        return e.wanted;
    }
    void Write(const unsigned char* data, uint32_t size) override {
        WalkedEntry& e = record_.entries.back();
        e.bytes.insert(e.bytes.end(), data, data + size);
        if (size > e.largestPiece) e.largestPiece = size;
        e.pieces++;
    }
    void Finish(const WalkEntry&, ExtractError status) override { record_.entries.back().status = status; }

private:
    WalkRecord& record_;
    uint32_t takeEvery_;
};

struct Extraction {
    int result;
    ExtractError reason;
    std::vector<unsigned char> bytes;
};

Extraction Extract(const std::vector<unsigned char>& bytes, const char* name) {
    std::vector<unsigned char> copy(bytes);
    MemoryArchive archive{copy.empty() ? nullptr : copy.data(), static_cast<uint32_t>(copy.size()), 0};
    unsigned char* out = nullptr;
    uint32_t size = 0;
    Extraction e;
    e.result = ExtractEntry(out, size, name, archive);
    e.reason = LastExtractError();
    if (out != nullptr) e.bytes.assign(out, out + size);
    delete[] out;
    return e;
}

std::string Describe(const std::string& name, ExtractError walked, ExtractError extracted) {
    return name + ": the walk says \"" + ExtractErrorText(walked) + "\", ExtractEntry \"" +
           ExtractErrorText(extracted) + "\"";
}

bool SeenBefore(const WalkRecord& record, size_t index) {
    for (size_t i = 0; i < index; ++i) {
        if (CompareEntryNames(record.entries[i].name.c_str(), record.entries[index].name.c_str()) == 0) return true;
    }
    return false;
}

}  // namespace

WalkRecord WalkAll(const std::vector<unsigned char>& archive, uint32_t takeEvery) {
    std::vector<unsigned char> copy(archive);
    MemoryArchive memory{copy.empty() ? nullptr : copy.data(), static_cast<uint32_t>(copy.size()), 0};
    WalkRecord record;
    Recorder recorder(record, takeEvery == 0 ? 1 : takeEvery);
    record.endReason = WalkEntries(memory, recorder);
    return record;
}

std::string WalkDisagreement(const std::vector<unsigned char>& archive, uint32_t takeEvery, size_t* compared) {
    WalkRecord record = WalkAll(archive, takeEvery);
    if (compared != nullptr) *compared = 0;
    for (size_t i = 0; i < record.entries.size(); ++i) {
        const WalkedEntry& walked = record.entries[i];
        if (!walked.wanted || SeenBefore(record, i)) continue;
        Extraction extracted = Extract(archive, walked.name.c_str());
        if (walked.status != extracted.reason) return Describe(walked.name, walked.status, extracted.reason);
        if (extracted.result == 1 && walked.bytes != extracted.bytes) return walked.name + ": the bytes differ";
        if (compared != nullptr) ++*compared;
    }
    // A name that no entry has, not even to the reader (which reads at most 259 bytes of it).
    std::string absent;
    for (size_t length = 1; length <= kMaxNameLength && absent.empty(); ++length) {
        std::string candidate(length, '?');
        bool taken = false;
        for (const WalkedEntry& e : record.entries)
            taken = taken || CompareEntryNames(candidate.c_str(), e.name.c_str()) == 0;
        if (!taken) absent = candidate;
    }
    if (absent.empty()) return {};
    Extraction beyond = Extract(archive, absent.c_str());
    if (record.endReason != beyond.reason)
        return Describe("a name beyond the last entry", record.endReason, beyond.reason);
    return {};
}

}  // namespace core_test
