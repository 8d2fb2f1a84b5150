// vorx/symmetry/magnetic_orbits.cpp: multiplicity, orbit (with or without
// moments) and stabiliser of a site in a magnetic space group.
#include <algorithm>
#include <cmath>

#include "vorx/symmetry/magnetic_symmetry.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

// Operators that exist: a record whose multiplicity outruns its lists is
// read only as far as they go.
int op_count(const magnetic_space_group_type& g) {
  return std::min<int>(g.multiplicity, static_cast<int>(g.operators.size()));
}

// k counts from 0, while the operator numbers handed out in pointer lists count from 1. The image
// is reduced into the cell, so only x itself can lie outside it.
vec3f image(const magnetic_space_group_type& g, int k, const vec3f& x) {
  return modulo_lat(applyso(g.operators[static_cast<std::size_t>(k)], x));
}

// The epss is shared state read by the comparison routines. The destructor puts the earlier value
// back on every way out; a copy would restore it a second time, hence no copying.
class epss_scope {
 public:
  explicit epss_scope(float value) : saved_(epss_val()) { set_epsg_sp(value); }
  ~epss_scope() { set_epsg_sp(saved_); }
  epss_scope(const epss_scope&) = delete;
  epss_scope& operator=(const epss_scope&) = delete;

 private:
  float saved_;
};

vec3f moment_image(const mat3i& m, const vec3f& v) { return m.as<float>() * v; }

}  // namespace

int get_multip_pos_mag(const vec3f& x, const magnetic_space_group_type& group) {
  const epss_scope tolerance(0.001f);
  const std::string_view letter = trim_both(group.lattice_type);
  // x stands for operator 1, so the loop begins at index 1 and even an empty operator list counts
  // one point.
  std::vector<vec3f> kept{x};
  const int n = op_count(group);
  kept.reserve(static_cast<std::size_t>(std::max(n, 1)));
  for (int k = 1; k < n; ++k) {
    const vec3f y = image(group, k, x);
    if (std::none_of(kept.begin(), kept.end(), [&](const vec3f& p) { return lattice_trans(p - y, letter, group.centring_vectors); }))
      kept.push_back(y);
  }
  return static_cast<int>(kept.size()) * group.centring_count;
}

void get_morbit_pos(const vec3f& x, const magnetic_space_group_type& group, int& mult, std::vector<vec3f>& orbit,
                    std::vector<int32_t>* pointers) {
  orbit.assign(1, x);
  if (pointers) pointers->assign(1, 1);
  const int n = op_count(group);
  for (int k = 1; k < n; ++k) {
    const vec3f y = image(group, k, x);
    // "P" admits whole translations only, so a centring copy stays a separate point and mult needs
    // no centring factor.
    if (std::any_of(orbit.begin(), orbit.end(), [&](const vec3f& p) { return lattice_trans(p - y, "P"); })) continue;
    orbit.push_back(y);
    if (pointers) pointers->push_back(k + 1);
  }
  mult = static_cast<int>(orbit.size());
}

void get_morbit_mom(const vec3f& x, const vec3f& m, const magnetic_space_group_type& group, int& mult,
                    std::vector<vec3f>& orbit, std::vector<vec3f>& moments, std::vector<int32_t>* pointers) {
  orbit.assign(1, x);
  moments.assign(1, m);
  if (pointers) pointers->assign(1, 1);
  // Each image needs both halves of the operator pair, so the shorter list sets the limit.
  const int n = std::min(op_count(group), static_cast<int>(group.magnetic_operators.size()));
  for (int k = 1; k < n; ++k) {
    const vec3f y = image(group, k, x);
    if (std::any_of(orbit.begin(), orbit.end(), [&](const vec3f& p) { return lattice_trans(p - y, "P"); })) continue;
    orbit.push_back(y);
    // The magnetic rotation already carries the determinant and time signs, and a translation
    // leaves a moment unchanged.
    moments.push_back(moment_image(group.magnetic_operators[static_cast<std::size_t>(k)].rotation, m));
    if (pointers) pointers->push_back(k + 1);
  }
  mult = static_cast<int>(orbit.size());
}

void get_stabilizerm(const vec3f& x, const magnetic_space_group_type& group, int& order,
                     std::vector<int32_t>& pointers, std::vector<vec3f>& translations) {
  const int n = op_count(group);
  pointers.assign(1, 1);
  translations.assign(1, vec3f{});
  for (int t1 = -1; t1 <= 1; ++t1)
    for (int t2 = -1; t2 <= 1; ++t2)
      for (int t3 = -1; t3 <= 1; ++t3) {
        const vec3f l{{static_cast<float>(t1), static_cast<float>(t2), static_cast<float>(t3)}};
        for (int k = 1; k < n; ++k) {
          // The image is not reduced into the cell, because L itself is reported. For x =
          // (1/2,0,0) under -x,-y,-z the difference is (-1,0,0), so L = (1,0,0) matches.
          const vec3f d = applyso(group.operators[static_cast<std::size_t>(k)], x) - x + l;
          if (std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]) <= 0.001f) {
            pointers.push_back(k + 1);
            translations.push_back(l);
          }
        }
      }
  order = static_cast<int>(pointers.size());
}

}  // namespace vorx
