// images/header_type.cpp: defaults and sizing of the image header record.
#include "images/header_type.hpp"

#include <algorithm>
#include <string>

#include "images/console_line.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace {

// Cuts each text separately and keeps the list's order and size, so positions still match those of
// the value arrays.
std::vector<std::string> cut_texts(std::span<const std::string> list, std::size_t n) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const std::string& s : list) out.push_back(vorx::cut(s, n));
  return out;
}

// A negative count becomes 0 here; cast directly, it would turn into a huge size.
std::size_t count_of(int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// One named group: count, names cut to 15, values (per item) all 0.
void make_group(std::span<const std::string> names, std::size_t per_item, int32_t& count,
                std::vector<std::string>& stored, std::vector<float>& values) {
  // The count is taken from the list, which keeps it in step with the arrays sized below.
  count = static_cast<int32_t>(names.size());
  stored = cut_texts(names, header_name_length);
  values.assign(names.size() * per_item, 0.0f);
}

// Environment and motors: names, units ("?" where the list gives none) and
// one block of values per frame.
void make_frame_group(std::span<const std::string> names, const std::optional<std::span<const std::string>>& units,
                      std::size_t frames, int32_t& count, std::vector<std::string>& stored,
                      std::vector<std::string>& stored_units, std::vector<float>& values) {
  count = static_cast<int32_t>(names.size());
  stored = cut_texts(names, header_name_length);
  // Starts with "?" throughout and then overwrites what the list provides: 3 names with 1 unit end
  // as that unit, "?", "?". Units beyond the last name are ignored.
  stored_units.assign(names.size(), "?");
  if (units) {
    const std::size_t n = std::min(names.size(), units->size());
    for (std::size_t k = 0; k < n; ++k) stored_units[k] = vorx::cut((*units)[k], header_name_length);
  }
  // 3 motors over 10 frames give 30 values, those of frame 1 first.
  values.assign(names.size() * frames, 0.0f);
}

}  // namespace

// Time, monitor and counts keep their presence, so a reused record that had them still has their
// header lines afterwards.
void init_header(header_type& hdr) {
  hdr.header_length = 2048;
  hdr.title.clear();
  hdr.user_lc_date_time.clear();
  hdr.n_frames = 1;
  hdr.nbits = 16;
  hdr.nrow = 0;
  hdr.ncol = 0;
  hdr.instrument_name.clear();
  hdr.detector_type = "FLAT";
  hdr.colrow_order = "Column_Order";
  hdr.flags.fill(0);
  hdr.pixel_size_h = 0.0f;
  hdr.pixel_size_v = 0.0f;
  hdr.sample_detector_dist = 0.0f;
  hdr.lambda_range = {0.0f, 0.0f};
  hdr.scan_type = "ACQ";
  hdr.scan_values = {0.0f, 0.0f, 0.0f};
  hdr.sigma_factor = 1.0f;
  hdr.normalization_time = 0.0f;
  hdr.normalization_monitor = 0.0f;
  hdr.n_comment_items = 0;
  hdr.n_scalar_items = 0;
  hdr.n_vector_items = 0;
  hdr.n_matrix_items = 0;
  hdr.n_environment = 0;
  hdr.n_motors = 0;
}

int32_t suggested_header_length(const header_type& hdr) {
  // Depends on the counts alone, not on the texts held: 2 scalars and 1 motor give 1052 + 54 + 42
  // = 1148.
  return 1052 + 132 * hdr.n_comment_items + 27 * hdr.n_scalar_items + 51 * hdr.n_vector_items +
         114 * hdr.n_matrix_items + 42 * (hdr.n_environment + hdr.n_motors);
}

// n_frames must be set before the call, because the per-frame arrays and the environment and motor
// values are sized from it.
void allocate_header(header_type& hdr, const header_lists& lists) {
  const std::size_t frames = count_of(hdr.n_frames);
  // With n_frames 0 or below, the three arrays are present but empty, which still counts as
  // present for the header writer.
  hdr.time.emplace(frames, 0.0f);
  hdr.monitor.emplace(frames, 0.0f);
  hdr.counts.emplace(frames, 0.0f);

  if (lists.comment_items) {
    hdr.n_comment_items = static_cast<int32_t>(lists.comment_items->size());
    hdr.comment_items = cut_texts(*lists.comment_items, header_comment_length);
  } else {
    // The old texts stay in the vector; the zero count is what hides them from the writer.
    hdr.n_comment_items = 0;
  }
  if (lists.scalar_names)
    make_group(*lists.scalar_names, 1, hdr.n_scalar_items, hdr.scalar_names, hdr.scalar_values);
  else
    hdr.n_scalar_items = 0;
  if (lists.vector_names)
    make_group(*lists.vector_names, 3, hdr.n_vector_items, hdr.vector_names, hdr.vector_values);
  else
    hdr.n_vector_items = 0;
  if (lists.matrix_names)
    make_group(*lists.matrix_names, 9, hdr.n_matrix_items, hdr.matrix_names, hdr.matrix_values);
  else
    hdr.n_matrix_items = 0;
  if (lists.environment_names)
    make_frame_group(*lists.environment_names, lists.environment_units, frames, hdr.n_environment,
                     hdr.environment_names, hdr.environment_units, hdr.environment_values);
  else
    hdr.n_environment = 0;
  if (lists.motor_names)
    make_frame_group(*lists.motor_names, lists.motor_units, frames, hdr.n_motors, hdr.motor_names, hdr.motor_units,
                     hdr.motor_values);
  else
    hdr.n_motors = 0;

  // Comes last because it reads the counts set above. It overwrites any header_length set earlier,
  // so a caller wanting more room must set it after this call.
  hdr.header_length = suggested_header_length(hdr);
  console_line(" => Suggested Header_Length:" + vorx::write_i(hdr.header_length, 6));
}

}  // namespace tessaryne
