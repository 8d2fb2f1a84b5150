// vorx/powder/pattern_readers_dispatch.cpp: opening a pattern file and
// handing it to the reader of its mode, the multi-bank ISIS files and the
// background-point files.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "vorx/powder/pattern_detail.hpp"
#include "vorx/powder/pattern_readers.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

using namespace pattern_detail;

namespace {

// A status error gives false through the error_code overload instead of an exception, and a
// directory counts as absent too.
bool exists(std::string_view name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::string(trim_right(name)), ec);
}

// The status in ios is dropped here; callers recognise a failed open by a negative unit number.
int32_t open_for_reading(std::string_view name) {
  int ios = 0;
  return open_free_unit(trim_right(name), unit_options{}, ios);
}

// The path keeps its final slash, so path and name can be joined again directly: "data/run1.dat"
// gives "data/" and "run1.dat", while a bare "run1.dat" gets the path "./".
void split_name(std::string_view name, diffraction_pattern_type& p) {
  const std::string_view n = trim_right(name);
  const std::size_t slash = n.rfind('/');
  if (slash == std::string_view::npos) {
    p.file_name = std::string(n);
    p.file_path = "./";
  } else {
    p.file_name = std::string(trim_right(n.substr(slash + 1)));
    p.file_path = std::string(n.substr(0, slash + 1));
  }
}

// The dot stays in the result and the text is upper-cased, so "scan.xrdml" becomes ".XRDML", which
// just fits the limit of six characters. A name without a dot gives an empty extension.
std::string extension_of(std::string_view name) {
  const std::string_view n = trim_right(name);
  const std::size_t dot = n.rfind('.');
  if (dot == std::string_view::npos) return {};
  return cut(u_case(n.substr(dot)), 6);
}

// An empty kind, variable or x_label leaves what the pattern already holds, which lets a reader's
// own values survive. The y label and the instrument text are overwritten on each call.
void texts(diffraction_pattern_type& p, const char* kind, const char* variable, const char* x_label, const char* tag,
           std::string_view mode) {
  if (*kind) p.diffraction_kind = kind;
  if (*variable) p.scatter_variable = variable;
  if (*x_label) p.x_axis_label = x_label;
  p.y_axis_label = "Intensity (arb. units)";
  p.instrument = cut(std::string(tag) + std::string(mode), 20);
}

// Checks both num_points and the size of x, because a reader that failed early can leave the two
// out of step. The 0 returned then stays under the 180 limit, so such a pattern is taken as
// 2theta.
float last_x(const diffraction_pattern_type& p) {
  return p.num_points >= 1 && p.x.size() >= static_cast<std::size_t>(p.num_points)
             ? p.x[static_cast<std::size_t>(p.num_points - 1)]
             : 0.0f;
}

}  // namespace

void read_pattern_one(std::string_view filename, diffraction_pattern_type& p, std::optional<std::string_view> mode_in,
                      std::string* header, bool want_sigma) {
  // The unit is opened here, lent to one reader and closed here, whatever the reader's outcome.
  // Apart from the free format, a reader's failure does not skip the labelling that follows it;
  // callers learn of it from err_diffpatt.
  init_err_diffpatt();
  const std::string name(trim_right(filename));
  if (!exists(name)) return fail(" The file " + name + " doesn't exist");
  const int32_t unit = open_for_reading(name);
  if (unit < 0) return fail(" Error opening the file: " + name);
  // Must come before the readers are chosen, since the XYSIGMA branch looks at p.file_name.
  split_name(name, p);
  // The caller's own spelling is kept for the instrument text, while the keyword compared below is
  // upper-cased and cut to 12 characters, the length of the longest one, TIMEVARIABLE.
  const std::string given = mode_in ? std::string(*mode_in) : std::string();
  std::string mode = mode_in ? cut(u_case(*mode_in), 12) : std::string("DEFAULT");
  std::string selector;
  // The character after the keyword selects the kind of TOF data: "GSASTOF2" gives the selector
  // "TOF2", and a bare "GSASTOF" gives "TOF" and a blank. The mode is then reduced to the plain
  // keyword so that the comparison below matches.
  if (mode.starts_with("GSASTOF")) {
    selector = std::string("TOF") + (mode.size() > 7 ? mode[7] : ' ');
    mode = "GSASTOF";
  }
  const char* cw = "2theta";
  const char* cw_label = "2theta(degrees)";
  auto is = [&](std::initializer_list<const char*> keys) {
    return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return mode == k; });
  };
  bool free_failed = false;
  if (is({"CIF"})) {
    read_pattern_cif(unit, p);
    // The three empty texts keep the kind, variable and x label as the CIF reader left them.
    texts(p, "", "", "", "  XY  - ", given);
    p.constant_step = false;
  } else if (is({"K7R", "P48"})) {
    read_pattern_k7r_p48(unit, p);
    texts(p, "neutrons_cw", cw, cw_label, "  3  - ", given);
    p.constant_step = true;
  } else if (is({"NLS"})) {
    read_pattern_nls(unit, p);
    texts(p, "xrays_cw", cw, cw_label, "  4  - ", given);
    p.constant_step = true;
  } else if (is({"G41"})) {
    read_pattern_g41(unit, p);
    texts(p, "neutrons_cw", cw, cw_label, "  5  - ", given);
    p.constant_step = true;
  } else if (is({"K7Q", "K8R", "3T2", "G42"})) {
    read_pattern_k7q_k8r(unit, p);
    texts(p, "neutrons_cw", cw, cw_label, "  6  - ", given);
    p.constant_step = true;
  } else if (is({"K7QOLD", "K8ROLD", "OLDK7Q", "OLDK8R"})) {
    read_pattern_k7q_k8r_old(unit, p);
    texts(p, "neutrons_cw", cw, cw_label, "  1  - ", given);
    p.constant_step = true;
  } else if (is({"DMC", "HRPT"})) {
    read_pattern_dmc(unit, p);
    texts(p, "neutrons_cw", cw, cw_label, "  8  - ", given);
    p.constant_step = true;
  } else if (is({"SOCABIM"})) {
    read_pattern_socabim(unit, p);
    texts(p, "xrays_cw", cw, cw_label, "  9  - ", given);
    p.constant_step = true;
  } else if (is({"XYSIGMA"})) {
    const std::size_t dot = p.file_name.rfind('.');
    // The match is case-sensitive. A .gr file is read as a pair distribution and keeps the kind
    // and instrument that its reader leaves.
    const bool gr = dot != std::string::npos && p.file_name.compare(dot, 3, ".gr") == 0;
    read_pattern_xysigma(unit, p, gr, header);
    if (!gr) {
      p.diffraction_kind = "unknown";
      p.instrument = cut(" 10  - " + given, 20);
    }
    // Only a blank variable is guessed. A 2theta angle cannot exceed 180 degrees, so a last x of
    // 2500 means time of flight.
    if (trim_both(p.scatter_variable).empty()) p.scatter_variable = last_x(p) > 180.0f ? "TOF" : "2theta";
  } else if (is({"GSAS"})) {
    read_pattern_gsas(unit, p);
    texts(p, "constant_wavelength", cw, cw_label, " 12  - ", given);
  } else if (is({"GSASTOF"})) {
    read_pattern_gsas(unit, p, selector);
    texts(p, "neutrons_tof", "TOF", "TOF(micro-seconds)", " 12  - ", given);
  } else if (is({"PANALYTICAL"})) {
    // The labels are set before the reader runs, unlike in the other branches, so whatever the
    // reader itself assigns has the last word.
    texts(p, "xrays_cw", cw, cw_label, " 13  - ", given);
    const std::string ext(trim_right(extension_of(name)));
    if (ext == ".CSV") read_pattern_panalytical_csv(unit, p);
    else if (ext == ".UDF") read_pattern_panalytical_udf(unit, p);
    else if (ext == ".JCP") read_pattern_panalytical_jcp(unit, p);
    else if (ext == ".XRDML") read_pattern_panalytical_xrdml(unit, p);
  } else if (is({"TIMEVARIABLE"})) {
    read_pattern_time_variable(unit, p);
    texts(p, "xrays_cw", cw, cw_label, " 11  - ", given);
  } else {
    // Reached without a mode and also with a keyword that matches nothing above. The extension
    // goes along because the free reader treats ".MDI" files differently.
    read_pattern_free(unit, p, extension_of(name));
    if (err_diffpatt) {
      free_failed = true;
    } else {
      p.diffraction_kind = "unknown";
      p.instrument = "  0  - Free format  ";
      p.constant_step = true;
      if (trim_both(p.y_axis_label).empty()) p.y_axis_label = "Intensity (arb. units)";
      if (trim_both(p.x_axis_label).empty()) {
        // The variable the file named is kept; only a file naming none has
        // it guessed from its last x.
        const std::string variable(trim_both(p.scatter_variable));
        if (variable.empty()) p.scatter_variable = last_x(p) > 180.0f ? "TOF" : "2theta";
        // Any variable beginning with TOF gets the time label, but 2theta must match in full;
        // other names serve as their own label.
        const std::string kept = u_case(trim_both(p.scatter_variable));
        if (kept.rfind("TOF", 0) == 0) p.x_axis_label = "TOF(micro-seconds)";
        else if (kept == "2THETA") p.x_axis_label = "2theta(degrees)";
        else p.x_axis_label = cut(trim_both(p.scatter_variable), 40);
      } else if (trim_both(p.scatter_variable).empty()) {
        p.scatter_variable = "2theta";
      }
    }
  }
  const int closed = close_unit(unit);
  // This return waits until after the close so that a failed free-format read still releases its
  // unit.
  if (free_failed) return;
  if (want_sigma && !p.sigma.empty()) {
    // The readers store variances, so 400 becomes 20 here. The flag has to change together with
    // the values, or later code would take the roots for variances.
    for (float& s : p.sigma) s = std::sqrt(s);
    p.sigma_is_variance = false;
  }
  if (closed != 0) fail(" Problems closing the data file: " + name);
}

// ---- several banks

void read_pattern_isis_m(int32_t unit, std::span<diffraction_pattern_type> patterns, int32_t& count) {
  init_err_diffpatt();
  // Used as the intensity scale unless a header line holding fac_y gives another one.
  float factor = 1000.0f;
  bool ralf = false;
  line_cursor c = read_all(unit);
  std::vector<int32_t> bank_lines;
  bool any_bank = false;
  // First pass, over the stored lines and without moving the cursor: it counts the lines below
  // each BANK header. BANK, three lines, BANK, two lines gives {3, 2}. Blank and comment lines are
  // included, so a count is an upper bound on the points of its bank.
  for (const std::string& raw : c.lines) {
    const std::string l = left_adjusted(raw.substr(0, std::min<std::size_t>(120, raw.size())));
    if (l.starts_with("BANK")) {
      bank_lines.push_back(0);
      any_bank = true;
    } else if (any_bank) {
      ++bank_lines.back();
    }
  }
  for (diffraction_pattern_type& p : patterns) {
    p.constant_step = false;
    zero_conditions(p);
  }
  const auto banks = static_cast<int32_t>(bank_lines.size());
  // On input count is the room the caller claims, and it must also fit the span. With a count of 4
  // and a file of two banks the call goes on and returns 2; a file of five banks is refused.
  if (count <= 0 || banks > count || banks == 0 || static_cast<std::size_t>(count) > patterns.size())
    return fail(" Error in Intensity file, wrong number of patterns !");
  count = banks;
  for (int32_t k = 0; k < banks; ++k) allocate_diffraction_pattern(patterns[static_cast<std::size_t>(k)], bank_lines[static_cast<std::size_t>(k)]);
  std::string line;
  bool header_done = false;
  // Second pass, up to the first BANK header, which it consumes. The data loop below therefore
  // starts on the first data line of bank one.
  for (bool first = true; c.next(line, 120); first = false) {
    if (first) patterns[0].title = std::string(trim_right(line));
    if (line.starts_with("BANK")) {
      ralf = line.find("RALF") != std::string::npos;
      header_done = true;
      break;
    }
    if (std::size_t at = line.find("fac_y"); at != std::string::npos) {
      // f starts at the current factor and is copied back only after a successful read, so an
      // unreadable value leaves the scale alone.
      float f = factor;
      if (read_free_text(line.substr(at + 5), f)) factor = f;
    }
  }
  if (!header_done) return fail(" Error in Intensity file, wrong number of patterns !");
  for (int32_t k = 0; k < banks; ++k) {
    diffraction_pattern_type& p = patterns[static_cast<std::size_t>(k)];
    p.title = patterns[0].title;
    const std::size_t cap = p.y.size();
    std::size_t j = 0;
    double variances = 0.0, steps = 0.0;
    bool first_line = true;
    // The bound is inclusive to allow one line more than the bank holds: that extra read takes the
    // next bank's header and ends the loop, leaving the cursor on the next bank's data.
    for (int32_t lines = 0; lines <= bank_lines[static_cast<std::size_t>(k)]; ++lines) {
      if (!c.next(line, 132)) break;
      if (line.starts_with("!") || line.starts_with("#")) continue;
      // A bank ended by a blank line leaves the next bank's header unread:
      // it opens this bank rather than closing it empty.
      if (line.starts_with("BANK") && first_line && k > 0) {
        first_line = false;
        // Cancels the loop's increment, because the header was not included in bank_lines.
        --lines;
        continue;
      }
      first_line = false;
      if (line.starts_with("BANK")) break;
      if (ralf && trim_both(line).empty()) break;
      float x = 0, y = 0, s = 0;
      const ftarget t[] = {x, y, s};
      if (!read_free_text(line, t) || trim_both(line).empty())
        return fail(" Error reading an ISIS profile DATA file");
      // A row of near-zero values ends the bank. The next header is then still unread and is
      // handled by the check at the top of the next bank.
      if (std::fabs(x) < 0.1f && y < 0.1f && s < 0.1f) break;
      if (j >= cap) break;
      p.x[j] = x;
      p.y[j] = y * factor;
      // The sigma is scaled like the intensity and then squared: 0.02 with a factor of 1000 gives
      // 400. A variance under 0.1 is replaced, but the sum takes the value before that, so a file
      // without real sigmas can still be recognised below.
      float v = (s * factor) * (s * factor);
      variances += v;
      if (v < 0.1f) v = factor;
      p.sigma[j] = v;
      if (j > 0) steps += p.x[j] - p.x[j - 1];
      ++j;
    }
    std::size_t n = j;
    if (n == 0) {
      p.num_points = 0;  // nothing read: no limits to take from the arrays
      continue;
    }
    if (ralf) {
      // Turns counts per channel into counts per unit of x: 500 counts over a width of 10 become
      // 50, and a variance of 400 becomes 4. The width needs the following x, so the last point
      // has none and is dropped.
      for (std::size_t i = 0; i + 1 < n; ++i) {
        const float w = p.x[i + 1] - p.x[i];
        p.y[i] /= w;
        p.sigma[i] /= w * w;
      }
      n -= 1;
    }
    p.num_points = static_cast<int32_t>(n);
    if (n == 0) continue;
    p.x_min = p.x[0];
    p.x_max = p.x[n - 1];
    p.step = n >= 2 ? static_cast<float>(steps) / static_cast<float>(n - 1) : 0.0f;
    // With practically no variance in the whole bank the sigma column carries no information, so
    // counting statistics stand in: the variance is the size of the intensity.
    if (variances < 0.1)
      for (std::size_t i = 0; i < n; ++i) p.sigma[i] = std::fabs(p.y[i]);
    y_limits(p);
  }
}

void read_pattern_mult(std::string_view filename, std::span<diffraction_pattern_type> patterns, int32_t& count,
                       std::optional<std::string_view> mode) {
  init_err_diffpatt();
  const std::string name(trim_right(filename));
  if (!exists(name)) return fail(" The file " + name + " doesn't exist");
  const int32_t unit = open_for_reading(name);
  if (unit < 0) return fail(" Error opening the file " + name);
  // All patterns of the span get the file name, including those beyond the banks found.
  for (diffraction_pattern_type& p : patterns) split_name(name, p);
  const std::string m = mode ? std::string(trim_right(u_case(*mode))) : std::string();
  if (m == "ISIS") {
    read_pattern_isis_m(unit, patterns, count);
    for (diffraction_pattern_type& p : patterns) {
      p.diffraction_kind = "neutrons_tof";
      p.scatter_variable = "TOF";
      p.x_axis_label = "TOF (micro-seconds)";
      p.y_axis_label = "Intensity (arb. units)";
      // Dereferencing mode is valid here because m can equal "ISIS" only when a mode was given.
      p.instrument = cut(" 14  - " + std::string(*mode), 20);
    }
  } else if (mode && m != "XYSIGMA" && m != "GSAS") {
    fail("Invalid Mode");
  }
  if (close_unit(unit) != 0) fail(" Problems closing data file");
}

// ---- background points

void read_background_file(std::string_view filename, std::string_view mode, diffraction_pattern_type& p) {
  init_err_diffpatt();
  const std::string name(trim_right(filename));
  if (!exists(name)) return fail(" The file " + name + " doesn't exist");
  const int32_t unit = open_for_reading(name);
  if (unit < 0) return fail(" Error opening the file: " + name);
  // Releases the unit on the early returns below. The last statement takes it back from the guard
  // so that a failed close can be reported.
  unit_guard guard(unit);
  line_cursor c = read_all(unit);
  std::size_t n = 0;
  for (const std::string& l : c.lines)
    if (!trim_both(l).empty() && l.find('!') == std::string::npos && l.find('#') == std::string::npos) ++n;
  std::vector<float> pos(n + 1), val(n + 1);
  std::size_t i = 0;
  std::string line;
  while (i < n && c.next(line, 132)) {
    const std::string l = left_adjusted(line);
    if (l.empty() || l[0] == '!' || l[0] == '#') continue;
    const ftarget t[] = {pos[i], val[i]};
    if (!read_free_text(l, t)) return fail(" Error reading background file!");
    ++i;
  }
  // From here on n is the number of lines really read, which may be below the count used for
  // sizing.
  n = i;
  const std::string m(trim_right(u_case(mode)));
  if (m == "POL") {
    // The background is sized from num_points and evaluated at p.x, so the pattern must be loaded
    // first.
    p.background.assign(static_cast<std::size_t>(std::max(p.num_points, 0)), 0.0f);
    for (std::size_t j = 0; j < p.background.size() && j < p.x.size(); ++j) {
      // Maps 0 to 100 onto -1 to 1, with 50 at zero.
      const float t = p.x[j] / 50.0f - 1.0f;
      float term = 1.0f, s = 0.0f;
      // The first column holds the coefficients, lowest power first, and term carries the running
      // power of t. For coefficients 2 and 3 at x = 75, t is 0.5 and the background 2 + 1.5 = 3.5.
      for (std::size_t k = 0; k < n; ++k, term *= t) s += pos[k] * term;
      p.background[j] = s;
    }
  } else if (m == "INT") {
    if (n == 0) return;  // no point to draw a background through
    // Positions must not decrease before they go to the interpolation; equal neighbours pass.
    for (std::size_t k = 1; k < n; ++k)
      if (pos[k] < pos[k - 1]) return fail(" Error reading background file!");
    set_background_inter(p, val, pos, static_cast<int32_t>(n));
  } else {
    return fail(" Not a valid mode");
  }
  if (close_unit(guard.release()) != 0) fail(" Problems closing data file");
}

}  // namespace vorx
