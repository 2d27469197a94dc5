// File times and attributes as the format stores them: DOS date and time in local time, with
// two-second steps, and DOS attribute bits.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>

constexpr uint32_t kDosReadOnly = 0x01;
constexpr uint32_t kDosFolder = 0x10;
constexpr uint32_t kDosArchive = 0x20;

// Times before 1980 or after 2107 are clamped to the range the format holds.
uint32_t DosTimeFrom(time_t t);
// False for a stored value that is no date.
bool TimeFromDos(uint32_t dos, time_t& t);
// "YYYY-MM-DD HH:MM:SS", or "-" for a stored value that is no date.
std::string FormatDosTime(uint32_t dos);

uint32_t DosAttributesFrom(mode_t mode);
// The permission bits for a file extracted with these attributes, before the umask: DOS bits, or
// the mode itself from an archive made on a Unix host.
mode_t ModeFromStored(uint8_t host, uint32_t attributes);
