// artgen: turns the artwork's rendering and the glyph source into the program's resources.
//
//   artgen artwork RENDER.png FACE.bmp OUTLINE.rgn   face bitmap and window outline
//   artgen icon RENDER.png ZOOM ICON.ico             icon from a rendering ZOOM times larger
//   artgen font GLYPHS.txt FONT.bmp                   font strip
//   artgen preview FACE.bmp OUTLINE.rgn FONT.bmp OUT.png TEXT
//                                                     the window as shown, one ticker line at rest
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/artgen/art.h"

namespace {

using namespace artgen;

// The icon shows the tracker's head: the square around his head rectangle, in face pixels.
const int iconCentreX = 311;
const int iconCentreY = 136;
const int iconSide = 64;

int Fail(const std::string& message) {
    std::fprintf(stderr, "artgen: %s\n", message.c_str());
    return 1;
}

bool LoadPng(const std::string& path, Image& image, std::string& error) {
    std::vector<uint8_t> file;
    if (!ReadFile(path, file, error)) return false;
    if (!DecodePng(file, image, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool LoadBmp(const std::string& path, Bitmap& bitmap, std::string& error) {
    std::vector<uint8_t> file;
    if (!ReadFile(path, file, error)) return false;
    if (!DecodeBmp(file, bitmap, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

int MakeArtwork(const std::string& renderPath, const std::string& facePath, const std::string& outlinePath) {
    std::string error;
    Image render;
    if (!LoadPng(renderPath, render, error)) return Fail(error);
    if (render.width != artworkWidth || render.height != artworkHeight)
        return Fail(renderPath + ": the rendering is " + std::to_string(render.width) + " x " +
                    std::to_string(render.height) + ", not 442 x 392");
    Region outline = ComputeOutline(render, outlineWidth);
    if (outline.rects.empty()) return Fail(renderPath + ": the rendering has no opaque pixels");
    if (!WriteFile(facePath, EncodeBmp(FlattenArtwork(render)), error)) return Fail(error);
    if (!WriteFile(outlinePath, EncodeRegion(outline), error)) return Fail(error);
    std::printf("%s: %zu rectangles, bounding box (%d, %d)-(%d, %d)\n", outlinePath.c_str(), outline.rects.size(),
                outline.bound.left, outline.bound.top, outline.bound.right, outline.bound.bottom);
    return 0;
}

int MakeIcon(const std::string& renderPath, const std::string& zoomText, const std::string& iconPath) {
    std::string error;
    int zoom = std::atoi(zoomText.c_str());
    if (zoom < 1 || zoom > 16) return Fail("zoom must be a whole number from 1 to 16");
    Image render;
    if (!LoadPng(renderPath, render, error)) return Fail(error);
    std::vector<IconImage> icons;
    if (!MakeIcons(render, iconCentreX * zoom, iconCentreY * zoom, iconSide * zoom, {32, 16}, icons, error))
        return Fail(renderPath + ": " + error);
    if (!WriteFile(iconPath, EncodeIcon(icons), error)) return Fail(error);
    return 0;
}

int MakeFont(const std::string& sourcePath, const std::string& fontPath) {
    std::string error;
    std::vector<uint8_t> bytes;
    if (!ReadFile(sourcePath, bytes, error)) return Fail(error);
    std::vector<Glyph> glyphs;
    if (!ParseFont(std::string(bytes.begin(), bytes.end()), glyphs, error)) return Fail(sourcePath + ": " + error);
    if (!WriteFile(fontPath, EncodeBmp(BuildFontStrip(glyphs)), error)) return Fail(error);
    return 0;
}

int MakePreview(const std::string& facePath, const std::string& outlinePath, const std::string& fontPath,
                const std::string& outPath, const std::string& text) {
    std::string error;
    Bitmap face, font;
    if (!LoadBmp(facePath, face, error) || !LoadBmp(fontPath, font, error)) return Fail(error);
    if (font.width != fontStripWidth || font.height != fontStripHeight || font.bitsPerPixel != 8)
        return Fail(fontPath + ": not a 385 x 18 font strip");
    std::vector<uint8_t> bytes;
    Region outline;
    if (!ReadFile(outlinePath, bytes, error)) return Fail(error);
    if (!DecodeRegion(bytes, outline, error)) return Fail(outlinePath + ": " + error);
    // The ticker's resting place: centred in its 224-pixel band at x = 36, top row 368.
    int x = 36 + (224 - 6 * int(text.size())) / 2;
    Image preview = ComposePreview(face, outline, font, text, x, 368);
    if (!WriteFile(outPath, EncodePng(preview), error)) return Fail(error);
    return 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: artgen artwork RENDER.png FACE.bmp OUTLINE.rgn\n"
                 "       artgen icon RENDER.png ZOOM ICON.ico\n"
                 "       artgen font GLYPHS.txt FONT.bmp\n"
                 "       artgen preview FACE.bmp OUTLINE.rgn FONT.bmp OUT.png TEXT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string command = argv[1];
    if (command == "artwork" && argc == 5) return MakeArtwork(argv[2], argv[3], argv[4]);
    if (command == "icon" && argc == 5) return MakeIcon(argv[2], argv[3], argv[4]);
    if (command == "font" && argc == 4) return MakeFont(argv[2], argv[3]);
    if (command == "preview" && argc == 7) return MakePreview(argv[2], argv[3], argv[4], argv[5], argv[6]);
    return Usage();
}
