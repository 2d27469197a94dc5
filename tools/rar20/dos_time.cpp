#include "tools/rar20/dos_time.h"

#include <cstdio>

namespace {

struct DosFields {
    int year, month, day, hour, minute, second;
};

DosFields Split(uint32_t dos) {
    return {static_cast<int>(dos >> 25) + 1980, static_cast<int>((dos >> 21) & 15), static_cast<int>((dos >> 16) & 31),
            static_cast<int>((dos >> 11) & 31), static_cast<int>((dos >> 5) & 63),  static_cast<int>(dos & 31) * 2};
}

bool Valid(const DosFields& f) {
    return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= 31 && f.hour <= 23 && f.minute <= 59 &&
           f.second <= 59;
}

}  // namespace

uint32_t DosTimeFrom(time_t t) {
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr) return (1u << 21) | (1u << 16);
    int year = local.tm_year + 1900;
    if (year < 1980) return (1u << 21) | (1u << 16);
    if (year > 2107) return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    return (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(local.tm_mon + 1) << 21) |
           (static_cast<uint32_t>(local.tm_mday) << 16) | (static_cast<uint32_t>(local.tm_hour) << 11) |
           (static_cast<uint32_t>(local.tm_min) << 5) | static_cast<uint32_t>(local.tm_sec / 2);
}

bool TimeFromDos(uint32_t dos, time_t& t) {
    DosFields f = Split(dos);
    if (!Valid(f)) return false;
    struct tm local {};
    local.tm_year = f.year - 1900;
    local.tm_mon = f.month - 1;
    local.tm_mday = f.day;
    local.tm_hour = f.hour;
    local.tm_min = f.minute;
    local.tm_sec = f.second;
    local.tm_isdst = -1;
    t = mktime(&local);
    return t != static_cast<time_t>(-1);
}

std::string FormatDosTime(uint32_t dos) {
    DosFields f = Split(dos);
    if (!Valid(f)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                  f.second);
    return text;
}

uint32_t DosAttributesFrom(mode_t mode) { return kDosArchive | ((mode & S_IWUSR) == 0 ? kDosReadOnly : 0); }

mode_t ModeFromStored(uint8_t host, uint32_t attributes) {
    constexpr uint8_t kHostUnix = 3;
    if (host == kHostUnix) return static_cast<mode_t>(attributes & 0777);
    return (attributes & kDosReadOnly) != 0 ? 0444 : 0666;
}
