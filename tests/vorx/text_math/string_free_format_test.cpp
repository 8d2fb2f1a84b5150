// The free-format line decoder and the column count of numeric formats.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/scratch_dir.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

using namespace vorx;

namespace {

std::string scratch(const std::string& name) { return tess_test::scratch_dir() + "/free_format_" + name; }

std::string write_file(const std::string& name, const std::string& bytes) {
  const std::string path = scratch(name);
  // Binary mode keeps each "\n" as one byte, and the temporary stream is closed at the end of this
  // statement, so the file is complete when its path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

}  // namespace

// Each row decodes a string given with unit 0. A field's width includes the blanks before it: in
// "INTER 1.0 2.5 3 0.5" the widths 5, 4, 4, 2 and 4 add up to the 19 columns of the line.
TEST(FreeFormat, GivenLines) {
  findfmt_state fs;
  struct row {
    const char* fields;
    const char* line;
    int32_t status;
    const char* format;  // when the status is 0
  };
  // A digit or letter A to E in the descriptor is a word with that maximum width, counted as in
  // hexadecimal, so "E" gives a14. Blanks before a word become a tr skip instead of widening it,
  // as in "7 name 2.5".
  const row rows[] = {
      {"5ffif", "INTER 1.0 2.5 3 0.5", 0, "(a5,f4.0,f4.0,i2,f4.0)"},
      {"5FFIF", "INTER   1.0 2.5 3 0.5", 0, "(a5,f6.0,f4.0,i2,f4.0)"},  // blanks belong to the next field
      {"iii", "12-3 4", 0, "(i2,i2,i2)"},                                 // a sign needs no separator
      {"f", "1.5E-03", 0, "(f7.0)"},
      {"f", "-1.5d+3", 0, "(f7.0)"},
      {"f", "1.5EE3", 4, nullptr},
      {"f", "1.5E", 0, "(f4.0)"},
      {"f", "1.2.3", 4, nullptr},
      {"f", "E5", 11, nullptr},
      {"i", "e5", 5, nullptr},
      {"f", "- 3", 12, nullptr},
      {"f", "1E- 3", 12, nullptr},
      {"f", "1E--3", 4, nullptr},
      {"f", "1E-+3", 4, nullptr},
      {"f", "1.5x", 7, nullptr},
      {"f", "x", 7, nullptr},
      {"i", "2.5", 3, nullptr},
      {"ifff", "1 2.0", 0, "(i1,f4.0,f1.0,f1.0)"},    // missing fields read as zero
      {"ff", "1 2 3", 0, "(f1.0,f2.0)"},              // extra numbers are ignored
      {"3i", "ABCDE 1", 10, nullptr},                 // the word is cut at its maximum
      {"3i", "ABC 1", 0, "(a3,i2)"},
      {"i9f", "7 name 2.5", 0, "(i1,tr1,a4,f4.0)"},
      {"ii9", "1 2", 0, "(i1,i2,tr1,a9)"},            // a word beyond the line reads blank
      {"9", "", 0, "(a9)"},
      {"i", "", 8, nullptr},                          // a numeric field with no column
      {"fx", "1.0 2.0", 6, nullptr},
      {"f f", "1.0 2.0", 6, nullptr},                 // a blank inside is no field
      {"E", "abcdefghijklmnopq", 0, "(a14)"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.fields) + " on '" + r.line + "'");
    // The decoder may rewrite the line it is given, so each row works on its own copy.
    std::string line = r.line, format;
    // The state is shared by all rows; without this reset the line count would run on and the
    // check for 1 below would fail.
    init_findfmt(fs);
    findfmt(fs, 0, line, r.fields, format);
    EXPECT_EQ(fs.ierr_fmt, r.status);
    if (r.format) {
      EXPECT_EQ(format, r.format);
    }
    // The line is counted even when its decoding fails.
    EXPECT_EQ(fs.line_nb, 1);
  }
}

// The format found for a line must read that same line back. The f4.0 descriptors return 2.5 and
// not 2 because a decimal point in the text overrides the zero decimals.
TEST(FreeFormat, FormatReadsTheFieldsBack) {
  findfmt_state fs;
  std::string line = "INTER 1.0 2.5 3 0.5", format;
  findfmt(fs, 0, line, "5ffif", format);
  ASSERT_EQ(fs.ierr_fmt, 0);
  std::string word;
  float a = 0, b = 0, c = 0;
  int32_t i = 0;
  // The targets must follow the descriptor in order and type: a word, two reals, an integer, a
  // real.
  ASSERT_EQ(read_fmt(format, line, {word, a, b, i, c}), 0);
  EXPECT_EQ(word, "INTER");
  EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_FLOAT_EQ(b, 2.5f);
  EXPECT_EQ(i, 3);
  EXPECT_FLOAT_EQ(c, 0.5f);

  line = "12-3 4";
  findfmt(fs, 0, line, "iii", format);
  int32_t x = 0, y = 0, z = 0;
  ASSERT_EQ(read_fmt(format, line, {x, y, z}), 0);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, -3);
  EXPECT_EQ(z, 4);

  line = "7\t-2";  // a tab opening a field becomes the blank that separates it
  findfmt(fs, 0, line, "ii", format);
  ASSERT_EQ(fs.ierr_fmt, 0);
  EXPECT_EQ(line, "7 -2");
  // The three columns of the second field are the blank, the sign and the digit.
  EXPECT_EQ(format, "(i1,i3)");
}

TEST(FreeFormat, DiagnosticPointsAtTheColumn) {
  findfmt_state fs;
  init_findfmt(fs, 41);
  std::string line = "  2.5", format;
  findfmt(fs, 0, line, "i", format);
  ASSERT_EQ(fs.ierr_fmt, 3);
  ASSERT_EQ(fs.mess_findfmt.nlines, 4);
  EXPECT_EQ(fs.mess_findfmt.txt[0], " FindFMT: integer field found real !");
  EXPECT_EQ(fs.mess_findfmt.txt[1], " '  2.5'");
  // The quoted line starts after a blank and an apostrophe, so column 4 sits at index 5 of both
  // texts.
  EXPECT_EQ(fs.mess_findfmt.txt[2], " ----^");  // under the point, column 4 of the line
  EXPECT_EQ(fs.mess_findfmt.txt[3], " => Please check your input file at line:     42 !");
  EXPECT_EQ(fs.mess_findfmt.txt[2].find('^'), fs.mess_findfmt.txt[1].find('.'));

  line = "x";
  findfmt(fs, 0, line, "f", format);
  ASSERT_EQ(fs.ierr_fmt, 7);
  EXPECT_EQ(fs.mess_findfmt.txt[2], "   ^----");  // column 1 has its own caret

  line = "1.0";
  // A descriptor made only of blanks holds no field; the failure belongs to no column of the line.
  findfmt(fs, 0, line, "   ", format);
  EXPECT_EQ(fs.ierr_fmt, 1);
  ASSERT_EQ(fs.mess_findfmt.nlines, 3);  // no caret line
  EXPECT_EQ(fs.mess_findfmt.txt[0], " FindFMT: empty format descriptor (0 field) !");
  EXPECT_EQ(fs.mess_findfmt.txt[1], " '1.0'");
  EXPECT_EQ(fs.mess_findfmt.txt[2], " => Please check your input file at line:     44 !");

  // Long lines are shown without apostrophes; every message line holds 132 characters.
  line = "1" + std::string(129, ' ') + "x  more";
  findfmt(fs, 0, line, "ii", format);
  ASSERT_EQ(fs.ierr_fmt, 7);
  EXPECT_EQ(fs.mess_findfmt.txt[1], (" " + line).substr(0, 132));
  // The "x" is in column 131; behind the single leading blank it is the last of the 132 characters
  // kept, so the caret still fits.
  EXPECT_EQ(fs.mess_findfmt.txt[2], " " + std::string(130, '-') + "^");
  EXPECT_EQ(fs.mess_findfmt.txt[2].find('^'), fs.mess_findfmt.txt[1].find('x'));

  line = "1.0 2.0";
  // The last option limits the format's length: "(f3.0,f4.0)" needs 11 characters and only 5 are
  // allowed.
  findfmt(fs, 0, line, "ff", format, {0, false, 5});
  EXPECT_EQ(fs.ierr_fmt, 9);
  EXPECT_EQ(fs.mess_findfmt.txt[0], " FindFMT: format string length exceeded !");

  // The bare status text has no leading blank; the message lines put one in front of it.
  EXPECT_EQ(findfmt_status_text(-2), "FindFMT: data line VELDRIN read error nber:");
  EXPECT_EQ(findfmt_status_text(4), "FindFMT: begged dot, sign or 'e' character !");
  EXPECT_EQ(findfmt_status_text(12), "FindFMT: incomplete number !");
}

TEST(FreeFormat, FromAUnit) {
  findfmt_state fs;
  const std::string path = write_file("data.txt", "! first comment\n# second\n  1 2\n\n3 4\n");
  int st = 0;
  unit_guard g(open_free_unit(path, {}, st));
  ASSERT_EQ(st, 0);
  init_findfmt(fs);
  std::string line, format;
  findfmt(fs, g.get(), line, "ii", format);
  EXPECT_EQ(fs.ierr_fmt, 0);
  // The two comment lines are skipped but still counted.
  EXPECT_EQ(fs.line_nb, 3);
  EXPECT_EQ(line, "1 2");  // left-adjusted
  // The widths describe the left-adjusted line, not the one in the file, which begins with two
  // blanks.
  EXPECT_EQ(format, "(i1,i2)");
  {
    // A second decoder failing in between leaves this file's count and status alone.
    findfmt_state other;
    std::string bad = "x", f;
    findfmt(other, 0, bad, "i", f);
    EXPECT_EQ(other.ierr_fmt, 7);
    EXPECT_EQ(fs.ierr_fmt, 0);
    EXPECT_EQ(fs.mess_findfmt.nlines, 0);
  }
  findfmt(fs, g.get(), line, "ii", format);
  EXPECT_EQ(fs.ierr_fmt, 0);
  EXPECT_EQ(fs.line_nb, 5);  // the blank line counts
  EXPECT_EQ(line, "3 4");
  // The end of the file also adds one to the count, and the format comes back with no fields.
  findfmt(fs, g.get(), line, "ii", format);
  EXPECT_EQ(fs.ierr_fmt, -1);
  EXPECT_EQ(fs.line_nb, 6);
  EXPECT_EQ(format, "()");
  ASSERT_EQ(fs.mess_findfmt.nlines, 1);
  EXPECT_EQ(fs.mess_findfmt.txt[0], " => Non FATAL End of file !,  logical unit: " + write_i(g.get(), 4));

  // A unit that is not open is a read failure.
  findfmt(fs, 498, line, "ii", format);
  EXPECT_EQ(fs.ierr_fmt, -unit_not_open - 100);
  // Only the start of the message is compared, since the error number follows it.
  EXPECT_EQ(fs.mess_findfmt.txt[0].rfind(" FindFMT: data line VELDRIN read error nber:", 0), 0u);
}

TEST(FreeFormat, CommentSwitchAndEcho) {
  findfmt_state fs;
  // The three calls below consume one line each, in this order.
  const std::string path = write_file("comments.txt", "1.0 2.0 # note\n1.0 2.0 # note\n1.0 2.0 ! note\n");
  const std::string echo_path = scratch("echo.txt");
  int st = 0;
  unit_guard in(open_free_unit(path, {}, st));
  unit_options w;
  w.action = unit_action::write;
  w.status = unit_status::replace;
  unit_guard echo(open_free_unit(echo_path, w, st));
  std::string line, format;
  // The options are the echo unit, the switch that cuts trailing comments, and the greatest format
  // length.
  findfmt_options cut{echo.get(), true, 256};
  findfmt(fs, in.get(), line, "fff", format, cut);
  EXPECT_EQ(fs.ierr_fmt, 0);
  // After the cut only seven columns remain, so the third field gets a width of 1 beyond the line
  // and reads as zero.
  EXPECT_EQ(format, "(f3.0,f4.0,f1.0)");
  findfmt(fs, in.get(), line, "fff", format);
  EXPECT_EQ(fs.ierr_fmt, 7);  // without the switch the "#" is a bad character
  EXPECT_EQ(fs.mess_findfmt.txt[2], " ---------^");
  findfmt(fs, in.get(), line, "ff5", format, cut);  // a last word field: the switch does not act
  EXPECT_EQ(fs.ierr_fmt, 0);
  // The "!" is taken as a one-letter word after one skipped blank.
  EXPECT_EQ(format, "(f3.0,f4.0,tr1,a1)");
  // The echo unit is released before its file is read, so that the lines written are there to be
  // found.
  echo.reset();
  std::ifstream e(echo_path);
  std::string l1, l2, l3;
  std::getline(e, l1);
  std::getline(e, l2);
  EXPECT_EQ(l1, "1.0 2.0");
  // This is the third line of the input: the second call had no echo unit, so its line is absent
  // here.
  EXPECT_EQ(l2, "1.0 2.0 ! note");
  EXPECT_FALSE(std::getline(e, l3));
}

TEST(FreeFormat, StateHelpers) {
  findfmt_state fs;
  init_findfmt(fs, 10);
  inc_linenum(fs, 5);
  EXPECT_EQ(fs.line_nb, 15);
  int32_t code = 0, i = 0;
  // Each call moves i on by one and returns the code of that field. Integers give -1 and reals -2;
  // a word gives 48 plus its width, so "9" is 57 and "A", width 10, is 58. Past the fourth
  // character the code is 0.
  sgetftmfield(fs, code, "I9AF", i, 4);
  EXPECT_EQ(code, -1);
  sgetftmfield(fs, code, "I9AF", i, 4);
  EXPECT_EQ(code, 57);
  sgetftmfield(fs, code, "I9AF", i, 4);
  EXPECT_EQ(code, 58);
  sgetftmfield(fs, code, "I9AF", i, 4);
  EXPECT_EQ(code, -2);
  sgetftmfield(fs, code, "I9AF", i, 4);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(i, 5);
  std::string fmt = "()";
  int32_t q = 1;
  // Code 62 is a word of width 14 (62 - 48), and 12 is the number of columns to skip. q holds the
  // position last written: it starts on the "(", the ")" is overwritten, and it ends on the
  // trailing comma at 10.
  buildfmt(fs, 62, 12, q, fmt, 40);
  EXPECT_EQ(fmt, "(tr12,a14,");
  EXPECT_EQ(q, 10);
}

TEST(FreeFormat, NumcolFromNumfmt) {
  struct row {
    const char* fmt;
    int32_t cols;
  };
  // Repeat counts multiply and skips count as columns: 3 x 10 + 2 + 5 = 37. A text field makes the
  // whole format illegal, giving 0 columns.
  const row rows[] = {
      {"(3F10.4,2X,I5)", 37}, {" ( 3f10.4 , 2x , i5 ) ", 37}, {"(I4)", 4}, {"(2E12.4)", 24}, {"(A10)", 0}, {"(F10.4,A3)", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.fmt);
    init_err_string();
    // Starting from -1 shows that a result of 0 was really written by the call.
    int32_t n = -1;
    numcol_from_numfmt(r.fmt, n);
    EXPECT_EQ(n, r.cols);
    EXPECT_EQ(err_string, r.cols == 0);
    if (r.cols == 0) {
      EXPECT_EQ(err_string_mess, "Illegal format string passed to subroutine:  NumCol_from_NumFmt");
    }
  }
}
