// vorx/powder/diffraction_patterns.hpp: one powder diffraction pattern with
// its descriptive texts, scan limits and per-point arrays; its writers,
// background estimates, spike removal, peak width, purging and merging.
//
// Conventions: texts are held without trailing blanks; the per-point arrays
// are std::vector indexed from 0 (point i of the descriptions is element
// i - 1); `sigma` holds variances while sigma_is_variance is true. Failures
// set err_diffpatt / err_diffpatt_mess; each routine says whether it clears
// the pair on entry.
#ifndef VORX_POWDER_DIFFRACTION_PATTERNS_HPP
#define VORX_POWDER_DIFFRACTION_PATTERNS_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorx {

inline bool err_diffpatt = false;
inline std::string err_diffpatt_mess;

struct diffraction_pattern_type {
  std::string title;             // 180 characters
  std::string diffraction_kind;  // 20
  std::string scatter_variable;  // 20: "2theta", "TOF", "d-spacing"
  std::string x_axis_label;      // 40
  std::string y_axis_label;      // 40
  std::string instrument;        // 20
  std::string file_name;         // 512
  std::string file_path;         // 512
  float x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  float scale_factor = 0, monitor = 0, norm_monitor = 0, count_time = 0, step = 0;
  float sample_temperature = 0, setpoint_temperature = 0;
  int32_t num_points = 0;
  bool constant_step = false;
  bool y_present = false, y_calc_present = false, background_present = false, sigma_present = false;
  bool sigma_is_variance = true;
  bool x_allocated = false, y_allocated = false, y_calc_allocated = false, background_allocated = false,
       sigma_allocated = false, status_allocated = false;
  std::array<float, 4> conversion_constants{};
  std::vector<float> x, y, sigma;
  std::vector<int32_t> status;
  std::vector<float> y_calc, background;
  std::vector<int32_t> contributions;
};

void init_err_diffpatt();
// Sizes all seven arrays to num_points (count, when given, is stored first).
void allocate_diffraction_pattern(diffraction_pattern_type& pattern, std::optional<int32_t> count = std::nullopt);

// y_min and y_max over points 1..num_points (the largest real and its
// negative when there is none).
void pattern_y_limits(diffraction_pattern_type& pattern);

// ---- writers; excluded has one flag per point (true: bridge or leave out)
void write_pattern_freeformat(std::string_view out_file, diffraction_pattern_type& pattern,
                              std::span<const bool> excluded = {}, std::optional<float> range_min = std::nullopt,
                              std::optional<float> range_max = std::nullopt);
void write_pattern_instrm5(std::string_view out_file, diffraction_pattern_type& pattern,
                           std::span<const bool> excluded = {}, std::optional<float> range_min = std::nullopt,
                           std::optional<float> range_max = std::nullopt, bool with_sigma = false);
void write_pattern_xysig(std::string_view out_file, const diffraction_pattern_type& pattern,
                         std::span<const bool> excluded = {}, std::optional<float> range_min = std::nullopt,
                         std::optional<float> range_max = std::nullopt);

// ---- background
void calc_background(diffraction_pattern_type& pattern, int32_t cycles, int32_t half_width,
                     std::optional<float> range_min = std::nullopt, std::optional<float> range_max = std::nullopt);
// bkg_values and bkg_positions need room for bkg_count + 1 entries: a point
// at x_max may be appended.
void set_background_inter(diffraction_pattern_type& pattern, std::span<float> bkg_values,
                          std::span<float> bkg_positions, int32_t bkg_count);
void set_background_poly(diffraction_pattern_type& pattern, float bkg_origin, std::span<const float> bkg_coefficients,
                         int32_t bkg_count);

// ---- spikes, peak width, purging, merging
void delete_noisy_points(diffraction_pattern_type& pattern, int32_t& noisy_count, bool write_report = false);
float calc_fwhm_peak(const diffraction_pattern_type& pattern, float peak_x, float peak_y, float peak_background,
                     std::optional<float> half_range = std::nullopt);
void purge_diffraction_pattern(diffraction_pattern_type& pattern, std::string_view purge_mode);
void add_diffraction_patterns(std::span<const diffraction_pattern_type> patterns, int32_t pattern_count,
                              std::span<const bool> active, diffraction_pattern_type& merged,
                              std::optional<float> normalisation = std::nullopt);

}  // namespace vorx

#endif
