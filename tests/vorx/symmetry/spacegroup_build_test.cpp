// set_spacegroup: every tabulated setting built by number, by its
// Hermann-Mauguin symbol and by its Hall symbol; the group against its
// generators and its point group; the operator order; the route choice with
// its settings; the Wyckoff block against the orbits of its representatives.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "symm_fixture.hpp"
#include "vorx/symmetry/tables/wyckoff_table.hpp"

namespace {

using namespace vorx;
using symm_test::build;
using symm_test::trimmed;

class SpaceGroupBuild : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { set_spgr_info(); }
};

// The text that names a row by number and setting, or "" when its number and
// setting code are shared with an earlier row of another group (the
// triclinic lattices, the B and F variants of monoclinic groups, some
// origin-choice-1 rows with a blank code).
std::string number_text(int row) {
  const auto& r = spgr_info_row(row);
  const std::string code = trimmed(r.setting_code);
  const std::string text = code.empty() ? std::to_string(r.it_number) : std::to_string(r.it_number) + ":" + code;
  const space_group_type g = build(text);
  if (err_symm || trimmed(g.hall_symbol) != trimmed(r.hall_symbol)) return "";
  return text;
}

void expect_same_group(const space_group_type& a, const space_group_type& b, const std::string& what) {
  EXPECT_EQ(symm_test::op_set(a), symm_test::op_set(b)) << what;
  EXPECT_EQ(a.multiplicity, b.multiplicity) << what;
  EXPECT_EQ(a.centring_count, b.centring_count) << what;
  EXPECT_EQ(a.number, b.number) << what;
  EXPECT_EQ(a.centre_flag, b.centre_flag) << what;
}

// The operators are the reduced set, its inversion partners, then one block
// per further centring vector.
void expect_operator_order(const space_group_type& g, const std::string& what) {
  const int n = g.reduced_op_count;
  const bool centric = g.centre_flag != 1;
  const int block = n * (centric ? 2 : 1);
  ASSERT_EQ(g.multiplicity, block * g.centring_count) << what;
  ASSERT_EQ(static_cast<int>(g.operators.size()), g.multiplicity) << what;
  const vec3f c2 = 2.0f * g.centre_coords;
  for (int k = 0; k < n && centric; ++k) {
    const auto& op = g.operators[static_cast<std::size_t>(k)];
    const auto& inv = g.operators[static_cast<std::size_t>(n + k)];
    EXPECT_EQ(inv.rotation, -op.rotation) << what << " partner " << k;
    const vec3f t = g.centre_flag == 0 ? c2 - op.translation : -op.translation;
    for (int i = 0; i < 3; ++i) {
      const float d = inv.translation[i] - t[i];
      EXPECT_NEAR(d, std::round(d), 1e-5) << what << " partner " << k;
    }
  }
  for (int c = 1; c < g.centring_count; ++c) {
    for (int k = 0; k < block; ++k) {
      const auto& op = g.operators[static_cast<std::size_t>(k)];
      const auto& copy = g.operators[static_cast<std::size_t>(c * block + k)];
      EXPECT_EQ(copy.rotation, op.rotation) << what;
      for (int i = 0; i < 3; ++i) {
        const float want = op.translation[i] + g.centring_vectors[static_cast<std::size_t>(c)][i];
        EXPECT_NEAR(copy.translation[i], want - std::floor(want), 1e-5) << what << " centring " << c;
        EXPECT_GE(copy.translation[i], 0.0f) << what;
        EXPECT_LT(copy.translation[i], 1.0f) << what;
      }
    }
  }
}

TEST_F(SpaceGroupBuild, EverySettingByNumberSymbolAndHallSymbol) {
  int by_number = 0;
  for (int row = 1; row <= spgr_info_rows; ++row) {
    const auto& r = spgr_info_row(row);
    const std::string what = std::to_string(row) + " " + trimmed(r.hm_symbol) + " / " + trimmed(r.hall_symbol);

    const space_group_type by_hall = build(r.hall_symbol, "HAL");
    ASSERT_FALSE(err_symm) << what << ": " << err_symm_mess;
    const space_group_type by_hm = build(r.hm_symbol);
    ASSERT_FALSE(err_symm) << what << ": " << err_symm_mess;
    expect_same_group(by_hall, by_hm, what + " (Hall and Hermann-Mauguin)");
    EXPECT_EQ(by_hall.number, r.it_number) << what;

    if (const std::string text = number_text(row); !text.empty()) {
      const space_group_type g = build(text);
      ASSERT_FALSE(err_symm) << text;
      expect_same_group(g, by_hall, what + " (number " + text + ")");
      // Both come from the Hall parser: the same operators in the same order.
      EXPECT_EQ(symm_test::op_list(g), symm_test::op_list(by_hall)) << text;
      ++by_number;
    }

    for (const space_group_type* g : {&by_hall, &by_hm}) {
      expect_operator_order(*g, what);
      // A group: closed under products, and as large as its point group
      // times its centring.
      const auto set = symm_test::op_set(*g);
      EXPECT_EQ(set.size(), g->operators.size()) << what << " duplicates";
      EXPECT_EQ(symm_test::closure(symm_test::op_list(*g)), set) << what << " not closed";
      EXPECT_EQ(g->multiplicity,
                symm_test::point_group_order(trimmed(point_group(r.pg_index))) * g->centring_count)
          << what;
    }
  }
  EXPECT_GT(by_number, 560);
  // The standard setting of every number is the group of its International
  // Tables generators.
  for (int number = 1; number <= 230; ++number) {
    const space_group_type g = build(std::to_string(number));
    ASSERT_FALSE(err_symm) << number;
    EXPECT_EQ(symm_test::op_set(g), symm_test::closure(symm_test::it_generators(number))) << number;
  }
}

TEST_F(SpaceGroupBuild, NumbersAndSettings) {
  struct case_t {
    const char* text;
    const char* hm;
    const char* setting;
  };
  const case_t cases[] = {
      {"227", "F d -3 m", "2"},   {"227:1", "F d -3 m:1", "1"}, {"227:2", "F d -3 m", "2"},
      {"146", "R 3", "H"},        {"146:R", "R 3:r", "R"},      {"146:H", "R 3", "H"},
      {" 14 ", "P 1 21/c 1", "b1"}, {"15:-b3", "I 1 2/c 1", "-b3"}, {"62:cab", "P b n m", "cab"},
  };
  for (const auto& c : cases) {
    const space_group_type g = build(c.text);
    EXPECT_FALSE(err_symm) << c.text << ": " << err_symm_mess;
    EXPECT_EQ(g.hm_symbol, c.hm) << c.text;
    EXPECT_EQ(g.table_setting, c.setting) << c.text;
  }
  for (const char* text : {"0", "231", "-5"}) {
    build(text);
    EXPECT_TRUE(err_symm) << text;
    EXPECT_EQ(err_symm_mess, " Number of Space Group out of limits") << text;
  }
  // A setting the number does not have is an error, not the next row.
  for (const char* text : {"195:2", "143:2", "146:2", "227:3"}) {
    const space_group_type g = build(text);
    EXPECT_TRUE(err_symm) << text;
    EXPECT_EQ(err_symm_mess.rfind(" The setting ", 0), 0u) << text << ": " << err_symm_mess;
    EXPECT_EQ(g.multiplicity, 0) << text;
  }
}

TEST_F(SpaceGroupBuild, SymbolsWithSettingSuffixes) {
  struct case_t {
    const char* text;
    std::optional<std::string_view> mode;
    const char* hm;
    int centring;
  };
  const case_t cases[] = {
      {"P 4/n:1", {}, "P 4/n:1", 1},  {"P 4/n:1", "HMS", "P 4/n:1", 1}, {"P 4/n", {}, "P 4/n", 1},
      {"R 3:R", {}, "R 3:r", 1},      {"R 3:H", {}, "R 3", 3},          {"r -3 m:r", {}, "R -3 m:r", 1},
      {"F d -3 m:1", {}, "F d -3 m:1", 4},
  };
  for (const auto& c : cases) {
    const space_group_type g = build(c.text, c.mode);
    EXPECT_FALSE(err_symm) << c.text << ": " << err_symm_mess;
    EXPECT_EQ(g.hm_symbol, c.hm) << c.text;
    EXPECT_EQ(g.centring_count, c.centring) << c.text;
  }
  // Origin choice 1 of P 4/n has its inversion centre off the origin.
  const space_group_type g = build("P 4/n:1");
  EXPECT_EQ(g.centre_flag, 0);
  EXPECT_EQ(g.setting_text, "Generated from Hall symbol");
  EXPECT_EQ(g.centre_text.rfind("Centric (-1 not at origin)  Gen(-1):", 0), 0u) << g.centre_text;
  EXPECT_EQ(build("P 4/n").centre_flag, 2);
}

// The generators of a row generate its group: the International Tables
// generators for the standard setting of a number, the Hall symbol's for any
// other row (origin choice 1 of 227 included).
TEST_F(SpaceGroupBuild, GeneratorsOfEveryRow) {
  for (int row = 1; row <= spgr_info_rows; ++row) {
    std::string list;
    get_row_generators(row, list);
    ASSERT_FALSE(list.empty()) << row;
    std::vector<symm_test::xop> gens;
    std::string_view rest = list;
    while (!rest.empty()) {
      const std::size_t semi = rest.find(';');
      const std::string piece = trimmed(rest.substr(0, semi));
      symm_test::xop o;
      ASSERT_TRUE(symm_test::parse_triplet(piece, o)) << row << " " << piece;
      gens.push_back(o);
      rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
    }
    const space_group_type g = build(spgr_info_row(row).hall_symbol, "HAL");
    EXPECT_EQ(symm_test::closure(gens), symm_test::op_set(g)) << row << " " << list;
  }
  std::string a, b;
  get_row_generators(spacegroup_row_of_number("227:1", ""), a);
  get_row_generators(spacegroup_row_of_number("227", ""), b);
  EXPECT_NE(a, b);
}

TEST_F(SpaceGroupBuild, HermannMauguinRoute) {
  space_group_type g = build("p 21/c");
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(g.hm_symbol, "P 21/c");
  EXPECT_EQ(g.number, 14);
  EXPECT_EQ(symm_test::texts(g), "x,y,z; -x,y+1/2,-z+1/2; -x,-y,-z; x,-y+1/2,z+1/2");
  EXPECT_EQ(g.centre_text, "Centric (-1 at origin)");
  EXPECT_EQ(g.setting_text, "IT (Generated from Hermann-Mauguin symbol)");
  EXPECT_EQ(g.generator_count, 1);
  EXPECT_EQ(g.crystal_system, "Monoclinic");
  EXPECT_EQ(g.laue_symbol, "2/m");
  EXPECT_EQ(g.point_group_symbol, "2/m");
  EXPECT_EQ(g.lattice_letter, 'P');
  EXPECT_EQ(g.lattice_symbol, "mP");
  EXPECT_EQ(g.lattice_text, "  P: { 000 }");
  EXPECT_FALSE(g.hexagonal);

  // The Hall switch builds a tabulated symbol from its row's Hall symbol.
  space_group_type h;
  set_spacegroup_options o;
  o.hall_switch = true;
  set_spacegroup("P 21/c", h, o);
  EXPECT_EQ(h.setting_text, "Generated from Hall symbol");
  EXPECT_EQ(h.hm_symbol, "P 21/c");
  EXPECT_EQ(symm_test::op_set(h), symm_test::op_set(g));

  g = build("P -1");
  EXPECT_EQ(g.centre_flag, 2);
  EXPECT_EQ(g.multiplicity, 2);
  EXPECT_EQ(g.generator_count, 0);
  EXPECT_EQ(g.centre_text, "Centric (-1 at origin)");

  g = build("P N M 21");
  EXPECT_EQ(g.setting_text, "Generated from Hall symbol");
  EXPECT_EQ(g.number, 31);

  g = build("P 63/m m c");
  EXPECT_TRUE(g.hexagonal);
  EXPECT_EQ(g.asymmetric_unit[1][2], 0.25f);

  // The full cubic symbol in the Hermann-Mauguin mode is the cubic group,
  // and as no row carries this text it is named by the row whose operators
  // it has.
  g = build("P 4/m -3 2/m", "HMS");
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(g.multiplicity, 48);
  EXPECT_EQ(g.crystal_system, "Cubic");
  EXPECT_EQ(symm_test::op_set(g), symm_test::op_set(build("P m -3 m")));
  EXPECT_EQ(g.laue_symbol, "m-3m");
  EXPECT_EQ(g.number, 221);
  EXPECT_EQ(g.hm_symbol, "P m -3 m");
  EXPECT_EQ(g.wyckoff.count, 13);

  g = build("P 2/m 2/m 2/m", "HMS");
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(g.number, 47);
  EXPECT_EQ(g.hm_symbol, "P m m m");
  EXPECT_EQ(g.laue_symbol, "mmm");
  EXPECT_EQ(g.point_group_symbol, "mmm");
  EXPECT_EQ(g.multiplicity, 8);
}

TEST_F(SpaceGroupBuild, HallRoute) {
  const std::pair<const char*, const char*> sequences[] = {
      {"-P 2ybc", "x,y,z; -x,y+1/2,-z+1/2; -x,-y,-z; x,-y+1/2,z+1/2"},
      {"P 2 2 2", "x,y,z; -x,-y,z; x,-y,-z; -x,y,-z"},
      {"C 2y", "x,y,z; -x,y,-z; x+1/2,y+1/2,z; -x+1/2,y+1/2,-z"},
      {"P 2 2 -1ac",
       "x,y,z; -x,-y,z; x,-y,-z; -x,y,-z; -x+1/2,-y,-z+1/2; x+1/2,y,-z+1/2; -x+1/2,y,z+1/2; x+1/2,-y,z+1/2"},
  };
  for (const auto& [symbol, want] : sequences) {
    const space_group_type g = build(symbol, "HAL");
    EXPECT_FALSE(err_symm) << symbol << ": " << err_symm_mess;
    EXPECT_EQ(symm_test::texts(g), want) << symbol;
  }
  // Without a mode a Hall symbol that is no Hermann-Mauguin symbol finds its
  // first row.
  space_group_type g = build("-P 2ybc");
  EXPECT_EQ(g.number, 14);
  EXPECT_EQ(g.hm_symbol, "P 1 21/c 1");
  EXPECT_EQ(g.table_setting, "b1");
  EXPECT_EQ(g.setting_text, "Generated from Hall symbol");
  // A free Hall symbol of no row: P 1 1 2/a with its centre at 1/4,0,1/4,
  // named by that number with its own symbol.
  g = build("P 2 -1ac");
  EXPECT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(g.number, 13);
  EXPECT_EQ(g.hm_symbol, "P 2 -1ac");
  EXPECT_EQ(g.hall_symbol, "P 2 -1AC");
  EXPECT_EQ(g.setting_text, "Generated from Hall symbol: P 1 1 2/a (No. 13), its origin at 1/4,0,1/4");
  EXPECT_EQ(symm_test::texts(g), "x,y,z; -x,-y,z; -x+1/2,-y,-z+1/2; x+1/2,y,-z+1/2");
  EXPECT_EQ(g.centre_text, "Centric (-1 not at origin)  Gen(-1):-x+1/2,-y,-z+1/2");
  EXPECT_EQ(g.laue_symbol, "2/m");
  // The special positions and asymmetric unit of a standard setting move to
  // the group's origin: the centres 2a of P 21/c at 0,0,0 and 0,1/2,1/2 are
  // at 0,0,1/3 and 0,1/2,5/6 when the origin moves by 0,0,1/3.
  g = build("-P 2ybc (0 0 4)");
  EXPECT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(g.number, 14);
  ASSERT_EQ(g.wyckoff.count, 4);
  const special_orbit_type& a = g.wyckoff.orbits[0];
  ASSERT_EQ(a.text_count, 2);
  EXPECT_EQ(a.texts[0], "0,0,1/3");
  EXPECT_EQ(a.texts[1], "0,1/2,5/6");
  EXPECT_FLOAT_EQ(g.asymmetric_unit[0][2], 1.0f / 3.0f);
}

// The parsers' own messages, through the routes a mode names; without a
// mode the refusals name the text (written_symbols_test.cpp).
TEST_F(SpaceGroupBuild, Failures) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"Q 2", "HAL", " IBRAVL is Equal Zero: \"Q 2\": Q is no lattice letter (P, A, B, C, I, R or F)"},
      {"P 5", "HAL", "Error in the provided symbol/number of the space group: \"P 5\": \"5\" is no rotation order (1, 2, 3, "
                     "4 or 6)"},
      {"P 23", "HMS", " Screw axis: 2 3 not allowed"},
  };
  for (const auto& [text, mode, message] : cases) {
    const space_group_type g = build(text, mode);
    EXPECT_TRUE(err_symm) << text;
    EXPECT_EQ(err_symm_mess, message) << text;
    EXPECT_TRUE(g.operators.empty()) << text;
    EXPECT_EQ(g.wyckoff.count, 0) << text;
  }
  build("P 21/c", "XYZ");
  EXPECT_EQ(err_symm_mess, " Problems in SpaceGroup");
  // A failed build gives a group with no frame of its own.
  ASSERT_TRUE(build("P 6").hexagonal);
  EXPECT_FALSE(build("Q 2").hexagonal);
}

TEST_F(SpaceGroupBuild, RebuildResetsTheRecord) {
  space_group_type g;
  set_spacegroup("F m -3 m", g);
  ASSERT_GT(g.wyckoff.count, 5);
  set_spacegroup("P 1", g);
  EXPECT_EQ(g.multiplicity, 1);
  EXPECT_EQ(g.wyckoff.count, 0);
  for (const auto& o : g.wyckoff.orbits) {
    EXPECT_EQ(o.text_count, 0);
    for (const auto& t : o.texts) EXPECT_TRUE(t.empty());
  }
  EXPECT_EQ(g.centring_vectors.size(), 1u);
}

// ---------------------------------------------------------------------------
// Wyckoff block

using v3 = std::array<double, 3>;

v3 image(const symm_test::xop& o, const v3& p) {
  v3 q{};
  for (int i = 0; i < 3; ++i)
    q[i] = o.r[3 * i] * p[0] + o.r[3 * i + 1] * p[1] + o.r[3 * i + 2] * p[2] + o.t[i] / double(symm_test::den);
  return q;
}

bool same_mod1(const v3& a, const v3& b) {
  for (int i = 0; i < 3; ++i) {
    const double d = a[i] - b[i];
    if (std::fabs(d - std::round(d)) > 1e-6) return false;
  }
  return true;
}

// The point of a coordinate text at generic parameter values.
bool point_of(std::string_view text, v3& p) {
  symm_test::xop o;
  if (!symm_test::parse_triplet(text, o)) return false;
  p = image(o, {0.1371, 0.2683, 0.4159});
  return true;
}

TEST_F(SpaceGroupBuild, WyckoffPositionsAgreeWithTheirOrbits) {
  std::set<int> rows_reached;
  for (int row = 1; row <= spgr_info_rows; ++row) {
    const auto& r = spgr_info_row(row);
    for (const bool by_hm : {false, true}) {
      const space_group_type g = by_hm ? build(r.hm_symbol) : build(r.hall_symbol, "HAL");
      ASSERT_FALSE(err_symm);
      const std::string what = std::to_string(row) + " " + trimmed(r.hm_symbol) + (by_hm ? " (symbol)" : " (Hall)");
      const int w = wyckoff_row_of(r.hm_symbol) > 0 ? wyckoff_row_of(r.hm_symbol) : wyckoff_row_of(g.hm_symbol);
      if (g.wyckoff.count > 0) rows_reached.insert(row);
      if (w > 0) {
        EXPECT_EQ(g.wyckoff.count, wyckoff_table[w - 1].special_count) << what;
      }
      const auto ops = symm_test::op_list(g);
      for (int k = 0; k < g.wyckoff.count; ++k) {
        const special_orbit_type& o = g.wyckoff.orbits[static_cast<std::size_t>(k)];
        const std::string letter = what + " letter " + std::string(1, static_cast<char>('a' + k));
        EXPECT_TRUE(o.representative.empty()) << letter;
        ASSERT_GT(o.text_count, 0) << letter;
        EXPECT_EQ(o.multiplicity, g.centring_count * o.text_count) << letter;
        for (int t = o.text_count; t < max_orbit_texts; ++t) EXPECT_TRUE(o.texts[static_cast<std::size_t>(t)].empty());
        v3 p;
        ASSERT_TRUE(point_of(o.texts[0], p)) << letter << " " << o.texts[0];
        // The orbit of the representative, and its stabiliser.
        std::vector<v3> orbit;
        int site = 0;
        for (const auto& op : ops) {
          const v3 q = image(op, p);
          if (same_mod1(q, p)) ++site;
          bool seen = false;
          for (const v3& x : orbit) seen = seen || same_mod1(x, q);
          if (!seen) orbit.push_back(q);
        }
        EXPECT_EQ(static_cast<int>(orbit.size()), o.multiplicity) << letter << " " << o.texts[0];
        EXPECT_GT(site, 1) << letter << " is no special position";
        EXPECT_EQ(site * o.multiplicity, g.multiplicity) << letter;
        // Every text listed is an image of the representative, and no two
        // differ by a centring translation only.
        std::vector<v3> listed;
        for (int t = 0; t < o.text_count; ++t) {
          v3 q;
          ASSERT_TRUE(point_of(o.texts[static_cast<std::size_t>(t)], q)) << letter << " " << o.texts[static_cast<std::size_t>(t)];
          bool in_orbit = false;
          for (const v3& x : orbit) in_orbit = in_orbit || same_mod1(x, q);
          EXPECT_TRUE(in_orbit) << letter << " " << o.texts[static_cast<std::size_t>(t)];
          for (const v3& x : listed)
            for (const auto& c : g.centring_vectors)
              EXPECT_FALSE(same_mod1({x[0] + c[0], x[1] + c[1], x[2] + c[2]}, q)) << letter;
          listed.push_back(q);
        }
      }
    }
  }
  // Every row of the Wyckoff table is reached by some setting.
  std::set<int> wyckoff_rows;
  for (int row : rows_reached) {
    const space_group_type g = build(spgr_info_row(row).hall_symbol, "HAL");
    std::string hm = trimmed(spgr_info_row(row).hm_symbol);
    int w = wyckoff_row_of(hm);
    if (w == 0) {
      for (int k = 1; k <= spgr_info_rows && w == 0; ++k)
        if (spgr_info_row(k).hall_symbol == spgr_info_row(row).hall_symbol) w = wyckoff_row_of(spgr_info_row(k).hm_symbol);
    }
    if (w > 0) wyckoff_rows.insert(w);
  }
  int with_positions = 0;
  for (int w = 1; w <= wyckoff_info_rows; ++w) with_positions += wyckoff_table[w - 1].special_count > 0 ? 1 : 0;
  int reached_with_positions = 0;
  for (int w : wyckoff_rows) reached_with_positions += wyckoff_table[w - 1].special_count > 0 ? 1 : 0;
  EXPECT_EQ(reached_with_positions, with_positions);
}

// Monoclinic groups built by number or by Hall symbol carry the Wyckoff
// positions that their short symbol keys.
TEST_F(SpaceGroupBuild, MonoclinicWyckoffWhicheverSymbolBuiltIt) {
  const std::pair<const char*, int> cases[] = {{"14", 4},       {"-P 2ybc", 4},  {"P 1 21/c 1", 4}, {"P 21/c", 4},
                                               {"3", 4},        {"P 1 2 1", 4},  {"15", 5},         {"C 1 2/c 1", 5},
                                               {"-C 2yc", 5},   {"12", 9},       {"5:b2", 2},       {"P 1 1 2", 0}};
  for (const auto& [text, count] : cases) {
    const space_group_type g = build(text);
    ASSERT_FALSE(err_symm) << text;
    EXPECT_EQ(g.wyckoff.count, count) << text;
  }
  // The triclinic lattices share number and setting with P -1 but are other
  // groups: no positions of P -1 for them.
  EXPECT_EQ(build("A -1").wyckoff.count, 0);
  EXPECT_EQ(build("P -1").wyckoff.count, 8);
}

TEST_F(SpaceGroupBuild, WyckoffOrbitOfOneRepresentative) {
  const space_group_type g = build("F m -3 m");
  std::array<std::string, max_orbit_texts> texts;
  int count = 0;
  wyckoff_orbit(g, " x,0,0", count, texts);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(texts[0], "x,0,0");
  wyckoff_orbit(g, "   ", count, texts);
  EXPECT_EQ(count, 0);
  // A text written with a lattice translation still finds its images.
  wyckoff_orbit(g, "1/4,1/4,1/4", count, texts);
  EXPECT_EQ(count, 2);
  const space_group_type p = build("P 21 21 21");
  EXPECT_EQ(p.wyckoff.count, 0);
}

}  // namespace
