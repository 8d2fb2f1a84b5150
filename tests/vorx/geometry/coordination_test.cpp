// Coordination tables and the distance listings: capacities, neighbour
// order and limits, centring through vectors or through operators, angles
// of the listing, the refresh after one atom moves, and the whole-cell
// distances with their neighbouring matrix. Distances are checked against
// the crystal itself (a/2 in rock salt, a sqrt(3)/4 in zinc blende).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "coordination_fixtures.hpp"
#include "vorx/geometry/coordination.hpp"
#include "vorx/geometry/geometry_calc.hpp"

namespace vorx {
namespace {

using testing::capture;
using testing::count_containing;
using testing::make_atoms;
using testing::make_cell;
using testing::make_group;
using testing::rtrim;

// The record the routines under test fill; each test fills it anew.
coordination_type coord_info;

// Neighbour j (0-based) of atom i (0-based) of coord_info.
struct nb {
  int32_t atom, op;
  float dist;
  vec3f trans;
};
nb neighbour(int32_t j, int32_t i) {
  const std::size_t s = coord_info.slot(j, i);
  return {coord_info.neighbour_atom[s], coord_info.neighbour_symop[s], coord_info.neighbour_dist[s],
          coord_info.neighbour_trans[s]};
}
int32_t count_of(int32_t i) { return coord_info.neighbour_count[static_cast<std::size_t>(i)]; }

// Fractional positions of the neighbours of atom i, rounded for set comparison.
std::set<std::tuple<long, long, long>> neighbour_positions(int32_t i, const space_group_type& g,
                                                           const atom_list_type& atoms) {
  std::set<std::tuple<long, long, long>> s;
  for (int32_t j = 0; j < count_of(i); ++j) {
    const nb n = neighbour(j, i);
    const vec3f p = applyso(g.operators[static_cast<std::size_t>(n.op - 1)], atoms.atoms[static_cast<std::size_t>(n.atom - 1)].x) + n.trans;
    s.insert({std::lround(p[0] * 1000), std::lround(p[1] * 1000), std::lround(p[2] * 1000)});
  }
  return s;
}

TEST(CoordinationRecord, CapacityFromLimitOrAtomsTimesOperators) {
  struct row {
    int32_t atoms, mult;
    float dmax;
    int32_t want;
    const char* why;
  };
  const row rows[] = {
      {10, 4, 3.0f, 421, "7.5^3 = 421.875 truncated"},
      {10, 48, 3.0f, 480, "the product wins"},
      {100, 4, 2.0f, 400, "the product exceeds 125"},
      {0, 4, 2.0f, 125, "no atoms: empty tables"},
  };
  for (const row& r : rows) {
    int32_t cap = -1;
    allocate_coordination_type(coord_info, r.atoms, r.mult, r.dmax, cap);
    EXPECT_EQ(cap, r.want) << r.why;
    EXPECT_EQ(coord_info.max_neighbours, r.want) << r.why;
    EXPECT_EQ(coord_info.atom_count, r.atoms) << r.why;
    EXPECT_EQ(coord_info.neighbour_trans.size(), static_cast<std::size_t>(r.want * r.atoms)) << r.why;
  }
  deallocate_coordination_type(coord_info);
  EXPECT_EQ(coord_info.atom_count, 0);
  EXPECT_EQ(coord_info.max_neighbours, 0);
  EXPECT_TRUE(coord_info.neighbour_dist.empty());
}

// A primitive cubic lattice: the six neighbours at a, a distance equal to
// the limit included, in the order of the translation loops.
TEST(CalcDistAngle, SimpleCubicSixNeighboursAtTheLimit) {
  const cell_type cell = make_cell({{2, 2, 2}});
  const space_group_type p1 = make_group("P 1");
  const atom_list_type atoms = make_atoms({{"Cu", {{0, 0, 0}}}});
  const auto lines = capture("sc_listing.txt", [&](int32_t u) { calc_dist_angle(coord_info, 2.0f, 0.0f, cell, p1, atoms, u); });
  EXPECT_FALSE(err_geom);
  ASSERT_EQ(count_of(0), 6);
  const vec3f want[] = {{{-1, 0, 0}}, {{0, -1, 0}}, {{0, 0, -1}}, {{0, 0, 1}}, {{0, 1, 0}}, {{1, 0, 0}}};
  for (int j = 0; j < 6; ++j) {
    const nb n = neighbour(j, 0);
    EXPECT_EQ(n.atom, 1) << j;
    EXPECT_EQ(n.trans, want[j]) << j;
    EXPECT_NEAR(n.dist, 2.0f, 1e-6f) << j;
  }
  // The header, then one line per neighbour with the translation from
  // column 70 and the operator symbol from column 85.
  EXPECT_EQ(count_containing(lines, "    Distances less than  2.0000  to atom: Cu     0.0000  0.0000  0.0000"), 1);
  std::vector<std::string> rows;
  for (const auto& l : lines)
    if (l.rfind("    1   1   1", 0) == 0) rows.push_back(l);
  ASSERT_EQ(rows.size(), 6u);
  const std::string head = "    1   1   1  (Cu   )-(Cu   ):   2.0000    -1.0000  0.0000  0.0000  (-1,0,0)";
  EXPECT_EQ(rtrim(rows[0]), head + std::string(84 - head.size(), ' ') + "x,y,z");

  calc_dist_angle(coord_info, 1.99f, 0.0f, cell, p1, atoms, 0);
  EXPECT_EQ(count_of(0), 0);
  EXPECT_FALSE(err_geom);
}

// Rock salt: six Cl around Na at a/2, found through the F centring vectors
// by the listing and through the operators that carry them by the silent
// filler; the same octahedron either way.
TEST(CalcDistAngle, RockSaltOctahedronByCentringVectorsOrOperators) {
  const float a = 5.64f;
  const cell_type cell = make_cell({{a, a, a}});
  const space_group_type g = make_group("F m -3 m");
  const atom_list_type atoms = make_atoms({{"Na", {{0, 0, 0}}}, {"Cl", {{0.5f, 0.5f, 0.5f}}}});
  const auto lines = capture("nacl_listing.txt", [&](int32_t u) { calc_dist_angle(coord_info, 3.0f, 3.0f, cell, g, atoms, u); });
  ASSERT_FALSE(err_geom) << err_geom_mess;
  for (int32_t i = 0; i < 2; ++i) {
    ASSERT_EQ(count_of(i), 6) << i;
    for (int32_t j = 0; j < 6; ++j) {
      EXPECT_EQ(neighbour(j, i).atom, 2 - i);
      EXPECT_NEAR(neighbour(j, i).dist, a / 2, 1e-5f);
    }
  }
  const auto by_vectors = neighbour_positions(0, g, atoms);
  EXPECT_EQ(by_vectors.size(), 6u);
  // Angles of an octahedron: 12 pairs at 90 degrees and 3 at 180 around
  // each atom; the angles at the two neighbours are then 45 or 0.
  EXPECT_EQ(count_containing(lines, "(Cl   )-(Na   )-(Cl   ):  90.000"), 12);
  EXPECT_EQ(count_containing(lines, "(Cl   )-(Na   )-(Cl   ): 180.000"), 3);
  EXPECT_EQ(count_containing(lines, "(Na   )-(Cl   )-(Cl   ):  45.000"), 24);

  int32_t cap = 0;
  allocate_coordination_type(coord_info, 2, g.multiplicity, 3.0f, cap);
  set_tdist_coordination(coord_info, cap, 3.0f, cell, g, atoms);
  ASSERT_EQ(count_of(0), 6);
  EXPECT_EQ(neighbour_positions(0, g, atoms), by_vectors);
}

// Zinc blende: four S around Zn at a sqrt(3)/4 and the tetrahedral angle
// arccos(-1/3) = 109.471 between every pair.
TEST(CalcDistAngle, ZincBlendeTetrahedron) {
  const float a = 5.41f;
  const cell_type cell = make_cell({{a, a, a}});
  const space_group_type g = make_group("F -4 3 m");
  const atom_list_type atoms = make_atoms({{"Zn", {{0, 0, 0}}}, {"S", {{0.25f, 0.25f, 0.25f}}}});
  const auto lines = capture("zns_listing.txt", [&](int32_t u) { calc_dist_angle(coord_info, 2.5f, 2.5f, cell, g, atoms, u); });
  ASSERT_EQ(count_of(0), 4);
  for (int32_t j = 0; j < 4; ++j) EXPECT_NEAR(neighbour(j, 0).dist, a * std::sqrt(3.0f) / 4, 1e-5f);
  EXPECT_EQ(count_containing(lines, "(S    )-(Zn   )-(S    ): 109.471"), 6);
  EXPECT_EQ(count_containing(lines, "(Zn   )-(S    )-(Zn   ): 109.471"), 6);
}

// Body centring: the listing reaches the corner neighbours by the centring
// vector, so their translations hold halves.
TEST(CalcDistAngle, BodyCentredNeighboursThroughCentringVector) {
  const cell_type cell = make_cell({{2, 2, 2}});
  const space_group_type g = make_group("I m -3 m");
  const atom_list_type atoms = make_atoms({{"Fe", {{0, 0, 0}}}});
  calc_dist_angle(coord_info, 1.8f, 0.0f, cell, g, atoms);
  ASSERT_EQ(count_of(0), 8);
  EXPECT_EQ(neighbour(0, 0).trans, (vec3f{{-0.5f, -0.5f, -0.5f}}));
  for (int32_t j = 0; j < 8; ++j) EXPECT_NEAR(neighbour(j, 0).dist, std::sqrt(3.0f), 1e-5f);
  const auto by_vectors = neighbour_positions(0, g, atoms);
  int32_t cap = 0;
  allocate_coordination_type(coord_info, 1, g.multiplicity, 1.8f, cap);
  set_tdist_coordination(coord_info, cap, 1.8f, cell, g, atoms);
  EXPECT_EQ(neighbour_positions(0, g, atoms), by_vectors);
}

TEST(CalcDistAngle, RightAngleAtTheCentralAtom) {
  const cell_type cell = make_cell({{10, 10, 10}});
  const space_group_type p1 = make_group("P 1");
  const atom_list_type atoms =
      make_atoms({{"O", {{0.5f, 0.5f, 0.5f}}}, {"H1", {{0.6f, 0.5f, 0.5f}}}, {"H2", {{0.5f, 0.65f, 0.5f}}}});
  const auto lines = capture("right_angle.txt", [&](int32_t u) { calc_dist_angle(coord_info, 2.0f, 2.0f, cell, p1, atoms, u); });
  // Each angle shows up twice: at the vertex around O, and as the angle at
  // a neighbour around one of the two hydrogens.
  EXPECT_EQ(count_containing(lines, "    (H1   )-(O    )-(H2   ):  90.000"), 2);
  // tan(a_k) = 1.0 / 1.5 at H2, the rest at H1.
  const double at_h2 = std::atan(1.0 / 1.5) * 57.29577951308232;
  char want_k[64], want_j[64];
  std::snprintf(want_k, sizeof want_k, "    (O    )-(H2   )-(H1   ):%8.3f", at_h2);
  std::snprintf(want_j, sizeof want_j, "    (O    )-(H1   )-(H2   ):%8.3f", 90.0 - at_h2);
  EXPECT_EQ(count_containing(lines, want_k), 2);
  EXPECT_EQ(count_containing(lines, want_j), 2);
}

// Two atoms of the list on one site are both neighbours, but make no
// triangle with each other: no angle of theirs is listed, and nothing
// divides by their zero distance.
TEST(CalcDistAngle, AtomsOnOneSiteGiveNoAngle) {
  const cell_type cell = make_cell({{10, 10, 10}});
  const atom_list_type atoms =
      make_atoms({{"O", {{0.5f, 0.5f, 0.5f}}}, {"H1", {{0.6f, 0.5f, 0.5f}}}, {"H1b", {{0.6f, 0.5f, 0.5f}}}});
  const auto lines =
      capture("one_site.txt", [&](int32_t u) { calc_dist_angle(coord_info, 2.0f, 2.0f, cell, make_group("P 1"), atoms, u); });
  EXPECT_EQ(count_of(0), 2);
  EXPECT_EQ(count_containing(lines, "Atm-1"), 0);
  EXPECT_EQ(count_containing(lines, "NaN"), 0);
  EXPECT_EQ(count_containing(lines, "nan"), 0);
}

// The inverted operators R+1 .. 2R in two columns, twelve lines at most,
// with a blank line after them when fewer are filled.
TEST(CalcDistAngle, OperatorBlockOfCentrosymmetricGroups) {
  const cell_type cell = make_cell({{4, 4, 4}});
  const atom_list_type atoms = make_atoms({{"X", {{0.1f, 0.2f, 0.3f}}}});
  struct row {
    const char* group;
    int filled;         // lines holding entries
    bool blank;         // a blank line follows them
    const char* first;  // the first line, trailing blanks cut
  };
  const row rows[] = {
      {"P -1", 1, true, "                                    => SYMM( 2): -x,-y,-z"},
      {"P m m m", 2, true, " => SYMM( 5): -x,-y,-z              => SYMM( 6): -x,y,z"},
      {"P m -3 m", 12, false, " => SYMM(25): -x,-y,-z"},
  };
  for (const row& r : rows) {
    const space_group_type g = make_group(r.group);
    const auto lines = capture("opblock.txt", [&](int32_t u) { calc_dist_angle(coord_info, 1.0f, 0.0f, cell, g, atoms, u); });
    ASSERT_GE(lines.size(), 15u) << r.group;
    EXPECT_EQ(lines[0], "") << r.group;
    EXPECT_EQ(lines[1], " => Symmetry operators combined with inversion centre:") << r.group;
    EXPECT_EQ(rtrim(lines[2]).substr(0, std::string(r.first).size()), r.first) << r.group;
    for (int l = 0; l < r.filled; ++l) EXPECT_NE(lines[2 + l].find(" => SYMM("), std::string::npos) << r.group << l;
    // Then the two blank lines that open the first atom's header.
    const std::size_t rule = 2 + static_cast<std::size_t>(r.filled) + (r.blank ? 1 : 0) + 2;
    EXPECT_EQ(lines[rule].substr(0, 8), "    ----") << r.group;
    EXPECT_EQ(lines[rule - 1], "") << r.group;
  }
}

// A centre off the origin doubles the reduced set too: without the inverted
// operators the listing would miss the images that the whole operator
// list reaches.
TEST(CalcDistAngle, CentreOffTheOriginSearchesInvertedOperators) {
  const cell_type cell = make_cell({{6, 6, 8}});
  const space_group_type g = make_group("P 4/n:1");
  ASSERT_EQ(g.centre_flag, 0);
  const atom_list_type atoms = make_atoms({{"X", {{0.13f, 0.31f, 0.07f}}}, {"Y", {{0.4f, 0.1f, 0.6f}}}});
  calc_dist_angle(coord_info, 4.0f, 0.0f, cell, g, atoms);
  const auto listed = neighbour_positions(0, g, atoms);
  int32_t cap = 0;
  allocate_coordination_type(coord_info, 2, g.multiplicity, 4.0f, cap);
  set_tdist_coordination(coord_info, cap, 4.0f, cell, g, atoms);
  EXPECT_EQ(listed, neighbour_positions(0, g, atoms));
  EXPECT_GT(listed.size(), 4u);
}

TEST(CalcDistAngle, TooManyNeighboursKeepsTheFirstAndNoCount) {
  const cell_type cell = make_cell({{0.5f, 0.5f, 0.5f}});
  const space_group_type p1 = make_group("P 1");
  const atom_list_type atoms = make_atoms({{"Xx", {{0, 0, 0}}}});
  calc_dist_angle(coord_info, 3.0f, 3.0f, cell, p1, atoms);
  ASSERT_TRUE(err_geom);
  EXPECT_EQ(rtrim(err_geom_mess), " => Too many distances around atom: Xx");
  EXPECT_EQ(coord_info.max_neighbours, 421);
  EXPECT_EQ(count_of(0), 0);
  EXPECT_GT(neighbour(420, 0).dist, 0.0f);  // the column is full
}

TEST(SetTdistPartialCoordination, RefreshMatchesAFullRebuild) {
  const cell_type cell = make_cell({{10, 10, 10}});
  const space_group_type p1 = make_group("P 1");
  atom_list_type atoms = make_atoms({{"A", {{0.10f, 0.10f, 0.10f}}},
                                     {"B", {{0.22f, 0.10f, 0.10f}}},
                                     {"C", {{0.60f, 0.60f, 0.60f}}},
                                     {"D", {{0.10f, 0.60f, 0.10f}}}});
  int32_t cap = 0;
  allocate_coordination_type(coord_info, 4, 1, 2.0f, cap);
  set_tdist_coordination(coord_info, cap, 2.0f, cell, p1, atoms);
  ASSERT_EQ(count_of(0), 1);  // A-B
  ASSERT_EQ(count_of(2), 0);
  atoms.atoms[1].x = {{0.62f, 0.70f, 0.60f}};  // B leaves A for C
  set_tdist_partial_coordination(coord_info, 2, cap, 2.0f, cell, p1, atoms);
  const coordination_type refreshed = coord_info;
  allocate_coordination_type(coord_info, 4, 1, 2.0f, cap);
  set_tdist_coordination(coord_info, cap, 2.0f, cell, p1, atoms);
  EXPECT_EQ(refreshed.neighbour_count, coord_info.neighbour_count);
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < count_of(i); ++j) {
      const std::size_t s = coord_info.slot(j, i);
      EXPECT_EQ(refreshed.neighbour_atom[s], coord_info.neighbour_atom[s]) << i << " " << j;
      EXPECT_EQ(refreshed.neighbour_dist[s], coord_info.neighbour_dist[s]) << i << " " << j;
      EXPECT_EQ(refreshed.neighbour_trans[s], coord_info.neighbour_trans[s]) << i << " " << j;
    }
  EXPECT_EQ(count_of(0), 0);
  EXPECT_EQ(count_of(2), 1);
}

TEST(SetTdistCoordination, StopsAtTheCapacityOfTheRecord) {
  const cell_type cell = make_cell({{0.5f, 0.5f, 0.5f}});
  const space_group_type p1 = make_group("P 1");
  const atom_list_type atoms = make_atoms({{"Xx", {{0, 0, 0}}}});
  int32_t cap = 0;
  allocate_coordination_type(coord_info, 1, 1, 2.0f, cap);  // 125 slots for about 250 lattice points
  set_tdist_coordination(coord_info, cap, 2.0f, cell, p1, atoms);
  EXPECT_EQ(count_of(0), 125);
}

// ---------------------------------------------------------------------------
// Whole-cell distances
// ---------------------------------------------------------------------------

atoms_cell_type cell_content(std::initializer_list<std::pair<const char*, vec3f>> atoms, float dmax) {
  atoms_cell_type ac;
  allocate_atoms_cell(static_cast<int32_t>(atoms.size()), 1, dmax, ac);
  std::size_t i = 0;
  for (const auto& [label, x] : atoms) {
    ac.labels[i] = label;
    ac.xyz[i] = x;
    ++i;
  }
  return ac;
}

TEST(P1Dist, DistinctDistancesByLabelRoot) {
  const cell_type cell = make_cell({{3, 3, 3}});
  const space_group_type p1 = make_group("P 1");
  atoms_cell_type ac = cell_content({{"Fe_1", {{0, 0, 0}}}}, 3.0f);
  p1_dist_tables t;
  const auto lines = capture("p1_fe.txt", [&](int32_t u) { p1_dist(3.0f, cell, p1, ac, u, &t); });
  ASSERT_FALSE(err_geom);
  EXPECT_EQ(ac.neighbour_count[0], 6);
  EXPECT_EQ(t.distinct_count, 1);
  EXPECT_NEAR(ac.pair_values[0], 3.0f, 1e-5f);
  EXPECT_EQ(ac.pair_labels[0], "Fe  Fe  ");
  EXPECT_NEAR(t.neighbour_dist[0], 3.0f, 1e-5f);
  EXPECT_EQ(ac.neighbour_table_1[0], 1);
  // Matrix entry (1,1) = 6, in rows of 3 columns after the atom number.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 2], "  1    6");
  EXPECT_EQ(lines[lines.size() - 4], "       1");
  // The translation from column 43, the position from column 62.
  const std::string head = "    1   1   (Fe_1  )-(Fe_1  ):    3.0000  (-1,0,0)";
  EXPECT_EQ(count_containing(lines, head + std::string(61 - head.size(), ' ') + " -1.0000  0.0000  0.0000"), 1);

  // Without "_" no pair text ever matches: one entry per neighbour.
  ac = cell_content({{"Fe1", {{0, 0, 0}}}}, 3.0f);
  p1_dist(3.0f, cell, p1, ac, std::nullopt, &t);
  EXPECT_EQ(t.distinct_count, 6);
}

TEST(P1Dist, CaesiumChlorideMatrixAndOneDistinctDistance) {
  const cell_type cell = make_cell({{2, 2, 2}});
  const space_group_type p1 = make_group("P 1");
  atoms_cell_type ac = cell_content({{"A_1", {{0, 0, 0}}}, {"B_1", {{0.5f, 0.5f, 0.5f}}}}, 1.8f);
  p1_dist_tables t;
  const auto lines = capture("p1_cscl.txt", [&](int32_t u) { p1_dist(1.8f, cell, p1, ac, u, &t); });
  ASSERT_FALSE(err_geom) << err_geom_mess;
  EXPECT_EQ(ac.neighbour_count[0], 8);
  EXPECT_EQ(ac.neighbour_count[1], 8);
  EXPECT_EQ(t.distinct_count, 1);
  EXPECT_NEAR(ac.pair_values[0], std::sqrt(3.0f), 1e-5f);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 3], "  1    0  8");
  EXPECT_EQ(lines[lines.size() - 2], "  2    8  0");
}

// The per-atom limit 3 nint(0.74048 (dmax/1.1)^3): 12 for dmax 2.0, which
// the twelve neighbours of a close-packed cell reach and the 32 of a small
// primitive cube exceed.
TEST(P1Dist, NeighbourLimit) {
  const space_group_type p1 = make_group("P 1");
  atoms_cell_type fcc = cell_content({{"Cu_1", {{0, 0, 0}}}, {"Cu_2", {{0.5f, 0.5f, 0}}},
                                      {"Cu_3", {{0.5f, 0, 0.5f}}}, {"Cu_4", {{0, 0.5f, 0.5f}}}},
                                     2.0f);
  p1_dist(2.0f, make_cell({{2.5f, 2.5f, 2.5f}}), p1, fcc);
  EXPECT_FALSE(err_geom);
  EXPECT_EQ(fcc.neighbour_count[0], 12);

  atoms_cell_type sc = cell_content({{"Cu_1", {{0, 0, 0}}}}, 2.0f);
  p1_dist(2.0f, make_cell({{1, 1, 1}}), p1, sc);
  EXPECT_TRUE(err_geom);
  EXPECT_EQ(err_geom_mess, "Too many connected atoms! in sub. P1_dist");
  EXPECT_EQ(sc.neighbour_count[0], 0);
}

TEST(PrintDistances, OperatorBlockFirstAndShortLabels) {
  const cell_type cell = make_cell({{3, 3, 3}});
  const space_group_type g = make_group("P -1");
  const atom_list_type atoms = make_atoms({{"Oxygen12", {{0.1f, 0.1f, 0.1f}}}});
  const auto lines = capture("print_distances.txt", [&](int32_t u) { print_distances(u, 1.1f, cell, g, atoms); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], " => Symmetry operators combined with inversion centre:");
  // The inverted image at -x: 0.2 of the cell along the body diagonal.
  EXPECT_EQ(count_containing(lines, "    1   1   2   (Oxyge)-(Oxyge):    1.0392  (0,0,0)"), 1);
}

}  // namespace
}  // namespace vorx
