// Listings of a database group: the layout rules of the readable, the
// compact text and the record listings, on groups of the hand-written file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "magnetic_fixture.hpp"
#include "vorx/magnetic/magnetic_groups.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace vorx;

// Writes groups of a small hand-written database through the readable, compact text and record
// listings and compares the result piece by piece. The suite loads the global table once, and the
// tests only list from it. Each test gets a temporary file of its own; listed() opens a unit on
// it, runs the given writer, closes the unit and returns the lines read back. Listings called
// without a unit go to standard output and are captured there instead.
class DatabaseListing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    magnetic_test::database_dir db(magnetic_test::magnetic_data_text());
    read_magnetic_data();
  }
  static void TearDownTestSuite() { deallocate_database(); }
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so a database that did not load is
    // reported with its own message and not as wrong lines.
    ASSERT_FALSE(err_magg) << err_magg_mess;
    // mkstemp writes the chosen name over the X's, so the template must be a writable array. Only
    // the name is wanted: the descriptor is closed at once and the units replace the file.
    char tmpl[] = "/tmp/magnetic_list_XXXXXX";
    const int fd = mkstemp(tmpl);
    close(fd);
    path_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove(path_); }

  // The lines a listing writes on a unit of its own.
  template <class F>
  std::vector<std::string> listed(F&& write, unit_form form = unit_form::formatted) {
    int st = 0;
    const int32_t lun = open_free_unit(path_, {unit_action::write, unit_status::replace, form}, st);
    EXPECT_EQ(st, 0);
    write(lun);
    // Closed before the file is read, so that no line is still held back in the unit.
    close_unit(lun);
    std::vector<std::string> lines;
    std::ifstream in(path_);
    // An empty file gives an empty vector, which the singular-matrix check relies on.
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  std::string path_;
};

// s must not be longer than w: the difference is unsigned and would wrap to a huge count.
std::string pad(const std::string& s, std::size_t w) { return s + std::string(w - s.size(), ' '); }

// One list entry, 9 + width columns: the number right-aligned in three, the text right-aligned in
// width. A text longer than width would wrap the unsigned difference.
std::string entry(int n, const std::string& text, std::size_t width) {
  std::string num = std::to_string(n);
  return "   #" + std::string(3 - num.size(), ' ') + num + ": " + std::string(width - text.size(), ' ') + text;
}

TEST_F(DatabaseListing, ReadableDescriptionOnAUnit) {
  const auto lines = listed([](int32_t lun) { write_magnetic_data(8, lun); });
  // Operators share a line, here four entries of 9 + 25 columns and two blanks, while the two
  // symbols fill 34 columns each.
  const std::vector<std::string> head = {
      " ",
      "",
      " Group Ordering Number (BNS):    8",
      "         Magnetic Group type:    3",
      "      Magnetic Group Symbols: " + pad("BNS:" + pad("14.79", 12) + " P2_1'/c'", 34) +
          pad(" OG:" + pad("14.4.96", 12) + " P2_1'/c'", 34),
      "",
      "   " + std::string(25, '-') + " ",  // a dashed line of 29
      "   Common BNS-OG Description ",
      "   " + std::string(25, '-') + " ",
      "",
      "   Number of operators:   4",
      entry(1, "(1|0,0,0)", 25) + entry(2, "(2y|0,1/2,1/2)'", 25) + entry(3, "(-1|0,0,0)", 25) +
          entry(4, "(my|0,1/2,1/2)'", 25) + "  ",
      "  ",
      "  Number of lattice translations:   3",
  };
  // Guards the indexing below: three lattice lines, then the eight lines of the tail. The exact
  // count is asserted further down.
  ASSERT_GE(lines.size(), head.size() + 3 + 4 + 4);
  for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]) << "line " << i + 1;
  // One lattice translation per line with its components.
  EXPECT_EQ(lines[head.size()].size(), 57u);
  // Three components of six columns with their gaps take 28 columns, which after the first 29
  // gives the 57 checked above.
  EXPECT_EQ(lines[head.size()].substr(29), "      1.0000  0.0000  0.0000");
  EXPECT_EQ(lines[head.size() + 2].substr(29), "      0.0000  0.0000  1.0000");
  const std::vector<std::string> tail = {
      "  ",
      "  Number of Wyckoff positions:   1",
      "  ",
      "   Wyckoff site #  1:    4   4e",
      "   #  1: (x,y,z;u,v,w)",
      "   #  2: (-x,y+1/2,-z+1/2;u,-v,w)",
      "   #  3: (-x,-y,-z;u,v,w)",
      "   #  4: (x,-y+1/2,z+1/2;u,-v,w)",
  };
  ASSERT_EQ(lines.size(), head.size() + 3 + tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) EXPECT_EQ(lines[head.size() + 3 + i], tail[i]) << "tail " << i + 1;
}

TEST_F(DatabaseListing, TypeFourChoicesAndSettings) {
  // Without a choice: BNS positions, then the OG operators and lattice.
  auto lines = listed([](int32_t lun) { write_magnetic_data(3, lun); });
  // Captures lines by reference, so it searches whichever listing was assigned last. It compares
  // whole lines, leading and trailing blanks included.
  auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
  EXPECT_TRUE(has("       OG-BNS transformation: (0,0,0; a,b,2c)"));
  EXPECT_TRUE(has("   Number of BNS operators:   2"));
  EXPECT_TRUE(has("  Number of BNS Wyckoff positions:   1"));
  EXPECT_TRUE(has("   Opechowski-Guccione Description "));
  EXPECT_TRUE(has("  Number of OG lattice translations:   4"));
  EXPECT_FALSE(has("  Number of OG Wyckoff positions:   1"));
  EXPECT_EQ(lines.back(), "  ");

  // Here {} stands for no setting at all, unlike the magnetic_listing_setting{} at the end of this
  // test, whose matrix cannot be inverted.
  lines = listed([](int32_t lun) { write_magnetic_data(3, lun, {}, "OG"); });
  EXPECT_FALSE(has("  Number of BNS Wyckoff positions:   1"));
  EXPECT_TRUE(has("  Number of OG Wyckoff positions:   1"));
  // The BNS c axis is two OG ones, so z+1/2 in BNS becomes 2 x 1/2 = 1 here and is not reduced to
  // 0.
  EXPECT_TRUE(has(entry(2, "(x,y,z+1;-u,-v,-w)", 35)));

  // Doubled axes: the constant parts halve.
  magnetic_listing_setting doubled{mat3f::identity(), {}, true};
  // Off the diagonal there are only zeros, so this gives twice the identity: the 1/2 along c
  // becomes 1/4 along 2c.
  for (float& v : doubled.setting_mat.a) v *= 2.0f;
  lines = listed([&](int32_t lun) { write_magnetic_data(3, lun, doubled); });
  EXPECT_TRUE(has("   The operators are transformed from the standard setting to: (2a,2b,2c; 0,0,0)"));
  EXPECT_TRUE(has("   #  2: (x,y,z+1/4;-u,-v,-w)"));
  EXPECT_FALSE(has("   Number of BNS operators:   2"));
  // Read as the way back, 0.5 rounds to 1: the identity, and t doubles.
  doubled.forward_setting = false;
  // The heading now reads like the standard setting; only the position line shows that the matrix
  // was applied.
  lines = listed([&](int32_t lun) { write_magnetic_data(3, lun, doubled); });
  EXPECT_TRUE(has("   The operators are transformed from the standard setting to: (a,b,c; 0,0,0)"));
  EXPECT_TRUE(has("   #  2: (x,y,z;-u,-v,-w)"));  // 2 x 1/2 reduced into [0,1)

  // A singular matrix writes only its message, on standard output.
  testing::internal::CaptureStdout();
  lines = listed([](int32_t lun) { write_magnetic_data(3, lun, magnetic_listing_setting{}); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " => Inversion Matrix Failed in: write_magnetic_data!\n");
  EXPECT_TRUE(lines.empty());
}

TEST_F(DatabaseListing, StandardOutputPacksTheLists) {
  testing::internal::CaptureStdout();
  write_magnetic_data(9);
  const std::string out = testing::internal::GetCapturedStdout();
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Takes only text that ends in a newline; anything after the last one is dropped.
  for (std::size_t e; (e = out.find('\n', start)) != std::string::npos; start = e + 1)
    lines.push_back(out.substr(start, e - start));
  ASSERT_GE(lines.size(), 4u);
  const std::string& positions = lines.back();
  EXPECT_EQ(positions, entry(1, "(x,y,z;u,v,w)", 35) + entry(2, "(-x,y,-z;u,-v,w)", 35));
  const std::string& lattice = lines[lines.size() - 6];
  // On a unit each lattice translation has its own line; here four of 9 + 20 columns are packed
  // into one.
  EXPECT_EQ(lattice.size(), 4u * 29u + 2u) << lattice;  // four entries and the "  " of the next line
}

TEST_F(DatabaseListing, CompactTextAndRecords) {
  const auto lines = listed([](int32_t lun) { write_magnetic_data_ascii(3, lun); });
  const std::vector<std::string> want_head = {
      "Group Number:    3 " + pad("BNS:1.3 P_S1", 34) + "  OG:1.2.3 P_2s1",
      "Group Type:    4",
      "(0,0,0; a,b,2c)",
      "# Operators:   2",
      "(1|0,0,0)",
      "(1|0,0,1/2)'",
      "# Lattice vectors:   3",
  };
  ASSERT_GE(lines.size(), 26u);
  for (std::size_t i = 0; i < want_head.size(); ++i) EXPECT_EQ(lines[i], want_head[i]) << i + 1;
  const std::vector<std::string> want_rest = {
      "# Wyckoff sites:   1",   "Wyckoff site #  1:    2   2a", "(x,y,z;u,v,w)", "(x,y,z+1/2;-u,-v,-w)",
      "# Operators (OG) :   2", "(1|0,0,0)",                    "(1|0,0,1)'",    "# Lattice vectors (OG):   4",
  };
  // Seven head lines and three lattice vectors, which are not compared, come first, so this block
  // starts at index 10.
  for (std::size_t i = 0; i < want_rest.size(); ++i) EXPECT_EQ(lines[10 + i], want_rest[i]) << 11 + i;
  // The block above ends at index 17 and the four OG lattice vectors take 18 to 21. Two positions
  // after the site line bring the total to 26.
  EXPECT_EQ(lines[22], "# Wyckoff sites (OG):   1");
  EXPECT_EQ(lines[23], "Wyckoff site #  1:    2   2a");
  EXPECT_EQ(lines.back(), "(x,y,z+1;-u,-v,-w)");
  EXPECT_EQ(lines.size(), 26u);

  // Records: number, type, two symbols, transformation, then the lists.
  int st = 0;
  const int32_t lun = open_free_unit(path_, {unit_action::write, unit_status::replace, unit_form::unformatted}, st);
  write_magnetic_data_binary(1, lun);
  close_unit(lun);
  const int32_t in = open_free_unit(path_, {unit_action::read, unit_status::old, unit_form::unformatted}, st);
  std::vector<std::vector<unsigned char>> recs;
  // A non-zero status ends the loop, so a record that cannot be read shows up as a wrong count
  // below.
  for (std::vector<unsigned char> r; read_unformatted(in, r) == 0;) recs.push_back(r);
  close_unit(in);
  // P1: 4 heads, count + 1 operator, count + 3 lattice vectors, count, site, 1 position.
  ASSERT_EQ(recs.size(), 4u + 2u + 4u + 3u);
  EXPECT_EQ(recs[2].size(), 34u);
  // "BNS:", twelve columns and " P1" make 19 characters; blanks fill the record to 34.
  EXPECT_EQ(std::string(recs[2].begin(), recs[2].end()), pad("BNS:" + pad("1.1", 12) + " P1", 34));
  // Index 11 is the site record, after four heads, two operator records, four lattice records and
  // the site count; index 12 is its one position.
  EXPECT_EQ(recs[11].size(), 9u);
  EXPECT_EQ(recs[12].size(), 35u);
}

}  // namespace
