// The numeric ids of the items linked into the program: one list for the code, the resource
// script (which reads the #define lines through its preprocessor) and CMake (which reads them
// from this file).
#pragma once

#define ZUMBALO_ARTWORK_ID 102
#define ZUMBALO_REGION_ID 103
#define ZUMBALO_TUNE_ARCHIVE_ID 107
#define ZUMBALO_FONT_ID 108
#define ZUMBALO_ICON_ID 109

#ifndef RC_INVOKED
const int artworkId = ZUMBALO_ARTWORK_ID;           // bitmap: the window's face, 442 x 392
const int regionId = ZUMBALO_REGION_ID;             // "BINARY": the window outline as region data
const int tuneArchiveId = ZUMBALO_TUNE_ARCHIVE_ID;  // "BINARY": the scrambled tune archive
const int fontId = ZUMBALO_FONT_ID;                 // bitmap: the font strip, 385 x 18
const int iconGroupId = ZUMBALO_ICON_ID;            // icon group of the window class
#endif
