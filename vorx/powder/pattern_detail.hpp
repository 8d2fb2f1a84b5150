// vorx/powder/pattern_detail.hpp: what the pattern readers share: the lines
// of the open file with a cursor that can step back, free-format and
// fixed-field number reads, and the closing touches of every reader.
#ifndef VORX_POWDER_PATTERN_DETAIL_HPP
#define VORX_POWDER_PATTERN_DETAIL_HPP

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorx/powder/diffraction_patterns.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace vorx::pattern_detail {

void fail(std::string_view why);

// The records of an open file from its current position, read once: the
// readers step back and rewind in memory.
struct line_cursor {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  // The next line, cut to width characters when width > 0; false at the end.
  bool next(std::string& out, std::size_t width = 0);
  void back() {
    if (pos > 0) --pos;
  }
  void rewind() { pos = 0; }
};
line_cursor read_all(int32_t unit);

// A point count computed as a real: truncated toward zero, or with round
// the nearest integer (halves away from zero); saturated to the 32-bit
// range, and 0 for NaN. The conversion itself would be undefined for a
// quotient of a huge range by a tiny step; the reader then refuses the count
// as too small or as more than the file holds.
int32_t count_of(float v, bool round = false);
// True when the lines left after the cursor can hold `points` points laid
// out per_line to a line. Readers test it before they size the arrays, so
// that a short file cannot ask for gigabytes.
bool room_for(const line_cursor& c, int64_t points, std::size_t per_line);
// The same for values in free format, where r*v gives r values.
bool free_room_for(const line_cursor& c, int64_t points);
// Readers whose data may end early (the points not read stay 0) cannot bound
// a count by the lines left alone: they refuse one beyond both those lines
// and a ceiling far above the pattern of any instrument.
inline constexpr int64_t max_short_file_points = 1000000;
inline bool room_or_short(const line_cursor& c, int64_t points, std::size_t per_line) {
  return points <= max_short_file_points || room_for(c, points, per_line);
}

// Values in free format (blanks or commas between them, r*v repeats, a
// slash ends the list, two commas leave a value unchanged) starting on the
// next line and continuing on the following ones. False on a value that is
// not of its type or when the lines run out.
bool read_free(line_cursor& c, std::span<const ftarget> targets);
bool read_free(line_cursor& c, std::span<float> values);
// The same within one text only.
bool read_free_text(std::string_view text, std::span<const ftarget> targets);
bool read_free_text(std::string_view text, float& value);

// A number in columns col..col+w-1 (from 1): blanks ignored, an empty field
// is 0, a field without a point has d implied decimals. False when the
// field holds no number.
bool field_real(std::string_view line, std::size_t col, std::size_t w, int d, float& v);
bool field_int(std::string_view line, std::size_t col, std::size_t w, int32_t& v);

inline void y_limits(diffraction_pattern_type& p) { pattern_y_limits(p); }
// Temperatures, scale factor and monitor at zero, as most readers start.
void zero_conditions(diffraction_pattern_type& p);
// x(i) = x_min + (i - 1) step for every point.
void constant_x(diffraction_pattern_type& p);


}  // namespace vorx::pattern_detail

#endif
