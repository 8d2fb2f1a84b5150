// The peaks named by a job file: the indexed and unindexed peaks of one
// image as the peak indexing wrote them, or the image's peak-search list
// when one exists, with the image's spindle angle.
#include <algorithm>
#include <limits>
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

// The lines of a file, counted up to at most `most` (a file of millions of
// lines is not read to its end to be refused), and the text of line `peek`
// (from 1) when the file holds it.
struct line_count {
  int32_t lines = 0;
  std::string peeked;
};
line_count count_lines(const std::string& name, int64_t most, int64_t peek = 0) {
  line_count c;
  if (!vorx::file_exists(name)) return c;
  const vorx::unit_guard u(open_for_reading(name));
  if (u.get() < 0) return c;
  std::string rec;
  while (c.lines < most && vorx::read_record(u.get(), rec) == 0)
    if (++c.lines == peek) c.peeked = rec;
  return c;
}

// No image holds more peaks than it has pixels; a detector without pixels
// (no instrument read) bounds nothing but the list itself.
int64_t peaks_the_image_holds(const job_state& js) {
  if (js.lauediff.np_h < 1 || js.lauediff.np_v < 1) return std::numeric_limits<int32_t>::max() / 2;
  return int64_t{js.lauediff.np_h} * js.lauediff.np_v;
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
  // nothing the file cannot fill, and to what the image can hold; the
  // difference is told, and so are rows beyond the count (the line after
  // the last row read then begins no other data set).
  const int64_t holds = peaks_the_image_holds(js);
  const auto tell = [&](const std::string& why) {
    say("=> " + why);
    js.job_notes.push_back(why);
  };
  const int64_t announced = npk;
  const line_count indexed = count_lines(name, 3 + holds + 1, 3 + std::clamp<int64_t>(announced, 0, holds) + 1);
  const int32_t rows = std::max(indexed.lines - 3, 0);
  const std::string after_rows = vorx::l_case(vorx::trim_both(indexed.peeked));
  if (npk < 0 || (npk > rows && rows <= holds)) {
    tell("The peaks file " + name + " announces " + std::to_string(npk) + " indexed peaks and holds " +
         std::to_string(rows) + " lines of peaks");
    npk = std::clamp(npk, 0, rows);
  } else if (npk <= rows && !after_rows.empty() && !after_rows.starts_with("new data set")) {
    tell("The peaks file " + name + " announces " + std::to_string(npk) +
         " indexed peaks and holds more lines of peaks: the lines after the " + std::to_string(npk) +
         " announced are not read");
  }
  if (npk > holds) {
    tell("The peaks file " + name + " gives " + std::to_string(npk) + " indexed peaks, more than the " +
         std::to_string(js.lauediff.np_h) + " x " + std::to_string(js.lauediff.np_v) + " pixels of the image can hold: " +
         std::to_string(holds) + " are read");
    npk = static_cast<int32_t>(holds);
  }

  const std::size_t under = name.find("_peak");
  const std::string companion = under == std::string::npos ? std::string() : name.substr(0, under + 1) + "unindexed_peaks.inf";
  // The unindexed peaks take what room the image has left.
  const int64_t room = holds - npk;
  const int32_t companion_lines = companion.empty() ? 0 : count_lines(companion, 2 + room + 1).lines;
  int32_t nu = std::max(companion_lines - 2, 0);
  if (nu > room) {
    tell("The unindexed peaks file " + companion + " holds more peaks than the " + std::to_string(js.lauediff.np_h) +
         " x " + std::to_string(js.lauediff.np_v) + " pixels of the image can hold beside the indexed ones: " +
         std::to_string(room) + " are read");
    nu = static_cast<int32_t>(room);
  }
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
