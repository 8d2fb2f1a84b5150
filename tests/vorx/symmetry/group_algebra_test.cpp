// Operator products and equivalence, group equality, multiplication tables,
// intersections and translationengleiche subgroups, checked against group
// theory: tables are Latin squares of a closed set, subgroups are closed and
// their number is that of the subgroups of the point group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "symm_fixture.hpp"
#include "vorx/symmetry/group_algebra.hpp"

namespace {

using namespace vorx;
using symm_test::trimmed;

space_group_type build(std::string_view text) {
  space_group_type g;
  set_spacegroup(text, g);
  return g;
}

sym_oper_type op_of(std::string_view text) {
  sym_oper_type op;
  read_xsym(text, 1, op.rotation, &op.translation);
  return op;
}

class GroupAlgebra : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { set_spgr_info(); }
};

TEST_F(GroupAlgebra, ProductsOfOperators) {
  const sym_oper_type a = op_of("-x,-y,z");
  const sym_oper_type b = op_of("x+1/2,y,z");
  const sym_oper_type raw = sym_prod(a, b, false);
  EXPECT_EQ(raw.rotation, a.rotation);
  EXPECT_FLOAT_EQ(raw.translation[0], -0.5f);
  const sym_oper_type red = sym_prod(a, b);
  EXPECT_FLOAT_EQ(red.translation[0], 0.5f);
  EXPECT_FLOAT_EQ(red.translation[1], 0.0f);

  std::string c;
  sym_prod_st("-y,x,z", "-y,x,z", c);
  EXPECT_EQ(trimmed(c), "-x,-y,z");
  sym_prod_st("-x,-y,z", "x+1/2,y,z", c, false);
  EXPECT_EQ(trimmed(c), "-x-1/2,-y,z");
  sym_prod_st("-x,-y,z", "x+1/2,y,z", c);
  EXPECT_EQ(trimmed(c), "-x+1/2,-y,z");
  sym_prod_st("-x,-y,z", "x+q,y,z", c);
  EXPECT_TRUE(err_symm);
  init_err_symm();
}

TEST_F(GroupAlgebra, EquivalenceModuloTheLattice) {
  const sym_oper_type e = op_of("x,y,z");
  const sym_oper_type body = op_of("x+1/2,y+1/2,z+1/2");
  struct case_t {
    sym_oper_type a, b;
    const char* letter;
    bool want;
  };
  const case_t cases[] = {
      {e, body, "I", true},         {e, body, "i", true},
      {e, body, "P", false},        {e, body, "F", false},
      {e, op_of("x,y+1/2,z+1/2"), "F", true},
      {e, op_of("x+2/3,y+1/3,z+1/3"), "R", true},
      {e, op_of("x+1,y-1,z"), "P", true},
      {e, op_of("-x,-y,z"), "I", false},
      {op_of("-x,-y,z"), op_of("-x+1/2,-y+1/2,z"), "C", true},
      {e, body, "z", false},
  };
  for (const case_t& c : cases) EXPECT_EQ(equiv_symop(c.a, c.b, c.letter), c.want) << c.letter;
  // Z takes the centring vectors of its group.
  space_group_type g;
  const std::vector<std::string> gens{"x+1/3,y+1/3,z"};
  set_spacegroup_options o;
  o.mode = "GEN";
  o.generators = std::span<const std::string>(gens);
  o.generator_count = 1;
  set_spacegroup(" ", g, o);
  ASSERT_EQ(g.lattice_letter, 'Z');
  EXPECT_TRUE(equiv_symop(e, op_of("x+2/3,y+2/3,z"), "Z", g.centring_vectors));
  EXPECT_FALSE(equiv_symop(e, body, "Z", g.centring_vectors));
  // A group built afterwards does not change what another group's Z means.
  build("I 2 2 2");
  EXPECT_TRUE(equiv_symop(e, op_of("x+2/3,y+2/3,z"), "Z", g.centring_vectors));
  EXPECT_FALSE(equiv_symop(e, op_of("x+2/3,y+2/3,z"), "Z"));
}

TEST_F(GroupAlgebra, GroupEquality) {
  const space_group_type a = build("P 21/c");
  const space_group_type b = build("-P 2ybc");
  EXPECT_TRUE(spgr_equal(a, a));
  EXPECT_TRUE(spgr_equal(a, b));
  EXPECT_FALSE(spgr_equal(a, build("P 2/m")));
  EXPECT_FALSE(spgr_equal(a, build("P m m m")));
  EXPECT_FALSE(spgr_equal(space_group_type{}, space_group_type{}));
}

// A multiplication table of a group is a Latin square whose entries compose
// as the operators do.
void expect_table(const space_group_type& g, bool full, const std::string& what) {
  std::vector<std::vector<int32_t>> t;
  init_err_symm();
  set_spg_mult_table(g, t, full);
  ASSERT_FALSE(err_symm) << what << ": " << err_symm_mess;
  const std::size_t n = t.size();
  ASSERT_EQ(n, static_cast<std::size_t>(full ? g.multiplicity : g.reduced_op_count * (g.centre_flag == 1 ? 1 : 2)))
      << what;
  for (std::size_t a = 0; a < n; ++a) {
    std::set<int> row, col;
    for (std::size_t b = 0; b < n; ++b) {
      row.insert(t[a][b]);
      col.insert(t[b][a]);
    }
    EXPECT_EQ(row.size(), n) << what << " row " << a;
    EXPECT_EQ(col.size(), n) << what << " column " << a;
  }
  EXPECT_EQ(t[0][0], 1) << what;
  // Associativity on a sample of triples.
  for (std::size_t a = 0; a < n; a += 3)
    for (std::size_t b = 0; b < n; b += 5)
      for (std::size_t c = 0; c < n; c += 7) {
        const int ab = t[a][b], bc = t[b][c];
        EXPECT_EQ(t[static_cast<std::size_t>(ab - 1)][c], t[a][static_cast<std::size_t>(bc - 1)]) << what;
      }
}

TEST_F(GroupAlgebra, MultiplicationTables) {
  std::vector<std::vector<int32_t>> t;
  set_spg_mult_table(build("P -1"), t);
  EXPECT_EQ(t, (std::vector<std::vector<int32_t>>{{1, 2}, {2, 1}}));
  // A centred group: products that differ by the centring land on the
  // reduced operators; the full table takes every operator.
  const space_group_type c2c = build("C 1 2/c 1");
  expect_table(c2c, false, "C 1 2/c 1");
  expect_table(c2c, true, "C 1 2/c 1 (full)");
  for (int row = 1; row <= spgr_info_rows; ++row) {
    space_group_type g;
    set_spacegroup_options o;
    o.mode = "HAL";
    set_spacegroup(spgr_info_row(row).hall_symbol, g, o);
    expect_table(g, false, std::to_string(row) + " " + trimmed(spgr_info_row(row).hm_symbol));
  }
  // An operator list that is no group.
  space_group_type broken = build("P 2");
  broken.operators[1].translation[1] = 0.25f;  // a 2-fold whose square is no lattice vector
  set_spg_mult_table(broken, t);
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess, " Problems constructing the multiplication Table of the space group: P 2");
  init_err_symm();
}

TEST_F(GroupAlgebra, Intersections) {
  space_group_type r;
  const space_group_type p2m = build("P 1 2/m 1");
  set_intersection_spg(std::vector<space_group_type>{p2m, p2m}, r);
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(symm_test::op_set(r), symm_test::op_set(p2m));
  EXPECT_EQ(r.number, 10);
  set_intersection_spg(std::vector<space_group_type>{p2m, build("P 1 m 1")}, r);
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(r.number, 6);
  EXPECT_EQ(r.multiplicity, 2);
  set_intersection_spg(std::vector<space_group_type>{build("P m m m"), build("P 4/m"), build("P -6")}, r);
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(r.number, 6);  // the mirror across c alone
}

// The number of subgroups of the point group of g: every subgroup is
// reached from the trivial one by adding one operator at a time and closing.
int point_subgroup_count(const space_group_type& g) {
  std::vector<symm_test::xop> ops;
  for (const auto& op : g.operators) {
    symm_test::xop o = symm_test::from_lib(op);
    o.t = {};
    if (std::find(ops.begin(), ops.end(), o) == ops.end()) ops.push_back(o);
  }
  const std::size_t n = ops.size();
  std::vector<std::vector<std::size_t>> mul(n, std::vector<std::size_t>(n));
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = 0; b < n; ++b)
      mul[a][b] = static_cast<std::size_t>(std::find(ops.begin(), ops.end(), symm_test::compose(ops[a], ops[b])) - ops.begin());
  using mask = uint64_t;
  const auto close = [&](mask m) {
    for (mask before = 0; before != m;) {
      before = m;
      for (std::size_t a = 0; a < n; ++a)
        if (m >> a & 1)
          for (std::size_t b = 0; b < n; ++b)
            if (m >> b & 1) m |= mask{1} << mul[a][b];
    }
    return m;
  };
  std::set<mask> found{close(1)};
  std::vector<mask> todo(found.begin(), found.end());
  while (!todo.empty()) {
    const mask h = todo.back();
    todo.pop_back();
    for (std::size_t x = 0; x < n; ++x)
      if (!(h >> x & 1))
        if (const mask k = close(h | mask{1} << x); found.insert(k).second) todo.push_back(k);
  }
  return static_cast<int>(found.size());
}

TEST_F(GroupAlgebra, TranslationengleicheSubgroups) {
  struct case_t {
    const char* symbol;
    int count;
  };
  const case_t cases[] = {{"P 1", 1}, {"P -1", 2}, {"P m m m", 16}, {"C 1 2/c 1", 5}, {"P 4/m m m", 0},
                          {"P 6/m m m", 0}, {"P m -3 m", 0}, {"F d -3 m", 0}, {"R -3 m", 0}};
  std::vector<space_group_type> subs(200);
  for (const case_t& c : cases) {
    const space_group_type g = build(c.symbol);
    int n = 0;
    std::vector<std::vector<bool>> member;
    get_t_subgroups(g, subs, n, &member);
    // Symmorphic or not, the t-subgroups correspond to the subgroups of the
    // point group.
    const int want = c.count > 0 ? c.count : point_subgroup_count(g);
    EXPECT_EQ(n, want) << c.symbol;
    std::set<std::set<symm_test::xop>> seen;
    bool parent = false;
    for (int i = 0; i < n; ++i) {
      const space_group_type& s = subs[static_cast<std::size_t>(i)];
      const auto set = symm_test::op_set(s);
      EXPECT_EQ(symm_test::closure(symm_test::op_list(s)), set) << c.symbol << " subgroup " << i;
      EXPECT_TRUE(seen.insert(set).second) << c.symbol << " subgroup " << i << " twice";
      EXPECT_EQ(s.centring_count, g.centring_count) << c.symbol << " " << i;
      EXPECT_EQ(g.multiplicity % s.multiplicity, 0) << c.symbol << " " << i;
      parent = parent || set == symm_test::op_set(g);
      // Membership: exactly the parent's operators that the subgroup holds.
      int members = 0;
      for (int j = 0; j < g.multiplicity; ++j) {
        const bool in = set.count(symm_test::from_lib(g.operators[static_cast<std::size_t>(j)])) > 0;
        EXPECT_EQ(member[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)], in) << c.symbol << " " << i << " " << j;
        members += in;
      }
      EXPECT_EQ(members, s.multiplicity) << c.symbol << " " << i;
    }
    EXPECT_TRUE(parent) << c.symbol;
  }
  // A capacity smaller than the number of subgroups: the count is the
  // capacity and the membership is left alone.
  std::vector<space_group_type> few(3);
  std::vector<std::vector<bool>> member{{true}};
  int n = 0;
  get_t_subgroups(build("P m m m"), few, n, &member);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(member, (std::vector<std::vector<bool>>{{true}}));
  for (const auto& s : few) EXPECT_GT(s.multiplicity, 0);
}

}  // namespace
