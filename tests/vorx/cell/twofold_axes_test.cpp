// Two-fold axes, the conventional cell built from them, and the crystal
// family of a cell. The axis counts are those of the lattice holohedries;
// conventional cells are checked against the lattice they came from: their
// volume in lattice points, and their primitive cell reducing back to the
// Niggli cell of the input.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace vorx {
namespace {

cell_type make_cell(vec3f l, vec3f a) {
  cell_type c;
  set_crystal_cell(l, a, c);
  return c;
}

cell_type primitive_of(const char* lat, vec3f l, vec3f a) {
  cell_type p;
  mat3f t;
  get_primitive_cell(lat, make_cell(l, a), p, t);
  return p;
}

cell_type reduced(const cell_type& c) {
  cell_type in = c, out;
  niggli_cell_type(in, {nullptr, &out, nullptr});
  return out;
}

void expect_same_params(const cell_type& got, const cell_type& want, double tol, const std::string& what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.lengths[k], want.lengths[k], tol) << what << " length " << k + 1;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.angles[k], want.angles[k], 20 * tol) << what << " angle " << k + 1;
}

// ---------------------------------------------------------------- two-fold axes

TEST(TwofoldAxes, CountsOfTheHolohedries) {
  struct row {
    const char* what;
    cell_type cell;
    int naxes;
  };
  const row cases[] = {
      {"triclinic", make_cell({{4.1f, 5.3f, 6.2f}}, {{77, 96, 109}}), 0},
      {"monoclinic", make_cell({{5, 6, 7}}, {{90, 103, 90}}), 1},
      {"orthorhombic", make_cell({{4, 6, 5}}, {{90, 90, 90}}), 3},
      {"rhombohedral", make_cell({{5, 5, 5}}, {{70, 70, 70}}), 3},
      {"tetragonal", make_cell({{4, 4, 6}}, {{90, 90, 90}}), 5},
      {"hexagonal", make_cell({{5, 5, 7}}, {{90, 90, 120}}), 7},
      {"cubic P", make_cell({{4, 4, 4}}, {{90, 90, 90}}), 9},
      {"cubic F primitive", primitive_of("F", {{4, 4, 4}}, {{90, 90, 90}}), 9},
      {"cubic I primitive", primitive_of("I", {{4, 4, 4}}, {{90, 90, 90}}), 9},
  };
  for (const row& r : cases) {
    twofold_axes_type t;
    get_twofold_axes(r.cell, 3.0f, t);
    EXPECT_EQ(t.naxes, r.naxes) << r.what;
    for (int k = 1; k < t.naxes; ++k) EXPECT_LE(t.maxes[k - 1], t.maxes[k]) << r.what;
    for (int k = 0; k < t.naxes; ++k) {
      const vec3f& d = t.caxes[k];
      EXPECT_NEAR(std::sqrt(dot(d, d)), t.maxes[k], 1e-4) << r.what;
      EXPECT_TRUE(t.dota[k] == 1 || t.dota[k] == 2) << r.what;
      EXPECT_LE(t.crossa[k], 3.0f) << r.what;
      // u h + v k + w l as stored
      const vec3i& u = t.dtw[k];
      const vec3i& h = t.rtw[k];
      EXPECT_EQ(std::abs(u[0] * h[0] + u[1] * h[1] + u[2] * h[2]), t.dota[k]) << r.what;
    }
    for (int k = t.naxes; k < max_twofold_axes; ++k) EXPECT_EQ(t.maxes[k], 0.0f) << r.what;
    EXPECT_EQ(t.tol, 3.0f);
  }
}

TEST(TwofoldAxes, CubicEdgesThenFaceDiagonals) {
  twofold_axes_type t;
  get_twofold_axes(make_cell({{4, 4, 4}}, {{90, 90, 90}}), 2.0f, t);
  ASSERT_EQ(t.naxes, 9);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(t.maxes[k], 4.0, 1e-5) << k;
  for (int k = 3; k < 9; ++k) EXPECT_NEAR(t.maxes[k], 4 * std::sqrt(2.0), 1e-5) << k;
  bool has_011 = false, has_0m1m1 = false;
  for (int k = 0; k < 9; ++k) {
    has_011 = has_011 || t.dtw[k] == vec3i{{0, 1, 1}};
    has_0m1m1 = has_0m1m1 || t.dtw[k] == vec3i{{0, -1, -1}};
    EXPECT_NEAR(t.crossa[k], 0.0f, 1e-3) << k;
  }
  EXPECT_TRUE(has_011);  // the sign met first
  EXPECT_FALSE(has_0m1m1);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(t.a[k], k == 0 ? 4.0 : 0.0, 1e-5) << k;
  EXPECT_EQ(t.tol, 2.0f);
}

TEST(TwofoldAxes, ToleranceIsInclusiveAndCapsAtTwelve) {
  // A monoclinic cell whose beta is off 90 by just over 1 degree: its a and
  // c become axes only when the tolerance takes that in.
  const cell_type c = make_cell({{5, 6, 7}}, {{90, 91.2f, 90}});
  twofold_axes_type t;
  get_twofold_axes(c, 1.0f, t);
  EXPECT_EQ(t.naxes, 1);
  get_twofold_axes(c, 1.5f, t);
  EXPECT_EQ(t.naxes, 3);
  get_twofold_axes(c, 80.0f, t);
  EXPECT_EQ(t.naxes, max_twofold_axes);
}

// ---------------------------------------------------------------- conventional cell

struct conventional_result {
  cell_type cell;
  mat3i tr;
  std::string message;
  bool ok = false;
};

conventional_result conventional(const cell_type& input, float tol = 3.0f, std::optional<float> ltol = std::nullopt) {
  twofold_axes_type t;
  get_twofold_axes(input, tol, t);
  conventional_result r;
  r.message = "untouched";
  get_conventional_cell(t, r.cell, r.tr, r.message, r.ok, ltol);
  return r;
}

// The primitive cell of a conventional cell by the centring its text names.
cell_type primitive_named(const conventional_result& c) {
  const std::size_t at = c.message.find("-centred");
  const std::string lat = at == std::string::npos ? "P" : c.message.substr(at - 1, 1);
  cell_type p;
  mat3f t;
  get_primitive_cell(lat, c.cell, p, t);
  return p;
}

TEST(ConventionalCell, LatticesFoundFromTheirPrimitiveCells) {
  struct row {
    const char* what;
    const char* lat;  // centring of the conventional cell
    vec3f l, a;       // conventional cell
    const char* text;
    int det;
  };
  const row cases[] = {
      {"cubic P", "P", {{4, 4, 4}}, {{90, 90, 90}}, "Cubic, Primitive cell", 1},
      {"cubic F", "F", {{4, 4, 4}}, {{90, 90, 90}}, "Cubic, F-centred cell", 4},
      {"cubic I", "I", {{4, 4, 4}}, {{90, 90, 90}}, "Cubic, I-centred cell", 2},
      {"tetragonal I", "I", {{4, 4, 6}}, {{90, 90, 90}}, "Tetragonal, I-centred cell", 2},
      {"tetragonal P", "P", {{4, 4, 6}}, {{90, 90, 90}}, "Tetragonal, Primitive cell", 1},
      {"orthorhombic P", "P", {{4, 5, 6}}, {{90, 90, 90}}, "Orthorhombic, Primitive cell", 1},
      {"orthorhombic F", "F", {{4, 5, 6}}, {{90, 90, 90}}, "Orthorhombic, F-centred cell", 4},
      {"hexagonal", "P", {{5, 5, 7}}, {{90, 90, 120}}, "Hexagonal, Primitive cell", 1},
      {"monoclinic P", "P", {{5, 6, 7}}, {{90, 103, 90}}, "Monoclinic, primitive cell", 1},
  };
  for (const row& r : cases) {
    const cell_type conv = make_cell(r.l, r.a);
    const cell_type input = primitive_of(r.lat, r.l, r.a);
    const conventional_result c = conventional(input);
    ASSERT_TRUE(c.ok) << r.what << ": " << c.message;
    EXPECT_EQ(c.message, r.text) << r.what;
    EXPECT_EQ(determ_a_i(c.tr), r.det) << r.what;
    EXPECT_NEAR(c.cell.volume, conv.volume, 1e-3 * conv.volume) << r.what;
    // The conventional cell has the shape asked for ...
    expect_same_params(reduced(c.cell), reduced(conv), 2e-3, r.what);
    // ... and the centring it names gives back the input lattice.
    expect_same_params(reduced(primitive_named(c)), reduced(input), 2e-3, r.what);
  }
}

TEST(ConventionalCell, CentringsNamedByTheLattice) {
  struct row {
    const char* what;
    const char* lat;
    vec3f l, a;
  };
  const row cases[] = {
      {"orthorhombic C", "C", {{4, 6, 5}}, {{90, 90, 90}}},
      {"orthorhombic A", "A", {{4, 6, 5}}, {{90, 90, 90}}},
      {"orthorhombic I", "I", {{4, 6, 5}}, {{90, 90, 90}}},
      {"monoclinic C", "C", {{5, 6, 7}}, {{90, 103, 90}}},
      {"monoclinic I", "I", {{5, 6, 7}}, {{90, 103, 90}}},
  };
  for (const row& r : cases) {
    const cell_type input = primitive_of(r.lat, r.l, r.a);
    const conventional_result c = conventional(input);
    ASSERT_TRUE(c.ok) << r.what << ": " << c.message;
    EXPECT_NE(c.message.find("-centred cell"), std::string::npos) << r.what << ": " << c.message;
    EXPECT_EQ(determ_a_i(c.tr), 2) << r.what;
    expect_same_params(reduced(primitive_named(c)), reduced(input), 2e-3, r.what);
  }
}

TEST(ConventionalCell, BasisChoices) {
  // Mutually perpendicular axes of lengths 5, 7, 6 come out as a < b < c.
  conventional_result c = conventional(make_cell({{5, 7, 6}}, {{90, 90, 90}}));
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.cell.lengths, (vec3f{{5, 6, 7}}));
  EXPECT_EQ(determ_a_i(c.tr), 1);

  // An acute monoclinic angle is turned obtuse.
  c = conventional(make_cell({{5, 6, 7}}, {{90, 77, 90}}));
  ASSERT_TRUE(c.ok) << c.message;
  EXPECT_NEAR(c.cell.angles[1], 103.0, 1e-3);
  EXPECT_EQ(determ_a_i(c.tr), 1);

  // Edges differing by 0.05: cubic within the default length tolerance, not
  // within 0.01.
  const cell_type pseudo = make_cell({{4.0f, 4.05f, 4.02f}}, {{90, 90, 90}});
  c = conventional(pseudo);
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(c.message, "Cubic, Primitive cell");
  c = conventional(pseudo, 3.0f, 0.01f);
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.message, "Pseudo-cubic but tolerance too small ... ");
  EXPECT_EQ(c.tr, mat3i::identity());

  c = conventional(make_cell({{4.1f, 5.3f, 6.2f}}, {{77, 96, 109}}));
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.message, "Wrong number of two-fold axes!   0");
  EXPECT_EQ(c.tr, mat3i::identity());
}

// Obverse and reverse differ in where the lattice points sit in the
// hexagonal cell, which the metric cannot tell: read them from tr itself.
TEST(ConventionalCell, RhombohedralSettingFromTheLatticePoints) {
  for (const char* lat : {"R"}) {
    const cell_type input = primitive_of(lat, {{5, 5, 12}}, {{90, 90, 120}});
    // 60.9 degrees: within a few degrees of the face-centred cube.
    conventional_result c = conventional(input, 0.5f);
    ASSERT_TRUE(c.ok) << c.message;
    EXPECT_EQ(determ_a_i(c.tr), 3);
    EXPECT_NEAR(c.cell.lengths[0], 5.0, 1e-3);
    EXPECT_NEAR(c.cell.lengths[1], 5.0, 1e-3);
    EXPECT_NEAR(c.cell.lengths[2], 12.0, 1e-3);
    EXPECT_NEAR(c.cell.angles[2], 120.0, 1e-2);
    // Rows of tr^-1: the primitive vectors in hexagonal coordinates.
    const mat3i& t = c.tr;
    bool obverse = false, reverse = false;
    for (int i = 0; i < 3; ++i) {
      vec3d p;
      for (int j = 0; j < 3; ++j) {
        // (adj t)(i, j) = cofactor (j, i)
        const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
        p[j] = double(t(r0, c0) * t(r1, c1) - t(r0, c1) * t(r1, c0)) / 3.0;
      }
      for (double& x : p.x) x -= std::floor(x + 1e-6);
      const auto is = [&](double u, double v, double w) {
        return std::fabs(p[0] - u) < 1e-6 && std::fabs(p[1] - v) < 1e-6 && std::fabs(p[2] - w) < 1e-6;
      };
      obverse = obverse || is(2. / 3, 1. / 3, 1. / 3) || is(1. / 3, 2. / 3, 2. / 3);
      reverse = reverse || is(1. / 3, 2. / 3, 1. / 3) || is(2. / 3, 1. / 3, 2. / 3);
    }
    ASSERT_NE(obverse, reverse);
    EXPECT_EQ(c.message, obverse ? "Rhombohedral, obverse setting cell" : "Rhombohedral, reverse setting cell");
  }
}

// ---------------------------------------------------------------- crystal family

TEST(CrystalFamily, TextbookCells) {
  struct row {
    vec3f l, a;
    const char *family, *symbol, *system;  // nullptr: no family
  };
  const row cases[] = {
      {{{5, 5, 7}}, {{90, 90, 120}}, "Hexagonal", "h", "Hexagonal"},
      {{{5, 5, 5}}, {{75, 75, 75}}, "Hexagonal", "h", "Trigonal"},
      {{{5, 5, 5}}, {{90, 90, 90}}, "Cubic", "c", "Cubic"},
      {{{5, 5, 7}}, {{90, 90, 90}}, "Tetragonal", "t", "Tetragonal"},
      {{{5, 6, 6}}, {{90, 90, 90}}, "Orthorhombic", "o", "Orthorhombic"},  // compared with a only
      {{{5, 6, 5}}, {{90, 90, 90}}, nullptr, nullptr, nullptr},
      {{{5, 6, 7}}, {{90, 100, 90}}, "Monoclinic", "m", "Monoclinic"},
      {{{5, 6, 7}}, {{90, 90, 100}}, "Monoclinic", "m", "Monoclinic"},
      {{{5, 6, 7}}, {{100, 90, 90}}, "Triclinic", "a", "Triclinic"},  // as the parameters stand
      {{{5, 6, 7}}, {{90, 90, 120}}, nullptr, nullptr, nullptr},
      {{{5, 6, 7}}, {{100, 90, 100}}, nullptr, nullptr, nullptr},
      {{{5, 5, 6}}, {{80, 80, 80}}, nullptr, nullptr, nullptr},
      {{{8, 8.00009f, 8}}, {{90, 90.00009f, 90}}, "Cubic", "c", "Cubic"},  // within 1.0e-4
      {{{8, 8.0002f, 8}}, {{90, 90, 90}}, nullptr, nullptr, nullptr},
  };
  for (const row& r : cases) {
    const cell_type c = make_cell(r.l, r.a);
    init_err_crys();
    std::string family = "x", symbol = "x", system = "x";
    get_cryst_family(c, family, symbol, system);
    const std::string what = std::to_string(r.l[0]) + " " + std::to_string(r.l[1]) + " " + std::to_string(r.a[0]) +
                             " " + std::to_string(r.a[2]);
    if (r.family) {
      EXPECT_FALSE(err_crys) << what;
      EXPECT_EQ(family, r.family) << what;
      EXPECT_EQ(symbol, r.symbol) << what;
      EXPECT_EQ(system, r.system) << what;
    } else {
      EXPECT_TRUE(err_crys) << what;
      EXPECT_EQ(err_crys_mess, " Error obtaining Crystal Familiy") << what;
      EXPECT_EQ(family + symbol + system, "") << what;
    }
  }
}

}  // namespace
}  // namespace vorx
