// vorx/formats/cif_profile_writer.cpp: one powder pattern as the "data_profile"
// block of a powder CIF: instrument and specimen placeholders, radiation,
// agreement factors and the loop of observed, calculated and background
// intensities. A file already open in the program gets the block appended.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "vorx/formats/io_formats.hpp"
#include "vorx/powder/diffraction_patterns.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/instruments/qvt_instrm_data.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// The stamp of the library's clock service, in the 30 characters the
// profile file has room for.
std::string date_time_text() {
  std::string stamp;
  write_date_time(std::nullopt, &stamp, 30);
  return stamp;
}

// Collects the block line by line in memory. While the width is 0 a line is kept as given;
// otherwise it is filled to that width, and a longer line keeps its full length because the larger
// of the two sizes is used.
class profile_text {
 public:
  explicit profile_text(std::size_t width) : width_(width) {}
  void width(std::size_t w) { width_ = w; }
  void line(std::string_view s) { lines_.push_back(width_ ? fixed(s, std::max(width_, s.size())) : std::string(s)); }
  void blank() { line(" "); }
  // Writes a data name with "?" as its value, filling the name to w columns. A comment follows
  // after gap blanks, so it starts in column w + gap + 2 when the name is shorter than w: 34 and 7
  // give column 43, 31 and 2 give column 35. The continuation lines written with more() rely on
  // these sums.
  void item(std::string_view name, std::size_t w, std::string_view comment = {}, std::size_t gap = 3) {
    // A name that fills all w columns needs its own blank, or the "?" would become part of the
    // name. "_diffrn_measurement_device_type" has 31 characters and w is 31, so its "?" lands in
    // column 33, not 32.
    std::string l = fixed(name, std::max(w, name.size())) + (name.size() >= w ? " ?" : "?");
    if (!comment.empty()) l += std::string(gap, ' ') + std::string(comment);
    line(l);
  }
  // The column counts from 1 and must not be 0: the subtraction is unsigned and would wrap to a
  // huge length.
  void more(std::string_view comment, std::size_t col) { line(std::string(col - 1, ' ') + std::string(comment)); }
  // A CIF text field opens and closes with a semicolon in the first column, so a body passed here
  // must begin with one. Filling to the width adds blanks only at the end and leaves that column
  // alone.
  void text_field(std::string_view name, std::string_view body = "; ?") {
    line(name);
    line(body);
    line(";");
  }
  // Gives a mutable reference so that the finished lines can be moved out instead of copied.
  std::vector<std::string>& lines() { return lines_; }

 private:
  std::size_t width_;
  std::vector<std::string> lines_;
};

// Appends the fixed placeholder sections, which take nothing from the pattern. The width is set
// for this part only and goes back to 0 at the end, not to an earlier value, so a caller using
// another width has to set it again.
void instrument_and_specimen(profile_text& t) {
  t.width(92);
  t.line("#" + std::string(78, '='));
  t.line("# 9. INSTRUMENT CHARACTERIZATION");
  t.blank();
  t.text_field("_exptl_special_details");
  t.blank();
  t.line("# if regions of the data are excluded, the reason(s) are supplied here:");
  t.text_field("_pd_proc_info_excluded_regions");
  t.blank();
  t.line("# The following item is used to identify the equipment used to record");
  t.line("# the powder pattern when the diffractogram was measured at a laboratory");
  t.line("# other than the authors' home institution, e.g. when neutron or synchrotron");
  t.line("# radiation is used.");
  t.blank();
  t.text_field("_pd_instr_location");
  t.line("_pd_calibration_special_details           # description of the method used");
  t.more("# to calibrate the instrument", 43);
  t.line("; ?");
  t.line(";");
  t.blank();
  for (const char* n : {"_diffrn_ambient_temperature", "_diffrn_source", "_diffrn_source_target", "_diffrn_source_type",
                        "_diffrn_measurement_device_type", "_diffrn_detector"})
    t.item(n, 31);
  t.item("_diffrn_detector_type", 31, "# make or model of detector", 2);
  t.blank();
  t.item("_pd_meas_scan_method", 31, "# options are 'step', 'cont',", 2);
  t.more("# 'tof', 'fixed' or", 35);
  t.more("# 'disp' (= dispersive)", 35);
  t.text_field("_pd_meas_special_details", ";  ?");
  t.blank();
  t.line("# The following two items identify the program(s) used (if appropriate).");
  t.item("_computing_data_collection", 34);
  t.item("_computing_data_reduction", 34);
  t.blank();
  t.line("# Describe any processing performed on the data, prior to refinement.");
  t.line("# For example: a manual Lp correction or a precomputed absorption correction");
  t.item("_pd_proc_info_data_reduction", 34);
  t.blank();
  t.line("# The following item is used for angular dispersive measurements only.");
  t.blank();
  t.item("_diffrn_radiation_monochromator", 34);
  t.blank();
  t.line("# The following items are used to define the size of the instrument.");
  t.line("# Not all distances are appropriate for all instrument types.");
  t.blank();
  for (const char* n : {"_pd_instr_dist_src/mono", "_pd_instr_dist_mono/spec", "_pd_instr_dist_src/spec",
                        "_pd_instr_dist_spec/anal", "_pd_instr_dist_anal/detc", "_pd_instr_dist_spec/detc"})
    t.item(n, 34);
  t.blank();
  t.line("# 10. Specimen size and mounting information");
  t.blank();
  t.line("# The next three fields give the specimen dimensions in mm.  The equatorial");
  t.line("# plane contains the incident and diffracted beam.");
  t.blank();
  t.item("_pd_spec_size_axial", 34, "# perpendicular to", 7);
  t.more("# equatorial plane", 43);
  t.blank();
  t.item("_pd_spec_size_equat", 34, "# parallel to", 7);
  t.more("# scattering vector", 43);
  t.more("# in transmission", 43);
  t.blank();
  t.item("_pd_spec_size_thick", 34, "# parallel to", 7);
  t.more("# scattering vector", 43);
  t.more("# in reflection", 43);
  t.blank();
  t.line("_pd_spec_mounting                         # This field should be");
  t.more("# used to give details of the", 43);
  t.more("# container.", 43);
  t.line("; ?");
  t.line(";");
  t.blank();
  t.item("_pd_spec_mount_mode", 34, "# options are 'reflection'", 7);
  t.more("# or 'transmission'", 43);
  t.blank();
  t.item("_pd_spec_shape", 34, "# options are 'cylinder'", 7);
  t.more("# 'flat_sheet' or 'irregular'", 43);
  t.blank();
  t.width(0);
}

}  // namespace

// Builds the whole block without touching a file. A null r_factors leaves out the agreement
// factors, and an empty date_time takes the stamp from the clock; passing a text makes the result
// independent of the time of the call.
std::vector<std::string> cif_powder_profile_lines(const diffraction_pattern_type& pat,
                                                  const std::array<float, 4>* r_factors, float zero_shift,
                                                  std::string_view date_time) {
  profile_text t(0);
  t.blank();
  t.line("#" + std::string(27, '='));
  t.line("# Powder diffraction pattern");
  t.line("#" + std::string(27, '='));
  const std::string dt = date_time.empty() ? date_time_text() : std::string(date_time);
  t.line("#  " + dt);
  t.blank();
  t.line("data_profile");
  const std::size_t d = dt.find("Date:"), tm = dt.find("Time:");
  // Takes what stands between the two markers, blanks included: with "Date:" at 0 and "Time:" at
  // 18, the 13 characters from index 5. If a marker is missing or nothing lies between them the
  // date stays empty; the order test also keeps the unsigned subtraction from wrapping.
  const std::string date = d != std::string::npos && tm != std::string::npos && tm > d + 5 ? dt.substr(d + 5, tm - d - 5) : "";
  t.line("_audit_creation_date " + date);
  t.line("_audit_creation_method  \"VorxLib\"");
  t.blank();
  t.line("_pd_block_id      ?");
  instrument_and_specimen(t);

  t.line("     ");
  t.line("_diffrn_radiation_probe   " + std::string(trim_right(pat.diffraction_kind)));
  // The range items, the loop header and the row layout all test this lower-case text, so the
  // column named in the header is the one the rows fill.
  const std::string var = l_case(trim_both(pat.scatter_variable));
  if (trim_right(pat.scatter_variable) == "2theta")
    t.line("_diffrn_radiation_wavelength " + write_f(pat.conversion_constants[0], 12, 6));
  if (r_factors) {
    t.line("     ");
    t.line("#  The following profile R-factors are NOT CORRECTED for background");
    t.line("#  The sum is extended to all non-excluded points.");
    t.line("#  These are the current CIF standard");
    t.blank();
    const char* names[4] = {"_pd_proc_ls_prof_R_factor", "_pd_proc_ls_prof_wR_factor", "_pd_proc_ls_prof_wR_expected",
                            "_pd_proc_ls_prof_chi2"};
    // The names pair with the array by position: R, weighted R, expected R, chi2.
    for (int k = 0; k < 4; ++k) t.line(fixed(names[k], 35) + write_f((*r_factors)[k], 12, 4));
  }
  t.line("  ");
  t.line("_pd_proc_ls_background_function");
  t.line(";   Background function description");
  t.line(";");
  t.blank();
  t.line("_exptl_absorpt_process_details");
  t.line(";   Absorption/surface roughness correction description");
  t.line(" No correction is applied ?.");
  t.line(";");
  t.blank();
  t.line("_pd_proc_ls_profile_function");
  t.line(";   Profile function description");
  t.line(";");
  t.line("_pd_proc_ls_peak_cutoff 0.00500");
  t.line("_pd_calc_method  \"   Rietveld Refinement\"");
  t.blank();
  t.line("#---- raw/calc data loop -----");
  if (var == "2theta") {
    t.line("_pd_meas_2theta_range_min " + write_f(pat.x_min, 14, 6));
    t.line("_pd_meas_2theta_range_max " + write_f(pat.x_max, 14, 6));
    t.line("_pd_meas_2theta_range_inc " + write_f(pat.step, 14, 6));
  }
  t.blank();
  t.line("loop_");
  // The names from here on must match the values of each row in number and order. For a scattering
  // variable other than the three tested, no abscissa is named and the rows leave that field
  // blank, giving four names and four values.
  t.line("_pd_proc_point_id");
  if (var == "2theta") t.line("_pd_proc_2theta_corrected");
  if (var == "tof") t.line("_pd_proc_d_spacing");
  if (var == "energy") t.line("_pd_proc_energy_incident");
  t.line("_pd_proc_intensity_total");
  t.line("_pd_calc_intensity_total");
  t.line("_pd_proc_intensity_bkg_calc");
  t.blank();

  // The smallest of the declared count and the array sizes, so that no index below runs past an
  // array. A negative count becomes 0 before the cast, which would otherwise turn it into a huge
  // number.
  const std::size_t n = std::min<std::size_t>(
      {static_cast<std::size_t>(std::max(pat.num_points, 0)), pat.x.size(), pat.y.size(), pat.sigma.size(),
       pat.status.size(), pat.y_calc.size(), pat.background.size()});
  const float c1 = pat.conversion_constants[0];
  int32_t rows = 0;
  std::string row;
  for (std::size_t i = 0; i < n; ++i) {
    // Points with status 0 are left out, but the others keep their position as identifier:
    // statuses 1, 0, 1 give rows 1 and 3.
    if (pat.status[i] == 0) continue;
    row = write_i(static_cast<long long>(i + 1), 6);
    const float x = pat.x[i] - zero_shift;
    // Each branch fills 14 columns after the 6 of the identifier, so the intensities start in
    // column 21. For "tof" the shifted position is divided by the first conversion constant, 8000
    // with 4000 giving 2.0000; a zero constant writes 0 instead of dividing.
    if (var == "2theta")
      row += "   " + write_f(x, 8, 4) + "   ";
    else if (var == "tof")
      row += "   " + write_f(c1 != 0.0f ? x / c1 : 0.0f, 8, 4) + "   ";
    else if (var == "energy")
      // keV as eV in columns 7 to 19, a blank before the intensities.
      row += write_f(x * 1000.0f, 13, 4) + " ";
    else
      row += std::string(14, ' ');
    const float v = pat.sigma[i];
    // The array holds variances or deviations according to the flag: with it set, 4 becomes 2. A
    // negative variance counts as 0, so the root never gives a NaN.
    const float sd = pat.sigma_is_variance ? std::sqrt(std::max(v, 0.0f)) : v;
    std::string obs;
    // The intensity and its deviation go into one text because the loop has a single name for
    // them.
    setnum_std(pat.y[i], sd, obs);
    row += obs + " " + write_f(pat.y_calc[i], 18, 4) + write_f(pat.background[i], 18, 4);
    t.line(fixed(row, 132));
    ++rows;
  }
  // Counts the rows written, not n, and is known only after the loop.
  t.line("_pd_proc_number_of_points" + write_i(rows, 7));
  t.blank();
  t.blank();
  t.line(fixed("# The following lines are used to test the character set of files sent by", 78));
  t.line(fixed("# network email or other means. They are not part of the CIF data set.", 78));
  t.line(fixed("# abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 78));
  t.line("# !@#$%^&*()_+{}:\"~<>?|\\-=[];'`,./ ");
  // The move is needed because lines() returns a reference, which would otherwise be copied; t is
  // not used again.
  return std::move(t.lines());
}

// The unit is flushed but stays open on return, so closing it is left to the caller.
void write_cif_powder_profile(std::string_view filename, const diffraction_pattern_type& pat,
                              const std::array<float, 4>* r_factors, float zero_shift) {
  const std::string name(trim_right(filename));
  int32_t unit = unit_of_file(name);
  int st = 0;
  if (unit > 0) {
    // The unit is closed and opened again under the same number in append mode, so what the file
    // already holds is kept. A file not open in the program takes the other branch, where existing
    // content is replaced.
    close_unit(unit);
    unit_options o{unit_action::write, unit_status::unknown};
    o.append = true;
    st = open_unit(unit, name, o);
  } else {
    unit = open_free_unit(name, {unit_action::write, unit_status::replace}, st);
  }
  if (st != 0 || unit < 0) {
    raise_error(err_form, err_form_mess, " => Error opening the CIF file: " + name);
    return;
  }
  // The empty last argument selects the current time. A failed write stops at once, with the
  // earlier lines already sent to the unit.
  for (const std::string& l : cif_powder_profile_lines(pat, r_factors, zero_shift, {}))
    if (write_record(unit, l) != 0) {
      raise_error(err_form, err_form_mess, " => Error writing the CIF file: " + name);
      return;
    }
  flush_unit(unit);
}

}  // namespace vorx
