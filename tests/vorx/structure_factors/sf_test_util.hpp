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
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "tests/scratch_dir.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/structure_factors/structure_factors.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/tables/scattering_chemical_tables.hpp"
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
  explicit scratch_unit(std::string_view stem) : name_(tess_test::scratch_dir() + "/" + std::string(stem) + ".txt") {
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
    // An anisotropic atom's displacement is its betas alone.
    const double biso = a.thermal_type == "aniso" ? 0.0 : double(a.biso);
    total += f(j, s) * double(a.occ) * std::exp(-biso * s * s) * orbit;
  }
  return total;
}

// f0(s) of a form-factor row, in double.
inline double f0_of(const xray_form_type& r, double s) {
  double f = r.c;
  for (int k = 0; k < 4; ++k) f += r.a[k] * std::exp(-double(r.b[k]) * s * s);
  return f;
}

// ---------------------------------------------------------------- table look-ups

inline float fermi(std::string_view symbol) {
  float b = 0.0f;
  get_fermi_length(symbol, b);
  return b;
}

// The form-factor rows of the keys, copied: the builders release the table.
inline std::map<std::string, xray_form_type> rows_of(std::initializer_list<std::string_view> keys) {
  set_xray_form();
  std::map<std::string, xray_form_type> out;
  for (std::string_view k : keys) {
    const int r = xray_form_index(k);
    EXPECT_GT(r, 0) << k;
    if (r > 0) out[std::string(k)] = xray_form[static_cast<std::size_t>(r - 1)];
  }
  remove_xray_form();
  return out;
}

// f' and f'' at the Cu K-alpha column.
inline std::pair<double, double> cu_dispersion(std::string_view element) {
  set_delta_fp_fpp();
  const int r = anomalous_scfac_index(element);
  EXPECT_GT(r, 0) << element;
  const auto d = anomalous_scfac[static_cast<std::size_t>(r - 1)];
  remove_delta_fp_fpp();
  return {d.fp[2], d.fpp[2]};
}

// ---------------------------------------------------------------- structures

struct structure_case {
  const char* symbol;
  int centre_flag;
  cell_type cl;
  atom_list_type at;
};

// A general-position atom has occupancy 1; a special one its multiplicity
// over the general one. Each structure mixes both, with an anisotropic atom.
inline std::vector<structure_case> structures() {
  std::vector<structure_case> out;
  {
    atom_type fe = atom("Fe", "Fe+2", {{0.1231f, 0.3377f, 0.2145f}}, 1.0f, 0.6f);
    atom_type o = atom("O", "O", {{0.4172f, 0.0819f, 0.3611f}}, 1.0f, 1.1f);
    o.thermal_type = "aniso";
    o.u = {0.004f, 0.007f, 0.003f, 0.0005f, -0.0008f, 0.0011f};
    atom_type c = atom("C", "C", {{0, 0, 0}}, 2.0f / 4.0f, 0.9f);  // 2a
    out.push_back({"P 1 21/c 1", 2, cell(5.12f, 7.33f, 9.01f, 90, 103.5f, 90), atoms({fe, o, c})});
  }
  {
    atom_type fe = atom("Fe", "Fe", {{0.0712f, 0.1888f, 0.3011f}}, 1.0f, 0.4f);
    atom_type o = atom("O", "O", {{0.3315f, 0.4125f, 0.1179f}}, 1.0f, 0.8f);
    atom_type n = atom("N", "N", {{0.6123f, 0.2211f, 0.8312f}}, 1.0f, 1.3f);
    n.thermal_type = "aniso";
    n.u = {0.006f, 0.004f, 0.005f, -0.001f, 0.0007f, 0.0002f};
    out.push_back({"P 21 21 21", 1, cell(6.01f, 7.77f, 8.32f), atoms({fe, o, n})});
  }
  {
    atom_type fe = atom("Fe", "Fe+3", {{0, 0.2211f, 0.25f}}, 4.0f / 8.0f, 0.5f);  // 4e
    atom_type o = atom("O", "O", {{0.1412f, 0.0713f, 0.4022f}}, 1.0f, 0.9f);
    atom_type c = atom("C", "C", {{0.3317f, 0.3813f, 0.1206f}}, 1.0f, 1.2f);
    c.thermal_type = "aniso";
    c.u = {0.003f, 0.006f, 0.004f, 0.0004f, 0.0009f, -0.0006f};
    out.push_back({"C 1 2/c 1", 2, cell(9.77f, 8.11f, 6.43f, 90, 110.2f, 90), atoms({fe, o, c})});
  }
  {
    atom_type fe = atom("Fe", "Fe", {{0, 0, 0}}, 2.0f / 8.0f, 0.5f);  // 2a of origin choice 1
    atom_type o = atom("O", "O", {{0.1187f, 0.3092f, 0.0715f}}, 1.0f, 0.8f);
    o.thermal_type = "aniso";
    o.u = {0.005f, 0.004f, 0.006f, 0.0006f, -0.0004f, 0.0009f};
    atom_type c = atom("C", "C", {{0.4311f, 0.1712f, 0.3618f}}, 1.0f, 1.0f);
    out.push_back({"P n n n:1", 0, cell(7.02f, 8.15f, 6.61f), atoms({fe, o, c})});
  }
  return out;
}

}  // namespace sfac_test

#endif
