// vorx/reflections/reflection_records.cpp: the reflection records and the
// index-level services every reflection routine is built from: operator
// action on indices, sin(theta)/lambda, equality, equivalence, multiplicity,
// lists of equivalents and the systematic-absence tests.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/reflections/reflections_utilities_detail.hpp"
#include "vorx/text_math/error_pair.hpp"

namespace vorx {

namespace {

using namespace refl_detail;

// k is written before h is read again for the phase shift, so the two must not be the same object.
template <class T>
void rotate_phase(const vec3<T>& h, float phase, const sym_oper_type& op, vec3<T>& k, float& phase_k) {
  // Adding ten full turns keeps the dividend positive for moderate shifts. A phase of 30 with h.t
  // = 0.5 gives 30 - 180 + 3600 = 3450, and the remainder is 210. With phase 0 and h.t = 10.5 the
  // sum is -180 and the result stays negative.
  k = hr(h, op.rotation);
  // fmod keeps the sign of the dividend, as the phase rule wants.
  phase_k = std::fmod(phase - 360.0f * phase_shift(h, op.translation) + 3600.0f, 360.0f);
}

template <class T>
vec3f unit_cartesian(const vec3<T>& h, const cell_type& cell) {
  const vec3f hf = h.template as<float>();
  // The metric tensor is applied first and the orthogonalising matrix to its result; the two
  // products cannot be swapped.
  const vec3f v = cell.Cr_Orth_cel * (cell.GR * hf);
  const float norm = std::sqrt(dot(v, v));
  // Written as a negated comparison so that a NaN length also ends here instead of spreading
  // through the division.
  if (!(norm > 0.0f)) return {};
  return v / norm;
}

template <class T>
bool equivalent(const vec3<T>& h, const vec3<T>& k, const space_group_type& spg, bool friedel) {
  // The inverted copy of operator i sends h to -(h R_i): testing g = -k
  // covers it, for either centre flag.
  const bool plus_minus = friedel || centrosymmetric(spg);
  // Only the first n stored operators are tried. If n is 0 the loop does not run, and even k equal
  // to h gives false.
  const int n = reduced_count(spg);
  const sym_oper_type* ops = spg.operators.data();
  for (int i = 0; i < n; ++i) {
    const vec3<T> g = hr(h, ops[i].rotation);
    if (same(g, k) || (plus_minus && same_negated(g, k))) return true;
  }
  return false;
}

template <class T>
void equivalents(const vec3<T>& h, const space_group_type& spg, bool friedel, int32_t& mul, std::span<vec3<T>> hlist) {
  const int n = reduced_count(spg);
  // The check on n comes before the cast, since a negative count turned into an unsigned size
  // would become huge. The smaller of the two sizes keeps the clearing inside a short list.
  const std::size_t zeroed = std::min<std::size_t>(hlist.size(), n > 0 ? 2 * static_cast<std::size_t>(n) : 0);
  // h must not refer to an element of hlist, because it would be wiped here before its images are
  // formed.
  for (std::size_t i = 0; i < zeroed; ++i) hlist[i] = {};
  // When the negatives are appended, an image equal to minus a listed one
  // would appear twice; such images are identified with their mate.
  const bool plus_minus = friedel || centrosymmetric(spg);
  const int count = distinct_images<T>(h, spg.operators.data(), n, plus_minus, hlist);
  if (!plus_minus) {
    mul = count;
    return;
  }
  int total = count;
  // Each negative is read from the first count entries and written behind them, so no source is
  // overwritten. For a twofold axis along b, (1,2,3) and (-1,2,-3) are followed by (-1,-2,-3) and
  // (1,-2,3), and mul is 4.
  for (int e = 0; e < count && static_cast<std::size_t>(total) < hlist.size(); ++e) hlist[total++] = -hlist[e];
  mul = total;
}

}  // namespace

void init_err_refl() { clear_error(err_refl, err_refl_mess); }

void init_reflist(reflection_list_type& list, std::optional<int32_t> n) {
  // Swapping with an empty temporary gives the memory back; clear would keep the capacity of a
  // large earlier list.
  std::vector<reflection_type>().swap(list.ref);
  list.nref = n.value_or(0);
  if (list.nref > 0) list.ref.assign(static_cast<std::size_t>(list.nref), reflection_type{});
}

bool hkl_equali(const vec3i& h, const vec3i& k) { return same(h, k); }
bool hkl_equalr(const vec3f& h, const vec3f& k) { return same(h, k); }

vec3i hr_i(const vec3i& h, const sym_oper_type& op) { return hr(h, op.rotation); }
vec3f hr_r(const vec3f& h, const sym_oper_type& op) { return hr(h, op.rotation); }

void hkl_rpi(const vec3i& h, float phase, const sym_oper_type& op, vec3i& k, float& phase_k) {
  rotate_phase(h, phase, op, k, phase_k);
}
void hkl_rpr(const vec3f& h, float phase, const sym_oper_type& op, vec3f& k, float& phase_k) {
  rotate_phase(h, phase, op, k, phase_k);
}

float hs_i(const vec3i& h, const cell_type& cell) { return sin_theta_over_lambda(h, cell.GR); }
float hs_r(const vec3f& h, const cell_type& cell) { return sin_theta_over_lambda(h, cell.GR); }

vec3f unit_cart_hkli(const vec3i& h, const cell_type& cell) { return unit_cartesian(h, cell); }
vec3f unit_cart_hklr(const vec3f& h, const cell_type& cell) { return unit_cartesian(h, cell); }

bool hkl_absenti(const vec3i& h, const space_group_type& spg) { return absent(h, spg); }
bool hkl_absentr(const vec3f& h, const space_group_type& spg) { return absent(h, spg); }

bool hkl_lat_absent(const vec3i& h, std::span<const vec3f> latt, int32_t n) {
  if (n < 2 || latt.size() < 2) return false;
  // Doubling makes a half-integral shift a whole number, and rounding removes the noise of the
  // reals. For the vector (1/2,1/2,0), h = (1,0,0) gives 1, odd and so absent, while (1,1,0) gives
  // 2 and is present.
  const float x = 2.0f * phase_shift(h, latt[1]);
  return std::lround(x) % 2 != 0;
}

int32_t hkl_multi(const vec3i& h, const space_group_type& spg, bool friedel) { return multiplicity(h, spg, friedel); }
int32_t hkl_multr(const vec3f& h, const space_group_type& spg, bool friedel) { return multiplicity(h, spg, friedel); }

bool hkl_equivi(const vec3i& h, const vec3i& k, const space_group_type& spg, bool friedel) {
  return equivalent(h, k, spg, friedel);
}
bool hkl_equivr(const vec3f& h, const vec3f& k, const space_group_type& spg, bool friedel) {
  return equivalent(h, k, spg, friedel);
}

void hkl_equiv_listi(const vec3i& h, const space_group_type& spg, bool friedel, int32_t& mul, std::span<vec3i> hlist) {
  equivalents(h, spg, friedel, mul, hlist);
}
void hkl_equiv_listr(const vec3f& h, const space_group_type& spg, bool friedel, int32_t& mul, std::span<vec3f> hlist) {
  equivalents(h, spg, friedel, mul, hlist);
}

}  // namespace vorx
