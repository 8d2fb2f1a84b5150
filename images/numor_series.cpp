// images/numor_series.cpp: run files read as text frame by frame into .hbin
// files: an omega scan cut into groups of frames, split into multi-frame
// files or summed into single frames, and the banana-detector run into one
// file. Memory holds one frame and, when summing, one running sum.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "images/console_line.hpp"
#include "images/numor_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace tessaryne {

using namespace numor_detail;

namespace {

// The converters hold the writers' messages in 80 characters.
constexpr std::size_t mess_length = 80;

constexpr environment_item series_environment[] = {
    {"   Temp-set", "Kelvin", 1}, {" Temp-regul", "Kelvin", 2}, {"Temp-sample", "Kelvin", 3}, {"Magn. Field", "Tesla ", 5}};
constexpr environment_item banana_environment[] = {
    {"   Temp-set", "Kelvin", 1}, {" Temp-regul", "Kelvin", 2}, {"Temp-sample", "Kelvin", 3},
    {"Voltmeter  ", "Volts ", 4}, {"Magn. Field", "Tesla ", 5}};

// The detector of an omega scan: the first row whose texts the instrument
// name contains.
struct series_geometry {
  numor_geometry size;
  std::string_view detector_type;
};
std::optional<series_geometry> series_detector(std::string_view instrm) {
  const auto has = [&](std::initializer_list<std::string_view> texts) {
    return std::any_of(texts.begin(), texts.end(), [&](std::string_view t) { return instrm.find(t) != instrm.npos; });
  };
  if (has({"M7", "m7", "n64", "N64"})) return series_geometry{{32, 32, 2.0f, 2.0f}, "FLAT"};
  if (has({"N62", "n62"})) return series_geometry{{256, 640, 2.5f, 1.5635f}, "HORIZ. CURVED"};
  if (has({"N68", "n68"})) return series_geometry{{256, 256, 0.0f, 0.0f}, "FLAT"};
  return std::nullopt;
}

void read_problem(const text_run_file& in, const std::string& why) {
  console_line(" => Problem reading the numor file " + in.name() + ": " + why);
}

// "ubfrom.qrz": the orientation matrix row by row, then the wavelength.
bool read_orientation_file(vorx::mat3f& ub, float& wave) {
  text_run_file in;
  if (!in.open("ubfrom.qrz")) return false;
  vorx::mat3f m{};
  float w = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const vorx::ftarget row[] = {m(i, 0), m(i, 1), m(i, 2)};
    if (in.values(row) != vorx::read_ok) return false;
  }
  const vorx::ftarget wt[] = {w};
  if (in.values(wt) != vorx::read_ok) return false;
  ub = m;
  wave = w;
  return true;
}

// Frames of one group: c when omega_range/step + 1 rounds to a usable size.
int32_t group_size(int32_t n, float omega_range, float step) {
  if (n <= 1) return 1;
  if (omega_range < 0.1f) return n;
  const float q = omega_range / step + 1.0f;
  if (!(q >= 0.5f)) {
    console_line(" => The omega step of the numor does not give a group size: one file takes every frame");
    return n;
  }
  return q >= 2147483520.0f ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(std::lround(q));
}

// Adds a frame to the running sum; a sum past the 32-bit range stays at its
// limit (the 16-bit frame writer saturates and reports it anyway).
void add_frame(std::span<int32_t> sum, std::span<const int32_t> frame) {
  for (std::size_t i = 0; i < sum.size(); ++i) {
    const int64_t s = static_cast<int64_t>(sum[i]) + frame[i];
    sum[i] = static_cast<int32_t>(std::clamp<int64_t>(s, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
  }
}

}  // namespace

bool convert_sxtal_numors(std::string_view instrm, int32_t numor, float omega_range, bool split,
                          const sxtal_numor_options& options) {
  const std::string filenum = vorx::write_i(numor, 6, 6);
  const std::string nname = options.out_name ? std::string(vorx::trim_right(*options.out_name)) : filenum;
  std::string path = filenum;
  if (options.directory) {
    const std::string dir(vorx::trim_right(*options.directory));
    console_line(" => Numor's directory: " + dir);
    path = dir + "/" + filenum;
  }
  text_run_file in;
  if (!in.open(path)) {
    console_line(" => Problem opening the file: " + path);
    return false;
  }
  vorx::mat3f ub{};
  float wave = 0.0f;
  bool oriented = false;
  if (vorx::file_exists("ubfrom.qrz")) {
    oriented = read_orientation_file(ub, wave);
    if (!oriented) console_line(" => Problem reading ubfrom.qrz: UB and wavelength are taken from the numor");
  }
  const std::optional<series_geometry> detector = series_detector(instrm);
  if (!detector) {
    console_line(" => Instrument: " + std::string(vorx::trim_right(instrm)) + " not supported");
    return false;
  }
  const numor_geometry& size = detector->size;
  const std::size_t npix = static_cast<std::size_t>(size.nv) * static_cast<std::size_t>(size.nh);
  std::vector<int32_t> frame(npix), sum(npix);
  const std::vector<vorx::ftarget> frame_targets = count_targets(frame);
  const std::vector<vorx::ftarget> sum_targets = count_targets(sum);

  vorx::sxtal_numor_type num;
  std::string why;
  if (!read_text_header(in, "Temp-s.pt", num, why)) {
    read_problem(in, why);
    return false;
  }
  if (num.n_frames < 1) {
    read_problem(in, "it holds no frame");
    return false;
  }
  if (oriented) {
    num.ub = ub;
    num.wavelength = wave;
  }
  const int32_t n = num.n_frames;
  const float step = num.scan[1];
  const int32_t c = group_size(n, omega_range, step);
  const int32_t g = n / c, r = n - g * c;
  const int32_t nfiles = r > 0 ? g + 1 : g;

  console_line(" => Converting SXTAL numor files of instrument " + num.instrument + " to binary ...");
  console_line(" => The number of files from numor " + filenum + " is " + vorx::write_i(nfiles, 4));
  if (split) {
    console_line(" => The original file will be splitted in " + vorx::write_i(g, 5) + " files with " +
                 vorx::write_i(c, 5) + " frames");
    if (r > 0) console_line("    Plus and additional file with " + vorx::write_i(r, 5) + " frames");
  } else {
    console_line(" => The original file will be splitted in " + vorx::write_i(g, 5) +
                 " files containing a single frame sum of " + vorx::write_i(c, 5) + " original frames");
    if (r > 0) console_line("    Plus and additional file with the sum of " + vorx::write_i(r, 5) + " frames");
  }

  header_type hdr;
  // No file holds more frames than the run: a group wider than the scan
  // needs no room beyond it.
  run_header(num, size, detector->detector_type, std::min(c, n), series_environment, hdr);
  hdr.scan_type = split ? "Omega" : "Summed-Omega";
  if (!split) hdr.n_frames = 1;

  bool all_ok = true;
  std::string mess, head_string;
  const header_text_out header_text{options.show_header ? &head_string : nullptr, 0};
  const auto report = [&](bool ok, std::string_view prefix) {
    if (!ok) {
      console_line(std::string(prefix) + vorx::cut(mess, mess_length));
      all_ok = false;
    }
  };
  int32_t frame_no = 0;  // frames read from the run so far
  const auto next_frame = [&](std::span<int32_t> image, std::span<const vorx::ftarget> targets, frame_values& v) {
    return read_text_frame(in, ++frame_no, image, targets, v, why);
  };

  for (int32_t k = 1; k <= nfiles; ++k) {
    const bool leftover = k > g;
    const int32_t frames = leftover ? r : c;
    const std::string filebin = (split ? "" : "S") + nname + "_" + vorx::write_i(k, 4, 4);
    console_line(" => Reading Numor and Writing file: " + filebin + ".hbin");
    frame_values v;
    if (!next_frame(split ? std::span<int32_t>(frame) : std::span<int32_t>(sum),
                    split ? frame_targets : sum_targets, v)) {
      read_problem(in, why);
      return false;
    }
    (*hdr.time)[0] = v.time;
    (*hdr.monitor)[0] = v.monitor;
    (*hdr.counts)[0] = v.counts;
    // The text header of a summed file shows its group's first omega, as a
    // split file does; the frame record then carries the group's last.
    hdr.motor_value(omega_motor, 1) = v.omega;
    const float start = v.omega, end = start + step * static_cast<float>(frames - 1);
    hdr.scan_values = {start, step, end};
    hdr.title = title_with_range(num.title, split ? range_text(" Omega-range: [", start, end, step, true)
                                                  : range_text(" Summed Omega-range: [", start, end, step, false));
    if (split) hdr.n_frames = frames;

    staged_hbin out;
    bool ok = false;
    out.write_header(filebin, hdr, ok, mess, header_text);
    if (ok && options.show_header) console_line(vorx::trim_right(head_string));
    const std::string_view header_prefix = !split && leftover ? " => " : " => Header: ";
    const std::string_view image_prefix = !split && leftover ? " => " : " => Image: ";
    report(ok, header_prefix);
    bool writing = ok;
    // A frame the writer could not put out leaves a file that announces
    // more than it holds: the group's file is dropped.
    const auto put_frame = [&](std::span<const int32_t> image, int32_t j) {
      write_binary_2d_image(out.unit(), hdr, image, j, &ok, &mess);
      report(ok, image_prefix);
      if (!ok && frame_not_written(mess)) {
        out.discard();
        writing = false;
      }
    };
    // A group whose header failed is still read, so that the next groups
    // stay in step with the run file.
    if (split) {
      if (writing) put_frame(frame, 1);
      for (int32_t j = 2; j <= frames; ++j) {
        if (!next_frame(frame, frame_targets, v)) {
          read_problem(in, why);
          return false;
        }
        const auto f = static_cast<std::size_t>(j - 1);
        (*hdr.time)[f] = v.time;
        (*hdr.monitor)[f] = v.monitor;
        (*hdr.counts)[f] = v.counts;
        hdr.motor_value(omega_motor, j) = v.omega;
        if (writing) put_frame(frame, j);
      }
    } else {
      for (int32_t j = 2; j <= frames; ++j) {
        if (!next_frame(frame, frame_targets, v)) {
          read_problem(in, why);
          return false;
        }
        (*hdr.time)[0] += v.time;
        (*hdr.monitor)[0] += v.monitor;
        (*hdr.counts)[0] += v.counts;
        add_frame(sum, frame);
      }
      hdr.motor_value(omega_motor, 1) = v.omega;
      if (writing) put_frame(sum, 1);
    }
    if (writing && !out.commit(mess)) report(false, header_prefix);
  }
  return all_ok;
}

void convert_n62_numors(int32_t numor, bool& ok) {
  ok = false;
  std::string name = vorx::write_i(numor, 6, 6);
  if (!vorx::file_exists(name)) name = std::to_string(numor);
  text_run_file in;
  if (!in.open(name)) {
    console_line("  => Problem opening the file: " + name);
    return;
  }
  vorx::sxtal_numor_type num;
  std::string why;
  if (!read_text_header(in, "Voltmeter", num, why)) {
    read_problem(in, why);
    return;
  }
  if (num.n_frames < 1) {
    read_problem(in, "it holds no frame");
    return;
  }
  console_line(" => Converting N62 numor files to binary ...");
  console_line(" => The original file will be converted to " + name + ".hbin file ");

  const numor_geometry size = *numor_detector_geometry("N62");
  header_type hdr;
  run_header(num, size, "HORIZ. CURVED", num.n_frames, banana_environment, hdr);
  hdr.scan_type = "omega";
  console_line(" => Reading Numor and Writing file: " + name + ".hbin");

  // One buffer serves every frame.
  std::vector<int32_t> image(static_cast<std::size_t>(size.nv) * static_cast<std::size_t>(size.nh));
  const std::vector<vorx::ftarget> targets = count_targets(image);
  staged_hbin out;
  std::string mess;
  for (int32_t j = 1; j <= hdr.n_frames; ++j) {
    frame_values v;
    if (!read_text_frame(in, j, image, targets, v, why)) {
      read_problem(in, why);
      ok = false;
      return;
    }
    const auto f = static_cast<std::size_t>(j - 1);
    (*hdr.time)[f] = v.time;
    (*hdr.monitor)[f] = v.monitor;
    (*hdr.counts)[f] = v.counts;
    hdr.motor_value(omega_motor, j) = v.omega;
    if (j == 1) {
      const float start = v.omega, step = num.scan[1], end = v.omega + num.scan[2];
      hdr.scan_values = {start, step, end};
      hdr.title = title_with_range(num.title, range_text(" range: [", start, end, step, true));
      out.write_header(name, hdr, ok, mess);
      if (!ok) {
        console_line(" => Header: " + vorx::cut(mess, mess_length));
        return;
      }
    }
    write_binary_2d_image(out.unit(), hdr, image, j, &ok, &mess);
    if (!ok) console_line(" => Image: " + vorx::cut(mess, mess_length));
    if (!ok && frame_not_written(mess)) return;  // the file would lack frames: none is kept
  }
  // The result stays that of the last frame unless the file cannot be kept.
  if (!out.commit(mess)) {
    console_line(" => " + mess);
    ok = false;
  }
}

}  // namespace tessaryne
