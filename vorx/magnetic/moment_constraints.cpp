// vorx/magnetic/moment_constraints.cpp: which components of a magnetic
// moment the symmetry of its site leaves free. The average of the moment
// matrices of the site stabiliser projects onto the invariant moments; its
// eigenvectors of eigenvalue 1 span them.
#include <array>
#include <cmath>
#include <vector>

#include "vorx/eigen/eispack.hpp"
#include "vorx/magnetic/magnetic_structures.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Absolute limit on how far an eigenvalue may lie from 1 in its real part and from 0 in its
// imaginary part. An averaged projection has only the eigenvalues 0 and 1, so the limit just has
// to absorb rounding.
constexpr double eigen_one_tolerance = 1e-6;
constexpr float zero_tolerance = 1e-6f;

// Zero counts as positive, so the result is never 0.
float sign_of(float v) { return v < 0 ? -1.0f : 1.0f; }

// The free directions: eigenvectors of eigenvalue 1 (column k of z, n x n),
// each scaled so that its smallest non-zero component is +1. Returns their
// column indices; value(j) is values(q) of that smallest component.
std::vector<int> free_directions(int n, std::span<double> matrix, std::span<const float> values,
                                 std::vector<double>& z, std::vector<float>& free_values) {
  std::vector<double> wr(static_cast<std::size_t>(n)), wi(static_cast<std::size_t>(n));
  z.assign(static_cast<std::size_t>(n * n), 0.0);
  int32_t ierr = 0;
  rg_ort(n, matrix, wr, wi, true, z, ierr);
  std::vector<int> cols;
  free_values.clear();
  for (int k = 0; k < n; ++k) {
    if (std::fabs(wr[static_cast<std::size_t>(k)] - 1.0) >= eigen_one_tolerance ||
        std::fabs(wi[static_cast<std::size_t>(k)]) >= eigen_one_tolerance)
      continue;
    double* col = z.data() + static_cast<std::ptrdiff_t>(k) * n;
    int q = -1;
    // Components under 1e-6 are passed over as zero, since dividing by one of them would blow
    // rounding noise up. The strict comparison keeps the first of equal components.
    for (int i = 0; i < n; ++i)
      if (std::fabs(col[i]) >= 1e-6 && (q < 0 || std::fabs(col[i]) < std::fabs(col[q]))) q = i;
    if (q >= 0) {
      // This equals 1 / col[q], so the arbitrary sign of the eigenvector drops out. A column
      // (0.894, -0.447, 0) has q = 1 and scale -2.236, and becomes (-2, 1, 0).
      const double scale = (col[q] < 0 ? -1.0 : 1.0) / std::fabs(col[q]);
      for (int i = 0; i < n; ++i) col[i] *= scale;
    }
    cols.push_back(k);
    free_values.push_back(q >= 0 ? values[static_cast<std::size_t>(q)] : 0.0f);
  }
  return cols;
}

// Letters, multipliers and constrained values from the free directions.
void assign_letters(int n, std::span<const float> values, const std::vector<int>& cols, const std::vector<double>& z,
                    const std::vector<float>& free_values, std::span<float> multipliers,
                    std::span<std::string> letters, std::span<float> constrained) {
  // A settled component needs no further letter: it is zero or has already been given one.
  std::vector<bool> settled(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const auto u = static_cast<std::size_t>(i);
    letters[u].assign(1, '0');
    constrained[u] = 0.0f;
    multipliers[u] = 0.0f;
    settled[u] = std::fabs(values[u]) < zero_tolerance;
  }
  // With a single direction the vector is one value times the column, so the ratios come from the
  // eigenvector. Column (2, 1, 0) with free value 1.5 gives constrained values (3, 1.5, 0),
  // letters a, a, 0 and multipliers 2, 1, 0.
  if (cols.size() == 1) {
    const double* col = z.data() + static_cast<std::ptrdiff_t>(cols[0]) * n;
    for (int i = 0; i < n; ++i) {
      const auto u = static_cast<std::size_t>(i);
      constrained[u] = static_cast<float>(free_values[0] * col[i]);
      if (std::fabs(constrained[u]) > zero_tolerance) letters[u].assign(1, 'a');
      multipliers[u] = static_cast<float>(col[i]);
    }
    return;
  }
  // With no free direction the zeros set above are already the answer.
  if (cols.size() < 2) return;
  std::size_t j = 0;
  // With two or more directions the ties are read from the values and the columns are not
  // consulted, so the values must already obey the symmetry. For (1.5, -1.5, 3) the first two
  // share one letter with multipliers 1 and -1, and the third takes the next letter.
  for (int i = 0; i < n; ++i) {
    const auto u = static_cast<std::size_t>(i);
    if (settled[u] || std::fabs(values[u]) <= zero_tolerance) continue;
    const std::string letter(1, j < cdd.size() ? cdd[j] : '?');
    ++j;
    letters[u] = letter;
    multipliers[u] = 1.0f;
    constrained[u] = values[u];
    settled[u] = true;
    for (int l = i + 1; l < n; ++l) {
      const auto v = static_cast<std::size_t>(l);
      if (settled[v]) continue;
      if (std::fabs(values[u] - values[v]) < zero_tolerance) {
        letters[v] = letter;
        multipliers[v] = 1.0f;
        constrained[v] = values[u];
        settled[v] = true;
      } else if (std::fabs(values[u] + values[v]) < zero_tolerance) {
        letters[v] = letter;
        multipliers[v] = -1.0f;
        constrained[v] = -values[u];
        settled[v] = true;
      }
    }
  }
}

std::string three_reals(std::span<const float> v) {
  return fmt("(3f14.6)", {v[0], v[1], v[2]});
}

std::string letters_text(std::span<const std::string> l) {
  return " String with free parameters: ( " + l[0] + ", " + l[1] + ", " + l[2] + " )";
}

}  // namespace

// The matrix is used as given, so the averaging over the stabiliser is the caller's work. It holds
// n x n elements; values and the three output spans need n each.
void get_refinement_codes(int32_t n, std::span<const float> values, std::span<double> matrix, int32_t& num_free,
                          std::span<float> multipliers, std::span<std::string> code_letters,
                          std::span<float> constrained_values) {
  std::vector<double> z;
  std::vector<float> free_values;
  const std::vector<int> cols = free_directions(n, matrix, values, z, free_values);
  num_free = static_cast<int32_t>(cols.size());
  assign_letters(n, values, cols, z, free_values, multipliers, code_letters, constrained_values);
}

void get_moment_ctr(const vec3f& position, std::span<float> moment, const magnetic_space_group_type& group,
                    int32_t& num_codes, std::span<float> codes, const site_stabilizer* stabilizer,
                    std::optional<int32_t> listing_unit) {
  // Three zero codes ask for no refinement: moment, codes and num_codes all stay as they are.
  if (std::fabs(codes[0]) + std::fabs(codes[1]) + std::fabs(codes[2]) < 1e-6f) return;
  auto list = [&](std::string_view line) {
    if (listing_unit) put_line(*listing_unit, line);
  };
  list(" ");
  list(" => Calculation of symmetry constraints for magnetic moments ");

  int order = 0;
  std::vector<int32_t> ops;
  std::vector<vec3f> shifts;
  if (stabilizer && !stabilizer->stab_ops.empty() && !stabilizer->stab_shifts.empty()) {
    // The order is cut to the length of the list because begin() + order must stay inside
    // stab_ops. The shifts matter only by being present.
    order = std::min<int>(stabilizer->stab_order, static_cast<int>(stabilizer->stab_ops.size()));
    ops.assign(stabilizer->stab_ops.begin(), stabilizer->stab_ops.begin() + order);
  } else {
    get_stabilizerm(position, group, order, ops, shifts);
    list(" => Stabilizer without identity, order:" + write_i(order, 3));
  }
  const int32_t k0 = num_codes;
  std::array<float, 3> m{moment[0], moment[1], moment[2]};
  std::array<std::string, 3> letters;
  std::array<float, 3> mult{}, numbers{};

  // Reads codes and moment at the time of the call, so both must have their final contents first.
  auto finish = [&](std::string_view title) {
    list(" Final codes: " + three_reals(codes));
    list(std::string(title) + three_reals(moment));
  };

  // Fewer than two operators leave all three components free and the moment unchanged. With
  // num_codes = 4 on entry the parameters are 5, 6 and 7, the codes 51, 61 and 71, and num_codes
  // ends at 7.
  if (order < 2) {
    letters = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
      numbers[static_cast<std::size_t>(i)] = static_cast<float>(k0 + i + 1);
      codes[static_cast<std::size_t>(i)] = static_cast<float>(10 * (k0 + i + 1) + 1);
    }
    num_codes = k0 + 3;
    list(" General position, no constraints in moment ");
    list(letters_text(letters));
    list(" Resulting integer codes: " + fmt("(3i6)", {k0 + 1, k0 + 2, k0 + 3}));
    finish(" Constrained moment: ");
    return;
  }

  std::array<double, 9> s{};
  for (int k = 0; k < order; ++k) {
    const auto op = static_cast<std::size_t>(ops[static_cast<std::size_t>(k)] - 1);
    const mat3i& r = group.magnetic_operators[op].rotation;
    // s is stored by columns, row i and column j at i + 3 * j. The listing below prints the
    // running sum after each operator, not the operator's own matrix.
    for (int e = 0; e < 9; ++e) s[static_cast<std::size_t>(e)] += r.a[e];
    if (listing_unit) {
      std::string line = "     Operator " + write_i(k + 1, 2) + ": ";
      line = fixed(line, 19) + std::string(trim_right(group.operator_texts[op]));
      line = fixed(line, 54) + std::string(trim_right(group.moment_texts[op]));
      line = fixed(line, 74);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) line += write_f(s[static_cast<std::size_t>(i + 3 * j)], 8, 4);
      list(line);
    }
  }
  // For the identity and diag(-1, -1, 1) the sum diag(0, 0, 2) becomes diag(0, 0, 1), which leaves
  // only z free. Undivided, the eigenvalue would be 2 and the test against 1 would miss it.
  for (double& v : s) v /= order;

  float total = 0.0f;
  for (double v : s) total += static_cast<float>(std::fabs(v));
  // Opposite matrices in the stabiliser cancel to a zero average, so no moment survives. num_codes
  // does not advance, as no parameter is taken.
  if (total < 1e-6f || group.group_type == 2) {
    for (float& v : moment) v = 0.0f;
    for (float& c : codes) c = 0.0f;
    list(" Grey point group or symmetry paramagnetic site: the attached moment is zero ");
    finish(" Constrained moment: ");
    return;
  }

  // The projected moment stands in for the input from here on, so components tied by symmetry are
  // equal or opposite when assign_letters compares them. An average that mixes x and y equally and
  // keeps z turns (1, 2, 3) into (1.5, 1.5, 3). It is formed before free_directions, which
  // receives s as a mutable span.
  std::array<float, 3> p{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      p[static_cast<std::size_t>(i)] += static_cast<float>(s[static_cast<std::size_t>(i + 3 * j)]) * m[static_cast<std::size_t>(j)];

  std::vector<double> z;
  std::vector<float> free_values;
  const std::vector<int> cols = free_directions(3, s, p, z, free_values);
  const auto nfree = static_cast<int32_t>(cols.size());
  std::array<float, 3> constrained{};
  assign_letters(3, p, cols, z, free_values, mult, letters, constrained);

  for (int i = 0; i < 3; ++i) {
    const auto u = static_cast<std::size_t>(i);
    numbers[u] = 0.0f;
    if (letters[u] == "0") continue;
    const std::size_t j = cdd.find(letters[u][0]);
    // The letter's place in cdd gives the parameter number, k0 + 1 for the first. A letter not
    // found there, or placed at nfree or beyond, keeps number 0, so no number exceeds the new
    // num_codes.
    if (j != std::string_view::npos && static_cast<int32_t>(j) < nfree) numbers[u] = static_cast<float>(k0 + 1 + static_cast<int32_t>(j));
  }
  for (std::size_t i = 0; i < 3; ++i) moment[i] = constrained[i];
  for (float& c : codes) c = 0.0f;
  // A code is ten times the parameter number plus the size of the multiplier, under the
  // multiplier's sign: number 5 gives 51 for multiplier 1, -51 for -1 and 52 for 2.
  for (std::size_t i = 0; i < 3; ++i)
    if (std::fabs(mult[i]) > 1e-6f) codes[i] = sign_of(mult[i]) * (10.0f * std::fabs(numbers[i]) + std::fabs(mult[i]));
  num_codes = k0 + nfree;

  list(" Number of free parameters: " + write_i(nfree, 4));
  list(" Multipliers: " + three_reals(mult));
  list(letters_text(letters));
  list(" Resulting integer codes: " + fmt("(3i6)", {static_cast<int32_t>(std::lround(numbers[0])),
                                                    static_cast<int32_t>(std::lround(numbers[1])),
                                                    static_cast<int32_t>(std::lround(numbers[2]))}));
  finish(" Constrained Moment: ");
}

}  // namespace vorx
