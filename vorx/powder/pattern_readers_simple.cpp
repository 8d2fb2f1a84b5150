// vorx/powder/pattern_readers_simple.cpp: the constant-step layouts: free
// format, the old K7Q/K8R, DMC/HRPT and NLS layouts, the time-variable step
// scan and the counter formats of K7R/P48, G41 and K7Q/K8R.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "vorx/powder/pattern_detail.hpp"
#include "vorx/powder/pattern_readers.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

using namespace pattern_detail;

namespace {

const char* instr_message = " Error in Intensity file, check your instr parameter!";
// Differs from the message above only by a doubled blank, which matters to anything comparing the
// text.
const char* instr_message_2 = " Error in  Intensity file, check your instr parameter!";
const char* points_message = " Error in Intensity file, Number of points negative or zero!";

// The text after a keyword, starting `skip` characters after it, left-adjusted.
std::string after(std::string_view line, std::size_t at, std::size_t key_len, std::size_t skip = 0) {
  // For "# Legend_X Angle" the key is found at 2, so a length of 8 and a skip of 1 give 11, the
  // first letter of the label. A key that ends the line gives an empty text.
  std::size_t from = at + key_len + skip;
  return from < line.size() ? left_adjusted(trim_right(line.substr(from))) : std::string();
}

// Start, step and end of a scan in free format.
bool three_reals(line_cursor& c, float& a, float& b, float& d) {
  const ftarget t[] = {a, b, d};
  return read_free(c, t);
}

// Points as pairs of a counter number (2 columns) and an intensity (w
// columns), ten pairs a line.
bool counter_pairs(line_cursor& c, std::size_t w, int32_t n, std::vector<int32_t>& counters, std::vector<float>& y,
                   const std::function<bool(const std::string&, int32_t first)>& stop = {}) {
  std::string line;
  // A last line may hold fewer pairs: 23 points take three lines, the third with three pairs. Both
  // vectors must already have room for n entries.
  for (int32_t i = 0; i < n; i += 10) {
    if (!c.next(line)) return false;
    for (int32_t k = 0; k < 10 && i + k < n; ++k) {
      // Columns count from 1. With w = 6 a pair is 8 wide, so the second counter is in columns
      // 9-10 and its intensity in 11-16.
      const std::size_t col = 1 + static_cast<std::size_t>(k) * (2 + w);
      int32_t counter = 0;
      float v = 0.0f;
      if (!field_int(line, col, 2, counter) || !field_real(line, col + 2, w, 0, v)) return false;
      counters[static_cast<std::size_t>(i + k)] = counter;
      y[static_cast<std::size_t>(i + k)] = v;
    }
    // Stopping early still counts as success; entries past the current line keep their previous
    // values.
    if (stop && stop(line, i)) break;
  }
  return true;
}

}  // namespace

// ---- free format

void read_pattern_free(int32_t unit, diffraction_pattern_type& p, std::string_view extension) {
  // The header loop runs until a line gives the scan range, in one of three forms: a BANK line,
  // the second line of an MDI file, or a line starting with three numbers. The intensities follow
  // from the cursor's next line in free format.
  init_err_diffpatt();
  line_cursor c = read_all(unit);
  // Clears what an earlier read may have left in the pattern, as not every file states these
  // values.
  p.x_min = p.x_max = p.step = p.scale_factor = p.monitor = p.sample_temperature = p.setpoint_temperature = 0.0f;
  p.scatter_variable = "2theta";
  const bool mdi = trim_right(extension) == ".MDI";
  bool title_set = false;
  int32_t header_lines = 0;
  std::string raw;
  auto tsamp = [&](const std::string& l) {
    if (std::size_t at = l.find("TSAMP"); at != std::string::npos) {
      float t = 0.0f;
      p.sample_temperature = read_free_text(l.substr(at + 5), t) ? t : 0.0f;
    }
  };
  while (true) {
    if (!c.next(raw, 180)) return fail(" End of file *.dat");
    const std::string l = left_adjusted(raw);
    // Lines marked as comments can carry labels, variable, temperature and title, and they do not
    // count toward the limit on header lines.
    if (!l.empty() && (l[0] == '!' || l[0] == '#')) {
      if (std::size_t at = l.find("Legend_X"); at != std::string::npos) p.x_axis_label = cut(after(l, at, 8, 1), 40);
      if (std::size_t at = l.find("Legend_Y"); at != std::string::npos) p.y_axis_label = cut(after(l, at, 8, 1), 40);
      if (std::size_t at = l.find("Scattering variable:"); at != std::string::npos)
        p.scatter_variable = cut(after(l, at, 20), 20);
      tsamp(l);
      for (std::string_view key : {"TITLE", "Title:"})
        if (std::size_t at = l.find(key); at != std::string::npos) {
          // Skips the key and one separator character. A later title line replaces an earlier one.
          std::size_t from = at + key.size() + 1;
          p.title = from < l.size() ? std::string(trim_right(std::string_view(l).substr(from))) : std::string();
          title_set = true;
        }
      continue;
    }
    if (l.starts_with("BANK")) {
      float bank = 0, xmin = 0, step = 0;
      int32_t n = 0;
      // The bank number and point count come from columns 5-41, the start and step from 47-90; the
      // bank number is read only to get past it.
      const ftarget t1[] = {bank, n}, t2[] = {xmin, step};
      if (!read_free_text(substr1(l, 5, 41), t1) || !read_free_text(substr1(l, 47, 90), t2))
        return fail(" Error in Intensity file, Problems reading 2Theta_ini, Step, 2Theta_end !");
      p.num_points = n;
      p.x_min = xmin;
      p.step = step;
      // This form gives no end, so it is derived: 101 points from 10 in steps of 0.1 end at 20.
      // The subtraction is done in 64 bits so that an extreme count cannot overflow before the
      // range check below.
      p.x_max = p.x_min + static_cast<float>(int64_t{p.num_points} - 1) * p.step;
      break;
    }
    if (mdi) {
      // In an MDI file the first line that is not a comment is the title, unless a comment line
      // already gave one; the next holds the range.
      if (!title_set) {
        p.title = std::string(trim_right(l));
        title_set = true;
        continue;
      }
      std::array<std::string, 10> words;
      int32_t nw = 0;
      getword(l, words, nw, 20);
      std::array<float, 3> v{};
      std::array<int32_t, 3> iv{};
      int32_t got = 0;
      // The start, step and end are the first, second and sixth words of the line.
      getnum(words[0] + " " + words[1] + " " + words[5], v, iv, got);
      // The step is tested for zero here because the point count divides by it.
      if (got != 3 || v[1] == 0.0f)
        return fail(" Error in Intensity file, Problems reading 2Theta_ini, Step, 2Theta_end !");
      p.x_min = v[0];
      p.step = v[1];
      p.x_max = v[2];
      p.num_points = count_of((p.x_max - p.x_min) / p.step + 1.0f, true);
      break;
    }
    std::array<std::string, 10> words;
    int32_t nw = 0;
    getword(l, words, nw, 20);
    if (nw >= 3) {
      std::array<float, 3> v{};
      std::array<int32_t, 3> iv{};
      int32_t got = 0;
      getnum(words[0] + " " + words[1] + " " + words[2], v, iv, got);
      // All three leading words must be numbers; otherwise the line is ordinary header text and is
      // handled below.
      if (got == 3) {
        p.x_min = v[0];
        p.step = v[1];
        p.x_max = v[2];
        // Rejects negative steps as well as zero, before the division. A scan from 10 to 20 in
        // steps of 0.1 has 100 intervals and so 101 points.
        if (p.step <= 1.0e-6f) return fail(" Error in Intensity file, Step value was zero!");
        p.num_points = count_of((p.x_max - p.x_min) / p.step + 1.0f, true);
        if (!title_set) {
          // Without an earlier title, any text behind the third number of the range line becomes
          // the title.
          std::size_t at = l.find(words[2]);
          if (at != std::string::npos && at + words[2].size() < len_trim(l))
            p.title = std::string(trim_right(std::string_view(l).substr(at + words[2].size())));
        }
        break;
      }
      tsamp(l);
    }
    // Seven header lines are accepted, the title line among them, and an eighth fails. This keeps
    // a file of another layout from being searched to its end for a range.
    if (header_lines >= 7) return fail(" Error on Intensity file, Number of Comment lines was exceeded ( > 7) !");
    if (!title_set) {
      p.title = std::string(trim_right(l));
      title_set = true;
    }
    ++header_lines;
  }
  // At least 11 points are required. The two comparisons also refuse a range whose numbers stand
  // in another order, such as a step larger than the end.
  if (p.num_points <= 10 || p.x_min > p.x_max || p.step > p.x_max)
    return fail(" Error in Intensity file, Problems reading 2Theta_ini, Step, 2Theta_end !");
  // Checked before allocating, so that a wrong range cannot reserve arrays for points the file
  // does not hold.
  if (!free_room_for(c, p.num_points)) return fail(" Error in Intensity file, Number of intensities values is wrong!!");
  allocate_diffraction_pattern(p);
  if (!read_free(c, std::span<float>(p.y)))
    return fail(" Error in Intensity file, Number of intensities values is wrong!!");
  constant_x(p);
  // Counting statistics: the variance of a count equals the count.
  p.sigma = p.y;
  y_limits(p);
  // Applies only while the variable is still 2theta; another name given by the file is kept even
  // when x goes past 180.
  if (p.scatter_variable == "2theta" && p.x_max > 180.0f) p.scatter_variable = "TOF";
}

// ---- old instrument layouts

void read_pattern_k7q_k8r_old(int32_t unit, diffraction_pattern_type& p) {
  init_err_diffpatt();
  line_cursor c = read_all(unit);
  if (!three_reals(c, p.x_min, p.step, p.x_max)) return fail(instr_message);
  p.title = " No title: data format -> old K7Q";
  zero_conditions(p);
  // The 1 adds the point at the start of the first interval, and the .5 leaves room for a quotient
  // that comes out slightly low. A zero step gives no points and fails on the next line.
  p.num_points = p.step != 0.0f ? count_of((p.x_max - p.x_min) / p.step + 1.5f) : 0;
  if (p.num_points <= 0) return fail(points_message);
  if (!room_for(c, p.num_points, 10)) return fail(instr_message);
  allocate_diffraction_pattern(p);
  std::vector<int32_t> counters(p.y.size());
  if (!counter_pairs(c, 6, p.num_points, counters, p.y)) return fail(instr_message);
  // Each intensity is a mean over its counters, so its variance shrinks by their number: 400 from
  // four counters gives 100. A counter number of zero is taken as one to avoid dividing by it.
  for (std::size_t i = 0; i < p.y.size(); ++i) p.sigma[i] = std::fabs(p.y[i]) / static_cast<float>(counters[i] == 0 ? 1 : counters[i]);
  constant_x(p);
  y_limits(p);
}

void read_pattern_dmc(int32_t unit, diffraction_pattern_type& p) {
  init_err_diffpatt();
  line_cursor c = read_all(unit);
  std::string line;
  if (!c.next(line, 180)) return fail(" Error in Intensity file (first line), check your instr parameter!");
  p.title = std::string(trim_right(line));
  zero_conditions(p);
  // The second header line has to be present, but its content is not used.
  if (!c.next(line)) return fail(" Error in Intensity file (second line), check your instr parameter!");
  if (!three_reals(c, p.x_min, p.step, p.x_max))
    return fail(" Error reading 2theta_min,step,2theta_max (third line), check your instr parameter!");
  p.num_points = p.step != 0.0f ? count_of((p.x_max - p.x_min) / p.step + 1.005f) : 0;
  // Refuses scans of fewer than 20 points, which includes the zero that a step of 0 produces.
  if (p.num_points < 20) return fail(" Number of points too low! check your instr parameter!");
  // The intensity block may end early: a range over a tiny step must still
  // not size the arrays at gigabytes.
  if (!room_or_short(c, p.num_points, 10))
    return fail(" Error in Intensity file (intensities), check your instr parameter!");
  allocate_diffraction_pattern(p);
  // Returns false only for an unreadable field. Running out of lines returns true with ended set,
  // so each caller decides whether a short block is acceptable. Fields are eight columns wide: the
  // second starts in column 9.
  auto ten_per_line = [&](std::vector<float>& dst, std::size_t count, bool& ended) {
    ended = false;
    for (std::size_t i = 0; i < count; i += 10) {
      if (!c.next(line)) {
        ended = true;
        return true;
      }
      for (std::size_t k = 0; k < 10 && i + k < count; ++k)
        if (!field_real(line, 1 + 8 * k, 8, 0, dst[i + k])) return false;
    }
    return true;
  };
  bool ended = false;
  // A block that stops early is accepted here, as ended is not tested; the sigma block below must
  // be complete.
  if (!ten_per_line(p.y, p.y.size(), ended))
    return fail(" Error in Intensity file (intensities), check your instr parameter!");
  // Sigmas follow when one more full line of numbers does.
  bool have_sigmas = false;
  // Looks ahead one line: ten readable fields mean that sigmas follow. The cursor then steps back,
  // so that the same line is read again as the first sigma line.
  if (c.next(line)) {
    have_sigmas = true;
    for (std::size_t k = 0; k < 10 && have_sigmas; ++k) {
      float v = 0;
      have_sigmas = field_real(line, 1 + 8 * k, 8, 0, v);
    }
    c.back();
  }
  if (have_sigmas) {
    if (!ten_per_line(p.sigma, p.sigma.size(), ended) || ended)
      return fail(" Error in Intensity file (sigmas), check your instr parameter!");
  } else {
    // The root is taken because the loop below squares both kinds of sigma. An intensity of 400
    // goes through 20 and back to a variance of 400.
    for (std::size_t i = 0; i < p.y.size(); ++i) p.sigma[i] = std::sqrt(p.y[i]);
  }
  for (float& s : p.sigma) s = s * s;
  constant_x(p);
  y_limits(p);
}

void read_pattern_nls(int32_t unit, diffraction_pattern_type& p) {
  init_err_diffpatt();
  zero_conditions(p);
  line_cursor c = read_all(unit);
  const char* range_message = " Error in  Intensity file, check your instr parameter!";
  std::string line;
  if (!c.next(line, 132)) return fail(range_message);
  line = left_adjusted(line);
  p.title = std::string(trim_right(line));
  // The first line is the title whether or not it starts with '!'. Marked lines are then passed
  // over, and the first unmarked one, possibly the title line itself, must hold start, step and
  // end.
  while (!line.empty() && line[0] == '!') {
    if (!c.next(line, 132)) return fail(range_message);
    line = left_adjusted(line);
  }
  const ftarget t[] = {p.x_min, p.step, p.x_max};
  if (!read_free_text(line, t)) return fail(range_message);
  p.num_points = p.step != 0.0f ? count_of((p.x_max - p.x_min) / p.step + 1.5f) : 0;
  if (p.num_points <= 0) return fail(points_message);
  // Ten points take two lines.
  if (!room_for(c, p.num_points, 5)) return fail(" Error in (NLS) Intensity file, check your instr parameter!1");
  allocate_diffraction_pattern(p);
  // Pairs of lines: ten intensities, then their ten sigmas; the last pair
  // holds what is left.
  const std::size_t n = p.y.size();
  // Both lines of a pair use the same layout of eight-column fields. With 23 points the third pair
  // has three fields on each line.
  for (std::size_t k = 0; k < n; k += 10) {
    if (!c.next(line)) return fail(" Error in (NLS) Intensity file, check your instr parameter!1");
    for (std::size_t j = 0; j < 10 && k + j < n; ++j)
      if (!field_real(line, 1 + 8 * j, 8, 0, p.y[k + j]))
        return fail(" Error in (NLS) Intensity file, check your instr parameter!1");
    if (!c.next(line)) return fail(" Error in (NLS) Intensity file, check your instr parameter!2");
    for (std::size_t j = 0; j < 10 && k + j < n; ++j)
      if (!field_real(line, 1 + 8 * j, 8, 0, p.sigma[k + j]))
        return fail(" Error in (NLS) Intensity file, check your instr parameter!2");
  }
  constant_x(p);
  p.sigma[0] = p.sigma[0] * p.sigma[0];
  for (std::size_t i = 1; i < n; ++i) {
    // A sigma this small means no usable error; 1 is put in before squaring so that the variance
    // does not come out near zero.
    if (p.sigma[i] < 1.0e-5f) p.sigma[i] = 1.0f;
    p.sigma[i] = p.sigma[i] * p.sigma[i];
  }
  y_limits(p);
}

void read_pattern_time_variable(int32_t unit, diffraction_pattern_type& p) {
  init_err_diffpatt();
  zero_conditions(p);
  line_cursor c = read_all(unit);
  std::string line;
  if (!c.next(line, 180)) return fail(instr_message_2);
  p.title = std::string(trim_right(line));
  // Three lines after the title are passed over, but a file too short to have them fails.
  for (int k = 0; k < 3; ++k)
    if (!c.next(line)) return fail(instr_message_2);
  if (!three_reals(c, p.x_min, p.step, p.x_max)) return fail(instr_message_2);
  p.num_points = p.step != 0.0f ? count_of((p.x_max - p.x_min) / p.step + 1.5f) : 0;
  if (p.num_points <= 0 || !room_for(c, p.num_points, 5)) return fail(instr_message_2);
  allocate_diffraction_pattern(p);
  const std::size_t n = p.y.size();
  std::vector<float> t(n);
  for (std::size_t i = 0; i < n; i += 5) {
    if (!c.next(line)) return fail(instr_message_2);
    // Each point takes 16 columns, six for its counting time and ten for its intensity, so the
    // second time starts in column 17 and the second intensity in column 23.
    for (std::size_t k = 0; k < 5 && i + k < n; ++k)
      if (!field_real(line, 1 + 16 * k, 6, 0, t[i + k]) || !field_real(line, 7 + 16 * k, 10, 0, p.y[i + k]))
        return fail(instr_message_2);
  }
  double total = 0.0;
  float sum = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    // The times are checked here because the normalisation below divides by them; one time near
    // zero rejects the whole file.
    if (t[i] < 1.0e-6f) return fail(" Zero time in *.DAT ");
    p.x[i] = p.x_min + static_cast<float>(i) * p.step;
    sum += t[i];
  }
  total = sum;
  const float tau = static_cast<float>(total) / static_cast<float>(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Brings each point to the mean counting time. With times 1 and 3 the mean is 2, so 100 and
    // 300 counts both become 200. The variance is set to the scaled intensity.
    p.y[i] = p.y[i] * tau / t[i];
    p.sigma[i] = p.y[i];
  }
  y_limits(p);
}

// ---- counter formats

void read_pattern_k7r_p48(int32_t unit, diffraction_pattern_type& p) {
  init_err_diffpatt();
  line_cursor c = read_all(unit);
  std::string l1, l2, l3, l4, l5;
  if (!c.next(l1, 180) || !c.next(l2, 180) || !c.next(l3, 180)) return fail(instr_message_2);
  // The first line is read but not kept; the title joins the second and third.
  p.title = std::string(trim_right(l2)) + " " + std::string(trim_right(l3));
  if (!c.next(l4)) return fail(instr_message);
  // Takes the field in columns 95-103, which must be readable although its value is not used.
  float unused = 0;
  if (!field_real(l4, 1, 13, 0, p.monitor) || !field_real(l4, 24, 8, 3, p.x_min) ||
      !field_real(l4, 77, 9, 3, p.step) || !field_real(l4, 86, 9, 3, p.setpoint_temperature) ||
      !field_real(l4, 95, 9, 3, unused) || !field_real(l4, 104, 9, 3, p.sample_temperature))
    return fail(instr_message);
  if (!c.next(l5) || !field_int(l5, 1, 4, p.num_points)) return fail(instr_message);
  if (p.num_points <= 0) return fail(points_message);
  // The count comes from a field of four columns, so it cannot exceed 9999 and the arrays stay
  // small without a check against the file's length.
  allocate_diffraction_pattern(p);
  std::vector<int32_t> counters(p.y.size());
  if (!counter_pairs(c, 8, p.num_points, counters, p.y)) return fail(instr_message_2);
  // The file states no end angle, so it follows from the start, the step and the count.
  p.x_max = p.x_min + static_cast<float>(p.num_points - 1) * p.step;
  // The control program always writes an end mark after the data.
  std::string rest;
  bool more = false;
  // Blank lines do not count as the mark. A file that stops right after its last intensity is
  // therefore refused as incomplete.
  while (c.next(rest))
    if (!trim_both(rest).empty()) {
      more = true;
      break;
    }
  if (!more) return fail(instr_message);
  // The variance of a mean over the counters, with numbers below one, negative ones included,
  // taken as one.
  for (std::size_t i = 0; i < p.y.size(); ++i)
    p.sigma[i] = std::fabs(p.y[i]) / static_cast<float>(counters[i] < 1 ? 1 : counters[i]);
  constant_x(p);
  y_limits(p);
}

void read_pattern_g41(int32_t unit, diffraction_pattern_type& p) {
  init_err_diffpatt();
  line_cursor c = read_all(unit);
  std::string line;
  if (!c.next(line, 180)) return fail(instr_message);
  p.title = std::string(trim_right(line));
  // Two lines after the title are passed over, and then any number of lines starting with '!'
  // before the parameters.
  if (!c.next(line) || !c.next(line)) return fail(instr_message);
  do {
    if (!c.next(line)) return fail(instr_message);
    line = left_adjusted(line);
  } while (!line.empty() && line[0] == '!');
  int32_t flag = 0;
  float monitor = 0, norm = 0;
  // The order of the targets is the order of the numbers on the line. The point count is taken
  // from here and not worked out from the range read further down.
  const ftarget params[] = {p.num_points, p.sample_temperature, p.setpoint_temperature, flag, monitor, norm};
  if (!read_free_text(line, params)) return fail(instr_message);
  p.monitor = monitor;
  if (p.num_points <= 0) return fail(points_message);
  if (!free_room_for(c, p.num_points)) return fail(instr_message);
  allocate_diffraction_pattern(p);
  // The range must be read before the intensities, as both come from the same cursor in free
  // format.
  if (!three_reals(c, p.x_min, p.step, p.x_max) || !read_free(c, std::span<float>(p.y))) return fail(instr_message);
  // A nonzero flag says that the file has its own sigmas after the intensities.
  if (flag != 0) {
    if (!read_free(c, std::span<float>(p.sigma))) return fail(instr_message);
    // Sigmas become variances, and a variance under 1.0e-6 becomes 1: a sigma of 0.0005 squares to
    // 2.5e-7 and is replaced.
    for (float& s : p.sigma) s = s * s < 1.0e-6f ? 1.0f : s * s;
  } else {
    // If y is a raw count multiplied by f, the count is y / f and the variance of y is f * f * y /
    // f = f * y. A monitor of 2000 against a norm of 1000 turns an intensity of 50 into a variance
    // of 100. Unless both values exceed 1 the factor is 1, which also avoids a division by zero.
    const float f = monitor > 1.0f && norm > 1.0f ? monitor / norm : 1.0f;
    for (std::size_t i = 0; i < p.y.size(); ++i) p.sigma[i] = f * p.y[i];
  }
  constant_x(p);
  y_limits(p);
}

void read_pattern_k7q_k8r(int32_t unit, diffraction_pattern_type& p) {
  init_err_diffpatt();
  line_cursor c = read_all(unit);
  std::string l1, l2, l3, l4;
  if (!c.next(l1, 180)) return fail(instr_message);
  p.title = std::string(trim_right(l1));
  zero_conditions(p);
  float a = 0, b = 0;
  if (!c.next(l2) || !field_real(l2, 17, 8, 3, p.step) || !c.next(l3) || !field_real(l3, 1, 8, 3, p.x_min) ||
      !c.next(l4) || !field_real(l4, 1, 8, 0, a) || !field_real(l4, 9, 8, 0, b))
    return fail(instr_message);
  p.monitor = a;
  // The same monitor scaling as in the G41 layout, but here only the divisor is tested; below 1
  // the factor stays 1.
  const float f = b >= 1.0f ? a / b : 1.0f;
  // The number of lines that would cover 180 degrees at ten points a line: a step of 0.1 gives 180
  // lines, or 1800 points.
  const long m = p.step > 0.0f ? count_of(18.0f / p.step, true) : 0;
  // The upper limit keeps 10 * m at no more than 1000000000, which fits the 32-bit point count set
  // below.
  if (m <= 0 || m > 100000000) return fail(points_message);
  // The scan may stop at its end mark well before the m lines.
  if (!room_or_short(c, 10 * int64_t{m}, 10)) return fail(instr_message);
  p.num_points = static_cast<int32_t>(10 * m);
  allocate_diffraction_pattern(p);
  std::vector<int32_t> counters(p.y.size());
  long lines = 0;
  bool ended = false;
  std::string line;
  for (long k = 0; k < m; ++k) {
    if (!c.next(line)) return fail(instr_message);
    for (int32_t j = 0; j < 10; ++j) {
      const std::size_t col = 1 + static_cast<std::size_t>(j) * 8, at = static_cast<std::size_t>(k * 10 + j);
      if (!field_int(line, col, 2, counters[at]) || !field_real(line, col + 2, 6, 0, p.y[at])) return fail(instr_message);
    }
    // An intensity of -1000 in the first field is the end mark. It is compared with a tolerance
    // because the value is a float, and its line is not added to lines.
    if (std::fabs(p.y[static_cast<std::size_t>(k * 10)] + 1000.0f) < 0.001f) {
      ended = true;
      break;
    }
    ++lines;
  }
  (void)ended;
  // The line before the end mark holds no points of the scan.
  p.num_points = static_cast<int32_t>(std::max(10 * lines - 10, 0L));
  p.x_max = p.x_min + static_cast<float>(p.num_points - 1) * p.step;
  // The arrays keep the size allocated for the full range, so the variances are worked out only up
  // to the points that count.
  const auto n = static_cast<std::size_t>(p.num_points);
  for (std::size_t i = 0; i < n; ++i)
    p.sigma[i] = f * std::fabs(p.y[i]) / static_cast<float>(counters[i] == 0 ? 1 : counters[i]);
  constant_x(p);
  y_limits(p);
}

}  // namespace vorx
