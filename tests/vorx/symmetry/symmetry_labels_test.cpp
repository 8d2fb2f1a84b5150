// Seitz, Kovalev and element labels of operators in the cubic and hexagonal
// frames, every table operation checked against its own geometry, and the
// one-operator listing against a golden file written from its layout.
#include <gtest/gtest.h>

#include <set>

#include "listing_fixture.hpp"
#include "symm_fixture.hpp"
#include "vorx/symmetry/symmetry_labels.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace {

using namespace vorx;

mat3i rotation_of(std::string_view text) {
  mat3i r;
  vec3f t;
  read_xsym(text, 1, r, &t);
  EXPECT_FALSE(err_symm) << text;
  return r;
}

TEST(SymmetryLabels, SeitzInBraces) {
  bool hexa = false;
  struct seitz_case {
    int n;
    vec3f t;
    const char* want;
  };
  const seitz_case cases[] = {
      {1, {{0.5f, 0.0f, 0.0f}}, "{ x, y, z| 1/2  0   0 }"},
      {1, {{-0.5f, 0.25f, 0.875f}}, "{ x, y, z|-1/2 1/4 7/8}"},  // the magnitude is matched, the sign written apart
      {2, {{1.0f, 2.0f, 0.0f}}, "{-x,-y, z| 1   2    0 }"},
      {25, {{1.0f / 3.0f, 2.0f / 3.0f, 5.0f / 6.0f}}, "{-x,-y,-z| 1/3 2/3 5/6}"},
      {1, {{0.1f, 0.0f, 0.0f}}, "{ x, y, z|  0   0 }"},  // 0.1 is no tabulated magnitude
      {48, {{0.0f, 0.0f, -4.0f}}, "{ z, y, x|  0   0 -4  }"},
  };
  for (const auto& c : cases) {
    std::string s;
    get_seitz(hexa, c.n, c.t, s);
    EXPECT_EQ(s, c.want) << c.n;
  }
  // Only the symbol's characters are written.
  std::string s(30, '#');
  get_seitz(hexa, 1, {}, s);
  EXPECT_EQ(s, "{ x, y, z|  0   0   0 }#######");
  // Out of the table: the text is left alone and the pair raised.
  s = "keep";
  get_seitz(hexa, 49, {}, s);
  EXPECT_EQ(s, "keep");
  EXPECT_TRUE(err_symm);
  init_err_symm();

  hexa = true;
  get_seitz(hexa, 2, {{0.0f, 0.0f, 1.0f / 3.0f}}, s);
  EXPECT_EQ(s, "{  -y, x-y, z|  0   0  1/3}");
  s.clear();
  get_seitz(hexa, 25, {}, s);
  EXPECT_EQ(s, "");
  EXPECT_TRUE(err_symm);
  init_err_symm();
}

TEST(SymmetryLabels, SeitzInParentheses) {
  bool hexa = false;
  struct seitz_case {
    int n, tinv;
    vec3f t;
    const char* want;
  };
  const seitz_case cases[] = {
      {2, 1, {{0.5f, 0.0f, 0.0f}}, "(2x|1/2,0,0)"},
      {14, 1, {{0.0f, 0.0f, 0.25f}}, "(4z|0,0,1/4)"},
      {28, -1, {{0.0f, 0.0f, 0.5f}}, "(mz|0,0,1/2)'"},
      {1, 1, {{-0.5f, 1.0f, 2.0f}}, "(1|-1/2,1,2)"},  // only plus signs are dropped
      {1, 1, {{0.1f, 0.123f, 0.0f}}, "(1|1/10,0.1230,0)"},
  };
  for (const auto& c : cases) {
    std::string s;
    get_seitz_symbol(hexa, c.n, c.tinv, c.t, s);
    EXPECT_EQ(s, c.want) << c.n;
  }
  hexa = true;
  std::string s;
  get_seitz_symbol(hexa, 2, 1, {{0.0f, 0.0f, 1.0f / 6.0f}}, s);
  EXPECT_EQ(s, "(6z|0,0,1/6)");
  s = "keep";
  get_seitz_symbol(hexa, 25, 1, {}, s);
  EXPECT_EQ(s, "keep");
  EXPECT_TRUE(err_symm);
  init_err_symm();
}

TEST(SymmetryLabels, ElementAndKovalevLabels) {
  {
    const bool hexa = false;
    std::string label;
    get_symel(hexa, mat3i::identity(), label);
    EXPECT_EQ(label, "  1");
    get_symel(hexa, -mat3i::identity(), label);
    EXPECT_EQ(label, " -1");
    get_symel(hexa, rotation_of("y,x,-z"), label);
    EXPECT_EQ(label, "  2 ( x, x, 0)");
    get_symkov(hexa, rotation_of("-x,-y,z"), label);
    EXPECT_EQ(label, "  2 ( 0, 0, z) ->  h4");
    get_symkov(hexa, mat3i::identity(), label);
    EXPECT_EQ(label, "  1            ->  h1");
    // A hexagonal rotation is no cubic operation.
    get_symel(hexa, rotation_of("-y,x-y,z"), label);
    EXPECT_TRUE(err_symm);
    EXPECT_EQ(err_symm_mess,
              " Try to re-write your S.O. using a rotational part identical to a S.O. of the space group P m -3 m");
    EXPECT_EQ(label, "");
    get_symel(hexa, mat3i::identity(), label);
    EXPECT_FALSE(err_symm);  // cleared on entry
  }
  const bool hexa = true;
  std::string label;
  get_symel(hexa, rotation_of("-y,x-y,z"), label);
  EXPECT_EQ(label, " 3+ ( 0, 0, z)");
  get_symel(hexa, -mat3i::identity(), label);
  EXPECT_EQ(label, " -1");
  get_symkov(hexa, rotation_of("-y,x-y,z"), label);
  EXPECT_EQ(label, " 3+ ( 0, 0, z) ->  h3");
  get_symkov(hexa, rotation_of("z,x,y"), label);
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess,
            " Try to re-write your S.O. using a rotational part identical to a S.O. of the space group P 6/m m m");
  init_err_symm();
}

// Every operation of both frames: the kind in the label is the kind of the
// rotation, the locus it names is fixed by R (axes and planes) or by -R
// (rotoinversions), and the Kovalev labels name each operation once.
TEST(SymmetryLabels, EveryTableOperationAgreesWithItsGeometry) {
  for (const bool hexagonal : {false, true}) {
    const bool hexa = hexagonal;
    const int first = hexagonal ? 25 : 1, count = hexagonal ? 12 : 24;
    std::set<std::string> kovalev;
    for (int k = 0; k < 2 * count; ++k) {
      const mat3i r = k < count ? mod6(first + k) : -mod6(first + k - count);
      std::string label, kov;
      get_symel(hexa, r, label);
      ASSERT_FALSE(err_symm) << hexagonal << " " << k;
      get_symkov(hexa, r, kov);
      ASSERT_EQ(kov.substr(0, 18), vorx::fixed(label, 14) + " -> ");
      kovalev.insert(kov.substr(18));
      const std::string kind_text = symm_test::trimmed(label.substr(0, 3));
      int kind = kind_text == "m" ? -2 : std::stoi(kind_text.substr(0, kind_text.find_first_of("+-", 1)));
      EXPECT_EQ(kind, axes_rotation(r)) << label;
      if (kind == 1 || kind == -1) continue;
      symm_test::xop locus;
      ASSERT_TRUE(symm_test::parse_triplet(label.substr(5, 8), locus)) << label;
      const mat3i m = (kind == -3 || kind == -4 || kind == -6) ? -r : r;
      // The locus is a set of points p(u, v, w); m p = p for all of them.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          int mp = 0;
          for (int l = 0; l < 3; ++l) mp += m(i, l) * locus.r[3 * l + j];
          EXPECT_EQ(mp, locus.r[3 * i + j]) << label;
        }
    }
    EXPECT_EQ(static_cast<int>(kovalev.size()), 2 * count);
  }
}

TEST(SymmetryLabels, OperatorListingMatchesGoldenFile) {
  const std::string got = listing_test::captured("operator_listing", [](int unit) {
    bool hexa = false;
    const auto sym = [unit, &hexa](int n, std::string_view text, float phase, bool magnetic) {
      mat3i r;
      vec3f t;
      read_xsym(text, 1, r, &t);
      write_sym(hexa, unit, n, r, t, phase, magnetic);
    };
    {
      sym(1, "x,y,z", 0.0f, false);
      sym(2, "-x,-y,z+1/2", 0.25f, true);
      sym(5, "z+1/2,x+1/2,y", -1.5f, true);
      sym(12, "-x,-y,-z", 0.0f, true);
      sym(100, "x+1,y,z-3/4", 12.34567f, true);
      sym(3, "-y,x-y,z", 0.0f, true);
      EXPECT_TRUE(err_symm);
    }
    {
      hexa = true;
      sym(2, "-y,x-y,z+1/3", 0.5f, true);
      EXPECT_FALSE(err_symm);
      sym(14, "y,-x+y,-z", 1.0f, true);
      sym(4, "z,x,y", 0.0f, true);
      EXPECT_TRUE(err_symm);
    }
    init_err_symm();
  });
  EXPECT_EQ(got, listing_test::golden("operator_listing.txt"));
}

}  // namespace
