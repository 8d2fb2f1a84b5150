// vorx/lsq/lsq_reports.cpp: the reports of a finished Levenberg-Marquardt
// fit, from the parameter record and the correlations the engine left.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "vorx/lsq/optimization_lsq.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace vorx {
namespace {

// Lists the record slots with a nonzero refinement code, in ascending order, so codes {1, 0, 2}
// give {0, 2}. The reports share this list: a position in it is also the row and column of that
// parameter in the packed correlation matrix, so the order must stay that of the engines. The
// clamp keeps a negative or oversized np within the declared room.
std::vector<int> free_slots(const fit_parameters_type& vs) {
  std::vector<int> slot;
  const int np = std::clamp(vs.np, 0, max_free_par);
  for (int j = 0; j < np; ++j)
    if (vs.code[j] != 0) slot.push_back(j);
  return slot;
}

// Pairs of free parameters correlated beyond the threshold, each pair once.
void write_correlations(int32_t lun, const fit_controls_type& c, const fit_parameters_type& vs) {
  const std::vector<int> slot = free_slots(vs);
  const std::size_t n = slot.size();
  const std::vector<double>& correl = vs.correl;
  // The matrix is indexed only when its size fits the present number of free parameters; if codes
  // were changed after the run, n * n normally differs and the matrix is left unread.
  const bool have = correl.size() == n * n;
  std::vector<std::string> lines;
  if (have)
    for (std::size_t j = 1; j < n; ++j)
      for (std::size_t i = 0; i < j; ++i) {
        // Column j, row i with i < j: only the triangle above the diagonal is visited. With n = 3,
        // the pair (0, 2) reads element 6.
        const double r = 100.0 * correl[i + j * n];
        // The test takes the magnitude before rounding, while the line shows the rounded, signed
        // value: with corrmax 50, -0.504 passes as 50.4 and prints as -50.
        if (std::fabs(r) > c.corrmax)
          lines.push_back("    " + fixed(trim_right(vs.nampar[slot[i]]), 24) + " - " +
                          fixed(trim_right(vs.nampar[slot[j]]), 24) + ":" + write_i(std::lround(r), 5) + "%");
      }
  put_line(lun, "");
  if (lines.empty()) {
    put_line(lun, " => There is no correlations greater than " + write_i(c.corrmax, 3) + "%");
    return;
  }
  put_line(lun, " => Correlation Matrix: ");
  for (const std::string& l : lines) put_line(lun, l);
}

void write_final_list(float chi2, int32_t lun, const fit_parameters_type& vs) {
  put_line(lun, "");
  put_line(lun, "      FINAL LIST OF REFINED PARAMETERS AND STANDARD DEVIATIONS");
  put_line(lun, "");
  put_line(lun, "       #   Parameter name                                Final-Value   Standard Deviation");
  int k = 0;
  for (int j : free_slots(vs)) {
    // Numbers the refined parameters consecutively from 1, not by slot: free slots 0 and 2 are
    // listed as 1 and 2.
    ++k;
    put_line(lun, write_i(k, 8) + "   " + fixed(trim_right(vs.nampar[j]), lsq_name_length) + write_g(vs.pv[j], 16, 7) +
                      write_g(vs.spv[j], 16, 7));
  }
  put_line(lun, "");
  put_line(lun, " => Final value of Chi2: " + write_g(chi2, 12, 5));
}

}  // namespace

void info_lsq_lm_vs(float chi2, int32_t lun, const fit_controls_type& c, const fit_parameters_type& vs) {
  write_correlations(lun, c, vs);
  write_final_list(chi2, lun, vs);
}

void info_lsq_output(float chi2, float flambda, int32_t nobs, std::span<const float> x, std::span<const float> y_obs,
                     std::span<const float> y_calc, std::span<const float> w, int32_t lun, const fit_controls_type& c,
                     const fit_parameters_type& vs, const char* xy_file) {
  // The shortest span bounds every loop below, and a negative nobs counts as 0.
  const std::size_t n =
      std::min({static_cast<std::size_t>(std::max(nobs, 0)), x.size(), y_obs.size(), y_calc.size(), w.size()});
  double sum_abs_diff = 0.0, sum_abs_obs = 0.0, sum_w_diff2 = 0.0, sum_w_obs2 = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    // Widening before the subtraction keeps the difference of two nearly equal floats from being
    // rounded to float.
    const double d = static_cast<double>(y_obs[i]) - y_calc[i];
    sum_abs_diff += std::fabs(d);
    sum_abs_obs += std::fabs(static_cast<double>(y_obs[i]));
    sum_w_diff2 += w[i] * d * d;
    sum_w_obs2 += w[i] * static_cast<double>(y_obs[i]) * y_obs[i];
  }
  const double rfact = sum_abs_obs > 0.0 ? 100.0 * sum_abs_diff / sum_abs_obs : 0.0;
  const double rwfact = sum_w_obs2 > 0.0 ? 100.0 * std::sqrt(sum_w_diff2 / sum_w_obs2) : 0.0;
  // Subtracted as doubles because unsigned sizes would wrap around when free parameters outnumber
  // points.
  const double free_obs = static_cast<double>(n) - static_cast<double>(free_slots(vs).size());
  // The R factor expected from the weights alone: 100 points, 4 free parameters and a weighted sum
  // of 9600 give 100 * sqrt(96 / 9600) = 10. Without degrees of freedom it is reported as 0.
  const double rex = sum_w_obs2 > 0.0 && free_obs > 0.0 ? 100.0 * std::sqrt(free_obs / sum_w_obs2) : 0.0;
  put_line(lun, "");
  put_line(lun, "  Rfact= " + write_f(rfact, 10, 3) + "   Rwfact= " + write_f(rwfact, 10, 3) +
                    "   Rex= " + write_f(rex, 10, 3));
  put_line(lun, "  Final value of Marquardt F-Lambda = " + write_g(flambda, 12, 5));
  write_correlations(lun, c, vs);
  write_final_list(chi2, lun, vs);

  if (xy_file) {
    // The curves replace an older file only when whole.
    std::vector<std::string> lines;
    lines.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
      lines.push_back(write_f(x[i], 14, 4) + write_f(y_obs[i], 14, 4) + write_f(y_calc[i], 14, 4) +
                      write_f(static_cast<double>(y_obs[i]) - y_calc[i], 14, 4));
    // A failed write only adds its message to the report; the caller gets no other signal.
    if (const file_write_status st = write_whole_file(xy_file, lines); !st.ok())
      put_line(lun, "  => " + st.message());
  }
}

}  // namespace vorx
