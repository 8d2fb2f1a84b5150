// Small builders shared by the structure-factor tests: groups, atoms,
// reflection lists, reading back a written unit, and the direct summation
// over the full operator list that the tabulated sums are checked against.
#ifndef TESTS_VORX_STRUCTURE_FACTORS_SF_TEST_UTIL_HPP
#define TESTS_VORX_STRUCTURE_FACTORS_SF_TEST_UTIL_HPP

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/structure_factors/structure_factors.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace sfac_test {

using namespace vorx;

inline space_group_type group(std::string_view symbol) {
  space_group_type g;
  set_spacegroup(symbol, g);
  EXPECT_FALSE(err_symm) << symbol << ": " << err_symm_mess;
  return g;
}

inline cell_type cell(float a, float b, float c, float alpha = 90, float beta = 90, float gamma = 90) {
  cell_type cl;
  set_crystal_cell({{a, b, c}}, {{alpha, beta, gamma}}, cl);
  return cl;
}

// occ is the site multiplicity over the general multiplicity, as the
// library's atom lists hold it.
inline atom_type atom(std::string_view chem, std::string_view scatt, vec3f x, float occ = 1.0f, float biso = 0.0f) {
  atom_type a;
  a.label = std::string(chem);
  a.chem_symbol = std::string(chem);
  a.scatt_symbol = std::string(scatt);
  a.x = x;
  a.occ = occ;
  a.biso = biso;
  return a;
}

inline atom_list_type atoms(std::vector<atom_type> list) {
  atom_list_type l;
  l.natoms = static_cast<int32_t>(list.size());
  l.atoms = std::move(list);
  return l;
}

inline reflection_type refl(vec3i h, float s, int32_t mult = 1) {
  reflection_type r;
  r.h = h;
  r.s = s;
  r.mult = mult;
  return r;
}

inline reflection_list_type list_of(std::vector<reflection_type> r) {
  reflection_list_type l;
  l.nref = static_cast<int32_t>(r.size());
  l.ref = std::move(r);
  return l;
}

// Every h /= 0 with |h_i| <= n, with its s from the cell; absences kept (their
// F must come out zero too).
inline reflection_list_type box(const cell_type& cl, int n) {
  reflection_list_type l;
  for (int h = -n; h <= n; ++h)
    for (int k = -n; k <= n; ++k)
      for (int m = -n; m <= n; ++m) {
        if (h == 0 && k == 0 && m == 0) continue;
        const vec3i hh{{h, k, m}};
        l.ref.push_back(refl(hh, hs_i(hh, cl)));
      }
  l.nref = static_cast<int32_t>(l.ref.size());
  return l;
}

// The records written to a file, without line terminators.
inline std::vector<std::string> read_lines(const std::string& name) {
  std::vector<std::string> lines;
  std::ifstream in(name);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A scratch file open for writing under a fresh unit; the lines come back
// with lines(), which closes it.
class scratch_unit {
 public:
  explicit scratch_unit(std::string_view stem) : name_(std::string(TESS_BINARY_DIR) + "/" + std::string(stem) + ".txt") {
    unit_options o;
    o.action = unit_action::write;
    o.status = unit_status::replace;
    int iostat = 0;
    unit_ = open_free_unit(name_, o, iostat);
    EXPECT_GT(unit_, 0) << name_;
  }
  ~scratch_unit() {
    if (unit_ > 0 && unit_is_open(unit_)) close_unit(unit_);
    std::remove(name_.c_str());
  }
  int32_t unit() const { return unit_; }
  std::vector<std::string> lines() {
    close_unit(unit_);
    return read_lines(name_);
  }

 private:
  std::string name_;
  int32_t unit_ = -1;
};

// ---------------------------------------------------------------- direct sum

// F(h) = sum over atoms of f_j(s) occ_j exp(-B_j s^2) sum over every stored
// operator (centring copies and inversion partners included) of T exp(2 pi i
// h.(R x + t)), in double precision. f(atom index, s) is the complex
// scattering factor.
inline std::complex<double> direct_f(const vec3i& h, double s, const atom_list_type& at, const space_group_type& g,
                                     const std::function<std::complex<double>(int, double)>& f) {
  std::complex<double> total = 0.0;
  for (int j = 0; j < at.natoms; ++j) {
    const atom_type& a = at.atoms[static_cast<std::size_t>(j)];
    std::complex<double> orbit = 0.0;
    for (const sym_oper_type& op : g.operators) {
      double phase = 0.0;
      vec3d hr{};
      for (int c = 0; c < 3; ++c) {
        double xc = op.translation[c];
        for (int d = 0; d < 3; ++d) xc += op.rotation(c, d) * double(a.x[d]);
        phase += h[c] * xc;
        for (int d = 0; d < 3; ++d) hr[c] += h[d] * op.rotation(d, c);
      }
      double t = 1.0;
      if (a.thermal_type == "aniso") {
        const auto& b = a.u;
        t = std::exp(-(b[0] * hr[0] * hr[0] + b[1] * hr[1] * hr[1] + b[2] * hr[2] * hr[2] +
                       2 * b[3] * hr[0] * hr[1] + 2 * b[4] * hr[0] * hr[2] + 2 * b[5] * hr[1] * hr[2]));
      }
      orbit += t * std::polar(1.0, 2.0 * M_PI * phase);
    }
    total += f(j, s) * double(a.occ) * std::exp(-double(a.biso) * s * s) * orbit;
  }
  return total;
}

// f0(s) of a form-factor row, in double.
inline double f0_of(const xray_form_type& r, double s) {
  double f = r.c;
  for (int k = 0; k < 4; ++k) f += r.a[k] * std::exp(-double(r.b[k]) * s * s);
  return f;
}

}  // namespace sfac_test

#endif
