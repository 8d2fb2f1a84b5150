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

// A peaks file that gives nothing, or less than it holds: the console keeps
// its line, and the job's notes, which the opening's box shows, say why.
void not_loaded(job_state& js, std::string_view console, const std::string& why) {
  say(console);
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

// Peak position (z, x) in pixels of a spot at (x, z) mm; a file of spots
// gives no centre of mass apart, so the peak's is its position, as for a
// peak imported or picked by hand.
void place(job_state& js, peak_type& p, float x, float z) {
  float px = 0.0f, pz = 0.0f;
  mil_to_pix(js.lauediff, x, z, px, pz);
  p.pos = {pz, px};
  p.cdm = p.pos;
}

// A peak at a position no pixel of the detector holds (a position of 1e6 mm,
// or one beyond what a float holds) is no spot of the image: nothing can be
// marked or indexed there. The program's own empty peaks stand at pixel 0,
// a pixel off the edge (the integration fills its list with them), and come
// back as they were saved: a peak is off the detector beyond that pixel.
// Without an instrument read there is no detector to bound them.
bool off_detector(const job_state& js, const peak_type& p) {
  if (!js.instrm_loaded || js.lauediff.np_h < 1 || js.lauediff.np_v < 1) return false;
  const auto out = [](float v, int32_t n) { return !(v >= -0.5f && v <= static_cast<float>(n) + 1.5f); };
  return out(p.pos[1], js.lauediff.np_h) || out(p.pos[0], js.lauediff.np_v);
}

// The peaks of one file that lie off the detector, told in one sentence.
struct off_detector_tally {
  int32_t n = 0;
  int32_t first_line = 0;
  std::string first;
  void add(int32_t line, std::string_view rec) {
    if (n++ == 0) {
      first_line = line;
      first = std::string(vorx::trim_space(rec));
    }
  }
  void tell(job_state& js, const std::string& file) const {
    if (n == 0) return;
    const std::string why = "The peaks file " + file + " gives " + std::to_string(n) + (n == 1 ? " peak" : " peaks") +
                            " outside the detector's " + std::to_string(js.lauediff.np_h) + " x " +
                            std::to_string(js.lauediff.np_v) + " pixels (the first, line " +
                            std::to_string(first_line) + ": \"" + first + "\"): " +
                            (n == 1 ? "it is" : "they are") + " not loaded";
    say("=> " + why);
    js.job_notes.push_back(why);
  }
};

// What one peaks file gives: the image it names, the spindle line, and the
// peaks of the indexed file and its companion, or of the image's peak-search
// list when one is taken.
struct peaks_file_read {
  bool named = false;  // the second line named an image
  bool spindle_read = false;
  std::string image;
  float spindle = 0.0f;
  goniometer_setting setting;
  peak_list_type peaks;
  int32_t indexed = 0, unindexed = 0;
  bool from_search_list = false;  // the peak-search list gave at least three lines
  bool counted = false;           // the companion was read, and the count is the peaks read
};

}  // namespace

std::string unindexed_companion(std::string_view peaks_file) {
  // In the file's own name: a folder called "my_peaks" holds the companion
  // as it holds the file.
  const std::size_t slash = peaks_file.rfind('/');
  const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t under = peaks_file.find("_peak", base);
  return under == std::string_view::npos ? std::string() : std::string(peaks_file.substr(0, under + 1)) + "unindexed_peaks.inf";
}

namespace {

// One peaks file as the job reader takes it; search_list: the image's
// peak-search list, when it exists, gives the peaks instead.
peaks_file_read read_peaks_file(job_state& js, const std::string& name, bool search_list) {
  peaks_file_read r;
  vorx::unit_guard pf(open_for_reading(name, peaks_unit));
  if (pf.get() < 0) {
    not_loaded(js, "=> Error opening the file: " + name + " -> No peaks available!",
               "The peaks file " + name + " cannot be opened: its peaks are not loaded");
    return r;
  }
  say(vorx::fmt("(a,a,a,i5)", {"=> File: ", name, " opened with lun=", peaks_unit}));
  std::string l1, l2, l3;
  vorx::read_record(peaks_unit, l1);
  if (vorx::read_record(peaks_unit, l2) != 0) {
    not_loaded(js, "=> Error reading in " + name + " at the second line -> No peaks available!",
               "The peaks file " + name + " ends before its second line: its peaks are not loaded");
    return r;
  }
  const std::size_t colon = l2.find(':');
  if (colon == std::string::npos) {
    js.job_notes.push_back("The peaks file " + name + " names no image on its second line (\"" +
                           std::string(vorx::trim_both(l2)) + "\"): its peaks are not loaded");
    return r;
  }
  r.named = true;
  // The name whole: cut short it is another image's, and the peaks would
  // find no image of the job to go on.
  r.image = std::string(vorx::trim_space(std::string_view(l2).substr(colon + 1)));
  if (vorx::read_record(peaks_unit, l3) != 0) {
    not_loaded(js, "=> Error reading in " + name + " for spindle keyword",
               "The peaks file " + name + " ends before its spindle line: its peaks are not loaded");
    return r;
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
    return r;
  }
  r.spindle_read = true;
  r.spindle = spindle;
  // The rest of the setting follows the RMS where it is not the goniometer
  // zero; a line of the older layout gives the spindle alone.
  r.setting = peak_set_setting_of(spindle, l3).in_force();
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

  const std::string companion = unindexed_companion(name);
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
  peak_list_type& peaks = r.peaks;
  peaks.peak.assign(static_cast<std::size_t>(npk + nu), peak_type{});
  peaks.n = npk + nu;
  // The peaks refused for lying off the detector, by their places.
  std::vector<char> refused(static_cast<std::size_t>(npk + nu), 0);
  off_detector_tally off_main, off_companion, off_list;

  const std::size_t dot = r.image.rfind('.');
  const std::string list_name = (dot == std::string::npos ? r.image + "." : r.image.substr(0, dot + 1)) + "fpeaks";
  if (search_list && vorx::file_exists(list_name)) {
    pf.reset();
    const vorx::unit_guard sl(open_for_reading(list_name));
    std::string rec;
    if (sl.get() < 0 || vorx::read_record(sl.get(), rec) != 0) {
      not_loaded(js, "=> Error reading in " + list_name + " in the first line",
                 "The peak-search list " + list_name + " cannot be read at its first line: the peaks of " + name +
                     " are not loaded from it");
    } else {
      int32_t lines_read = 0;
      while (lines_read < npk + nu && vorx::read_record(sl.get(), rec) == 0) {
        int32_t j = 0, npix = 0;
        peak_type p;
        const std::initializer_list<vorx::ftarget> fields{j,         npix,     p.cdm[0],    p.cdm[1], p.pos[0],
                                                          p.pos[1],  p.intensity, p.lmax,   p.lmin,   p.axis_angle};
        if (vorx::read_fmt("(2i6,2f10.2,4x,2f10.2,4x,f8.0,3f10.2)", rec, fields) != vorx::read_ok ||
            !vorx::finite_targets(fields)) {
          stopped_at(js, list_name, lines_read + 2, rec);
          break;
        }
        ++lines_read;
        if (j < 1 || j > npk + nu) continue;
        p.npix = npix;
        p.ref_num = -1;
        peaks.peak[static_cast<std::size_t>(j - 1)] = p;
        if (off_detector(js, p)) {
          off_list.add(lines_read + 1, rec);
          refused[static_cast<std::size_t>(j - 1)] = 1;
        }
      }
      r.from_search_list = lines_read >= 3;
    }
  } else {
    say("=> Reading indexed peaks in " + name);
    for (int32_t k = 1; k <= npk; ++k) {
      std::string rec;
      float x = 0.0f, z = 0.0f, h = 0.0f, kk = 0.0f, l = 0.0f, inten = 0.0f;
      if (vorx::read_record(peaks_unit, rec) != 0) {
        npk = k - 1;
        break;
      }
      if (vorx::read_list(rec, {x, z, h, kk, l, inten}) != vorx::read_ok ||
          !vorx::finite_targets({x, z, h, kk, l, inten})) {
        stopped_at(js, name, k + 3, rec);
        npk = k - 1;
        break;
      }
      peak_type& p = peaks.peak[static_cast<std::size_t>(k - 1)];
      p.intensity = inten;
      place(js, p, x, z);
      if (off_detector(js, p)) {
        off_main.add(k + 3, rec);
        refused[static_cast<std::size_t>(k - 1)] = 1;
      }
    }
    pf.reset();
    const vorx::unit_guard cf(vorx::file_exists(companion) ? open_for_reading(companion) : -1);
    std::string rec;
    if (cf.get() > 0 && vorx::read_record(cf.get(), rec) != 0) {
      not_loaded(js, "=> Error reading in " + companion + " in the first line",
                 "The unindexed peaks file " + companion + " cannot be read at its first line: its peaks are not loaded");
    } else {
      for (int32_t m = 1; m <= nu && cf.get() > 0; ++m) {
        float num = 0.0f, x = 0.0f, z = 0.0f, inten = 0.0f;
        if (vorx::read_record(cf.get(), rec) != 0) break;
        if (vorx::read_list(rec, {num, x, z, inten}) != vorx::read_ok || !vorx::finite_targets({num, x, z, inten})) {
          stopped_at(js, companion, m + 1, rec);
          break;
        }
        peak_type& p = peaks.peak[static_cast<std::size_t>(npk + m - 1)];
        p.intensity = inten;
        place(js, p, x, z);
        if (off_detector(js, p)) {
          off_companion.add(m + 1, rec);
          refused[static_cast<std::size_t>(npk + m - 1)] = 1;
        }
      }
      // Unread indexed lines shorten the list: the unindexed peaks follow
      // the indexed ones that were read.
      const int32_t total = npk + nu;
      peaks.peak.resize(static_cast<std::size_t>(total));
      peaks.n = total;
      r.counted = true;
    }
  }
  // What lies off the detector goes: the peaks that stay keep their order.
  if (off_main.n + off_companion.n + off_list.n > 0) {
    std::vector<peak_type> kept;
    const std::size_t indexed_places = static_cast<std::size_t>(npk);
    for (std::size_t k = 0; k < peaks.peak.size(); ++k) {
      if (!refused[k]) {
        kept.push_back(peaks.peak[k]);
        continue;
      }
      if (k < indexed_places) --npk;
      else --nu;
    }
    peaks.peak = std::move(kept);
    peaks.n = static_cast<int32_t>(peaks.peak.size());
    off_main.tell(js, name);
    off_companion.tell(js, companion);
    off_list.tell(js, list_name);
  }
  r.indexed = npk;
  r.unindexed = nu;
  return r;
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
    // The first peaks file named counts: a job names one. "peaks_files"
    // opens the orienting program's list of its images' peak files, which
    // the job writer puts down itself: it names no peaks file of its own.
    const bool list_of_files =
        adj.starts_with("peaks_files") && (adj.size() == 11 || adj[11] == ' ' || adj[11] == '\t');
    if (name.empty() && adj.starts_with("peaks_file") && !list_of_files)
      name = line.size() > 10 ? vorx::cut(vorx::trim_space(std::string_view(line).substr(10)), 132) : std::string();
    if (adj.starts_with("image_directory")) dir_given = true;
  }
  if (name.empty() || !dir_given) return;
  if (!vorx::file_exists(name)) {
    js.job_notes.push_back("The peaks file " + name + " that the job names is not there: no peaks are loaded");
    return;
  }

  peaks_file_read r = read_peaks_file(js, name, true);
  if (!r.named) return;
  js.image_file = std::string(vorx::trim_right(js.image_directory)) + '\0' + r.image;
  if (!r.spindle_read) return;
  js.spindle_value = r.spindle;
  js.peaks_setting = r.setting;
  js.peaks = std::move(r.peaks);
  if (r.from_search_list) js.peaks_threshold = js.peaks_found = true;
  else if (r.counted && js.peaks.n > 3) js.peaks_found = true;
  if (r.indexed > 0) js.ipeak_file = true;
  if (r.unindexed > 0) js.upeak_file = true;
}

std::vector<image_peak_set> read_image_peaks(job_state& js) {
  std::vector<image_peak_set> sets;
  const int32_t n = std::min<int32_t>(js.fich_kxl.line_count, static_cast<int32_t>(js.fich_kxl.lines.size()));
  const auto line_at = [&js](int32_t i) -> const std::string& {
    return js.fich_kxl.lines[static_cast<std::size_t>(i - 1)];
  };
  const auto quoted = [](std::string_view line) { return "\"" + std::string(vorx::trim_space(line)) + "\""; };
  int32_t block = 0;
  for (int32_t i = 1; i <= n; ++i) {
    const std::string& line = line_at(i);
    const std::string adj = vorx::l_case(vorx::trim_space(line));
    if (!adj.starts_with("image_peaks")) continue;
    // The job keeps one block; a second one, written by hand or pasted
    // from another job, would give other peaks to the same images.
    if (block != 0) {
      js.job_notes.push_back("The job file gives a second block of the images' peaks (" + quoted(line) +
                             "): the first (" + quoted(line_at(block)) + ") is read");
      break;
    }
    block = i;
    int32_t count = 0;
    std::string_view rest = std::string_view(adj).substr(11);
    if (vorx::read_list(rest, {count}) != vorx::read_ok || count < 0) {
      js.job_notes.push_back(quoted(line) +
                             ": the number of the images' peaks files cannot be read; no image's peaks are loaded");
      return sets;
    }
    const bool threshold = adj.find(" threshold") != std::string::npos;
    int32_t taken = 0, named = 0;
    for (int32_t k = 1; k <= count && i + k <= n; ++k) {
      const std::string& entry = line_at(i + k);
      if (vorx::l_case(vorx::trim_space(entry)).starts_with("end_")) break;
      ++taken;
      // The image's number, then the file's name (blanks and all).
      const std::string_view text = vorx::trim_space(entry);
      if (text.empty()) continue;
      ++named;
      const std::size_t gap = text.find_first_of(" \t");
      int32_t image = 0;
      const std::string file(gap == std::string_view::npos ? std::string_view() : vorx::trim_space(text.substr(gap)));
      if (vorx::read_list(text.substr(0, gap), {image}) != vorx::read_ok || image < 1 || file.empty()) {
        js.job_notes.push_back(quoted(text) + ": no image number and peaks file; those peaks are not loaded");
        continue;
      }
      const std::string path = beside_job_file(js.kxl_file, file);
      if (!vorx::file_exists(path)) {
        js.job_notes.push_back("The peaks file " + file + " of the job is not there: those peaks are not loaded");
        continue;
      }
      peaks_file_read r = read_peaks_file(js, path, false);
      // What kept the file's peaks out has been said by its reading.
      if (!r.named || !r.spindle_read) continue;
      sets.push_back({image, r.image, std::move(r.peaks), threshold, file});
    }
    // Entries beyond the count, up to the block's end line (without one,
    // the lines after the count are the job's own).
    int32_t beyond = 0, end_line = 0;
    for (int32_t k = i + taken + 1; k <= n && end_line == 0; ++k)
      if (vorx::l_case(vorx::trim_space(line_at(k))).starts_with("end_image_peaks")) end_line = k;
    for (int32_t k = i + taken + 1; k < end_line; ++k) {
      const std::string_view t = vorx::trim_space(line_at(k));
      if (!t.empty() && t[0] != '!') ++beyond;
    }
    if (named < count || beyond > 0)
      js.job_notes.push_back(quoted(line) + " announces " + std::to_string(count) + " peaks file" +
                             (count == 1 ? "" : "s") + " and the block names " + std::to_string(named + beyond) +
                             ": " + std::to_string(named) + (named == 1 ? " is" : " are") + " read");
    i = std::max(i + taken, end_line);
  }
  return sets;
}

}  // namespace tessaryne
