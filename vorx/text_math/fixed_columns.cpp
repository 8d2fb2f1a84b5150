// vorx/text_math/fixed_columns.cpp: the column kernels, one body over its
// lane width W, and the tables that take the body at a width and an
// instruction set.
//
// The body uses the compiler's vector types alone. A table's entry points
// are the body compiled for its instruction set by a target attribute; a
// body wider than the set's registers compiles to narrower operations.
#include "vorx/text_math/fixed_columns.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "vorx/text_math/instruction_sets.hpp"
#include "vorx/text_math/record_block.hpp"
#include "vorx/text_math/vector_lanes.hpp"

namespace vorx {

namespace {

using lanes::vec;

using lanes::f32s;
using lanes::f64s;
using lanes::i32s;
using lanes::i64s;
using lanes::u32s;
using lanes::u64s;
template <int W>
using u16v = vec<uint16_t, 2 * W>;

using record_fields::every_byte;
using record_fields::tens;

// A field the lanes do not form, as put_i or put_f puts it: the w
// characters alone.
void single_fixed(float v, int32_t w, int32_t d, char* at) {
  char room[80];
  std::memcpy(at, room, static_cast<std::size_t>(put_f(room, v, w, d) - room));
}
void single_integer(int32_t v, int32_t w, char* at) {
  char room[80];
  std::memcpy(at, room, static_cast<std::size_t>(put_i(room, v, w) - room));
}

// The digits of x < 10^4 in each lane as four bytes of 0 to 9, the most
// significant first in memory: x / 100 is (x 10486) >> 20 and y / 10 for
// y < 100 is (y 103) >> 10, as eight_digits takes them.
template <int W>
[[gnu::always_inline]] inline u32s<W> four_digits(u32s<W> x) {
  const u32s<W> hundreds = (x * 10486u) >> 20;
  const auto pairs = std::bit_cast<u16v<W>>(hundreds | ((x - hundreds * 100u) << 16));
  const u16v<W> tens = (pairs * uint16_t{103}) >> 10;
  return std::bit_cast<u32s<W>>(tens | ((pairs - tens * uint16_t{10}) << 8));
}

// The 64-bit words of the fields go four lanes at a time (a register of
// AVX2); the rest takes W lanes of 32 bits. (Vectors wider than the
// registers would be kept in memory between the steps.)
constexpr int group = 4;
template <int W>
constexpr int groups = W < group ? 1 : W / group;
template <int W>
constexpr int group_lanes = W < group ? W : group;

// Lanes [g G, g G + G) of v. (The halves of eight lanes by a shuffle: the
// loops over g are unrolled and the choice folds away.)
template <int G, class V>
[[gnu::always_inline]] inline auto lanes_of(const V& v, int g) {
  if constexpr (G == 4 && sizeof(V) == 8 * sizeof(v[0]))
    return g == 0 ? __builtin_shufflevector(v, v, 0, 1, 2, 3) : __builtin_shufflevector(v, v, 4, 5, 6, 7);
  vec<std::remove_cvref_t<decltype(v[0])>, G> out;
  std::memcpy(&out, reinterpret_cast<const char*>(&v) + static_cast<std::size_t>(g) * sizeof out, sizeof out);
  return out;
}
// The groups' parts of a vector of W lanes joined in one. (Two halves go
// through a shuffle: stored to memory apart and read back whole, they
// would wait on the store of each half.)
template <int W, class P>
[[gnu::always_inline]] inline auto joined(const P (&parts)[groups<W>]) {
  if constexpr (groups<W> == 1) {
    return parts[0];
  } else if constexpr (groups<W> == 2 && group_lanes<W> == 4) {
    return __builtin_shufflevector(parts[0], parts[1], 0, 1, 2, 3, 4, 5, 6, 7);
  } else {
    vec<std::remove_cvref_t<decltype(parts[0][0])>, W> v;
    std::memcpy(&v, parts, sizeof v);
    return v;
  }
}

// q (|v| 10^d rounded, below 10^8) and q div 10^4 of each lane, from the
// doubles y of a group: y + 2^52 - 2^52 rounds to an integer to nearest,
// ties to even; (q + 1/2) 10^-4 lies at least 5 10^-5 from an integer, far
// beyond the products' rounding.
template <int G>
[[gnu::always_inline]] inline void round_and_split(f64s<G> y, i32s<G>& q, i32s<G>& hi) {
  constexpr double two52 = 4503599627370496.0;
  const f64s<G> r = (y + two52) - two52;
  // (Signed conversions: the processors before AVX-512 have no unsigned
  // ones, which the compiler would take lane by lane.)
  q = __builtin_convertvector(r, i32s<G>);
  hi = __builtin_convertvector((r + 0.5) * 1.0e-4, i32s<G>);
}

// The two words of each lane's field (its first eight bytes and the next
// eight) from q (|v| 10^d rounded; below 10^8 where `usable`, else 0) and
// q div 10^4, with a minus where `minus`, for w <= 16 and d decimals (0:
// an integer, no point; else 1 to 7 with a digit's room before the point),
// as put_scaled and put_i form one field; and where the field fits.
template <int W>
struct lane_fields {
  u64s<group_lanes<W>> first[groups<W>], second[groups<W>];
  i32s<W> fits;
};

template <int W>
[[gnu::always_inline]] inline lane_fields<W> form_fields(i32s<W> q, i32s<W> hi, i32s<W> usable, i32s<W> minus,
                                                         int32_t w, int32_t d) {
  constexpr int G = group_lanes<W>;
  const u32s<W> high = four_digits<W>(std::bit_cast<u32s<W>>(hi));
  const u32s<W> low = four_digits<W>(std::bit_cast<u32s<W>>(q - hi * 10000));
  // The digits of q, and the leading zeros blanked: all but the units
  // digit of the whole part.
  i32s<W> places = i32s<W>{} + 1;
  for (int32_t power = 10; power <= 10000000; power *= 10) places -= (q >= power);
  const i32s<W> zeros = 8 - places, most = i32s<W>{} + 7 - d;
  const i32s<W> blanked = (zeros & (zeros <= most)) | (most & (zeros > most));
  const i32s<W> count = 8 - d - blanked;  // the whole part's digits
  const int32_t whole_end = d == 0 ? w : w - 1 - d;
  const i32s<W> mask_shift = 8 * blanked, sign_shift = 8 * ((7 - count) & 7), sign = minus & (' ' ^ '-');
  lane_fields<W> f;
  for (int g = 0; g < groups<W>; ++g) {
    const u64s<G> digits = __builtin_convertvector(lanes_of<G>(high, g), u64s<G>) |
                           (__builtin_convertvector(lanes_of<G>(low, g), u64s<G>) << 32);
    const u64s<G> mask = ((u64s<G>{} + 1) << __builtin_convertvector(lanes_of<G>(mask_shift, g), u64s<G>)) - 1;
    const u64s<G> text = ((digits + every_byte('0')) & ~mask) | (every_byte(' ') & mask);
    // The whole part's bytes at the top of the word, blanks below; the
    // sign before its digits; the decimals.
    u64s<G> whole = d == 0 ? text : (text << (8 * d)) | (every_byte(' ') >> (8 * (8 - d)));
    whole ^= __builtin_convertvector(lanes_of<G>(sign, g), u64s<G>)
             << __builtin_convertvector(lanes_of<G>(sign_shift, g), u64s<G>);
    // Blanks, then the word's bytes ending at the point's place.
    u64s<G>& first = f.first[g];
    u64s<G>& second = f.second[g];
    const int32_t shift = 8 * (16 - whole_end);
    if (shift == 0) {
      first = u64s<G>{} + every_byte(' ');
      second = whole;
    } else if (shift < 64) {
      first = (every_byte(' ') >> shift) | (whole << (64 - shift));
      second = whole >> shift;
    } else {
      first = whole >> (shift - 64);
      second = u64s<G>{};
    }
    if (d > 0) {
      const u64s<G> point = '.' | ((text >> (8 * (8 - d))) << 8);
      if (whole_end >= 8) {
        second |= point << (8 * (whole_end - 8));
      } else {
        first |= point << (8 * whole_end);
        second |= point >> (8 * (8 - whole_end));
      }
    }
  }
  // (A minus before eight digits would fall outside the word.)
  f.fits = usable & (count - minus <= whole_end) & (count - minus <= 8);
  return f;
}

// Lanes [0, m) of a mask are all set (padding lanes are not looked at).
template <int W>
[[gnu::always_inline]] inline bool all_set(i32s<W> v, std::size_t m) {
  const i32s<W> padding = lanes::lane_numbers<W>() >= static_cast<int32_t>(m);
  const i32s<W> held = v | padding;
  int32_t all = -1;
  for (int l = 0; l < W; ++l) all &= held[l];
  return all != 0;
}

// The fields of a group of four lanes, each lane's two words side by side
// in one 16-byte store (rather than each word taken out of its lane and
// stored alone), or each first word alone where w <= 8.
[[gnu::always_inline]] inline void put_group(const u64s<4>& first, const u64s<4>& second, int32_t w, char* out,
                                             std::size_t stride) {
  if (w > 8) {
    const u64s<4> lanes01 = __builtin_shufflevector(first, second, 0, 4, 1, 5);
    const u64s<4> lanes23 = __builtin_shufflevector(first, second, 2, 6, 3, 7);
    std::memcpy(out, &lanes01, 16);
    std::memcpy(out + stride, reinterpret_cast<const char*>(&lanes01) + 16, 16);
    std::memcpy(out + 2 * stride, &lanes23, 16);
    std::memcpy(out + 3 * stride, reinterpret_cast<const char*>(&lanes23) + 16, 16);
  } else {
    for (std::size_t l = 0; l < 4; ++l) std::memcpy(out + l * stride, reinterpret_cast<const char*>(&first) + 8 * l, 8);
  }
}

// W fields of a column from their lanes, m of them (the rest are
// padding): each field's first word (8 bytes) where w <= 8, else both (16
// bytes), then the fields the lanes could not form, alone.
template <int W, class Single>
[[gnu::always_inline]] inline void put_lanes(const lane_fields<W>& f, std::size_t m, int32_t w, char* out,
                                             std::size_t stride, Single&& single) {
  constexpr int G = group_lanes<W>;
  if constexpr (G == 4) {
    if (m == W) {
      for (int g = 0; g < groups<W>; ++g)
        put_group(f.first[g], f.second[g], w, out + static_cast<std::size_t>(g * G) * stride, stride);
    }
  }
  if (G != 4 || m != W) {
    for (std::size_t l = 0; l < m; ++l) {
      const uint64_t words[2] = {f.first[l / G][l % G], f.second[l / G][l % G]};
      std::memcpy(out + l * stride, words, 8);
      if (w > 8) std::memcpy(out + l * stride + 8, words + 1, 8);
    }
  }
  if (all_set<W>(f.fits, m)) [[likely]]
    return;
  for (std::size_t l = 0; l < m; ++l)
    if (f.fits[l] == 0) [[unlikely]]
      single(l, out + l * stride);
}

template <int W>
[[gnu::always_inline]] inline void fixed_lanes(const float* v, std::size_t m, int32_t w, int32_t d, char* out,
                                               std::size_t stride) {
  constexpr int G = group_lanes<W>;
  // Below this |v| 10^d rounds below 10^8 (a little below the edge: the
  // values past it go the single way, which gives the same characters).
  static constexpr float limits[] = {9.99e7f, 9.99e6f, 9.99e5f, 9.99e4f, 9.99e3f, 999.0f, 99.9f, 9.99f};
  f32s<W> x{};
  std::memcpy(&x, v, m * sizeof(float));
  const f32s<W> a = std::bit_cast<f32s<W>>(std::bit_cast<i32s<W>>(x) & INT32_MAX);
  const i32s<W> minus = (std::bit_cast<i32s<W>>(x) < 0) & (x != 0.0f);
  const i32s<W> usable = a < limits[d];
  // |v| 10^d, exact in double for a float and d <= 7.
  const f32s<W> used = std::bit_cast<f32s<W>>(usable & std::bit_cast<i32s<W>>(a));
  i32s<G> qs[groups<W>], his[groups<W>];
  for (int g = 0; g < groups<W>; ++g)
    round_and_split<G>(__builtin_convertvector(lanes_of<G>(used, g), f64s<G>) * tens[d], qs[g], his[g]);
  const i32s<W> q = joined<W>(qs), hi = joined<W>(his);
  const lane_fields<W> f = form_fields<W>(q, hi, usable, minus, w, d);
  put_lanes<W>(f, m, w, out, stride, [&](std::size_t l, char* at) { single_fixed(v[l], w, d, at); });
}

template <int W>
[[gnu::always_inline]] inline void integer_lanes(const int32_t* v, std::size_t m, int32_t w, char* out,
                                                 std::size_t stride) {
  constexpr int G = group_lanes<W>;
  i32s<W> x{};
  std::memcpy(&x, v, m * sizeof(int32_t));
  const i32s<W> minus = x < 0;
  const i32s<W> usable = (x > -100000000) & (x < 100000000);
  // |x| in unsigned lanes: the negation of the least integer has no
  // signed value (its lane is not usable, and masked).
  const u32s<W> sign = std::bit_cast<u32s<W>>(minus);
  const i32s<W> u = usable & std::bit_cast<i32s<W>>((std::bit_cast<u32s<W>>(x) ^ sign) - sign);
  // Indices and multiplicities have four digits at most: q is |x| and q
  // div 10^4 zero, without the round trip through doubles.
  i32s<W> q = u, hi{};
  if (!all_set<W>(u < 10000, W)) {
    i32s<G> qs[groups<W>], his[groups<W>];
    for (int g = 0; g < groups<W>; ++g)
      round_and_split<G>(__builtin_convertvector(lanes_of<G>(u, g), f64s<G>), qs[g], his[g]);
    q = joined<W>(qs);
    hi = joined<W>(his);
  }
  const lane_fields<W> f = form_fields<W>(q, hi, usable, minus, w, 0);
  put_lanes<W>(f, m, w, out, stride, [&](std::size_t l, char* at) { single_integer(v[l], w, at); });
}

// The bodies: whole groups of W, then the rest as one group of fewer.
// (Inlined into each entry point: built for the entry's instructions.)
template <int W>
[[gnu::always_inline]] inline void fixed(const float* v, std::size_t n, int32_t w, int32_t d, char* out, std::size_t stride) {
  if (!(w >= 3 && w <= 16 && d >= 1 && d <= 7 && w - 1 - d >= 1)) {
    for (std::size_t i = 0; i < n; ++i) single_fixed(v[i], w, d, out + i * stride);
    return;
  }
  std::size_t i = 0;
  for (; i + W <= n; i += W) fixed_lanes<W>(v + i, W, w, d, out + i * stride, stride);
  if (i < n) fixed_lanes<W>(v + i, n - i, w, d, out + i * stride, stride);
}

template <int W>
[[gnu::always_inline]] inline void integers(const int32_t* v, std::size_t n, int32_t w, char* out, std::size_t stride) {
  if (!(w >= 1 && w <= 16)) {
    for (std::size_t i = 0; i < n; ++i) single_integer(v[i], w, out + i * stride);
    return;
  }
  std::size_t i = 0;
  for (; i + W <= n; i += W) integer_lanes<W>(v + i, W, w, out + i * stride, stride);
  if (i < n) integer_lanes<W>(v + i, n - i, w, out + i * stride, stride);
}

// ---------------------------------------------------------------------------
// The tables
// ---------------------------------------------------------------------------

template <template <auto, class> class Entry, int W>
constexpr column_kernels table(const char* name, const char* instructions) {
  return {name, instructions, W, kernel_entry<Entry, &fixed<W>>, kernel_entry<Entry, &integers<W>>};
}

// The machine's choice first among those of its instruction set.
constexpr column_kernels tables[] = {
#if defined(__x86_64__)
    table<at_v3, 8>("8 lanes, x86-64-v3", v3_set),
#endif
    table<at_baseline, 4>("4 lanes, x86-64", baseline_set),
    table<at_baseline, 8>("8 lanes, x86-64", baseline_set),
};

}  // namespace

std::span<const column_kernels> column_kernel_tables() { return tables; }

bool column_kernels_run_here(const column_kernels& k) { return processor_has(k.instructions); }

const column_kernels& column_kernels_for_machine() {
  static const column_kernels& machine = first_table_run_here<column_kernels>(tables);
  return machine;
}

}  // namespace vorx
