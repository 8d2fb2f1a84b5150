// Magnetic space-group database: the text reader and its failures, the
// binary copy, and groups built from the database.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "magnetic_fixture.hpp"
#include "tests/write_faults.hpp"
#include "vorx/formats/file_list.hpp"
#include "vorx/magnetic/magnetic_groups.hpp"
#include "vorx/magnetic/magnetic_structures.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace {

using namespace vorx;
using magnetic_test::database_dir;
using magnetic_test::magnetic_data_text;

// Checks the magnetic database from its text form, through its binary copy, to the space groups
// built from it. The table, the error flags with their messages, and the PARDOVIN variable are
// process-wide state, so the fixtures free the table before and after each test. A database_dir
// object writes a text file and points PARDOVIN at it, and the reader fills the table from there.
// The binary tests also move into a scratch directory, because that file is written to the current
// one. The group tests look groups up by symbol or number, and a helper multiplies out the
// operator pairs.
struct fresh_table : ::testing::Test {
  void SetUp() override { deallocate_database(); }
  void TearDown() override { deallocate_database(); }
};

using DatabaseReader = fresh_table;

TEST_F(DatabaseReader, UnsetVariableGivesThreeLinesAndAllocatesNothing) {
  unsetenv("PARDOVIN");
  read_magnetic_data();
  EXPECT_TRUE(err_magg);
  EXPECT_EQ(err_magg_mess,
            " => The PARDOVIN environment variable is not defined! \n"
            "    This is needed for localizing the data base: magnetic_data.txt\n"
            "    that should be within the $PARDOVIN/Databases directory");
  // The failure must come before any allocation, so a caller can tell from this flag that there is
  // no table to use or free.
  EXPECT_FALSE(database_allocated);
}

TEST_F(DatabaseReader, PathWithOrWithoutClosingSlashAndMissingFile) {
  // Only the path is built here and no file is opened, so the directory need not exist. Both
  // spellings must give exactly one slash before Databases.
  setenv("PARDOVIN", "/opt/suite/", 1);
  EXPECT_EQ(magnetic_data_path(), "/opt/suite/Databases/magnetic_data.txt");
  setenv("PARDOVIN", "/opt/suite", 1);
  EXPECT_EQ(magnetic_data_path(), "/opt/suite/Databases/magnetic_data.txt");
  setenv("PARDOVIN", "/nonexistent/tessaryne", 1);
  read_magnetic_data();
  unsetenv("PARDOVIN");
  EXPECT_TRUE(err_magg);
  EXPECT_EQ(err_magg_mess, "     Error opening the data base: /nonexistent/tessaryne/Databases/magnetic_data.txt");
  EXPECT_FALSE(database_allocated);
}

TEST_F(DatabaseReader, LoadsTheHandWrittenGroups) {
  database_dir db(magnetic_data_text());
  read_magnetic_data();
  ASSERT_FALSE(err_magg) << err_magg_mess;
  EXPECT_TRUE(database_allocated);
  // The tables count from 0 while the operators count from 1, so index 1 is operator 2. The
  // fixture gives it sign pattern 1, which negates the first row only: (-1,0,0), (0,1,0), (0,0,1).
  EXPECT_EQ(point_op_table[1].label, "op2");
  EXPECT_EQ(point_op_table[1].xyz, "xyz2");
  EXPECT_EQ(point_op_table[1].matrix, mat3i::from_rows({{-1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}));  // rows as written
  EXPECT_EQ(point_op_hex_table[23].label, "op24");

  const auto& grey = magnetic_group(2);
  EXPECT_EQ(grey.spacegroup_label_bns, "P11'");
  EXPECT_EQ(grey.nlabel_og, "1.2.2");
  EXPECT_EQ(grey.magtype, 2);
  ASSERT_EQ(grey.ops_count, 2);
  EXPECT_EQ(grey.ops_bns[1].timeinv, -1);
  EXPECT_TRUE(grey.ops_og.empty());  // no OG block for a type other than 4

  // Type 4: the transformation, and the OG block read over two lines.
  const auto& ps1 = magnetic_group(3);
  // Group 3 has the matrix diag(1,1,2) with origin 0 0 0 over 1, so the last diagonal element, at
  // zero-based (2,2), is the 2 that relates the two cells along c.
  EXPECT_EQ(ps1.bnsog_point_op(2, 2), 2);
  EXPECT_EQ(ps1.bnsog_origin_denom, 1);
  ASSERT_EQ(ps1.ops_og.size(), 2u);
  // The first OG operator ends in a comma and a line break, and the second must still be read
  // whole. Its translation is (0,0,1) over 1, where the BNS block has (0,0,1) over 2.
  EXPECT_EQ(ps1.ops_og[1], (magnetic_op_entry{1, {0, 0, 1}, 1, -1}));
  EXPECT_EQ(ps1.lattice_og_vectors_count, 4);
  EXPECT_EQ(ps1.wyckoff[0].og[1].fract[2], 1);
  EXPECT_EQ(ps1.wyckoff[0].bns[1].fract_denom, 2);

  // An empty OG lattice list still takes its line.
  EXPECT_EQ(magnetic_group(7).lattice_og_vectors_count, 0);
  // Group 7 has a count of 0 followed by a blank line. Four positions here show that the reader
  // took that line and stayed in step for the Wyckoff block after it.
  EXPECT_EQ(magnetic_group(7).wyckoff[0].og.size(), 4u);

  // Wyckoff matrices by columns: the 2_1 axis along b of P2_1'/c'.
  const auto& p21c = magnetic_group(8).wyckoff[0].bns[1];
  EXPECT_EQ(p21c.xyz, mat3i::from_rows({{-1, 0, 0}}, {{0, 1, 0}}, {{0, 0, -1}}));
  EXPECT_EQ(p21c.mag, mat3i::from_rows({{1, 0, 0}}, {{0, -1, 0}}, {{0, 0, 1}}));
  EXPECT_EQ(magnetic_group(9).lattice_bns[3], (magnetic_lattice_entry{{1, 1, 0}, 2}));
  // The same items by their (position, site, group) indices.
  EXPECT_EQ(wyckoff_bns_mag(2, 1, 8), p21c.mag);
  // These accessors count from 1, so (2, 1, 8) is the entry reached above as
  // magnetic_group(8).wyckoff[0].bns[1]. Its fraction (0,1,1) over 2 means the point (0,1/2,1/2).
  EXPECT_EQ(wyckoff_bns_fract(2, 1, 8), (std::array<int32_t, 3>{0, 1, 1}));
  EXPECT_EQ(wyckoff_bns_fract_denom(2, 1, 8), 2);
  EXPECT_EQ(wyckoff_mult(1, 9), 4);
  EXPECT_EQ(wyckoff_label(1, 8), 'e');
  EXPECT_EQ(ops_og_timeinv(2, 3), -1);
  EXPECT_EQ(ops_bns_point_op(4, 8), 27);
  EXPECT_EQ(lattice_og_vectors(3, 3), (std::array<int32_t, 3>{0, 0, 2}));
  EXPECT_EQ(point_op_label(48), "op48");

  EXPECT_EQ(magnetic_group(10).spacegroup_label_bns, "ABCDEFGHIJKLMN");  // cut to 14
  // The last record still has its own label, so the overlong label of group 10 did not shift
  // anything read after it.
  EXPECT_EQ(magnetic_group(1651).nlabel_bns, "1651.1");

  // A second load reads into the same table.
  read_magnetic_data();
  EXPECT_FALSE(err_magg);
  EXPECT_EQ(magnetic_group(8).spacegroup_label_bns, "P2_1'/c'");
}

TEST_F(DatabaseReader, NumberingErrorsStopWhereTheyOccur) {
  {
    // The arguments give the second operator line the number 3, which breaks the running count 1,
    // 2, 3.
    database_dir db(magnetic_data_text(2, 3));
    read_magnetic_data();
    EXPECT_TRUE(err_magg);
    EXPECT_EQ(err_magg_mess, "Error in numbering of nonhexagonal point operators");
    EXPECT_EQ(point_op_table[1].label, "op2");  // the faulty read is stored
  }
  {
    point_op_table[47].label.clear();
    database_dir db(magnetic_data_text(49, 2));
    read_magnetic_data();
    EXPECT_TRUE(err_magg);
    EXPECT_EQ(err_magg_mess, "Error in numbering of hexagonal point operators");
    EXPECT_EQ(point_op_table[47].label, "op48");
  }
}

TEST_F(DatabaseReader, ShortOrBrokenFilesFailWithoutStopping) {
  {
    // The file stops cleanly after group 1000, so each record is well formed and only the total is
    // wrong.
    database_dir db(magnetic_data_text(0, 0, true));
    read_magnetic_data();
    EXPECT_TRUE(err_magg);
    EXPECT_EQ(err_magg_mess, " => magnetic_data.txt holds 1000 group records, not the 1651 of the magnetic space groups");
  }
  {
    std::string text = magnetic_data_text();
    // The 11 characters are the closing label of group 6, its type 3 and its operator count 2,
    // each with its line break. The count becomes a letter, which cannot be read as an integer.
    text.replace(text.find("\"P-1'\"\n3\n2\n"), 11, "\"P-1'\"\n3\nx\n");
    database_dir db(text);
    read_magnetic_data();
    EXPECT_TRUE(err_magg);
    EXPECT_NE(err_magg_mess.find("wrong kind"), std::string::npos) << err_magg_mess;
  }
  {
    std::string text = magnetic_data_text();
    // The same count becomes 97, one more than the 96 operators a group may have. It must be
    // refused as a count, since the file still lists only two operators.
    text.replace(text.find("\"P-1'\"\n3\n2\n"), 11, "\"P-1'\"\n3\n97\n");
    database_dir db(text);
    read_magnetic_data();
    EXPECT_TRUE(err_magg);
    EXPECT_NE(err_magg_mess.find("beyond the 96"), std::string::npos) << err_magg_mess;
  }
}

TEST_F(DatabaseReader, AllocationIsGuarded) {
  // SetUp has already freed the table, so this call also covers freeing when nothing is allocated.
  deallocate_database();
  EXPECT_FALSE(database_allocated);
  allocate_database();
  magnetic_group(5).magtype = 42;
  allocate_database();  // no second allocation: the contents stay
  EXPECT_EQ(magnetic_group(5).magtype, 42);
  EXPECT_EQ(magnetic_group_table.size(), 1651u);
}

// ---------------------------------------------------------------------------

struct in_scratch_dir : fresh_table {
  // mkdtemp writes the final name into its argument, so the template has to be a writable array
  // and not a string literal. The old directory is saved before the change so that TearDown can
  // return to it.
  void SetUp() override {
    fresh_table::SetUp();
    old_ = std::filesystem::current_path();
    char tmpl[] = "/tmp/magnetic_bin_XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::current_path(dir_);
  }
  // The process leaves the scratch directory before it is removed; otherwise the current directory
  // would no longer exist for later tests.
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
    fresh_table::TearDown();
  }
  std::filesystem::path old_, dir_;
};

using BinaryCopy = in_scratch_dir;

TEST_F(BinaryCopy, RoundTripAndLayout) {
  {
    // The block ends the life of db, which deletes the text file and unsets PARDOVIN. What is read
    // back later can therefore come only from the binary copy.
    database_dir db(magnetic_data_text());
    read_magnetic_data();
    ASSERT_FALSE(err_magg) << err_magg_mess;
  }
  // These are copies by value, so they survive the deallocation below and serve as the reference
  // for the round trip.
  const auto points = point_op_table;
  const auto hex = point_op_hex_table;
  const auto groups = magnetic_group_table;
  write_magnetic_binary();
  ASSERT_FALSE(err_magg) << err_magg_mess;

  std::ifstream raw("magnetic_data.bin", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  // One point operator takes 58 bytes: a 4-byte number, 8 and 10 characters of text, and nine
  // 4-byte integers. The 48 + 24 operators fill 72 * 58 = 4176 bytes before the first group.
  ASSERT_GE(bytes.size(), 4176u);
  // Fields are packed without padding, so offsets such as 22 and 58 are not multiples of 4.
  // Copying the bytes avoids a misaligned integer read.
  auto int_at = [&](std::size_t off) {
    int32_t v;
    std::memcpy(&v, bytes.data() + off, 4);
    return v;
  };
  EXPECT_EQ(int_at(0), 1);
  EXPECT_EQ(std::string(bytes.data() + 4, 8), "op1     ");
  EXPECT_EQ(std::string(bytes.data() + 12, 10), "xyz1      ");
  EXPECT_EQ(int_at(22), 1);
  EXPECT_EQ(int_at(22 + 4), 0);
  EXPECT_EQ(int_at(58), 2);
  // The hexagonal table starts after 48 * 58 = 2784 bytes.
  EXPECT_EQ(int_at(2784), 1);  // the hexagonal entries start again from 1

  // Record sizes: 76 + 4 + 24 N + 4 + 16 L + 4 + sites (9 + 88 P), plus the
  // transformation and the OG block for type 4.
  std::size_t expected = 4176;
  for (const auto& g : groups) {
    std::size_t size = 76 + 4 + 24 * g.ops_bns.size() + 4 + 16 * g.lattice_bns.size() + 4;
    for (const auto& s : g.wyckoff) size += 9 + 88 * s.bns.size();
    if (g.magtype == 4) {
      // The 52 bytes are thirteen integers: the 3x3 matrix, the origin and its denominator. Groups
      // of other types write none of this, so a reader must know the type before it can find the
      // next record.
      size += 52 + 4 + 24 * g.ops_og.size() + 4 + 16 * g.lattice_og.size() + 4;
      for (const auto& s : g.wyckoff) size += 9 + 88 * s.og.size();
    }
    expected += size;
  }
  EXPECT_EQ(bytes.size(), expected);
  // P1 takes 76 + 4 + 24 + 4 + 48 + 4 + 9 + 88 = 257 bytes: group 2 follows.
  EXPECT_EQ(int_at(4176 + 72), 1);  // the type of group 1
  EXPECT_EQ(int_at(4176 + 257 + 4), 2);
  EXPECT_EQ(int_at(4176 + 257 + 72), 2);

  // Starting from a new table ensures that the comparisons below see what the binary reader stored
  // and not what the text reader left.
  deallocate_database();
  allocate_database();
  read_magnetic_binary();
  EXPECT_FALSE(err_magg);
  for (std::size_t n = 0; n < 48; ++n) {
    EXPECT_EQ(point_op_table[n].label, points[n].label) << n;
    EXPECT_EQ(point_op_table[n].matrix, points[n].matrix) << n;
  }
  EXPECT_EQ(point_op_hex_table[23].xyz, hex[23].xyz);
  // ASSERT ends the test at the first group that differs, which avoids up to 1651 reports when one
  // misread shifts all later records.
  for (std::size_t k = 0; k < groups.size(); ++k) ASSERT_EQ(magnetic_group_table[k], groups[k]) << "group " << k + 1;

  // On a full disk the copy written before stays whole, and nothing half
  // written is left beside it.
  const auto names = tess_test::names_in(".");
  {
    // The limit of 4000 bytes is below the 4176 of the point operators, so the write fails before
    // it reaches a group. The braces lift the limit before the checks run.
    const tess_test::file_size_limit full(4000);
    write_magnetic_binary();
  }
  EXPECT_TRUE(err_magg);
  EXPECT_NE(err_magg_mess.find("magnetic_data.bin was not written: File too large."), std::string::npos)
      << err_magg_mess;
  EXPECT_EQ(tess_test::file_text("magnetic_data.bin"), std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(tess_test::names_in("."), names);
}

TEST_F(BinaryCopy, MissingOrShortFilesAreReported) {
  allocate_database();
  // The fixture resets the table but not this flag, so it is cleared by hand before each read to
  // show that this very read sets it.
  err_magg = false;
  read_magnetic_binary();
  EXPECT_TRUE(err_magg);
  EXPECT_NE(err_magg_mess.find("magnetic_data.bin"), std::string::npos);

  // The 5000 bytes cover the 4176 of the point operators and leave 824, far too few for 1651
  // groups with a 76-byte header each. The temporary stream closes at the end of the statement, so
  // the file is complete on disk before the read.
  std::ofstream("magnetic_data.bin", std::ios::binary) << std::string(5000, '\0');
  err_magg = false;
  read_magnetic_binary();
  EXPECT_TRUE(err_magg);

  deallocate_database();
  err_magg = false;
  read_magnetic_binary();  // not allocated: refused, not a crash
  EXPECT_TRUE(err_magg);
}

// ---------------------------------------------------------------------------
// Groups from the database

// Every product of two operators is an operator of the group, modulo the
// lattice translations, with the product of their time inversions; and
// every moment matrix is the time inversion times det(R) R.
void expect_closed_group(const magnetic_space_group_type& g) {
  ASSERT_EQ(static_cast<int>(g.operators.size()), g.multiplicity);
  auto reduced = [](vec3f t) {
    // Brings each component into one cell, with a margin for rounding: -0.5 becomes 0.5, and
    // 0.99995 becomes -0.00005 instead of staying near 1, so it compares equal to 0.
    for (float& c : t.x) c -= std::floor(c + 1e-4f);
    return t;
  };
  for (int k = 0; k < g.multiplicity; ++k) {
    const auto& op = g.operators[static_cast<std::size_t>(k)];
    const auto& m = g.magnetic_operators[static_cast<std::size_t>(k)];
    mat3i expected = op.rotation;
    // For 2' along y, R is diag(-1,1,-1) with determinant 1 and time inversion -1, so f is -1 and
    // the moment matrix must be diag(1,-1,1).
    const int f = determ_a_i(op.rotation) * static_cast<int>(m.time_inversion);
    for (int32_t& v : expected.a) v *= f;
    EXPECT_EQ(m.rotation, expected) << g.bns_symbol << " operator " << k + 1;
  }
  for (const auto& a : g.operators) {
    // The rotations and the time inversions lie in two parallel arrays, so the position in one is
    // needed to look up the other.
    const auto ia = static_cast<std::size_t>(&a - g.operators.data());
    for (const auto& b : g.operators) {
      const auto ib = static_cast<std::size_t>(&b - g.operators.data());
      const mat3i r = a.rotation * b.rotation;
      // Applying b and then a gives the rotation A B and the translation A t_b + t_a; the order of
      // the factors matters.
      const vec3f t = reduced(a.rotation.as<float>() * b.translation + a.translation);
      const float p = g.magnetic_operators[ia].time_inversion * g.magnetic_operators[ib].time_inversion;
      bool found = false;
      for (std::size_t k = 0; k < g.operators.size() && !found; ++k) {
        const vec3f d = reduced(g.operators[k].translation) - t;
        found = g.operators[k].rotation == r && g.magnetic_operators[k].time_inversion == p &&
                std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]) < 1e-4f;
      }
      EXPECT_TRUE(found) << g.bns_symbol << ": product of operators " << ia + 1 << " and " << ib + 1;
    }
  }
}

using GroupFromDatabase = fresh_table;

TEST_F(GroupFromDatabase, HandGroupsAreClosedAndDescribed) {
  database_dir db(magnetic_data_text());
  struct row {
    const char* symbol;
    int number, type, multip, nlat, nalat, centred, nops;
    const char* point_group;
    const char* parent;
    int parent_number;
    const char* system;
  };
  const row rows[] = {
      {"1", 1, 1, 1, 1, 0, 0, 1, "1", "P1", 1, "Triclinic"},
      {"P11'", 2, 2, 2, 1, 0, 0, 2, "11'", "P1", 1, "Triclinic"},
      {"P_S1", 3, 4, 2, 1, 1, 0, 2, "11'", "P1", 1, "Triclinic"},
      {"P_2s1", 3, 4, 2, 1, 1, 0, 2, "11'", "P1", 1, "Triclinic"},  // the OG symbol
      {"P-1", 4, 1, 2, 1, 0, 2, 1, "-1", "P-1", 2, "Triclinic"},
      {"P-11'", 5, 2, 4, 1, 0, 2, 2, "-11'", "P-1", 2, "Triclinic"},
      {"6", 6, 3, 2, 1, 0, 0, 2, "-1'", "P-1", 2, "Triclinic"},
      {"P_S-1", 7, 4, 4, 1, 1, 2, 2, "-11'", "P-1", 2, "Triclinic"},
      {"P2_1'/c'", 8, 3, 4, 1, 0, 2, 2, "2'/m'", "P2_1/c", 14, "Monoclinic"},
      {"C2'", 9, 3, 4, 2, 0, 0, 2, "2'", "C2", 5, "Monoclinic"},
      {"1651", 1651, 1, 1, 1, 0, 0, 1, "1651", "F1651", 1651, "Cubic"},
  };
  // In each row the multiplicity is nops * nlat, doubled when centred is 2; C2' gives 2 * 2 = 4.
  // An anti-translation is already counted in nops, as in P_S1. Group 6 has centred 0 because its
  // inversion occurs only with time inversion.
  for (const row& r : rows) {
    SCOPED_TRACE(r.symbol);
    magnetic_space_group_type g;
    set_magnetic_space_group(r.symbol, "", g);
    ASSERT_FALSE(err_form) << err_form_mess;
    EXPECT_EQ(g.shubnikov_number, r.number);
    EXPECT_EQ(g.group_type, r.type);
    EXPECT_EQ(g.multiplicity, r.multip);
    EXPECT_EQ(g.centring_count, r.nlat);
    EXPECT_EQ(g.anticentring_count, r.nalat);
    EXPECT_EQ(g.centred, r.centred);
    EXPECT_EQ(g.reduced_op_count, r.nops);
    EXPECT_EQ(g.magnetic_point_group, r.point_group);
    EXPECT_EQ(g.parent_symbol, r.parent);
    EXPECT_EQ(g.parent_number, r.parent_number);
    // Group 1651 repeats the body of P1, so "Cubic" cannot have been derived from its operators.
    EXPECT_EQ(g.crystal_system, r.system);
    EXPECT_TRUE(g.standard_setting);
    EXPECT_EQ(g.operator_texts[0], "x,y,z");
    expect_closed_group(g);
  }
  EXPECT_FALSE(database_allocated);  // freed after each call
}

TEST_F(GroupFromDatabase, GreyGroupHoldsEveryOperatorWithAndWithoutTimeInversion) {
  database_dir db(magnetic_data_text());
  magnetic_space_group_type g;
  set_magnetic_space_group("P-11'", "a,b,c;0,0,0", g);
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_TRUE(g.anticentring_vectors.empty());
  for (std::size_t i = 0; i < g.operators.size(); ++i) {
    // Exactly one partner rules out both a missing primed copy and a duplicate: the four operators
    // are 1, -1, 1' and -1'.
    int partners = 0;
    for (std::size_t j = 0; j < g.operators.size(); ++j)
      partners += g.operators[j] == g.operators[i] &&
                  g.magnetic_operators[j].time_inversion == -g.magnetic_operators[i].time_inversion;
    EXPECT_EQ(partners, 1) << "operator " << i + 1;
  }
  EXPECT_EQ(g.centre_text, "Centrosymmetric, -1@the origin ");
}

TEST_F(GroupFromDatabase, CentringCopiesAndAntiTranslations) {
  database_dir db(magnetic_data_text());
  magnetic_space_group_type g;
  set_magnetic_space_group("C2'", "", g);
  ASSERT_EQ(g.multiplicity, 4);
  EXPECT_EQ(g.centring_vectors[1], (vec3f{{0.5f, 0.5f, 0.0f}}));
  // The centring copies follow the two listed operators in the same order, so index 3 is 2' moved
  // by (1/2,1/2,0) and index 2 is the moved identity.
  EXPECT_EQ(g.operators[3].translation, (vec3f{{0.5f, 0.5f, 0.0f}}));
  EXPECT_EQ(g.operator_texts[2], "x+1/2,y+1/2,z");
  EXPECT_EQ(g.moment_texts[1], "u,-v,w");
  EXPECT_EQ(g.lattice_type, "C");

  set_magnetic_space_group("P_S-1", "", g);
  ASSERT_EQ(g.anticentring_count, 1);  // 1' only: -1' is no translation
  EXPECT_EQ(g.anticentring_vectors[0], (vec3f{{0.0f, 0.0f, 0.5f}}));
  EXPECT_EQ(g.lattice_type, "P_S");
  EXPECT_EQ(g.centre_text, "Centrosymmetric, -1@the origin ");
}

TEST_F(GroupFromDatabase, ParentTextsSettingsAndFailures) {
  database_dir db(magnetic_data_text());
  magnetic_space_group_type g;
  magnetic_group_request req;
  req.parent = "P2_1/c 14 a,b,2c;0,0,0";
  set_magnetic_space_group("8", " ", g, req);
  EXPECT_EQ(g.parent_symbol, "P2_1/c");
  EXPECT_EQ(g.parent_number, 14);
  EXPECT_EQ(g.transform_from_parent, "a,b,2c;0,0,0");
  // Without a number the second word is the transformation. The parent number must then fall to 0
  // and not keep the 14 from the call before.
  req.parent = "Pnma a,b,c;0,0,0";
  set_magnetic_space_group("8", "", g, req);
  EXPECT_EQ(g.parent_number, 0);
  EXPECT_EQ(g.transform_from_parent, "a,b,c;0,0,0");

  set_magnetic_space_group("P2_1'/c'", "a,b,2c;0,0,0", g);
  EXPECT_FALSE(err_form);
  EXPECT_FALSE(err_symm) << err_symm_mess;
  EXPECT_FALSE(g.standard_setting);
  EXPECT_EQ(g.multiplicity, 8);  // the doubled cell holds twice the operators

  struct bad {
    const char* symbol;
    const char* message;
  };
  for (const bad& b : {bad{"0", " => The number of the Shubnikov group:    0 is illegal!"},
                       bad{"1652", " => The number of the Shubnikov group: 1652 is illegal!"},
                       bad{"Pnma'", " => The BNS symbol: Pnma' is illegal! "},
                       bad{" P-1", " => The BNS symbol:  P-1 is illegal! "}}) {
    // g still holds the eight operators built above, so a multiplicity of 0 shows that a failed
    // call clears the old group. Numbers are printed four wide, and a leading blank is kept as
    // part of the symbol.
    set_magnetic_space_group(b.symbol, "", g);
    EXPECT_TRUE(err_form) << b.symbol;
    EXPECT_EQ(err_form_mess, b.message);
    EXPECT_EQ(g.multiplicity, 0);
  }
  // The reset drops the parent text, so this call differs from a plain one only in keeping the
  // table, which TearDown then frees.
  req = {};
  req.keep_database = true;
  set_magnetic_space_group("3", "", g, req);
  EXPECT_TRUE(database_allocated);
}

TEST_F(GroupFromDatabase, MissingDatabaseIsReportedThroughErrForm) {
  unsetenv("PARDOVIN");
  magnetic_space_group_type g;
  set_magnetic_space_group("1", "", g);
  EXPECT_TRUE(err_form);
  // The reader reports through err_magg, but callers of the group builder look at err_form, so the
  // cause has to be carried over into that message.
  EXPECT_NE(err_form_mess.find("PARDOVIN"), std::string::npos);
  EXPECT_FALSE(database_allocated);
}

}  // namespace
