// vorx/reflections/propagation_vectors.cpp: the star and little group of a
// propagation vector, the relation of two vectors under G(k), the space
// group of G(k) and the report of the record.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "vorx/reflections/propagation_vectors.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/reflections/reflections_utilities_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

// Takes the first non-blank character, so both a bare letter and a longer symbol beginning with it
// will do. A blank argument gives ' ', which k_equiv treats as an unknown lattice.
char lattice_letter(std::string_view lattice) {
  const std::string_view t = trim_both(lattice);
  return t.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
}

// Holds for negative sums too: -3 % 2 is -1 in C++, so the test must be against 0 and not against
// 1.
bool even(long v) { return v % 2 == 0; }

std::string vec_text(const vec3f& v) { return fmt("(3f8.4)", {v[0], v[1], v[2]}); }
std::string i3(int v) { return write_i(v, 3); }

// The examined operators: 2..m for an acentric group, 2..2m (the inverted
// copies included) for a centrosymmetric one; never the centring copies,
// which leave k R unchanged, and never more than the record holds.
int last_examined(const space_group_type& spg) {
  const int m = refl_detail::reduced_count(spg);
  const int last = spg.centre_flag == 1 ? m : 2 * m;
  // The cap at max_star_arms also bounds k_star, where each examined operator adds at most one arm
  // or one coset entry.
  return std::min({last, max_star_arms, static_cast<int>(spg.operators.size())});
}

// Operator numbers count from 1 throughout, as in the report. The number is not checked here, so
// callers must keep it within 1..operators.size().
vec3f k_times(const vec3f& k, const space_group_type& spg, int op_number) {
  return hr_r(k, spg.operators[static_cast<std::size_t>(op_number - 1)]);
}

// A number without a stored text gives a shared empty string, so the returned reference is valid
// in either case; otherwise it lives only as long as spg.
const std::string& symbol_of(const space_group_type& spg, int op_number) {
  static const std::string none;
  const std::size_t i = static_cast<std::size_t>(op_number - 1);
  return op_number >= 1 && i < spg.operator_texts.size() ? spg.operator_texts[i] : none;
}

}  // namespace

// Two vectors are equivalent when their difference is a reciprocal lattice vector: integral, and
// obeying the reflection condition of the centring. For (1/2,1/2,1/2) and its negative the
// difference is (1,1,1): allowed in P and F, but not in I, where the sum 3 is odd.
bool k_equiv(const vec3f& h, const vec3f& k, std::string_view lattice) {
  const vec3f d = h - k;
  if (!zbelongv(std::span<const float>(d.data(), 3))) return false;
  const long u = std::lround(d[0]), v = std::lround(d[1]), w = std::lround(d[2]);
  switch (lattice_letter(lattice)) {
    case 'P': return true;
    case 'A': return even(v + w);
    case 'B': return even(u + w);
    case 'C': return even(u + v);
    case 'I': return even(u + v + w);
    // Satisfied when u, v and w are all even or all odd.
    case 'F': return even(u + v) && even(u + w) && even(v + w);
    case 'R': return (-u + v + w) % 3 == 0;
    // With an unknown letter nothing is equivalent, not even a vector to itself.
    default: return false;
  }
}

bool k_equiv_minus_k(const vec3f& k, std::string_view lattice) { return k_equiv(k, -k, lattice); }

// Sorts the operators by the image k R: those that keep k form the little group, the others are
// collected under the arm they produce. For k = (1/2,0,0) under a fourfold axis along z in P, the
// identity and the twofold keep k, and the two fourfold rotations share the second arm, giving two
// operators and two arms. Neither k nor spg may refer into gk, which is reset before they are
// read.
void k_star(const vec3f& k, const space_group_type& spg, group_k_type& gk, bool ext) {
  gk = group_k_type{};
  gk.parent_group = spg;
  // Next free slot in each arm's coset list; it starts at 1 because slot 0 holds the operator that
  // first gave the arm. The first arm is counted by num_gk instead.
  std::array<int, max_star_arms> counter;
  counter.fill(1);
  gk.num_gk = 1;
  gk.gk_ops[0] = 1;
  gk.coset_ops[0][0] = 1;
  gk.num_arms = 1;
  gk.star_arms[0] = k;
  const std::string lat(1, spg.lattice_letter);
  const int m = refl_detail::reduced_count(spg);
  if (spg.centre_flag == 1) {
    gk.minus_k_in_star = false;
    // The identity is not tried, so equivalence of k and -k by a lattice vector alone shows up in
    // k_eqv_minus_k and not here.
    for (int i = 2; i <= m; ++i)
      if (k_equiv(k_times(k, spg, i), -k, lat)) gk.minus_k_in_star = true;
    gk.k_eqv_minus_k = k_equiv(-k, k, lat);
  } else {
    gk.minus_k_in_star = true;
    // Operator m + 1 is the inversion, so k R there is -k.
    gk.k_eqv_minus_k = k_equiv(-k, k, lat);
  }
  const int last = last_examined(spg);
  for (int i = 2; i <= last; ++i) {
    const vec3f h = k_times(k, spg, i);
    // Tested before the other arms, so the search below can begin at arm 2. The little group is
    // stored twice, in gk_ops and as the first coset.
    if (k_equiv(h, k, lat)) {
      gk.gk_ops[static_cast<std::size_t>(gk.num_gk)] = i;
      gk.coset_ops[0][static_cast<std::size_t>(gk.num_gk)] = i;
      ++gk.num_gk;
      continue;
    }
    bool found = false;
    for (int j = 2; j <= gk.num_arms && !found; ++j) {
      if (!k_equiv(h, gk.star_arms[static_cast<std::size_t>(j - 1)], lat)) continue;
      int& c = counter[static_cast<std::size_t>(j - 1)];
      if (c < max_star_arms) gk.coset_ops[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(c++)] = i;
      found = true;
    }
    if (found || gk.num_arms >= max_star_arms) continue;
    gk.star_arms[static_cast<std::size_t>(gk.num_arms)] = h;
    gk.coset_ops[static_cast<std::size_t>(gk.num_arms)][0] = i;
    ++gk.num_arms;
  }
  // The extension places the operators taking k to -k directly behind the little group in gk_ops.
  // num_gk is left alone, so it still marks where the little group ends; set_gk and write_group_k
  // rely on this.
  if (!ext || gk.k_eqv_minus_k || !gk.minus_k_in_star || gk.num_arms < 2) return;
  for (int j = 2; j <= gk.num_arms; ++j) {
    if (!k_equiv(gk.star_arms[static_cast<std::size_t>(j - 1)], -k, lat)) continue;
    std::size_t pos = static_cast<std::size_t>(gk.num_gk);
    for (int32_t op : gk.coset_ops[static_cast<std::size_t>(j - 1)]) {
      // A zero marks the end of a coset list.
      if (op == 0 || pos >= gk.gk_ops.size()) break;
      gk.gk_ops[pos++] = op;
    }
    return;
  }
}

bool hk_equiv(const vec3f& h, const vec3f& k, const group_k_type& gk, bool friedel) {
  // With centre_flag 2 the inversion is itself an operator, and it belongs to G(k) when k is
  // equivalent to -k, so the loop reaches -h without this extra test.
  const bool minus = friedel && gk.parent_group.centre_flag != 2 && gk.k_eqv_minus_k;
  const int n = std::min<int>(gk.num_gk, max_gk_ops);
  for (int i = 0; i < n; ++i) {
    const int op = gk.gk_ops[static_cast<std::size_t>(i)];
    // k_times indexes without a check, so numbers outside the parent's operator list are skipped
    // first.
    if (op < 1 || op > static_cast<int>(gk.parent_group.operators.size())) continue;
    const vec3f hh = k_times(h, gk.parent_group, op);
    if (hkl_equalr(k, hh)) return true;
    if (minus && hkl_equalr(k, -hh)) return true;
  }
  return false;
}

// The result is rebuilt from generator texts. spg must not be gk.parent_group, since it is cleared
// before the parent is read.
void set_gk(const group_k_type& gk, space_group_type& spg, bool ext) {
  spg = space_group_type{};
  const space_group_type& g = gk.parent_group;
  std::vector<std::string> gen;
  gen.reserve(static_cast<std::size_t>(std::max(g.multiplicity, 4)));
  // Every operator of G(k) is a generator: however they are numbered in the
  // parent, none of them may be left out of the group.
  const int n = std::min<int>(gk.num_gk, max_gk_ops);
  // Starts at 2 because entry 1 is the identity, which adds nothing as a generator.
  for (int i = 2; i <= n; ++i) {
    const int op = gk.gk_ops[static_cast<std::size_t>(i - 1)];
    if (op >= 1) gen.push_back(symbol_of(g, op));
  }
  if (ext && !gk.k_eqv_minus_k) {
    // The coset leading to -k has as many operators as the little group, so it fills entries n + 1
    // to 2n; entries left at zero are passed over.
    for (int i = n + 1; i <= std::min(2 * n, max_gk_ops); ++i) {
      const int op = gk.gk_ops[static_cast<std::size_t>(i - 1)];
      if (op != 0) gen.push_back(symbol_of(g, op));
    }
  }
  // k_star never examines centring copies, so the lattice translations have to be added as
  // generators here.
  switch (g.lattice_letter) {
    case 'A': gen.emplace_back("x,y+1/2,z+1/2"); break;
    case 'B': gen.emplace_back("x+1/2,y,z+1/2"); break;
    case 'C': gen.emplace_back("x+1/2,y+1/2,z"); break;
    case 'I': gen.emplace_back("x+1/2,y+1/2,z+1/2"); break;
    // Two translations suffice: their sum (1,1/2,1/2) is the third, (0,1/2,1/2), up to a whole
    // cell.
    case 'F':
      gen.emplace_back("x+1/2,y+1/2,z");
      gen.emplace_back("x+1/2,y,z+1/2");
      break;
    // Doubling it gives (4/3,2/3,2/3), that is (1/3,2/3,2/3), so one generator is enough. It
    // matches the condition in k_equiv, as 2u+v+w and -u+v+w differ by 3u.
    case 'R': gen.emplace_back("x+2/3,y+1/3,z+1/3"); break;
    default: break;
  }
  // G(k) = {1} in a primitive lattice: the identity alone generates P 1.
  if (gen.empty()) gen.emplace_back("x,y,z");
  set_spacegroup_options options;
  // The span only views gen, which must stay unchanged until set_spacegroup returns.
  options.generators = std::span<const std::string>(gen);
  options.generator_count = static_cast<int32_t>(gen.size());
  options.mode = "GEN";
  set_spacegroup(" ", spg, options);
}

void write_group_k(const group_k_type& gk, std::optional<int32_t> unit) {
  const auto out = [&](std::string_view line) { put_line(unit, line); };
  const space_group_type& g = gk.parent_group;
  const std::string lat(1, g.lattice_letter);
  const vec3f& k = gk.star_arms[0];
  out("");
  out("      PROPAGATION VECTOR GROUP INFORMATION");
  out("      ====================================");
  out("");
  out(" => The input propagation vector is: K=(" + vec_text(k) + " )");
  if (gk.k_eqv_minus_k) {
    out(" =>  K .. IS .. equivalent to -K, the extended little group is G(k) ");
  } else if (gk.minus_k_in_star) {
    out(" =>  K .. IS NOT .. equivalent to -K, the extended little group is G(k,-k) ");
  } else {
    out(" => -K .. IS NOT .. in the star of k, the extended little group is G(k,-k)=G(k) ");
  }
  out(" => The operators following the k-vectors constitute the co-set decomposition G[Gk]");
  out("    The list of equivalent k-vectors are also given on the right of operators.     ");
  // Counts the -k coset as well when -k is a separate arm: a little group of 4 operators then
  // lists 8 numerals.
  const int m = std::min(!gk.k_eqv_minus_k && gk.minus_k_in_star ? 2 * gk.num_gk : gk.num_gk, max_gk_ops);
  std::string numerals = " => Numerals of the extended little group operators:  {";
  for (int i = 1; i <= m; ++i) {
    numerals += i3(gk.gk_ops[static_cast<std::size_t>(i - 1)]);
    if (i < m) numerals += ",";
  }
  numerals += m >= 2 ? " }" : "}";
  out(numerals);
  out(" => The star of K is formed by the following " + i3(gk.num_arms) + " vectors:");
  out("");
  // Pads the operator texts to the longest one, so the vectors to their right line up.
  std::size_t width = 0;
  for (const auto& t : g.operator_texts) width = std::max(width, len_trim(t));
  for (int j = 1; j <= std::min(gk.num_arms, max_star_arms); ++j) {
    const vec3f& arm = gk.star_arms[static_cast<std::size_t>(j - 1)];
    const int rep = gk.coset(1, j);
    out("");
    out(std::string(k_equiv(arm, -k, lat) ? "  Eqv. -K: " : "           ") + fixed("k_" + std::to_string(j), 4) + " = (" +
        vec_text(arm) + " )    Op: (" + i3(rep) + ") " + std::string(trim_right(symbol_of(g, rep))));
    for (int i = 2; i <= max_star_arms; ++i) {
      const int op = gk.coset(i, j);
      if (op == 0) break;
      // Shows k R as computed, which may differ from the arm by a reciprocal lattice vector, such
      // as (-1/2,0,0) beside the arm (1/2,0,0). An operator number beyond the list prints the null
      // vector.
      const vec3f kr = op <= static_cast<int>(g.operators.size()) ? k_times(k, g, op) : vec3f{};
      out(std::string(49, ' ') + "Op: (" + i3(op) + ") " + fixed(symbol_of(g, op), width) + "  -> ( " + vec_text(kr) +
          " )");
    }
  }
  out("");
  out(" => G_k has the following symmetry operators: ");
  out("");
  for (int i = 1; i <= std::min(gk.num_gk, max_gk_ops); ++i) {
    const int op = gk.gk_ops[static_cast<std::size_t>(i - 1)];
    out("    " + i3(i) + " SYMM(" + i3(op) + ") = " + std::string(trim_right(symbol_of(g, op))));
  }
  // Printed whether or not -k is in the star; the wording leaves that condition to the reader.
  if (!gk.k_eqv_minus_k && g.centre_flag == 1) {
    out("");
    out(" => The original space group is non-centrosymmetric and K is not equivalent to -K");
    out("    If the vector k=-K does not appear within the arm of the K-vector, the propagation");
    out("    vector k=-K should be included in applications where final vector components have ");
    out("    to be real values.   ");
    out("");
  }
}

}  // namespace vorx
