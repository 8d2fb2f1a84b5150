// vorx/formats/job_info.cpp: the job block of a keyword file: title, the
// diffraction patterns with their ranges in sin(theta)/lambda, Q and d, the
// phase names and free command lines.
#include <cmath>
#include <limits>

#include "vorx/formats/io_formats.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

constexpr float four_pi = 12.566371f;
constexpr float default_wavelength = 1.5405f;
constexpr float default_two_theta_max = 120.0f;

// A key longer than the text gives false, since substr then yields a shorter view; the match is
// case-sensitive, so callers pass upper-cased text.
bool starts_with(std::string_view s, std::string_view key) { return s.substr(0, key.size()) == key; }

// sin(theta)/lambda, Q and d of a pattern from its range in sin(theta)/lambda.
void set_stl(job_info_type& job, std::size_t p, float s_min, float s_max) {
  // d runs against s, so the lower d comes from s_max and the upper d from s_min. An s_min of 0
  // makes the upper d infinite in IEEE arithmetic, which the default pattern relies on.
  job.stl_ranges[p] = {s_min, s_max};
  job.q_ranges[p] = {four_pi * s_min, four_pi * s_max};
  job.d_ranges[p] = {0.5f / s_max, 0.5f / s_min};
}

// d of a time of flight t = c1 d + c2 d^2 (the usual calibration of a
// time-of-flight diffractometer), as 2t / (c1 (1 + sqrt(1 + 4 c2 t / c1^2))):
// the root written without the cancellation of sqrt(1 + x) - 1, and the
// linear law itself when c2 is 0. A quadratic without a real root falls
// back to the linear law.
float tof_to_d(float t, float c1, float c2) {
  // Computed in double so that a small quadratic term is not lost beside 1. With c1 = 1000, c2 = 0
  // and t = 2000, disc is 1 and d is 2.
  const double disc = 1.0 + 4.0 * static_cast<double>(c2) * t / (static_cast<double>(c1) * c1);
  if (disc < 0.0) return t / c1;
  return static_cast<float>(2.0 * t / (c1 * (1.0 + std::sqrt(disc))));
}

}  // namespace

// For callers that don't need the decoder state: a block cut short by an unreadable pattern line
// can't be told from a complete one here.
void get_job_info(std::span<const std::string> lines, int32_t first, int32_t last, job_info_type& job) {
  findfmt_state fs;
  get_job_info(lines, first, last, job, fs);
}

// Works in two passes: the lines are first sorted by keyword, then the vectors are sized from the
// counts and filled, so every index is valid before any pattern is decoded.
void get_job_info(std::span<const std::string> lines, int32_t first, int32_t last, job_info_type& job,
                  findfmt_state& fs) {
  job = job_info_type{};
  init_findfmt(fs, first);
  job.title = " General Job: VorxLib";
  job.pattern_count = 1;

  const int32_t end = std::min<int32_t>(last, static_cast<int32_t>(lines.size()));
  std::vector<std::string> phase_lines, command_lines, pattern_lines;
  for (int32_t i = std::max(first, 1); i <= end; ++i) {
    // Trimming lets keywords be indented. Phase and command lines are kept from this text with
    // their case, pattern lines from the upper-cased copy.
    const std::string adjusted = cut(trim_both(lines[static_cast<std::size_t>(i - 1)]), job_title_length);
    const std::string up = u_case(adjusted);
    if (starts_with(up, "TITLE")) {
      job.title = cut(substr1(up, 7, job_title_length), job_title_length);
    } else if (starts_with(up, "NPATT")) {
      if (read_list(substr1(up, 7, job_title_length), {job.pattern_count}) != read_ok) job.pattern_count = 1;
    } else if (starts_with(up, "PHASE_")) {
      phase_lines.push_back(adjusted);
    } else if (starts_with(up, "CMDL")) {
      command_lines.push_back(adjusted);
    } else if (starts_with(up, "PATT_")) {
      pattern_lines.push_back(up);
    }
  }

  job.phase_count = std::max<int32_t>(1, static_cast<int32_t>(phase_lines.size()));
  // The PATT_ lines found set the count, with a minimum of 1 so that entry 0 exists for the
  // default pattern.
  job.pattern_count = std::max<int32_t>(1, static_cast<int32_t>(pattern_lines.size()));
  job.command_count = static_cast<int32_t>(command_lines.size());
  const std::size_t np = static_cast<std::size_t>(job.pattern_count);
  job.pattern_types.assign(np, std::string());
  job.phase_names.assign(static_cast<std::size_t>(job.phase_count), std::string());
  job.command_lines.assign(command_lines.size(), std::string());
  for (auto* r : {&job.stl_ranges, &job.q_ranges, &job.d_ranges, &job.two_theta_ranges, &job.energy_ranges,
                  &job.tof_ranges, &job.wavelengths})
    r->assign(np, interval_type{});
  job.wavelength_ratios.assign(np, 0.0f);
  job.d_conversion_1.assign(np, 0.0f);
  job.d_conversion_2.assign(np, 0.0f);

  if (pattern_lines.empty()) {
    job.pattern_types[0] = "XRAY_2THE";
    job.wavelengths[0] = {default_wavelength, default_wavelength};
    job.two_theta_ranges[0] = {0.0f, default_two_theta_max};
    // Half of 120 degrees gives sin(60)/1.5405, about 0.562, hence a smallest d of about 0.89
    // angstrom.
    set_stl(job, 0, 0.0f, sind_sp(0.5f * default_two_theta_max) / default_wavelength);
  }
  for (std::size_t p = 0; p < pattern_lines.size(); ++p) {
    // The values start at column 8, just after a prefix such as "PATT_1 ".
    std::string text = cut(substr1(pattern_lines[p], 8, job_title_length), job_title_length);
    std::string format;
    findfmt(fs, 0, text, "9fffff", format);
    // Stopping here leaves this pattern and the later ones at zero, and the phase names and
    // command lines blank although their counts are set, because those are filled after this loop.
    if (fs.ierr_fmt != 0) return;
    std::string type;
    float f[5] = {};
    if (read_fmt(format, text, {type, f[0], f[1], f[2], f[3], f[4]}) != read_ok) {
      // Records the failed read in the same field as a failed decoding, so the caller has one
      // place to check.
      fs.ierr_fmt = read_bad_value;
      return;
    }
    job.pattern_types[p] = cut(type, job_pattern_type_length);
    // Nine characters are compared, so XRAY_2THETA also counts as XRAY_2THE. A type matching no
    // branch keeps its name and zero ranges.
    const std::string kind = cut(u_case(type), 9);
    if (kind == "XRAY_2THE" || kind == "NEUT_2THE" || kind == "XRAY_SXTA" || kind == "NEUT_SXTA") {
      // The numbers are lambda1, lambda2, ratio, and the 2theta minimum and maximum. Without a
      // positive lambda2 the first wavelength serves for both and the ratio stays 0.
      const float lambda1 = f[0] <= 0.000001f ? default_wavelength : f[0];
      float lambda2 = lambda1, ratio = 0.0f;
      if (f[1] > 0.000001f) {
        lambda2 = f[1];
        ratio = f[2];
      }
      const float tmax = f[3] >= f[4] ? default_two_theta_max : f[4];
      job.wavelengths[p] = {lambda1, lambda2};
      job.wavelength_ratios[p] = ratio;
      job.two_theta_ranges[p] = {f[3], tmax};
      set_stl(job, p, sind_sp(0.5f * f[3]) / lambda1, sind_sp(0.5f * tmax) / lambda2);
    } else if (kind == "NEUT_TOF") {
      // The numbers are c1, c2, and the shortest and longest time. A maximum not above the minimum
      // becomes twice the minimum's magnitude: 5000 and 0 give 5000 to 10000, which with c1 = 1000
      // and c2 = 0 is d from 5 to 10.
      const float c1 = f[0] <= 0.000001f ? 1000.0f : f[0];
      const float tmax = f[2] >= f[3] ? 2.0f * std::fabs(f[2]) : f[3];
      job.d_conversion_1[p] = c1;
      job.d_conversion_2[p] = f[1];
      job.tof_ranges[p] = {f[2], tmax};
      const float d_min = tof_to_d(f[2], c1, f[1]), d_max = tof_to_d(tmax, c1, f[1]);
      job.d_ranges[p] = {d_min, d_max};
      job.stl_ranges[p] = {0.5f / d_max, 0.5f / d_min};
      job.q_ranges[p] = {four_pi * job.stl_ranges[p].lower, four_pi * job.stl_ranges[p].upper};
    } else if (kind == "XRAY_ENER") {
      // Here d = c / energy, so the highest energy gives the smallest d: c = 12.4 with energies 5
      // to 20 gives d from 0.62 to 2.48.
      const float c = f[0] <= 0.000001f ? 12.4f : f[0];
      job.d_conversion_1[p] = c;
      job.d_conversion_2[p] = 0.0f;
      job.energy_ranges[p] = {f[2], f[3]};
      const float e_min = f[2] <= 0.00001f ? 0.01f : f[2];
      const float e_max = f[3] <= 0.00001f ? 2.0f : f[3];
      job.d_ranges[p] = {c / e_max, c / e_min};
      job.stl_ranges[p] = {0.5f * e_min / c, 0.5f * e_max / c};
      job.q_ranges[p] = {four_pi * job.stl_ranges[p].lower, four_pi * job.stl_ranges[p].upper};
    }
  }

  // Without PHASE_ lines the single phase is named after the title, which is the built-in one if
  // no TITLE line was found.
  if (phase_lines.empty()) {
    job.phase_names[0] = cut(job.title, job_phase_name_length);
  } else {
    for (std::size_t k = 0; k < phase_lines.size(); ++k)
      job.phase_names[k] = cut(substr1(phase_lines[k], 8, job_title_length), job_phase_name_length);
  }
  for (std::size_t k = 0; k < command_lines.size(); ++k)
    job.command_lines[k] = cut(substr1(command_lines[k], 8, job_title_length), job_command_length);
}

}  // namespace vorx
