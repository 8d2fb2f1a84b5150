// Keyword readers over arrays of lines.
#include <gtest/gtest.h>

#include "vorx/text_math/string_utilities.hpp"

using namespace vorx;

TEST(KeywordReaders, ReadKeyStr) {
  struct row {
    std::vector<std::string> lines;
    const char* key;
    char comment;
    int32_t first, last;
    const char* want;
    int32_t line_after;
  };
  const row rows[] = {
      {{"title  My Phase", "!cell 1 2 3", "Cell 5.0 6.0 7.0 90 90 90"}, "cell", ' ', 1, 3, "5.0 6.0 7.0 90 90 90", 3},
      {{"# cell 1 1 1", "cell 2 2 2"}, "cell", '#', 1, 2, "2 2 2", 2},
      {{"# cell 1 1 1", "cell 2 2 2"}, "cell", ' ', 1, 2, "2 2 2", 2},  // not the first word
      {{"supercell 2 2 2"}, "cell", ' ', 1, 1, "", 1},       // the keyword must begin the word
      {{"cells 4 4"}, "cell", ' ', 1, 1, "4 4", 1},          // the whole longer word goes
      {{"SPGR P 21/c"}, "spgr", ' ', 1, 1, "P 21/c", 1},     // letter case as in the file
      {{"atom cell 1"}, "cell", ' ', 1, 1, "", 1},
      {{"TITLE cell and spgr", "file cell.hkl", "  cell 4 4 4"}, "cell", ' ', 1, 3, "4 4 4", 3},
      {{"x", "   cell   9 "}, "cell", ' ', 1, 99, "9", 2},     // the last line is bounded by the array
      {{"cell 1", "cell 2"}, "cell", ' ', 2, 2, "2", 2},
      {{"cell 1"}, "cell", ' ', 2, 1, "", 2},                 // first beyond last: nothing searched
      {{"cell"}, "cell", ' ', 1, 1, "", 1},                   // the keyword alone still moves the line
      {{"", "   ", "cell 3"}, "CELL", ' ', 1, 3, "3", 3},
      {{"cell 3"}, "cell x", ' ', 1, 1, "", 1},               // a keyword with a blank needs it
      {{"cell xyz 3"}, "cell x", ' ', 1, 1, "xyz 3", 1},      // and removes only up to the blank
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.lines.back() + " / " + r.key);
    int32_t first = r.first;
    std::string text = "old";
    read_key_str(r.lines, first, r.last, r.key, text, r.comment);
    EXPECT_EQ(text, r.want);
    EXPECT_EQ(first, r.line_after);
  }
}

TEST(KeywordReaders, ReadKeyStrval) {
  const std::vector<std::string> lines{"lambda 1.5418 2", "title none"};
  int32_t first = 1;
  std::string text;
  float v[3] = {9, 9, 9};
  int32_t iv[3] = {9, 9, 9};
  int32_t n = -1;
  read_key_strval(lines, first, 2, "LAMBDA", text, v, iv, n);
  EXPECT_EQ(text, "1.5418 2");
  ASSERT_EQ(n, 2);
  EXPECT_FLOAT_EQ(v[0], 1.5418f);
  EXPECT_EQ(iv[0], 1);
  EXPECT_EQ(iv[1], 2);
  EXPECT_EQ(v[2], 0.0f);

  first = 1;
  read_key_strval(lines, first, 2, "title", text, v, iv, n);
  EXPECT_EQ(text, "none");
  EXPECT_EQ(first, 2);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(err_string);  // the conversion's own report
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(iv[0], 0);

  // Without the numeric outputs nothing is converted.
  first = 1;
  init_err_string();
  read_key_strval(lines, first, 2, "title", text);
  EXPECT_EQ(text, "none");
  EXPECT_FALSE(err_string);
}

TEST(KeywordReaders, ReadKeyValue) {
  const std::vector<std::string> lines{"TRANS B,A,-c;1/2,0,0", "cell 5 6 7", "Range 1E2 -3"};
  float v[6];
  int32_t iv[6];
  int32_t n = -1;
  std::string text;
  int32_t first = 1;
  read_key_value(lines, first, 3, "trans", v, iv, n, ' ', &text);
  EXPECT_EQ(text, "b,a,-c;1/2,0,0");
  EXPECT_TRUE(err_string);
  EXPECT_EQ(err_string_mess, "The variable cannot be computed as a number in GETNUM ");
  EXPECT_EQ(first, 1);  // not moved to the failing line

  first = 1;
  read_key_value(lines, first, 3, "range", v, iv, n, ' ', &text);
  EXPECT_FALSE(err_string);
  EXPECT_EQ(first, 3);
  ASSERT_EQ(n, 2);
  EXPECT_FLOAT_EQ(v[0], 100.0f);
  EXPECT_FLOAT_EQ(v[1], -3.0f);

  first = 3;
  read_key_value(lines, first, 2, "cell", v, iv, n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(first, 3);
  for (float x : v) EXPECT_EQ(x, 0.0f);
  for (int32_t x : iv) EXPECT_EQ(x, 0);
}

TEST(KeywordReaders, ReadKeyValuestd) {
  const std::vector<std::string> lines{"cell", "CELL 5.431(2) 90"};
  float v[6], s[6];
  int32_t n = -1;
  int32_t first = 1;
  read_key_valuestd(lines, first, 2, "cell", v, s, n);
  EXPECT_TRUE(err_string);
  EXPECT_EQ(err_string_mess, "Blank line");
  EXPECT_EQ(first, 1);

  first = 2;
  read_key_valuestd(lines, first, 2, "cell", v, s, n);
  EXPECT_FALSE(err_string);
  ASSERT_EQ(n, 2);
  EXPECT_FLOAT_EQ(v[0], 5.431f);
  EXPECT_FLOAT_EQ(s[0], 0.002f);
  EXPECT_FLOAT_EQ(v[1], 90.0f);
  EXPECT_EQ(s[1], 0.0f);
}
