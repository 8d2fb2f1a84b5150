// Fractions, symbolic rows, matrices and changes of setting, read and written.
#include <gtest/gtest.h>

#include "vorx/text_math/string_utilities.hpp"

using namespace vorx;

namespace {

// Checks the readers, which turn texts such as x-y,x+y,z;1/2,0,0 into numbers, and the writers,
// which go the other way. Reading builds up from a single fraction to a row, a matrix and a matrix
// with an origin; the last test joins both directions. The readers report through the shared
// err_string and err_string_mess, so these must be checked before the next call changes them.
const std::string illegal = " The provided symbol is illegal: ";

mat3f by_rows(vec3f a, vec3f b, vec3f c) { return mat3f::from_rows(a, b, c); }

void expect_matrix(const mat3f& m, const mat3f& want) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(m(i, j), want(i, j)) << "element " << i + 1 << "," << j + 1;
}

}  // namespace

TEST(SymbolicRead, ReadFract) {
  struct row {
    const char* text;
    float value;
    const char* bad;  // the part named in the message, nullptr when it reads
  };
  // Without digits the value is one with the sign kept, which is what a bare letter needs: -x
  // gives -1 in GetNumString. Inner blanks are dropped, so 2 / 8 gives 0.25.
  const row rows[] = {
      {"", 1.0f, nullptr},         {"  ", 1.0f, nullptr},     {"-", -1.0f, nullptr},
      {"+", 1.0f, nullptr},        {"3/4", 0.75f, nullptr},   {"1.5", 1.5f, nullptr},
      {"-1/3", -1.0f / 3, nullptr}, {" 2 / 8 ", 0.25f, nullptr}, {"1/x", 0.0f, "x"},
      {"y/2", 0.0f, "y"},          {"abc", 0.0f, "abc"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    init_err_string();
    // Neither 99 nor an older value may survive: a failed read must set 0.
    float v = 99.0f;
    read_fract(r.text, v);
    EXPECT_FLOAT_EQ(v, r.value);
    EXPECT_EQ(err_string, r.bad != nullptr);
    if (r.bad) {
      EXPECT_EQ(err_string_mess, illegal + r.bad);
    }
  }
}

TEST(SymbolicRead, GetNumString) {
  struct row {
    const char* text;
    vec3f want;
    bool fails;
  };
  // A divisor may follow the letter: 2x/3 gives 2/3, as 1/2x gives 0.5. Signs are counted over the
  // whole text, the constant's included: x+y-z+1/4 has three and is read, x-y+z-x+y has four and
  // gives zeros without an error.
  const row rows[] = {
      {"-x+y", {{-1, 1, 0}}, false},
      {"x+1/2", {{1, 0, 0}}, false},  // the constant is no coefficient
      {"x-y+z-x+y", {{0, 0, 0}}, false},  // more than three signs: nothing read
      {"2x/3-y/2+z", {{2.0f / 3, -0.5f, 1}}, false},
      {"-x/2", {{-0.5f, 0, 0}}, false},
      {"1/2x", {{0.5f, 0, 0}}, false},
      {"-2z", {{0, 0, -2}}, false},
      {"-x+y-z", {{-1, 1, -1}}, false},
      {"x+y-z+1/4", {{1, 1, -1}}, false},
      {"x + y", {{1, 1, 0}}, false},
      {"x+x", {{1, 0, 0}}, true},
      {"", {{0, 0, 0}}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    init_err_string();
    vec3f v{{9, 9, 9}};
    get_num_string(r.text, v, "xyz");
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(v[k], r.want[k]) << "letter " << k + 1;
    EXPECT_EQ(err_string, r.fails);
    if (r.fails) {
      EXPECT_EQ(err_string_mess, illegal + r.text);
    }
  }
}

TEST(SymbolicRead, GetMatFromSymb) {
  mat3f m;
  get_mat_from_symb("x-y,x+y,z", m, "xyz");
  EXPECT_FALSE(err_string);
  expect_matrix(m, by_rows({{1, -1, 0}}, {{1, 1, 0}}, {{0, 0, 1}}));
  get_mat_from_symb("x,y", m, "xyz");  // one comma: an empty middle row
  expect_matrix(m, by_rows({{1, 0, 0}}, {{0, 0, 0}}, {{0, 1, 0}}));
  get_mat_from_symb(" -b , a-b , c ", m, "abc");
  expect_matrix(m, by_rows({{0, -1, 0}}, {{1, -1, 0}}, {{0, 0, 1}}));
  get_mat_from_symb("x+x,y,z+z", m, "xyz");  // every row is read; the last failure speaks
  EXPECT_TRUE(err_string);
  EXPECT_EQ(err_string_mess, illegal + "z+z");
  // The previous call left -1 here (from a-b), so 1 shows that the middle row was stored although
  // the row before it failed.
  EXPECT_FLOAT_EQ(m(1, 1), 1.0f);
}

TEST(SymbolicRead, GetTransf) {
  const mat3f id = mat3f::identity();
  struct row {
    const char* text;
    mat3f m;
    vec3f o;
  };
  const row good[] = {
      {"a-b,a+b,c;1/2,0,0", by_rows({{1, -1, 0}}, {{1, 1, 0}}, {{0, 0, 1}}), {{0.5f, 0, 0}}},
      {"(a,b,c;0,0,0)", id, {{0, 0, 0}}},
      {"0,0,0;a,b,c", id, {{0, 0, 0}}},
      {"A-B,A+B,C;1/2,0,0", by_rows({{1, -1, 0}}, {{1, 1, 0}}, {{0, 0, 1}}), {{0.5f, 0, 0}}},
      {"  -a,-b,c; 1/4, -1/4 ,3/4", by_rows({{-1, 0, 0}}, {{0, -1, 0}}, {{0, 0, 1}}), {{0.25f, -0.25f, 0.75f}}},
  };
  for (const row& r : good) {
    SCOPED_TRACE(r.text);
    mat3f m;
    vec3f o{{9, 9, 9}};
    // Nothing resets err_string before this call. After GetMatFromSymb in the same process it is
    // still true, so get_transf has to clear it itself.
    get_transf(r.text, m, o);
    EXPECT_FALSE(err_string) << err_string_mess;
    expect_matrix(m, r.m);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(o[k], r.o[k]);
  }
  mat3f m;
  vec3f o;
  // The last argument gives the three letters, then the separator.
  get_transf("x,y,z|0,0,1/4", m, o, "xyz|");
  EXPECT_FALSE(err_string);
  EXPECT_FLOAT_EQ(o[2], 0.25f);

  struct bad_row {
    const char* text;
    std::string mess;
  };
  // The messages nest: a bad matrix puts its own prefix before the inner reader's message, and a
  // bad origin also adds the whole origin part after the double colon.
  const bad_row bad[] = {
      {"a,b,c", " No appropriate separator (;) is present in the input string:a,b,c"},
      {"a,b,c;0,0", " Bad origin setting...: 0,0"},
      {"a+a,b,c;0,0,0", " Bad matrix setting...: " + illegal + "a+a"},
      {"a,b,c;x,0,0", " Bad origing setting...: " + illegal + "x :: x,0,0"},
  };
  for (const bad_row& r : bad) {
    SCOPED_TRACE(r.text);
    mat3f keep = 7.0f * mat3f::identity();
    vec3f ko{{7, 7, 7}};
    get_transf(r.text, keep, ko);
    EXPECT_TRUE(err_string);
    EXPECT_EQ(err_string_mess, r.mess);
  }
  // The outputs keep what was not reached.
  mat3f keep = 7.0f * mat3f::identity();
  vec3f ko{{7, 7, 7}};
  // Without a separator the call fails before either output is written, so the sevens stay.
  get_transf("a,b,c", keep, ko);
  EXPECT_FLOAT_EQ(keep(0, 0), 7.0f);
  EXPECT_FLOAT_EQ(ko[1], 7.0f);
}

TEST(SymbolicWrite, Fractions) {
  struct row {
    float v;
    const char* two;
    const char* one;
  };
  // The two-digit writer accepts denominators such as 10 and 12, where the one-digit writer falls
  // back to decimals: 1/12 becomes +1/12 or +0.083. The match must be close: 0.333 misses 1/3 by
  // about 0.0003, and both write a decimal.
  const row rows[] = {
      {0.5f, "+1/2", "+1/2"},
      {-2.0f / 3, "-2/3", "-2/3"},
      {1.5f, "+3/2", "+3/2"},
      {1.0f / 12, "+1/12", "+0.083"},
      {-1.0f / 12, "-1/12", "-0.0833"},  // four decimals for negative values
      {11.0f / 12, "+11/12", "+0.917"},
      {2.0f, "+2", "+2"},
      {0.0f, "0", "0"},
      {-3.0f, "-3", "-3"},
      {1.0e-6f, "+0", "+0"},  // within the tolerance of 0, and positive
      {0.333f, "+0.3330", "+0.333"},
      {-0.2f, "-1/5", "-1/5"},
      {0.1f, "+1/10", "+0.100"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.two);
    std::string t2, t1;
    get_fraction_2dig(r.v, t2);
    get_fraction_1dig(r.v, t1);
    EXPECT_EQ(t2, r.two);
    EXPECT_EQ(t1, r.one);
  }
  std::string t;
  frac_trans_2dig({{0.5f, -0.25f, 0.0f}}, t);
  EXPECT_EQ(t, "(1/2,-1/4,0)");
  frac_trans_2dig({{1.0f, 0.1f, 0.0f}}, t);
  EXPECT_EQ(t, "(1,1/10,0)");
  frac_trans_1dig({{1.0f, 0.1f, 0.0f}}, t);
  EXPECT_EQ(t, "(1,0.100,0)");
  frac_trans_1dig({{1.0f / 3, 0.0f, -1.0f}}, t);
  EXPECT_EQ(t, "(1/3,0,-1)");
}

TEST(SymbolicWrite, GetSymbFromMat) {
  struct row {
    mat3f m;
    const char* cod;
    const char* want;
  };
  // The letter goes between numerator and divisor, and a factor of 1 and a row's leading plus are
  // left out: 2/3, 0, 2 gives 2x/3+2z. Zero terms vanish, so a zero matrix leaves just the commas.
  const row rows[] = {
      {mat3f::identity(), "abc", "a,b,c"},
      {mat3f::identity(), "xyz", "x,y,z"},
      {by_rows({{1, -1, 0}}, {{1, 1, 0}}, {{0, 0, 1}}), "xyz", "x-y,x+y,z"},
      {by_rows({{1, 0, -1}}, {{0, 0.5f, 0}}, {{2.0f / 3, 0, 2}}), "xyz", "x-z,y/2,2x/3+2z"},
      {by_rows({{1, 0, -1}}, {{1, 0, -1}}, {{0, 0, 1}}), "xyz", "x-z,x-z,z"},
      {mat3f{}, "xyz", ",,"},
      {by_rows({{-1, 0, 0}}, {{0, -0.5f, 0}}, {{0, 0, -3}}), "xyz", "-x,-y/2,-3z"},
      {by_rows({{0, 1, 1}}, {{0.5f, 0, -1.5f}}, {{-1, 1, 0}}), "xyz", "y+z,x/2-3z/2,-x+y"},
      {by_rows({{11.0f / 12, 0, 0}}, {{0, 2, 0}}, {{0, 0, 1}}), "xyz", "11x/12,2y,z"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.want);
    std::string s;
    get_symb_from_mat(r.m, s, r.cod);
    EXPECT_EQ(s, r.want);
  }
}

// Writing a row and reading it back gives the row, for every row of small
// crystallographic coefficients.
TEST(SymbolicWrite, RowsRoundTrip) {
  const float c[] = {-2.0f, -1.0f, -0.5f, 0.0f, 1.0f / 3, 0.5f, 1.0f, 1.5f};
  for (float a : c)
    for (float b : c)
      for (float d : c) {
        // The rows are cyclic shifts of a, b, d, so each value passes through each row and column.
        // A written row has at most three signs, as in -2x-y-z/2, which get_num_string still
        // reads.
        const mat3f m = by_rows({{a, b, d}}, {{b, d, a}}, {{d, a, b}});
        std::string s;
        get_symb_from_mat(m, s, "xyz");
        mat3f back;
        get_mat_from_symb(s, back, "xyz");
        SCOPED_TRACE(s);
        ASSERT_FALSE(err_string) << err_string_mess;
        expect_matrix(back, m);
      }
}
