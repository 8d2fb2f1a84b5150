// vorx/cell/tensor_constraints.cpp: site-symmetry constraints on a symmetric
// second-rank tensor, recognised from the pattern of a symmetrised
// reference tensor.
#include "vorx/cell/tensor_constraints.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "vorx/cell/atom_typedef.hpp"
#include "vorx/cell/record_io.hpp"
#include "vorx/symmetry/orbits.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace vorx {

namespace {

// No crystallographic point group has more than 48 operations, so a site stabiliser never needs a
// longer list. Only a caller's list is cut to this length.
constexpr int max_stabilizer = 48;

// One constraint case: per component, the component it follows (-1: zero)
// and the factor. Its name is the pattern: letters a-f for the components
// 11, 22, 33, 12, 13, 23 as free parameters, 0 for a zero.
struct tensor_case {
  const char* pattern;
  // A source is itself a free parameter of the case with factor 1, so no component is reached
  // through a chain of followers.
  int source[6];
  float factor[6];
};

// Component numbers: 0 = 11, 1 = 22, 2 = 33, 3 = 12, 4 = 13, 5 = 23.
constexpr tensor_case aaa000{"aaa000", {0, 0, 0, -1, -1, -1}, {1, 1, 1, 0, 0, 0}};
constexpr tensor_case aaaddd_ppp{"aaaddd", {0, 0, 0, 3, 3, 3}, {1, 1, 1, 1, 1, 1}};
// Cases that share a name differ only in the signs of the factors. Here 13 and 23 carry the
// parameter of 12 with opposite sign.
constexpr tensor_case aaaddd_pmm{"aaaddd", {0, 0, 0, 3, 3, 3}, {1, 1, 1, 1, -1, -1}};
constexpr tensor_case aaaddd_ppm{"aaaddd", {0, 0, 0, 3, 3, 3}, {1, 1, 1, 1, 1, -1}};
constexpr tensor_case aaaddd_pmp{"aaaddd", {0, 0, 0, 3, 3, 3}, {1, 1, 1, 1, -1, 1}};
constexpr tensor_case aac000{"aac000", {0, 0, 2, -1, -1, -1}, {1, 1, 1, 0, 0, 0}};
constexpr tensor_case aaca00{"aaca00", {0, 0, 2, 0, -1, -1}, {1, 1, 1, 0.5f, 0, 0}};
constexpr tensor_case aacd00{"aacd00", {0, 0, 2, 3, -1, -1}, {1, 1, 1, 1, 0, 0}};
constexpr tensor_case aacdee_p{"aacdee", {0, 0, 2, 3, 4, 4}, {1, 1, 1, 1, 1, 1}};
constexpr tensor_case aacdee_m{"aacdee", {0, 0, 2, 3, 4, 4}, {1, 1, 1, 1, 1, -1}};
constexpr tensor_case aba000{"aba000", {0, 1, 0, -1, -1, -1}, {1, 1, 1, 0, 0, 0}};
constexpr tensor_case aba0e0{"aba0e0", {0, 1, 0, -1, 4, -1}, {1, 1, 1, 0, 1, 0}};
constexpr tensor_case abaded_p{"abaded", {0, 1, 0, 3, 4, 3}, {1, 1, 1, 1, 1, 1}};
constexpr tensor_case abaded_m{"abaded", {0, 1, 0, 3, 4, 3}, {1, 1, 1, 1, 1, -1}};
constexpr tensor_case abb000{"abb000", {0, 1, 1, -1, -1, -1}, {1, 1, 1, 0, 0, 0}};
constexpr tensor_case abb00f{"abb00f", {0, 1, 1, -1, -1, 5}, {1, 1, 1, 0, 0, 1}};
constexpr tensor_case abbddf_p{"abbddf", {0, 1, 1, 3, 3, 5}, {1, 1, 1, 1, 1, 1}};
constexpr tensor_case abbddf_m{"abbddf", {0, 1, 1, 3, 3, 5}, {1, 1, 1, 1, -1, 1}};
constexpr tensor_case abc000{"abc000", {0, 1, 2, -1, -1, -1}, {1, 1, 1, 0, 0, 0}};
constexpr tensor_case abc00f{"abc00f", {0, 1, 2, -1, -1, 5}, {1, 1, 1, 0, 0, 1}};
constexpr tensor_case abca00{"abca00", {0, 1, 2, 0, -1, -1}, {1, 1, 1, 0.5f, 0, 0}};
constexpr tensor_case abcb00{"abcb00", {0, 1, 2, 1, -1, -1}, {1, 1, 1, 0.5f, 0, 0}};
constexpr tensor_case abcd00{"abcd00", {0, 1, 2, 3, -1, -1}, {1, 1, 1, 1, 0, 0}};
constexpr tensor_case abc0e0{"abc0e0", {0, 1, 2, -1, 4, -1}, {1, 1, 1, 0, 1, 0}};
constexpr tensor_case abca0f{"abca0f", {0, 1, 2, 0, -1, 5}, {1, 1, 1, 0.5f, 0, 1}};
constexpr tensor_case abcbe0{"abcbe0", {0, 1, 2, 1, 4, -1}, {1, 1, 1, 0.5f, 1, 0}};
// The one row where a component follows a later one: 13 is half of 23.
constexpr tensor_case abcbff{"abcbff", {0, 1, 2, 1, 5, 5}, {1, 1, 1, 0.5f, 0.5f, 1}};
constexpr tensor_case abcaee{"abcaee", {0, 1, 2, 0, 4, 4}, {1, 1, 1, 0.5f, 1, 0.5f}};
constexpr tensor_case abcdef{"abcdef", {0, 1, 2, 3, 4, 5}, {1, 1, 1, 1, 1, 1}};

// The case of the rounded components of the symmetrised tensor; halves
// truncate toward zero, as the integer division of the rule does.
const tensor_case& choose_case(int c11, int c22, int c33, int c12, int c13, int c23) {
  // The tests run from the most equal diagonal to the least. Each branch relies on the earlier
  // ones having failed, so the order must be kept.
  if (c11 == c22 && c11 == c33) {
    if (c12 == c13 && c12 == c23) return c12 == 0 ? aaa000 : aaaddd_ppp;
    if (c12 == -c13 && c12 == -c23) return aaaddd_pmm;
    if (c12 == c13 && c12 == -c23) return aaaddd_ppm;
    if (c12 == -c13 && c12 == c23) return aaaddd_pmp;
    return abcdef;
  }
  if (c11 == c22) {
    if (c12 == 0 && c13 == 0 && c23 == 0) return aac000;
    // A three-fold axis along c in hexagonal axes sums the reference tensor to 11 = 22 = 46, 33 =
    // 33, 12 = 23, and 13 = 23 = 0. In thousandths 23000 == 46000 / 2, which gives aaca00.
    if (c13 == 0 && c23 == 0) return c12 == c11 / 2 ? aaca00 : aacd00;
    if (c13 == c23) return aacdee_p;
    if (c13 == -c23) return aacdee_m;
    return abcdef;
  }
  if (c11 == c33) {
    if (c12 == 0 && c23 == 0) return c13 == 0 ? aba000 : aba0e0;
    if (c12 == c23) return abaded_p;
    if (c12 == -c23) return abaded_m;
    return abcdef;
  }
  if (c22 == c33) {
    if (c12 == 0 && c13 == 0) return c23 == 0 ? abb000 : abb00f;
    if (c12 == c13) return abbddf_p;
    if (c12 == -c13) return abbddf_m;
    return abcdef;
  }
  // From here on the three diagonal components differ pairwise. A two-fold axis along c gives 34,
  // 26, 22 and 14, 0, 0; 14 is half of neither 34 nor 26, so the result is abcd00.
  if (c12 == 0 && c13 == 0) return c23 == 0 ? abc000 : abc00f;
  if (c13 == 0 && c23 == 0) {
    if (c12 == c11 / 2) return abca00;
    if (c12 == c22 / 2) return abcb00;
    return abcd00;
  }
  if (c12 == 0 && c23 == 0) return abc0e0;
  if (c12 == c11 / 2 && c13 == 0) return abca0f;
  if (c12 == c22 / 2 && c23 == 0) return abcbe0;
  if (c12 == c22 / 2 && c13 == c23 / 2) return abcbff;
  if (c12 == c11 / 2 && c23 == c13 / 2) return abcaee;
  // No relation recognised: every component stays its own parameter and nothing is constrained.
  return abcdef;
}

// Whole thousandths let float sums be compared with ==: 22.9999 and 23.0 both become 23000.
int rounded_milli(float v) { return static_cast<int>(std::lround(1000.0 * static_cast<double>(v))); }

}  // namespace

void get_atom_2nd_tensor_ctr(const vec3f& x, adp6& tens_val, const space_group_type& spg, int32_t& num_par,
                             std::array<int32_t, 6>& codes, adp6& multipliers, const tensor_ctr_options& options) {
  init_err_atmd();
  // 1. Fresh parameter numbers for the components to be refined.
  std::array<int32_t, 6> work = codes;
  // Numbering works on a copy, before the case is known. The caller's incoming multipliers are
  // read only here; step 7 overwrites them.
  for (std::size_t i = 0; i < 6; ++i) {
    if (work[i] < 1 && std::fabs(multipliers[i]) > 0.01f) work[i] = ++num_par;
  }

  // 2. The site's stabiliser: the caller's, or the group's own.
  std::vector<int32_t> stab;
  if (options.stabilizer_order && options.stabilizer) {
    const std::span<const int32_t> list = *options.stabilizer;
    std::size_t order = static_cast<std::size_t>(std::max(*options.stabilizer_order, 0));
    // The smallest of the three bounds keeps the copy inside the span even if the stated order
    // exceeds the list. A negative order counts as 0, which leaves the tensor unconstrained.
    order = std::min({order, list.size(), static_cast<std::size_t>(max_stabilizer)});
    stab.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(order));
  } else {
    int order = 0;
    std::vector<vec3f> translations;
    // The translations are not used further, since a shift does not change a second-rank tensor.
    get_stabilizerc(x, spg, order, stab, translations);
  }

  // 3. The reference tensor symmetrised over the stabiliser; entry 1 stands
  // for the identity, whose term is T itself.
  const mat3f t = mat3f::from_rows({{17, 7, 3}}, {{7, 13, 5}}, {{3, 5, 11}});
  // The components of T are all different, non-zero and none is half of another. With the identity
  // alone they reach abcdef, so any relation found later comes from the symmetry.
  mat3f total = t;
  const int nops = std::min<int>(spg.multiplicity, static_cast<int>(spg.operators.size()));
  for (std::size_t k = 1; k < stab.size(); ++k) {
    const int m = stab[k];
    // Operator numbers count from 1. A bad one adds no term, and the case is then chosen from the
    // remaining operators.
    if (m < 1 || m > nops) {
      raise_error(err_atmd, err_atmd_mess,
                  " Get_Atom_2nd_Tensor_Ctr: operator " + std::to_string(m) + " is not in the space group");
      continue;
    }
    const mat3f r = spg.operators[static_cast<std::size_t>(m - 1)].rotation.as<float>();
    // Each term is symmetric like T, so the upper triangle read below describes the whole sum.
    total = total + r * t * transpose(r);
  }

  // 4-6. The case from the rounded components.
  const tensor_case& cs = choose_case(rounded_milli(total(0, 0)), rounded_milli(total(1, 1)), rounded_milli(total(2, 2)),
                                      rounded_milli(total(0, 1)), rounded_milli(total(0, 2)), rounded_milli(total(1, 2)));

  // 7. Apply it to the values and the working codes.
  const adp6 t_in = tens_val;
  // Sources are read from the state before the loop, so the result does not depend on the order in
  // which components are written.
  const std::array<int32_t, 6> k_in = work;
  for (std::size_t i = 0; i < 6; ++i) {
    const int s = cs.source[i];
    multipliers[i] = cs.factor[i];
    if (s < 0) {
      tens_val[i] = 0.0f;
      work[i] = 0;
    } else {
      // A tied component takes its source's value, not a mean: under aaca00, 11 = 0.020 and 22 =
      // 0.024 give 22 = 0.020 and 12 = 0.010.
      tens_val[i] = cs.factor[i] * t_in[static_cast<std::size_t>(s)];
      work[i] = k_in[static_cast<std::size_t>(s)];
    }
  }

  // 8. Final codes.
  for (std::size_t i = 0; i < 6; ++i)
    codes[i] = (std::fabs(multipliers[i]) < 0.01f || cs.pattern[i] == '0') ? 0 : work[i];

  // 9. Trace.
  if (!options.trace_unit) return;
  const std::optional<int32_t> unit = options.trace_unit;
  std::string line = "     Codes on TensVal       :  ";
  for (int32_t c : codes) line += write_i(c, 5);
  cell_detail::put_line(unit, line);
  line = "     Codes and multipliers:  ";
  for (int i = 0; i < 6; ++i) {
    line += cs.pattern[i];
    line += ' ';
  }
  for (float m : multipliers) line += write_f(m, 7, 3);
  cell_detail::put_line(unit, line);
  cell_detail::put_line(unit, "     Tensor_TOT matrix:  ");
  // This is the plain sum over the operators, not divided by their number, so its entries grow
  // with the stabiliser's order.
  for (int i = 0; i < 3; ++i) {
    line = std::string(22, ' ');
    for (int j = 0; j < 3; ++j) line += write_f(total(i, j), 12, 4);
    cell_detail::put_line(unit, line);
  }
}

}  // namespace vorx
