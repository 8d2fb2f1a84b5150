// images/series/hbin_series.cpp: loading a series of .hbin files into the
// image stack of a job.
#include "images/series/hbin_series.hpp"

#include <array>
#include <filesystem>
#include <vector>

#include "images/console_line.hpp"
#include "images/hbin_file.hpp"
#include "images/series/hbinary_images.hpp"
#include "peaks/image_treatment.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

constexpr int32_t series_max_header = 2000;  // largest header accepted, bytes
constexpr std::size_t name_length = 512;

struct series_list {
  std::string directory;
  std::vector<std::string> names;
};

series_list split_list(std::string_view file_list) {
  series_list s;
  const std::string_view text = vorx::trim_right(file_list);
  const std::size_t nul = text.find('\0');
  if (nul == std::string_view::npos) {
    const std::size_t slash = text.rfind('/');
    if (slash == std::string_view::npos) {
      s.names.push_back(vorx::cut(text, name_length));
    } else {
      // A file in the root keeps "/" as its directory: with none it would be
      // looked for in the working directory.
      s.directory = slash == 0 ? std::string("/") : std::string(text.substr(0, slash));
      s.names.push_back(vorx::cut(text.substr(slash + 1), name_length));
    }
    return s;
  }
  s.directory = std::string(text.substr(0, nul));
  std::size_t from = nul + 1;
  for (;;) {
    const std::size_t next = text.find('\0', from);
    const std::string_view name = text.substr(from, next == std::string_view::npos ? std::string_view::npos : next - from);
    s.names.push_back(vorx::cut(name, name_length));
    if (next == std::string_view::npos) break;
    from = next + 1;
  }
  return s;
}

// The last motor of the header whose name contains the word (letter case
// counts); 0 when none does.
int32_t motor_index(const header_type& h, std::string_view word) {
  int32_t found = 0;
  for (int32_t m = 1; m <= h.n_motors && m <= static_cast<int32_t>(h.motor_names.size()); ++m)
    if (h.motor_names[static_cast<std::size_t>(m - 1)].find(word) != std::string::npos) found = m;
  return found;
}

// The value of motor m in frame f of a header, when the header has it: a
// file whose motor list is shorter than header 1's gives no value.
bool motor_in(const header_type& h, int32_t m, int32_t f, float& value) {
  if (m < 1 || m > h.n_motors) return false;
  const std::size_t at = static_cast<std::size_t>(f - 1) * static_cast<std::size_t>(h.n_motors) +
                         static_cast<std::size_t>(m - 1);
  if (at >= h.motor_values.size()) return false;
  value = h.motor_values[at];
  return true;
}

}  // namespace

std::string nulltospace(std::string_view text) {
  std::string s(vorx::trim_right(text));
  for (char& c : s)
    if (c == '\0') c = ' ';
  return s;
}

namespace {

// One reading of the series' files. The index (from 1) of a file that
// cannot be read, with the reason, or 0 with ok false when the stack
// could not be made.
struct series_attempt {
  bool ok = true;
  int32_t failed = 0;
  std::string why;
};

series_attempt read_series(job_state& js, const std::string& dir, const std::vector<std::string>& names) {
  series_attempt a;
  const int32_t nfiles = static_cast<int32_t>(names.size());
  js.n_hd = nfiles;
  js.hd.allocate(js.n_hd);
  // The console gets the reader's line, the box its reason.
  auto refuse = [&](int32_t i, const std::string& line, std::string why) {
    console_line(line);
    a.ok = false;
    a.failed = i;
    a.why = std::move(why);
    return a;
  };

  // Headers first, each file checked and closed again: a file is re-opened
  // for its frames, so that a series never holds more units than one.
  int32_t total = 0;
  for (int32_t i = 1; i <= nfiles; ++i) {
    const std::string& name = names[static_cast<std::size_t>(i - 1)];
    console_line(" File #" + vorx::write_i(i, 4) + ": " + name);
    bool header_ok = false;
    std::string mess;
    int32_t unit = -1;
    read_header_2d_image(dir + name, series_max_header, js.hd(i), header_ok, mess, unit);
    vorx::unit_guard file(unit > 0 ? unit : -1);
    if (!header_ok) {
      const std::string line(vorx::trim_both(mess));
      if (line.empty()) return refuse(i, "=> Error reading the header of " + dir + name, "the header could not be read");
      return refuse(i, line, vorx::message_reason(line));
    }
    if (js.hd(i).nrow != js.lauediff.np_v || js.hd(i).ncol != js.lauediff.np_h) {
      console_line("=> Error: incompatible size of images with that expected from the instrument");
      console_line("=> Image size (according to header), Rows & Columns: " + vorx::write_i(js.hd(i).nrow, 8) +
                   vorx::write_i(js.hd(i).ncol, 8));
      a.ok = false;
      a.failed = i;
      a.why = std::to_string(js.hd(i).nrow) + " x " + std::to_string(js.hd(i).ncol) +
              " pixels (rows x columns), the instrument's detector " + std::to_string(js.lauediff.np_v) + " x " +
              std::to_string(js.lauediff.np_h);
      return a;
    }
    total += std::max(js.hd(i).n_frames, 0);
  }

  js.nrow = js.hd(1).nrow;
  js.ncol = js.hd(1).ncol;
  console_line("=> Number of images: " + vorx::write_i(total, 4));
  js.n_img = total;
  if (!reallocate_arrays(js)) {
    a.ok = false;  // no frame may go into a stack that is not there
    return a;
  }

  const std::array<int32_t, 4> motor{motor_index(js.hd(1), "Omega"), motor_index(js.hd(1), "Phi"),
                                     motor_index(js.hd(1), "Chi"), motor_index(js.hd(1), "Gamma")};
  per_image_array<float>* const angle[4] = {&js.img_spdl, &js.img_phi_ang, &js.img_chi_ang, &js.img_gam_ang};

  int32_t j = 0;
  for (int32_t i = 1; i <= nfiles; ++i) {
    const std::string& name = names[static_cast<std::size_t>(i - 1)];
    // Positions the file at its first frame; the frames' values go into hd(i).
    header_type again;
    bool header_ok = false;
    std::string mess;
    int32_t unit = -1;
    read_header_2d_image(dir + name, series_max_header, again, header_ok, mess, unit);
    vorx::unit_guard file(unit > 0 ? unit : -1);
    header_type& h = js.hd(i);
    const std::string shown = name.find(".hbin") == std::string::npos ? name + ".hbin" : name;
    for (int32_t f = 1; f <= h.n_frames; ++f) {
      ++j;
      console_line("=> Reading image #" + vorx::write_i(j, 3));
      if (!header_ok || !read_binary_2d_image(unit, h, js.data2d.image(j), f))
        return refuse(i, "=> Error reading frame" + vorx::write_i(f, 4) + " of file: " + dir + name,
                      "frame " + std::to_string(f) + " could not be read");
      for (int k = 0; k < 4; ++k) {
        float v = 0.0f;
        if (motor[static_cast<std::size_t>(k)] > 0 && motor_in(h, motor[static_cast<std::size_t>(k)], f, v))
          (*angle[k])(j) = v;
      }
      js.file_im(j) = vorx::cut(shown, file_im_length);
    }
  }

  if (js.lauediff.flip_h || js.lauediff.flip_v)
    for (int32_t k = 1; k <= js.n_img; ++k) flip_2d(js.data2d.plane(k), js.lauediff.flip_v, js.lauediff.flip_h);
  return a;
}

}  // namespace

void read_laue_hbin_files(job_state& js, std::string_view file_list, bool& ok, bool& dir_found,
                          std::vector<std::string>* not_read) {
  ok = true;
  console_line("=> Image_File string: " + std::string(vorx::trim_right(nulltospace(file_list))));
  series_list list = split_list(file_list);

  std::string& dir = list.directory;
  dir_found = true;
  if (!vorx::trim_right(dir).empty()) {
    dir = std::string(vorx::trim_right(dir));
    if (dir.back() != '/') dir += '/';
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
      console_line("=> Directory NOT FOUND: " + dir);
      dir_found = false;
      return;
    }
    console_line("=> Directory: " + dir);
  } else {
    dir.clear();
  }

  // A file that cannot be read is left out and the others are read again:
  // one bad file does not cost the user the whole series.
  while (!list.names.empty()) {
    const series_attempt a = read_series(js, dir, list.names);
    ok = a.ok;
    if (a.ok || a.failed == 0 || !not_read) return;
    not_read->push_back(list.names[static_cast<std::size_t>(a.failed - 1)] + ": " + a.why);
    list.names.erase(list.names.begin() + (a.failed - 1));
  }
  ok = false;
}

}  // namespace tessaryne
