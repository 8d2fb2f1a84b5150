// Clean-up of a raw magnetic operator list: the canonical list must hold
// the same operators (modulo whole translations), in the fixed order, with
// the translations and centre taken out.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vorx/formats/file_list.hpp"
#include "vorx/magnetic/magnetic_structures.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace {

using namespace vorx;

// Rotation, translation and time-reversal sign, where p = -1 marks an operator that reverses time.
struct raw_op {
  mat3i r;
  vec3f t;
  int p;
};

magnetic_space_group_type raw_group(const std::vector<raw_op>& list) {
  magnetic_space_group_type g;
  for (const auto& o : list) {
    g.operators.push_back({o.r, o.t});
    mat3i m = o.r;
    // Moments are axial vectors, so their matrix is the rotation times its determinant times p.
    // For my with p = -1 the factor is (-1)(-1) = 1 and the matrix is my itself; for c2y with p =
    // -1 it is -1.
    const int f = determ_a_i(o.r) * o.p;
    for (int32_t& v : m.a) v *= f;
    g.magnetic_operators.push_back({m, static_cast<float>(o.p)});
    // Placeholders: a text that still reads "?" after the clean-up was not rebuilt.
    g.operator_texts.push_back("?");
    g.moment_texts.push_back("?");
  }
  g.multiplicity = static_cast<int32_t>(list.size());
  return g;
}

const mat3i e = mat3i::identity();
const mat3i inv = mat3i::from_rows({{-1, 0, 0}}, {{0, -1, 0}}, {{0, 0, -1}});
const mat3i c2y = mat3i::from_rows({{-1, 0, 0}}, {{0, 1, 0}}, {{0, 0, -1}});
const mat3i my = mat3i::from_rows({{1, 0, 0}}, {{0, -1, 0}}, {{0, 0, 1}});

bool same_mod_lattice(const vec3f& a, const vec3f& b) {
  for (int i = 0; i < 3; ++i) {
    // Only the distance to the nearest integer counts, so 0.99999 and 0 agree, as do 1/4 and -3/4.
    const float d = a[i] - b[i];
    if (std::fabs(d - std::round(d)) > 1e-4f) return false;
  }
  return true;
}

// Every input operator is in the output and the other way round.
void expect_same_operators(const magnetic_space_group_type& out, const std::vector<raw_op>& in) {
  // Equal lengths and exactly one match for each input make a one-to-one pairing when the inputs
  // are distinct. A lost operator or a duplicate breaks one of the two.
  ASSERT_EQ(out.operators.size(), in.size());
  for (const auto& o : in) {
    int found = 0;
    for (std::size_t k = 0; k < out.operators.size(); ++k)
      found += out.operators[k].rotation == o.r && same_mod_lattice(out.operators[k].translation, o.t) &&
               out.magnetic_operators[k].time_inversion == static_cast<float>(o.p);
    EXPECT_EQ(found, 1);
  }
  for (std::size_t k = 0; k < out.operators.size(); ++k) {
    const mat3i& r = out.operators[k].rotation;
    mat3i m = r;
    // Rebuilds the moment matrix from the output's own rotation and time sign, so a list whose two
    // halves were reordered differently fails here.
    const int f = determ_a_i(r) * static_cast<int>(out.magnetic_operators[k].time_inversion);
    for (int32_t& v : m.a) v *= f;
    EXPECT_EQ(out.magnetic_operators[k].rotation, m) << k + 1;
  }
}

TEST(OperatorCleanup, CanonicalListsOfKnownGroups) {
  const vec3f o{}, h{{0.0f, 0.5f, 0.5f}}, c{{0.5f, 0.5f, 0.0f}}, z{{0.0f, 0.0f, 0.5f}};
  // C2'/c': P2_1'/c' with a C centring, listed in a muddled order.
  std::vector<raw_op> c2c;
  for (const vec3f& s : {o, c})
    for (const raw_op& q : {raw_op{e, o, 1}, raw_op{c2y, h, -1}, raw_op{inv, o, 1}, raw_op{my, h, -1}})
      c2c.push_back({q.r, modulo_lat(q.t + s), q.p});
  // Moves the identity from position 0 to 5, so the clean-up has to search for it rather than take
  // the first entry.
  std::swap(c2c[0], c2c[5]);
  std::swap(c2c[2], c2c[7]);
  struct row {
    const char* name;
    std::vector<raw_op> ops;
    // In this table type is 1 when no operator reverses time, 4 when the identity rotation occurs
    // with p = -1, and 3 otherwise. The total is nops (nlat + nalat), doubled when centred is 2:
    // for C2'/c' that is 2 * 2 * 2 = 8. An inversion off the origin (centred 0) stays among the
    // nops and doubles nothing.
    int type, nlat, nalat, centred, nops;
    const char* centre_text;
  };
  const row rows[] = {
      {"1", {{e, o, 1}}, 1, 1, 0, 1, 1, "Acentric"},
      {"P11'", {{e, o, -1}, {e, o, 1}}, 4, 1, 1, 1, 1, "Acentric"},
      {"P-1'", {{inv, o, -1}, {e, o, 1}}, 3, 1, 0, 1, 2, "Acentric"},
      {"P-1 off the origin", {{e, o, 1}, {inv, {{0.5f, 0, 0}}, 1}}, 1, 1, 0, 0, 2, "Centric (-1 not at origin)"},
      {"P_S-1", {{inv, z, -1}, {e, z, -1}, {inv, o, 1}, {e, o, 1}}, 4, 1, 1, 2, 1, "Centric (-1 at origin)"},
      {"C2'/c'", c2c, 3, 2, 0, 2, 2, "Centric (-1 at origin)"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto g = raw_group(r.ops);
    // The error state is global, so it is reset before each group to keep one row from failing the
    // next.
    init_err_form();
    cleanup_symmetry_operators(g);
    ASSERT_FALSE(err_form) << err_form_mess;
    EXPECT_EQ(g.group_type, r.type);
    EXPECT_EQ(g.centring_count, r.nlat);
    EXPECT_EQ(g.anticentring_count, r.nalat);
    EXPECT_EQ(g.centred, r.centred);
    EXPECT_EQ(g.reduced_op_count, r.nops);
    EXPECT_EQ(g.centre_text, r.centre_text);
    EXPECT_EQ(g.operator_texts[0], "x,y,z");
    EXPECT_EQ(g.moment_texts[0], "mx,my,mz");
    EXPECT_EQ(g.operators[0].rotation, e);
    expect_same_operators(g, r.ops);
    // Starts after the reduced operators, so the range [0, 1) is demanded of the generated copies
    // and not of the reduced ones.
    for (std::size_t k = static_cast<std::size_t>(g.reduced_op_count); k < g.operators.size(); ++k)
      for (float t : g.operators[k].translation.x) EXPECT_TRUE(t >= 0.0f && t < 1.0f) << k + 1;
  }
}

TEST(OperatorCleanup, OrderAndTextsOfTheRebuiltList) {
  const vec3f o{};
  auto g = raw_group({{inv, o, -1}, {e, o, 1}});
  cleanup_symmetry_operators(g);
  EXPECT_EQ(g.operator_texts[1], "-x,-y,-z");  // the time-reversed inversion second
  EXPECT_EQ(g.moment_texts[1], "-mx,-my,-mz");

  g = raw_group({{e, o, 1}, {inv, {{0.5f, 0, 0}}, 1}});
  cleanup_symmetry_operators(g);
  // The centre lies at half the translation of the inversion: -x + 1/2 leaves x = 1/4 in place.
  EXPECT_FLOAT_EQ(g.centre_coords[0], 0.25f);

  // The inverted copy of (1/4, 0, 0) lands at (3/4, 0, 0).
  const vec3f q{{0.25f, 0, 0}};
  g = raw_group({{e, o, 1}, {my, q, 1}, {inv, o, 1}, {c2y, {{0.75f, 0, 0}}, 1}});
  cleanup_symmetry_operators(g);
  ASSERT_FALSE(err_form) << err_form_mess;
  ASSERT_EQ(g.reduced_op_count, 2);
  EXPECT_EQ(g.operators[1].rotation, my);
  // The inverted copies follow the reduced operators in the same order, so the copy of operator 1
  // is at 1 + 2 = 3.
  EXPECT_EQ(g.operators[3].rotation, c2y);
  EXPECT_FLOAT_EQ(g.operators[3].translation[0], 0.75f);
  EXPECT_EQ(g.operator_texts[3], "-x+3/4,y,-z");
}

TEST(OperatorCleanup, Failures) {
  const vec3f o{};
  auto g = raw_group({{inv, o, 1}});
  init_err_form();
  cleanup_symmetry_operators(g);
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess, "The identity operator is not provided in the mCIF file");

  // P2_1'/c' without its c' glide: 3 operators cannot be one coset structure.
  g = raw_group({{e, o, 1}, {c2y, {{0, 0.5f, 0.5f}}, -1}, {inv, o, 1}});
  init_err_form();
  cleanup_symmetry_operators(g);
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess, " Warning! Multip=   3 Calculated Multip:    4");
  EXPECT_EQ(g.reduced_op_count, 0);
}

}  // namespace
