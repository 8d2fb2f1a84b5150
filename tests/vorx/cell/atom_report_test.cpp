// The atom-list report: the tables against a golden file laid out by hand
// from the column rules (golden/make_golden.py), the principal axes checked
// against the displacement tensor itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cell_test_util.hpp"
#include "vorx/cell/atom_typedef.hpp"

using namespace vorx;

namespace {

// The fixture of golden/make_golden.py, atom by atom.
atom_list_type golden_atoms() {
  atom_list_type l;
  allocate_atom_list(6, l);
  auto set = [&](int i, const char* lab, const char* chem, vec3f x, float biso, float occ, int mult, float mom,
                 float chg, vec3f m, bool act, const char* th, const char* ut, adp6 u, const char* info) {
    atom_type& a = l.atoms[i];
    a.label = lab;
    a.chem_symbol = chem;
    a.x = x;
    a.biso = biso;
    a.occ = occ;
    a.mult = mult;
    a.moment = mom;
    a.charge = chg;
    a.m_xyz = m;
    a.active = act;
    a.thermal_type = th;
    a.u_type = ut;
    a.u = u;
    a.info = info;
  };
  set(0, "Fe1", "Fe", {{0.125f, 0.25f, 0.375f}}, 0.52f, 1, 4, 3.5f, 2, {{1.5f, -0.75f, 0.25f}}, true, "isotr", "none",
      {}, "None");
  set(1, "O2_long_label_xyz", "O", {{-0.0625f, 0.8125f, 0.5f}}, 1.25f, 0.5f, 8, 0, -2, {}, false, "aniso", "u_ij",
      {0.0101f, 0.0117f, 0.0126f, 0.0015f, -0.0025f, 0.0035f}, "site O2 from X-ray");
  set(2, "Cu3", "Cu", {{0.5f, 0, 0.75f}}, 0, 0.25f, 2, 0, 0, {}, true, "aniso", "b_ij",
      {0.875f, 1.125f, 1.375f, 0.0625f, -0.1875f, 0.3125f}, "");
  set(3, "Mn4", "Mn", {{0.3f, 0.6f, 0.9f}}, 0.75f, 1, 1, 0, 0, {}, true, "aniso", "beta",
      {0.00625f, 0.0075f, 0.00875f, 0.0005f, 0.00125f, -0.0015f}, "None");
  set(4, "Zn5", "Zn", {}, 0, 0, 0, 0, 0, {}, true, "aniso", "none", {1, 2, 3, 4, 5, 6}, "None");
  set(5, "Na6", "Na", {{0, 0.5f, 0}}, 1, 1, 0, 0, 0, {}, true, "isotr", "u_ij", {0.01f, 0.02f, 0.03f, 0, 0, 0},
      "None");
  return l;
}

double field(const std::string& line, int first_col, int width) {
  return std::atof(line.substr(first_col - 1, width).c_str());
}

}  // namespace

TEST(AtomReport, MatchesGoldenAtEveryLevel) {
  const std::vector<std::string> want = cell_test::file_lines(std::string(TESS_TEST_DIR) + "/golden/atom_report.txt");
  const atom_list_type l = golden_atoms();
  const std::vector<std::string> got = cell_test::report_lines("atom_report.txt", [&](int32_t unit) {
    for (int level : {0, 1, 2, 5}) write_atom_list(l, level, unit);
  });
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

TEST(AtomReport, EmptyListAndDefaults) {
  atom_list_type empty;
  for (int level : {0, 2, 7}) {
    const auto l = cell_test::report_lines("atom_empty.txt", [&](int32_t u) { write_atom_list(empty, level, u); });
    EXPECT_EQ(l, (std::vector<std::string>{"", "  => No atoms provided!", ""}));
  }
  atom_list_type one;
  allocate_atom_list(1, one);
  one.atoms[0].label = "X1";
  auto l = cell_test::report_lines("atom_default.txt", [&](int32_t u) { write_atom_list(one, std::nullopt, u); });
  ASSERT_EQ(l.size(), 7u);
  EXPECT_EQ(l[6].substr(70, 9), "        0");
  EXPECT_EQ(l[6].substr(79), "  None");

  // Level 1: the active mark in column 96.
  one.atoms[0].active = false;
  l = cell_test::report_lines("atom_mark.txt", [&](int32_t u) { write_atom_list(one, 1, u); });
  EXPECT_EQ(l[6][95], '-');
  one.atoms[0].active = true;
  l = cell_test::report_lines("atom_mark.txt", [&](int32_t u) { write_atom_list(one, 1, u); });
  EXPECT_EQ(l[6][95], ' ');

  // No unit: standard output.
  testing::internal::CaptureStdout();
  write_atom_list(one);
  std::fflush(stdout);
  const auto out = cell_test::split_lines(testing::internal::GetCapturedStdout());
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[1], "        Atoms information:");
}

// With a cell: the tensor in the other conventions, then the principal axes.
// On an orthorhombic cell a diagonal U is its own Cartesian tensor, so the
// eigenvalues are U11, U22, U33 with unit eigenvectors along x, y, z.
TEST(AtomReport, PrincipalAxesWithACell) {
  cell_type c;
  set_crystal_cell({{5, 6, 7}}, {{90, 90, 90}}, c);
  atom_list_type l;
  allocate_atom_list(1, l);
  atom_type& a = l.atoms[0];
  a.label = "Fe1";
  a.thermal_type = "aniso";
  a.u_type = "u_ij";
  a.u = {0.01f, 0.02f, 0.03f, 0, 0, 0};
  const auto lines = cell_test::report_lines("atom_axes.txt", [&](int32_t u) { write_atom_list(l, 0, u, &c); });
  // Title 4, heading 2, atom 1, two empty, heading 2, then the block.
  ASSERT_EQ(lines.size(), 11u + 3 + 1 + 3 + 2 + 1);
  EXPECT_EQ(lines[11].substr(0, 19), "    Fe1        u_ij");
  EXPECT_EQ(lines[12].substr(0, 19), "               B_ij");
  EXPECT_EQ(lines[13].substr(0, 19), "               Beta");
  const adp6 betas = convert_u_betas(a.u, c);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(field(lines[13], 20 + 12 * k, 12), betas[k], 1e-6);
  EXPECT_EQ(lines[14],
            "               U-Eigen Value(A**2) ----       Eigen vector(Orth. syst.)     R.M.S (Angstroms)");
  for (int k = 0; k < 3; ++k) {
    const std::string& e = lines[15 + k];
    EXPECT_NEAR(field(e, 16, 10), a.u[k], 1e-5);
    EXPECT_EQ(e.substr(25, 14), "          ---(");
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(std::fabs(field(e, 41 + 11 * j, 10)), j == k ? 1.0 : 0.0, 1e-5);
    EXPECT_EQ(e[72], ')');
    EXPECT_NEAR(field(e, 74, 14), std::sqrt(a.u[k]), 1e-5);
  }
  EXPECT_EQ(lines[18], "               Isotropic temperature factor Uequiv(A**2):   0.0200");
  EXPECT_EQ(lines[19], "               Isotropic temperature factor Bequiv(A**2):   1.5791");
  EXPECT_EQ(lines[20], "");
}

// Cartesian eigenvalues of an oblique cell: their sum is 3 Ueq, and every
// u_type gives the same axes.
TEST(AtomReport, ConventionsAgreeAndNegativeEigenvalues) {
  cell_type c;
  set_crystal_cell({{3.46f, 4.5f, 6.87f}}, {{74, 94, 102}}, c);
  const adp6 u{0.0101f, 0.0117f, 0.0126f, 0.0015f, -0.0025f, 0.0035f};
  atom_list_type l;
  allocate_atom_list(3, l);
  const char* types[3] = {"u_ij", "b_ij", "beta"};
  const adp6 vals[3] = {u, convert_u_b(u), convert_u_betas(u, c)};
  for (int i = 0; i < 3; ++i) {
    l.atoms[i].label = "A" + std::to_string(i);
    l.atoms[i].thermal_type = "aniso";
    l.atoms[i].u_type = types[i];
    l.atoms[i].u = vals[i];
  }
  auto lines = cell_test::report_lines("atom_conv.txt", [&](int32_t unit) { write_atom_list(l, 0, unit, &c); });
  std::vector<std::string> ueq;
  for (const std::string& s : lines)
    if (s.find("Uequiv") != std::string::npos) ueq.push_back(s);
  ASSERT_EQ(ueq.size(), 3u);
  EXPECT_EQ(ueq[0], ueq[1]);
  EXPECT_EQ(ueq[0], ueq[2]);
  EXPECT_NEAR(field(ueq[0], 60, 8), u_equiv(c, u), 1e-4);

  // A tensor that is not positive definite.
  atom_list_type bad;
  allocate_atom_list(1, bad);
  bad.atoms[0].label = "Q";
  bad.atoms[0].thermal_type = "aniso";
  bad.atoms[0].u_type = "u_ij";
  set_crystal_cell({{5, 6, 7}}, {{90, 90, 90}}, c);
  bad.atoms[0].u = {0.01f, -0.02f, 0.03f, 0, 0, 0};
  lines = cell_test::report_lines("atom_neg.txt", [&](int32_t unit) { write_atom_list(bad, 0, unit, &c); });
  int negative = 0;
  for (const std::string& s : lines)
    if (s.find("   -> Matrix U non-positive definite!") != std::string::npos) {
      ++negative;
      EXPECT_NEAR(field(s, 16, 10), -0.02, 1e-5);
      EXPECT_EQ(s.substr(25, 14), "          --- ");
      EXPECT_EQ(s.size(), 72u + 37);  // no r.m.s. value
    }
  EXPECT_EQ(negative, 1);
  // The equivalent values are written all the same.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[lines.size() - 2].find("Bequiv"), std::string::npos);
}

// Without a cell: one line for betas, two for U and B; an unknown
// convention writes nothing, with or without a cell.
TEST(AtomReport, TensorLinesWithoutACell) {
  atom_list_type l;
  allocate_atom_list(1, l);
  l.atoms[0].label = "Z";
  l.atoms[0].thermal_type = "aniso";
  struct row {
    const char* type;
    std::size_t without, with;
  };
  const row rows[] = {{"beta", 1, 3 + 7}, {"u_ij", 2, 3 + 7}, {"b_ij", 2, 3 + 7}, {"none", 0, 0}};
  cell_type c;
  set_crystal_cell({{5, 6, 7}}, {{90, 90, 90}}, c);
  for (const row& r : rows) {
    l.atoms[0].u_type = r.type;
    l.atoms[0].u = {0.01f, 0.01f, 0.01f, 0, 0, 0};
    const auto a = cell_test::report_lines("atom_t.txt", [&](int32_t u) { write_atom_list(l, 0, u); });
    const auto b = cell_test::report_lines("atom_t.txt", [&](int32_t u) { write_atom_list(l, 0, u, &c); });
    // Title 4, heading 2, the atom, two empty lines and the table heading 2.
    EXPECT_EQ(a.size(), 11 + r.without) << r.type;
    EXPECT_EQ(b.size(), 11 + r.with) << r.type;
  }
}
