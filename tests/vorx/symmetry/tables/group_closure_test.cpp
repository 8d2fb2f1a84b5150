// The tables against crystallography: the generators of each type close into
// a group of the order and centring of its settings row, the Hall symbol of
// every row describes a group of its point group and lattice, and the
// asymmetric-unit box of every row, carried by the group's operators, covers
// the whole cell.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "symops_fixture.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace {

using symops::op;
using vorx::spgr_info_row;

// Order of each point group of the table, by its entry 1-39.
int point_group_order(std::string_view pg) {
  static const std::map<std::string, int, std::less<>> order = {
      {"1", 1},     {"-1", 2},    {"2", 2},     {"m", 2},     {"2/m", 4},  {"222", 4},   {"mm2", 4},   {"m2m", 4},
      {"2mm", 4},   {"mmm", 8},   {"4", 4},     {"-4", 4},    {"4/m", 8},  {"422", 8},   {"4mm", 8},   {"-42m", 8},
      {"-4m2", 8},  {"4/mmm", 16}, {"3", 3},    {"-3", 6},    {"32", 6},   {"3m", 6},    {"-3m", 12},  {"312", 6},
      {"31m", 6},   {"-31m", 12}, {"6", 6},     {"-6", 6},    {"6/m", 12}, {"622", 12},  {"6mm", 12},  {"-62m", 12},
      {"-6m2", 12}, {"6/mmm", 24}, {"23", 12},  {"m-3", 24},  {"432", 24}, {"-43m", 24}, {"m-3m", 48}};
  auto it = order.find(vorx::trim_right(pg));
  return it == order.end() ? 0 : it->second;
}

// The row that a bare number selects: its first row, or the next one when
// the first carries an origin or axes suffix.
int row_of_number(int n) {
  for (int r = 1; r <= vorx::spgr_info_rows; ++r)
    if (spgr_info_row(r).it_number == n) return spgr_info_row(r).hm_symbol.find(':') != std::string::npos ? r + 1 : r;
  return 0;
}

// The centring translations a settings row implies.
std::vector<op> row_lattice(int r) {
  const auto& row = spgr_info_row(r);
  const bool rhombohedral_axes = row.hm_symbol.find(":R") != std::string::npos;
  return symops::lattice_translations(rhombohedral_axes ? 'P' : row.hm_symbol[0]);
}

// Centring vectors of the static tables for a lattice letter, in 24ths.
std::vector<op> ltr_lattice(char letter) {
  std::vector<op> t{symops::identity()};
  auto add = [&](vorx::vec3f v) {
    t.push_back(symops::translation(static_cast<int>(v[0] * 24.0f + 0.5f), static_cast<int>(v[1] * 24.0f + 0.5f),
                                    static_cast<int>(v[2] * 24.0f + 0.5f)));
  };
  switch (letter) {
    case 'A': add(vorx::ltr_a(2)); break;
    case 'B': add(vorx::ltr_b(2)); break;
    case 'C': add(vorx::ltr_c(2)); break;
    case 'I': add(vorx::ltr_i(2)); break;
    case 'R': add(vorx::ltr_r(2)), add(vorx::ltr_r(3)); break;
    case 'F': add(vorx::ltr_f(2)), add(vorx::ltr_f(3)), add(vorx::ltr_f(4)); break;
    default: break;
  }
  std::sort(t.begin(), t.end());
  return t;
}

class Closure : public ::testing::Test {
 protected:
  void SetUp() override { vorx::set_spgr_info(); }
};

TEST_F(Closure, GeneratorsCloseIntoTheGroupOfTheirSettingsRow) {
  for (int n = 1; n <= 230; ++n) {
    std::string text;
    vorx::get_generators(std::to_string(n), text);
    ASSERT_FALSE(vorx::err_symtab) << n;
    const std::vector<op> gens = symops::generator_ops(text);
    ASSERT_GE(gens.size(), 1u) << n;
    ASSERT_LE(gens.size(), 7u) << n;
    const std::vector<op> group = symops::closure(gens);

    const int r = row_of_number(n);
    ASSERT_GT(r, 0) << n;
    std::vector<op> lattice = row_lattice(r);
    std::sort(lattice.begin(), lattice.end());
    const int order = point_group_order(vorx::point_group(spgr_info_row(r).pg_index));
    EXPECT_EQ(group.size(), static_cast<std::size_t>(order) * lattice.size()) << "number " << n;
    EXPECT_EQ(symops::pure_translations(group), lattice) << "number " << n;
    // The group is the one the row's Hall symbol describes, operator for operator.
    EXPECT_EQ(group, symops::hall_group(spgr_info_row(r).hall_symbol))
        << "number " << n << " row " << r << " " << spgr_info_row(r).hall_symbol;
  }
}

TEST_F(Closure, CentringVectorsOfTheStaticTables) {
  for (char c : std::string("PABCIRF")) {
    std::vector<op> want = symops::lattice_translations(c);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(ltr_lattice(c), want) << c;
  }
  EXPECT_EQ(vorx::ltr_r(1, 2), 2.0f / 3.0f);
  EXPECT_EQ(vorx::ltr_r(2, 2), 1.0f / 3.0f);
  EXPECT_EQ(vorx::ltr_f(1, 1), 0.0f);
  EXPECT_EQ(vorx::ltr_a(4, 1), 0.0f);  // outside the table
}

// Rotations that tell the orientations of one point group apart: each entry
// names a matrix (row-major) that the group must hold.
const std::map<int, std::array<int, 9>>& telling_rotation() {
  static const std::map<int, std::array<int, 9>> m = {
      {7, {-1, 0, 0, 0, -1, 0, 0, 0, 1}},   // mm2: 2 along z
      {8, {-1, 0, 0, 0, 1, 0, 0, 0, -1}},   // m2m: 2 along y
      {9, {1, 0, 0, 0, -1, 0, 0, 0, -1}},   // 2mm: 2 along x
      {16, {1, 0, 0, 0, -1, 0, 0, 0, -1}},  // -42m: 2 along x
      {17, {-1, 0, 0, 0, 1, 0, 0, 0, 1}},   // -4m2: mirror normal to x
      {21, {1, -1, 0, 0, -1, 0, 0, 0, -1}}, // 32 (321): 2 along a
      {24, {0, -1, 0, -1, 0, 0, 0, 0, -1}}, // 312: 2 along a-b
      {22, {0, -1, 0, -1, 0, 0, 0, 0, 1}},  // 3m (3m1): mirror normal to a+b
      {25, {0, 1, 0, 1, 0, 0, 0, 0, 1}},    // 31m: mirror normal to a-b
      {23, {0, 1, 0, 1, 0, 0, 0, 0, -1}},   // -3m (-3m1): 2 along a+b
      {26, {0, -1, 0, -1, 0, 0, 0, 0, -1}}, // -31m: 2 along a-b
      {32, {0, 1, 0, 1, 0, 0, 0, 0, -1}},   // -62m: 2 along a+b
      {33, {0, -1, 0, -1, 0, 0, 0, 0, 1}},  // -6m2: mirror normal to a+b
  };
  return m;
}

// Laue class of each point group; the rhombohedral-axes rows take 6 and 7.
int laue_of_point_group(int pg, bool rhombohedral_axes) {
  if (pg <= 2) return 1;
  if (pg <= 5) return 2;
  if (pg <= 10) return 3;
  if (pg <= 13) return 4;
  if (pg <= 18) return 5;
  if (pg <= 20) return rhombohedral_axes ? 6 : 8;
  if (pg <= 23) return rhombohedral_axes ? 7 : 9;
  if (pg <= 26) return 10;
  if (pg <= 29) return 11;
  if (pg <= 34) return 12;
  if (pg <= 36) return 13;
  return 14;
}

TEST_F(Closure, EveryHallSymbolHasThePointGroupAndLatticeOfItsRow) {
  const std::set<int> centric = {2, 5, 10, 13, 18, 20, 23, 26, 29, 34, 36, 39};
  for (int r = 1; r <= vorx::spgr_info_rows; ++r) {
    const auto& row = spgr_info_row(r);
    const std::vector<op> group = symops::hall_group(row.hall_symbol);
    std::vector<op> lattice = row_lattice(r);
    std::sort(lattice.begin(), lattice.end());
    EXPECT_EQ(symops::pure_translations(group), lattice) << "row " << r;
    EXPECT_EQ(group.size(), point_group_order(vorx::point_group(row.pg_index)) * lattice.size()) << "row " << r;

    std::set<std::array<int, 9>> rotations;
    for (const op& o : group) rotations.insert(o.r);
    EXPECT_EQ(rotations.count(symops::negated(symops::identity().r)) == 1, centric.count(row.pg_index) == 1)
        << "row " << r;
    const bool rhombohedral_axes = row.hm_symbol.find(":R") != std::string::npos;
    EXPECT_EQ(row.laue_index, laue_of_point_group(row.pg_index, rhombohedral_axes)) << "row " << r;
    // Rows 457 and 463 take their point group from the number, as every row
    // does, though their cells (C and F, axes turned by 45 degrees) turn the
    // axes of -4m2 and -42m into one another.
    const bool turned_cell = r == 457 || r == 463;
    if (!rhombohedral_axes && !turned_cell && telling_rotation().count(row.pg_index)) {
      EXPECT_EQ(rotations.count(telling_rotation().at(row.pg_index)), 1u) << "row " << r << " " << row.hm_symbol;
    }
  }
}

// Whether every point of the cell, carried by some operator and a whole
// translation, lands in the closed box (limits in 24ths). Sampled exactly on
// the centres of a 40 x 40 x 40 grid, in 240ths; on a point of a boundary
// the box counts as holding it.
bool box_covers_cell(const std::vector<op>& group, const std::array<int32_t, 6>& limits) {
  constexpr int d = 240, k = d / symops::den, steps = 40, step = d / steps;
  int lo[3], hi[3];
  for (int i = 0; i < 3; ++i) lo[i] = limits[i] * k, hi[i] = limits[i + 3] * k;
  auto inside = [&](int axis, int q) {
    // The representative of q at or above the lower limit.
    q = lo[axis] + (((q - lo[axis]) % d) + d) % d;
    return q <= hi[axis];
  };
  for (int a = 0; a < steps; ++a)
    for (int b = 0; b < steps; ++b)
      for (int c = 0; c < steps; ++c) {
        const int p[3] = {a * step + step / 2, b * step + step / 2, c * step + step / 2};
        bool hit = false;
        for (const op& o : group) {
          bool in = true;
          for (int i = 0; i < 3 && in; ++i)
            in = inside(i, o.r[3 * i] * p[0] + o.r[3 * i + 1] * p[1] + o.r[3 * i + 2] * p[2] + o.t[i] * k);
          if (in) {
            hit = true;
            break;
          }
        }
        if (!hit) return false;
      }
  return true;
}

TEST_F(Closure, TheCoverageCheckFindsGaps) {
  // Boxes one 24th short of an asymmetric unit leave part of the cell out.
  EXPECT_TRUE(box_covers_cell(symops::hall_group("-P 1"), {0, 0, 0, 12, 24, 24}));
  EXPECT_FALSE(box_covers_cell(symops::hall_group("-P 1"), {0, 0, 0, 11, 24, 24}));
  EXPECT_TRUE(box_covers_cell(symops::hall_group("P 3"), {0, 0, 0, 16, 16, 24}));
  EXPECT_FALSE(box_covers_cell(symops::hall_group("P 3"), {0, 0, 0, 15, 16, 24}));
  EXPECT_FALSE(box_covers_cell(symops::hall_group("-P 2ab 2bc"), {0, 0, 0, 6, 6, 24}));
}

TEST_F(Closure, EveryAsymmetricUnitBoxCoversTheCell) {
  std::map<std::pair<std::string, std::array<int32_t, 6>>, bool> seen;
  for (int r = 1; r <= vorx::spgr_info_rows; ++r) {
    const auto& row = spgr_info_row(r);
    auto key = std::make_pair(row.hall_symbol, row.asu_limits);
    auto it = seen.find(key);
    if (it == seen.end()) it = seen.emplace(key, box_covers_cell(symops::hall_group(row.hall_symbol), row.asu_limits)).first;
    EXPECT_TRUE(it->second) << "row " << r << " " << row.hm_symbol;
  }
}

}  // namespace
