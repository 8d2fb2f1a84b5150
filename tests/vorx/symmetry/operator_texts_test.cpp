// Operator texts: the reader's grammar and its three errors, the two
// writers, and every operator of every tabulated setting written and read
// back.
#include <gtest/gtest.h>

#include "symm_fixture.hpp"

namespace {

using namespace vorx;

// Takes the nine numbers row by row: row i holds the factors of x, y and z in component i, so
// {1,-1,0, 1,0,0, 0,0,1} stands for x-y,x,z.
mat3i rows(std::array<int, 9> a) {
  return mat3i::from_rows({{a[0], a[1], a[2]}}, {{a[3], a[4], a[5]}}, {{a[6], a[7], a[8]}});
}

// One accepted text with the rotation (in the order of rows()) and translation expected from it;
// why is printed when a comparison fails.
struct read_case {
  const char* text;
  std::array<int, 9> r;
  std::array<float, 3> t;
  const char* why;
};

TEST(OperatorTexts, ReadXsymGrammar) {
  const read_case cases[] = {
      {"x,y,z", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, "identity"},
      {"X,Y,Z", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, "upper case"},
      {"  x , y ,  z ", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, "blanks anywhere"},
      {"-x+1/2,y+1/4,-z+3/4", {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0.5f, 0.25f, 0.75f}, "fractions"},
      {"1/2-x,y+1/4,-z+3/4", {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0.5f, 0.25f, 0.75f}, "number first"},
      {"x-y,x,z+1/6", {1, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 1.0f / 6.0f}, "hexagonal"},
      {"2x,y,z", {2, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, "digit before a letter is a factor"},
      {"x+0.25,y,z", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0.25f, 0, 0}, "decimal"},
      {"x+.5,y,z", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0.5f, 0, 0}, "decimal without integer part"},
      {"x+1/12,y,z", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1.0f / 12.0f, 0, 0}, "two-digit denominator"},
      {"x-1/2,y,z", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {-0.5f, 0, 0}, "negative number"},
      {"x,-x+y,z", {1, 0, 0, -1, 1, 0, 0, 0, 1}, {0, 0, 0}, "two letters in one row"},
      {"x+x,y,z", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, "a letter given twice overwrites"},
      {"-x*y*z", {-1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, "star separator"},
  };
  // The error flag is not reset between cases: each read has to leave err_symm false by itself.
  for (const auto& c : cases) {
    mat3i r;
    vec3f t;
    read_xsym(c.text, 1, r, &t);
    EXPECT_FALSE(err_symm) << c.text << ": " << err_symm_mess;
    EXPECT_EQ(r, rows(c.r)) << c.text << " (" << c.why << ")";
    // Compared as floats to within a few units in the last place, since 1/6 and 1/12 have no exact
    // binary value.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(t[i], c.t[i]) << c.text << " (" << c.why << ")";
  }
  // A denominator of twenty digits is read as a huge one, not as whatever
  // an overflowing integer makes of it.
  mat3i r;
  vec3f t;
  read_xsym("x+1/99999999999999999999,y,z", 1, r, &t);
  EXPECT_FALSE(err_symm) << err_symm_mess;
  // The denominator, about 1e20, is beyond even an unsigned 64-bit integer (about 1.8e19). Read as
  // a float the quotient is near 1e-20; the two bounds catch a wrapped denominator that turns
  // negative or small.
  EXPECT_GE(t[0], 0.0f);
  EXPECT_LT(t[0], 1.0e-8f);
}

TEST(OperatorTexts, ReadXsymShortTextsAndStartPosition) {
  mat3i r;
  vec3f t;
  // The last component is read again for the missing rows.
  read_xsym("x,y", 1, r, &t, false);
  EXPECT_FALSE(err_symm);
  // The y component fills row 3 as well, so rows 2 and 3 are equal and the determinant is 0. The
  // false in the call lets such a matrix through; the default call below reports it.
  EXPECT_EQ(r, rows({1, 0, 0, 0, 1, 0, 0, 1, 0}));
  read_xsym("x,y", 1, r, &t);
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess, " The above operator is wrong: x,y");
  // The rotation keeps what was read.
  EXPECT_EQ(r, rows({1, 0, 0, 0, 1, 0, 0, 1, 0}));
  // The start position counts from 1: "abc " takes positions 1 to 4, so reading begins at the
  // minus sign. The text before it would otherwise hold invalid letters.
  read_xsym("abc -y,x,z+1/2", 5, r, &t);
  EXPECT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(r, rows({0, -1, 0, 1, 0, 0, 0, 0, 1}));
  EXPECT_FLOAT_EQ(t[2], 0.5f);
  // The translation is optional.
  read_xsym("-x,-y,z+1/2", 1, r);
  EXPECT_FALSE(err_symm);
  EXPECT_EQ(r, rows({-1, 0, 0, 0, -1, 0, 0, 0, 1}));
}

TEST(OperatorTexts, ReadXsymErrors) {
  struct err_case {
    const char* text;
    int start;
    // Compared in full, including the leading blank.
    const char* message;
  };
  // Blank fields come from doubled commas, a field of spaces, a start beyond the end of the text
  // and an empty text. x,y,x has valid fields but two equal rows, so it fails only as a whole
  // operator.
  const err_case cases[] = {
      {"x,y,w", 1, " Invalid character... w in operator string"},
      {"x,,z", 1, " Blank operator field"},
      {"x, ,z", 1, " Blank operator field"},
      {"x,y,z", 9, " Blank operator field"},
      {"", 1, " Blank operator field"},
      {"x,y,x", 1, " The above operator is wrong: x,y,x"},
      {"x+1/,y,z", 1, " Invalid character... / in operator string"},
  };
  for (const auto& c : cases) {
    mat3i r;
    vec3f t;
    // The flag and message are shared by all calls, so they are cleared first; an error left by
    // the previous case cannot then pass for this one.
    init_err_symm();
    read_xsym(c.text, c.start, r, &t);
    EXPECT_TRUE(err_symm) << c.text;
    EXPECT_EQ(err_symm_mess, c.message) << c.text;
  }
  // A successful read clears an earlier error.
  mat3i r;
  // No init_err_symm here: the last case left the error set, so the read itself must clear both
  // flag and message.
  read_xsym("x,y,z", 1, r);
  EXPECT_FALSE(err_symm);
  EXPECT_TRUE(err_symm_mess.empty());
}

TEST(OperatorTexts, IntegerWriter) {
  // A factor of 1 is written as the bare letter, a zero translation is left out, and a whole one
  // appears as +1.
  EXPECT_EQ(get_symsymbi(-mat3i::identity(), {{-0.5f, 0.0f, 1.0f}}), "-x-1/2,-y,-z+1");
  EXPECT_EQ(get_symsymbi(rows({2, 0, 0, 0, 1, 0, 0, 0, 1}), {}), "2x,y,z");
  EXPECT_EQ(get_symsymbi(rows({-2, 1, 0, 0, 1, 0, 0, 0, 1}), {}), "-2x+y,y,z");
  // Translations are not reduced to the cell, so 1.5 becomes 3/2, while 0.0001 is small enough to
  // be dropped as zero.
  EXPECT_EQ(get_symsymbi(mat3i::identity(), {{1.5f, 0.0001f, 0.75f}}), "x+3/2,y,z+3/4");
  EXPECT_EQ(get_symsymbi(rows({1, -1, 0, 1, 0, 0, 0, 0, 1}), {{0, 0, 5.0f / 6.0f}}), "x-y,x,z+5/6");
  // Cut to the output length.
  EXPECT_EQ(get_symsymbi(mat3i::identity(), {{0.5f, 0.5f, 0.5f}}, 8), "x+1/2,y+");
}

TEST(OperatorTexts, RealWriter) {
  const auto r = [](std::array<float, 9> a) {
    return mat3f::from_rows({{a[0], a[1], a[2]}}, {{a[3], a[4], a[5]}}, {{a[6], a[7], a[8]}});
  };
  EXPECT_EQ(get_symsymbr(mat3f::identity(), {{0, 0, 0.5f}}), "x,y,z+1/2");
  EXPECT_EQ(get_symsymbr(r({1, -1, 0, 1, 0, 0, 0, 0, -1}), {{0, 0, 1.0f / 3.0f}}), "x-y,x,-z+1/3");
  // With no letter in the row the translation stands alone and loses its plus sign; a row with
  // neither gives 0, as the next case shows. Singular matrices are written without complaint.
  EXPECT_EQ(get_symsymbr(r({1, 0, 0, 1, 0, 0, 0, 0, 0}), {{0, 0, 0.25f}}), "x,x,1/4");
  EXPECT_EQ(get_symsymbr(r({0, 0, 0, 0, 0, 0, 0, 0, 0}), {}), "0,0,0");
  EXPECT_EQ(get_symsymbr(r({0.5f, 0, 0, 0, 1, 0, 0, 0, 1}), {}), "x/2,y,z");
  // For a fractional factor the numerator goes before the letter and the denominator after it: 2/3
  // of y is 2y/3, and 1/2 of x is x/2.
  EXPECT_EQ(get_symsymbr(r({0, 2.0f / 3.0f, 0, 0, 1, 0, 0, 0, 1}), {}), "2y/3,y,z");
  EXPECT_EQ(get_symsymbr(r({1, 0.5f, 0, 0, -1, 0, 0, 0, 0}), {{0, 0.5f, -0.25f}}), "x+y/2,-y+1/2,-1/4");
  EXPECT_EQ(get_symsymbr(r({-1, 2, 0, 0, 0, 0, 0, 0, 1}), {{0, 0.5f, 0}}), "-x+2y,1/2,z");
}

TEST(OperatorTexts, Predicates) {
  EXPECT_TRUE(is_digit("7"));
  // A longer text can pass, as this run of rising digits does, but 31 below does not, so is_digit
  // is no general test for a number.
  EXPECT_TRUE(is_digit("345"));
  EXPECT_FALSE(is_digit("a"));
  EXPECT_FALSE(is_digit("31"));
  // Trailing blanks are ignored, but a leading blank, a second letter or an empty text is refused.
  for (const char* s : {"x", "X", "y", "Y", "z", "Z", "x  "}) EXPECT_TRUE(is_xyz(s)) << s;
  for (const char* s : {"w", " x", "xy", ""}) EXPECT_FALSE(is_xyz(s)) << s;
}

// Every operator of every tabulated setting, written by the integer writer,
// reads back to itself.
TEST(OperatorTexts, EveryOperatorOfEverySettingRoundTrips) {
  set_spgr_info();
  set_spacegroup_options hall;
  // The loop passes Hall symbols, so the symbol is to be read in that mode.
  hall.mode = "HAL";
  int checked = 0;
  for (int row = 1; row <= spgr_info_rows; ++row) {
    space_group_type g;
    set_spacegroup(spgr_info_row(row).hall_symbol, g, hall);
    ASSERT_FALSE(err_symm) << row << ": " << err_symm_mess;
    // Texts and operators are paired by index below; unequal sizes stop the test before the loop
    // could run past the end of the texts.
    ASSERT_EQ(g.operator_texts.size(), g.operators.size());
    for (std::size_t k = 0; k < g.operators.size(); ++k) {
      mat3i r;
      vec3f t;
      read_xsym(g.operator_texts[k], 1, r, &t);
      ASSERT_FALSE(err_symm) << row << " " << g.operator_texts[k] << ": " << err_symm_mess;
      EXPECT_EQ(r, g.operators[k].rotation) << row << " " << g.operator_texts[k];
      // Rotations are integers and must match exactly; translations such as 1/3 pass through text
      // and float, hence the tolerance.
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(t[i], g.operators[k].translation[i], 1e-6) << row << " " << k;
      ++checked;
    }
  }
  // Guards against a pass with nothing checked, for example if the table came back empty or the
  // groups held few operators.
  EXPECT_GT(checked, 9000);
}

}  // namespace
