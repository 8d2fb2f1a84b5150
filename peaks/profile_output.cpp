// peaks/profile_output.cpp: the parameter file (".pik") and the plot file
// (".xrf") of a good profile fit, for the record and for the plotter.
#include <algorithm>
#include <string>
#include <string_view>

#include "peaks/profile_fitting.hpp"
#include "peaks/rounding.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne::profile_fitting {
namespace {

using vorx::write_e;
using vorx::write_f;
using vorx::write_i;

// A file to be written whole, replacing an older one only then. A file
// that cannot be created is told on standard output.
vorx::whole_file_writer open_for_writing(const std::string& name) {
  // The message does not stop the caller: each writer tests is_open again and hands the status
  // back.
  vorx::whole_file_writer file(name);
  if (!file.is_open())
    vorx::put_line(std::nullopt, " => Cannot write the file: " + name + " ioErr=" + std::to_string(file.status().code));
  return file;
}

// Values, sigmas and flags are read from the same slots of vs, as the fit left them. The first and
// last abscissa are printed without a test, so there must be at least one point, which output_plot
// ensures.
vorx::file_write_status write_parameter_file(const profile_fit_state& st, const std::string& name,
                                             const vh_profile_type& profile, std::span<const float> x, float chi2) {
  const fit_parameters_type& vs = st.vs;
  const fit_controls_type& c = st.c;
  const int32_t n_ba = st.n_ba;
  vorx::whole_file_writer file = open_for_writing(name);
  if (!file.is_open()) return file.status();
  const int32_t u = file.unit();
  auto out = [u](const std::string& l) { vorx::write_record(u, l); };
  const auto& v = vs.pv;
  const auto& s = vs.spv;
  const auto& r = vs.code;
  const int32_t n = profile.n_points;
  out(std::string(vorx::trim_right(st.title)));
  out("! Ang_init   Ang_fin  Nbac Npeak  Ncyc   Weight Corr Constr   %  Method");
  // boxp is a real number shown in an integer column, so it is rounded first: 50.0 is written as
  // 50.
  out(write_f(x[0], 10, 4) + write_f(x[n - 1], 10, 4) + write_i(n_ba, 6) + write_i(profile.n_peaks, 6) +
      write_i(c.maxfun, 6) + write_i(c.iw, 6) + write_i(c.corrmax, 6) + write_i(nint_sp(c.boxp), 6));
  out("!  Global Profile Parameters:");
  static const char* const labels[4] = {" <= Parameter v-W     sigma & code ", " <= Parameter v-Eta0    \"   &  \"   ",
                                        " <= Parameter h-W       \"   &  \"   ",
                                        " <= Parameter h-Eta0    \"   &  \"   "};
  for (int j = 0; j < 4; ++j)
    out(write_f(v[j], 14, 3) + write_f(s[j], 14, 3) + "    " + write_i(r[j], 2) + "     " + labels[j]);
  out("!  Background Parameters:");
  out("!    Pixel number   Background    Sigma    Flag");
  for (int32_t b = 1; b <= n_ba; ++b)
    out(write_f(st.background_x[b - 1], 14, 4) + write_f(v[3 + b], 14, 4) + write_f(s[3 + b], 14, 4) +
        write_i(r[3 + b], 6));
  out("!  Reflection Parameters:");
  out("!     Intensity   v-Position      v-ShFWHM      v-ShETA     h-Position      h-ShFWHM      h-ShETA               "
      "Flags");
  const int32_t peaks = std::min(profile.n_peaks, max_profile_peaks);
  for (int32_t p = 1; p <= peaks; ++p) {
    // 0-based slot of the intensity. With n_ba = 4, peak 2 takes slots 15 to 21.
    const int32_t j0 = n_ba + 5 + 7 * (p - 1) - 1;
    std::string values = write_f(v[j0], 14, 3), sigmas = write_f(s[j0], 14, 3);
    for (int q = 1; q <= 6; ++q) {
      values += write_f(v[j0 + q], 14, 4);
      sigmas += write_f(s[j0 + q], 14, 4);
    }
    // The flags go on the record of values only; the sigmas stand under their values because both
    // records use fields 14 wide.
    for (int q = 0; q <= 6; ++q) values += write_i(r[j0 + q], 3);
    out(values);
    out(sigmas);
  }
  out("!  Chi2 = " + write_e(chi2, 14, 4));
  return file.commit();
}

// Writes one table of points in which the peak markers fill extra columns of the first rows. A
// marker therefore has nothing to do with the abscissa of the row it stands on.
vorx::file_write_status write_plot_file(const profile_fit_state& st, const std::string& name,
                                        const vh_profile_type& profile, std::span<const float> x,
                                        std::span<const float> y_obs, std::span<const float> y_calc) {
  vorx::whole_file_writer file = open_for_writing(name);
  if (!file.is_open()) return file.status();
  const int32_t u = file.unit();
  auto out = [u](const std::string& l) { vorx::write_record(u, l); };
  const int32_t n = profile.n_points;
  const int32_t peaks = std::min(profile.n_peaks, max_profile_peaks);
  float ymin = 1.0e9f, ymax = -1.0e9f;
  for (int32_t i = 0; i < n; ++i) {
    ymin = std::min(ymin, y_obs[i]);
    ymax = std::max(ymax, y_obs[i]);
  }
  // The difference curve and the peak markers lie below the data.
  const float shift = ymin - 0.2f * (ymax - ymin);
  // With observed values from 10 to 110 the markers sit at 0 and the shift is -10, so a perfect
  // fit draws its difference curve as a flat line at -10.
  const float marker = ymin - 0.1f * (ymax - ymin);

  out(" " + std::string(vorx::trim_right(st.title)));
  out(" => Data file name: " + std::string(vorx::trim_right(st.filedat)));
  out(" => Scattering Variable: Distance");
  out(" => Numb.of.points: " + write_i(n, 9));
  out(" => Numb.of.peaks : " + write_i(2 * profile.n_peaks, 9));
  out(std::string("    2Theta     Yobs       Ycalc       Yobs-Ycal    Backg      Position     Posr           Intensity"
                  "        FWHM          Eta") +
      "      h k l");
  // The background is worked out anew by backa from st.vs, so x must be on the same axis as
  // background_x.
  auto curves = [&](int32_t i) {
    return write_f(x[i], 10, 4) + write_f(y_obs[i], 12, 2) + write_f(y_calc[i], 12, 2) +
           write_f(y_obs[i] - y_calc[i] + shift, 12, 2) + write_f(backa(st, x[i]), 12, 2);
  };
  // Each peak takes two rows, one per profile. With fewer points than markers, those past the last
  // point are left out.
  const int32_t marked = std::min(n, 2 * peaks);
  for (int32_t i = 0; i < marked; ++i) {
    const bool vertical = i < peaks;
    // With 3 peaks, rows 0 to 2 mark the vertical positions of peaks 1 to 3 and rows 3 to 5 their
    // horizontal ones.
    const int32_t k = vertical ? i + 1 : i + 1 - peaks;
    const int32_t j0 = st.n_ba + 5 + 7 * (k - 1) - 1;
    const float position = st.vs.pv[vertical ? j0 + 1 : j0 + 4];
    const int d = vertical ? 2 : 4;
    // The full width, global plus shift, as peak_params stored it. That must have run on the
    // present parameters, since position and intensity come straight from pv.
    const float fw = vertical ? st.fwhmv[k - 1] : st.fwhmh[k - 1];
    const float et = vertical ? st.etav[k - 1] : st.etah[k - 1];
    out(curves(i) + write_f(position, 12, 4) + write_f(marker, 12, 2) + " " + write_f(st.vs.pv[j0], 16, 2) +
        write_f(fw, 14, d) + write_f(et, 14, d) + "  " + std::string(vorx::trim_right(st.comment_hkl[k - 1])));
  }
  for (int32_t i = marked; i < n; ++i) out(curves(i));
  return file.commit();
}

}  // namespace

// Returns the status of each file that could not be written. The list is also empty when there are
// no points or an array is too short, and then neither file is touched.
std::vector<vorx::file_write_status> output_plot(const profile_fit_state& st, const vh_profile_type& profile,
                                                 std::span<const float> x, std::span<const float> y_obs,
                                                 std::span<const float> y_calc, float chi2) {
  std::vector<vorx::file_write_status> unwritten;
  const auto n = static_cast<std::size_t>(std::max(profile.n_points, 0));
  if (n == 0 || x.size() < n || y_obs.size() < n || y_calc.size() < n) return unwritten;
  const std::string code(vorx::trim_right(st.filecode));
  // Both writers run, in this order, before the loop looks at a status, so a failed parameter file
  // does not hold back the plot file.
  for (vorx::file_write_status s : {write_parameter_file(st, code + ".pik", profile, x, chi2),
                                    write_plot_file(st, code + ".xrf", profile, x, y_obs, y_calc)})
    if (!s.ok()) unwritten.push_back(std::move(s));
  return unwritten;
}

}  // namespace tessaryne::profile_fitting
