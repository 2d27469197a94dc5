#include "app/tunes.h"

const TuneEntry tuneTable[] = {
    {66, 218, 105, 263, "brm-zidr.xm", "zaffa is drawing"},
    {86, 108, 137, 175, "brm-kibd.xm", "kobb is building"},
    {114, 17, 188, 85, "brm-vimb.xm", "vilmar is motorbiking"},
    {277, 105, 339, 171, "brm-ditr.xm", "drumel is tracking"},
    {335, 234, 387, 302, "brm-pids.xm", "pixo is doing something"},
};
extern const int tuneCount = 5;

int currentTuneIndex = -1;
const TuneEntry* currentTune = nullptr;

bool InsideStrict(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y) {
    return left < x && x < right && top < y && y < bottom;
}

bool TuneHolds(const TuneEntry& tune, int32_t x, int32_t y) {
    return InsideStrict(tune.left, tune.top, tune.right, tune.bottom, x, y);
}

bool AreaHolds(const PointerArea& area, int32_t x, int32_t y) {
    return InsideStrict(area.left, area.top, area.right, area.bottom, x, y);
}
