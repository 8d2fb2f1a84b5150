// Operator algebra: equality with its tolerance, the scan for new operators,
// composition without reduction, application to a point.
#include <gtest/gtest.h>

#include "vorx/symmetry/crystallographic_symmetry.hpp"

namespace {

using namespace vorx;

// Builds an operator from its text. A failed read is reported with EXPECT, since ASSERT cannot be
// used in a function that returns a value, so the caller still goes on with the result.
sym_oper_type op(const char* text) {
  sym_oper_type o;
  read_xsym(text, 1, o.rotation, &o.translation);
  EXPECT_FALSE(err_symm) << text << ": " << err_symm_mess;
  return o;
}

TEST(SymmetryOperators, EqualityToleranceAndLatticeTranslations) {
  sym_oper_type a = op("-x,y,-z");
  sym_oper_type b = a;
  b.translation[1] = 0.0001f;
  // The tolerance on a translation component lies between 0.0001 and 0.0003.
  EXPECT_TRUE(equal_symop(a, b));
  b.translation[1] = 0.0003f;
  EXPECT_FALSE(equal_symop(a, b));
  b.translation[1] = 1.0f;  // no reduction modulo the lattice
  EXPECT_FALSE(equal_symop(a, b));
  // Restores the translation, so that only the rotation differs in the last comparison.
  b = a;
  b.rotation(0, 0) = 1;
  EXPECT_FALSE(equal_symop(a, b));
}

TEST(SymmetryOperators, IsNewOpScansTheLeadingEntries) {
  const std::vector<sym_oper_type> list = {op("x,y,z"), op("-x,-y,z"), op("-x,y,-z")};
  EXPECT_TRUE(is_new_op(list[0], 0, list));  // nothing to compare with
  // The second argument is how many leading entries are compared: with 2 the third entry is not
  // reached and counts as new, with 3 it meets itself.
  EXPECT_TRUE(is_new_op(list[2], 2, list));
  EXPECT_FALSE(is_new_op(list[2], 3, list));
  EXPECT_FALSE(is_new_op(op("-x,-y,z"), 2, list));
}

TEST(SymmetryOperators, ProductKeepsTranslationsUnreduced) {
  const sym_oper_type a = op("x+1/2,y,z");
  const sym_oper_type aa = product_symop(a, a);
  EXPECT_EQ(aa.rotation, mat3i::identity());
  // 1/2 + 1/2 stays 1 and is not brought back to 0.
  EXPECT_FLOAT_EQ(aa.translation[0], 1.0f);
  const sym_oper_type m = op("-x+1/2,y,z");
  const sym_oper_type mm = product_symop(m, m);
  EXPECT_EQ(mm.rotation, mat3i::identity());
  // The first operator's rotation also acts on the second's translation: -1/2 + 1/2 = 0.
  EXPECT_FLOAT_EQ(mm.translation[0], 0.0f);
  // op1 after op2: a screw 4 (0,0,1/4) after a 2-fold along x.
  const sym_oper_type p = product_symop(op("-y,x,z+1/4"), op("x,-y,-z"));
  // The 2-fold gives (x,-y,-z), which the screw turns into (y,x,-z+1/4). The opposite order would
  // give -y,-x,-z-1/4.
  EXPECT_EQ(get_symsymbi(p.rotation, p.translation), "y,x,-z+1/4");
}

TEST(SymmetryOperators, ApplySo) {
  sym_oper_type t;
  t.rotation = mat3i::identity();
  t.translation = {{0.5f, 0.5f, 0.5f}};
  const vec3f v = applyso(t, {{0.75f, 0.0f, 0.0f}});
  // 0.75 + 0.5 is left at 1.25, outside the cell.
  EXPECT_FLOAT_EQ(v[0], 1.25f);
  EXPECT_FLOAT_EQ(v[1], 0.5f);
  EXPECT_FLOAT_EQ(v[2], 0.5f);
  const vec3f w = applyso(op("-y,x-y,z+1/3"), {{0.1f, 0.2f, 0.3f}});
  EXPECT_NEAR(w[0], -0.2f, 1e-6);
  EXPECT_NEAR(w[1], -0.1f, 1e-6);
  EXPECT_NEAR(w[2], 0.3f + 1.0f / 3.0f, 1e-6);
}

// The flag is not a yes or no: 0 and 2 are both centric, and only 1 is acentric.
TEST(SymmetryOperators, CentreTexts) {
  EXPECT_EQ(centre_flag_text(0), "Centric (-1 not at origin)");
  EXPECT_EQ(centre_flag_text(1), "Acentric");
  EXPECT_EQ(centre_flag_text(2), "Centric (-1 at origin)");
}

}  // namespace
