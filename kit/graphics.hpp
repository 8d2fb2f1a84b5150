// kit/graphics.hpp: 2D drawing into a window, a bitmap or a picture field,
// in user units with y upwards, and the bitmaps themselves.
#ifndef KIT_GRAPHICS_HPP
#define KIT_GRAPHICS_HPP

#include <cstdint>
#include <span>
#include <string_view>

#include "kit/codes.hpp"

namespace kit {

// Packed colour red + 256 green + 65536 blue, each level 0 to 255.
constexpr int32_t WRGB(int32_t r, int32_t g, int32_t b) { return (r & 255) | (g & 255) << 8 | (b & 255) << 16; }
inline void WRGBsplit(int32_t colour, int32_t& r, int32_t& g, int32_t& b) {
  r = colour & 255;
  g = colour >> 8 & 255;
  b = colour >> 16 & 255;
}

// target_window (handle 0 main, or a child), target_bitmap (handle) or
// target_field (a picture field of the current dialog; 0 its whole surface).
void IGrSelect(int32_t kind, int32_t id = 0);
// User units over the current area: (x1, y1) lower left, (x2, y2) upper right.
void IGrUnits(float x1, float y1, float x2, float y2);
// Drawing area inside the target, in fractions 0 to 1 (y upwards).
void IGrArea(float x1, float y1, float x2, float y2);
void IGrAreaClear();
int32_t WInfoDrawable(int32_t item);

void IGrColourN(int32_t colour);
// A named colour ("red", "green", "blue", "black", "white", "grey", ...).
void IGrColour(std::string_view name);
// Palette entry 0 is the background that IGrAreaClear uses.
void IGrPalette(int32_t index, int32_t colour);
void IGrColourModel(int32_t bits);
void IGrFillPattern(int32_t pattern, int32_t density = 0, int32_t direction = 0);
void IGrPlotMode(int32_t mode);

void IGrMoveTo(float x, float y);
void IGrLineTo(float x, float y);
void IGrJoin(float x1, float y1, float x2, float y2);
void IGrPoint(float x, float y);
void IGrRectangle(float x1, float y1, float x2, float y2);
void IGrCircle(float x, float y, float radius);
// Arc of `radius` about (x, y) from start degrees (counter-clockwise from
// +x) over `angle` degrees.
void IGrArc(float x, float y, float radius, float start, float angle);
void IGrPolygon(std::span<const float> x, std::span<const float> y);

// Text: font code, character width and height as fractions of the area
// (0, or a size below the kit's bitmap font, gives the font's own size; the
// font is the kit's one whatever the code).
void WGrTextFont(int32_t font, float width = 0.0f, float height = 0.0f);
// alignment 0 left, 1 centre, 2 right of (x, y); angle in degrees,
// counter-clockwise.
void WGrTextOrientation(int32_t alignment, float angle = 0.0f);
// Draws a text with (x, y) on its baseline.
void WGrTextString(float x, float y, std::string_view text);

// Reads a picture file (PNG, JPEG, BMP) and draws it over the current area.
void IGrLoadImage(std::string_view file);

// Bitmaps. Pixels are packed colours, row after row from the top.
void WBitmapCreate(int32_t& handle, int32_t width, int32_t height);
// Harmless for 0 and for a handle already destroyed.
void WBitmapDestroy(int32_t handle);
// Copies a bitmap into the current area: place 0 at its top left corner;
// mode 1 stretches it over the area, mode 0 keeps its pixels.
void WBitmapPut(int32_t handle, int32_t place = 0, int32_t mode = 0);
// Moves an array of packed colours into the bitmap.
void WBitmapGetData(int32_t handle, std::span<const int32_t> colours);
// Moves the bitmap's packed colours into the array.
void WBitmapPutData(int32_t handle, std::span<int32_t> colours);
void WBitmapResize(int32_t handle, int32_t width, int32_t height);
// The picture format follows the file name's extension: .png, .jpg/.jpeg,
// .pcx, .bmp (anything else is written as BMP). Loading goes by the content.
// The file is written whole or not at all (an older one stays); why, when
// asked, says why not (blank when it was written).
void WBitmapSave(int32_t handle, std::string_view file, std::string* why = nullptr);
void WBitmapLoad(int32_t& handle, std::string_view file, int32_t option = bitmap_load_new);

}  // namespace kit

#endif
