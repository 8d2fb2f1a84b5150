// Detector offsets: the offsets record and its file (.corr), the corrected
// copy of an instrument, and the two distortion corrections of a calculated
// spot position (MOSFLM-type tilt/twist/bulge/cross and Chebyshev series).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "laue/geometry/laue_instrument.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

using vorx::put_line;

float& instrument_offsets_type::operator()(int k) {
  switch (k) {
    case 1: return dist;
    case 2: return tilt_x;
    case 3: return tilt_y;
    case 4: return tilt_z;
    case 5: return gamma_c;
    case 6: return nu_c;
    case 7: return rod_x;
    case 8: return rod_y;
    case 9: return rod_z;
    case 10: return orig_x;
    case 11: return orig_z;
    case 12: return spindle;
    case 13: case 14: case 15: return cell[static_cast<std::size_t>(k - 13)];
    case 16: case 17: case 18: return cell_angles[static_cast<std::size_t>(k - 16)];
    case 19: case 20: case 21: return orient[static_cast<std::size_t>(k - 19)];
    case 22: return m_tilt;
    case 23: return m_twist;
    case 24: return m_bulge;
    case 25: return m_cross;
    default: return spare;
  }
}

void init_offsets(instrument_offsets_type& offsets) {
  for (int k = 1; k <= 25; ++k)
    if (k < 13 || k > 18) offsets(k) = 0.0f;
}

namespace {

// Lines of the offsets file are records of 132 characters.
constexpr std::size_t corr_line_length = 132;

bool next_line(int32_t unit, std::string& line, int32_t& number) {
  if (vorx::read_record(unit, line) != 0) return false;
  if (line.size() > corr_line_length) line.resize(corr_line_length);
  ++number;
  return true;
}

// n values in free format from the next lines of the unit, starting on a new
// line and running over as many as they need. A series of no values still
// takes its line, as the refinement writes one. False when the file ends
// first, a value cannot be read or is no number.
bool read_series(int32_t unit, int32_t n, float* dst, int32_t& number) {
  std::vector<vorx::ftarget> targets;
  for (int32_t k = 0; k < n; ++k) targets.emplace_back(dst[k]);
  std::string text, line;
  while (next_line(unit, line, number)) {
    if (n == 0) return true;
    text += ' ';
    text += line;
    const int st = vorx::read_list(text, targets);
    if (st != vorx::read_end) return st == vorx::read_ok && vorx::finite_targets(targets);
  }
  return false;
}

[[gnu::cold]] void report(std::string_view what, std::string_view file) {
  put_line(std::nullopt, " => " + std::string(what) + " in file: " + std::string(file));
}

std::string quoted_line(int32_t number, std::string_view line) {
  return "line " + std::to_string(number) + " \"" + vorx::cut(vorx::trim_both(line), 60) + "\"";
}

std::string number_text(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

}  // namespace

void read_offsets(std::string_view filename, instrument_offsets_type& offsets, int32_t& ncoeff, cheb_table& cheb,
                  bool& ok, offsets_file_said* said) {
  offsets = instrument_offsets_type{};
  ok = false;
  offsets_file_said none;
  offsets_file_said& out = said ? *said : none;
  out = offsets_file_said{};
  const std::string file(vorx::trim_right(filename));
  // A folder or a device holds no offsets (/dev/zero is one endless line).
  if (const int code = vorx::readable_file(file); code != 0) {
    out.refused = "it " + vorx::unreadable_reason(code);
    return;
  }
  const int32_t unit = vorx::get_logunit();
  if (unit < 0 || vorx::open_unit(unit, file) != 0) {
    out.refused = "it cannot be opened";
    return;
  }
  vorx::unit_guard guard(unit);
  ok = true;
  const auto refuse = [&](std::string why) {
    ok = false;
    out.refused = std::move(why);
  };

  // The origin offsets are read too: the refinement refines them and
  // writes them into this file, and an image opened without them would
  // stand on another origin than the one refined.
  struct single { const char* key; int component; };
  static constexpr single singles[] = {
      {"dist", 1},     {"tilt_x", 2},   {"tilt_y", 3},  {"tilt_z", 4},  {"gamma_c", 5},  {"nu_c", 6},
      {"rod_x", 7},    {"rod_y", 8},    {"rod_z", 9},   {"orig_x", 10}, {"orig_z", 11},  {"spindle", 12},
      {"m_tilt", 22},  {"m_twist", 23}, {"m_bulge", 24}, {"m_cross", 25}};

  // A keyword given again replaces what it gave: the user is told which
  // line holds, as for the instrument file. A file without one keyword (an
  // empty file, another kind of file, bytes of no text) gives no offsets,
  // not offsets of zero.
  std::map<std::string, std::pair<int32_t, std::string>> given;
  std::string line;
  int32_t number = 0;
  while (next_line(unit, line, number)) {
    // The keyword is the first word of the line's first 15 characters, in
    // any case; its values follow it on the line.
    const std::string head = vorx::l_case(std::string_view(line).substr(0, 15));
    const std::size_t lead = head.find_first_not_of(' ');
    if (lead == std::string::npos) continue;
    const std::size_t stop = head.find(' ', lead);
    const std::string key = head.substr(lead, stop == std::string::npos ? std::string::npos : stop - lead);
    const std::string_view values = std::string_view(line).substr(std::min(line.size(), lead + key.size()));
    const int32_t at = number;
    const auto seen = [&] {
      auto& [times, last] = given[key];
      ++times;
      last = quoted_line(at, line);
    };
    const auto unreadable = [&](std::string_view what) {
      refuse(quoted_line(at, line) + ": " + std::string(what));
    };

    if (key == "cell") {
      seen();
      if (!(vorx::read_list(values, {offsets.cell[0], offsets.cell[1], offsets.cell[2], offsets.cell_angles[0],
                                     offsets.cell_angles[1], offsets.cell_angles[2]}) == vorx::read_ok &&
            vorx::finite_targets({offsets.cell[0], offsets.cell[1], offsets.cell[2], offsets.cell_angles[0],
                                  offsets.cell_angles[1], offsets.cell_angles[2]})))
        return unreadable("the six cell constants cannot be read as numbers");
    } else if (key == "orient") {
      seen();
      if (!(vorx::read_list(values, {offsets.orient[0], offsets.orient[1], offsets.orient[2]}) == vorx::read_ok &&
            vorx::finite_targets({offsets.orient[0], offsets.orient[1], offsets.orient[2]})))
        return unreadable("the three orientation angles cannot be read as numbers");
    } else if (key == "chebychev") {
      seen();
      // Read in full before anything is stored, so that a bad block leaves
      // the coefficients in force as they were.
      int32_t n = 0;
      if (vorx::read_list(values, {n}) != vorx::read_ok || n < 0) {
        report("Error reading the number of Chebychev coefficients", file);
        return refuse(quoted_line(at, line) + ": the number of Chebychev coefficients cannot be read");
      }
      if (n > max_cheb_coeff) {
        report("Error: " + std::to_string(n) + " Chebychev coefficients, at most " + std::to_string(max_cheb_coeff),
               file);
        return refuse(quoted_line(at, line) + ": " + std::to_string(n) + " Chebychev coefficients, at most " +
                      std::to_string(max_cheb_coeff));
      }
      cheb_table c = cheb;
      if (!read_series(unit, n, c[0].data(), number)) {
        report("Error reading the x series of Chebychev coefficients", file);
        return refuse(quoted_line(at, line) + ": the x series of its " + std::to_string(n) +
                      " coefficients cannot be read as numbers");
      }
      if (!read_series(unit, n, c[1].data(), number)) {
        report("Error reading the z series of Chebychev coefficients", file);
        return refuse(quoted_line(at, line) + ": the z series of its " + std::to_string(n) +
                      " coefficients cannot be read as numbers");
      }
      ncoeff = n;
      cheb = c;
    } else {
      for (const single& s : singles) {
        if (key != s.key) continue;
        seen();
        float& v = offsets(s.component);
        if (!(vorx::read_list(values, {v}) == vorx::read_ok && std::isfinite(v)))
          return unreadable("its value cannot be read as a number");
        break;
      }
    }
  }
  if (given.empty()) return refuse("it holds no offsets: no line begins with a keyword of an offsets file");
  for (const auto& [key, seen] : given)
    if (seen.first > 1)
      out.notes.push_back("it gives " + key + " " + std::to_string(seen.first) + " times: the last (" + seen.second +
                          ") is taken");
}

std::string offsets_fault(const laue_diffractometer_type& ldiff, const instrument_offsets_type& o, int32_t ncoeff,
                          const cheb_table& cheb) {
  for (int k = 1; k <= 25; ++k)
    if (!std::isfinite(o(k))) return "its component " + std::to_string(k) + " is no number";
  // Corrections of a detector, not another detector: each bounded by what
  // the detector itself measures. A value beyond puts the spots off the
  // plate or turns the crystal by more than a turn.
  // Of an instrument that cannot place a spot itself (none loaded yet), the
  // bounds of the fixed quantities alone: its own fault is not theirs.
  const bool measured = instrument_fault(ldiff).empty();
  constexpr float any = std::numeric_limits<float>::max();
  struct bound { const char* name; float value, limit; const char* unit; };
  const float reach = measured ? std::max({ldiff.dist, ldiff.dim_h, ldiff.dim_v}) : any;
  const float sheet = measured ? std::max(ldiff.dim_h, ldiff.dim_v) : any;
  const bound bounds[] = {
      {"distance offset", o.dist, measured ? ldiff.dist : any, " mm, the detector's distance"},
      {"tilt offset Tilt_x", o.tilt_x, 180.0f, " degrees"},
      {"tilt offset Tilt_y", o.tilt_y, 180.0f, " degrees"},
      {"tilt offset Tilt_z", o.tilt_z, 180.0f, " degrees"},
      {"offset Gamma_c", o.gamma_c, 180.0f, " degrees"},
      {"offset Nu_c", o.nu_c, 180.0f, " degrees"},
      {"displacement offset rOD_x", o.rod_x, reach, " mm, the detector's size"},
      {"displacement offset rOD_y", o.rod_y, reach, " mm, the detector's size"},
      {"displacement offset rOD_z", o.rod_z, reach, " mm, the detector's size"},
      {"origin offset orig_x", o.orig_x, measured ? static_cast<float>(ldiff.np_h) : any, " pixels, the detector's width"},
      {"origin offset orig_z", o.orig_z, measured ? static_cast<float>(ldiff.np_v) : any, " pixels, the detector's height"},
      {"spindle offset", o.spindle, 360.0f, " degrees"},
      {"distortion m_Tilt", o.m_tilt, 18000.0f, " hundredths of a degree"},
      {"distortion m_Twist", o.m_twist, 18000.0f, " hundredths of a degree"},
      {"distortion m_Bulge", o.m_bulge, 18000.0f, " hundredths of a degree"},
      {"distortion m_Cross", o.m_cross, 1.0f, ""},
  };
  for (const bound& b : bounds)
    if (!(std::fabs(b.value) <= b.limit))
      return "its " + std::string(b.name) + " " + number_text(b.value) + " lies beyond " + number_text(b.limit) + b.unit;
  const int32_t n = std::clamp(ncoeff, 0, max_cheb_coeff);
  for (int j = 0; j < 2; ++j)
    for (int32_t k = 0; k < n; ++k) {
      const float c = cheb[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
      if (!(std::fabs(c) <= sheet))
        return std::string("its Chebychev coefficient ") + std::to_string(k + 1) + (j == 0 ? " of x " : " of z ") +
               number_text(c) + " lies beyond " + number_text(sheet) + " mm, the detector's size";
    }
  // A cell given (its first length other than 0) is the crystal's: it must
  // be one the structure readers take.
  if (o.cell[0] != 0.0f || o.cell[1] != 0.0f || o.cell[2] != 0.0f) {
    if (std::string why = vorx::cell_parameters_fault({o.cell[0], o.cell[1], o.cell[2], o.cell_angles[0],
                                                       o.cell_angles[1], o.cell_angles[2]});
        !why.empty())
      return "its cell: " + why;
  }
  if (!measured) return {};
  laue_diffractometer_type corrected;
  update_instrument(ldiff, o, corrected);
  if (std::string why = instrument_fault(corrected); !why.empty()) return "the instrument with them: " + why;
  return {};
}

void update_instrument(const laue_diffractometer_type& ldiff, const instrument_offsets_type& offsets,
                       laue_diffractometer_type& corrected) {
  corrected = ldiff;
  corrected.tilted = true;
  corrected.displaced = true;
  corrected.dist += offsets.dist;
  corrected.tilt_x += offsets.tilt_x;
  corrected.tilt_y += offsets.tilt_y;
  corrected.tilt_z += offsets.tilt_z;
  corrected.gamma_c += offsets.gamma_c;
  corrected.nu_c += offsets.nu_c;
  corrected.rod[0] += offsets.rod_x;
  corrected.rod[1] += offsets.rod_y;
  corrected.rod[2] += offsets.rod_z;
  corrected.xo += offsets.orig_x;
  corrected.zo += offsets.orig_z;
  // The shifts stay those of the instrument: a spot's millimetre position
  // is reckoned as before and the moved origin carries it to other pixels,
  // as the refinement's model moves the spots by the origin offset. Shifts
  // recomputed from the new origin would take the offset back out of every
  // pixel position.
  calc_rd_rod(corrected);
}

void corr_xz_chebychev(const std::array<float, 2>& xz, const laue_diffractometer_type& ldiff, int32_t n,
                       const cheb_table& coeff, std::array<float, 2>& shift, cheb_table* derivs) {
  n = std::min(n, max_cheb_coeff);
  const float lo[2] = {ldiff.x_min, ldiff.z_min}, hi[2] = {ldiff.x_max, ldiff.z_max};
  for (int j = 0; j < 2; ++j) {
    float t = (2.0f * xz[j] - hi[j] - lo[j]) / (hi[j] - lo[j]);
    // Beyond the detector limits the arc cosine is undefined: the series is
    // taken at the nearest limit. A degenerate range gives the centre.
    if (std::isnan(t)) t = 0.0f;
    t = std::clamp(t, -1.0f, 1.0f);
    const float theta = std::acos(t);
    const auto& c = coeff[static_cast<std::size_t>(j)];
    float s = -0.5f * c[0];
    for (int k = 1; k <= n; ++k) {
      const float ck = std::cos(static_cast<float>(k) * theta);
      s += c[static_cast<std::size_t>(k - 1)] * ck;
      if (derivs) (*derivs)[static_cast<std::size_t>(j)][static_cast<std::size_t>(k - 1)] = ck;
    }
    if (derivs && n >= 1) (*derivs)[static_cast<std::size_t>(j)][0] -= 0.5f;
    shift[static_cast<std::size_t>(j)] = s;
  }
}

float corr_mosflm_scale(float len) {
  // 1/100 degree in radians over the distance, computed in double. The
  // factor is pi/18000 to eight figures, the instrument model's own number,
  // not vorx::to_rad / 100: the corrections it gives are pinned to it.
  return static_cast<float>(1.7453292129831807e-4 / static_cast<double>(len));
}

void corr_mosflm(float len, const std::array<float, 4>& mpar, std::array<float, 2>& xz) {
  const float k = corr_mosflm_scale(len);
  const float x = xz[0], z = xz[1];
  const float f = 1.0f + k * (mpar[0] * x + mpar[1] * z + mpar[2] * std::sqrt(x * x + z * z));
  xz[1] = f * z;
  xz[0] = f * x + mpar[3] * xz[1];
}

}  // namespace tessaryne
