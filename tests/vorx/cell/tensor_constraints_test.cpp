// Site-symmetry constraints on a second-rank tensor: the cases of the
// common site symmetries, the parameter numbering, the trace, and for every
// published Wyckoff position of every tabulated setting a check that the
// free parameters span exactly the tensors with R B R^T = B.
#include <gtest/gtest.h>

#include <map>

#include "../symmetry/site_fixture.hpp"
#include "../symmetry/tensor_fixture.hpp"
#include "cell_test_util.hpp"
#include "vorx/cell/tensor_constraints.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"

namespace {

using namespace vorx;
using codes6 = std::array<int32_t, 6>;

class TensorConstraints : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { set_spgr_info(); }
  static space_group_type group(const std::string& symbol) {
    space_group_type g;
    set_spacegroup(symbol, g);
    EXPECT_FALSE(err_symm) << symbol;
    return g;
  }
  // Operator number of the text in the group, 0 when absent.
  static int number_of(const space_group_type& g, std::string_view text) {
    for (std::size_t k = 0; k < g.operator_texts.size(); ++k)
      if (g.operator_texts[k] == text) return static_cast<int>(k) + 1;
    return 0;
  }
};

struct ctr_case {
  const char* group;
  vec3f x;
  const char* op;  // the one operator of a caller's stabiliser, or null for the site's own
  adp6 values;
  adp6 mults;
  codes6 codes;
};

TEST_F(TensorConstraints, CommonSiteSymmetries) {
  const ctr_case cases[] = {
      {"P 1", {{0.1f, 0.2f, 0.3f}}, nullptr, {11, 13, 17, 19, 23, 29}, {1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6}},
      {"P -1", {{0, 0, 0}}, nullptr, {11, 13, 17, 19, 23, 29}, {1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6}},
      {"P 1 2 1", {{0, 0.3f, 0}}, nullptr, {11, 13, 17, 0, 23, 0}, {1, 1, 1, 0, 1, 0}, {1, 2, 3, 0, 5, 0}},
      {"P 1 m 1", {{0.1f, 0, 0.3f}}, nullptr, {11, 13, 17, 0, 23, 0}, {1, 1, 1, 0, 1, 0}, {1, 2, 3, 0, 5, 0}},
      {"P 1 1 2", {{0, 0, 0.3f}}, nullptr, {11, 13, 17, 19, 0, 0}, {1, 1, 1, 1, 0, 0}, {1, 2, 3, 4, 0, 0}},
      {"P 2 1 1", {{0.3f, 0, 0}}, nullptr, {11, 13, 17, 0, 0, 29}, {1, 1, 1, 0, 0, 1}, {1, 2, 3, 0, 0, 6}},
      {"P 2 2 2", {{0, 0, 0}}, nullptr, {11, 13, 17, 0, 0, 0}, {1, 1, 1, 0, 0, 0}, {1, 2, 3, 0, 0, 0}},
      {"P m m m", {{0.5f, 0, 0.5f}}, nullptr, {11, 13, 17, 0, 0, 0}, {1, 1, 1, 0, 0, 0}, {1, 2, 3, 0, 0, 0}},
      {"P 4", {{0, 0, 0.3f}}, nullptr, {11, 11, 17, 0, 0, 0}, {1, 1, 1, 0, 0, 0}, {1, 1, 3, 0, 0, 0}},
      {"P 4/m m m", {{0, 0, 0}}, nullptr, {11, 11, 17, 0, 0, 0}, {1, 1, 1, 0, 0, 0}, {1, 1, 3, 0, 0, 0}},
      {"P 3", {{0, 0, 0.3f}}, nullptr, {11, 11, 17, 5.5f, 0, 0}, {1, 1, 1, 0.5f, 0, 0}, {1, 1, 3, 1, 0, 0}},
      {"P 6/m m m", {{0, 0, 0}}, nullptr, {11, 11, 17, 5.5f, 0, 0}, {1, 1, 1, 0.5f, 0, 0}, {1, 1, 3, 1, 0, 0}},
      {"P 6 2 2", {}, "x-y,-y,-z", {11, 13, 17, 6.5f, 14.5f, 29}, {1, 1, 1, 0.5f, 0.5f, 1}, {1, 2, 3, 2, 6, 6}},
      {"P 6 2 2", {}, "-x,-x+y,-z", {11, 13, 17, 5.5f, 23, 11.5f}, {1, 1, 1, 0.5f, 1, 0.5f}, {1, 2, 3, 1, 5, 5}},
      {"P 4 2 2", {}, "y,x,-z", {11, 11, 17, 19, 23, -23}, {1, 1, 1, 1, 1, -1}, {1, 1, 3, 4, 5, 5}},
      {"P 4 2 2", {}, "-y,-x,-z", {11, 11, 17, 19, 23, 23}, {1, 1, 1, 1, 1, 1}, {1, 1, 3, 4, 5, 5}},
      {"P 2 3", {{0.1f, 0.1f, 0.1f}}, nullptr, {11, 11, 11, 19, 19, 19}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 4, 4, 4}},
      {"P 2 3", {{0, 0, 0}}, nullptr, {11, 11, 11, 0, 0, 0}, {1, 1, 1, 0, 0, 0}, {1, 1, 1, 0, 0, 0}},
      {"F m -3 m", {{0, 0, 0}}, nullptr, {11, 11, 11, 0, 0, 0}, {1, 1, 1, 0, 0, 0}, {1, 1, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const space_group_type g = group(c.group);
    adp6 values{11, 13, 17, 19, 23, 29};
    adp6 mults{1, 1, 1, 1, 1, 1};
    codes6 codes{};
    int32_t counter = 0;
    tensor_ctr_options o;
    std::vector<int32_t> stab;
    if (c.op) {
      stab = {1, number_of(g, c.op)};
      ASSERT_GT(stab[1], 0) << c.group << " " << c.op;
      o.stabilizer_order = 2;
      o.stabilizer = stab;
    }
    get_atom_2nd_tensor_ctr(c.x, values, g, counter, codes, mults, o);
    const std::string where = std::string(c.group) + " " + (c.op ? c.op : "");
    EXPECT_EQ(values, c.values) << where;
    EXPECT_EQ(mults, c.mults) << where;
    EXPECT_EQ(codes, c.codes) << where;
    EXPECT_EQ(counter, 6) << where;
  }
}

TEST_F(TensorConstraints, ParameterNumbering) {
  const space_group_type p4 = group("P 4");
  // Codes already given are kept and the counter does not move.
  adp6 values{11, 13, 17, 19, 23, 29};
  adp6 mults{1, 1, 1, 1, 1, 1};
  codes6 codes{7, 8, 9, 10, 11, 12};
  int32_t counter = 12;
  get_atom_2nd_tensor_ctr({{0, 0, 0.3f}}, values, p4, counter, codes, mults);
  EXPECT_EQ(codes, (codes6{7, 7, 9, 0, 0, 0}));
  EXPECT_EQ(counter, 12);
  // Only components to refine (by magnitude) get numbers.
  const space_group_type p1 = group("P 1");
  mults = {1, -1, 1, 0.001f, -0.02f, 1};
  codes = {};
  counter = 0;
  get_atom_2nd_tensor_ctr({{0.1f, 0.2f, 0.3f}}, values, p1, counter, codes, mults);
  EXPECT_EQ(codes, (codes6{1, 2, 3, 0, 4, 5}));
  EXPECT_EQ(counter, 5);
  // A component not refined takes the code of the one it follows.
  mults = {1, 0, 1, 1, 1, 1};
  codes = {};
  counter = 0;
  get_atom_2nd_tensor_ctr({{0, 0, 0.3f}}, values, p4, counter, codes, mults);
  EXPECT_EQ(codes, (codes6{1, 1, 2, 0, 0, 0}));
  EXPECT_EQ(mults, (adp6{1, 1, 1, 0, 0, 0}));
  // A caller's list with an operator outside the group: passed over, reported.
  const int32_t bad[] = {1, 99};
  tensor_ctr_options o;
  o.stabilizer_order = 2;
  o.stabilizer = bad;
  codes = {};
  counter = 0;
  get_atom_2nd_tensor_ctr({{0, 0, 0.3f}}, values, p4, counter, codes, mults, o);
  EXPECT_TRUE(err_atmd);
  init_err_atmd();
}

TEST_F(TensorConstraints, Trace) {
  const space_group_type p4 = group("P 4");
  adp6 values{11, 13, 17, 19, 23, 29};
  adp6 mults{1, 1, 1, 1, 1, 1};
  codes6 codes{};
  int32_t counter = 0;
  const auto lines = cell_test::report_lines("tensor_trace.txt", [&](int32_t unit) {
    tensor_ctr_options o;
    o.trace_unit = unit;
    get_atom_2nd_tensor_ctr({{0, 0, 0.3f}}, values, p4, counter, codes, mults, o);
  });
  // Over 1, 2z, 4z and 4z^-1 the reference tensor sums to diag(60, 60, 44).
  const std::vector<std::string> want = {
      "     Codes on TensVal       :      1    1    3    0    0    0",
      "     Codes and multipliers:  a a c 0 0 0   1.000  1.000  1.000  0.000  0.000  0.000",
      "     Tensor_TOT matrix:  ",
      "                           60.0000      0.0000      0.0000",
      "                            0.0000     60.0000      0.0000",
      "                            0.0000      0.0000     44.0000",
  };
  EXPECT_EQ(lines, want);
}

// Every site symmetry of the tabulated settings: the constrained tensors are
// exactly those that the stabiliser leaves invariant.
TEST_F(TensorConstraints, FreeParametersSpanTheInvariantTensors) {
  std::map<std::string, space_group_type> groups;
  int checked = 0;
  for (const auto& s : site_test::published_sites()) {
    auto it = groups.find(s.key);
    if (it == groups.end()) it = groups.emplace(s.key, group(s.key)).first;
    const space_group_type& g = it->second;
    std::vector<mat3i> rotations;
    for (int k : site_test::fixing_operators(g, s.x))
      rotations.push_back(g.operators[static_cast<std::size_t>(k - 1)].rotation);
    adp6 values{0.011f, 0.013f, 0.017f, 0.002f, 0.003f, 0.005f};
    adp6 mults{1, 1, 1, 1, 1, 1};
    codes6 codes{};
    int32_t counter = 0;
    get_atom_2nd_tensor_ctr(s.x, values, g, counter, codes, mults);
    const std::string where = s.key + " " + s.letter + " " + s.locus;
    const auto basis = tensor_test::parametrised_basis(codes, mults);
    EXPECT_EQ(static_cast<int>(basis.size()), tensor_test::invariant_dimension(rotations)) << where;
    for (const auto& b : basis) EXPECT_LT(tensor_test::residual(rotations, b), 1e-6) << where;
    // The constrained values are themselves invariant.
    tensor_test::six v;
    for (int k = 0; k < 6; ++k) v[static_cast<std::size_t>(k)] = values[static_cast<std::size_t>(k)];
    EXPECT_LT(tensor_test::residual(rotations, v), 1e-6) << where;
    ++checked;
  }
  EXPECT_GT(checked, 1700);
}

}  // namespace
