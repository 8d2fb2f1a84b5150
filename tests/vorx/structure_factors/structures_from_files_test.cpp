// Structure factors of one anisotropic structure read from a SHELX file, a
// CIF and a keyword file: each reader's atoms give the |F| of a sum written
// here from the definition (the displacement of an anisotropic atom entering
// once, through its U_ij), for X-rays and neutrons; electrons and the PCR
// reader with the element standing for a missing scattering symbol.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "sf_test_util.hpp"
#include "vorx/formats/io_formats.hpp"

namespace {

using namespace vorx;
using namespace sfac_test;

// P 1 21/c 1, a = 5.12, b = 7.33, c = 9.01 A, beta = 103.5 degrees. Fe1 and
// O1 on general positions with anisotropic U (order 11 22 33 12 13 23), C1
// on the inversion centre 2a with an isotropic U.
constexpr double cell_a = 5.12, cell_b = 7.33, cell_c = 9.01, beta_deg = 103.5;

struct site {
  const char* element;
  double x[3];
  double u[6];  // U11 U22 U33 U12 U13 U23; U11 alone (and isotropic) for C1
  bool aniso;
  double occ;  // over the general position
};
const site sites[] = {
    {"Fe", {0.1231, 0.3377, 0.2145}, {0.011, 0.013, 0.009, 0.001, 0.002, -0.0005}, true, 1.0},
    {"O", {0.4172, 0.0819, 0.3611}, {0.015, 0.012, 0.018, 0.003, -0.002, 0.001}, true, 1.0},
    {"C", {0.0, 0.0, 0.0}, {0.02, 0, 0, 0, 0, 0}, false, 0.5},
};

const char* const shelx_file =
    "TITL anisotropic test structure\n"
    "CELL 0.71073 5.1200 7.3300 9.0100 90.000 103.500 90.000\n"
    "ZERR 4 0.0010 0.0010 0.0010 0.000 0.010 0.000\n"
    "LATT 1\n"
    "SYMM -X, 0.5+Y, 0.5-Z\n"
    "SFAC C O FE\n"
    "UNIT 2 4 4\n"
    "FVAR 1.00000\n"
    "FE1   3  0.12310  0.33770  0.21450  11.00000  0.01100  0.01300 =\n"
    "         0.00900 -0.00050  0.00200  0.00100\n"
    "O1    2  0.41720  0.08190  0.36110  11.00000  0.01500  0.01200 =\n"
    "         0.01800  0.00100 -0.00200  0.00300\n"
    "C1    1  0.00000  0.00000  0.00000  10.50000  0.02000\n"
    "HKLF 4\n"
    "END\n";

const char* const cif_file =
    "data_test\n"
    "_cell_length_a 5.1200(10)\n_cell_length_b 7.3300(10)\n_cell_length_c 9.0100(10)\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 103.500(10)\n_cell_angle_gamma 90\n"
    "_symmetry_space_group_name_H-M 'P 1 21/c 1'\n"
    "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, y+1/2, -z+1/2'\n'-x, -y, -z'\n'x, -y+1/2, z+1/2'\n\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
    "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_occupancy\n"
    "Fe1 Fe 0.1231 0.3377 0.2145 0.0110 1\n"
    "O1 O 0.4172 0.0819 0.3611 0.0150 1\n"
    "C1 C 0 0 0 0.0200 1\n\n"
    "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n"
    "_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n_atom_site_aniso_U_23\n"
    "Fe1 0.011 0.013 0.009 0.001 0.002 -0.0005\n"
    "O1 0.015 0.012 0.018 0.003 -0.002 0.001\n\n";

// The keyword file gives Fe1 a Biso beside its U_ij: the U_ij hold the whole
// displacement, as for the atoms of the other files, which carry Biso as the
// equivalent 8 pi^2 Ueq.
const char* const keyword_file =
    "Title anisotropic test structure\n"
    "Cell 5.12 7.33 9.01 90 103.5 90\n"
    "Spgr P 21/c\n"
    "Atom Fe1 Fe 0.1231 0.3377 0.2145 0.9 0.0\n"
    "U_ij 0.011 0.013 0.009 0.001 0.002 -0.0005\n"
    "Atom O1 O 0.4172 0.0819 0.3611 0.0 0.0\n"
    "U_ij 0.015 0.012 0.018 0.003 -0.002 0.001\n"
    "Atom C1 C 0 0 0 1.5791367 0.0\n";

std::vector<std::string> lines_of_text(const char* text) {
  std::vector<std::string> out;
  std::string line;
  for (const char* c = text; *c; ++c) {
    if (*c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += *c;
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

struct read_structure {
  cell_type cell;
  space_group_type group;
  atom_list_type atoms;
};

read_structure read_as(const char* text, const char* mode) {
  const std::vector<std::string> lines = lines_of_text(text);
  read_structure s;
  init_err_form();
  const auto n = static_cast<int32_t>(lines.size());
  const std::string m = mode;
  if (m == "shx")
    readn_set_xtal_shx(lines, n, s.cell, s.group, s.atoms);
  else if (m == "cif")
    readn_set_xtal_cif(lines, n, s.cell, s.group, s.atoms);
  else if (m == "pcr")
    readn_set_xtal_pcr(lines, n, s.cell, s.group, s.atoms);
  else
    readn_set_xtal_kxl(lines, n, s.cell, s.group, s.atoms);
  EXPECT_FALSE(err_form) << mode << ": " << err_form_mess;
  return s;
}

// Reciprocal lengths and the angle beta* of the monoclinic cell.
struct reciprocal {
  double a, b, c, cos_beta;
};
reciprocal reciprocal_cell() {
  const double beta = beta_deg * M_PI / 180.0;
  return {1.0 / (cell_a * std::sin(beta)), 1.0 / cell_b, 1.0 / (cell_c * std::sin(beta)), -std::cos(beta)};
}

// sin(theta)/lambda = 1 / (2 d).
double s_of(const vec3i& h) {
  const reciprocal r = reciprocal_cell();
  const double inv_d2 = h[0] * h[0] * r.a * r.a + h[1] * h[1] * r.b * r.b + h[2] * h[2] * r.c * r.c +
                        2.0 * h[0] * h[2] * r.a * r.c * r.cos_beta;
  return 0.5 * std::sqrt(inv_d2);
}

// F(h) = sum over sites of f(s) occ sum over the four operators of P 1 21/c 1
// of T(h R) exp(2 pi i h.(R x + t)); T = exp(-2 pi^2 sum_ij U_ij k_i k_j
// a*_i a*_j) for the anisotropic sites, exp(-8 pi^2 U s^2) for C1.
std::complex<double> definition_f(const vec3i& h, const std::vector<std::complex<double>>& f) {
  struct op {
    int r[3];  // diagonal rotations only in this group
    double t[3];
  };
  const op ops[] = {{{1, 1, 1}, {0, 0, 0}}, {{-1, 1, -1}, {0, 0.5, 0.5}}, {{-1, -1, -1}, {0, 0, 0}},
                    {{1, -1, 1}, {0, 0.5, 0.5}}};
  const reciprocal r = reciprocal_cell();
  const double astar[3] = {r.a, r.b, r.c};
  const double s = s_of(h);
  std::complex<double> total = 0.0;
  for (std::size_t j = 0; j < std::size(sites); ++j) {
    const site& at = sites[j];
    std::complex<double> orbit = 0.0;
    for (const op& o : ops) {
      double k[3], phase = 0.0;
      for (int i = 0; i < 3; ++i) {
        k[i] = h[i] * o.r[i];
        phase += h[i] * (o.r[i] * at.x[i] + o.t[i]);
      }
      double t = 1.0;
      if (at.aniso) {
        const double* u = at.u;
        const double q = u[0] * k[0] * k[0] * astar[0] * astar[0] + u[1] * k[1] * k[1] * astar[1] * astar[1] +
                         u[2] * k[2] * k[2] * astar[2] * astar[2] + 2 * u[3] * k[0] * k[1] * astar[0] * astar[1] +
                         2 * u[4] * k[0] * k[2] * astar[0] * astar[2] +
                         2 * u[5] * k[1] * k[2] * astar[1] * astar[2];
        t = std::exp(-2.0 * M_PI * M_PI * q);
      } else {
        t = std::exp(-8.0 * M_PI * M_PI * at.u[0] * s * s);
      }
      orbit += t * std::polar(1.0, 2.0 * M_PI * phase);
    }
    total += f[j] * at.occ * orbit;
  }
  return total;
}

reflection_list_type reflections() {
  std::vector<reflection_type> r;
  for (int h = -3; h <= 3; ++h)
    for (int k = 0; k <= 4; ++k)
      for (int l = -4; l <= 4; ++l) {
        const vec3i hh{{h, k, l}};
        if (h == 0 && k == 0 && l == 0) continue;
        // The absences of the 2_1 screw and the c glide: F is 0 there.
        if ((h == 0 && l == 0 && k % 2 != 0) || (k == 0 && l % 2 != 0)) continue;
        r.push_back(refl(hh, static_cast<float>(s_of(hh))));
      }
  return list_of(std::move(r));
}

// R = sum | |F| - |F_def| | / sum |F_def| of a structure read from a file.
double r_against_definition(const read_structure& s, const char* mode, char radiation) {
  structure_factor_tables tables;
  reflection_list_type list = reflections();
  structure_factors(tables, s.atoms, s.group, list, mode);
  EXPECT_FALSE(err_sfac) << mode << ": " << err_sfac_mess;
  const auto xray = rows_of({"fe", "o", "c"});
  double num = 0.0, den = 0.0;
  for (const reflection_type& r : list.ref) {
    std::vector<std::complex<double>> f;
    for (const site& at : sites) {
      if (radiation == 'N') {
        f.emplace_back(fermi(at.element), 0.0);
      } else {
        f.emplace_back(f0_of(xray.at(l_case(at.element)), r.s), 0.0);
      }
    }
    const double want = std::abs(definition_f(r.h, f));
    num += std::fabs(double(r.f_calc) - want);
    den += want;
  }
  return num / den;
}

TEST(StructuresFromFiles, AnisotropicStructureOfEveryReaderAgainstTheDefinition) {
  for (const char* format : {"shx", "cif", "kxl"}) {
    SCOPED_TRACE(format);
    const read_structure s = read_as(std::string(format) == "shx"   ? shelx_file
                                     : std::string(format) == "cif" ? cif_file
                                                                    : keyword_file,
                                     format);
    ASSERT_EQ(s.atoms.natoms, 3);
    EXPECT_EQ(s.group.number, 14);
    EXPECT_EQ(s.atoms.atoms[0].thermal_type, "aniso");
    EXPECT_NEAR(s.atoms.atoms[2].occ, 0.5f, 1e-6f);
    // X-rays without a wavelength (no dispersion terms), then neutrons. A
    // displacement applied twice would give R of several per cent here.
    EXPECT_LT(r_against_definition(s, "XRA", 'X'), 2e-5);
    EXPECT_LT(r_against_definition(s, "NUC", 'N'), 2e-5);
  }
}

// The SHELX reader names only elements (SFAC), the PCR reader keeps no
// scattering symbol: their atoms take their element's X-ray and electron
// factors, as the keyword file's atoms of the same elements do.
TEST(StructuresFromFiles, ElementStandsForAMissingScatteringSymbol) {
  structure_factor_tables tables;
  const read_structure shx = read_as(shelx_file, "shx");
  const read_structure kxl = read_as(keyword_file, "kxl");
  for (const char* mode : {"XRA", "ELE", "NUC"}) {
    SCOPED_TRACE(mode);
    reflection_list_type from_shx = reflections(), from_kxl = reflections();
    structure_factors(tables, shx.atoms, shx.group, from_shx, mode);
    ASSERT_FALSE(err_sfac) << err_sfac_mess;
    structure_factors(tables, kxl.atoms, kxl.group, from_kxl, mode);
    ASSERT_FALSE(err_sfac) << err_sfac_mess;
    for (std::size_t i = 0; i < from_shx.ref.size(); ++i)
      EXPECT_NEAR(from_shx.ref[i].f_calc, from_kxl.ref[i].f_calc, 1e-4f * (1.0f + from_kxl.ref[i].f_calc));
  }

  // Rock salt from a PCR file, ions written in the atom type column.
  const read_structure pcr = read_as(
      "COMM rock salt\n!Job Npr Nph Nba\n   1   5   1   0\n"
      "!  Data for PHASE number:   1\nRock salt\n!Nat Dis\n   2   0\nF m -3 m                 <--Space group symbol\n"
      "!Atom   Typ       X        Y        Z     Biso       Occ\n"
      "Na     NA+1   0.00000  0.00000  0.00000  0.00000   0.02083\n                 0.00     0.00\n"
      "Cl     CL-1   0.50000  0.50000  0.50000  0.00000   0.02083\n                 0.00     0.00\n"
      "!     a          b         c        alpha      beta       gamma\n"
      "   5.640000   5.640000   5.640000  90.000000  90.000000  90.000000\n",
      "pcr");
  ASSERT_EQ(pcr.atoms.natoms, 2);
  reflection_list_type list = list_of({refl({{1, 1, 1}}, 0.5f * std::sqrt(3.0f) / 5.64f),
                                       refl({{2, 0, 0}}, 0.5f * 2.0f / 5.64f)});
  structure_factors(tables, pcr.atoms, pcr.group, list, "XRA");
  ASSERT_FALSE(err_sfac) << err_sfac_mess;
  // 4 (f_Na - f_Cl) at 111 and 4 (f_Na + f_Cl) at 200, with occupancy
  // 1/48 on 4 of the 192 operators: the factor 4 is 192 x 0.02083.
  const auto xray = rows_of({"na", "cl"});
  const double k = 192 * 0.02083;
  EXPECT_NEAR(list.ref[0].f_calc, k * std::fabs(f0_of(xray.at("na"), list.ref[0].s) - f0_of(xray.at("cl"), list.ref[0].s)),
              1e-3);
  EXPECT_NEAR(list.ref[1].f_calc, k * (f0_of(xray.at("na"), list.ref[1].s) + f0_of(xray.at("cl"), list.ref[1].s)),
              1e-3);
}

}  // namespace
