// Phases of CIF and PCR files: counts, names, line ranges and the failures.
#include <gtest/gtest.h>

#include "formats_test_util.hpp"
#include "vorx/formats/io_formats.hpp"

namespace vorx {
namespace {

// n lines, the given ones replaced.
std::string numbered_file(int n, const std::vector<std::pair<int, std::string>>& at) {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    std::string l = "filler line";
    // There is no break after a match, so if a line number appears twice the later entry wins;
    // numbers beyond n are never written.
    for (const auto& [k, t] : at)
      if (k == i) l = t;
    s += l + "\n";
  }
  return s;
}

// get_phases_file gets arrays already sized for five phases. A range holds the first and last
// line, counted from 1 and both included.
struct phases {
  int32_t n = 0;
  std::vector<std::string> names = std::vector<std::string>(5);
  std::vector<std::array<int32_t, 2>> ranges = std::vector<std::array<int32_t, 2>>(5);
};

phases list_of(const std::string& name, const std::string& text) {
  const std::string path = test::write_scratch(name, text);
  phases p;
  get_phases_file(path, p.n, p.names, p.ranges);
  std::remove(path.c_str());
  return p;
}

TEST(Phases, CifDataBlocks) {
  // Neither the global blocks, the capitalised DATA_X nor the commented line opens a phase, so a
  // runs from 5 to 39, just before data_b, and b to the last line.
  const phases p = list_of("ph.cif", numbered_file(60, {{2, "data_global"}, {5, "data_a"}, {12, "DATA_X"},
                                                        {13, "#data_x"}, {14, "data_global_info"},
                                                        {40, "   data_b  "}}));
  EXPECT_FALSE(err_form) << err_form_mess;
  ASSERT_EQ(p.n, 2);
  EXPECT_EQ(p.names[0], "a");
  EXPECT_EQ(p.names[1], "b");
  EXPECT_EQ(p.ranges[0], (std::array<int32_t, 2>{5, 39}));
  EXPECT_EQ(p.ranges[1], (std::array<int32_t, 2>{40, 60}));
  // A CIF without blocks is zero phases and no error, and the extension matches in mixed case.
  EXPECT_EQ(list_of("none.Cif", "no blocks\n").n, 0);
  EXPECT_FALSE(err_form);
}

TEST(Phases, PcrGroups) {
  const std::vector<std::pair<int, std::string>> marks = {
      {1, "COMM two phases"}, {2, "!Job Npr Nph Nba"}, {3, "   1   5   2   0   0"},
      {28, "!  Data for PHASE number:   1"}, {29, "!-------"}, {30, "Iron oxide"},
      {78, "!  Data for PHASE number:   2"}, {80, "Hematite"}};
  phases p = list_of("ph.pcr", numbered_file(120, marks));
  EXPECT_FALSE(err_form) << err_form_mess;
  ASSERT_EQ(p.n, 2);
  EXPECT_EQ(p.names[0], "Iron oxide");
  EXPECT_EQ(p.names[1], "filler line");  // line 79 follows the heading
  // The comment on 29 is passed over, so the phase starts at its name on 30. It ends on 78, the
  // next heading itself, and phase 2 starts right after at 79.
  EXPECT_EQ(p.ranges[0], (std::array<int32_t, 2>{30, 78}));
  EXPECT_EQ(p.ranges[1], (std::array<int32_t, 2>{79, 120}));

  auto three = marks;
  // Three phases are announced but two headings exist: the call fails, yet the announced count and
  // the ranges already found are left in place.
  three[2].second = "   1   5   3   0   0";
  p = list_of("ph3.pcr", numbered_file(120, three));
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess, " Locating Phases failed in this PCR. Please, check it!");
  EXPECT_EQ(p.n, 3);
  EXPECT_EQ(p.ranges[1][0], 79);

  // The multi-pattern form: the number after the "!Nph" line.
  p = list_of("multi.pcr", numbered_file(50, {{2, "NPATT 2 1 1"}, {4, "!Nph Dum"}, {5, "1 0"},
                                               {10, "Data for PHASE 1"}, {11, "Silicon"}}));
  EXPECT_FALSE(err_form) << err_form_mess;
  ASSERT_EQ(p.n, 1);
  EXPECT_EQ(p.names[0], "Silicon");
  EXPECT_EQ(p.ranges[0], (std::array<int32_t, 2>{11, 50}));

  // No count line at all is a different failure from a count with missing headings.
  list_of("nophase.pcr", "title\n! only comments\n");
  EXPECT_EQ(err_form_mess, " No Phase information was found in this PCR file. Please, check it! ");
}

TEST(Phases, NamesAndMissingFiles) {
  phases p;
  get_phases_file("model", p.n, p.names, p.ranges);
  EXPECT_EQ(err_form_mess, "No extension was found in the name of the file!");
  get_phases_file("model.xyz", p.n, p.names, p.ranges);
  EXPECT_EQ(err_form_mess, "Extension for this file not valid!");
  // Trailing blanks of the name are cut, as the message shows.
  get_phases_file("no_dir/model.cif  ", p.n, p.names, p.ranges);
  EXPECT_EQ(err_form_mess, "No lines were read for no_dir/model.cif !!");
}

}  // namespace
}  // namespace vorx
