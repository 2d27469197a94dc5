#include "app/ticker.h"

#include <cstring>

#include "skin/backbuffer.h"

namespace {

const uint32_t slotMs = 5000;
const uint32_t slideInEndMs = 1000;
const uint32_t slideOutStartMs = 4000;
const int32_t bandWidth = 224;
const int32_t textTop = 368;

const char* const zaffaLines[] = {
    ":: ZAFFA IS DRAWING ::",
    "WOW, HE IS REALLY DRAWING!",
    "LOOK! HE'S JUST DRAWN HIS OWN FOOT!",
    "INCREDIBLE.",
    "ISN'T THIS MUSIC ANNYOING ANYWAY? :)",
};
const char* const kobbLines[] = {
    ":: KOBB IS BUILDING ::",
    "I LIKE THIS DUDE SO MUCH.",
    "HE IS WAY OLDER THAN ME.",
    "I'VE SENT HIM SOME SMS WEEKS AGO.",
    "THEN HE ANSWERED. AND HE IS JAZZY.",
    "WHY DO I WRITE THESE COMMENTS? BAH.",
};
const char* const vilmarLines[] = {
    ":: VILMAR IS MOTORBIKING ::", "WOOOHOOOOO! HE IS RIDING A MOTORBIKE!", "WHAT A DUDE! HE LOVES VELOCITY.",
    "LOOK! HIS HAIR! FANTASTIC!",  "DO YOU LIKE THIS DESIGN ANYWAY?",
};
const char* const drumelLines[] = {
    ":: DRUMEL IS TRACKING ::",          "DAMN, HE IS A REALLY TALENTED GUY.", "HE CAN TRACK ANYTHING. BEATS ME!",
    "HE SAID I'M VERSATILE. BUT HE IS.", "NOT ME. HIM. DRUMEL. THIS DUDE.",    "GET SOME TUNES BY HIM! :)",
};
const char* const pixoLines[] = {
    ":: PIXO IS DOING SOMETHING ::",
    "I DON'T KNOW TOO MUCH ABOUT PIXO..",
    "THAT'S WHY HE CARRIES A BOX.",
    "ONLY AN IDIOT WOULD DRAW SUCH A BOX.",
    "AND I DRAWN IT.",
    "HUMM HUMM...",
    "WHY NOT PLAYING THESE MUSICS AGAIN?:)",
};

}  // namespace

uint32_t tickerStart = 0;
extern const RECT tickerBand = {36, 367, 260, 384};

extern const char* const defaultTickerLines[] = {
    ":: ZUMBALO ::",
    "MUSIC & GFX: ORVENA. CODE: TALLIK",
    "CLICK ON A HEAD FOR MUSIC",
    "FOR EXAMPLE: ZAFFA. ON THE LEFT.",
    "OR VILMAR ON THE TOP.",
    "I (WE) MADE THIS PIECE OF MUSICDISK",
    "WITH PERSONAL RESPECT TO THESE",
    "DUDES OF THE TRAMUNTA.EXAMPLE POSSE",
    "(C) 2026 ORVENA & TALLIK - SPAIN",
    "TRY TO FIND THE HIDDEN PART! HEHE..",
    "- XXX -",
};
extern const int defaultTickerLineCount = sizeof defaultTickerLines / sizeof defaultTickerLines[0];

extern const TickerList tuneTickerLines[] = {
    {zaffaLines, sizeof zaffaLines / sizeof zaffaLines[0]},
    {kobbLines, sizeof kobbLines / sizeof kobbLines[0]},
    {vilmarLines, sizeof vilmarLines / sizeof vilmarLines[0]},
    {drumelLines, sizeof drumelLines / sizeof drumelLines[0]},
    {pixoLines, sizeof pixoLines / sizeof pixoLines[0]},
};

TickerPlacement PlaceTickerLine(uint32_t elapsed, int32_t tuneIndex) {
    TickerList list = {defaultTickerLines, defaultTickerLineCount};
    const int32_t listCount = sizeof tuneTickerLines / sizeof tuneTickerLines[0];
    if (tuneIndex >= 0 && tuneIndex < listCount) {
        list = tuneTickerLines[tuneIndex];
    }
    uint32_t slot = elapsed / slotMs;
    const char* line = list.lines[slot % static_cast<uint32_t>(list.count)];
    int32_t phase = static_cast<int32_t>(elapsed - slotMs * slot);
    // Lines longer than 37 characters do not occur; for them rest simply goes negative.
    int32_t rest = (bandWidth - 6 * static_cast<int32_t>(std::strlen(line))) / 2;

    int32_t position = rest;
    if (phase < static_cast<int32_t>(slideInEndMs)) {
        position = static_cast<int32_t>(rest + ((1000 - phase) * 0.001) * bandWidth);
    } else if (phase > static_cast<int32_t>(slideOutStartMs)) {
        position = static_cast<int32_t>(rest - ((phase - 4000) * 0.001) * bandWidth);
    }
    return {line, tickerBand.left + position};
}

void DrawTicker(uint32_t elapsed, int32_t tuneIndex) {
    TickerPlacement placement = PlaceTickerLine(elapsed, tuneIndex);
    DrawBitmapText(placement.x, textTop, placement.line, tickerBand);
}
