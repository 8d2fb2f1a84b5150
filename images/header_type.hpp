// images/header_type.hpp: the header record of one detector image, the data
// that travel with the pixels of a .hbin file, with its two record
// operations: the defaults of a new header and the sizing of its per-frame
// arrays and item groups. The image stack keeps one record per loaded file;
// the readers and writers of the .hbin format are in hbin_file.hpp.
#ifndef TESSARYNE_IMAGES_HEADER_TYPE_HPP
#define TESSARYNE_IMAGES_HEADER_TYPE_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaryne {

// Declared lengths of the record's texts. Texts are held cut to their length
// and without trailing blanks; leading blanks are part of a name (" Omega").
inline constexpr std::size_t header_title_length = 132;
inline constexpr std::size_t header_user_length = 80;
inline constexpr std::size_t header_instrument_length = 30;
inline constexpr std::size_t header_code_length = 15;  // detector type, pixel order, scan type
inline constexpr std::size_t header_comment_length = 132;
inline constexpr std::size_t header_name_length = 15;  // item names and units
inline constexpr int header_n_flags = 11;

// The empty value of the type (every member initialiser below) is all
// numbers 0, all texts empty and no per-frame arrays; init_header gives the
// defaults of a new header.
struct header_type {
  int32_t header_length = 0;  // capacity of the text header the writer may produce
  std::string title;
  std::string user_lc_date_time;
  int32_t n_frames = 0;
  int32_t nbits = 0;  // 16, or anything else for 32
  int32_t nrow = 0;
  int32_t ncol = 0;
  std::string instrument_name;
  std::string detector_type;  // "FLAT", "Cyl", "Rec", "HORIZ. CURVED"
  std::string colrow_order;   // "Column_Order", anything else for row order
  std::array<int32_t, header_n_flags> flags{};
  float pixel_size_h = 0.0f;            // mm
  float pixel_size_v = 0.0f;            // mm
  float sample_detector_dist = 0.0f;    // mm
  std::array<float, 2> lambda_range{};  // angstrom, smallest then largest
  std::string scan_type;                // "ACQ..." : a plain acquisition
  std::array<float, 3> scan_values{};   // start, step, end
  float sigma_factor = 0.0f;
  float normalization_time = 0.0f;
  float normalization_monitor = 0.0f;
  // Per frame. An absent array means the text header has no such line and
  // the frames carry no such value: presence is part of the file layout.
  std::optional<std::vector<float>> time;
  std::optional<std::vector<float>> monitor;
  std::optional<std::vector<float>> counts;
  // Item groups. A group is present when its count is not 0; readers go by
  // the count, since the arrays may outlive a count set back to 0.
  int32_t n_comment_items = 0;
  std::vector<std::string> comment_items;
  int32_t n_scalar_items = 0;
  std::vector<std::string> scalar_names;
  std::vector<float> scalar_values;
  int32_t n_vector_items = 0;
  std::vector<std::string> vector_names;
  std::vector<float> vector_values;  // 3 per item
  int32_t n_matrix_items = 0;
  std::vector<std::string> matrix_names;
  std::vector<float> matrix_values;  // 9 per item, each matrix by columns
  int32_t n_environment = 0;
  std::vector<std::string> environment_names;
  std::vector<std::string> environment_units;
  std::vector<float> environment_values;  // n_environment per frame, frame after frame
  int32_t n_motors = 0;
  std::vector<std::string> motor_names;
  std::vector<std::string> motor_units;
  std::vector<float> motor_values;  // n_motors per frame, frame after frame

  // Element accessors; items, components, rows, columns and frames from 1.
  float& vector_value(int32_t item, int32_t comp) { return vector_values[idx(item, 3) + (comp - 1)]; }
  float vector_value(int32_t item, int32_t comp) const { return vector_values[idx(item, 3) + (comp - 1)]; }
  float& matrix_value(int32_t item, int32_t row, int32_t col) {
    return matrix_values[idx(item, 9) + static_cast<std::size_t>(3 * (col - 1) + (row - 1))];
  }
  float matrix_value(int32_t item, int32_t row, int32_t col) const {
    return matrix_values[idx(item, 9) + static_cast<std::size_t>(3 * (col - 1) + (row - 1))];
  }
  float& environment_value(int32_t item, int32_t frame) {
    return environment_values[frame_idx(n_environment, item, frame)];
  }
  float environment_value(int32_t item, int32_t frame) const {
    return environment_values[frame_idx(n_environment, item, frame)];
  }
  float& motor_value(int32_t item, int32_t frame) { return motor_values[frame_idx(n_motors, item, frame)]; }
  float motor_value(int32_t item, int32_t frame) const { return motor_values[frame_idx(n_motors, item, frame)]; }

 private:
  static std::size_t idx(int32_t item, int per) {
    return static_cast<std::size_t>(item - 1) * static_cast<std::size_t>(per);
  }
  static std::size_t frame_idx(int32_t n, int32_t item, int32_t frame) {
    return static_cast<std::size_t>(frame - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(item - 1);
  }
};

// The scalar fields (header_length to normalization_monitor) to their
// defaults (2048 bytes, one 16-bit frame, "FLAT", "Column_Order", "ACQ",
// sigma factor 1) and the six counts to 0; no array is touched.
void init_header(header_type& hdr);

// The lists allocate_header may be given; an absent list leaves its group
// out (count 0, arrays untouched), a given one, even empty, re-creates it.
struct header_lists {
  std::optional<std::span<const std::string>> scalar_names;
  std::optional<std::span<const std::string>> vector_names;
  std::optional<std::span<const std::string>> matrix_names;
  std::optional<std::span<const std::string>> environment_names;
  std::optional<std::span<const std::string>> motor_names;
  std::optional<std::span<const std::string>> environment_units;
  std::optional<std::span<const std::string>> motor_units;
  std::optional<std::span<const std::string>> comment_items;
};

// Re-creates the per-frame arrays for n_frames frames (always) and the
// groups given, all values 0, units "?" where none are given; sets
// header_length to the suggested length and prints
// " => Suggested Header_Length:" with it in 6 columns.
void allocate_header(header_type& hdr, const header_lists& lists = {});

// The suggested capacity of the text header for the record's counts.
int32_t suggested_header_length(const header_type& hdr);

}  // namespace tessaryne

#endif
