// kit/glyphs.hpp: the bitmap font the kit draws texts into rasters with.
// Not for the application.
#ifndef KIT_GLYPHS_HPP
#define KIT_GLYPHS_HPP

#include <cstdint>

namespace kit::detail {

inline constexpr int32_t glyph_columns = 5;  // drawn columns; a sixth one spaces the characters
inline constexpr int32_t glyph_cap_rows = 7;  // rows above the baseline
inline constexpr int32_t glyph_rows = 9;      // with the two of the descenders

// The rows of a character, top first; bit 4 of a row is its left column.
const uint8_t* glyph(char c);

}  // namespace kit::detail

#endif
