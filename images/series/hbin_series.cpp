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

// What one file of the series gave: the frames it fills (one for a file
// whose header was refused), and why it could not be read, empty when it was.
struct series_file {
  int32_t frames = 0;
  std::string why;
};

// The file of a name of the list: in the list's folder, unless the name is
// a whole path.
std::string path_in(const std::string& dir, const std::string& name) {
  return !name.empty() && name[0] == '/' ? name : dir + name;
}

// The reason and console line of a header that cannot be taken, empty when
// it can.
std::string header_fault(const job_state& js, int32_t i, const std::string& path, bool header_ok,
                         const std::string& mess) {
  if (!header_ok) {
    const std::string line(vorx::trim_both(mess));
    console_line(line.empty() ? "=> Error reading the header of " + path : line);
    // The box says plainly that a file is not there, or no file.
    if (const int code = vorx::readable_file(path); code != 0)
      return "The image file " + path + " " + vorx::unreadable_reason(code);
    return line.empty() ? std::string("the header could not be read") : vorx::message_reason(line);
  }
  if (js.hd(i).nrow != js.lauediff.np_v || js.hd(i).ncol != js.lauediff.np_h) {
    console_line("=> Error: incompatible size of images with that expected from the instrument");
    console_line("=> Image size (according to header), Rows & Columns: " + vorx::write_i(js.hd(i).nrow, 8) +
                 vorx::write_i(js.hd(i).ncol, 8));
    return std::to_string(js.hd(i).nrow) + " x " + std::to_string(js.hd(i).ncol) +
           " pixels (rows x columns), the instrument's detector " + std::to_string(js.lauediff.np_v) + " x " +
           std::to_string(js.lauediff.np_h);
  }
  return {};
}

// Reads the series. With keep_places a file that cannot be read keeps its
// place in the stack (one image for a refused header, its frames for a
// frame that fails), empty, with its reason in js.image_unread; without, the
// first such file ends the reading, and a refused header leaves the stack
// as it was. The number of frames read, or -1 when the stack could not be
// made; the reasons of the files not read in files.
int32_t read_series(job_state& js, const std::string& dir, const std::vector<std::string>& names, bool keep_places,
                    std::vector<series_file>& files) {
  const int32_t nfiles = static_cast<int32_t>(names.size());
  files.assign(static_cast<std::size_t>(nfiles), {});
  std::vector<header_type> headers(static_cast<std::size_t>(nfiles));

  // Headers first, each file checked and closed again: a file is re-opened
  // for its frames, so that a series never holds more units than one. The
  // headers go into the job only when its stack is made anew.
  int32_t total = 0, readable = 0;
  {
    job_state probe;  // hd(i) of a file for the checks, without touching the job's
    probe.lauediff = js.lauediff;
    probe.hd.allocate(1);
    for (int32_t i = 1; i <= nfiles; ++i) {
      const std::string& name = names[static_cast<std::size_t>(i - 1)];
      series_file& f = files[static_cast<std::size_t>(i - 1)];
      console_line(" File #" + vorx::write_i(i, 4) + ": " + name);
      bool header_ok = false;
      std::string mess;
      int32_t unit = -1;
      read_header_2d_image(path_in(dir, name), series_max_header, probe.hd(1), header_ok, mess, unit);
      vorx::unit_guard file(unit > 0 ? unit : -1);
      f.why = header_fault(probe, 1, path_in(dir, name), header_ok, mess);
      if (f.why.empty() && probe.hd(1).n_frames < 1) f.why = "the file holds no frame";
      headers[static_cast<std::size_t>(i - 1)] = probe.hd(1);
      if (!f.why.empty()) {
        if (!keep_places) return 0;
        headers[static_cast<std::size_t>(i - 1)] = header_type{};
        f.frames = 1;
      } else {
        f.frames = probe.hd(1).n_frames;
        ++readable;
      }
      total += f.frames;
    }
  }
  if (readable == 0) return 0;

  js.n_hd = nfiles;
  js.hd.allocate(js.n_hd);
  for (int32_t i = 1; i <= nfiles; ++i) js.hd(i) = std::move(headers[static_cast<std::size_t>(i - 1)]);
  js.nrow = js.lauediff.np_v;
  js.ncol = js.lauediff.np_h;
  console_line("=> Number of images: " + vorx::write_i(total, 4));
  js.n_img = total;
  if (!reallocate_arrays(js)) return -1;  // no frame may go into a stack that is not there
  js.image_unread.assign(static_cast<std::size_t>(total), std::string());
  js.image_folder.assign(static_cast<std::size_t>(total), std::string());
  js.image_frame.assign(static_cast<std::size_t>(total), 1);

  int32_t first_good = 0;
  for (int32_t i = 1; i <= nfiles && first_good == 0; ++i)
    if (files[static_cast<std::size_t>(i - 1)].why.empty()) first_good = i;
  const header_type& h1 = js.hd(first_good);
  const std::array<int32_t, 4> motor{motor_index(h1, "Omega"), motor_index(h1, "Phi"), motor_index(h1, "Chi"),
                                     motor_index(h1, "Gamma")};
  per_image_array<float>* const angle[4] = {&js.img_spdl, &js.img_phi_ang, &js.img_chi_ang, &js.img_gam_ang};

  int32_t j = 0, read = 0;
  for (int32_t i = 1; i <= nfiles; ++i) {
    const std::string& name = names[static_cast<std::size_t>(i - 1)];
    series_file& f = files[static_cast<std::size_t>(i - 1)];
    // The name of the file read, or for one of another kind the name as
    // listed: a job saved later names the files of its list.
    std::string shown;
    if (!hbin_file_name(name, shown)) shown = name;
    header_type& h = js.hd(i);
    bool header_ok = false;
    int32_t unit = -1;
    if (f.why.empty()) {
      // Positions the file at its first frame; the frames' values go into hd(i).
      header_type again;
      std::string mess;
      read_header_2d_image(path_in(dir, name), series_max_header, again, header_ok, mess, unit);
    }
    vorx::unit_guard file(unit > 0 ? unit : -1);
    for (int32_t fr = 1; fr <= f.frames; ++fr) {
      ++j;
      // The name whole, without the folder, which the image keeps apart.
      js.file_im(j) = std::string(vorx::trim_right(shown.substr(shown.rfind('/') + 1)));
      js.image_folder[static_cast<std::size_t>(j - 1)] = vorx::whole_folder(path_in(dir, shown));
      js.image_frame[static_cast<std::size_t>(j - 1)] = fr;
      if (f.why.empty()) {
        console_line("=> Reading image #" + vorx::write_i(j, 3));
        if (!header_ok || !read_binary_2d_image(unit, h, js.data2d.image(j), fr)) {
          console_line("=> Error reading frame" + vorx::write_i(fr, 4) + " of file: " + path_in(dir, name));
          f.why = "frame " + std::to_string(fr) + " could not be read";
          if (!keep_places) return -1;
        }
      }
      if (!f.why.empty()) {
        // The place of a frame not read stays empty, even where the reader
        // had begun to fill it.
        std::span<int32_t> plane = js.data2d.image(j);
        std::fill(plane.begin(), plane.end(), 0);
        js.image_unread[static_cast<std::size_t>(j - 1)] = f.why;
        continue;
      }
      ++read;
      for (int k = 0; k < 4; ++k) {
        float v = 0.0f;
        if (motor[static_cast<std::size_t>(k)] > 0 && motor_in(h, motor[static_cast<std::size_t>(k)], fr, v))
          (*angle[k])(j) = v;
      }
    }
  }

  if (js.lauediff.flip_h || js.lauediff.flip_v)
    for (int32_t k = 1; k <= js.n_img; ++k) flip_2d(js.data2d.plane(k), js.lauediff.flip_v, js.lauediff.flip_h);
  return read;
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

  // A name that is a whole path stands in its own folder, not the list's
  // (a job keeps each image in the folder it was opened from): see path_in.
  // Asked for what could not be read, every file is read once and one that
  // cannot be keeps its place: the images keep the numbers of the list.
  std::vector<series_file> files;
  const int32_t read = read_series(js, dir, list.names, not_read != nullptr, files);
  bool all = true;
  for (const series_file& f : files) all = all && f.why.empty();
  ok = read > 0 && (all || not_read);
  if (!not_read) return;
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!files[i].why.empty()) not_read->push_back(list.names[i] + ": " + files[i].why);
}

}  // namespace tessaryne
