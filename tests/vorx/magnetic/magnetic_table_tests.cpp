// The magnetic space-group database this build made from Debian's data: read
// by read_magnetic_data, every group looked up, built, listed and copied,
// held against crystallography and against spglib's magnetic database, and
// the failures of damaged copies of the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifdef TESS_HAVE_SPGLIB
#include <spglib.h>
#endif

#include "vorx/formats/file_list.hpp"
#include "vorx/magnetic/magnetic_groups.hpp"
#include "vorx/magnetic/magnetic_structures.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/symmetry/tables/wyckoff_table.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace vorx;

const std::string family = TESS_MAGNETIC_FAMILY;
const std::string data_file = family + "/Databases/magnetic_data.txt";

// An operator exactly: the rotation by rows, the translation in 24ths
// reduced into [0, 24), the time inversion.
struct op_key {
  std::array<int32_t, 9> r{};
  std::array<int32_t, 3> t{};
  int32_t inversion = 1;
  auto operator<=>(const op_key&) const = default;
};
using op_set = std::set<op_key>;

int32_t reduced24(int32_t v) { return ((v % 24) + 24) % 24; }

// Numerators over a denominator in 24ths; false when they are not whole.
bool in_24ths(const std::array<int32_t, 3>& num, int32_t denom, std::array<int32_t, 3>& t) {
  if (denom <= 0) return false;
  for (int i = 0; i < 3; ++i) {
    if ((num[static_cast<std::size_t>(i)] * 24) % denom != 0) return false;
    t[static_cast<std::size_t>(i)] = reduced24(num[static_cast<std::size_t>(i)] * 24 / denom);
  }
  return true;
}

op_key key_of(const mat3i& r, const std::array<int32_t, 3>& t24, int32_t inversion) {
  op_key k;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) k.r[static_cast<std::size_t>(3 * i + j)] = r(i, j);
  for (std::size_t i = 0; i < 3; ++i) k.t[i] = reduced24(t24[i]);
  k.inversion = inversion;
  return k;
}

op_key key_of(const mat3i& r, const vec3f& t, float inversion) {
  std::array<int32_t, 3> t24{};
  for (int i = 0; i < 3; ++i) t24[static_cast<std::size_t>(i)] = static_cast<int32_t>(std::lround(t[i] * 24.0f));
  return key_of(r, t24, inversion < 0 ? -1 : 1);
}

op_key product(const op_key& a, const op_key& b) {
  op_key c;
  for (int i = 0; i < 3; ++i) {
    int32_t t = a.t[static_cast<std::size_t>(i)];
    for (int j = 0; j < 3; ++j) {
      int32_t s = 0;
      for (int m = 0; m < 3; ++m) s += a.r[static_cast<std::size_t>(3 * i + m)] * b.r[static_cast<std::size_t>(3 * m + j)];
      c.r[static_cast<std::size_t>(3 * i + j)] = s;
      t += a.r[static_cast<std::size_t>(3 * i + j)] * b.t[static_cast<std::size_t>(j)];
    }
    c.t[static_cast<std::size_t>(i)] = reduced24(t);
  }
  c.inversion = a.inversion * b.inversion;
  return c;
}

bool is_identity(const op_key& k) {
  return k.r == std::array<int32_t, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1};
}

// The groups numbered 143 to 194 in BNS (trigonal and hexagonal) number their
// point operators in the hexagonal table.
bool hexagonal(const magnetic_group_entry& e) { return e.nlabelparts_bns[0] >= 143 && e.nlabelparts_bns[0] <= 194; }

// The operators of the table's BNS list with their centring copies: the
// whole group modulo the lattice translations.
op_set table_operators(const magnetic_group_entry& e, bool& whole) {
  op_set s;
  whole = true;
  std::vector<std::array<int32_t, 3>> centrings{{0, 0, 0}};
  for (std::size_t v = 3; v < e.lattice_bns.size(); ++v) {
    std::array<int32_t, 3> c{};
    whole &= in_24ths(e.lattice_bns[v].vector, e.lattice_bns[v].denom, c);
    centrings.push_back(c);
  }
  for (const auto& o : e.ops_bns) {
    const int limit = hexagonal(e) ? 24 : 48;
    if (o.point_op < 1 || o.point_op > limit) {
      whole = false;
      continue;
    }
    const mat3i& r = hexagonal(e) ? point_op_hex_matrix(o.point_op) : point_op_matrix(o.point_op);
    std::array<int32_t, 3> t{};
    whole &= in_24ths(o.trans, o.trans_denom, t);
    for (const auto& c : centrings) s.insert(key_of(r, {t[0] + c[0], t[1] + c[1], t[2] + c[2]}, o.timeinv));
  }
  return s;
}

// Crystal system of a space-group number, from the Tables' ranges.
std::string system_of(int32_t number) {
  if (number <= 2) return "Triclinic";
  if (number <= 15) return "Monoclinic";
  if (number <= 74) return "Orthorhombic";
  if (number <= 142) return "Tetragonal";
  if (number <= 167) return "Trigonal";
  if (number <= 194) return "Hexagonal";
  return "Cubic";
}

// The OG description of a type-4 group is its BNS one carried over by the
// stored transformation, x(OG) = M x(BNS) + o: every BNS operator lands on an
// OG operator modulo the OG lattice (its three basis vectors and its
// centrings). Empty when it holds, else what failed.
std::string og_block_mismatch(const magnetic_group_entry& e) {
  const mat3i& m = e.bnsog_point_op;
  const int32_t det = determ_a_i(m);
  if (det == 0) return "singular transformation";
  mat3d md, mi;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) md(i, j) = m(i, j);
  mi = invert_dp(md);
  vec3d o;
  for (int i = 0; i < 3; ++i) o[i] = static_cast<double>(e.bnsog_origin[static_cast<std::size_t>(i)]) / e.bnsog_origin_denom;
  auto vec = [](const std::array<int32_t, 3>& v, int32_t d) {
    return vec3d{{static_cast<double>(v[0]) / d, static_cast<double>(v[1]) / d, static_cast<double>(v[2]) / d}};
  };
  auto rot = [&](int32_t n) { return hexagonal(e) ? point_op_hex_matrix(n) : point_op_matrix(n); };
  if (e.lattice_og.size() < 3) return "fewer than three OG lattice vectors";
  mat3d basis;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) basis(i, j) = vec(e.lattice_og[static_cast<std::size_t>(j)].vector, e.lattice_og[static_cast<std::size_t>(j)].denom)[i];
  const mat3d to_basis = invert_dp(basis);
  std::vector<vec3d> og_centrings{vec3d{}};
  for (std::size_t v = 3; v < e.lattice_og.size(); ++v) og_centrings.push_back(vec(e.lattice_og[v].vector, e.lattice_og[v].denom));
  std::vector<vec3d> bns_centrings{vec3d{}};
  for (std::size_t v = 3; v < e.lattice_bns.size(); ++v)
    bns_centrings.push_back(vec(e.lattice_bns[v].vector, e.lattice_bns[v].denom));
  if (e.ops_og.size() * og_centrings.size() != e.ops_bns.size() * bns_centrings.size())
    return "the two descriptions hold different numbers of operators";
  for (const auto& b : e.ops_bns) {
    for (const vec3d& c : bns_centrings) {
      mat3d r;
      const mat3i& rb = rot(b.point_op);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r(i, j) = rb(i, j);
      const mat3d rp = md * r * mi;
      mat3i ri;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          ri(i, j) = static_cast<int32_t>(std::lround(rp(i, j)));
          if (std::fabs(rp(i, j) - ri(i, j)) > 1e-9) return "a rotation is not integral in the OG cell";
        }
      const vec3d tp = md * (vec(b.trans, b.trans_denom) + c) + o - rp * o;
      bool found = false;
      for (const auto& g : e.ops_og) {
        if (g.timeinv != b.timeinv || rot(g.point_op) != ri) continue;
        for (const vec3d& oc : og_centrings) {
          const vec3d d = to_basis * (tp - vec(g.trans, g.trans_denom) - oc);
          found |= std::fabs(d[0] - std::round(d[0])) + std::fabs(d[1] - std::round(d[1])) +
                       std::fabs(d[2] - std::round(d[2])) < 1e-9;
        }
      }
      if (!found) return "BNS operator " + std::to_string(b.point_op) + " has no OG image";
    }
  }
  return {};
}

class InstalledDatabase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("PARDOVIN", family.c_str(), 1);
    deallocate_database();
    read_magnetic_data();
  }
  static void TearDownTestSuite() {
    deallocate_database();
    unsetenv("PARDOVIN");
  }
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(data_file))
        << data_file << " was not made: scripts/setup takes the data out of python3-pymatgen";
    ASSERT_FALSE(err_magg) << err_magg_mess;
  }
};

// The 48 + 24 point operators are those the library's own Litvin tables
// name (the labels the Seitz symbols of the listings take), and each matrix
// is the one its x,y,z form writes.
TEST_F(InstalledDatabase, PointOperatorsAreLitvins) {
  for (int n = 1; n <= 72; ++n) {
    const bool hex = n > 48;
    const int m = hex ? n - 48 : n;
    SCOPED_TRACE((hex ? "hexagonal " : "") + std::to_string(m));
    const std::string& label = hex ? point_op_hex_label(m) : point_op_label(m);
    const std::string& xyz = hex ? point_op_hex_xyz(m) : point_op_xyz(m);
    EXPECT_EQ(label, trim_right(hex ? litvin_point_op_hex_label(m) : litvin_point_op_label(m)));
    EXPECT_EQ(xyz, trim_right(hex ? litvin_point_op_hex(m) : litvin_point_op(m)));
    mat3i r;
    read_xsym(xyz, 1, r);
    ASSERT_FALSE(err_symm) << err_symm_mess;
    EXPECT_EQ(hex ? point_op_hex_matrix(m) : point_op_matrix(m), r);
  }
}

TEST_F(InstalledDatabase, EveryGroupIsFoundBuiltAndListed) {
  // Each label names its parts; the OG serial number is the record's place.
  std::map<int32_t, int> by_type;
  std::set<std::string> bns_numbers, og_numbers;
  int bns_symbol_taken_by_earlier_og = 0, og_symbol_also_later_bns = 0;
  char tmpl[] = "/tmp/magnetic_table_XXXXXX";
  const int fd = mkstemp(tmpl);
  close(fd);
  const std::string listing = tmpl;
  int st = 0;
  const int32_t text_unit = open_free_unit(listing, {unit_action::write, unit_status::replace}, st);
  ASSERT_EQ(st, 0);
  const int32_t record_unit =
      open_free_unit(listing + ".bin", {unit_action::write, unit_status::replace, unit_form::unformatted}, st);
  ASSERT_EQ(st, 0);
  std::vector<int> ascii_lines_per_group;

  for (int32_t k = 1; k <= magnetic_group_total; ++k) {
    const magnetic_group_entry& e = magnetic_group(k);
    SCOPED_TRACE("group " + std::to_string(k) + " " + e.spacegroup_label_bns);
    ++by_type[e.magtype];
    EXPECT_EQ(e.nlabel_bns, std::to_string(e.nlabelparts_bns[0]) + "." + std::to_string(e.nlabelparts_bns[1]));
    EXPECT_EQ(e.nlabel_og, std::to_string(e.nlabelparts_og[0]) + "." + std::to_string(e.nlabelparts_og[1]) + "." +
                               std::to_string(e.nlabelparts_og[2]));
    EXPECT_EQ(e.nlabelparts_og[2], k);
    EXPECT_TRUE(bns_numbers.insert(e.nlabel_bns).second);
    EXPECT_TRUE(og_numbers.insert(e.nlabel_og).second);
    // Types 1 to 3 have one description for both settings.
    if (e.magtype != 4) {
      EXPECT_EQ(e.nlabelparts_bns[0], e.nlabelparts_og[0]);
    }
    EXPECT_EQ(e.ops_og.empty(), e.magtype != 4);
    if (e.magtype == 4) {
      EXPECT_EQ(og_block_mismatch(e), "");
    }

    // Look-up: by number, by OG symbol, by BNS symbol. A BNS symbol that is
    // also the OG symbol of an earlier group finds that group first.
    err_form = false;
    EXPECT_EQ(magnetic_group_number(std::to_string(k)), k);
    EXPECT_EQ(magnetic_group_number(e.spacegroup_label_og), k);
    const int32_t by_bns = magnetic_group_number(e.spacegroup_label_bns);
    if (by_bns != k) {
      ++bns_symbol_taken_by_earlier_og;
      EXPECT_LT(by_bns, k);
      EXPECT_EQ(magnetic_group(by_bns).spacegroup_label_og, e.spacegroup_label_bns);
      // The group taken says that the symbol names this one as BNS.
      const std::string note = other_convention_match(e.spacegroup_label_bns, by_bns);
      EXPECT_NE(note.find("is taken as the OG symbol of group " + std::to_string(by_bns) + " "), std::string::npos)
          << note;
      EXPECT_NE(note.find("also the BNS symbol of group " + std::to_string(k) + " (BNS " + e.nlabel_bns + " "),
                std::string::npos)
          << note;
    } else {
      EXPECT_EQ(other_convention_match(e.spacegroup_label_bns, k), "");
    }
    // An OG symbol taken for its group is also some later group's BNS
    // symbol exactly when that later group's BNS look-up lands here.
    if (e.magtype == 4 && e.spacegroup_label_og != e.spacegroup_label_bns) {
      const std::string note = other_convention_match(e.spacegroup_label_og, k);
      if (!note.empty()) ++og_symbol_also_later_bns;
    }
    EXPECT_FALSE(err_form) << err_form_mess;

    // The group built from the general position is the table's operator
    // list with its centrings, and a group.
    bool whole = false;
    const op_set listed = table_operators(e, whole);
    EXPECT_TRUE(whole) << "a translation is no multiple of 1/24 or a point operator is out of its table";
    magnetic_space_group_type g;
    magnetic_group_from_table(k, g);
    EXPECT_EQ(g.multiplicity, static_cast<int32_t>(e.ops_bns.size()) * g.centring_count);
    EXPECT_EQ(g.crystal_system, system_of(e.nlabelparts_bns[0]));
    op_set built;
    for (std::size_t i = 0; i < g.operators.size(); ++i) {
      const auto& op = g.operators[i];
      // Exact 24ths, as a space group's: the centring copies of R lattices
      // once carried 2/3 as 1/3 + 1/3 in single precision, ulps off.
      for (int c = 0; c < 3; ++c) {
        const float t = op.translation[c];
        EXPECT_EQ(t, static_cast<float>(std::lround(t * 24.0f)) / 24.0f) << "operator " << i + 1 << " component " << c;
      }
      const auto& m = g.magnetic_operators[i];
      const op_key key = key_of(op.rotation, op.translation, m.time_inversion);
      EXPECT_TRUE(built.insert(key).second) << "operator " << i + 1 << " twice";
      mat3i expected = op.rotation;
      const int f = determ_a_i(op.rotation) * key.inversion;
      for (int32_t& v : expected.a) v *= f;
      EXPECT_EQ(m.rotation, expected) << "moment part of operator " << i + 1;
    }
    EXPECT_EQ(built, listed);
    bool closed = true;
    for (const op_key& a : built)
      for (const op_key& b : built) closed &= built.count(product(a, b)) == 1;
    EXPECT_TRUE(closed);

    // The four types by their definitions: no time inversion; time
    // inversion alone (1') and so every operator with and without it; half
    // the operators with it and no translation with it; half with it, and
    // the lattice translations among them (anti-translations) but not 1'.
    const auto primed = std::count_if(built.begin(), built.end(), [](const op_key& o) { return o.inversion < 0; });
    const bool has_1prime = built.count(key_of(mat3i::identity(), std::array<int32_t, 3>{}, -1)) == 1;
    const bool has_anti = std::any_of(built.begin(), built.end(),
                                      [](const op_key& o) { return o.inversion < 0 && is_identity(o); });
    switch (e.magtype) {
      case 1:
        EXPECT_EQ(primed, 0);
        break;
      case 2: {
        EXPECT_TRUE(has_1prime);
        bool paired = true;
        for (op_key o : built) {
          o.inversion = -o.inversion;
          paired &= built.count(o) == 1;
        }
        EXPECT_TRUE(paired);
        EXPECT_EQ(g.anticentring_count, 0);
        break;
      }
      case 3:
        EXPECT_EQ(2 * primed, static_cast<long>(built.size()));
        EXPECT_FALSE(has_anti);
        break;
      case 4:
        EXPECT_EQ(2 * primed, static_cast<long>(built.size()));
        EXPECT_TRUE(has_anti);
        EXPECT_FALSE(has_1prime);
        EXPECT_GT(g.anticentring_count, 0);
        break;
      default:
        ADD_FAILURE() << "type " << e.magtype;
    }

    // The listings take every group; the compact one lists what the table
    // holds, a line per item.
    write_magnetic_data(k, text_unit);
    write_magnetic_data_binary(k, record_unit);
    std::size_t positions = 0;
    for (const auto& s : e.wyckoff) positions += s.bns.size() + s.og.size();
    const std::size_t items = 3 + (e.magtype == 4 ? 4 : 0) + e.ops_bns.size() + e.ops_og.size() + e.lattice_bns.size() +
                              e.lattice_og.size() + 2 + e.wyckoff.size() * (e.magtype == 4 ? 2 : 1) + positions;
    ascii_lines_per_group.push_back(static_cast<int>(items));
  }
  close_unit(text_unit);
  close_unit(record_unit);
  EXPECT_EQ(by_type, (std::map<int32_t, int>{{1, 230}, {2, 230}, {3, 674}, {4, 517}}));
  EXPECT_EQ(bns_symbol_taken_by_earlier_og, 33);
  EXPECT_EQ(og_symbol_also_later_bns, 33);

  // The readable listing opens every group with its number.
  {
    std::ifstream in(listing);
    int headers = 0;
    for (std::string l; std::getline(in, l);) {
      if (l.rfind(" Group Ordering Number (BNS): ", 0) == 0) {
        EXPECT_EQ(std::stoi(l.substr(30)), ++headers);
      }
    }
    EXPECT_EQ(headers, magnetic_group_total);
  }
  // The compact text listing of a few groups of each kind, item by item.
  for (const int32_t k : {1, 2, 3, 13, 1500, 1628, 1651}) {
    const int32_t unit = open_free_unit(listing, {unit_action::write, unit_status::replace}, st);
    write_magnetic_data_ascii(k, unit);
    close_unit(unit);
    std::ifstream in(listing);
    int lines = 0;
    for (std::string l; std::getline(in, l);) ++lines;
    EXPECT_EQ(lines, ascii_lines_per_group[static_cast<std::size_t>(k - 1)]) << "group " << k;
  }
  std::filesystem::remove(listing);
  std::filesystem::remove(listing + ".bin");
}

// A few groups through the whole road: the file read again on every call,
// the group found by number or symbol and moved to the setting asked for.
// Orders and centrings are those of the Tables.
TEST_F(InstalledDatabase, GroupsAcrossTypesAndSettings) {
  struct row {
    const char* symbol;
    const char* setting;
    int32_t number;  // place in the table
    const char* bns_symbol;
    int32_t type, multip, centrings, anti;
    const char* point_group;
    const char* system;
  };
  const row rows[] = {
      {"1", "", 1, "P1", 1, 1, 1, 0, "1", "Triclinic"},
      {"P11'", "", 2, "P11'", 2, 2, 1, 0, "11'", "Triclinic"},
      {"P_2s1", "", 3, "P_S1", 4, 2, 1, 1, "11'", "Triclinic"},            // by its OG symbol
      {"P2_1'/c'", "", 90, "P2_1'/c'", 3, 4, 1, 0, "2'/m'", "Monoclinic"},  // BNS 14.79
      {"P2_1'/c'", "a,b,2c;0,0,0", 90, "P2_1'/c'", 3, 8, 2, 0, "2'/m'", "Monoclinic"},  // c halved: a centring
      {"C_a2", "", 13, "C_a2", 4, 8, 2, 2, "21'", "Monoclinic"},
      {"P_C2", "", 13, "C_a2", 4, 8, 2, 2, "21'", "Monoclinic"},  // the OG symbol of 13 before the BNS one of 23
      {"R-3c", "", 1334, "R-3c", 1, 36, 3, 0, "-3m", "Trigonal"},
      {"P6_3'/m'mc'", "", 1500, "P6_3'/m'mc'", 3, 24, 1, 0, "6'/m'mm'", "Hexagonal"},
      {"Fd-3m", "", 1628, "Fd-3m", 1, 192, 4, 0, "m-3m", "Cubic"},
      {"1651", "", 1651, "Ia'-3'd'", 3, 96, 2, 0, "m'-3'm'", "Cubic"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.symbol) + " " + r.setting);
    magnetic_space_group_type g;
    set_magnetic_space_group(r.symbol, r.setting, g);
    ASSERT_FALSE(err_form) << err_form_mess;
    ASSERT_FALSE(err_symm) << err_symm_mess;
    EXPECT_EQ(g.shubnikov_number, r.number);
    EXPECT_EQ(g.bns_symbol, r.bns_symbol);
    EXPECT_EQ(g.group_type, r.type);
    EXPECT_EQ(g.multiplicity, r.multip);
    EXPECT_EQ(g.centring_count, r.centrings);
    EXPECT_EQ(g.anticentring_count, r.anti);
    EXPECT_EQ(g.magnetic_point_group, r.point_group);
    EXPECT_EQ(g.crystal_system, r.system);
    EXPECT_EQ(g.standard_setting, *r.setting == '\0');
  }
  EXPECT_FALSE(database_allocated);
  // The symbol the first match takes for another group's says so.
  magnetic_space_group_type g;
  set_magnetic_space_group("P_C2", "", g);
  EXPECT_EQ(g.shubnikov_number, 13);
  EXPECT_TRUE(warn_form);
  EXPECT_EQ(warn_form_mess,
            " => P_C2 is taken as the OG symbol of group 13 (BNS 5.17 C_a2); it is also the BNS symbol of group 23 "
            "(BNS 3.6 P_C2): give that group by its number");
  set_magnetic_space_group("23", "", g);
  EXPECT_EQ(g.bns_symbol, "P_C2");
  EXPECT_FALSE(warn_form);
  set_magnetic_space_group("C_a2", "", g);
  EXPECT_FALSE(warn_form) << warn_form_mess;
  read_magnetic_data();  // the suite's table again
}

TEST_F(InstalledDatabase, BinaryCopyGivesTheSameTable) {
  const auto points = point_op_table;
  const auto hex = point_op_hex_table;
  const auto groups = magnetic_group_table;
  const auto old = std::filesystem::current_path();
  char tmpl[] = "/tmp/magnetic_bin_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::filesystem::current_path(dir);
  write_magnetic_binary();
  EXPECT_FALSE(err_magg) << err_magg_mess;
  deallocate_database();
  allocate_database();
  read_magnetic_binary();
  EXPECT_FALSE(err_magg) << err_magg_mess;
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
  for (std::size_t n = 0; n < points.size(); ++n) {
    EXPECT_EQ(point_op_table[n].label, points[n].label);
    EXPECT_EQ(point_op_table[n].xyz, points[n].xyz);
    EXPECT_EQ(point_op_table[n].matrix, points[n].matrix);
  }
  for (std::size_t n = 0; n < hex.size(); ++n) EXPECT_EQ(point_op_hex_table[n].matrix, hex[n].matrix);
  ASSERT_EQ(magnetic_group_table.size(), groups.size());
  for (std::size_t k = 0; k < groups.size(); ++k) ASSERT_EQ(magnetic_group_table[k], groups[k]) << "group " << k + 1;
}

// Damaged copies of the real file: the reader says what is wrong and keeps
// going, it never stops the program.
TEST_F(InstalledDatabase, DamagedCopiesAreRefused) {
  std::ifstream in(data_file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  char tmpl[] = "/tmp/magnetic_damaged_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::filesystem::create_directories(dir + "/Databases");
  auto load = [&](const std::string& body) {
    std::ofstream(dir + "/Databases/magnetic_data.txt", std::ios::trunc) << body;
    setenv("PARDOVIN", dir.c_str(), 1);
    read_magnetic_data();
    setenv("PARDOVIN", family.c_str(), 1);
    return err_magg ? err_magg_mess : std::string();
  };
  // Cut in the middle of a record.
  EXPECT_NE(load(text.substr(0, text.size() / 2)).find("ends before this read"), std::string::npos);
  // A conversion that made fewer records: the last group left out.
  const std::size_t last = text.rfind("230 149 \"230.149\"");
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(load(text.substr(0, last)), " => magnetic_data.txt holds 1650 group records, not the 1651 of the magnetic space groups");
  // One that made more: the last group twice.
  EXPECT_EQ(load(text + text.substr(last)),
            " => magnetic_data.txt holds more group records than the 1651 of the magnetic space groups");
  // A note after the table is no group.
  EXPECT_EQ(load(text + "\n# converted from the ISO-MAG tables\n"), "");
  // Point operators out of order.
  std::string swapped = text;
  swapped.replace(swapped.find("\n2 \"2x\""), 3, "\n3 ");
  EXPECT_EQ(load(swapped), "Error in numbering of nonhexagonal point operators");
  std::filesystem::remove_all(dir);
  read_magnetic_data();
}

// The table holds no Wyckoff letters; the conversion gives them from the
// order of the sites, the general position first and "a" last. For the 230
// groups of type 1, the space groups themselves, each letter's first triplet
// in the Tables (the library's Wyckoff table, from cctbx) is one of the
// positions of the site that carries that letter, modulo the centrings.
TEST_F(InstalledDatabase, WyckoffLettersAreThoseOfTheTables) {
  int letters = 0;
  for (int32_t k = 1; k <= magnetic_group_total; ++k) {
    const magnetic_group_entry& e = magnetic_group(k);
    if (e.magtype != 1) continue;
    SCOPED_TRACE(e.spacegroup_label_bns);
    // The Tables' reference setting: unique axis b, cell choice 1, origin
    // choice 2, hexagonal axes.
    const wyckoff_table_row* row = nullptr;
    for (const auto& r : wyckoff_table) {
      const std::string code = r.setting_code;
      if (r.it_number == e.nlabelparts_bns[0] && (code.empty() || code == "b" || code == "b1" || code == "2" || code == "H")) {
        row = &r;
        break;
      }
    }
    ASSERT_NE(row, nullptr);
    const auto sites = static_cast<int>(e.wyckoff.size());
    ASSERT_EQ(sites, row->special_count + 1);
    std::vector<vec3f> centrings{vec3f{}};
    for (std::size_t v = 3; v < e.lattice_bns.size(); ++v)
      for (int i = 0; i < 3; ++i) {
        if (i == 0) centrings.emplace_back();
        centrings.back()[i] = static_cast<float>(e.lattice_bns[v].vector[static_cast<std::size_t>(i)]) / e.lattice_bns[v].denom;
      }
    for (int j = 0; j < row->special_count; ++j) {
      const wyckoff_site_entry& site = e.wyckoff[static_cast<std::size_t>(sites - 1 - j)];
      EXPECT_EQ(site.label, static_cast<char>('a' + j));
      mat3i x;
      vec3f t;
      read_xsym(row->representatives[j], 1, x, &t, false);
      ASSERT_FALSE(err_symm) << row->representatives[j] << ": " << err_symm_mess;
      const bool found = std::any_of(site.bns.begin(), site.bns.end(), [&](const wyckoff_position_entry& p) {
        if (p.xyz != x) return false;
        return std::any_of(centrings.begin(), centrings.end(), [&](const vec3f& c) {
          float off = 0;
          for (int i = 0; i < 3; ++i) {
            const float d = static_cast<float>(p.fract[static_cast<std::size_t>(i)]) / p.fract_denom + c[i] - t[i];
            off += std::fabs(d - std::round(d));
          }
          return off < 1e-4f;
        });
      });
      EXPECT_TRUE(found) << "letter " << static_cast<char>('a' + j) << ": " << row->representatives[j];
      ++letters;
    }
    EXPECT_EQ(e.wyckoff.front().label, sites == 27 ? 'A' : static_cast<char>('a' + sites - 1));
  }
  EXPECT_EQ(letters, 1501);
}

#ifdef TESS_HAVE_SPGLIB

// A lattice whose metric every operator of a group of crystal system
// `system` keeps, so that spglib can identify the group.
void lattice_for(const std::string& system, double l[3][3]) {
  const double a = 5.1, b = 6.3, c = 7.7;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) l[i][j] = 0;
  if (system == "Triclinic") {
    l[0][0] = a;
    l[0][1] = b * std::cos(1.4);
    l[1][1] = b * std::sin(1.4);
    l[0][2] = 0.9;
    l[1][2] = 1.1;
    l[2][2] = c;
  } else if (system == "Monoclinic") {  // unique axis b
    l[0][0] = a;
    l[1][1] = b;
    l[0][2] = c * std::cos(1.75);
    l[2][2] = c * std::sin(1.75);
  } else if (system == "Orthorhombic") {
    l[0][0] = a;
    l[1][1] = b;
    l[2][2] = c;
  } else if (system == "Tetragonal") {
    l[0][0] = l[1][1] = a;
    l[2][2] = c;
  } else if (system == "Trigonal" || system == "Hexagonal") {
    l[0][0] = a;
    l[0][1] = -a / 2;
    l[1][1] = a * std::sqrt(3.0) / 2;
    l[2][2] = c;
  } else {
    l[0][0] = l[1][1] = l[2][2] = a;
  }
}

struct spg_ops {
  std::vector<int> rotations;  // 9 per operator, by rows
  std::vector<double> translations;
  std::vector<int> time_reversals;  // 0 or 1
  void add(const op_key& o) {
    rotations.insert(rotations.end(), o.r.begin(), o.r.end());
    for (int32_t t : o.t) translations.push_back(t / 24.0);
    time_reversals.push_back(o.inversion < 0 ? 1 : 0);
  }
  int count() const { return static_cast<int>(time_reversals.size()); }
  int (*rot())[3][3] { return reinterpret_cast<int(*)[3][3]>(rotations.data()); }
  double (*tr())[3] { return reinterpret_cast<double(*)[3]>(translations.data()); }
};

// Space-group number of a set of operators (time inversion dropped).
int space_group_number(const std::vector<op_key>& ops, double lattice[3][3]) {
  spg_ops s;
  std::set<op_key> seen;
  for (op_key o : ops) {
    o.inversion = 1;
    if (seen.insert(o).second) s.add(o);
  }
  return spg_get_spacegroup_type_from_symmetry(s.rot(), s.tr(), s.count(), lattice, 1e-5).number;
}

// spglib 2.0.2 lists twelve groups otherwise than the ISO-MAG tables. Nine of
// type 3 are in another setting of the same group: the primes stand on other
// axes than the BNS symbol puts them (P2'2'2 has the unprimed 2 along c;
// spglib's along b), and spglib's own identification names the table's
// operators as the group. Three of type 4 differ in kind: the unitary
// subgroup spglib lists for 37.184 C_ccc2 and 37.186 C_Acc2 is not of type
// Ccc2 but Cmc2_1 in another setting (its operators identify as other groups),
// and that of 37.185 C_acc2 is Ccc2 away from the standard origin; the
// table's operators have the subgroup, family group and prime axes their
// symbols name, which the checks below hold for every group.
const std::map<std::string, const char*> spglib_differs = {
    {"16.3", "setting"},  {"27.80", "setting"},  {"32.137", "setting"}, {"34.158", "setting"},
    {"35.167", "setting"}, {"37.182", "setting"}, {"42.221", "setting"}, {"43.226", "setting"},
    {"44.231", "setting"}, {"37.184", "kind"},    {"37.185", "origin"},  {"37.186", "kind"}};

TEST_F(InstalledDatabase, AgreesWithSpglib) {
  // spglib numbers the groups in BNS order; Litvin's number is the OG serial
  // number, the place in the table. Space groups with two origins are taken
  // at the inversion centre (origin choice 2), as the table has them.
  std::map<int, int> uni_of;
  for (int u = 1; u <= 1651; ++u) uni_of[spg_get_magnetic_spacegroup_type(u).litvin_number] = u;
  ASSERT_EQ(uni_of.size(), 1651u);
  std::map<int, int> origin_choice_2;
  for (int h = 1; h <= 530; ++h) {
    const SpglibSpacegroupType t = spg_get_spacegroup_type(h);
    if (std::string(t.choice) == "2") origin_choice_2[t.number] = h;
  }
  static int rotations[384][3][3];
  static double translations[384][3];
  static int time_reversals[384];

  int differing = 0;
  for (int32_t k = 1; k <= magnetic_group_total; ++k) {
    const magnetic_group_entry& e = magnetic_group(k);
    SCOPED_TRACE("group " + std::to_string(k) + " " + e.spacegroup_label_bns + " (BNS " + e.nlabel_bns + ")");
    const SpglibMagneticSpacegroupType t = spg_get_magnetic_spacegroup_type(uni_of[k]);
    EXPECT_EQ(e.nlabel_bns, t.bns_number);
    EXPECT_EQ(e.nlabel_og, t.og_number);
    EXPECT_EQ(e.magtype, t.type);
    const auto hall = origin_choice_2.find(t.number);
    const int n = spg_get_magnetic_symmetry_from_database(rotations, translations, time_reversals, uni_of[k],
                                                          hall == origin_choice_2.end() ? 0 : hall->second);
    op_set theirs;
    int reversed = 0;
    for (int i = 0; i < n; ++i) {
      mat3i r;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) r(a, b) = rotations[i][a][b];
      theirs.insert(key_of(r, vec3f{{static_cast<float>(translations[i][0]), static_cast<float>(translations[i][1]),
                                     static_cast<float>(translations[i][2])}},
                           time_reversals[i] ? -1.0f : 1.0f));
      reversed += time_reversals[i];
    }
    bool whole = false;
    const op_set ours = table_operators(e, whole);
    const auto ours_reversed = std::count_if(ours.begin(), ours.end(), [](const op_key& o) { return o.inversion < 0; });
    EXPECT_EQ(static_cast<int>(ours.size()), n);
    EXPECT_EQ(ours_reversed, reversed);
    if (ours != theirs) {
      ++differing;
      EXPECT_TRUE(spglib_differs.count(e.nlabel_bns)) << "the operators differ from spglib's";
    }

    // spglib's identification of the table's operators, and the types of
    // their unitary subgroup and family group: BNS numbers types 1 to 3 by
    // the family group and type 4 by the unitary subgroup, OG numbers by the
    // family group with the anti-translations as translations.
    double lattice[3][3];
    lattice_for(system_of(e.nlabelparts_bns[0]), lattice);
    spg_ops all;
    std::vector<op_key> unitary, every(ours.begin(), ours.end());
    for (const op_key& o : ours) {
      all.add(o);
      if (o.inversion > 0) unitary.push_back(o);
    }
    const auto found = spg_get_magnetic_spacegroup_type_from_symmetry(all.rot(), all.tr(), all.time_reversals.data(),
                                                                      all.count(), lattice, 1e-5);
    // spglib cannot place the three type-4 groups it has wrong.
    if (!spglib_differs.count(e.nlabel_bns) || std::string(spglib_differs.at(e.nlabel_bns)) == "setting") {
      EXPECT_EQ(found.litvin_number, k);
    }
    EXPECT_EQ(space_group_number(e.magtype == 4 ? unitary : every, lattice), e.nlabelparts_bns[0]);
    EXPECT_EQ(space_group_number(every, lattice), e.nlabelparts_og[0]);
  }
  EXPECT_EQ(differing, static_cast<int>(spglib_differs.size()));
}

#else

TEST_F(InstalledDatabase, AgreesWithSpglib) {
  FAIL() << "built without spglib (libsymspg-dev): run scripts/setup and configure again";
}

#endif

// Orthorhombic groups of types 1 and 3 carry their primes where the symbol
// puts them: the three places of the symbol are the axes a, b, c, and the
// element written there (a mirror or glide normal to the axis, or a two-fold
// axis along it for 222) is primed exactly when the symbol primes it.
TEST_F(InstalledDatabase, PrimesStandOnTheAxesTheSymbolNames) {
  int checked = 0;
  for (int32_t k = 1; k <= magnetic_group_total; ++k) {
    const magnetic_group_entry& e = magnetic_group(k);
    if (e.nlabelparts_bns[0] < 16 || e.nlabelparts_bns[0] > 74 || e.magtype == 2 || e.magtype == 4) continue;
    SCOPED_TRACE(e.spacegroup_label_bns);
    // The three elements of the symbol after its lattice letter.
    const std::string s = e.spacegroup_label_bns.substr(1);
    std::vector<std::pair<char, bool>> elements;  // the element, primed
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '_') {
        ++i;  // a screw axis' subscript
      } else if (s[i] == '\'') {
        elements.back().second = true;
      } else if (s[i] != '/') {
        elements.emplace_back(s[i], false);
      }
    }
    ASSERT_EQ(elements.size(), 3u);
    bool whole = false;
    const op_set ops = table_operators(e, whole);
    for (int axis = 0; axis < 3; ++axis) {
      const bool two_fold = elements[static_cast<std::size_t>(axis)].first == '2';
      std::array<int32_t, 9> r{};
      for (int i = 0; i < 3; ++i) r[static_cast<std::size_t>(4 * i)] = (i == axis) == two_fold ? 1 : -1;
      int seen = 0;
      for (const op_key& o : ops) {
        if (o.r != r) continue;
        ++seen;
        EXPECT_EQ(o.inversion < 0, elements[static_cast<std::size_t>(axis)].second) << "axis " << axis + 1;
      }
      EXPECT_GT(seen, 0) << "axis " << axis + 1;
    }
    ++checked;
  }
  EXPECT_EQ(checked, 272);  // the 59 orthorhombic space groups and their 213 groups of type 3
}

}  // namespace
