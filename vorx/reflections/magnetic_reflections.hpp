// vorx/reflections/magnetic_reflections.hpp: the magnetic part of the
// reflection records (reflections_utilities.hpp): absence, equivalence and
// multiplicity of a reflection under a magnetic space group, the magnetic
// extinction test and the list of reflections the magnetic structure factors
// are computed for.
//
// The routines are templates over the magnetic space-group record of the
// symmetry module (magnetic_space_group_type, vorx/symmetry/
// magnetic_symmetry.hpp), compiled once for it in magnetic_reflections.cpp;
// any record with these fields serves:
//   group_type                  1 to 4 (2: paramagnetic)
//   centring_count, centring_vectors[i]          vec3f, [0] the null vector
//   anticentring_count, anticentring_vectors[i]  vec3f
//   reduced_op_count, multiplicity
//   operators[i]                sym_oper_type
//   magnetic_operators[i].rotation               mat3i acting on moments
// Counts never run past the stored arrays.
#ifndef VORX_REFLECTIONS_MAGNETIC_REFLECTIONS_HPP
#define VORX_REFLECTIONS_MAGNETIC_REFLECTIONS_HPP

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/reflections/reflections_utilities_detail.hpp"
#include "vorx/symmetry/magnetic_symmetry.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace refl_detail {

template <class G>
int magnetic_reduced(const G& g) {
  return std::clamp<int>(g.reduced_op_count, 0, static_cast<int>(g.operators.size()));
}
template <class G>
int magnetic_all(const G& g) {
  return std::clamp<int>(g.multiplicity, 0, static_cast<int>(g.operators.size()));
}

}  // namespace refl_detail

// Nuclear (space-group) absence over every operator.
template <class G>
bool hkl_absent_sh(const vec3i& h, const G& g) {
  return refl_detail::absent(h, g.operators.data(), refl_detail::operator_layout{refl_detail::magnetic_all(g), 1});
}

// k = h R or k = -(h R) for a reduced operator.
template <class G>
bool hkl_equiv_sh(const vec3i& h, const vec3i& k, const G& g) {
  const int n = refl_detail::magnetic_reduced(g);
  for (int i = 0; i < n; ++i) {
    const vec3i r = refl_detail::hr(h, g.operators[static_cast<std::size_t>(i)].rotation);
    if (refl_detail::same(r, k) || refl_detail::same_negated(r, k)) return true;
  }
  return false;
}

// Twice the number of distinct Friedel pairs among the images h R of the
// reduced operators (h and -h always count as a pair); 2 for at most one
// reduced operator.
template <class G>
int32_t hkl_mult_sh(const vec3i& h, const G& g) {
  const int n = refl_detail::magnetic_reduced(g);
  if (n <= 1) return 2;
  std::array<vec3i, 192> list;
  const int count = refl_detail::distinct_images<int32_t>(h, g.operators.data(), std::min(n, 192), true, list);
  return 2 * count;
}

// No magnetic scattering at h: always for a paramagnetic group (type 2);
// for types 1 and 3 when the traces of the magnetic matrices of the
// operators that keep h, each weighted by nint(cos 2 pi h.t), cancel; for
// type 4 when no anti-translation a gives nint(cos 2 pi h.a) = -1; never
// for any other type.
template <class G>
bool mhkl_absent(const vec3i& h, const G& g) {
  switch (g.group_type) {
    case 2:
      return true;
    case 1:
    case 3: {
      const int n = std::min<int>(refl_detail::magnetic_all(g), static_cast<int>(g.magnetic_operators.size()));
      if (n <= 0) return true;
      long sum = 0;
      for (int i = 0; i < n; ++i) {
        const sym_oper_type& op = g.operators[static_cast<std::size_t>(i)];
        if (!refl_detail::fixes(h, op.rotation)) continue;
        const long c = std::lround(std::cos(two_pi * static_cast<double>(refl_detail::phase_shift(h, op.translation))));
        sum += c * trace_i(g.magnetic_operators[static_cast<std::size_t>(i)].rotation);
      }
      return sum == 0;
    }
    case 4: {
      const int m = std::clamp<int>(g.anticentring_count, 0, static_cast<int>(g.anticentring_vectors.size()));
      if (m <= 0) return true;
      for (int i = 0; i < m; ++i) {
        const double p = refl_detail::phase_shift(h, g.anticentring_vectors[static_cast<std::size_t>(i)]);
        if (std::lround(std::cos(two_pi * p)) == -1) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

// One record per class of equivalent reflections with 0 < s <= smax that
// is not absent both ways, in order of increasing s: the representative
// (of the class's members, the first with the most positive indices, made
// to have h >= 0), its s, hkl_mult_sh and what may scatter there
// (contribution_nuclear, _magnetic or _both). reflex is replaced.
template <class G>
void hkl_gen_shub(const cell_type& cell, const G& g, float smax, int32_t& num_ref, std::vector<reflect_type>& reflex) {
  std::vector<reflect_type>().swap(reflex);
  num_ref = 0;
  const vec3i m = refl_detail::index_limits(cell, smax);
  const int64_t capacity = (2 * int64_t{m[0]} + 1) * (2 * int64_t{m[1]} + 1) * (2 * int64_t{m[2]} + 1);
  const int ncen = std::clamp<int>(g.centring_count, 0, static_cast<int>(g.centring_vectors.size()));
  const std::span<const vec3f> lattice(g.centring_vectors.data(), static_cast<std::size_t>(ncen));
  std::vector<vec3i> hs;
  std::vector<float> ss;
  if (smax > 0.0f) {
    const std::size_t reserve = static_cast<std::size_t>(
        std::clamp<int64_t>(int64_t{get_maxnumref(smax, cell.volume)} + 64, 0, capacity));
    hs.reserve(reserve);
    ss.reserve(reserve);
  }
  vec3i h;
  bool full = false;
  for (h[0] = -m[0]; h[0] <= m[0] && !full; ++h[0]) {
    for (h[1] = -m[1]; h[1] <= m[1] && !full; ++h[1]) {
      for (h[2] = -m[2]; h[2] <= m[2]; ++h[2]) {
        if (h[0] == 0 && h[1] == 0 && h[2] == 0) continue;
        const float s = refl_detail::sin_theta_over_lambda(h, cell.GR);
        if (s > smax) continue;
        if (ncen >= 2 && hkl_lat_absent(h, lattice, ncen)) continue;
        if (static_cast<int64_t>(hs.size()) >= capacity) {
          full = true;
          break;
        }
        hs.push_back(h);
        ss.push_back(s);
      }
    }
  }
  const int n = static_cast<int>(hs.size());
  std::vector<int32_t> order(static_cast<std::size_t>(n));
  if (n > 0) sort_r(ss, n, order);
  // A failed sort leaves the loop order rather than a scrambled one.
  if (n > 0 && err_mathgen) {
    for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i + 1;
  }
  std::vector<char> placed(static_cast<std::size_t>(n), 0);
  std::vector<int> members;
  for (int a = 0; a < n; ++a) {
    const std::size_t ia = static_cast<std::size_t>(order[static_cast<std::size_t>(a)] - 1);
    if (placed[ia]) continue;
    placed[ia] = 1;
    members.assign(1, static_cast<int>(ia));
    for (int b = a + 1; b < n; ++b) {
      const std::size_t ib = static_cast<std::size_t>(order[static_cast<std::size_t>(b)] - 1);
      if (ss[ib] - ss[ia] > 1.0e-6f) break;
      if (placed[ib] || !hkl_equiv_sh(hs[ia], hs[ib], g)) continue;
      placed[ib] = 1;
      members.push_back(static_cast<int>(ib));
    }
    int best = members[0], best_positive = -1;
    for (int mi : members) {
      const vec3i& v = hs[static_cast<std::size_t>(mi)];
      const int positive = (v[0] > 0) + (v[1] > 0) + (v[2] > 0);
      if (positive > best_positive) {
        best = mi;
        best_positive = positive;
      }
    }
    vec3i rep = hs[static_cast<std::size_t>(best)];
    if (rep[0] < 0) rep = -rep;
    const bool nuclear_absent = hkl_absent_sh(rep, g);
    const bool magnetic_absent = mhkl_absent(rep, g);
    if (nuclear_absent && magnetic_absent) continue;
    const int32_t contribution =
        nuclear_absent ? contribution_magnetic : magnetic_absent ? contribution_nuclear : contribution_both;
    reflex.push_back({rep, hkl_mult_sh(rep, g), ss[static_cast<std::size_t>(best)], contribution});
  }
  num_ref = static_cast<int32_t>(reflex.size());
}

// The magnetic space-group record's instances live in magnetic_reflections.cpp.
extern template bool hkl_absent_sh(const vec3i&, const magnetic_space_group_type&);
extern template bool hkl_equiv_sh(const vec3i&, const vec3i&, const magnetic_space_group_type&);
extern template int32_t hkl_mult_sh(const vec3i&, const magnetic_space_group_type&);
extern template bool mhkl_absent(const vec3i&, const magnetic_space_group_type&);
extern template void hkl_gen_shub(const cell_type&, const magnetic_space_group_type&, float, int32_t&,
                                  std::vector<reflect_type>&);

}  // namespace vorx

#endif
