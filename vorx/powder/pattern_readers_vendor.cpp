// vorx/powder/pattern_readers_vendor.cpp: the diffractometer exports: the
// SOCABIM UXD text and the PANalytical CSV, JCAMP-like, UDF and XRDML files.
#include <algorithm>
#include <array>
#include <cmath>

#include "vorx/powder/pattern_detail.hpp"
#include "vorx/powder/pattern_readers.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

using namespace pattern_detail;

namespace {

// Every reader here ends alike: counting-statistics variances and limits.
void finish_counts(diffraction_pattern_type& p) {
  // The smaller of array size and count, because a JCAMP-like file can reach its end line without
  // a data block; a negative count is raised to zero, as the cast would make it huge.
  const auto n = std::min<std::size_t>(p.y.size(), static_cast<std::size_t>(std::max(p.num_points, 0)));
  // Counts follow Poisson statistics, so the variance equals the count: 400 counts store 400, not
  // 20.
  for (std::size_t i = 0; i < n; ++i) p.sigma[i] = std::fabs(p.y[i]);
  y_limits(p);
}

// Columns are numbered from 1; a column beyond the end gives an empty string instead of letting
// substr throw.
std::string from_col(std::string_view l, std::size_t col) { return col - 1 < l.size() ? std::string(l.substr(col - 1)) : std::string(); }

// The text between tag a and the first b after it on the line.
std::string between(std::string_view l, std::string_view a, std::string_view b) {
  // In "x=1.54;" with a "x=" and b ";" the result is 1.54. Without a on the line it is empty;
  // without b it runs to the end of the line.
  std::size_t i = l.find(a);
  if (i == std::string_view::npos) return {};
  i += a.size();
  std::size_t j = l.find(b, i);
  return std::string(l.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
}

}  // namespace

// Key lines fill p until a data marker sets kind, then the first data line fixes the separator for
// the rest, and values are collected until one does not read. Whatever was read by then is kept,
// with num_points cut down to it.
void read_pattern_socabim(int32_t unit, diffraction_pattern_type& p) {
  init_err_diffpatt();
  zero_conditions(p);
  line_cursor c = read_all(unit);
  const char* mode_message = " Error on Socabim UXD Intensity file, check your mode parameter!";
  const char* instr_message = " Error on Socabim UXD Intensity file, check your instr parameter!";
  enum kind_t { none, counts_2theta, cps_2theta, counts, cps } kind = none;
  float step_time = 0.0f;
  std::string line;
  while (kind == none) {
    if (!c.next(line, 132)) return fail(mode_message);
    if (trim_both(line).empty()) continue;
    // Reads into a copy, so a key without '=', without a value or with an unreadable one leaves
    // the field as it was.
    auto value = [&](auto& field) {
      std::size_t eq = line.find('=');
      if (eq == std::string::npos || trim_both(std::string_view(line).substr(eq + 1)).empty()) return;
      auto v = field;
      const ftarget t[] = {v};
      if (read_free_text(std::string_view(line).substr(eq + 1), t)) field = v;
    };
    // The markers come before the _2THETA key, since _2THETACOUNTS also starts with _2THETA and
    // would be read as a start angle.
    if (line.starts_with("_2THETACOUNTS")) kind = counts_2theta;
    else if (line.starts_with("_2THETACPS")) kind = cps_2theta;
    else if (line.starts_with("_COUNTS")) kind = counts;
    else if (line.starts_with("_CPS")) kind = cps;
    else if (line.starts_with("_2THETA") || line.starts_with("_START")) value(p.x_min);
    else if (line.starts_with("_STEPSIZE")) value(p.step);
    else if (line.starts_with("_STEPTIME")) value(step_time);
    else if (line.starts_with("_STEPCOUNT")) value(p.num_points);
    else if (line.starts_with("_WL1")) value(p.conversion_constants[0]);
    else if (line.starts_with("_WL2")) value(p.conversion_constants[1]);
    else if (line.starts_with("_WLRATIO")) value(p.conversion_constants[2]);
  }
  if (line.find('=') != std::string::npos) {
    if (!c.next(line, 132)) return fail(mode_message);
    if (kind != cps && line.find('=') != std::string::npos) {
      do {
        if (!c.next(line, 132)) return fail(mode_message);
      } while (trim_both(line).empty());
      c.back();
    }
  }
  // Without a step count the scan is assumed to run up to 160: from 10 in steps of 0.02 that is
  // 150 / 0.02 + 1 = 7501 points. A step near zero cannot be divided by, so it fails.
  if (p.num_points < 1) {
    if (p.step <= 1.0e-6f) return fail(" Error in Intensity file, Number of points negative or zero!");
    p.num_points = count_of((160.0f - p.x_min) / p.step + 1.0f, true);
    if (p.num_points < 1) return fail(" Error in Intensity file, Number of points negative or zero!");
  }
  // Up to thirty values a line, and the data may end early.
  if (!room_or_short(c, p.num_points, 30)) return fail(instr_message);
  allocate_diffraction_pattern(p);
  const bool angle = kind == counts_2theta || kind == cps_2theta;
  // Looks ahead to the first line that is not blank to learn the separator; the line is put back
  // below so its values are read as data.
  do {
    if (!c.next(line, 132)) return fail(instr_message);
  } while (trim_both(line).empty());
  // Tab wins over semicolon, semicolon over comma, and blank is the fallback. The number of
  // separators in this line sets how many splits are tried on later lines.
  char sep = line.find('\t') != std::string::npos  ? '\t'
             : line.find(';') != std::string::npos ? ';'
             : line.find(',') != std::string::npos ? ','
                                                   : ' ';
  const auto separators = static_cast<std::size_t>(std::count(line.begin(), line.end(), sep));
  if (sep == ' ' && trim_both(line).empty()) return fail(instr_message);
  c.back();
  std::size_t n = 0;
  const std::size_t cap = p.y.size();
  bool done = false;
  // False means the text is not a number, which ends the data. Values past the capacity are still
  // parsed but dropped, so a long file cannot write beyond p.y.
  auto take = [&](std::string_view text) {
    float v = 0.0f;
    if (!read_free_text(text, v)) return false;
    if (n < cap) p.y[n++] = v;  // never beyond the capacity
    return true;
  };
  while (!done && c.next(line, 132)) {
    if (trim_both(line).empty()) continue;
    if (sep != ' ') {
      std::string rest = line;
      // The angle is checked and removed first; what is left is split the same way as a plain
      // list.
      if (angle) {
        std::size_t at = rest.find(sep);
        if (at == std::string::npos) break;
        float a = 0.0f;
        if (!read_free_text(rest.substr(0, at), a)) break;
        rest = left_adjusted(rest.substr(at + 1));
      }
      // "5,6,7" has two separators: the loop takes 5 and 6, and the 7 left in rest is taken after
      // it. With an angle, as in "10,5,6", the second pass finds no separator and stops early.
      if (separators > 1)
        for (std::size_t k = 0; k < separators; ++k) {
          std::size_t at = rest.find(sep);
          if (at == std::string::npos) break;
          if (!take(rest.substr(0, at))) {
            done = true;
            break;
          }
          rest = left_adjusted(rest.substr(at + 1));
        }
      if (!done && !take(rest)) done = true;
    } else {
      std::array<std::string, 30> words;
      int32_t nw = 0;
      getword(line, words, nw, 20);
      if (nw < 1) return fail(instr_message);
      for (int32_t k = angle ? 1 : 0; k < std::min<int32_t>(nw, 30); ++k)
        if (!take(words[static_cast<std::size_t>(k)])) {
          done = true;
          break;
        }
    }
  }
  p.num_points = static_cast<int32_t>(n);
  p.x_max = p.x_min + static_cast<float>(p.num_points - 1) * p.step;
  const bool per_second = kind == cps || kind == cps_2theta;
  // A rate has variance rate / time: 100 per second over 4 s is 400 counts with deviation 20, so 5
  // per second, squared 25. Without a step time |y| is used.
  for (std::size_t i = 0; i < n; ++i)
    p.sigma[i] = per_second ? (step_time > 0.0f ? std::fabs(p.y[i]) / step_time : std::fabs(p.y[i])) : p.y[i];
  constant_x(p);
  y_limits(p);
}

void read_pattern_panalytical_csv(int32_t unit, diffraction_pattern_type& p) {
  init_err_diffpatt();
  p.constant_step = false;
  zero_conditions(p);
  line_cursor c = read_all(unit);
  const char* eof = " Error reading a profile CSV-DATA file: end of file";
  std::string line;
  // The numeric columns are the key length plus 2, which skips the separator after the key; an
  // unreadable value leaves the field alone.
  auto value_from = [&](std::size_t col, float& field) {
    float v = 0.0f;
    if (read_free_text(trim_right(from_col(line, col)), v)) field = v;
  };
  while (true) {
    if (!c.next(line, 180)) return fail(eof);
    if (line.starts_with("Title 1")) {
      p.title = std::string(trim_right(from_col(line, 8)));
    } else if (line.starts_with("K-Alpha1 wavelength")) {
      value_from(21, p.conversion_constants[0]);
    } else if (line.starts_with("K-Alpha2 wavelength")) {
      value_from(21, p.conversion_constants[1]);
    } else if (line.starts_with("Ratio K-Alpha2/K-Alpha1")) {
      value_from(25, p.conversion_constants[2]);
    } else if (line.starts_with("Data angle range")) {
      float a = p.x_min, b = p.x_max;
      const ftarget t[] = {a, b};
      if (read_free_text(from_col(line, 18), t)) p.x_min = a, p.x_max = b;
    } else if (line.starts_with("Scan step size")) {
      value_from(16, p.step);
    } else if (line.starts_with("No. of points")) {
      int32_t n = p.num_points;
      const ftarget t[] = {n};
      if (read_free_text(from_col(line, 15), t)) p.num_points = n;
    } else if (line.starts_with("[Scan points]")) {
      break;
    }
  }
  // This reads and drops the line below [Scan points]; the points start on the one after it.
  if (!c.next(line)) {
    p.num_points = 0;  // no points, and no arrays that disagree with the count
    return;
  }
  if (p.num_points < 1) return fail(" Error in (Csv)Intensity file, Number of points negative or zero!");
  // One point a line, and the points may end early.
  if (!room_or_short(c, p.num_points, 1))
    return fail(" Error in (Csv)Intensity file, Number of points larger than the file holds!");
  allocate_diffraction_pattern(p);
  const auto cap = static_cast<int32_t>(p.y.size());
  int32_t i = 0;
  // Stops at the capacity, at the end of the file or at a line without two numbers; i is then the
  // number of points stored.
  for (; i < cap && c.next(line); ++i) {
    float x = 0.0f, y = 0.0f;
    bool ok;
    if (std::size_t comma = line.find(','); comma != std::string::npos) {
      ok = read_free_text(line.substr(0, comma), x) && read_free_text(line.substr(comma + 1), y);
    } else {
      const ftarget t[] = {x, y};
      ok = read_free_text(line, t);
    }
    if (!ok) break;
    p.x[static_cast<std::size_t>(i)] = x;
    p.y[static_cast<std::size_t>(i)] = y;
  }
  p.num_points = i;
  finish_counts(p);
}

void read_pattern_panalytical_jcp(int32_t unit, diffraction_pattern_type& p) {
  init_err_diffpatt();
  p.constant_step = false;
  zero_conditions(p);
  line_cursor c = read_all(unit);
  const char* eof = " Error reading a profile JCP-DATA file: end of file";
  std::string line;
  bool first = true;
  // Here an unreadable header value fails the whole file, unlike in the CSV reader, and reports
  // the end-of-file message as well.
  auto value = [&](std::size_t col, auto& field) {
    auto v = field;
    const ftarget t[] = {v};
    if (!read_free_text(from_col(line, col), t)) return false;
    field = v;
    return true;
  };
  while (true) {
    if (!c.next(line, 132)) return fail(eof);
    if (first) {
      p.title = std::string(trim_right(line));
      first = false;
    }
    if (line.starts_with("## END=")) break;
    bool ok = true;
    if (line.starts_with("##$WAVELENGTH ALPHA1=")) ok = value(22, p.conversion_constants[0]);
    else if (line.starts_with("##$WAVELENGTH ALPHA2=")) ok = value(22, p.conversion_constants[1]);
    else if (line.starts_with("##$INTENSITY RATIO ALPHA2/ALPHA1=")) ok = value(34, p.conversion_constants[2]);
    else if (line.starts_with("## FIRSTX=")) ok = value(11, p.x_min);
    else if (line.starts_with("## LASTX= ")) ok = value(11, p.x_max);
    else if (line.starts_with("## DELTAX=")) ok = value(11, p.step);
    else if (line.starts_with("## NPOINTS=")) ok = value(12, p.num_points) && p.num_points >= 1;
    else if (line.starts_with("## XYDATA= X++<Y..Y>")) {
      // An abscissa and up to five values a line, to the last point.
      if (p.num_points < 1 || !room_for(c, p.num_points, 5)) return fail(eof);
      // NPOINTS and DELTAX have to come before the data block, which sizes the arrays with one and
      // fills x with the other.
      allocate_diffraction_pattern(p);
      const auto n = static_cast<std::size_t>(p.num_points);
      // Each line carries its own abscissa, so rounding of the step does not build up: x 10 and
      // step 0.02 give 10, 10.02 and so on to 10.08. With 12 points the third line stores two
      // values; the other fields are read but not stored, as i + k would pass the end.
      for (std::size_t i = 0; i < n; i += 5) {
        if (!c.next(line, 132)) return fail(eof);
        float x = 0.0f;
        if (!field_real(line, 1, 9, 3, x)) return fail(eof);
        p.x[i] = x;
        for (std::size_t k = 0; k < 5; ++k) {
          float y = 0.0f;
          if (!field_real(line, 11 + 11 * k, 11, 3, y)) return fail(eof);
          if (i + k < n) {
            p.y[i + k] = y;
            if (k > 0) p.x[i + k] = x + static_cast<float>(k) * p.step;
          }
        }
      }
    }
    if (!ok) return fail(eof);
  }
  finish_counts(p);
}

void read_pattern_panalytical_udf(int32_t unit, diffraction_pattern_type& p) {
  init_err_diffpatt();
  zero_conditions(p);
  p.constant_step = true;
  line_cursor c = read_all(unit);
  const char* eof = " Error reading a profile UDF-DATA file: end of file";
  std::string line;
  bool first = true;
  // The value of a key line ending in ",/": columns col to L - 2.
  auto value = [&](std::size_t col, float& field) {
    // "ScanStepSize, 0.02,/" is 20 long, so columns 14 to 18 hold the value. A line too short to
    // keep one column before the ",/" changes nothing.
    const std::size_t last = len_trim(line);
    if (last < col + 2) return;
    float v = 0.0f;
    if (read_free_text(substr1(line, col, last - 2), v)) field = v;
  };
  while (true) {
    if (!c.next(line, 132)) return fail(eof);
    if (first) {
      p.title = std::string(trim_right(line));
      first = false;
    }
    if (line.starts_with("LabdaAlpha1,")) value(23, p.conversion_constants[0]);
    else if (line.starts_with("LabdaAlpha2,")) value(23, p.conversion_constants[1]);
    else if (line.starts_with("RatioAlpha21,")) value(14, p.conversion_constants[2]);
    else if (line.starts_with("DataAngleRange,")) {
      const std::size_t last = len_trim(line);
      const std::string range = last >= 18 ? substr1(line, 16, last - 2) : std::string();
      if (std::size_t comma = range.find(','); comma != std::string::npos) {
        float a = 0, b = 0;
        if (read_free_text(range.substr(0, comma), a) && read_free_text(range.substr(comma + 1), b))
          p.x_min = a, p.x_max = b;
      }
    } else if (line.starts_with("ScanStepSize,")) {
      // The count comes from the angle range, so DataAngleRange has to stand before this line: 10
      // to 80 in steps of 0.02 gives 3501.2, hence 3501. The 0.2 absorbs rounding.
      value(14, p.step);
      p.num_points = p.step != 0.0f ? std::max(count_of((p.x_max - p.x_min) / p.step + 1.2f), 0) : 0;
      if (p.num_points <= 0) return fail(eof);
    } else if (line.starts_with("RawScan")) {
      break;
    }
  }
  if (p.num_points <= 0 || !room_for(c, p.num_points, 8)) return fail(eof);
  allocate_diffraction_pattern(p);
  const auto n = static_cast<std::size_t>(p.num_points);
  // Fields of 8 columns start at 1, 10, 19 and so on. For 20 points the lines hold 8, 8 and 4, and
  // fields past the last point are not looked at.
  for (std::size_t k = 0; k < n; k += 8) {
    if (!c.next(line, 132)) return fail(eof);
    for (std::size_t j = 0; j < 8 && k + j < n; ++j)
      if (!field_real(line, 1 + 9 * j, 8, 0, p.y[k + j])) return fail(eof);
  }
  constant_x(p);
  finish_counts(p);
}

void read_pattern_panalytical_xrdml(int32_t unit, diffraction_pattern_type& p) {
  init_err_diffpatt();
  zero_conditions(p);
  line_cursor c = read_all(unit);
  const std::string_view intensities = "<intensities unit=\"counts\">", counts_tag = "<counts unit=\"counts\">";
  std::size_t scans = 0;
  bool intensity_form = false;
  // Counts the scans up to the end of the first measurement and notes which of the two tags the
  // file uses; the later loop collects just that many.
  for (const std::string& l : c.lines) {
    if (l.find("</xrdMeasurement>") != std::string::npos) break;
    const bool i = l.find(intensities) != std::string::npos;
    intensity_form = intensity_form || i;
    if (i || l.find(counts_tag) != std::string::npos) ++scans;
  }
  c.rewind();
  const std::string prefix = " Error reading a profile XRDML-DATA file: end of file while trying to read ";
  std::string line;
  auto read_between = [&](std::string_view a, std::string_view b, float& field) {
    float v = 0.0f;
    if (read_free_text(between(line, a, b), v)) field = v;
  };
  // The four wavelength lines have to follow one another in this order. If one does not match, the
  // search starts again at the next kAlpha1 line, and values already stored stay until
  // overwritten.
  while (true) {
    if (!c.next(line)) return fail(prefix + "Wavelength");
    if (line.find("<kAlpha1 unit=\"Angstrom\">") == std::string::npos) continue;
    read_between("<kAlpha1 unit=\"Angstrom\">", "</kAlpha1>", p.conversion_constants[0]);
    if (!c.next(line)) return fail(prefix + "Wavelength");
    if (line.find("<kAlpha2 unit=\"Angstrom\">") == std::string::npos) continue;
    read_between("<kAlpha2 unit=\"Angstrom\">", "</kAlpha2>", p.conversion_constants[1]);
    if (!c.next(line)) return fail(prefix + "Wavelength");
    if (line.find("<kBeta unit=\"Angstrom\">") == std::string::npos) continue;
    read_between("<kBeta unit=\"Angstrom\">", "</kBeta>", p.conversion_constants[3]);
    if (!c.next(line)) return fail(prefix + "Wavelength");
    if (line.find("<ratioKAlpha2KAlpha1>") == std::string::npos) continue;
    read_between("<ratioKAlpha2KAlpha1>", "</ratioKAlpha2KAlpha1>", p.conversion_constants[2]);
    break;
  }
  // Moves forward from the next line on, so the tags must appear in the order they are sought,
  // each on a line of its own; on success line holds the match for read_between.
  auto seek = [&](std::string_view tag) {
    while (c.next(line))
      if (line.find(tag) != std::string::npos) return true;
    return false;
  };
  if (!seek("<positions axis=\"2Theta\" unit=\"deg\">")) return fail(prefix + "positions axis=\"2Theta\" ");
  if (!seek("<startPosition>")) return fail(prefix + "2Theta_min");
  read_between("<startPosition>", "</startPosition>", p.x_min);
  if (!seek("<endPosition>")) return fail(prefix + "<endPosition>");
  read_between("<endPosition>", "</endPosition>", p.x_max);
  const std::string_view tag = intensity_form ? intensities : counts_tag;
  const std::string_view end_tag = intensity_form ? "</intensities>" : "</counts>";
  std::vector<std::string> texts;
  while (texts.size() < scans) {
    if (!seek(tag)) return fail(prefix + "<intensities unit=\"counts\">");
    texts.push_back(left_adjusted(between(line, tag, end_tag)));
  }
  if (texts.empty()) return fail(prefix + "<intensities unit=\"counts\">");
  // The first scan sets the number of points: "12 15 11" makes three.
  std::size_t words = 0;
  {
    std::string_view t = texts[0];
    for (std::size_t i = 0; i < t.size();) {
      while (i < t.size() && t[i] == ' ') ++i;
      if (i >= t.size()) break;
      ++words;
      while (i < t.size() && t[i] != ' ') ++i;
    }
  }
  // A text shorter than two characters counts as one point.
  p.num_points = len_trim(texts[0]) < 2 ? 1 : static_cast<int32_t>(words);
  allocate_diffraction_pattern(p);
  p.step = p.num_points > 1 ? (p.x_max - p.x_min) / static_cast<float>(p.num_points - 1) : 0.0f;
  std::vector<int32_t> v(static_cast<std::size_t>(p.num_points));
  std::vector<ftarget> targets;
  // The targets refer to the elements of v, so v must not be resized from here on.
  for (int32_t& k : v) targets.emplace_back(k);
  for (const std::string& t : texts) {
    if (!read_free_text(t, targets)) return fail(prefix + "\"counts\"");
    // Needs p.y to start at zero. Scans of 5 and 7 give 12, and the later variance of 12 is right
    // for a sum of counts.
    for (std::size_t i = 0; i < v.size(); ++i) p.y[i] += static_cast<float>(v[i]);  // scans summed
  }
  constant_x(p);
  finish_counts(p);
}

}  // namespace vorx
