// The commands of rar20; each returns the exit status.
#pragma once

#include "tools/rar20/command_line.h"

int RunAdd(const CommandLine& line);
int RunExtract(const CommandLine& line);
int RunPrint(const CommandLine& line);
int RunTest(const CommandLine& line);
int RunList(const CommandLine& line);
