// CIF writer: the structural-data form line by line, the blocks each form
// holds, site occupancies, and a round trip through the CIF reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <sstream>

#include "formats_test_util.hpp"
#include "vorx/formats/io_formats.hpp"

namespace vorx {
namespace {

using test::lines_of;

struct structure {
  cell_type cell;
  space_group_type spg;
  atom_list_type atoms;
};

// MnO: F m -3 m, Mn on 4a, O on 4b.
structure mno() {
  const auto lines = lines_of(
      "cell 4.4457(2) 4.4457(2) 4.4457(2) 90 90 90\nspgr F m -3 m\n"
      "atom Mn1 Mn2+ 0 0 0 0.5(1) 0.0208333\n"
      "atom O1 O2- 0.5 0.5 0.5 0.6(1) 0.0187500\n"
      "beta 0.002(1) 0.002(1) 0.002(1) 0 0 0\n");
  structure s;
  readn_set_xtal_kxl(lines, static_cast<int32_t>(lines.size()), s.cell, s.spg, s.atoms);
  EXPECT_FALSE(err_form) << err_form_mess;
  return s;
}

bool has(const std::vector<std::string>& l, std::string_view s) { return std::find(l.begin(), l.end(), s) != l.end(); }

TEST(CifWriter, StructuralDataForm) {
  structure s;
  set_crystal_cell({{5, 6, 7}}, {{90, 90, 90}}, s.cell);
  set_spacegroup("P -1", s.spg);
  atom_type a;
  a.label = "C1";
  a.scatt_symbol = "C";
  a.x = {{0.1f, 0.2f, 0.3f}};
  a.mult = 2;
  a.occ = 1.0f;
  a.biso = 78.95683520871486f * 0.01f;
  s.atoms.atoms = {a};
  s.atoms.natoms = 1;
  const std::string sep = "#" + std::string(77, '=');
  const std::vector<std::string> want = {
      std::string(66, '#'),
      "###    CIF file from VorxLib, contains only structural data    ###",
      std::string(66, '#'),
      " ",
      "data_MnO",
      " ",
      " ",
      sep,
      " ",
      "# 6. CRYSTAL DATA",
      " ",
      "_symmetry_cell_setting               ?",
      "_symmetry_space_group_name_H-M       'P -1'",
      "_symmetry_space_group_name_Hall      '-P 1'",
      " ",
      "loop_",
      "    _symmetry_equiv_pos_as_xyz",
      "'x,y,z'",
      "'-x,-y,-z'",
      " ",
      "_cell_length_a                        5.0000",
      "_cell_length_b                        6.0000",
      "_cell_length_c                        7.0000",
      "_cell_angle_alpha                     90.00000",
      "_cell_angle_beta                      90.00000",
      "_cell_angle_gamma                     90.00000",
      "_cell_volume                         210.0000",  // ends in column 45
      " ",
      sep,
      " ",
      "# 9. ATOMIC COORDINATES AND DISPLACEMENT PARAMETERS",
      " ",
      "loop_",
      "    _atom_site_label",
      "    _atom_site_type_symbol",
      "    _atom_site_fract_x",
      "    _atom_site_fract_y",
      "    _atom_site_fract_z",
      "    _atom_site_U_iso_or_equiv",
      "    _atom_site_occupancy",
      "    _atom_site_adp_type",
      " C1                    C  0.1000000  0.2000000  0.3000000  0.0100000  1.000000 Uiso",
  };
  const auto got = cif_template_lines(2, "MnO", s.cell, s.spg, s.atoms);
  // Values without a sigma are written as the library writes plain values;
  // compare the layout of those lines by their columns.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    if (i >= 20 && i <= 25) {
      EXPECT_EQ(got[i].substr(0, 37), want[i].substr(0, 37));
      EXPECT_FLOAT_EQ(std::stof(got[i].substr(37)), std::stof(want[i].substr(37)));
    } else if (i + 1 == want.size()) {
      EXPECT_EQ(got[i].substr(0, 27), want[i].substr(0, 27));
      EXPECT_EQ(got[i].substr(got[i].size() - 4), "Uiso");
      float x, y, z, u, o;
      char l[8], t[8], k[8];
      ASSERT_EQ(std::sscanf(got[i].c_str(), "%7s %7s %f %f %f %f %f %7s", l, t, &x, &y, &z, &u, &o, k), 8);
      EXPECT_FLOAT_EQ(u, 0.01f);
      EXPECT_FLOAT_EQ(o, 1.0f);
    } else {
      EXPECT_EQ(got[i], want[i]);
    }
  }
  EXPECT_EQ(cif_template_lines(2, "  ", s.cell, s.spg, s.atoms)[4], "data_?");
  // Form 3: the same without the section 6 heading.
  const auto f3 = cif_template_lines(3, "x", s.cell, s.spg, s.atoms);
  EXPECT_EQ(f3.size(), want.size() - 1);
  EXPECT_FALSE(has(f3, "# 6. CRYSTAL DATA"));
}

TEST(CifWriter, EmptyGroupAndAtomList) {
  // Loop headers without rows: no operator of a group never built, no atom.
  cell_type cell;
  const auto l = cif_template_lines(2, "x", cell, space_group_type{}, atom_list_type{});
  const auto ops = std::find(l.begin(), l.end(), "    _symmetry_equiv_pos_as_xyz");
  ASSERT_NE(ops, l.end());
  EXPECT_EQ(ops[1], " ");
  EXPECT_EQ(l.back(), "    _atom_site_adp_type");
}

TEST(CifWriter, FormsHoldTheirBlocks) {
  const structure s = mno();
  const auto f0 = cif_template_lines(0, "MnO", s.cell, s.spg, s.atoms);
  const auto f1 = cif_template_lines(1, "MnO", s.cell, s.spg, s.atoms);
  const auto fn = cif_template_lines(-1, "MnO", s.cell, s.spg, s.atoms);
  EXPECT_EQ(f0[1], "###    CIF submission form for molecular structure report (Acta Cryst. C)  ###");
  EXPECT_EQ(f1[0], "# PROCESSING SUMMARY (IUCr Office Use Only)");
  EXPECT_EQ(fn[0], f1[0]);
  EXPECT_TRUE(has(f0, "_exptl_crystal_F_000                 ?"));
  EXPECT_FALSE(has(f1, "_exptl_crystal_F_000                 ?"));
  EXPECT_TRUE(has(f1, "_pd_spec_size_axial               ?       # perpendicular to"));
  EXPECT_TRUE(has(f1, std::string(42, ' ') + "# equatorial plane"));
  EXPECT_TRUE(has(f1, "# 6. POWDER SPECIMEN AND CRYSTAL DATA"));
  EXPECT_FALSE(has(fn, "# 6. CRYSTAL DATA"));
  EXPECT_FALSE(has(fn, "_pd_spec_size_axial               ?       # perpendicular to"));
  EXPECT_FALSE(has(fn, "_exptl_crystal_F_000                 ?"));
  EXPECT_TRUE(has(fn, "# 10. MOLECULAR GEOMETRY"));
  EXPECT_EQ(f0.back(), "# !@#$%^&*()_+{}:\"~<>?|\\-=[];'`,./ ");
  EXPECT_EQ(f0.back().size(), 35u);
  EXPECT_TRUE(has(f0, "#" + std::string(78, '=')));
  EXPECT_TRUE(has(f0, "?   ?   ?   ?   ?   ?   ?   ?   ?   ?   ?"));
  // The anisotropic loop: one row, U from beta = 2 pi^2 U a*^2.
  const auto row = std::find(f0.begin(), f0.end(), "    _atom_site_aniso_type_symbol");
  ASSERT_NE(row, f0.end());
  float u11 = 0;
  ASSERT_EQ(std::sscanf((row + 1)->c_str(), " O1 %f", &u11), 1);
  EXPECT_NEAR(u11, 0.002f * 4.4457f * 4.4457f / 19.739208f, 2e-4f);
}

TEST(CifWriter, SiteOccupancies) {
  structure s = mno();
  // The occupancy column of the atom rows (the seventh word; a value(sd)
  // word reads up to its bracket).
  auto occupancies = [&](const structure& t) {
    const auto l = cif_template_lines(2, "x", t.cell, t.spg, t.atoms);
    std::vector<float> occ;
    for (const std::string& r : l) {
      std::istringstream in(r);
      std::vector<std::string> w{std::istream_iterator<std::string>(in), {}};
      if (w.size() == 8 && (w[7] == "Uiso" || w[7] == "Uani")) occ.push_back(std::stof(w[6]));
    }
    return occ;
  };
  // Mn1 and O1 on sites of multiplicity 4 in a group of 192: site
  // occupancies 0.5 and 0.6, relative to the first.
  s.atoms.atoms[0].occ = 0.5f * 4 / 192;
  s.atoms.atoms[1].occ = 0.6f * 4 / 192;
  auto occ = occupancies(s);
  ASSERT_EQ(occ.size(), 2u);
  EXPECT_FLOAT_EQ(occ[0], 1.0f);
  EXPECT_NEAR(occ[1], 0.6f / 0.5f, 1e-4f);
  // Two atoms on one site share it.
  s.atoms.atoms[1].x = s.atoms.atoms[0].x;
  s.atoms.atoms[0].occ = 0.6f * 4 / 192;
  s.atoms.atoms[1].occ = 0.4f * 4 / 192;
  occ = occupancies(s);
  EXPECT_NEAR(occ[0], 0.6f, 1e-4f);
  EXPECT_NEAR(occ[1], 0.4f, 1e-4f);
}

TEST(CifWriter, RoundTripThroughTheReader) {
  structure s = mno();
  // 0.90(2) of its site, in the library's terms (occupancy times the site's
  // multiplicity over the general one, 4 / 192).
  s.atoms.atoms[1].occ_sigma = 0.02f * 4 / 192;
  const std::string path = test::scratch_path("mno_round.cif");
  write_cif_template(path, 0, "MnO", s.cell, s.spg, s.atoms);
  EXPECT_FALSE(err_form) << err_form_mess;
  structure r;
  readn_set_xtal_structure_split(path, r.cell, r.spg, r.atoms, "cif");
  std::remove(path.c_str());
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_NEAR(r.cell.lengths[0], 4.4457f, 1e-5f);
  EXPECT_NEAR(r.cell.length_sigmas[0], 0.0002f, 1e-7f);
  EXPECT_EQ(r.spg.number, 225);
  ASSERT_EQ(r.atoms.natoms, 2);
  for (int i = 0; i < 2; ++i) {
    const atom_type &a = s.atoms.atoms[i], &b = r.atoms.atoms[i];
    SCOPED_TRACE(a.label);
    EXPECT_EQ(b.label, a.label);
    EXPECT_EQ(b.mult, a.mult);
    EXPECT_NEAR(b.x[0], a.x[0], 1e-6f);
    EXPECT_EQ(b.thermal_type, a.thermal_type);
  }
  // Occupancies come back as written: O1 on 0.9 of its site.
  EXPECT_NEAR(r.atoms.atoms[0].occ, 4.0f / 192, 1e-6f);
  EXPECT_NEAR(r.atoms.atoms[1].occ, 0.9f * 4 / 192, 1e-5f);
  EXPECT_NEAR(r.atoms.atoms[1].occ_sigma, 0.02f * 4 / 192, 1e-6f);
  EXPECT_NEAR(r.atoms.atoms[0].biso, 0.5f, 0.05f);  // to the decimal its sigma asks for
  EXPECT_EQ(r.atoms.atoms[1].u_type, "beta");
  EXPECT_NEAR(r.atoms.atoms[1].u[0], 0.002f, 2e-4f);
}

}  // namespace
}  // namespace vorx
