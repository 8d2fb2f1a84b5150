// laue/orientation/turn_vote_kernels.cpp: the full scan's kernels and the
// angle search's rows about a spot, each one body over its lane width W,
// and the tables that take the bodies at a width and an instruction set.
//
// The bodies use the compiler's vector types alone, and SSE2 (which every
// x86-64 processor has) for the square root and the sign bits, which the
// vector types do not spell, on quarters of a vector. A table's entry
// points are the bodies compiled for its instruction set by a target
// attribute; a body wider than the set's registers compiles to narrower
// operations, so that every width runs on any processor.
#include "laue/orientation/turn_vote_kernels.hpp"

#include <cmath>

#include "peaks/instruction_sets.hpp"
#include "peaks/vector_lanes.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaryne {

namespace {

using lanes::f32s;
using lanes::i32s;
using lanes::lane_numbers;

template <int W>
[[gnu::always_inline]] inline f32s<W> load(const float* p) {
  return lanes::load<float, W>(p);
}
template <int W>
[[gnu::always_inline]] inline void store(float* p, const f32s<W>& v) {
  lanes::store<float, W>(p, v);
}

template <int W>
[[gnu::always_inline]] inline f32s<W> select(const i32s<W>& mask, const f32s<W>& a, const f32s<W>& b) {
  return reinterpret_cast<f32s<W>>((reinterpret_cast<i32s<W>>(a) & mask) | (reinterpret_cast<i32s<W>>(b) & ~mask));
}
template <int W>
[[gnu::always_inline]] inline i32s<W> select(const i32s<W>& mask, const i32s<W>& a, const i32s<W>& b) {
  return (a & mask) | (b & ~mask);
}

// The correctly rounded square root of each lane: SSE2's on quarters of
// the vector, split and joined in registers (a vector rebuilt in memory
// from its quarters stalls the load that reads it whole).
[[gnu::always_inline]] inline f32s<4> sqrt_lanes(const f32s<4>& v) {
#if defined(__SSE2__)
  return reinterpret_cast<f32s<4>>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#else
  f32s<4> r;
  for (int l = 0; l < 4; ++l) r[l] = std::sqrt(v[l]);
  return r;
#endif
}
[[gnu::always_inline]] inline f32s<8> sqrt_lanes(const f32s<8>& v) {
  const f32s<4> lo = sqrt_lanes(__builtin_shufflevector(v, v, 0, 1, 2, 3));
  const f32s<4> hi = sqrt_lanes(__builtin_shufflevector(v, v, 4, 5, 6, 7));
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}
[[gnu::always_inline]] inline f32s<16> sqrt_lanes(const f32s<16>& v) {
  const f32s<8> lo = sqrt_lanes(__builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7));
  const f32s<8> hi = sqrt_lanes(__builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15));
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

// atan2(y, x) within about 1e-5 radian: atan on [0, 1] as an odd
// polynomial of degree 9 (a least-squares fit reweighted towards its
// largest error), the octants unfolded about it; 0 where both are 0.
template <int W>
[[gnu::always_inline]] inline f32s<W> azimuth(const f32s<W>& y, const f32s<W>& x) {
  const i32s<W> sign = i32s<W>{} + static_cast<int32_t>(0x80000000u);
  const f32s<W> ax = reinterpret_cast<f32s<W>>(reinterpret_cast<i32s<W>>(x) & ~sign);
  const f32s<W> ay = reinterpret_cast<f32s<W>>(reinterpret_cast<i32s<W>>(y) & ~sign);
  const i32s<W> steep = ay > ax;
  const f32s<W> big = select<W>(steep, ay, ax), small = select<W>(steep, ax, ay);
  const i32s<W> none = !(big > 0.0f);
  const f32s<W> t = small / select<W>(none, f32s<W>{} + 1.0f, big), t2 = t * t;
  f32s<W> a = t * (0.99986633f + t2 * (-0.33030480f + t2 * (0.18015930f + t2 * (-0.08515633f + t2 * 0.02084510f))));
  a = select<W>(steep, static_cast<float>(0.5 * 3.14159265358979323846) - a, a);
  a = select<W>(x < 0.0f, static_cast<float>(3.14159265358979323846) - a, a);
  a = select<W>(y < 0.0f, -a, a);
  return select<W>(none, f32s<W>{}, a);
}

// The sign bits of the lanes, lane l at bit l: SSE2's on quarters.
[[gnu::always_inline]] inline uint32_t lane_bits(const i32s<4>& m) {
#if defined(__SSE2__)
  return static_cast<uint32_t>(_mm_movemask_ps(reinterpret_cast<__m128>(m)));
#else
  uint32_t b = 0;
  for (int l = 0; l < 4; ++l) b |= (m[l] < 0 ? 1u : 0u) << l;
  return b;
#endif
}
[[gnu::always_inline]] inline uint32_t lane_bits(const i32s<8>& m) {
  return lane_bits(__builtin_shufflevector(m, m, 0, 1, 2, 3)) | lane_bits(__builtin_shufflevector(m, m, 4, 5, 6, 7)) << 4;
}
[[gnu::always_inline]] inline uint32_t lane_bits(const i32s<16>& m) {
  return lane_bits(__builtin_shufflevector(m, m, 0, 1, 2, 3, 4, 5, 6, 7)) |
         lane_bits(__builtin_shufflevector(m, m, 8, 9, 10, 11, 12, 13, 14, 15)) << 8;
}

template <int W>
[[gnu::always_inline]] inline void turn_rows(const turn_rows_args& a, const turn_rows_out& out) {
  const i32s<W> lane = lane_numbers<W>();
  const float* w = a.w;
  for (int32_t i = 0; i < a.n; i += W) {
    const f32s<W> rx = load<W>(a.rx + i), ry = load<W>(a.ry + i), rz = load<W>(a.rz + i);
    const f32s<W> vx = w[0] * rx + w[1] * ry + w[2] * rz;
    const f32s<W> rad2 = 1.0f - vx * vx;
    const i32s<W> can = (rad2 >= a.min_radius2) & (vx >= a.x_lo) & (vx <= a.x_hi) & ((lane + i) < a.n);
    const uint32_t bits = lane_bits(can);
    uint32_t& word = out.can[i / 32];
    if (i % 32 == 0) word = 0;
    word |= bits << (i % 32);
    if (bits == 0u) continue;
    const f32s<W> vy = w[3] * rx + w[4] * ry + w[5] * rz;
    const f32s<W> vz = w[6] * rx + w[7] * ry + w[8] * rz;
    store<W>(out.vx + i, vx);
    store<W>(out.phi + i, azimuth<W>(vz, vy));
    // Rows that cannot meet a peak may lie on the axis: their radius is
    // taken as 1 so that no lane divides by zero.
    store<W>(out.half + i, a.half_scale / sqrt_lanes(select<W>(can, rad2, f32s<W>{} + 1.0f)));
  }
}

// The votes of a cell over a whole turn: the rows that can meet a peak
// sorted into buckets of x, then, peak by peak, the rows of the buckets
// about its x, W at a time. Each pair adds its range of bins to the line as
// its two ends (the line is summed once at the end), and adds nothing when
// the two are not within the tolerance or the row cannot light the peak.
template <int W>
[[gnu::always_inline]] inline void whole_turn_votes(const turn_votes_args& a, turn_votes_work& work, int32_t* votes) {
  turn_rows<W>(a.rows, {work.can.data(), work.vx.data(), work.phi.data(), work.half.data()});
  const float x_lo = a.rows.x_lo, per_bucket = 1.0f / a.bucket_width;
  const int32_t top = a.buckets - 1;
  const auto bucket_of = [&](float x) {
    const auto b = static_cast<int32_t>((x - x_lo) * per_bucket);
    return b < 0 ? 0 : b > top ? top : b;
  };
  int32_t* const start = work.bucket_start.data();
  int32_t* const next = start + a.buckets + 1;
  for (int32_t b = 0; b <= a.buckets; ++b) start[b] = 0;
  const std::size_t words = work.can.size();
  for (std::size_t k = 0; k < words; ++k)
    for (uint32_t bits = work.can[k]; bits != 0u; bits &= bits - 1u)
      ++start[bucket_of(work.vx[32 * k + static_cast<std::size_t>(__builtin_ctz(bits))]) + 1];
  for (int32_t b = 0; b < a.buckets; ++b) {
    start[b + 1] += start[b];
    next[b] = start[b];
  }
  const auto line_start = static_cast<float>(a.line_start);
  for (std::size_t k = 0; k < words; ++k)
    for (uint32_t bits = work.can[k]; bits != 0u; bits &= bits - 1u) {
      const std::size_t i = 32 * k + static_cast<std::size_t>(__builtin_ctz(bits));
      const int32_t at = next[bucket_of(work.vx[i])]++;
      work.sorted_vx[static_cast<std::size_t>(at)] = work.vx[i];
      work.sorted_from[static_cast<std::size_t>(at)] = line_start - work.phi[i] * a.bins_per_rad;
      work.sorted_half[static_cast<std::size_t>(at)] = work.half[i];
      work.sorted_row[static_cast<std::size_t>(at)] = static_cast<int32_t>(i);
    }
  int32_t* const line = work.line.data();
  const float* const svx = work.sorted_vx.data();
  const float* const sfrom = work.sorted_from.data();
  const float* const shalf = work.sorted_half.data();
  const int32_t* const srow = work.sorted_row.data();
  const i32s<W> sign = i32s<W>{} + static_cast<int32_t>(0x80000000u);
  for (int32_t j = 0; j < a.n_peaks; ++j) {
    const float px = a.px[j], pb = a.pb[j];
    const int32_t lo = start[bucket_of(px - a.tol_x)], hi = start[bucket_of(px + a.tol_x) + 1];
    const uint8_t* const lit = a.lights + static_cast<std::size_t>(j) * static_cast<std::size_t>(a.rows.n);
    for (int32_t k = lo; k < hi; k += W) {
      const f32s<W> off = load<W>(svx + k) - px;
      const i32s<W> inside = reinterpret_cast<f32s<W>>(reinterpret_cast<i32s<W>>(off) & ~sign) <= a.tol_x;
      const f32s<W> c = pb + load<W>(sfrom + k);
      const f32s<W> half = load<W>(shalf + k);
      // The bins whose centres lie within half of c: c lies well within
      // the line, so every edge is positive and truncation is the floor.
      const f32s<W> lo_edge = c - half, hi_edge = c + half;
      const i32s<W> floor_lo = __builtin_convertvector(lo_edge, i32s<W>);
      i32s<W> first = floor_lo - (__builtin_convertvector(floor_lo, f32s<W>) < lo_edge);
      i32s<W> last = __builtin_convertvector(hi_edge, i32s<W>);
      // The nearest bin lies within the range when any does, and next to
      // it when none does (first is then last + 1).
      const i32s<W> nearest = __builtin_convertvector(c + 0.5f, i32s<W>);
      first = select<W>(first < nearest, first, nearest);
      last = select<W>(last > nearest, last, nearest);
      const int32_t m = hi - k < W ? hi - k : W;
      for (int32_t l = 0; l < m; ++l) {
        const int32_t adds = inside[l] & lit[srow[k + l]];
        line[first[l]] += adds;
        line[last[l] + 1] -= adds;
      }
    }
  }
  // The votes of each bin of the line from the ends of the ranges, each
  // onto its bin of the turn.
  const int32_t n = a.bins;
  for (int32_t b = 0; b < n; ++b) votes[b] = 0;
  int32_t at = ((-a.line_start) % n + n) % n, running = 0;
  for (int32_t k = 0; k < a.line_bins; ++k) {
    running += line[k];
    line[k] = 0;
    votes[at] += running;
    if (++at == n) at = 0;
  }
}

// The rows about a spot, W multiples at a time: the sums are those of the
// scalar code, term by term in the same order.
template <int W>
[[gnu::always_inline]] inline void spot_rows(const spot_rows_args& a, spot_rows_out& out) {
  uint32_t near = 0;
  const float cc = a.cos_cone * a.cos_cone;
  for (int32_t m0 = 0; m0 < a.limit; m0 += W) {
    const f32s<W> mv = __builtin_convertvector(lane_numbers<W>() + (m0 + 1), f32s<W>);
    f32s<W> e[3], c[3];
    for (int i = 0; i < 3; ++i) {
      const f32s<W> x = mv * a.g[i];
      const i32s<W> r = __builtin_convertvector(x + 64.5f, i32s<W>) - 64;
      lanes::store<int32_t, W>(&out.c[i][m0], r);
      c[i] = __builtin_convertvector(r, f32s<W>);
      e[i] = c[i] - x;
    }
    f32s<W> w[3], q[3];
    for (int i = 0; i < 3; ++i) {
      w[i] = a.ub[i] * e[0] + a.ub[i + 3] * e[1] + a.ub[i + 6] * e[2];
      q[i] = a.ub[i] * c[0] + a.ub[i + 3] * c[1] + a.ub[i + 6] * c[2];
      store<W>(&out.q[i][m0], q[i]);
    }
    const f32s<W> wpar = w[0] * a.dir[0] + w[1] * a.dir[1] + w[2] * a.dir[2];
    const f32s<W> wsq = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
    const f32s<W> along = mv * a.inv_fm + wpar;
    const f32s<W> qq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
    const f32s<W> qd = q[0] * a.dir[0] + q[1] * a.dir[1] + q[2] * a.dir[2];
    store<W>(&out.qq[m0], qq);
    store<W>(&out.qd[m0], qd);
    const i32s<W> in = (along > 0.0f) & ((wsq - wpar * wpar) <= a.tan2_loose * (along * along)) & (qq > 0.0f) &
                       (qd > 0.0f) & ((qd * qd) > cc * qq) & ((lane_numbers<W>() + m0) < a.limit);
    for (int l = 0; l < W; ++l)
      if (in[l] != 0) near |= 1u << (m0 + l);
  }
  out.near = near;
}

// ---------------------------------------------------------------------------
// The tables
// ---------------------------------------------------------------------------

using vorx::at_baseline;
using vorx::baseline_set;
using vorx::kernel_entry;
using vorx::v3_set;
using vorx::v4_set;
#if defined(__x86_64__)
using vorx::at_v3;
using vorx::at_v4;
#endif

template <template <auto, class> class Entry, int W>
constexpr turn_vote_kernels table(const char* name, const char* instructions) {
  return {name, instructions, W, kernel_entry<Entry, &turn_rows<W>>, kernel_entry<Entry, &whole_turn_votes<W>>,
          kernel_entry<Entry, &spot_rows<W>>};
}

// The machine's choice first among those of its instruction set.
constexpr turn_vote_kernels tables[] = {
#if defined(__x86_64__)
    table<at_v4, 16>("16 lanes, x86-64-v4", v4_set),
    table<at_v3, 8>("8 lanes, x86-64-v3", v3_set),
    table<at_v3, 16>("16 lanes, x86-64-v3", v3_set),
#endif
    table<at_baseline, 4>("4 lanes, x86-64", baseline_set),
    table<at_baseline, 8>("8 lanes, x86-64", baseline_set),
    table<at_baseline, 16>("16 lanes, x86-64", baseline_set),
};

}  // namespace

void turn_votes_work_for(const turn_votes_args& a, turn_votes_work& work) {
  const auto rows = static_cast<std::size_t>(a.rows.n) + 16;
  work.can.assign((static_cast<std::size_t>(a.rows.n) + 31) / 32, 0u);
  for (std::vector<float>* v : {&work.vx, &work.phi, &work.half, &work.sorted_vx, &work.sorted_from, &work.sorted_half})
    v->assign(rows, 0.0f);
  work.sorted_row.assign(rows, 0);
  work.bucket_start.assign(2 * (static_cast<std::size_t>(a.buckets) + 1), 0);
  work.line.assign(static_cast<std::size_t>(a.line_bins), 0);
}

std::span<const turn_vote_kernels> turn_vote_kernel_tables() { return tables; }

bool turn_vote_kernels_run_here(const turn_vote_kernels& k) { return processor_has(k.instructions); }

const turn_vote_kernels& turn_vote_kernels_for_machine() {
  // The first table of the widest set the processor has: its own width.
  return first_table_run_here<turn_vote_kernels>(tables);
}

}  // namespace tessaryne
