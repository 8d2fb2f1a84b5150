// vorx/text_math/record_block.hpp: records of Iw, Fw.d and texts formed
// one after another in one block of text, for a writer of millions of
// records (the listing of every reflection of a job) to hand to its unit a
// block at a time (put_records). The characters are write_i's and
// write_f's (fortran_format.hpp), field by field; the usual fields are
// formed here, inline, at a pointer the writer keeps, so that a writer
// whose widths and decimals are constants has them folded in, and every
// other field the general way.
#ifndef VORX_TEXT_MATH_RECORD_BLOCK_HPP
#define VORX_TEXT_MATH_RECORD_BLOCK_HPP

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

namespace vorx {

namespace record_fields {

// A field is formed in sixteen bytes and stored at once: the bytes past
// its end are written over by the next field or record (the block keeps
// room for them). Wider fields take the general way.
inline constexpr std::size_t wide_store = 16;
inline constexpr std::uint64_t eight_places = 100000000;
inline constexpr double tens[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7};
constexpr std::uint64_t every_byte(unsigned char c) { return 0x0101010101010101ull * c; }

// a 10^d rounded to an integer, to nearest, ties to even, where a >= 0 is
// a float's value (Float: known so) and d is at most 7; false for any
// other value. A value a float holds times 10^d, d <= 7, is exact in
// double (24 bits times 10^7 = 2^7 78125, 17 more): rounding that product
// to an integer gives the digits of the correctly rounded expansion that
// to_chars gives (and a Fortran compiler writes), from integers.
template <bool Float>
[[gnu::always_inline]] inline bool scaled_float(double a, int d, std::uint64_t& q) {
  if (!(d >= 0 && d <= 7)) return false;
  const double y = a * tens[d];
  if (!(y < 1.0e15) || (!Float && static_cast<double>(static_cast<float>(a)) != a)) return false;
  // Adding 2^52 leaves no fraction below the unit, rounding to nearest
  // with ties to even (the mode the program runs in).
  constexpr double two52 = 4503599627370496.0;
  q = static_cast<std::uint64_t>((y + two52) - two52);
  return true;
}

// The eight decimal digits of x < 10^8 in ASCII, one a byte, the most
// significant first in memory, at most `blanks` of its leading zeros
// blanks, and how many were blanked. The four-digit halves side by side
// in a word, then each split in two and again, all lanes at once: x / 100
// for x < 10^4 is (x 10486) >> 20 and y / 10 for y < 100 is (y 103) >> 10,
// neither product leaving its lane.
[[gnu::always_inline]] inline std::uint64_t eight_digits(std::uint64_t x, int blanks, int& blanked) {
  std::uint64_t v = (x / 10000) | ((x % 10000) << 32);
  const std::uint64_t hundreds = ((v * 10486) >> 20) & 0x0000007F0000007Full;
  v = hundreds | ((v - hundreds * 100) << 16);
  const std::uint64_t tens10 = ((v * 103) >> 10) & 0x000F000F000F000Full;
  const std::uint64_t digits = tens10 | ((v - tens10 * 10) << 8);
  // The leading zeros are the zero bytes lowest in the word.
  blanked = std::min(digits == 0 ? 8 : std::countr_zero(digits) / 8, blanks);
  const std::uint64_t mask = blanked == 0 ? 0 : ~0ull >> (64 - 8 * blanked);
  return ((digits + every_byte('0')) & ~mask) | (every_byte(' ') & mask);
}

// The field of w <= 16 characters stored at `at` as sixteen bytes: the
// whole part, the last `count` bytes of the word `whole` (blanks before
// them), right-justified with a minus before them, then for d >= 1 a point
// and the d digits in the lowest bytes of `decimals`. False, nothing
// stored, where the digits and the sign do not fit.
[[gnu::always_inline]] inline bool put_field(char* at, bool minus, std::uint64_t whole, int count,
                                             std::uint64_t decimals, int w, int d) {
  using u128 = unsigned __int128;
  const int whole_end = d == 0 ? w : w - 1 - d;  // the point's place
  if (count + (minus ? 1 : 0) > whole_end || count == 8) return false;
  // The sign in the word, just before the digits; blanks before the word,
  // its bytes ending at the point's place.
  if (minus) whole ^= std::uint64_t{' ' ^ '-'} << (8 * (7 - count));
  u128 field = ((u128{whole} << 64) | every_byte(' ')) >> (8 * (16 - whole_end));
  if (d > 0) field |= (u128{'.'} | (u128{decimals} << 8)) << (8 * whole_end);
  std::memcpy(at, &field, wide_store);
  return true;
}

// Fw.d, 1 <= d <= 7, of q = |v| 10^d rounded below 10^8, into the sixteen
// bytes at `at`; false where it does not fit. The last d digits of q are
// the decimals; the units digit before them stays.
[[gnu::always_inline]] inline bool put_scaled(char* at, bool minus, std::uint64_t q, int w, int d) {
  int blanked = 0;
  const std::uint64_t text = eight_digits(q, 7 - d, blanked);
  // The whole part's bytes moved to the top of the word, blanks below.
  const std::uint64_t whole = (text << (8 * d)) | (every_byte(' ') >> (8 * (8 - d)));
  return put_field(at, minus, whole, 8 - d - blanked, text >> (8 * (8 - d)), w, d);
}

// The fields' general way (fortran_format.cpp): the w characters of
// write_i and write_f at `at`.
char* general_i(char* at, long long v, int w);
char* general_f(char* at, double v, int w, int d);

}  // namespace record_fields

// Iw at `at`: right-justified, a minus before the digits, w asterisks where
// the number does not fit. The w characters, 1 <= w <= 64, and up to
// sixteen bytes from `at` are written; the end of the field is returned.
[[gnu::always_inline]] inline char* put_i(char* at, long long v, int w) {
  using namespace record_fields;
  const bool minus = v < 0;
  const auto u = minus ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  if (static_cast<std::size_t>(w) <= wide_store && u < eight_places) [[likely]] {
    int blanked = 0;
    const std::uint64_t text = eight_digits(u, 7, blanked);
    if (put_field(at, minus, text, 8 - blanked, 0, w, 0)) [[likely]]
      return at + w;
  }
  return general_i(at, v, w);
}

// Fw.d at `at`, as put_i writes Iw; a float (the value the listings keep)
// is known to be one.
template <class Real>
[[gnu::always_inline]] inline char* put_f(char* at, Real v, int w, int d) {
  using namespace record_fields;
  std::uint64_t q = 0;
  const bool minus = std::signbit(v) && v != 0;
  // The usual field: a float's value, a point after at least one place
  // for a digit, and the digits fit.
  if (d >= 1 && w - 1 - d >= 1 && static_cast<std::size_t>(w) <= wide_store &&
      scaled_float<std::is_same_v<Real, float>>(std::fabs(static_cast<double>(v)), d, q) && q < eight_places &&
      put_scaled(at, minus, q, w, d)) [[likely]]
    return at + w;
  return general_f(at, static_cast<double>(v), w, d);
}

// Records formed one after another in one block of text, each ended by
// '\n': a record is formed from start_record, its fields put one after
// another (put_i, put_f, put_text), and ended with end_record.
class record_block {
 public:
  explicit record_block(std::size_t capacity = std::size_t{1} << 18);
  // Room for a record of at most n characters: where it starts.
  char* start_record(std::size_t n) {
    return n_ + n + 1 + record_fields::wide_store <= held_ ? buf_.get() + n_ : grow(n + 1);
  }
  // The record formed up to `end`, ended by its line feed.
  void end_record(char* end) {
    *end = '\n';
    formed(end + 1);
  }
  // Records formed from start_record up to `end`, each with its line feed
  // (several at once, where the writer formed them so).
  void formed(char* end) { n_ = static_cast<std::size_t>(end - buf_.get()); }
  // A record of one text.
  void record(std::string_view s);

  // The records formed since the last clear, each ended by '\n'.
  std::string_view records() const { return {buf_.get(), n_}; }
  std::size_t size() const { return n_; }
  // Whether the block holds as much as it was made for: the time to hand
  // it to its unit.
  bool full() const { return n_ >= capacity_; }
  void clear() { n_ = 0; }

 private:
  char* grow(std::size_t n);
  std::unique_ptr<char[]> buf_;
  std::size_t capacity_ = 0, held_ = 0, n_ = 0;
};

// A text at `at`; its end.
inline char* put_text(char* at, std::string_view s) {
  std::memcpy(at, s.data(), s.size());
  return at + s.size();
}

}  // namespace vorx

#endif
