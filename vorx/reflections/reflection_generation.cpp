// vorx/reflections/reflection_generation.cpp: the size estimate of a
// reflection list and the full-sphere generators. The Laue simulation keeps
// every allowed index of the shell, equivalents included, so these loops run
// over 10^5-10^6 candidates: nothing is allocated per reflection and only the
// candidates inside the shell pay for the absence test and the multiplicity.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/reflections/reflections_utilities_detail.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/whole_pages.hpp"

namespace vorx {

namespace {

using namespace refl_detail;

bool is_permutation_123(const vec3i& ord) {
  bool seen[3] = {false, false, false};
  for (int i = 0; i < 3; ++i) {
    if (ord[i] < 1 || ord[i] > 3 || seen[ord[i] - 1]) return false;
    seen[ord[i] - 1] = true;
  }
  return true;
}

// The indices along axis i, from lo to hi, of the row through h (its
// other two indices fixed) that can lie within s <= smax: the row's
// q = 4 s^2 is a t^2 + b t + c in t = h_i, whose roots in double precision
// with room (a thousandth of the limit, and one index on each side) hold
// every index the shell test in single precision accepts, so the test
// itself still decides. False where no index of the row can; the whole
// box row where the metric gives no usable roots.
bool row_within(const mat3f& gr, const vec3i& h, int i, float smax, int32_t& lo, int32_t& hi) {
  const int j = (i + 1) % 3, k = (i + 2) % 3;
  const auto g = [&](int r, int c) { return static_cast<double>(r <= c ? gr(r, c) : gr(c, r)); };
  const double hj = h[j], hk = h[k];
  const double a = g(i, i);
  const double b = 2.0 * (g(i, j) * hj + g(i, k) * hk);
  const double c = g(j, j) * hj * hj + g(k, k) * hk * hk + 2.0 * g(j, k) * hj * hk;
  const double limit = 4.0 * static_cast<double>(smax) * static_cast<double>(smax) * 1.001;
  const double disc = b * b - 4.0 * a * (c - limit);
  if (!(a > 0.0) || !std::isfinite(disc) || !std::isfinite(b)) return true;
  if (disc < 0.0) return false;
  const double root = std::sqrt(disc);
  const double first = std::floor((-b - root) / (2.0 * a)) - 1.0, last = std::ceil((-b + root) / (2.0 * a)) + 1.0;
  if (first > hi || last < lo) return false;
  lo = std::max(lo, static_cast<int32_t>(std::max(first, static_cast<double>(lo))));
  hi = std::min(hi, static_cast<int32_t>(std::min(last, static_cast<double>(hi))));
  return true;
}

// The one generation loop. accept(n, h, mult, s) stores reflection n + 1 (n
// accepted before it) and returns false when there is no room for it;
// generation then stops with the count so far, the capacity. Returns the
// number accepted.
template <class Accept>
int32_t generate(const cell_type& cell, const space_group_type& spg, float smin, float smax,
                 const hkl_gen_limits& limits, Accept&& accept) {
  if (!(smax >= smin) || !(smax > 0.0f)) return 0;
  const vec3i m = index_limits(cell, smax);
  vec3i lo{{-m[0], -m[1], -m[2]}}, hi = m;
  if (limits.hlim) {
    // Outside the automatic box no index can pass the shell test, so the
    // ranges are cut to it: same output, and no endless loops over wide ranges.
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::max((*limits.hlim)[0][i], lo[i]);
      hi[i] = std::min((*limits.hlim)[1][i], hi[i]);
    }
  }
  const vec3i ord = limits.ord && is_permutation_123(*limits.ord) ? *limits.ord : vec3i{{3, 2, 1}};
  const int inner = ord[0] - 1, middle = ord[1] - 1, outer = ord[2] - 1;
  const mat3f& gr = cell.GR;
  const absence_operators absences(spg, centring_layout(spg));
  int32_t num_ref = 0;
  vec3i h;
  for (h[outer] = lo[outer]; h[outer] <= hi[outer]; ++h[outer]) {
    for (h[middle] = lo[middle]; h[middle] <= hi[middle]; ++h[middle]) {
      // Half the box lies outside the sphere: each row only over its part
      // that can be inside.
      int32_t first = lo[inner], last = hi[inner];
      if (!row_within(gr, h, inner, smax, first, last)) continue;
      for (h[inner] = first; h[inner] <= last; ++h[inner]) {
        if (h[0] == 0 && h[1] == 0 && h[2] == 0) continue;
        const float s = sin_theta_over_lambda(h, gr);
        if (s > smax || s < smin) continue;
        if (absences.absent(h)) continue;
        if (!accept(num_ref, h, multiplicity(h, spg, false), s)) return num_ref;
        ++num_ref;
      }
    }
  }
  return num_ref;
}

}  // namespace

int32_t get_maxnumref(float smax, float volume, std::optional<float> smin, std::optional<int32_t> mult) {
  float x = 8.0f * smax * smax * smax * 1.05f;
  if (smin) x = x - 8.0f * *smin * *smin * *smin;
  const double four_pi = 12.566370614359172;
  // Held to the integer range: an absurd shell or volume (or a NaN) must not
  // make the conversion undefined.
  const double v = static_cast<double>(x) * four_pi * static_cast<double>(volume) / 3.0;
  const double limit = static_cast<double>(INT32_MAX);
  int64_t n = std::isnan(v) ? 0 : static_cast<int64_t>(std::clamp(v, -limit, limit));
  if (mult) {
    const int64_t m = *mult > 0 ? *mult : 1;
    n = std::clamp<int64_t>((2 * n) / m, -INT32_MAX, INT32_MAX);
  }
  return static_cast<int32_t>(n);
}

void hkl_gen_sxtal_list(const cell_type& cell, const space_group_type& spg, float smin, float smax, int32_t& num_ref,
                        reflection_list_type& list, const hkl_gen_limits& limits) {
  init_reflist(list);
  init_err_refl();
  num_ref = 0;
  // Every reflection of the shell lies in the automatic box, so its size
  // bounds the count and the time of the loop.
  const vec3i m = index_limits(cell, smax);
  const int64_t ncap = (2 * int64_t{m[0]} + 1) * (2 * int64_t{m[1]} + 1) * (2 * int64_t{m[2]} + 1);
  if (ncap > max_sphere_box) {
    char why[200];
    std::snprintf(why, sizeof why,
                  " Too many indices to search up to sin(theta)/lambda %.4g: a box of %lld indices,"
                  " at most %lld are searched",
                  static_cast<double>(smax), static_cast<long long>(ncap), static_cast<long long>(max_sphere_box));
    raise_error(err_refl, err_refl_mess, why);
    return;
  }
  // The estimate only reserves room. The shell itself is counted: past the
  // limit its reflections are counted on without being kept, so a list just
  // under the limit is made whatever the estimate said, one over it is
  // refused with its true size, and the memory never exceeds the limit's.
  const int64_t estimate =
      smax > 0.0f ? int64_t{get_maxnumref(smax, cell.volume, smin > 0.0f ? std::optional<float>(smin) : std::nullopt)} + 64
                  : 0;
  // Straight into the list, whose fresh memory (100 MB for 1.7 million
  // reflections) is asked for in whole pages: in small ones, and through a
  // list of its own copied after, its faults took half the generation.
  std::vector<reflection_type>& made = list.ref;
  made.reserve(static_cast<std::size_t>(std::clamp<int64_t>(std::min(estimate, ncap), 0, max_sphere_reflections)));
  advise_whole_pages(made.data(), made.capacity() * sizeof(reflection_type));
  const int32_t found = generate(cell, spg, smin, smax, limits, [&](int32_t n, const vec3i& h, int32_t mult, float s) {
    if (n < max_sphere_reflections) {
      reflection_type& r = made.emplace_back();
      r.h = h;
      r.mult = mult;
      r.s = s;
    }
    return true;
  });
  if (found > max_sphere_reflections) {
    char why[200];
    std::snprintf(why, sizeof why, " Too many reflections up to sin(theta)/lambda %.4g: %lld, at most %lld are generated",
                  static_cast<double>(smax), static_cast<long long>(found),
                  static_cast<long long>(max_sphere_reflections));
    raise_error(err_refl, err_refl_mess, why);
    init_reflist(list);
    num_ref = found;
    return;
  }
  num_ref = found;
  list.nref = num_ref;
}

void hkl_gen_sxtal_reflection(const cell_type& cell, const space_group_type& spg, float smin, float smax,
                              int32_t& num_ref, std::span<reflect_type> reflex, const hkl_gen_limits& limits) {
  std::fill(reflex.begin(), reflex.end(), reflect_type{});
  const int64_t capacity = static_cast<int64_t>(reflex.size());
  num_ref = generate(cell, spg, smin, smax, limits, [&](int32_t n, const vec3i& h, int32_t mult, float s) {
    if (n >= capacity) return false;
    reflex[static_cast<std::size_t>(n)] = {h, mult, s, 0};
    return true;
  });
}

}  // namespace vorx
