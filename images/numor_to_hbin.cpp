// images/numor_to_hbin.cpp: one whole run, read through the single-crystal
// run-file reader, into one multi-frame .hbin file; the header every run
// converter builds; the output file that appears only once complete.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "images/console_line.hpp"
#include "images/numor_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace tessaryne {

namespace numor_detail {

// The order matters: the reset comes first, the sizes and frame count before allocate_header, and
// the per-item values after it. Frame 1 is filled in full, then spread over the others.
void run_header(const vorx::sxtal_numor_type& num, const numor_geometry& geometry, std::string_view detector_type,
                int32_t n_frames, std::span<const environment_item> environment, header_type& hdr) {
  init_header(hdr);
  hdr.instrument_name = vorx::cut(num.instrument, header_instrument_length);
  hdr.user_lc_date_time = vorx::cut(num.header, header_user_length);
  hdr.nbits = 16;
  hdr.nrow = geometry.nv;
  hdr.ncol = geometry.nh;
  hdr.detector_type = std::string(detector_type);
  hdr.colrow_order = "Column_Order";
  hdr.n_frames = n_frames;
  std::copy(num.acquisition_flags.begin(), num.acquisition_flags.end(), hdr.flags.begin());
  if (geometry.pixel_size_h > 0.0f) hdr.pixel_size_h = geometry.pixel_size_h;
  if (geometry.pixel_size_v > 0.0f) hdr.pixel_size_v = geometry.pixel_size_v;
  hdr.sample_detector_dist = num.detector_distance;
  // A run has one wavelength, so both ends of the range are equal.
  hdr.lambda_range = {num.wavelength, num.wavelength};

  static const std::string scalars[] = {"Coupling-Factor"};
  static const std::string vectors[] = {"  hkl-min", "  hkl-max", "delta-hkl"};
  static const std::string matrices[] = {"UB-matrix"};
  // Omega stands second to match omega_motor, and angle_of_motor below follows this order too; the
  // three change together.
  static const std::string motors[] = {"Gamma", "Omega", "  Chi", "  Phi", "  Psi"};
  static const std::string degrees[] = {"Degrees", "Degrees", "Degrees", "Degrees", "Degrees"};
  // The lists take spans, so these strings must outlive the allocate_header call.
  std::vector<std::string> env_names, env_units;
  for (const environment_item& e : environment) {
    env_names.emplace_back(e.name);
    env_units.emplace_back(e.unit);
  }
  header_lists lists;
  lists.scalar_names = scalars;
  lists.vector_names = vectors;
  lists.matrix_names = matrices;
  lists.environment_names = std::span<const std::string>(env_names);
  lists.environment_units = std::span<const std::string>(env_units);
  lists.motor_names = motors;
  lists.motor_units = degrees;
  allocate_header(hdr, lists);

  hdr.scalar_values[0] = num.coupling_factor;
  // The first index follows the order of the names in vectors: 1 is hkl-min, 2 hkl-max, 3
  // delta-hkl.
  for (int32_t c = 1; c <= 3; ++c) {
    const auto k = static_cast<std::size_t>(c - 1);
    hdr.vector_value(1, c) = num.hkl_min[k];
    hdr.vector_value(2, c) = num.hkl_max[k];
    hdr.vector_value(3, c) = num.delta_hkl[k];
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) hdr.matrix_value(1, i + 1, j + 1) = num.ub(i, j);
  // Conditions count from 1 while the array counts from 0: the field's condition 5 reads
  // num.environment[4].
  for (std::size_t e = 0; e < environment.size(); ++e)
    hdr.environment_value(static_cast<int32_t>(e + 1), 1) =
        num.environment[static_cast<std::size_t>(environment[e].condition - 1)];
  // The record's angles run phi, chi, omega, gamma, psi.
  static constexpr int angle_of_motor[] = {3, 2, 1, 0, 4};
  // Motor 1 (Gamma) takes angles[3] and motor 4 (Phi) takes angles[0]; Omega and Psi keep their
  // places.
  for (int32_t m = 1; m <= 5; ++m)
    hdr.motor_value(m, 1) = num.angles[static_cast<std::size_t>(angle_of_motor[m - 1])];
  // With every frame holding the fixed values, a converter only has to overwrite what changes from
  // frame to frame, such as omega.
  for (int32_t f = 2; f <= n_frames; ++f) {
    for (int32_t e = 1; e <= hdr.n_environment; ++e) hdr.environment_value(e, f) = hdr.environment_value(e, 1);
    for (int32_t m = 1; m <= hdr.n_motors; ++m) hdr.motor_value(m, f) = hdr.motor_value(m, 1);
  }
}

// For " range: [", 10, 20 and step 0.5 the result is " range: [  10.000  20.000] Step:  0.5000".
std::string range_text(std::string_view prefix, float start, float end, float step, bool with_step) {
  std::string s = std::string(prefix) + vorx::write_f(start, 8, 3) + vorx::write_f(end, 8, 3);
  s += with_step ? "] Step:" + vorx::write_f(step, 8, 4) : std::string("]");
  return s;
}

// Only trailing blanks go, so the blank that opens the prefix still separates title and range. The
// cut works from the end: a long title costs the range text first.
std::string title_with_range(std::string_view title, std::string_view range) {
  return vorx::cut(std::string(vorx::trim_right(title)) + std::string(vorx::trim_right(range)), header_title_length);
}

// The header writer is handed out_ itself, so the frames written afterwards through unit() land in
// the same pending file.
void staged_hbin::write_header(std::string_view name, const header_type& hdr, bool& ok, std::string& mess,
                               const header_text_out& header_text) {
  write_header_options options;
  options.header_text = header_text;
  write_header_2d_image(name, hdr, ok, mess, out_, options);
}

// With no output open, after discard for example, there is nothing to put in place and mess keeps
// what it held.
bool staged_hbin::commit(std::string& mess) {
  if (!out_.is_open()) return false;
  const vorx::file_write_status st = out_.commit();
  if (!st.ok()) mess = st.message();
  return st.ok();
}

}  // namespace numor_detail

using namespace numor_detail;

// Names must match exactly apart from trailing blanks, and case counts, whereas series_detector
// looks for a text anywhere in the name. convert_n62_numors uses the result for "N62" without
// testing it, so that entry has to stay.
std::optional<numor_geometry> numor_detector_geometry(std::string_view instrm) {
  static constexpr std::string_view banana[] = {"n62", "N62", "n62_hb", "N62_hb", "N62_HB"};
  static constexpr std::string_view small[] = {"m7", "n64"};
  static constexpr std::string_view large[] = {"m7_new", "n64_new"};
  const std::string_view name = vorx::trim_right(instrm);
  const auto in = [&](std::span<const std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  if (in(banana)) return numor_geometry{256, 640, 2.5f, 1.5635f};
  if (in(small)) return numor_geometry{32, 32, 2.0f, 2.0f};
  if (in(large)) return numor_geometry{64, 64, 1.5f, 1.5f};
  return std::nullopt;
}

namespace {

constexpr environment_item run_environment[] = {
    {"   Temp-set", "Kelvin", 1}, {" Temp-regul", "Kelvin", 2}, {"Temp-sample", "Kelvin", 3},
    {"  Voltmeter", "Volts ", 4}, {"Magn. Field", "Tesla ", 5}};

// The header steps that follow run_header for a whole run: the frames'
// values, the scanned angle, the scan and the title.
void numor_header(const vorx::sxtal_numor_type& num, const numor_geometry& geometry, header_type& hdr) {
  run_header(num, geometry, "HORIZ. CURVED", num.n_frames, run_environment, hdr);
  const vorx::frame_array& fv = num.frame_values;
  // A table with too few rows or columns reads as 0 instead of being indexed outside its bounds:
  // row 3 of a two-row table gives counts of 0.
  const auto value = [&](int32_t row, int32_t f) { return row <= fv.rows && f <= fv.cols ? fv(row, f) : 0.0f; };
  // The scanned angle goes to the motor of the same number; another number
  // names no motor, and every motor keeps the run's fixed angle.
  const bool scanned = num.principal_angle >= 1 && num.principal_angle <= hdr.n_motors;
  for (int32_t f = 1; f <= hdr.n_frames; ++f) {
    const auto k = static_cast<std::size_t>(f - 1);
    (*hdr.time)[k] = value(1, f);
    (*hdr.monitor)[k] = value(2, f);
    (*hdr.counts)[k] = value(3, f);
    // Row 4 holds the scanned angle; it replaces the fixed value that run_header copied into each
    // frame.
    if (scanned) hdr.motor_value(num.principal_angle, f) = value(4, f);
  }
  hdr.scan_type = vorx::cut(num.scan_type, header_code_length);
  // The third scan value is a width, not an end: a start of 10 and a width of 5 end at 15.
  const float start = num.scan[0], step = num.scan[1], end = num.scan[0] + num.scan[2];
  hdr.scan_values = {start, step, end};
  hdr.title = title_with_range(num.title, range_text(" range: [", start, end, step, true));
}

// Rounds halves away from zero, 2.5 to 3 and -2.5 to -3. NaN is dealt with first because clamping
// does not remove it. The clamp comes before the rounding so that the result fits: 3e9 gives
// 2147483520. The integer maximum itself would become 2^31 as a float, one too many for the cast.
int32_t nint_count(float v) {
  if (std::isnan(v)) return 0;
  const float lo = static_cast<float>(std::numeric_limits<int32_t>::min());
  const float hi = 2147483520.0f;  // the largest float below 2^31
  return static_cast<int32_t>(std::lround(std::clamp(v, lo, hi)));
}

}  // namespace

// When the reader fails or the pixel numbers disagree, the reason goes to the console only and
// mess is left as it was; an unsupported instrument and the failures of the output file are told
// in mess.
void numor_to_hbin(std::string_view numor_file, std::string_view instrm, bool& ok, std::string& mess) {
  ok = true;
  vorx::sxtal_numor_type num;
  // The banana reader leaves the run file open for later frame reads; a
  // conversion reads every frame at once, so it closes what it opened.
  const std::string run_name(vorx::trim_right(numor_file));
  // This has to be found out before the read: afterwards a unit the caller had open looks the same
  // as one the reader opened.
  const bool was_open = !run_name.empty() && vorx::unit_of_file(run_name) > 0;
  vorx::read_sxtal_numor(numor_file, instrm, num);
  // Done ahead of the error test, so that a failed read does not leave its unit open either.
  if (const int32_t u = run_name.empty() ? -1 : vorx::unit_of_file(run_name); u > 0 && !was_open) vorx::close_unit(u);
  if (vorx::err_qvtdata) {
    console_line(" => " + std::string(vorx::trim_right(vorx::err_qvtdata_mess)));
    ok = false;
    return;
  }
  const std::optional<numor_geometry> geometry = numor_detector_geometry(instrm);
  if (!geometry) {
    ok = false;
    mess = std::string(vorx::trim_right(instrm)) + " <-- Instrument not supported";
    return;
  }
  const int32_t nv = geometry->nv, nh = geometry->nh;
  // The frame loop writes nbdata counts into a buffer of nv nh elements, so the two must agree: a
  // 256 by 640 detector needs 163840.
  if (nv * nh != num.nbdata) {
    console_line(" => Problem! nv x nh  doesn't coincide with Numor%nbdata ");
    console_line(" => Input nv, nh: " + vorx::write_i(nv, 4) + vorx::write_i(nh, 4) +
                 " Total # of pixels:" + vorx::write_i(nv * nh, 8));
    console_line(" => Numor%nbdata: " + vorx::write_i(num.nbdata, 8));
    ok = false;
    return;
  }
  header_type hdr;
  numor_header(num, *geometry, hdr);

  // The extension is added here because write_header adds one only to a name that has none:
  // "run.12" has to become "run.12.hbin".
  const std::string out_name = std::string(vorx::trim_right(numor_file)) + ".hbin";
  console_line(" => Reading Numor and Writing file: " + out_name);
  staged_hbin out;
  out.write_header(out_name, hdr, ok, mess);
  if (!ok) return;
  // A frame's counts by columns are the image by columns: pixel (r, c) is
  // count (c - 1) nv + r.
  std::vector<int32_t> image(static_cast<std::size_t>(nv) * static_cast<std::size_t>(nh));
  for (int32_t f = 1; f <= hdr.n_frames; ++f) {
    // The buffer needs no clearing between frames: nbdata equals nv nh here, so each pass
    // overwrites all of it.
    for (int32_t i = 1; i <= num.nbdata; ++i) image[static_cast<std::size_t>(i - 1)] = nint_count(num.counts(i, f));
    write_binary_2d_image(out.unit(), hdr, image, f, &ok, &mess);
    if (!ok) {
      // The file would announce frames it does not hold: none is kept.
      console_line(" => Error writing image of frame: " + std::to_string(f));
      out.discard();
      return;
    }
  }
  std::string why;
  // Until this succeeds no file stands under the final name; mess is replaced only on failure.
  if (!out.commit(why)) {
    ok = false;
    mess = why;
  }
}

// Copies what vector holds of the m n counts and zeroes the rest of them, within the room of
// array. With m = 2, n = 3, four values and an array of eight, elements 0 to 3 are copied, 4 and 5
// become 0, and 6 and 7 keep their content.
void get_counts_vect(std::span<const int16_t> vector, std::span<int16_t> array, int32_t m, int32_t n) {
  // The factors are widened before the product, which could overflow 32 bits; a dimension of zero
  // or less gives size 0 and leaves array untouched.
  const std::size_t size = m > 0 && n > 0 ? static_cast<std::size_t>(m) * static_cast<std::size_t>(n) : 0;
  // Being no larger than size or the array, filled can never lie past the end of the range zeroed
  // below.
  const std::size_t filled = std::min({size, array.size(), vector.size()});
  std::copy_n(vector.begin(), filled, array.begin());
  std::fill(array.begin() + static_cast<std::ptrdiff_t>(filled),
            array.begin() + static_cast<std::ptrdiff_t>(std::min(size, array.size())), int16_t{0});
}

}  // namespace tessaryne
