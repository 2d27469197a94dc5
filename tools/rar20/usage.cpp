// The manual page and the short usage of rar20.
#include <cstdio>
#include <cstring>

#include "tools/rar20/command_line.h"
#include "tools/rar20/status.h"

namespace {

const char* const synopsis =
    "usage: rar20 a [-s] [-m0..-m5] [--method store|lz|audio|auto] [--fixed-time] [--key N] ARCHIVE FILE...\n"
    "       rar20 x [--key N] ARCHIVE ENTRY OUTFILE\n"
    "       rar20 x [--key N] ARCHIVE [-o DIR] [ENTRY...]\n"
    "       rar20 p [--key N] ARCHIVE ENTRY\n"
    "       rar20 t [--key N] ARCHIVE [ENTRY...]\n"
    "       rar20 l [--key N] ARCHIVE\n"
    "       rar20 --help\n";

const char* const manual =
    "NAME\n"
    "    rar20 - make, list, test and extract RAR 2.0 archives\n"
    "\n"
    "SYNOPSIS\n"
    "    rar20 a [-s] [-m0..-m5] [--method store|lz|audio|auto] [--fixed-time] [--key N] ARCHIVE FILE...\n"
    "    rar20 x [--key N] ARCHIVE ENTRY OUTFILE\n"
    "    rar20 x [--key N] ARCHIVE [-o DIR] [ENTRY...]\n"
    "    rar20 p [--key N] ARCHIVE ENTRY\n"
    "    rar20 t [--key N] ARCHIVE [ENTRY...]\n"
    "    rar20 l [--key N] ARCHIVE\n"
    "\n"
    "DESCRIPTION\n"
    "    rar20 packs with its own RAR 2.0 packer and unpacks with the reader of the zumbalo\n"
    "    musicdisk. The reader finds an entry by name regardless of letter case, and takes '/',\n"
    "    '\\' and '_' as the same character; rar20 never stores two names it would take as one.\n"
    "    Options may stand anywhere after the command; after -- every argument is an operand.\n"
    "\n"
    "COMMANDS\n"
    "    a   Add FILEs to ARCHIVE. A folder is added with every file below it, an empty one as\n"
    "        a folder entry. Names are stored as given, relative, with '\\' between folders: a\n"
    "        leading '/' and every part up to a '..' are left out. Each entry keeps its\n"
    "        modification time (in steps of two seconds) and its read-only attribute. When\n"
    "        ARCHIVE exists, its other entries are kept and an entry of the same name is\n"
    "        replaced in its place; a solid archive is packed again as a whole. Symbolic links\n"
    "        and special files found inside folders are skipped with a warning; given by name,\n"
    "        they are refused.\n"
    "    x   Extract. With ENTRY and OUTFILE, one entry to OUTFILE (- is standard output).\n"
    "        Otherwise all entries, or the ENTRYs named, below DIR (default: the current\n"
    "        folder) with their stored paths, times and read-only attribute. An entry whose name\n"
    "        is absolute, starts with a drive letter, holds '..' as a part or leads through a\n"
    "        symbolic link is refused; the others are still extracted. Files are written under a\n"
    "        new, unpredictable name beside their place and renamed into place once complete,\n"
    "        so that a failure never leaves a half-written file.\n"
    "    p   Write ENTRY to standard output.\n"
    "    t   Test every entry (or the ENTRYs named): extract it in memory and check its CRC-32.\n"
    "        One line per entry, OK or FAILED, and a count.\n"
    "    l   List: a heading, one tab-separated line per entry (name, packed size, size,\n"
    "        method: stored, compressed or folder, solid mark, ratio, modification time,\n"
    "        CRC-32) and the totals. An archive that ends early or is damaged is listed as far\n"
    "        as it goes, with a warning.\n"
    "\n"
    "OPTIONS\n"
    "    -h, --help      This page, on standard output.\n"
    "    -s, --solid     (a) Make the archive solid: every entry continues the one before it.\n"
    "    -m0 .. -m5      (a) Packing level, 3 when not given:\n";

// The level table comes from the packer; the rest of the page follows it.
const char* const manualEnd =
    "    --method M      (a) store, lz (LZ blocks only), audio (multimedia blocks only) or auto\n"
    "                    (per entry the smallest; the default).\n"
    "    --fixed-time    (a) Store the packer's fixed time stamp and attributes instead of each\n"
    "                    file's own, so that the same files always give the same archive.\n"
    "    -o DIR          (x) Extract below DIR, which is made when missing.\n"
    "    --key N         The archive is scrambled by XOR with the byte N (0..255, or 0x00..0xFF),\n"
    "                    as the musicdisk's tune archive is; a read archive is descrambled\n"
    "                    first, a written one scrambled last. When a file is no archive, rar20\n"
    "                    says what it starts with and which key would make it one.\n"
    "\n"
    "EXIT STATUS\n"
    "    0   Success.\n"
    "    1   Some entries failed: no such entry, a refused name, a CRC or data error, a\n"
    "        damaged, truncated or not-an-archive ARCHIVE, names the reader takes as one, or\n"
    "        a file skipped inside a folder. Other entries were still processed where possible.\n"
    "    2   Usage error.\n"
    "    3   An input cannot be read: missing, a folder or device where a file is needed, no\n"
    "        permission, a read error, or larger than the format allows (4 GiB - 1).\n"
    "    4   An output cannot be written: no permission, a full disk, a path that is no folder.\n"
    "    Nothing is written by a that fails, and no existing file is changed by a failure.\n"
    "\n"
    "EXAMPLES\n"
    "    rar20 a -s music.rar tunes/          pack a folder into a solid archive\n"
    "    rar20 a music.rar notes.txt          add (or replace) one file\n"
    "    rar20 x music.rar -o out             extract everything below out/\n"
    "    rar20 p --key 0x6D tunes.rar brm-zidr.xm > zidr.xm\n";

}  // namespace

void PrintHelp() {
    std::fputs(manual, stdout);
    const char* levels = PackLevelHelp();
    for (const char* line = levels; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        if (end == nullptr) end = line + std::strlen(line);
        std::printf("                %.*s\n", static_cast<int>(end - line), line);
        line = *end == '\n' ? end + 1 : end;
    }
    std::fputs(manualEnd, stdout);
}

int UsageError(const std::string& reason) {
    Complain(reason);
    std::fputs(synopsis, stderr);
    std::fputs("Try 'rar20 --help' for more.\n", stderr);
    return kUsageError;
}
