// The command line of rar20: a command letter, options anywhere before "--", and operands.
#pragma once

#include <string>
#include <vector>

#include "packer/packer.h"

struct CommandLine {
    char command = 0;  // 'a', 'x', 'p', 't' or 'l'
    bool help = false;
    bool solid = false;
    int level = -1;  // -m0..-m5; -1 when not given
    bool methodGiven = false;
    PackMethod method = PackAuto;
    bool fixedTime = false;
    int key = -1;  // --key: the byte the archive is XORed with; -1 when not given
    bool outDirGiven = false;
    std::string outDir;
    std::vector<std::string> operands;
};

// Fills `line` from argv; false with a one-line reason in `error` for a command line that is not
// one of the documented forms (the operands are not checked against the command here).
bool ParseCommandLine(int argc, char** argv, CommandLine& line, std::string& error);

// The manual page on standard output.
void PrintHelp();

// The reason and a short usage on standard error; returns the usage status.
int UsageError(const std::string& reason);
