// Effect numbers of XM pattern cells, as stored in the file: the type byte (hex digits 0..F,
// letters from G = 16) and the sub-commands of the extended effect Exy.
#pragma once

#include <cstdint>

// Effect type bytes.
enum XmEffect : uint8_t {
    fxArpeggio = 0x0,
    fxPortaUp = 0x1,
    fxPortaDown = 0x2,
    fxTonePorta = 0x3,
    fxVibrato = 0x4,
    fxTonePortaVol = 0x5,
    fxVibratoVol = 0x6,
    fxTremolo = 0x7,
    fxPan = 0x8,
    fxOffset = 0x9,
    fxVolSlide = 0xA,
    fxJump = 0xB,
    fxVolume = 0xC,
    fxBreak = 0xD,
    fxExtended = 0xE,
    fxSpeed = 0xF,
    fxGlobalVol = 16,
    fxGlobalSlide = 17,
    fxKeyOff = 20,
    fxEnvPos = 21,
    fxPanSlide = 25,
    fxRetrig = 27,
    fxTremor = 29,
    fxExtraFine = 33,
};

// Extended (Exy) sub-commands.
enum XmExtendedEffect : uint8_t {
    exFinePortaUp = 0x1,
    exFinePortaDown = 0x2,
    exGlissando = 0x3,
    exVibWave = 0x4,
    exFinetune = 0x5,
    exLoop = 0x6,
    exTremWave = 0x7,
    exRetrig = 0x9,
    exFineVolUp = 0xA,
    exFineVolDown = 0xB,
    exCut = 0xC,
    exDelay = 0xD,
    exPatternDelay = 0xE,
};
