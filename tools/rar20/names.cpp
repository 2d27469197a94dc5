#include "tools/rar20/names.h"

namespace {

std::vector<std::string> SplitParts(const std::string& path, const char* separators) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (std::string(separators).find(c) != std::string::npos) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

bool IsDriveLetter(const std::string& name) {
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

}  // namespace

std::string ReaderKey(const std::string& name) {
    std::string key = name;
    for (char& c : key) {
        if (c == '/' || c == '\\') c = '_';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

bool StoredNameFor(const std::string& path, std::string& stored, std::string& dropped, std::string& why) {
    std::vector<std::string> parts = SplitParts(path, "/");
    dropped.clear();
    if (!path.empty() && path[0] == '/') dropped.push_back('/');
    size_t first = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == "..") first = i + 1;
    }
    for (size_t i = 0; i < first; ++i) dropped += parts[i] + "/";
    stored.clear();
    for (size_t i = first; i < parts.size(); ++i) {
        if (parts[i] == ".") continue;
        if (parts[i].find('\\') != std::string::npos) {
            why = "its name holds a '\\', which the format reads as a folder separator";
            return false;
        }
        if (!stored.empty()) stored += '\\';
        stored += parts[i];
    }
    if (stored.empty()) {
        why = "no name is left to store it under";
        return false;
    }
    if (stored.size() > kMaxNameLength) {
        why = "its stored name would be longer than " + std::to_string(kMaxNameLength) + " bytes";
        return false;
    }
    return true;
}

bool RelativeParts(const std::string& stored, std::vector<std::string>& parts, std::string& why) {
    if (stored.empty()) {
        why = "its name is empty";
        return false;
    }
    if (stored[0] == '/' || stored[0] == '\\') {
        why = "its name is absolute";
        return false;
    }
    if (IsDriveLetter(stored)) {
        why = "its name starts with a drive letter";
        return false;
    }
    parts.clear();
    for (const std::string& part : SplitParts(stored, "/\\")) {
        if (part == "..") {
            why = "its name holds '..' as a part";
            return false;
        }
        if (part != ".") parts.push_back(part);
    }
    if (parts.empty()) {
        why = "its name names no file";
        return false;
    }
    return true;
}
