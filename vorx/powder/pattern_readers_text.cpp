// vorx/powder/pattern_readers_text.cpp: the GSAS raw-data layout, the
// XYSIGMA columns and the profile loop of a powder CIF file.
#include <algorithm>
#include <array>
#include <cmath>

#include "vorx/powder/pattern_detail.hpp"
#include "vorx/powder/pattern_readers.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/interpolation.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

using namespace pattern_detail;

namespace {

// Values from fixed fields, line after line, each line laid out by `widths`;
// stops quietly at the end of the file or at a field that holds no number
// (that line is then the one the next read sees). Returns how many were read.
std::size_t fixed_fields(line_cursor& c, std::span<const std::size_t> widths, std::span<float> out) {
  // Values stored from a line before its bad field stay counted although that line is put back, so
  // got need not be a multiple of the number of widths.
  std::size_t got = 0;
  std::string line;
  while (got < out.size()) {
    if (!c.next(line)) return got;
    std::size_t col = 1;
    for (std::size_t w : widths) {
      if (got >= out.size()) return got;
      float v = 0.0f;
      if (!field_real(line, col, w, 0, v)) {
        c.back();
        return got;
      }
      out[got++] = v;
      col += w;
    }
  }
  return got;
}

// repeated({2, 6}, 10) gives twenty widths, 2, 6, 2, 6 and so on, which fill 80 columns.
std::vector<std::size_t> repeated(std::initializer_list<std::size_t> group, int times) {
  std::vector<std::size_t> w;
  for (int k = 0; k < times; ++k) w.insert(w.end(), group.begin(), group.end());
  return w;
}

// The words of columns 5..80 of a "BANK" line.
struct bank_line {
  // A word missing from the line leaves these defaults; ok turns false when a word is present but
  // does not read as a number.
  int32_t bank = 0, points = 0, records = 0;
  std::string bintyp, datyp = "STD";
  std::array<float, 4> bcoef{};
  bool ok = true;
};

// Words are taken by position, so datyp is seen as the ninth word and the four coefficients have
// to stand before it. "BANK 1 2000 200 CONST 1000 5 0 0 ESD" gives bank 1, 2000 points, bcoef 1000
// and 5, datyp ESD.
bank_line split_bank(std::string_view line) {
  bank_line b;
  std::string cols = substr1(line, 5, 80);
  std::vector<std::string> w;
  for (std::size_t i = 0; i < cols.size();) {
    while (i < cols.size() && cols[i] == ' ') ++i;
    std::size_t j = i;
    while (j < cols.size() && cols[j] != ' ') ++j;
    if (j > i) w.emplace_back(cols.substr(i, j - i));
    i = j;
  }
  auto word = [&](std::size_t k) { return k < w.size() ? w[k] : std::string(); };
  auto number = [&](std::size_t k, auto& v) {
    if (k >= w.size()) return;
    const ftarget t[] = {v};
    if (!read_free_text(w[k], t)) b.ok = false;
  };
  number(0, b.bank);
  number(1, b.points);
  number(2, b.records);
  b.bintyp = word(3).substr(0, std::min<std::size_t>(8, word(3).size()));
  for (std::size_t k = 0; k < 4; ++k) number(4 + k, b.bcoef[k]);
  if (w.size() > 8) b.datyp = word(8).substr(0, std::min<std::size_t>(8, word(8).size()));
  return b;
}

}  // namespace

// Finds the wanted BANK line, takes count and step from it and decodes the fixed-width lines below
// it by data type. Whatever the branch, p.sigma receives the variance, not the standard deviation.
void read_pattern_gsas(int32_t unit, diffraction_pattern_type& p, std::optional<std::string_view> selector) {
  init_err_diffpatt();
  zero_conditions(p);
  line_cursor c = read_all(unit);
  const bool tof = selector.has_value();
  const float divisor = tof ? 1.0f : 100.0f;
  int32_t wanted = 1;
  // A selector of trimmed length three means bank 1. Otherwise the number after the third
  // character is used, so a 2 in fourth place asks for bank 2, and text that does not read leaves
  // bank 1.
  if (tof && len_trim(*selector) != 3) {
    int32_t b = 0;
    const ftarget t[] = {b};
    if (selector->size() > 3 && read_free_text(selector->substr(3), t)) wanted = b;
  }
  std::string line;
  bool found = false;
  // BANK has to appear within the first seven lines. The cursor then stands just past it, on the
  // bank's first data line, which is where fixed_fields starts.
  for (int k = 0; k < 7 && c.next(line, 80); ++k) {
    if (k == 0) p.title = std::string(trim_right(line));
    if (line.starts_with("BANK")) {
      found = true;
      break;
    }
  }
  if (!found) return fail(" => Error in the input GSAS-file: BANK not found!");
  bank_line b = split_bank(line);
  while (!b.ok || b.bank != wanted) {
    bool next_bank = false;
    while (c.next(line, 80))
      if (line.starts_with("BANK")) {
        next_bank = true;
        break;
      }
    if (!next_bank) return fail(" Error in Intensity file, BANK number: " + write_i(wanted, 2) + " not found!");
    b = split_bank(line);
  }
  p.num_points = b.points;
  // Ten values a line at most; the data may end early.
  if (p.num_points <= 0 || !room_or_short(c, p.num_points, 10))
    return fail(" Error in Intensity file, check your instr parameter!");
  allocate_diffraction_pattern(p);
  const std::size_t n = p.y.size();
  const std::string bintyp(trim_right(b.bintyp)), datyp(trim_right(b.datyp));
  // Coefficients 1000 and 5 with divisor 100 give x_min 10 and step 0.05, and 2000 points end at
  // 10 + 1999 * 0.05 = 109.95.
  auto constant = [&]() {
    p.constant_step = true;
    p.x_min = b.bcoef[0] / divisor;
    p.step = b.bcoef[1] / divisor;
    p.x_max = p.x_min + static_cast<float>(n - 1) * p.step;
    constant_x(p);
  };
  if (datyp == "STD") {
    if (bintyp != "CONST") {
      y_limits(p);
      return fail(" => Only BINTYP=CONST is allowed for STD data");
    }
    std::vector<float> counters(n, 1.0f);
    if (tof) {
      fixed_fields(c, repeated({8}, 10), p.y);
    } else {
      std::vector<float> pairs(2 * n);
      std::size_t got = fixed_fields(c, repeated({2, 6}, 10), pairs);
      // Whole pairs count: with got = 5 the loop handles i = 0 and 1 and drops the fifth value, a
      // counter without its intensity.
      for (std::size_t i = 0; 2 * i + 1 < got; ++i) {
        counters[i] = pairs[2 * i];
        p.y[i] = pairs[2 * i + 1];
      }
    }
    constant();
    // Intensity is treated as a mean over counters, so 400 from 4 counters has variance 100. A
    // zero counter acts as one, which avoids dividing by zero.
    for (std::size_t i = 0; i < n; ++i) p.sigma[i] = std::fabs(p.y[i]) / (counters[i] == 0.0f ? 1.0f : counters[i]);
  } else if (datyp == "ESD") {
    if (bintyp != "CONST") {
      y_limits(p);
      return fail(" => Only BINTYP=CONST is allowed for ESD data");
    }
    std::vector<float> pairs(2 * n);
    std::size_t got = fixed_fields(c, repeated({8}, 10), pairs);
    for (std::size_t i = 0; 2 * i + 1 < got; ++i) {
      p.y[i] = pairs[2 * i];
      p.sigma[i] = pairs[2 * i + 1] * pairs[2 * i + 1];
    }
    constant();
  } else if (datyp == "ALT") {
    if (bintyp != "RALF" && bintyp != "CONST") {
      y_limits(p);
      return fail(" =>  Only BINTYP=RALF or CONST is allowed for ALT data");
    }
    std::vector<float> triples(3 * n);
    std::size_t got = fixed_fields(c, repeated({8, 7, 5}, 4), triples);
    // Deviations wait here because the RALF branch has to scale them by the interval width before
    // squaring.
    std::vector<float> sd(n);
    for (std::size_t i = 0; 3 * i + 2 < got; ++i) {
      p.x[i] = triples[3 * i] * 0.03125f;
      p.y[i] = triples[3 * i + 1];
      sd[i] = triples[3 * i + 2];
    }
    if (bintyp == "RALF") {
      p.constant_step = false;
      // Counts per interval become 1000 times counts per unit of x: 50 with deviation 5 over a
      // width of 0.5 turn into 100000 with variance 1e8. The width needs the next point, so the
      // last one is left out.
      for (std::size_t i = 0; i + 1 < n; ++i) {
        const float w = p.x[i + 1] - p.x[i];
        p.y[i] = 1000.0f * p.y[i] / w;
        const float s = 1000.0f * sd[i] / w;
        p.sigma[i] = s * s;
      }
      // One point fewer than was allocated, as the last has no width; x_max is therefore x[n - 2],
      // the last abscissa kept.
      p.num_points = static_cast<int32_t>(n) - 1;
      p.x_min = b.bcoef[0] * 0.03125f;
      p.step = b.bcoef[1] * 0.03125f;
      p.x_max = n >= 2 ? p.x[n - 2] : p.x_min;
    } else {
      p.constant_step = true;
      for (std::size_t i = 0; i < n; ++i) p.sigma[i] = sd[i] * sd[i];
      p.x_min = b.bcoef[0];
      p.step = b.bcoef[1];
      p.x_max = p.x[n - 1];
    }
  }
  y_limits(p);
}

// ---- XYSIGMA

void read_pattern_xysigma(int32_t unit, diffraction_pattern_type& p, bool gr, std::string* header) {
  // Lines are counted to size the arrays, the header is consumed until the cursor stands on the
  // first row, the rows are read, and only then are num_points and step settled.
  init_err_diffpatt();
  rewind_unit(unit);
  line_cursor c = read_all(unit);
  p.scatter_variable.clear();
  p.sample_temperature = p.setpoint_temperature = p.scale_factor = p.monitor = 0.0f;
  if (header) header->clear();
  auto add_header = [&](std::string_view l) {
    if (header) *header += std::string(trim_right(l)) + '\0';
  };
  // Counting pass: the data of a pair-distribution file follow its last
  // "#L r(A)" line.
  std::size_t marker = 1, count = 0;
  for (std::size_t k = 0; k < c.lines.size(); ++k) {
    ++count;
    if (c.lines[k].substr(0, std::min<std::size_t>(180, c.lines[k].size())).find("#L r(A)") != std::string::npos) {
      marker = count;
      count = 0;
    }
  }
  // An upper bound: without a marker line it also counts header and comment lines. The final
  // number of points replaces it after the data loop.
  p.num_points = static_cast<int32_t>(count);
  if (count == 0) return fail(" Error in Intensity/Profile file, Number of points negative or zero!");
  const char* header_message = " Error reading a profile DATA file of XYSigma format";
  float xfac = 1.0f, yfac = 1.0f, inter_step = 0.0f;
  int32_t inter = 0;
  std::string line;
  // True means the line held a known key and needs no further test. The first key found in this
  // order wins, wherever it stands in the line.
  auto keywords = [&](const std::string& l) {
    if (std::size_t at = l.find("TITLE"); at != std::string::npos) {
      p.title = left_adjusted(trim_right(std::string_view(l).substr(at + 5)));
      return true;
    }
    if (std::size_t at = l.find("Scattering variable:"); at != std::string::npos) {
      p.scatter_variable = cut(left_adjusted(std::string_view(l).substr(at + 20)), 20);
      return true;
    }
    for (auto [key, field] : {std::pair{"Legend_X", &p.x_axis_label}, std::pair{"Legend_Y", &p.y_axis_label}})
      if (std::size_t at = l.find(key); at != std::string::npos) {
        // The keys are 8 characters long and one separator follows. The length test is needed
        // since substr throws when started beyond the end.
        const std::size_t from = at + 9;
        *field = cut(from < l.size() ? left_adjusted(std::string_view(l).substr(from)) : std::string(), 40);
        return true;
      }
    return false;
  };
  if (gr) {
    for (std::size_t k = 0; k < marker; ++k) {
      if (!c.next(line, 180)) return fail(header_message);
      add_header(line);
      if (std::size_t at = line.find("title="); at != std::string::npos)
        p.title = left_adjusted(trim_right(std::string_view(line).substr(at + 6)));
    }
    p.x_axis_label = "Distance R(Angstroms)";
    p.y_axis_label = "G(R)x1000";
    p.scatter_variable = "Distance";
  } else {
    if (!c.next(line, 180)) return fail(header_message);
    p.title = std::string(trim_right(line));
    if (line.starts_with("XYDATA")) {
      // Lines starting with # do not count toward the five, so two of them among the header make
      // it seven lines long.
      for (int counted = 0; counted < 5;) {
        if (!c.next(line, 180)) return fail(header_message);
        add_header(line);
        if (!line.starts_with("#")) ++counted;
        if (keywords(line)) continue;
        if (line.starts_with("INTER")) {
          // "INTER 1 2 1 0.05" keeps x, doubles y and its deviation, and asks for interpolation
          // onto a step of 0.05.
          std::string rest = line.substr(5);
          const ftarget t[] = {xfac, yfac, inter, inter_step};
          if (!read_free_text(rest, t)) return fail(" Error reading");
          if (xfac <= 0.0f) xfac = 1.0f;
          if (yfac <= 0.0f) yfac = 1.0f;
        } else if (line.starts_with("TEMP")) {
          float t = 0.0f;
          p.sample_temperature = read_free_text(substr1(line, 5, 80), t) ? t : 0.0f;
          p.setpoint_temperature = p.sample_temperature;
        }
      }
    } else {
      // The header has no fixed length: it ends at the first line that starts with two readable
      // numbers, which goes back to the cursor because it is the first row.
      while (true) {
        if (!c.next(line, 180)) return fail(header_message);
        std::string l = left_adjusted(line);
        if (keywords(l)) {
          add_header(l);
          continue;
        }
        if (!l.empty() && (l[0] == '!' || l[0] == '#')) {
          add_header(l);
          continue;
        }
        float a = 0, b = 0;
        const ftarget t[] = {a, b};
        if (!trim_both(l).empty() && read_free_text(l, t)) {
          c.back();
          break;
        }
        add_header(l);
      }
    }
    // 0 keeps the rows with uneven spacing, 2 keeps them with even spacing, and 1 resamples them
    // onto inter_step.
    if (inter == 0) p.constant_step = false;
    if (inter == 1 || inter == 2) p.constant_step = true;
  }
  allocate_diffraction_pattern(p);
  if (err_diffpatt) return;
  const bool three = trim_right(p.scatter_variable) == "r.l.u.";
  const std::size_t cap = p.y.size();
  std::size_t j = 0;
  double variance_sum = 0.0;
  while (j < cap && c.next(line)) {
    std::string l = left_adjusted(line);
    if (trim_both(l).empty() || l[0] == '!' || l[0] == '#') continue;
    std::array<float, 4> v{};
    const std::size_t want = three ? 3 : 4;
    // Columns missing at the end of a line read as zero.
    std::vector<std::string> words;
    // A run of blanks, commas and tabs is one separator: "1.0,,5" has two words, so an empty
    // column does not hold its place.
    for (std::size_t i = 0; i < l.size();) {
      while (i < l.size() && (l[i] == ' ' || l[i] == ',' || l[i] == '\t')) ++i;
      std::size_t e = i;
      while (e < l.size() && l[e] != ' ' && l[e] != ',' && l[e] != '\t') ++e;
      if (e > i) words.emplace_back(l.substr(i, e - i));
      i = e;
    }
    for (std::size_t k = 0; k < want && k < words.size(); ++k)
      if (read_list(words[k], {v[k]}) != 0) return fail(" Error in Intensity file, check your instr parameter!");
    float x = v[0], y = v[1], s = v[2], yc = three ? 0.0f : v[3];
    // Pair-distribution rows carry the deviation in the fourth column; the third is read but not
    // used.
    if (gr) {
      s = v[3];
      yc = 0.0f;
    }
    // An all-zero row ends the data once ten rows are in; before that it is kept, so a curve
    // starting at zero is not cut off.
    if (j >= 10 && std::fabs(x) < 1.0e-6f && y < 1.0e-6f && s < 1.0e-6f) break;
    p.x[j] = x * xfac;
    p.y[j] = y * yfac;
    p.y_calc[j] = yc * yfac;
    const float var = (s * yfac) * (s * yfac);
    // Summed before the floor below turns tiny variances into 1, otherwise the later test for a
    // file without deviations could not see them.
    variance_sum += var;
    p.sigma[j] = var < 1.0e-6f ? 1.0f : var;
    ++j;
  }
  const std::size_t n = j;
  if (n >= 1) {
    p.x_min = p.x[0];
    p.x_max = p.x[n - 1];
  }
  if (variance_sum < 1.0e-6 && n >= 1)
    for (std::size_t i = 0; i < n; ++i) p.sigma[i] = std::fabs(p.y[i]);
  if (gr || inter == 0 || inter == 2) {
    p.num_points = static_cast<int32_t>(n);
    p.step = n >= 2 ? (p.x[n - 1] - p.x[0]) / static_cast<float>(n - 1) : 0.0f;
  } else if (n >= 2 && inter_step > 0.0f) {
    const float d = p.x[n - 1] - p.x[0];
    // A span of 10 with inter_step 0.1 gives 101.05, hence 101 points; the extra 0.05 absorbs
    // rounding in the division.
    const int32_t m = count_of(d / inter_step + 1.05f);
    if (m >= 1 && static_cast<std::size_t>(m) <= cap) {
      p.step = inter_step;
      p.num_points = static_cast<int32_t>(m);
    } else {
      p.step = d / static_cast<float>(n - 1);
      p.num_points = static_cast<int32_t>(n);
    }
    // Copies, because the loop overwrites p.y and p.sigma while splint still reads the original
    // rows.
    const std::vector<float> xs(p.x.begin(), p.x.begin() + static_cast<long>(n)),
        ys(p.y.begin(), p.y.begin() + static_cast<long>(n)), ss(p.sigma.begin(), p.sigma.begin() + static_cast<long>(n));
    std::vector<float> y2(n), s2(n);
    spline(xs, ys, static_cast<int>(n), 9.9e32f, 9.9e32f, y2);
    spline(xs, ss, static_cast<int>(n), 9.9e32f, 9.9e32f, s2);
    for (std::size_t k = 0; k < static_cast<std::size_t>(p.num_points); ++k) {
      const float xk = xs[0] + static_cast<float>(k) * p.step;
      splint(xs, ys, y2, static_cast<int>(n), xk, p.y[k]);
      float s = 0.0f;
      splint(xs, ss, s2, static_cast<int>(n), xk, s);
      // A spline through variances can dip below zero between rows.
      p.sigma[k] = std::fabs(s);
    }
    p.x_max = p.x_min + static_cast<float>(p.num_points - 1) * p.step;
  } else {
    p.num_points = static_cast<int32_t>(n);
  }
  y_limits(p);
}

// ---- powder CIF

void read_pattern_cif(int32_t unit, diffraction_pattern_type& p) {
  init_err_diffpatt();
  line_cursor c = read_all(unit);
  if (c.lines.size() < 10)
    return fail(" Number of lines too small to hold a diffraction pattern, check your CIF file!");
  for (std::string& l : c.lines)
    if (l.size() > 120) l.resize(120);
  std::size_t block = 0, probe = 0, loop = 0, npoints = 0;  // line numbers from 1, 0 when absent
  // The profile has to be in the file's first loop_; for the other names the last occurrence
  // counts.
  for (std::size_t k = 0; k < c.lines.size(); ++k) {
    const std::string& l = c.lines[k];
    if (l.find("_pd_block_id") != std::string::npos) block = k + 1;
    if (l.find("_diffrn_radiation_probe") != std::string::npos) probe = k + 1;
    if (loop == 0 && l.find("loop_") != std::string::npos) loop = k + 1;
    if (l.find("_pd_proc_number_of_points") != std::string::npos) npoints = k + 1;
  }
  if (npoints == 0) return fail(" No line with the number of points in the pattern, check your CIF file!");
  int32_t n = 0;
  const ftarget t[] = {n};
  // The name fills columns 1 to 25 and a blank follows, so the value starts in column 27.
  if (!read_free_text(substr1(c.lines[npoints - 1], 27, 120), t))
    return fail(" Error reading the number of points in the pattern, check your CIF file!");
  // One point a line; the loop may end early.
  if (!room_or_short(c, n, 1)) return fail(" Error reading the number of points in the pattern, check your CIF file!");
  p.num_points = n;
  allocate_diffraction_pattern(p);
  if (err_diffpatt) return;
  if (block) p.title = substr1(c.lines[block - 1], 13, 120);
  if (probe) p.diffraction_kind = cut(left_adjusted(substr1(c.lines[probe - 1], 24, 120)), 20);
  zero_conditions(p);
  p.scale_factor = 1.0f;
  int ix = 0, iobs = 0, icalc = 0, ibkg = 0;
  std::size_t first_data = 0;
  for (std::size_t k = 1; k <= 10 && loop && loop + k <= c.lines.size(); ++k) {
    const std::string& l = c.lines[loop + k - 1];
    const int col = static_cast<int>(k);
    if (l.find("_pd_proc_point_id") != std::string::npos) {
    } else if (l.find("_pd_proc_2theta_corrected") != std::string::npos) {
      ix = col;
      p.scatter_variable = "2theta";
      p.x_axis_label = "2theta(degrees)";
    } else if (l.find("_pd_proc_d_spacing") != std::string::npos) {
      ix = col;
      p.scatter_variable = "d-spacing";
      p.x_axis_label = "d-spacing(Angstroms)";
      p.diffraction_kind = "Neutrons (TOF)";
    } else if (l.find("_pd_proc_intensity_total") != std::string::npos) {
      iobs = col;
    } else if (l.find("_pd_calc_intensity_total") != std::string::npos) {
      icalc = col;
    } else if (l.find("_pd_proc_intensity_bkg_calc") != std::string::npos) {
      ibkg = col;
    } else if (trim_both(l).empty()) {
      first_data = loop + k + 1;
      break;
    }
  }
  if (ix == 0 || iobs == 0) return fail(" Error: experimental data are lacking, check your CIF file!");
  double chi = 0.0;
  const auto np = static_cast<std::size_t>(std::max(p.num_points, 0));
  for (std::size_t i = 0; first_data && i < np && first_data + i <= c.lines.size(); ++i) {
    std::array<float, 6> v{}, s{};
    int32_t got = 0;
    getnum_std(c.lines[first_data + i - 1], v, s, got);
    if (got < 2) break;
    // 6 lies one past both arrays and means no such column, whether the name was absent (col 0) or
    // the row is short; value() turns it into 0.
    auto at = [&](int col) { return col >= 1 && col <= got ? static_cast<std::size_t>(col - 1) : 6u; };
    auto value = [&](int col) { return at(col) < 6 ? v[at(col)] : 0.0f; };
    p.x[i] = value(ix);
    p.y[i] = value(iobs);
    const float u = at(iobs) < 6 ? s[at(iobs)] : 0.0f;
    p.sigma[i] = u * u;
    if (icalc) p.y_calc[i] = value(icalc);
    if (ibkg) p.background[i] = value(ibkg);
    // Points with almost no deviation are left out, as dividing by u would swamp the sum. With y
    // 110, y_calc 100 and u 5, r is 2 and adds 4.
    if (u > 0.001f) {
      const double r = (p.y[i] - p.y_calc[i]) / u;
      chi += r * r;
    }
  }
  // Divided by the number of points, with no allowance for refined parameters.
  const std::string gof = "  Chi2(free) = " + write_g(chi / std::max<double>(p.num_points, 1), 12, 4);
  p.title = cut(std::string(trim_right(p.title)) + " " + gof, 180);
  p.y_present = p.y_calc_present = p.background_present = true;
  if (np >= 1) {
    p.x_min = p.x[0];
    p.x_max = p.x[np - 1];
    p.step = np >= 2 ? (p.x_max - p.x_min) / static_cast<float>(np - 1) : 0.0f;
  }
  y_limits(p);
}

}  // namespace vorx
