// vorx/symmetry/group_algebra.cpp: products of operators, their equivalence
// modulo the lattice, equality of groups, the multiplication table of a
// group and the intersection of several groups.
#include <algorithm>
#include <string>
#include <vector>

#include "vorx/symmetry/group_algebra.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

bool integral(const vec3f& v) { return zbelongv(std::span<const float>(v.x, 3)); }

// d is integral, or differs from one of the vectors by a lattice vector.
bool lattice_difference(const vec3f& d, std::span<const vec3f> vectors) {
  if (integral(d)) return true;
  // For d = (1/2,-1/2,0) and c = (1/2,1/2,0) the difference c - d is (0,1,0), so d counts as a
  // lattice translation. With an empty list only integral d pass.
  for (const vec3f& c : vectors)
    if (integral(c - d)) return true;
  return false;
}

std::vector<vec3f> letter_vectors(char letter, std::span<const vec3f> centring) {
  std::vector<vec3f> v;
  // Plain lattice translations need no entry, because lattice_difference accepts integral
  // differences itself. A letter without a case, such as P, therefore gives an empty list. Only Z
  // uses the caller's centring vectors, without their first entry.
  switch (letter) {
    case 'A': case 'a': v.push_back(ltr_a(2)); break;
    case 'B': case 'b': v.push_back(ltr_b(2)); break;
    case 'C': case 'c': v.push_back(ltr_c(2)); break;
    case 'I': case 'i': v.push_back(ltr_i(2)); break;
    case 'R': case 'r': v.push_back(ltr_r(2)), v.push_back(ltr_r(3)); break;
    case 'F': case 'f': v.push_back(ltr_f(2)), v.push_back(ltr_f(3)), v.push_back(ltr_f(4)); break;
    case 'Z':
      if (centring.size() > 1) v.assign(centring.begin() + 1, centring.end());
      break;
    default: break;
  }
  return v;
}

bool equivalent(const sym_oper_type& a, const sym_oper_type& b, std::span<const vec3f> vectors) {
  // Rotation parts are integer matrices and must agree exactly; only the translations are compared
  // modulo the lattice.
  return a.rotation == b.rotation && lattice_difference(a.translation - b.translation, vectors);
}

}  // namespace

sym_oper_type sym_prod(const sym_oper_type& a, const sym_oper_type& b, bool reduce) {
  sym_oper_type p = product_symop(a, b);
  if (reduce) p.translation = modulo_lat(p.translation);
  return p;
}

void sym_prod_st(std::string_view a, std::string_view b, std::string& c, bool reduce) {
  sym_oper_type oa, ob;
  read_xsym(a, 1, oa.rotation, &oa.translation);
  // When either text cannot be read, the function returns with c unchanged and err_symm set, so
  // callers must check that flag before using c.
  if (err_symm) return;
  read_xsym(b, 1, ob.rotation, &ob.translation);
  if (err_symm) return;
  const sym_oper_type p = sym_prod(oa, ob, reduce);
  get_symsymbi(p.rotation, p.translation, c);
}

bool equiv_symop(const sym_oper_type& op1, const sym_oper_type& op2, std::string_view letter,
                 std::span<const vec3f> centring) {
  const std::string_view l = trim_right(letter);
  // Only a single letter, after trailing blanks are trimmed, selects centring vectors. Anything
  // else leaves the list empty, and the translations must then differ by integers.
  const std::vector<vec3f> v = l.size() == 1 ? letter_vectors(l[0], centring) : std::vector<vec3f>{};
  return equivalent(op1, op2, v);
}

bool spgr_equal(const space_group_type& g1, const space_group_type& g2) {
  // A group of multiplicity zero equals nothing, not even another such group.
  if (g1.multiplicity == 0 || g2.multiplicity == 0 || g1.multiplicity != g2.multiplicity) return false;
  const int n = std::min<int>(g1.multiplicity, static_cast<int>(std::min(g1.operator_texts.size(), g2.operator_texts.size())));
  // Both groups must hold a text for each operator; a shorter list makes them unequal. The
  // comparison rests on the texts and not on the matrices.
  if (n < g1.multiplicity) return false;
  return equal_sets_text(g1.operator_texts, n, g2.operator_texts, n);
}

void set_spg_mult_table(const space_group_type& spg, std::vector<std::vector<int32_t>>& table, bool full) {
  // The short table covers the reduced operators, doubled unless centre_flag is 1: four reduced
  // operators with another flag value give n = 8.
  int n = full ? spg.multiplicity : spg.reduced_op_count * (spg.centre_flag == 1 ? 1 : 2);
  n = std::clamp(n, 0, static_cast<int>(spg.operators.size()));
  table.assign(static_cast<std::size_t>(n), std::vector<int32_t>(static_cast<std::size_t>(n), 0));
  // The group's own centring vectors: for a Z lattice the module's vectors
  // may belong to whatever group was built last.
  std::vector<vec3f> vectors;
  // Products of the reduced operators may differ from a listed one by a centring vector, so those
  // vectors are needed there. The full table leaves them out: with them, the search could stop at
  // an earlier operator that differs from the product by a centring translation.
  if (!full && spg.centring_vectors.size() > 1) vectors.assign(spg.centring_vectors.begin() + 1, spg.centring_vectors.end());
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      const sym_oper_type p =
          product_symop(spg.operators[static_cast<std::size_t>(a)], spg.operators[static_cast<std::size_t>(b)]);
      int found = 0;
      // Entries are numbered from 1, so table[a][b] = k + 1 means that operator a times operator b
      // is operators[k]. Zero marks a product not found.
      for (int k = 0; k < n && found == 0; ++k)
        if (equivalent(p, spg.operators[static_cast<std::size_t>(k)], vectors)) found = k + 1;
      if (found == 0) {
        symm_fail(" Problems constructing the multiplication Table of the space group: " +
                  std::string(trim_right(spg.hm_symbol)));
        // The table keeps the entries filled so far, with zeros in the rest.
        return;
      }
      table[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = found;
    }
  }
}

void set_intersection_spg(std::span<const space_group_type> groups, space_group_type& result) {
  // The result is cleared before the groups are read, so it must not be one of the groups in the
  // span.
  result = space_group_type{};
  if (groups.empty()) return;
  std::vector<int32_t> mult;
  for (const space_group_type& g : groups) mult.push_back(g.multiplicity);
  // The intersection cannot be larger than the smallest group, so only that group's operators are
  // tested. iminloc_i counts from 1, hence the subtraction.
  const std::size_t m = static_cast<std::size_t>(iminloc_i(mult) - 1);
  const space_group_type& smallest = groups[m];
  std::vector<std::string> shared{"x,y,z"};
  const int nm = std::min<int>(smallest.multiplicity, static_cast<int>(smallest.operator_texts.size()));
  // The identity is already in shared, so this loop and the search in the other groups both start
  // at the second operator.
  for (int k = 1; k < nm; ++k) {
    const std::string text = cut(smallest.operator_texts[static_cast<std::size_t>(k)], 40);
    bool everywhere = true;
    // The search ends at the first group that lacks the operator. With a single group nothing is
    // compared and each operator is kept.
    for (std::size_t g = 0; g < groups.size() && everywhere; ++g) {
      if (g == m) continue;
      const space_group_type& other = groups[g];
      const int no = std::min<int>(other.multiplicity, static_cast<int>(other.operator_texts.size()));
      bool found = false;
      for (int j = 1; j < no && !found; ++j) found = text_equal(other.operator_texts[static_cast<std::size_t>(j)], text);
      everywhere = found;
    }
    if (everywhere) shared.push_back(text);
  }
  set_spacegroup_options o;
  // The options hold a view of shared and not a copy, so shared must stay alive and unchanged
  // until set_spacegroup returns.
  o.generators = std::span<const std::string>(shared);
  o.generator_count = static_cast<int32_t>(shared.size());
  o.mode = "GEN";
  set_spacegroup(" ", result, o);
}

}  // namespace vorx
