// rar20: packs files and folders into RAR 2.0 archives with our packer, and lists, tests and
// extracts them with the program's own reader. `rar20 --help` describes the commands.
#include "tools/rar20/command_line.h"
#include "tools/rar20/commands.h"
#include "tools/rar20/output.h"

int main(int argc, char** argv) {
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(argc, argv, line, error)) return UsageError(error);
    if (line.help) {
        PrintHelp();
        return kSuccess;
    }
    RememberUmask();
    switch (line.command) {
        case 'a': return RunAdd(line);
        case 'x': return RunExtract(line);
        case 'p': return RunPrint(line);
        case 't': return RunTest(line);
        default: return RunList(line);
    }
}
