// Folders under an extraction root, opened one part at a time so that no symbolic link (planted
// in the root or stored in no archive at all) can lead an entry out of it.
#pragma once

#include <string>
#include <vector>

#include "tools/rar20/status.h"

// The open folder that is to hold the last of `parts`, below `rootFd`, with the missing folders
// made. -1 when a part is a symbolic link or no folder (the entry is refused) or a folder cannot
// be made (the output is unwritable); `shownRoot` is the root's path for messages.
int OpenParentFolder(int rootFd, const std::string& shownRoot, const std::vector<std::string>& parts, Failure& failure);
