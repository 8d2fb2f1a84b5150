// Reflection conditions found by trial for groups whose conditions the
// International Tables list (centrings, glides, screw axes of every order),
// the report as lines and on a unit, and the reflection-list table with its
// extremes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "refl_test_support.hpp"
#include "tests/scratch_dir.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {
namespace {

using namespace refl_test;

// Blank lines stay in the result as empty strings, so a test can compare a report's spacing by
// position. A final newline adds no extra entry, and a file that can't be opened gives an empty
// vector rather than an error.
std::vector<std::string> file_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> v;
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// Opens the file with status replace, so text left by an earlier run can't be read back as fresh
// output. The unit is closed before the file is read, because lines still buffered on it would
// otherwise be absent. The check on `u` is an EXPECT, as a gtest ASSERT can't be used in a
// function that returns a value.
template <class Writer>
std::vector<std::string> on_unit(const std::string& name, Writer&& write) {
  const std::string path = tess_test::scratch_dir() + "/" + name;
  int iostat = 0;
  const int32_t u = open_free_unit(path, {unit_action::write, unit_status::replace}, iostat);
  EXPECT_GT(u, 0);
  write(u);
  close_unit(u);
  return file_lines(path);
}

// The prefix of five blanks and '#' is six characters long, so the number sits in columns 6 and 7:
// "     #12: (  h  0  l)" gives 12. Headings and blank lines fail the prefix test, and a number
// printed twice counts once in the set.
std::set<int> numbers_found(const std::vector<std::string>& lines) {
  std::set<int> n;
  for (const auto& l : lines)
    if (l.rfind("     #", 0) == 0) n.insert(std::stoi(l.substr(6, 2)));
  return n;
}

// The array index runs one behind the printed number: entry 0 is the C-face text that the next
// test expects as number 1 for C 2/c, and entry 57 belongs to number 58.
TEST(RefConditions, TextsAreEightyCharactersEach) {
  init_ref_cond();
  for (const auto& t : hkl_ref_conditions) EXPECT_EQ(t.size(), 80u);
  EXPECT_EQ(hkl_ref_conditions[0].substr(0, 40), "(h k l)    h+k=2n : xy0 centred face (C)");
  // The literal fills the whole 80 columns, so a text cut short by even one character fails here.
  EXPECT_EQ(std::string(hkl_ref_conditions[32]).substr(0, 80),
            "(  h  k  k)  2k+h=4n : (01-1) glide plane with +-a/4 + b/4 +- c/4 translation(d)");
  EXPECT_EQ(hkl_ref_conditions[57].find("(65)"), 67u);
}

// Whole sets are compared, so a condition reported in excess fails a row just as a missing one
// does. A new row therefore needs the complete list of numbers for its group, including those that
// follow from a centring or a glide.
TEST(RefConditions, ConditionsOfKnownGroups) {
  struct row { const char* symbol; std::set<int> found; };
  // A centring forbids whole zones and rows as well, so those show too.
  const row rows[] = {
      {"P 1", {}},
      {"F m -3 m", {1, 2, 3, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 40, 41, 44, 45, 48, 49}},
      {"I 2 2 2", {4, 9, 13, 17, 25, 26, 27, 40, 44, 48}},  // (h h l): 2h + l odd
      {"R -3 m", {6, 53, 54}},
      {"C 2/c", {1, 7, 11, 12, 13, 17, 40, 44, 48}},
      {"P 21/c", {12, 44, 48}},
      {"P 21 21 21", {40, 44, 48}},
      {"P n m a", {9, 15, 40, 44, 48}},
      {"F d d d:2", {1, 2, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 40, 44, 48}},
      {"P 42", {49}},  // a tetragonal 00l row shows 49, never 48
      {"P 4 c c", {8, 12, 25, 28, 30, 49}},
      {"P 21 3", {40, 41, 44, 45, 48, 49}},
      {"P 41 3 2", {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51}},
      {"P 61", {52, 53, 54, 55, 56, 57, 58}},
      {"P 62", {53, 54, 55, 56}},
      {"P 63", {52}},
      {"P 31", {53, 54}},  // trigonal: the six-fold lines are not examined
      {"P 3 1 c", {22, 23, 24, 25, 52}},
      {"P -3 c 1", {19, 20, 21, 52}},
  };
  // The trace names the group in a failure message, since the rows share the same assertions.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.symbol);
    const space_group_type g = group(r.symbol);
    int32_t n = 0;
    std::vector<std::string> lines;
    search_extinctions_file(g, n, lines);
    ASSERT_EQ(n, static_cast<int32_t>(lines.size()));
    // A section takes at least five lines: blank, title, dashes, blank and one entry, as the
    // layout test below shows. Three sections make 15.
    EXPECT_GE(n, 15);
    EXPECT_LE(n, 70);
    for (const auto& l : lines) EXPECT_LE(l.size(), 90u);
    EXPECT_EQ(numbers_found(lines), r.found);
  }
}

// The c glide gives l=2n on h0l (#12) and the 21 axis gives k=2n on 0k0 (#44). The row 00l lies
// inside the h0l zone and inherits l=2n, so #48 is listed although P 21/c has no screw axis along
// c.
TEST(RefConditions, ReportLayout) {
  const space_group_type g = group("P 21/c");
  int32_t n = 0;
  std::vector<std::string> lines;
  search_extinctions_file(g, n, lines);
  const std::vector<std::string> want = {
      "",
      "  >>> Integral reflections conditions for centred lattices:",
      " " + std::string(58, '-'),
      "",
      "      =====>>> no general reflection condition",
      "",
      "  >>> Zonal reflections conditions for glide planes:",
      " " + std::string(51, '-'),
      "",
      "     #12: (  h  0  l)     l=2n : (010) glide plane with c/2 translation (c)",
      "",
      "  >>> Serial reflections conditions for screw axes:",
      " " + std::string(51, '-'),
      "",
      "     #44: (0 k 0)      k=2n : screw axis // [010] with  b/2 translation (21)",
      "     #48: (0 0 l)      l=2n : screw axis // [00l] with  c/2 translation (21)",
  };
  EXPECT_EQ(lines, want);
  // On a unit the condition lines keep their 90 columns.
  const auto written = on_unit("extinctions_p21c.txt", [&](int32_t u) { search_extinctions_iunit(g, u); });
  ASSERT_EQ(written.size(), want.size());
  // Index 9 is the #12 line. Its padding is checked here, because the comparison below trims
  // trailing blanks and would not notice a change of width.
  EXPECT_EQ(written[9].size(), 90u);
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(std::string(trim_right(written[i])), want[i]);
}

// F m -3 m has conditions in all three sections, so silence can't come from having nothing to
// report. The second argument, the unit, is left out on purpose.
TEST(RefConditions, SectionsWithoutAUnitWriteNothing) {
  const space_group_type g = group("F m -3 m");
  testing::internal::CaptureStdout();
  integral_conditions(g);
  glide_planes_conditions(g);
  screw_axis_conditions(g);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(RefConditions, NoScratchFileInTheWorkingDirectory) {
  // A user's file that happens to bear the old scratch name survives. The
  // test works in the build's scratch directory, whatever it was started in.
  char* here = ::getcwd(nullptr, 0);
  // With a null buffer the C library allocates the path itself, which is why it is released with
  // free at the end.
  ASSERT_NE(here, nullptr);
  ASSERT_EQ(::chdir(tess_test::scratch_dir().c_str()), 0);
  {
    // The relative name resolves inside the scratch directory only after the chdir above. The
    // inner block closes the stream, so the text is on disk before the search runs.
    std::ofstream f("search_extin_xyx.tmp");
    f << "my data\n";
  }
  int32_t n = 0;
  std::vector<std::string> lines;
  search_extinctions_file(group("I a -3 d"), n, lines);
  EXPECT_GT(n, 15);
  EXPECT_EQ(file_lines("search_extin_xyx.tmp"), (std::vector<std::string>{"my data"}));
  std::remove("search_extin_xyx.tmp");
  // The working directory belongs to the whole process, so it is put back for the tests that run
  // afterwards.
  EXPECT_EQ(::chdir(here), 0);
  std::free(here);
}

// The list has room for three reflections but nref says two. The third has indices of 99 and -99,
// which would show up in the extremes at once if the writer went by the storage size instead of
// nref.
reflection_list_type two_reflections_three_stored() {
  reflection_list_type list;
  init_reflist(list, 3);
  list.reflection(1) = {{{1, -2, 3}}, 4, 10.5f, 10.0f, 0.5f, 0.25f};
  list.reflection(2).h = {{-12, 0, 7}};
  list.reflection(2).mult = 2;
  list.reflection(2).s = 0.5f;
  list.reflection(3).h = {{99, 99, -99}};  // held but not in the list
  list.nref = 2;
  return list;
}

// The extremes are taken per index, not per reflection: from (1 -2 3) and (-12 0 7) the maxima are
// 1, 0, 7 and the minima -12, -2, 3. Delta is 10.5 - 10.0 = 0.5. Lines are compared untrimmed, so
// a line holding one blank differs from an empty one.
TEST(WriteReflistInfo, TableCountAndExtremesOfTheListedReflections) {
  const auto list = two_reflections_three_stored();
  const auto lines = on_unit("reflist_nuc.txt", [&](int32_t u) { write_reflist_info(list, u, "NUCLEAR"); });
  const std::vector<std::string> want = {
      "",
      "",
      "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NEUTRONS)",
      "    ===================================================",
      "",
      "   H   K   L   Mult  SinTh/Lda    |Fobs|      SFobs        |Fc|       Delta",
      "",
      "   1  -2   3    4     0.25000    10.50000     0.50000    10.00000     0.50000",
      " -12   0   7    2     0.50000     0.00000     0.00000     0.00000     0.00000",
      " ",
      " ",
      " => Number of Reflections:      2",
      " => H_max:    1    K_max:    0    L_max:    7",
      " => H_min:  -12    K_min:   -2    L_min:    3",
      " ",
  };
  EXPECT_EQ(lines, want);
}

// The neutron title needs the mode to begin with "NUC" or "nuc" exactly. Mixed case, a leading
// blank or a shorter word falls back to the X-ray title, and so does no mode at all, which also
// drops the two blank lines at the top.
TEST(WriteReflistInfo, TitlesAndTheEmptyList) {
  struct row { std::optional<std::string_view> mode; bool blank_lines; bool neutrons; };
  const row rows[] = {{std::nullopt, false, false}, {"nuc", true, true},  {"X-ray", true, false},
                      {" NUC", true, false},       {"Nuc", true, false}, {"NU", true, false}};
  reflection_list_type empty;
  for (const auto& r : rows) {
    const auto lines = on_unit("reflist_title.txt", [&](int32_t u) { write_reflist_info(empty, u, r.mode); });
    // Index of the title line; the positions below are counted from it.
    const std::size_t t = r.blank_lines ? 2 : 0;
    ASSERT_GT(lines.size(), t + 1);
    if (r.blank_lines) {
      EXPECT_EQ(lines[0] + lines[1], "");
    }
    EXPECT_EQ(lines[t], r.neutrons ? "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NEUTRONS)"
                                   : "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)");
    // No reflection line; the start values of the extremes do not fit.
    ASSERT_EQ(lines.size(), t + 2 + 3 + 2 + 4);
    EXPECT_EQ(lines[t + 7], " => Number of Reflections:      0");
    EXPECT_EQ(lines[t + 8], " => H_max: ****    K_max: ****    L_max: ****");
    EXPECT_EQ(lines[t + 9], " => H_min: ****    K_min: ****    L_min: ****");
  }
}

}  // namespace
}  // namespace vorx
