// Our own RAR 2.0 packer: writes archives that the project's reader extracts, with stored entries
// and compressed entries made of LZ and multimedia (audio) blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum PackMethod {
    PackStore,  // every entry stored (METHOD 0x30)
    PackLz,     // LZ blocks only
    PackAudio,  // multimedia blocks only, channel count chosen per block
    PackAuto    // per entry the smallest of stored, LZ and mixed LZ/audio
};

struct PackFile {
    std::string name;  // entry name as stored, at most 259 bytes
    std::vector<unsigned char> data;
};

// Compression levels: 0 stores, 1 is the fastest, 5 packs smallest; each is one fixed set of
// choices (packer/levels.cpp).
constexpr int kPackLevelStore = 0;
constexpr int kPackLevelDefault = 3;
constexpr int kPackLevelBest = 5;

// How far packing has come: input bytes read and archive bytes written so far.
struct PackProgress {
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
};

struct PackOptions {
    bool solid = false;
    // 0..5; the method below still decides which block kinds an entry may use.
    int level = kPackLevelDefault;
    PackMethod method = PackAuto;
    // Match finder effort, candidates looked at per position: 0 takes the level's. Level 1, which
    // has no chains, looks at a fixed number.
    int chainDepth = 0;
    // Symbols per LZ block before a new table is written.
    uint32_t lzBlockSymbols = 32768;
    // Bytes per multimedia block at most: 0 takes the level's.
    uint32_t audioBlockBytes = 0;
    // Called after every piece of about 1 MiB that is packed, when given.
    std::function<void(const PackProgress&)> progress;
};

// Where the packer reads the bytes of one entry, front to back.
class PackSource {
public:
    virtual ~PackSource() = default;
    // Up to `size` bytes into `buffer`, `got` 0 at the end. False on a read error, with a reason.
    virtual bool Read(unsigned char* buffer, size_t size, size_t& got, std::string& error) = 0;
};

// Where the packer writes the archive: front to back, and each file header once more in place
// when its sizes and CRC are known (`offset` counts from the first byte written).
class PackSink {
public:
    virtual ~PackSink() = default;
    virtual bool Write(const unsigned char* data, size_t size, std::string& error) = 0;
    virtual bool WriteAt(uint64_t offset, const unsigned char* data, size_t size, std::string& error) = 0;
};

// What an entry's header says beside its name, sizes and CRC. By default the packer's fixed time
// and attributes, so that packing is reproducible.
struct PackStamp {
    bool own = false;  // host, dosTime and attributes below instead of the packer's
    uint8_t host = 0;
    uint32_t dosTime = 0;
    uint32_t attributes = 0;
    bool folder = false;  // marked as a folder (its source gives no bytes)
};

struct PackInput {
    std::string name;  // entry name as stored, at most 259 bytes
    PackSource* source;
    PackStamp stamp{};
};

// What the stream of one entry really contains, as written.
struct EntryStats {
    std::string name;
    bool stored = false;
    bool solidFlag = false;  // file header flag 0x10
    uint32_t unpackedSize = 0;
    uint32_t packedSize = 0;
    uint64_t mainSymbols[298] = {};  // symbols written with the main table, switches included
    uint64_t audioSymbols = 0;       // residual symbols written in audio blocks
    uint64_t audioSwitches = 0;      // symbol 256 written in audio blocks
    uint64_t lzBlocks = 0;           // LZ blocks started in this entry's stream
    uint64_t audioBlocks[5] = {};    // audio blocks by channel count 1..4
    uint64_t keepFlag[2] = {};       // table blocks with keep flag 0 / 1
    uint64_t codeLengthSymbols[19] = {};
    uint64_t lzToAudio = 0;  // table switches inside the entry, by kind
    uint64_t audioToLz = 0;
    uint64_t audioToAudio = 0;
    uint64_t lzToLz = 0;
    bool trailingTables = false;   // tables for the next entry written at the end of this one
    bool inheritedTables = false;  // first block decoded with the tables in force before it
    uint32_t paddingBytes = 0;     // bytes after the stream so that the trailing check sees it
    // Matches by the length bonus their distance earns.
    uint64_t repeatBonus[4] = {};  // 257..260 at distance <257, >=257, >=8192, >=262144
    uint64_t matchBonus[3] = {};   // 270..297 at distance <8192, >=8192, >=262144
    uint32_t longestMatch = 0;
    uint32_t farthestDistance = 0;
};

// PackStream over files in memory, into `archive`. Returns 1 and fills `archive` (and `stats`,
// one record per file, when given) on success; returns 0 with a reason in `error` otherwise.
int PackArchive(const std::vector<PackFile>& files, const PackOptions& options, std::vector<unsigned char>& archive,
                std::vector<EntryStats>* stats, std::string* error);

// Packs the inputs into one archive in the given order, reading each in pieces and writing the
// archive as it goes: memory stays the same whatever the inputs' sizes. Returns 1 on success (and
// fills `stats` when given); 0 with a reason in `error` otherwise, when what the sink holds is
// no archive.
int PackStream(const std::vector<PackInput>& inputs, const PackOptions& options, PackSink& sink,
               std::vector<EntryStats>* stats, std::string* error);

// One line per level, what it chooses, for a tool's help text.
const char* PackLevelHelp();

// The standard CRC-32 of a byte range; `PackCrc32Update` goes on from the CRC of what came before
// (0 for none).
uint32_t PackCrc32(const unsigned char* data, size_t size);
uint32_t PackCrc32Update(uint32_t crc, const unsigned char* data, size_t size);
