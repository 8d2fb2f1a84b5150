// The peaks named by a job file: the indexed and unindexed peaks of one
// image as the peak indexing wrote them, or the image's peak-search list
// when one exists, with the image's spindle angle.
#include <algorithm>
#include <string>

#include "laue/job_files/job_files.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

constexpr int32_t peaks_unit = 156;

void say(std::string_view line) { vorx::put_line(std::nullopt, line); }

// Free-format numbers of a line, every real among them a number: the list
// reader takes "nan" and "inf", and no angle, position or intensity is either.
bool numbers(std::string_view text, std::initializer_list<vorx::ftarget> targets) {
  return vorx::read_list(text, targets) == vorx::read_ok && vorx::finite_targets(targets);
}

// A peak line that is not numbers ends its file's peaks, as an unreadable
// one does; the user is told where.
void stopped_at(job_state& js, const std::string& file, int32_t line, std::string_view rec) {
  const std::string why = "Line " + std::to_string(line) + " of the peaks file " + file + " (\"" +
                          std::string(vorx::trim_both(rec)) +
                          "\") is not a peak of numbers: the peaks after it are left out";
  say("=> " + why);
  js.job_notes.push_back(why);
}

int32_t open_for_reading(std::string_view name, std::optional<int32_t> fixed_unit = std::nullopt) {
  const vorx::unit_options o{vorx::unit_action::read, vorx::unit_status::old, vorx::unit_form::formatted, 0, false};
  if (fixed_unit) return vorx::open_unit(*fixed_unit, name, o) == 0 ? *fixed_unit : -1;
  int st = 0;
  return vorx::open_free_unit(name, o, st);
}

int32_t count_lines(const std::string& name) {
  if (!vorx::file_exists(name)) return 0;
  const vorx::unit_guard u(open_for_reading(name));
  if (u.get() < 0) return 0;
  int32_t n = 0;
  std::string rec;
  while (vorx::read_record(u.get(), rec) == 0) ++n;
  return n;
}

// Peak position (z, x) in pixels of a spot at (x, z) mm.
void place(job_state& js, peak_type& p, float x, float z) {
  float px = 0.0f, pz = 0.0f;
  mil_to_pix(js.lauediff, x, z, px, pz);
  p.pos = {pz, px};
}

}  // namespace

void load_job_peaks(job_state& js) {
  std::string name;
  bool dir_given = false;
  const int32_t n = std::min<int32_t>(js.fich_kxl.line_count, static_cast<int32_t>(js.fich_kxl.lines.size()));
  for (int32_t i = 1; i <= n; ++i) {
    const std::string& line = js.fich_kxl.lines[static_cast<std::size_t>(i - 1)];
    const std::size_t b = line.find_first_not_of(' ');
    if (b == std::string::npos) continue;
    const std::string adj = vorx::l_case(std::string_view(line).substr(b));
    // The first peaks file named counts: a job names one.
    if (name.empty() && adj.starts_with("peaks_file"))
      name = line.size() > 10 ? vorx::cut(vorx::trim_both(std::string_view(line).substr(10)), 132) : std::string();
    if (adj.starts_with("image_directory")) dir_given = true;
  }
  if (name.empty() || !dir_given || !vorx::file_exists(name)) return;

  vorx::unit_guard pf(open_for_reading(name, peaks_unit));
  if (pf.get() < 0) {
    say("=> Error opening the file: " + name + " -> No peaks available!");
    return;
  }
  say(vorx::fmt("(a,a,a,i5)", {"=> File: ", name, " opened with lun=", peaks_unit}));
  std::string l1, l2, l3;
  vorx::read_record(peaks_unit, l1);
  if (vorx::read_record(peaks_unit, l2) != 0) {
    say("=> Error reading in " + name + " at the second line -> No peaks available!");
    return;
  }
  const std::size_t colon = l2.find(':');
  if (colon == std::string::npos) return;
  const std::string image = vorx::cut(vorx::trim_both(std::string_view(l2).substr(colon + 1)), 132);
  js.image_file = std::string(vorx::trim_right(js.image_directory)) + '\0' + image;
  if (vorx::read_record(peaks_unit, l3) != 0) {
    say("=> Error reading in " + name + " for spindle keyword");
    return;
  }
  int32_t npk = 0;
  float spindle = 0.0f;
  if (!numbers(l3.size() > 8 ? std::string_view(l3).substr(8) : std::string_view(), {spindle, npk})) {
    say("=> Error reading in " + name + " for spindle value and number of indexed peaks");
    // The spindle angle sets the orientation of every image shown: one that
    // is no number would put them all out of sight.
    js.job_notes.push_back("The peaks file " + name +
                           " gives no spindle angle and number of peaks on its third line (\"" +
                           std::string(vorx::trim_both(l3)) + "\"): its peaks are not loaded");
    return;
  }
  js.spindle_value = spindle;
  // The rest of the setting follows the RMS where it is not the goniometer
  // zero; a line of the older layout gives the spindle alone.
  js.peaks_setting = peak_set_setting_of(spindle, l3).in_force();
  // Each indexed peak has a line of its own after the three header lines:
  // the count is held to the lines there are, so that a damaged count sizes
  // nothing the file cannot fill, and the difference is told.
  const int32_t rows = std::max(count_lines(name) - 3, 0);
  if (npk < 0 || npk > rows) {
    const std::string why = "The peaks file " + name + " announces " + std::to_string(npk) +
                            " indexed peaks and holds " + std::to_string(rows) + " lines of peaks";
    say("=> " + why);
    js.job_notes.push_back(why);
    npk = std::clamp(npk, 0, rows);
  }

  const std::size_t under = name.find("_peak");
  const std::string companion = under == std::string::npos ? std::string() : name.substr(0, under + 1) + "unindexed_peaks.inf";
  const int32_t nu = companion.empty() ? 0 : std::max(count_lines(companion) - 2, 0);
  js.peaks.peak.assign(static_cast<std::size_t>(npk + nu), peak_type{});
  js.peaks.n = npk + nu;

  const std::size_t dot = image.rfind('.');
  const std::string search_list = (dot == std::string::npos ? image + "." : image.substr(0, dot + 1)) + "fpeaks";
  if (vorx::file_exists(search_list)) {
    pf.reset();
    const vorx::unit_guard sl(open_for_reading(search_list));
    std::string rec;
    if (sl.get() < 0 || vorx::read_record(sl.get(), rec) != 0) {
      say("=> Error reading in " + search_list + " in the first line");
    } else {
      int32_t lines_read = 0;
      while (lines_read < npk + nu && vorx::read_record(sl.get(), rec) == 0) {
        int32_t j = 0, npix = 0;
        peak_type p;
        const std::initializer_list<vorx::ftarget> fields{j,         npix,     p.cdm[0],    p.cdm[1], p.pos[0],
                                                          p.pos[1],  p.intensity, p.lmax,   p.lmin,   p.axis_angle};
        if (vorx::read_fmt("(2i6,2f10.2,4x,2f10.2,4x,f8.0,3f10.2)", rec, fields) != vorx::read_ok) break;
        if (!vorx::finite_targets(fields)) {
          stopped_at(js, search_list, lines_read + 2, rec);
          break;
        }
        ++lines_read;
        if (j < 1 || j > npk + nu) continue;
        p.npix = npix;
        p.ref_num = -1;
        js.peaks.peak[static_cast<std::size_t>(j - 1)] = p;
      }
      if (lines_read >= 3) js.peaks_threshold = js.peaks_found = true;
    }
  } else {
    say("=> Reading indexed peaks in " + name);
    for (int32_t k = 1; k <= npk; ++k) {
      std::string rec;
      float x = 0.0f, z = 0.0f, h = 0.0f, kk = 0.0f, l = 0.0f, inten = 0.0f;
      if (vorx::read_record(peaks_unit, rec) != 0 ||
          vorx::read_list(rec, {x, z, h, kk, l, inten}) != vorx::read_ok) {
        npk = k - 1;
        break;
      }
      if (!vorx::finite_targets({x, z, h, kk, l, inten})) {
        stopped_at(js, name, k + 3, rec);
        npk = k - 1;
        break;
      }
      peak_type& p = js.peaks.peak[static_cast<std::size_t>(k - 1)];
      p.intensity = inten;
      place(js, p, x, z);
    }
    pf.reset();
    const vorx::unit_guard cf(vorx::file_exists(companion) ? open_for_reading(companion) : -1);
    std::string rec;
    if (cf.get() > 0 && vorx::read_record(cf.get(), rec) != 0) {
      say("=> Error reading in " + companion + " in the first line");
    } else {
      for (int32_t m = 1; m <= nu && cf.get() > 0; ++m) {
        float num = 0.0f, x = 0.0f, z = 0.0f, inten = 0.0f;
        if (vorx::read_record(cf.get(), rec) != 0 || vorx::read_list(rec, {num, x, z, inten}) != vorx::read_ok) break;
        if (!vorx::finite_targets({num, x, z, inten})) {
          stopped_at(js, companion, m + 1, rec);
          break;
        }
        peak_type& p = js.peaks.peak[static_cast<std::size_t>(npk + m - 1)];
        p.intensity = inten;
        place(js, p, x, z);
      }
      // Unread indexed lines shorten the list: the unindexed peaks follow
      // the indexed ones that were read.
      const int32_t total = npk + nu;
      js.peaks.peak.resize(static_cast<std::size_t>(total));
      js.peaks.n = total;
      if (js.peaks.n > 3) js.peaks_found = true;
    }
  }
  if (npk > 0) js.ipeak_file = true;
  if (nu > 0) js.upeak_file = true;
}

}  // namespace tessaryne
