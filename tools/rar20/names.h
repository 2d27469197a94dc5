// Entry names: how an input path is stored, which names the reader takes as one, and which
// stored names may become paths under an output folder.
#pragma once

#include <string>
#include <vector>

#include "archive/format.h"

// The form in which the reader compares names: ASCII letters upper-cased, '/' and '\' read as '_'.
std::string ReaderKey(const std::string& name);

// The name an input path is stored under, with '\' between its parts. A leading '/' and every
// part up to the last ".." are left out, as they cannot be recreated under an output folder;
// `dropped` then says what was left out. False, with `why`, when no name remains, a part holds a
// '\' (which the format reads as a separator) or the name is too long.
bool StoredNameFor(const std::string& path, std::string& stored, std::string& dropped, std::string& why);

// The parts of a stored name as a relative path. False, with `why`, for a name that is empty,
// absolute, starts with a drive letter or holds ".." as a part.
bool RelativeParts(const std::string& stored, std::vector<std::string>& parts, std::string& why);
