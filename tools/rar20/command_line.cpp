#include "tools/rar20/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

enum OptionId { kHelp, kSolid, kMethod, kFixedTime, kKey, kOutDir };

struct OptionRule {
    const char* name;
    OptionId id;
    bool takesValue;
    const char* commands;  // the commands that accept it
};

const OptionRule optionRules[] = {
    {"-h", kHelp, false, "axptl"},   {"--help", kHelp, false, "axptl"}, {"-s", kSolid, false, "a"},
    {"--solid", kSolid, false, "a"}, {"--method", kMethod, true, "a"},  {"--fixed-time", kFixedTime, false, "a"},
    {"--key", kKey, true, "axptl"},  {"-o", kOutDir, true, "x"},
};

struct MethodName {
    const char* name;
    PackMethod method;
};

const MethodName methodNames[] = {{"store", PackStore}, {"lz", PackLz}, {"audio", PackAudio}, {"auto", PackAuto}};

bool ParseKey(const std::string& text, int& key) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || value < 0 || value > 255) return false;
    key = static_cast<int>(value);
    return true;
}

bool ApplyOption(OptionId id, const std::string& value, CommandLine& line, std::string& error) {
    switch (id) {
        case kHelp: line.help = true; return true;
        case kSolid: line.solid = true; return true;
        case kFixedTime: line.fixedTime = true; return true;
        case kOutDir:
            if (value.empty()) {
                error = "-o needs a folder";
                return false;
            }
            line.outDirGiven = true;
            line.outDir = value;
            return true;
        case kKey:
            if (!ParseKey(value, line.key)) {
                error = "--key needs a byte value, 0 to 255 (decimal, or hex as 0x6D), not '" + value + "'";
                return false;
            }
            return true;
        case kMethod:
            for (const MethodName& m : methodNames) {
                if (value == m.name) {
                    line.methodGiven = true;
                    line.method = m.method;
                    return true;
                }
            }
            error = "unknown method '" + value + "' (store, lz, audio or auto)";
            return false;
    }
    return false;
}

// -m0..-m5.
bool IsLevelOption(const std::string& arg) {
    return arg.size() == 3 && arg[0] == '-' && arg[1] == 'm' && arg[2] >= '0' && arg[2] <= '5';
}

const OptionRule* FindRule(const std::string& name) {
    for (const OptionRule& rule : optionRules) {
        if (name == rule.name) return &rule;
    }
    return nullptr;
}

bool IsHelp(const char* arg) { return std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0; }

}  // namespace

bool ParseCommandLine(int argc, char** argv, CommandLine& line, std::string& error) {
    // Help wins over everything else on the line, so that it works even on a wrong command line.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (IsHelp(argv[i])) {
            line.help = true;
            return true;
        }
    }
    if (argc < 2) {
        error = "no command given";
        return false;
    }
    std::string command = argv[1];
    if (command.size() != 1 || std::strchr("axptl", command[0]) == nullptr) {
        error = "unknown command '" + command + "'";
        return false;
    }
    line.command = command[0];
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (IsLevelOption(arg) && line.command == 'a') {
            line.level = arg[2] - '0';
            continue;
        }
        std::string name = arg;
        std::string value;
        bool valueAttached = false;
        size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            valueAttached = true;
        } else if (arg.compare(0, 2, "-o") == 0 && arg.size() > 2) {
            name = "-o";
            value = arg.substr(2);
            valueAttached = true;
        }
        const OptionRule* rule = FindRule(name);
        if (rule == nullptr || std::strchr(rule->commands, line.command) == nullptr) {
            error = "unknown option '" + arg + "' for " + command;
            return false;
        }
        if (rule->takesValue && !valueAttached) {
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            value = argv[++i];
        } else if (!rule->takesValue && valueAttached) {
            error = name + " takes no value";
            return false;
        }
        if (!ApplyOption(rule->id, value, line, error)) return false;
    }
    return true;
}
