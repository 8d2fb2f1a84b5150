// Distances and angles with standard deviations, the restraints file and the
// CIF geometry block. Sigmas are checked against the crystal: half the sigma
// of a for the a/2 bond of rock salt, and, for an oblique cell, the
// propagation of the six cell sigmas through the metric d^2 = dx^T G dx.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "coordination_fixtures.hpp"
#include "vorx/geometry/coordination.hpp"
#include "vorx/geometry/distance_sigmas.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/geometry/sigma_outputs.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace vorx {
namespace {

using testing::capture;
using testing::count_containing;
using testing::make_atoms;
using testing::make_cell;
using testing::make_group;
using testing::read_lines;
using testing::rtrim;
using testing::scratch_path;

// The record the routines under test fill; each test fills it anew.
coordination_type coord_info;

std::string value_sd(float v, float s) {
  std::string t;
  setnum_std(v, s, t);
  return t;
}

TEST(PaddedLabel, BlanksBeforeShortLabels) {
  const struct {
    const char* label;
    const char* want;
  } rows[] = {{"O", "  O   "}, {"Fe1", " Fe1  "}, {"Ab5cd", " Ab5cd"}, {"Oxygen", "Oxygen"}, {"Oxygen12", "Oxygen"}};
  for (const auto& r : rows) EXPECT_EQ(padded_label(r.label), r.want) << r.label;
}

TEST(CalcDistAngleSigma, RockSaltBondCarriesHalfTheSigmaOfA) {
  const float a = 5.64f, sa = 0.01f;
  cell_type cell;
  set_crystal_cell({{a, a, a}}, {{90, 90, 90}}, cell, std::nullopt, vec3f{{sa, sa, sa}}, vec3f{});
  const space_group_type g = make_group("F m -3 m");
  const atom_list_type atoms = make_atoms({{"Na", {{0, 0, 0}}}, {"Cl", {{0.5f, 0.5f, 0.5f}}}});
  calc_dist_angle_sigma(coord_info, 3.0f, 3.0f, cell, g, atoms);
  ASSERT_FALSE(err_geom) << err_geom_mess;
  for (int32_t i = 0; i < 2; ++i) {
    ASSERT_EQ(coord_info.neighbour_count[static_cast<std::size_t>(i)], 6) << i;
    for (int32_t j = 0; j < 6; ++j) {
      const std::size_t s = coord_info.slot(j, i);
      EXPECT_NEAR(coord_info.neighbour_dist[s], a / 2, 1e-5f);
      EXPECT_NEAR(coord_info.neighbour_sigma[s], sa / 2, 1e-6f);
      EXPECT_EQ(coord_info.neighbour_atom[s], 2 - i);
      // The image under the stored operator and translation is the neighbour.
      const vec3f p = applyso(g.operators[static_cast<std::size_t>(coord_info.neighbour_symop[s] - 1)],
                              atoms.atoms[static_cast<std::size_t>(1 - i)].x) +
                      coord_info.neighbour_trans[s];
      EXPECT_NEAR(distance_fr(atoms.atoms[static_cast<std::size_t>(i)].x, p, cell), a / 2, 1e-5f);
    }
  }
}

// A triclinic cell in its default frame (CA): the sigma of a distance from
// the six cell sigmas must be the frame-free propagation through the
// metric. Derivatives taken in frame AB against a CA matrix miss it.
TEST(CalcDistAngleSigma, ObliqueCellSigmaInTheCellsOwnFrame) {
  const vec3f len{{5.2f, 6.1f, 7.3f}}, ang{{74, 103, 112}};
  const vec3f len_sig{{0.002f, 0.003f, 0.004f}}, ang_sig{{0.05f, 0.04f, 0.03f}};
  cell_type cell;
  set_crystal_cell(len, ang, cell, std::nullopt, len_sig, ang_sig);
  ASSERT_EQ(cell.CarType, "CA");
  const vec3f x0{{0.1f, 0.2f, 0.3f}}, x1{{0.35f, 0.05f, 0.45f}};
  const atom_list_type atoms = make_atoms({{"A", x0}, {"B", x1}});
  calc_dist_angle_sigma(coord_info, 2.5f, 0.0f, cell, make_group("P 1"), atoms);
  ASSERT_EQ(coord_info.neighbour_count[0], 1);
  const float got = coord_info.neighbour_sigma[coord_info.slot(0, 0)];

  // d(p) = sqrt(dx^T G(p) dx) in double; central differences over p.
  const double dx[3] = {x1[0] - x0[0], x1[1] - x0[1], x1[2] - x0[2]};
  const auto dist = [&](const double p[6]) {
    const double ca = std::cos(p[3]), cb = std::cos(p[4]), cg = std::cos(p[5]);
    const double g[3][3] = {{p[0] * p[0], p[0] * p[1] * cg, p[0] * p[2] * cb},
                            {p[0] * p[1] * cg, p[1] * p[1], p[1] * p[2] * ca},
                            {p[0] * p[2] * cb, p[1] * p[2] * ca, p[2] * p[2]}};
    double d2 = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) d2 += dx[i] * g[i][j] * dx[j];
    return std::sqrt(d2);
  };
  const double rad = 0.017453292519943295;
  const double p0[6] = {len[0], len[1], len[2], ang[0] * rad, ang[1] * rad, ang[2] * rad};
  const double sig[6] = {len_sig[0], len_sig[1], len_sig[2], ang_sig[0] * rad, ang_sig[1] * rad, ang_sig[2] * rad};
  double var = 0;
  for (int k = 0; k < 6; ++k) {
    double pp[6], pm[6];
    for (int q = 0; q < 6; ++q) pp[q] = pm[q] = p0[q];
    const double h = 1e-6;
    pp[k] += h;
    pm[k] -= h;
    const double deriv = (dist(pp) - dist(pm)) / (2 * h);
    var += deriv * deriv * sig[k] * sig[k];
  }
  const double want = std::sqrt(var);
  EXPECT_NEAR(got, want, 2e-3 * want);

  // What a fixed frame AB would have given for this cell.
  std::array<mat3f, 6> ab{};
  get_deriv_orth_cell(cell, ab, "AB");
  float d = 0, wrong = 0;
  distance_and_sigma(cell, ab, x0, x1, vec3f{}, vec3f{}, d, wrong);
  EXPECT_GT(std::abs(wrong - want), 0.05 * want);
}

// Zinc blende: four S at a sqrt(3)/4 and the tetrahedral angle; the angle
// and its sigma at the central atom are those of the bond-angle routine.
TEST(CalcDistAngleSigma, TetrahedralAngleAndItsSigma) {
  const float a = 5.41f;
  const cell_type cell = make_cell({{a, a, a}});
  const space_group_type g = make_group("F -4 3 m");
  const vec3f ssig{{0.002f, 0.002f, 0.002f}}, zsig{{0.001f, 0.001f, 0.001f}};
  const atom_list_type atoms = make_atoms({{"Zn", {{0, 0, 0}}, zsig}, {"S", {{0.25f, 0.25f, 0.25f}}, ssig}});
  const auto lines =
      capture("zns_sigma.txt", [&](int32_t u) { calc_dist_angle_sigma(coord_info, 2.5f, 2.5f, cell, g, atoms, {.lun = u}); });
  ASSERT_EQ(coord_info.neighbour_count[0], 4);
  for (int32_t j = 0; j < 4; ++j)
    EXPECT_NEAR(coord_info.neighbour_dist[coord_info.slot(j, 0)], a * std::sqrt(3.0f) / 4, 1e-5f);

  // The first two neighbours of Zn, rebuilt from the table.
  vec3f p[2];
  for (int32_t j = 0; j < 2; ++j) {
    const std::size_t s = coord_info.slot(j, 0);
    p[j] = applyso(g.operators[static_cast<std::size_t>(coord_info.neighbour_symop[s] - 1)], atoms.atoms[1].x) +
           coord_info.neighbour_trans[s];
  }
  float angle = 0, sigma = 0;
  angle_and_sigma(cell, p[0], atoms.atoms[0].x, p[1], ssig, zsig, ssig, angle, sigma);
  EXPECT_NEAR(angle, std::acos(-1.0 / 3.0) * 57.29577951308232, 1e-3);
  const std::string want = "    (  S   )-( Zn   )-(  S   ):" + fixed(value_sd(angle, sigma), 12);
  EXPECT_EQ(count_containing(lines, want), 6);
  EXPECT_EQ(count_containing(lines, "  Distances less than  2.5000  to atom:  Zn     0.0000  0.0000  0.0000"), 1);
}

// A right-angled triatomic molecule whose second hydrogen lies across the
// c face of the cell: its bond needs the translation (0,0,-1).
struct molecule {
  cell_type cell = make_cell({{10, 10, 10}});
  space_group_type p1 = make_group("P 1");
  atom_list_type atoms = make_atoms(
      {{"O", {{0.02f, 0.5f, 0.05f}}}, {"H1", {{0.12f, 0.5f, 0.05f}}}, {"H2", {{0.02f, 0.5f, 0.90f}}}});
};

std::vector<std::string> restraints_of(const molecule& m, float dangl, dist_angle_sigma_options o = {}) {
  const std::string path = scratch_path("restraints.tpcr");
  o.lun_restr = get_logunit();
  o.restr_file = path;
  calc_dist_angle_sigma(coord_info, 2.0f, dangl, m.cell, m.p1, m.atoms, o);
  EXPECT_FALSE(unit_is_open(*o.lun_restr));
  return read_lines(path);
}

std::vector<std::string> after(const std::vector<std::string>& lines, const std::string& title, std::size_t n) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(title, 0) == 0) {
      std::vector<std::string> r;
      for (std::size_t k = i + 1; k < lines.size() && r.size() < n; ++k) r.push_back(rtrim(lines[k]));
      return r;
    }
  ADD_FAILURE() << "no line " << title;
  return {};
}

TEST(RestraintsFile, EachBondOnceAndAngleLinesAroundTheVertex) {
  const molecule m;
  const auto lines = restraints_of(m, 2.0f);
  ASSERT_FALSE(err_geom) << err_geom_mess;
  EXPECT_EQ(lines.front(), " FILE with lines for soft distance and angle constraints (restraints).");
  // Three bonds, each seen from both ends, each kept once.
  EXPECT_EQ(count_containing(lines, "=> Total number of independent distances:     3"), 1);
  const auto dfix = after(lines, "=> Total number of independent distance restraints:", 3);
  EXPECT_EQ(dfix, (std::vector<std::string>{"DFIX   1.00000  0.00000  O  H1", "DFIX   1.50000  0.00000  O  H2_1.554",
                                            "DFIX   1.80278  0.00000  H1  H2_1.554"}));

  // Around O: H1 is untransformed, H2 is not, so the vertex line at O is
  // made with H1 first only; the angle at H2 (33.7) is below 45.
  const auto help = after(lines, "=> Help for possible angle restraints around atom O", 2);
  ASSERT_EQ(help.size(), 2u);
  EXPECT_EQ(help[0], "O       H1     H2      1   1   0.0000  0.0000  0.0000   0.0000  0.0000 -1.0000  56.31   0.00");
  EXPECT_EQ(help[1], "H1     O       H2      1   1   0.0000  0.0000  0.0000   0.0000  0.0000 -1.0000  90.00   0.00");
  const auto afix = after(lines, "=> Total number of possible angle restraints:", 2);
  ASSERT_EQ(afix.size(), 2u);
  EXPECT_EQ(afix[0], "AFIX    56.310    0.000  O  H1  H2_1.554");
  EXPECT_EQ(afix[1], "AFIX    90.000    0.000  H1  O  H2_1.554");
}

TEST(RestraintsFile, LimitsOfDistanceAndAngle) {
  const molecule m;
  // Candidates stop at restr_dmax while the table keeps every neighbour.
  auto lines = restraints_of(m, 0.0f, {.restr_dmax = 1.2f});
  EXPECT_EQ(count_containing(lines, "=> Total number of independent distances:     1"), 1);
  EXPECT_EQ(coord_info.neighbour_count[0], 2);
  // No angles: no help block and an angle total of 0.
  EXPECT_EQ(count_containing(lines, "=> Help for possible"), 0);
  EXPECT_EQ(count_containing(lines, "=> Total number of possible angle restraints:     0"), 1);
  // The listing unit 0 lists nothing, the restraints are still written.
  lines = restraints_of(m, 2.0f, {.lun = 0, .restr_amin = 80.0f});
  EXPECT_GT(count_containing(lines, "AFIX    90.000"), 0);
  EXPECT_EQ(count_containing(lines, "AFIX    56.310"), 0);
}

// A hexagonal group names its rotations in the table of 6/mmm, whose
// identity is row 25: the vertex line at the central atom is still made,
// and shows that row.
TEST(RestraintsFile, HexagonalGroupKeepsTheVertexLine) {
  molecule m;
  m.cell = make_cell({{10, 10, 10}}, {{90, 90, 120}});
  m.p1 = make_group("P 6");
  ASSERT_TRUE(m.p1.hexagonal);
  m.atoms = make_atoms({{"O", {{0.35f, 0.12f, 0.05f}}}, {"H1", {{0.45f, 0.12f, 0.05f}}}, {"H2", {{0.35f, 0.12f, 0.90f}}}});
  const auto lines = restraints_of(m, 2.0f);
  const auto help = after(lines, "=> Help for possible angle restraints around atom O", 3);
  ASSERT_EQ(help.size(), 3u);
  EXPECT_EQ(help[0].substr(0, 30), "O       H1     H2     25  25  ");
  EXPECT_EQ(help[1].substr(0, 30), "H1     O       H2     25  25  ");
  EXPECT_EQ(help[2].substr(0, 8), "=> Help ");
}

TEST(RestraintsFile, SymmetryCodes) {
  const struct {
    int32_t op;
    vec3f t;
    const char* want;
  } rows[] = {{1, {}, ""}, {2, {}, "_2"}, {1, {{1, 0, 0}}, "_1.655"}, {12, {{-1, 0, 1}}, "_12.456"}, {0, {{1, 1, 1}}, ""}};
  for (const auto& r : rows) EXPECT_EQ(detail::symmetry_code(r.op, r.t), r.want) << r.op;
}

TEST(CifGeometry, BondAndAngleLoops) {
  const molecule m;
  const auto lines = capture("geometry.cif", [&](int32_t u) {
    calc_dist_angle_sigma(coord_info, 2.0f, 2.0f, m.cell, m.p1, m.atoms, {.lun_cif = u});
  });
  EXPECT_EQ(count_containing(lines, "_symmetry_cell_setting                Triclinic"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "'x,y,z'"), 1);
  // Every bond from both ends, and the angles above 45 degrees at the central atom.
  const auto bonds = after(lines, "   _geom_bond_publ_flag", 7);
  ASSERT_EQ(bonds.size(), 7u);
  EXPECT_EQ(bonds[1], "O     H2   " + fixed(value_sd(1.5f, 0), 12) + "   1_554 ?");
  EXPECT_EQ(bonds[2], "H1    O    " + fixed(value_sd(1.0f, 0), 12) + "   1_555 ?");
  EXPECT_EQ(bonds[6], "");
  const auto angles = after(lines, "   _geom_angle_publ_flag", 3);
  ASSERT_EQ(angles.size(), 2u);
  EXPECT_EQ(angles[0], " H1    O   H2   " + fixed(value_sd(90.0f, 0), 12) + "    1_555    1_554 ?");
  EXPECT_EQ(angles[1].substr(0, 16), "  O   H1   H2   ");

  // Nothing within the limit: the header and no geometry loop.
  const auto empty = capture("empty.cif", [&](int32_t u) {
    calc_dist_angle_sigma(coord_info, 0.5f, 2.0f, m.cell, m.p1, m.atoms, {.lun_cif = u});
  });
  EXPECT_EQ(count_containing(empty, "loop_"), 1);
  EXPECT_EQ(count_containing(empty, "_geom"), 0);
}

// The bond loop holds the first 1500 bonds found; the table holds them all.
TEST(CifGeometry, BondLoopStopsAt1500Rows) {
  const cell_type cell = make_cell({{5, 5, 5}});
  atom_list_type atoms;
  allocate_atom_list(32, atoms);
  int32_t n = 0;
  const vec3f fcc[] = {{{0, 0, 0}}, {{0.5f, 0.5f, 0}}, {{0.5f, 0, 0.5f}}, {{0, 0.5f, 0.5f}}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k)
        for (const vec3f& f : fcc) {
          atoms.atoms[static_cast<std::size_t>(n)].label = "Cu" + std::to_string(n + 1);
          atoms.atoms[static_cast<std::size_t>(n++)].x = {{(i + f[0]) / 2, (j + f[1]) / 2, (k + f[2]) / 2}};
        }
  const auto lines = capture("many_bonds.cif", [&](int32_t u) {
    calc_dist_angle_sigma(coord_info, 3.6f, 0.0f, cell, make_group("P 1"), atoms, {.lun_cif = u});
  });
  ASSERT_FALSE(err_geom) << err_geom_mess;
  // 12 + 6 + 24 + 12 neighbours of a face-centred site within 3.6 A (a = 2.5).
  int32_t total = 0;
  for (int32_t c : coord_info.neighbour_count) total += c;
  EXPECT_EQ(total, 32 * 54);
  const auto rows = after(lines, "   _geom_bond_publ_flag", 2000);
  EXPECT_EQ(rows.size(), 1500u);
}

TEST(CalcDistAngleSigma, TooManyNeighboursLeavesTheRestraintsWithoutSummary) {
  const cell_type cell = make_cell({{0.5f, 0.5f, 0.5f}});
  const atom_list_type atoms = make_atoms({{"Xx", {{0, 0, 0}}}});
  const std::string path = scratch_path("overflow.tpcr");
  calc_dist_angle_sigma(coord_info, 3.0f, 0.0f, cell, make_group("P 1"), atoms,
                        {.lun_restr = get_logunit(), .restr_file = path});
  ASSERT_TRUE(err_geom);
  EXPECT_EQ(rtrim(err_geom_mess), " => Too many distances around atom:  Xx");
  EXPECT_EQ(coord_info.neighbour_count[0], 0);
  const auto lines = read_lines(path);
  EXPECT_EQ(count_containing(lines, " FILE with lines"), 1);
  EXPECT_EQ(count_containing(lines, "=> Total"), 0);
}

}  // namespace
}  // namespace vorx
