// Relations among the displacement parameters from one rotation: the free
// parameters must span exactly the tensors with R B R^T = B, for every
// operation of m-3m and 6/mmm and for every rotation of every site symmetry
// of the tabulated settings.
#include <gtest/gtest.h>

#include <map>

#include "site_fixture.hpp"
#include "tensor_fixture.hpp"
#include "vorx/symmetry/symmetry_constraints.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"

namespace {

using namespace vorx;
using codes6 = std::array<int32_t, 6>;
using mults6 = std::array<float, 6>;

// The relations of r describe exactly its invariant tensors.
void expect_exact(const mat3i& r, const std::string& where) {
  codes6 codes;
  mults6 mults;
  sym_b_relations_op(r, codes, mults);
  ASSERT_FALSE(err_symm) << where << ": " << err_symm_mess;
  const auto basis = tensor_test::parametrised_basis(codes, mults);
  EXPECT_EQ(static_cast<int>(basis.size()), tensor_test::invariant_dimension({r})) << where;
  for (const auto& b : basis) EXPECT_LT(tensor_test::residual({r}, b), 1e-6) << where;
  // A free parameter follows itself; a tied one follows a free one.
  for (int k = 0; k < 6; ++k) {
    const int c = codes[static_cast<std::size_t>(k)];
    ASSERT_GE(c, 1) << where;
    if (c != k + 1) {
      EXPECT_EQ(codes[static_cast<std::size_t>(c - 1)], c) << where;
    }
  }
}

TEST(SymBRelations, NamedRotations) {
  struct relation_case {
    const char* op;
    codes6 codes;
    mults6 mults;
  };
  const relation_case cases[] = {
      {"x,y,z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}},
      {"-x,-y,-z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}},
      {"-x,-y,z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 0, 0}},
      {"x,y,-z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 0, 0}},
      {"-x,y,-z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 0, 1, 0}},
      // Four-fold: beta13 and beta23 both vanish.
      {"-y,x,z", {1, 1, 3, 4, 5, 6}, {1, 1, 1, 0, 0, 0}},
      // Three-fold on hexagonal axes: beta22 = beta11 = 2 beta12.
      {"-y,x-y,z", {1, 1, 3, 1, 5, 6}, {1, 1, 1, 0.5f, 0, 0}},
      {"-x+y,-x,z", {1, 1, 3, 1, 5, 6}, {1, 1, 1, 0.5f, 0, 0}},
      // Two-fold along [100] of hexagonal axes: beta12 = beta22/2, beta23 = 2 beta13.
      {"x-y,-y,-z", {1, 2, 3, 2, 5, 5}, {1, 1, 1, 0.5f, 1, 2}},
      {"y,x,-z", {1, 1, 3, 4, 5, 5}, {1, 1, 1, 1, 1, -1}},
      {"z,x,y", {1, 1, 1, 4, 4, 4}, {1, 1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    codes6 codes;
    mults6 mults;
    sym_b_relations_st(c.op, codes, mults);
    EXPECT_FALSE(err_symm) << c.op;
    EXPECT_EQ(codes, c.codes) << c.op;
    EXPECT_EQ(mults, c.mults) << c.op;
  }
  // Rotation given as a matrix: the mirror diag(1,1,-1).
  mat3i m = mat3i::identity();
  m(2, 2) = -1;
  codes6 codes;
  mults6 mults;
  sym_b_relations_op(m, codes, mults);
  EXPECT_EQ(codes, (codes6{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(mults, (mults6{1, 1, 1, 1, 0, 0}));
}

TEST(SymBRelations, UnreadableTextKeepsTheReaderMessage) {
  codes6 codes;
  mults6 mults;
  sym_b_relations_st("a,b,c", codes, mults);
  EXPECT_TRUE(err_symm);
  EXPECT_NE(err_symm_mess.find("Invalid character"), std::string::npos) << err_symm_mess;
  sym_b_relations_op(mat3i::identity(), codes, mults);
  EXPECT_FALSE(err_symm);
}

TEST(SymBRelations, EveryOperationOfBothFrames) {
  for (int k = 1; k <= mod6_count; ++k) {
    expect_exact(mod6(k), "mod6 " + std::to_string(k));
    expect_exact(-mod6(k), "-mod6 " + std::to_string(k));
  }
}

TEST(SymBRelations, EveryRotationOfEverySiteSymmetry) {
  set_spgr_info();
  std::map<std::string, space_group_type> groups;
  std::set<std::array<int32_t, 9>> seen;
  for (const auto& s : site_test::published_sites()) {
    auto it = groups.find(s.key);
    if (it == groups.end()) {
      space_group_type g;
      set_spacegroup(s.key, g);
      ASSERT_FALSE(err_symm) << s.key;
      it = groups.emplace(s.key, std::move(g)).first;
    }
    for (int k : site_test::fixing_operators(it->second, s.x)) {
      const mat3i& r = it->second.operators[static_cast<std::size_t>(k - 1)].rotation;
      std::array<int32_t, 9> key;
      std::copy(std::begin(r.a), std::end(r.a), key.begin());
      if (seen.insert(key).second) expect_exact(r, s.key + " " + s.letter);
    }
  }
  // All 48 + 24 operations, less the ones both frames share, occur somewhere.
  EXPECT_GE(seen.size(), 60u);
}

}  // namespace
