// peaks/profile_manager.cpp: the profile fit manager. One fit builds the
// starting parameters, runs the Levenberg-Marquardt engine up to max_runs
// times with checking between runs, and keeps the fitted values of every
// peak; with full output it writes the head and the report of the fit
// listing and the parameter and plot files.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "peaks/profile_fitting.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne::profile_fitting {
namespace {

using vorx::write_f;
using vorx::write_i;

void screen(const profile_fit_state& st, std::string_view line) {
  if (st.prt_screen) vorx::put_line(std::nullopt, line);
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Runs after initialize_params and before the first engine run, so the values and flags shown are
// the starting ones. In pv the four globals come first, then n_ba background heights, then seven
// slots per peak; a flag other than 0 marks a refined parameter.
void write_listing_head(const profile_fit_state& st, int32_t lun) {
  auto out = [lun](std::string_view l) { vorx::put_line(lun, l); };
  const vh_profile_type& df = st.df;
  const fit_parameters_type& vs = st.vs;
  const fit_controls_type& c = st.c;
  const int32_t n_ba = st.n_ba;
  const auto& v = vs.pv;
  const auto& code = vs.code;
  out("");
  out(" => 2Theta range, peaks and cycles read ");
  out(" => 2Theta(init)    : " + write_f(df.x.front(), 12, 6));
  out(" => 2Theta(fin )    : " + write_f(df.x.back(), 12, 6));
  out(" => Number of peaks : " + write_i(df.n_peaks, 5));
  out(" => Number of background points : " + write_i(n_ba, 5));
  out(" => Number of cycles: " + write_i(c.maxfun, 5));
  out("");
  out(" => Global parameters                 Flag");
  static const char* const labels[4] = {" <= Parameter v-W         &    '  ", " <= Parameter v-Eta0      &    '  ",
                                        " <= Parameter h-W         &    '  ", " <= Parameter h-Eta0      &    '  "};
  for (int j = 0; j < 4; ++j) out(write_f(v[j], 14, 6) + blanks(4) + write_i(code[j], 2) + blanks(5) + labels[j]);
  out("");
  out(" => Background parameters");
  out("      Scatt. Variable     Background  Flag");
  for (int32_t b = 1; b <= n_ba; ++b)
    out(write_f(st.background_x[b - 1], 18, 4) + write_f(v[3 + b], 18, 4) + write_i(code[3 + b], 4));
  out("");
  out("      Intensity   v-Position      v-ShFWHM      v-ShETA     h-Position      h-ShFWHM      h-ShETA               "
      "Flags");
  out("");
  const int32_t peaks = std::min(df.n_peaks, max_profile_peaks);
  for (int32_t p = 1; p <= peaks; ++p) {
    // 0-based slot of the intensity of peak p. With n_ba = 6, peak 1 starts at slot 10 and peak 2
    // at slot 17.
    const int32_t k = n_ba + 5 + 7 * (p - 1) - 1;
    std::string l = write_f(v[k], 14, 2);
    for (int q = 1; q <= 6; ++q) l += write_f(v[k + q], 14, 6);
    l += blanks(5);
    for (int q = 0; q <= 6; ++q) l += write_i(code[k + q], 3);
    out(l);
  }
  out("");
  out(" => Total number of refined parameters: " + write_i(c.npvar, 4));
  out("");
}

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Sigma of a sum of two parameters taken as independent: 3 and 4 give 5. Their correlation is not
// counted in.
float quadrature(float a, float b) { return std::sqrt(a * a + b * b); }

}  // namespace

// Turns the parameter vector into figures per peak. Widths and mixings are held as shifts from the
// globals, so a global width of 8 with a shift of 0.5 gives 8.5; positions and intensities are
// copied as they are. n_ba and np must belong to the same vector.
void peak_params(profile_fit_state& st) {
  const int32_t jstart = st.jstart = st.n_ba + 5;
  const fit_parameters_type& vs = st.vs;
  const auto& v = vs.pv;
  const auto& s = vs.spv;
  for (int32_t p = 1; p <= max_profile_peaks; ++p) {
    const int32_t k = jstart + 7 * (p - 1) - 1;
    // np counts slots from 1, hence k + 1. With n_ba = 6 and one peak np is 17, so peak 2 with k =
    // 17 ends the loop, and the entries of later peaks keep what they held.
    if (k + 1 > vs.np) break;
    const std::size_t i = static_cast<std::size_t>(p - 1);
    st.rint[i] = v[k];
    st.srint[i] = s[k];
    st.pos_v[i] = v[k + 1];
    st.spos_v[i] = s[k + 1];
    st.pos_h[i] = v[k + 4];
    st.spos_h[i] = s[k + 4];
    st.fwhmv[i] = v[0] + v[k + 2];
    st.sfwhmv[i] = quadrature(s[0], s[k + 2]);
    st.etav[i] = v[1] + v[k + 3];
    st.setav[i] = quadrature(s[1], s[k + 3]);
    st.fwhmh[i] = v[2] + v[k + 5];
    st.sfwhmh[i] = quadrature(s[2], s[k + 5]);
    st.etah[i] = v[3] + v[k + 6];
    st.setah[i] = quadrature(s[3], s[k + 6]);
  }
}

void laue_profile_fitting(profile_fit_state& st, const vh_fit_settings& settings, vh_fit_quality& q) {
  fit_controls_type& c = st.c;
  q.lm_runs = 0;
  q.iterations = 0;
  q.failed = false;
  c.nfev = 0;
  // Set once per fit, not per run: profile_patt counts an iteration only when chi2 is no higher
  // than chiold, so later runs must match or beat the lowest value reached so far.
  st.chiold = 1.0e30f;
  auto model = [&st](int32_t m, int32_t n, std::span<const float> x, std::span<float> fvec, std::span<float> fjac,
                     int32_t& iflag) { profile_patt(st, m, n, x, fvec, fjac, iflag); };
  std::string texte;
  for (;;) {
    screen(st, " => Number of refined parameters: " + write_i(c.npvar, 4));
    vorx::lm_der(model, st.df.n_points, c, st.vs, q.chi2, true, texte);
    q.lm_runs += 1;
    screen(st, " => " + texte.substr(0, 26));
    screen(st, " => " + std::string(vorx::trim_right(texte.size() > 30 ? std::string_view(texte).substr(30) : "")));
    screen(st, " => Final   Chi2:" + write_f(q.chi2, 15, 5));
    q.failed = false;
    // Tested before checking, so a failed run is not staged any further. The starting parameters
    // come back with zero sigmas, and those are what peak_params then stores.
    if (texte.find("Convergence NOT reached") != std::string::npos || texte.find("NaN") != std::string::npos) {
      q.failed = true;
      initialize_params(st, settings);
      break;
    }
    bool cont = true;
    // Called after the last run as well, so the parameters kept are those left by its resets, and
    // a flag freed there may belong to a value not yet refined.
    checking(st, settings, q.lm_runs, q, cont);
    // Convergence ends the loop only from the third run on, since checking may free more
    // parameters after each run and an early minimum covers just part of the model. The limit is
    // tested after a run, so max_runs of 0 or 1 still gives one run.
    if ((q.lm_runs > 2 && texte.find("Convergence reached") != std::string::npos) || !cont ||
        q.lm_runs >= settings.max_runs)
      break;
  }
  st.jstart = st.n_ba + 5;
  q.iterations = c.nfev;
  peak_params(st);
}

// A rejected record leaves nothing in the listing; a fit that fails in the engine leaves the head,
// but no report and no parameter or plot file.
void quendal_manager(profile_fit_state& st, const vh_fit_settings& settings, bool full_output, int32_t lun,
                     vh_fit_quality& q) {
  st.unwritten.clear();
  vh_profile_type& df = st.df;
  // A record the model cannot work on (no points, arrays that do not match
  // the counts, more peaks than there is room for) is a failed fit.
  const auto n = static_cast<std::size_t>(std::max(df.n_points, 0));
  if (df.n_points < 1 || df.n_vert < 0 || df.n_vert > df.n_points || df.n_peaks < 0 || df.n_peaks > max_profile_peaks ||
      df.x.size() < n || df.y_obs.size() < n || df.sigma.size() < n ||
      df.peak_pos.size() < 2 * static_cast<std::size_t>(df.n_peaks)) {
    q = vh_fit_quality{};
    q.failed = true;
    screen(st, " => The profiles cannot be fitted: " + write_i(df.n_peaks, 6) + " peaks on" + write_i(df.n_points, 6) +
           " points");
    return;
  }
  df.y_calc.resize(n, 0.0f);

  // Has to come before the head and the screen lines below, which read the n_ba, background_x and
  // npvar set here.
  initialize_params(st, settings);
  if (full_output) write_listing_head(st, lun);
  std::vector<float> w(n);
  // Weights for the report only: a sigma of 2 gives 0.25. The fit itself divides each residual by
  // sigma in profile_patt.
  for (std::size_t i = 0; i < n; ++i) w[i] = 1.0f / (df.sigma[i] * df.sigma[i]);

  screen(st, " => Number of points: " + write_i(df.n_points, 6));
  screen(st, " => Treating data in range: " + write_f(df.x.front(), 14, 4) + write_f(df.x[n - 1], 14, 4));
  screen(st, " => Background in range: " + write_f(st.background_x[0], 14, 4) +
                 write_f(st.background_x[st.n_ba - 1], 14, 4));
  screen(st, " => Total number of refined parameters: " + write_i(st.c.npvar, 4));
  screen(st, " => Refinement using the Levenberg-Marquardt method ");

  const double t0 = cpu_seconds();
  laue_profile_fitting(st, settings, q);
  screen(st, " => CPU-time:" + write_f(cpu_seconds() - t0, 10, 3) + " seconds");

  if (!q.failed && full_output) {
    vorx::info_lsq_output(q.chi2, 0.0f, df.n_points, df.x, df.y_obs, df.y_calc, w, lun, st.c, st.vs);
    st.unwritten = output_plot(st, df, df.x, df.y_obs, df.y_calc, q.chi2);
  }
}

// Gives no sign of success: a file that cannot be opened leaves the record untouched, and one that
// ends early leaves it with what was read up to there.
void input_data(profile_fit_state& st, const std::string& file, vh_profile_type& record) {
  vorx::unit_options opt;
  int iostat = 0;
  const int32_t u = vorx::open_free_unit(file, opt, iostat);
  if (u < 0) return;
  vorx::unit_guard guard(u);
  std::string line;
  auto next = [&]() {
    line.clear();
    return vorx::read_record(u, line) == 0;
  };
  // Integers in free format right after a key of the line.
  auto after = [&](std::string_view key, std::initializer_list<vorx::ftarget> t) {
    const auto at = line.find(key);
    // A key that is not on the line leaves its targets as they were.
    if (at == std::string::npos) return;
    std::string rest = line.substr(at + key.size());
    std::replace(rest.begin(), rest.end(), ')', ' ');
    vorx::read_list(rest, t);
  };
  if (!next()) return;
  st.title = std::string(vorx::trim_both(line.size() > 6 ? std::string_view(line).substr(6) : ""));
  if (!next()) return;
  after("the point (", {record.centre_z, record.centre_x});
  after("extension Z:", {record.z_first, record.z_last});
  after("and X:", {record.x_first, record.x_last});
  if (!next()) return;
  after("Vertical with:", {record.n_vert});
  after("Horizontal with:", {record.n_hori});
  if (!next()) return;
  after("Npeaks:", {record.n_peaks});
  // Clamped before use because the count sizes peak_pos and bounds the loop; a negative one would
  // turn into a huge size.
  record.n_peaks = std::clamp(record.n_peaks, 0, max_profile_peaks);
  record.peak_pos.assign(2 * static_cast<std::size_t>(record.n_peaks), 0.0f);
  const float dz = static_cast<float>(record.z_last - record.z_first);
  const float dx = static_cast<float>(record.x_last - record.x_first);
  for (int32_t p = 1; p <= record.n_peaks; ++p) {
    if (!next()) return;
    float z = 0.0f, x = 0.0f;
    vorx::read_list(line.size() > 1 ? std::string_view(line).substr(1) : "", {z, x});
    // A box one pixel long maps every position onto its one point.
    record.pos(1, p) = dz != 0.0f ? (record.n_vert - 1) * (z - record.z_first) / dz + 1.0f : 1.0f;
    // Horizontal points follow the vertical ones on one axis. With n_vert 50, n_hori 40 and X from
    // 100 to 139, x = 100 gives 51 and x = 139 gives 90.
    record.pos(2, p) = record.n_vert + 1 + (dx != 0.0f ? (x - record.x_first) * (record.n_hori - 1) / dx : 0.0f);
  }
  for (int k = 0; k < 3; ++k)
    if (!next()) return;
  record.n_points = std::max(record.n_vert, 0) + std::max(record.n_hori, 0);
  const auto n = static_cast<std::size_t>(record.n_points);
  // The arrays get their full length before a point is read, so they match n_points even if the
  // file ends early.
  record.x.assign(n, 0.0f);
  record.y_obs.assign(n, 0.0f);
  record.sigma.assign(n, 0.0f);
  record.y_calc.assign(n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    if (!next()) return;
    vorx::read_list(line, {record.x[i], record.y_obs[i], record.sigma[i]});
  }
}

}  // namespace tessaryne::profile_fitting
