// vorx/reflections/reflections_utilities_detail.hpp: the index kernels that
// the sources of vorx_reflections_utilities and vorx_propagation_vectors
// share (operator action, comparisons, absence, multiplicity); not part of
// either interface. Integer and real indices go through the same
// templates, so each rule exists once.
#ifndef VORX_REFLECTIONS_REFLECTIONS_UTILITIES_DETAIL_HPP
#define VORX_REFLECTIONS_REFLECTIONS_UTILITIES_DETAIL_HPP

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx::refl_detail {

// Both centre flags of a centrosymmetric group: the inverted copies of the
// reduced operators are in the group whether the centre is at the origin
// (2) or not (0), and on indices h (-R) = -(h R) either way.
inline bool centrosymmetric(const space_group_type& spg) { return spg.centre_flag == 0 || spg.centre_flag == 2; }

// Counts that never run past the stored operators.
inline int reduced_count(const space_group_type& spg) {
  return std::min<int>(spg.reduced_op_count, static_cast<int>(spg.operators.size()));
}
inline int all_count(const space_group_type& spg) {
  return std::min<int>(spg.multiplicity, static_cast<int>(spg.operators.size()));
}

template <class T>
inline bool same(const vec3<T>& a, const vec3<T>& b) {
  if constexpr (std::is_integral_v<T>) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
  } else {
    return std::fabs(a[0] - b[0]) <= hkl_tolerance && std::fabs(a[1] - b[1]) <= hkl_tolerance &&
           std::fabs(a[2] - b[2]) <= hkl_tolerance;
  }
}
// a = -b, without forming -b.
template <class T>
inline bool same_negated(const vec3<T>& a, const vec3<T>& b) {
  if constexpr (std::is_integral_v<T>) {
    return a[0] == -b[0] && a[1] == -b[1] && a[2] == -b[2];
  } else {
    return std::fabs(a[0] + b[0]) <= hkl_tolerance && std::fabs(a[1] + b[1]) <= hkl_tolerance &&
           std::fabs(a[2] + b[2]) <= hkl_tolerance;
  }
}

template <class T>
inline T hr_component(const vec3<T>& h, const mat3i& r, int j) {
  return h[0] * static_cast<T>(r(0, j)) + h[1] * static_cast<T>(r(1, j)) + h[2] * static_cast<T>(r(2, j));
}

// h R, the row vector times the rotation.
template <class T>
inline vec3<T> hr(const vec3<T>& h, const mat3i& r) {
  return {{hr_component(h, r, 0), hr_component(h, r, 1), hr_component(h, r, 2)}};
}

// h R = h; stops at the first component that differs, which for almost
// every operator is the first.
template <class T>
inline bool fixes(const vec3<T>& h, const mat3i& r) {
  for (int j = 0; j < 3; ++j) {
    const T v = hr_component(h, r, j);
    if constexpr (std::is_integral_v<T>) {
      if (v != h[j]) return false;
    } else {
      if (std::fabs(v - h[j]) > hkl_tolerance) return false;
    }
  }
  return true;
}

// The phase shift h.t in 4-byte reals.
template <class T>
inline float phase_shift(const vec3<T>& h, const vec3f& t) {
  return static_cast<float>(h[0]) * t[0] + static_cast<float>(h[1]) * t[1] + static_cast<float>(h[2]) * t[2];
}

// How the operator list repeats: operators 0 .. block-1 and, for each
// further copy c, operators c block .. (c+1) block - 1 with the same
// rotations in the same order (the centring copies). The plain layout,
// block = every operator and one copy, holds for any list.
struct operator_layout {
  int block = 0;
  int copies = 1;
};

inline operator_layout plain_layout(const space_group_type& spg) { return {all_count(spg), 1}; }

// The centring blocks of the list, checked operator by operator: the
// generators test each rotation once and then the phases of its copies.
// Any list that does not repeat that way keeps the plain layout.
inline operator_layout centring_layout(const space_group_type& spg) {
  const int n = all_count(spg);
  const int copies = spg.centring_count;
  if (copies < 2 || n % copies != 0) return plain_layout(spg);
  const int block = n / copies;
  const sym_oper_type* ops = spg.operators.data();
  for (int c = 1; c < copies; ++c)
    for (int i = 0; i < block; ++i)
      if (!(ops[c * block + i].rotation == ops[i].rotation)) return plain_layout(spg);
  return {block, copies};
}

// Systematic absence: some operator with h R = h has a phase shift h.t
// that is not integral. ops holds layout.block x layout.copies operators.
template <class T>
bool absent(const vec3<T>& h, const sym_oper_type* ops, operator_layout layout) {
  for (int i = 0; i < layout.block; ++i) {
    if (!fixes(h, ops[i].rotation)) continue;
    for (int c = 0; c < layout.copies; ++c) {
      const float p = phase_shift(h, ops[c * layout.block + i].translation);
      if (std::fabs(p - std::round(p)) > hkl_tolerance) return true;
    }
  }
  return false;
}

template <class T>
bool absent(const vec3<T>& h, const space_group_type& spg, operator_layout layout) {
  return absent(h, spg.operators.data(), layout);
}

// The operators of a layout that the absence test needs, with their
// copies, in the layout's order: those with a translation other than zero
// in some copy. A zero translation gives h.t = 0, never a shift that is not
// integral: the generators of a primitive group without screws or glides
// test nothing, and the others only their screws and glides.
struct absence_operators {
  std::vector<sym_oper_type> ops;
  operator_layout layout;
  absence_operators(const space_group_type& spg, operator_layout all) {
    const sym_oper_type* from = spg.operators.data();
    const auto moves = [&](int i, int c) {
      const vec3f& t = from[c * all.block + i].translation;
      return t[0] != 0.0f || t[1] != 0.0f || t[2] != 0.0f;
    };
    std::vector<int> kept;
    for (int i = 0; i < all.block; ++i) {
      bool any = false;
      for (int c = 0; c < all.copies; ++c) any = any || moves(i, c);
      if (any) kept.push_back(i);
    }
    layout = {static_cast<int>(kept.size()), all.copies};
    for (int c = 0; c < all.copies; ++c)
      for (const int i : kept) ops.push_back(from[c * all.block + i]);
  }
  template <class T>
  bool absent(const vec3<T>& h) const {
    return refl_detail::absent(h, ops.data(), layout);
  }
};

template <class T>
bool absent(const vec3<T>& h, const space_group_type& spg) {
  return absent(h, spg.operators.data(), plain_layout(spg));
}

// The distinct images h R_j of operators 0..n-1, into list[0..count-1] (h
// first), as many as the list holds. With plus_minus an image that equals
// minus a listed one counts as listed: the images are then counted by
// Friedel pairs.
template <class T>
int distinct_images(const vec3<T>& h, const sym_oper_type* ops, int n, bool plus_minus, std::span<vec3<T>> list) {
  if (list.empty()) return 0;
  list[0] = h;
  int count = 1;
  const std::size_t cap = list.size();
  for (int j = 1; j < n; ++j) {
    const vec3<T> k = hr(h, ops[j].rotation);
    bool listed = false;
    for (int e = 0; e < count && !listed; ++e) listed = same(k, list[e]) || (plus_minus && same_negated(k, list[e]));
    if (!listed && static_cast<std::size_t>(count) < cap) list[count++] = k;
  }
  return count;
}

// a R = -a; stops at the first component that differs.
template <class T>
inline bool reverses(const vec3<T>& h, const mat3i& r) {
  for (int j = 0; j < 3; ++j) {
    const T v = hr_component(h, r, j);
    if constexpr (std::is_integral_v<T>) {
      if (v != -h[j]) return false;
    } else {
      if (std::fabs(v + h[j]) > hkl_tolerance) return false;
    }
  }
  return true;
}

// Size of the orbit of h under the point group, with -1 added by friedel,
// as the order of the group over the order of the stabiliser of h. The
// reduced rotations S are the point group of an acentric group; for a
// centrosymmetric one the point group is S with the negatives -S, and -R
// fixes h exactly when R reverses it. Friedel's law adds -S in the same
// way. One pass over S with early exits, instead of comparing every image
// with every other: this runs once per reflection of a Laue simulation.
template <class T>
int32_t multiplicity(const vec3<T>& h, const space_group_type& spg, bool friedel) {
  const bool plus_minus = friedel || centrosymmetric(spg);
  const int n = reduced_count(spg);
  if (n < 1) return plus_minus ? 2 : 1;
  const sym_oper_type* ops = spg.operators.data();
  int fixing = 0, reversing = 0;
  for (int j = 0; j < n; ++j) {
    if (fixes(h, ops[j].rotation)) {
      ++fixing;
    } else if (plus_minus && reverses(h, ops[j].rotation)) {
      ++reversing;
    }
  }
  const int order = plus_minus ? 2 * n : n;
  const int stabiliser = std::max(fixing + reversing, 1);
  return order / stabiliser;
}

template <class T>
inline float sin_theta_over_lambda(const vec3<T>& h, const mat3f& gr) {
  const float a = static_cast<float>(h[0]), b = static_cast<float>(h[1]), c = static_cast<float>(h[2]);
  const float q = gr(0, 0) * (a * a) + gr(1, 1) * (b * b) + gr(2, 2) * (c * c) + 2.0f * gr(0, 1) * a * b +
                  2.0f * gr(0, 2) * a * c + 2.0f * gr(1, 2) * b * c;
  // The metric is positive definite; only rounding can push q below zero.
  return 0.5f * std::sqrt(std::max(q, 0.0f));
}


// The largest index each generator loop reaches: m_i = nint(2 smax a_i + 1),
// one beyond the largest index the sphere s <= smax can hold, since
// |h_i| <= 2 s a_i. Capped so that absurd limits cannot overflow.
inline vec3i index_limits(const cell_type& cell, float smax) {
  vec3i m;
  for (int i = 0; i < 3; ++i) {
    const float x = 2.0f * smax * cell.lengths[i] + 1.0f;
    m[i] = !(x > 0.0f) ? 0 : x > 1048576.0f ? 1048576 : static_cast<int32_t>(std::lround(x));
  }
  return m;
}

}  // namespace vorx::refl_detail

#endif
