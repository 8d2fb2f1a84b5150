// Crystallography computed from first principles for the reflection tests:
// point-group orbits from the rotations of every stored operator, and
// systematic absence from the structure factor of a general position. None
// of it goes through the routines under test.
#ifndef TESTS_VORX_REFLECTIONS_REFL_TEST_SUPPORT_HPP
#define TESTS_VORX_REFLECTIONS_REFL_TEST_SUPPORT_HPP

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx::refl_test {

using hkl_key = std::tuple<int, int, int>;
inline hkl_key key(const vec3i& h) { return {h[0], h[1], h[2]}; }

inline space_group_type group(const std::string& symbol) {
  space_group_type g;
  set_spacegroup(symbol, g);
  EXPECT_FALSE(err_symm) << symbol << ": " << err_symm_mess;
  return g;
}

inline cell_type cell(float a, float b, float c, float alpha = 90.0f, float beta = 90.0f, float gamma = 90.0f) {
  cell_type cl;
  set_crystal_cell({{a, b, c}}, {{alpha, beta, gamma}}, cl);
  return cl;
}

// The point group: the distinct rotations of all operators (inverted and
// centring copies included), and -R for each when Friedel's law is added.
inline std::vector<mat3i> point_group(const space_group_type& g, bool friedel) {
  std::vector<mat3i> rots;
  auto add = [&](const mat3i& r) {
    for (const auto& q : rots)
      if (q == r) return;
    rots.push_back(r);
  };
  for (const auto& op : g.operators) {
    add(op.rotation);
    if (friedel) add(-op.rotation);
  }
  return rots;
}

inline vec3i times(const vec3i& h, const mat3i& r) { return h * r; }

inline std::set<hkl_key> orbit(const vec3i& h, const std::vector<mat3i>& pg) {
  std::set<hkl_key> o;
  for (const auto& r : pg) o.insert(key(times(h, r)));
  return o;
}

// |sum over all operators of exp(2 pi i h.(R x + t))| for a general x: it
// vanishes for every x exactly when h is systematically absent. Two
// unrelated positions make an accidental zero impossible in practice.
inline bool absent_by_structure_factor(const vec3i& h, const space_group_type& g) {
  static const std::array<std::array<double, 3>, 2> xs{{{0.1234567, 0.3141593, 0.2718282}, {0.4142136, 0.0577216, 0.6931472}}};
  for (const auto& x : xs) {
    std::complex<double> f = 0.0;
    for (const auto& op : g.operators) {
      double ph = 0.0;
      for (int i = 0; i < 3; ++i) {
        double y = op.translation[i];
        for (int j = 0; j < 3; ++j) y += op.rotation(i, j) * x[j];
        ph += h[i] * y;
      }
      f += std::polar(1.0, 2.0 * M_PI * ph);
    }
    // Present reflections give |F| of the order of sqrt(N); the float
    // translations leave absent ones below 1e-4.
    if (std::abs(f) > 1e-3) return false;
  }
  return true;
}

}  // namespace vorx::refl_test

#endif
