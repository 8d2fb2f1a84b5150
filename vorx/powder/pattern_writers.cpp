// vorx/powder/pattern_writers.cpp: a pattern written in the free format, the
// INSTRM=5 layout and the XYSIGMA layout.
#include <cmath>
#include <string>

#include "vorx/powder/diffraction_patterns.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace vorx {

namespace {

// Point i of the range sits at index i - 1 of the arrays, and i2 below i1 means there is nothing
// to write. Each writer gets its range from written_range after the output file has opened, then
// uses it for the header as well as the data, so the two describe the same points.
struct span_range {
  int32_t i1, i2;  // 1-based, inclusive
};

// Takes the first point at or above lo and the last at or below hi, which relies on x rising. With
// x = 10, 20, 30, 40, lo = 15 and hi = 35 the range is 2 to 3. A missing limit leaves its end at
// the edge of the pattern.
span_range written_range(const diffraction_pattern_type& p, std::optional<float> lo, std::optional<float> hi) {
  span_range r{1, p.num_points};
  // The searches read x, so they stop at its real length even if num_points is larger.
  const auto n = std::min<int32_t>(p.num_points, static_cast<int32_t>(p.x.size()));
  if (lo)
    for (int32_t i = 1; i <= n; ++i)
      if (p.x[static_cast<std::size_t>(i - 1)] >= *lo) {
        r.i1 = i;
        break;
      }
  if (hi)
    for (int32_t i = n; i >= 1; --i)
      if (p.x[static_cast<std::size_t>(i - 1)] <= *hi) {
        r.i2 = i;
        break;
      }
  // Without hi, i2 still holds num_points, so it is cut here to the points x really has; an empty
  // x gives 1 to 0, an empty range.
  r.i2 = std::min(r.i2, n);
  return r;
}

// Takes a 1-based point number. Points beyond the end of the mask count as kept, so a short or
// empty mask is allowed.
bool is_excluded(std::span<const bool> excluded, int32_t i) {
  return i >= 1 && static_cast<std::size_t>(i) <= excluded.size() && excluded[static_cast<std::size_t>(i - 1)];
}

// Excluded points take the mean of their nearest kept neighbours; with a kept
// neighbour on one side only, that neighbour's value; with none, they stay.
void bridge(diffraction_pattern_type& p, std::span<const bool> excluded, span_range r) {
  // The first and last points of the range are never replaced, so at least three points are needed
  // for any work.
  if (excluded.empty() || !(r.i1 < r.i2 - 1)) return;
  // Returns a reference into p.y, so bridging changes the caller's pattern and not just the file.
  auto y = [&](int32_t i) -> float& { return p.y[static_cast<std::size_t>(i - 1)]; };
  for (int32_t k = r.i1 + 1; k <= r.i2 - 1; ++k) {
    if (!is_excluded(excluded, k)) continue;
    int32_t left = 0, right = 0;
    // The left search may go below r.i1 down to point 1, while the right one stops at r.i2. Only
    // kept points are read, so values already bridged never feed later ones: y = 10, ?, ?, 40 with
    // the middle two excluded gives 25 for both.
    for (int32_t j = k - 1; j >= 1; --j)
      if (!is_excluded(excluded, j)) {
        left = j;
        break;
      }
    for (int32_t j = k + 1; j <= r.i2; ++j)
      if (!is_excluded(excluded, j)) {
        right = j;
        break;
      }
    if (left && right)
      y(k) = 0.5f * (y(left) + y(right));
    else if (left || right)
      y(k) = y(left ? left : right);
  }
}

// A file to write whole, or the module's message when it cannot be made.
whole_file_writer create(std::string_view out_file) {
  // The writer is returned even when opening failed, so callers must test is_open() before they
  // use its unit.
  whole_file_writer out(out_file);
  if (!out.is_open())
    raise_error(err_diffpatt, err_diffpatt_mess,
                " Error opening the file: " + std::string(trim_right(out_file)) + " for writing!");
  return out;
}

// Puts the file in place of an older one; a write that failed (a full
// disk) leaves the older one and the module's message.
void finish(whole_file_writer& out) {
  const file_write_status st = out.commit();
  if (!st.ok())
    raise_error(err_diffpatt, err_diffpatt_mess, " Error writing the file: " + st.file + " (" + st.reason() + ")");
}

// Values `per_line` to a line under one edit descriptor.
template <class F>
void lines_of(int32_t u, int32_t i1, int32_t i2, int per_line, F&& field) {
  // Full lines go out as they fill and the remainder follows after the loop: 23 values at 10 per
  // line give lines of 10, 10 and 3. An empty range writes no line.
  std::string line;
  int on_line = 0;
  for (int32_t i = i1; i <= i2; ++i) {
    line += field(i);
    if (++on_line == per_line) {
      put_line(u, line);
      line.clear();
      on_line = 0;
    }
  }
  if (on_line) put_line(u, line);
}

std::string nearest_i8(float v) {
  // llround has no defined result for NaN, infinity or values too large for its type, so these
  // become asterisks, which keep the field 8 wide. Halves round away from zero: 2.5 is written as
  // 3.
  if (!std::isfinite(v) || std::fabs(v) >= 1.0e15f) return std::string(8, '*');
  return write_i(std::llround(v), 8);
}

// The sigma array may hold variances, as the flag tells; a stored 400 is then written as 20.
float as_sigma(const diffraction_pattern_type& p, std::size_t i) {
  return p.sigma_is_variance ? std::sqrt(p.sigma[i]) : p.sigma[i];
}

}  // namespace

// Writes one line with first x, step, last x and title, then the intensities as whole numbers, ten
// to a line. Excluded points are bridged first, because this layout gives no x for each value and
// a dropped point would shift all later ones.
void write_pattern_freeformat(std::string_view out_file, diffraction_pattern_type& p, std::span<const bool> excluded,
                              std::optional<float> range_min, std::optional<float> range_max) {
  init_err_diffpatt();
  whole_file_writer out = create(out_file);
  if (!out.is_open()) return;
  const int32_t u = out.unit();
  const span_range r = written_range(p, range_min, range_max);
  bridge(p, excluded, r);
  if (r.i1 >= 1 && r.i2 >= r.i1) {
    put_line(u, fmt("(1x,f14.6,1x,f14.6,1x,f14.6,2x,a)",
                    {p.x[static_cast<std::size_t>(r.i1 - 1)], p.step, p.x[static_cast<std::size_t>(r.i2 - 1)],
                     std::string(trim_right(p.title))}));
    lines_of(u, r.i1, r.i2, 10, [&](int32_t i) { return nearest_i8(p.y[static_cast<std::size_t>(i - 1)]); });
  }
  finish(out);
}

// The layout is positional like the free format, so excluded points are bridged here too.
// Intensities come first as one block, and the sigmas, if asked for, follow as a second block in
// the same order.
void write_pattern_instrm5(std::string_view out_file, diffraction_pattern_type& p, std::span<const bool> excluded,
                           std::optional<float> range_min, std::optional<float> range_max, bool with_sigma) {
  init_err_diffpatt();
  whole_file_writer out = create(out_file);
  if (!out.is_open()) return;
  const int32_t u = out.unit();
  const span_range r = written_range(p, range_min, range_max);
  bridge(p, excluded, r);
  put_line(u, trim_right(p.title));
  put_line(u, fmt("(a,a,a,a,f10.5)", {std::string(trim_right(p.diffraction_kind)), " ",
                                      std::string(trim_right(p.scatter_variable)), ", Wavelength (angstroms): ",
                                      p.conversion_constants[0]}));
  put_line(u, "! Npoints TSample  TSetting Variance    Norm-Monitor           Monitor");
  // This raises the error without returning: the file is still written and committed, with a
  // warning line in it, and the caller finds the error set afterwards.
  if (p.y_max > 1.0e9f) {
    put_line(u, fmt("(a,f16.1)", {"!  Warning! Maximum number of counts above the allowed format ", p.y_max}));
    raise_error(err_diffpatt, err_diffpatt_mess,
                " Too high counts ... format error in the file: " + std::string(trim_right(out_file)) + " at writing!");
  }
  // The point count must match the number of values written below, and the 1 or 0 announces
  // whether the sigma block follows.
  put_line(u, fmt("(i6,1x,2f10.3,i5,2f18.1)", {r.i2 - r.i1 + 1, p.sample_temperature, p.setpoint_temperature,
                                               with_sigma ? 1 : 0, p.norm_monitor, p.monitor}));
  if (r.i1 >= 1 && r.i2 >= r.i1) {
    put_line(u, fmt("(3f12.5)", {p.x[static_cast<std::size_t>(r.i1 - 1)], p.step, p.x[static_cast<std::size_t>(r.i2 - 1)]}));
    lines_of(u, r.i1, r.i2, 8, [&](int32_t i) { return write_f(p.y[static_cast<std::size_t>(i - 1)], 14, 2); });
    if (with_sigma)
      lines_of(u, r.i1, r.i2, 8,
               [&](int32_t i) { return write_f(as_sigma(p, static_cast<std::size_t>(i - 1)), 14, 2); });
  }
  finish(out);
}

// Each line carries its own x, so excluded points are simply left out and the pattern stays
// unchanged; bridge is not called.
void write_pattern_xysig(std::string_view out_file, const diffraction_pattern_type& p, std::span<const bool> excluded,
                         std::optional<float> range_min, std::optional<float> range_max) {
  init_err_diffpatt();
  whole_file_writer out = create(out_file);
  if (!out.is_open()) return;
  const int32_t u = out.unit();
  const span_range r = written_range(p, range_min, range_max);
  std::string collected;
  for (std::size_t i = 0; i < excluded.size(); ++i)
    if (excluded[i]) collected += write_i(static_cast<long long>(i + 1), 6);
  collected = collected.substr(0, std::min<std::size_t>(256, collected.size()));
  const std::string file(trim_right(out_file));
  put_line(u, "XYDATA");
  put_line(u, "TITLE " + std::string(trim_right(p.title)));
  put_line(u, "COND: " + std::string(trim_right(p.diffraction_kind)) + "-" + std::string(trim_right(p.scatter_variable)) +
                  "-" + std::string(trim_right(p.instrument)));
  // The test is made in upper case, so the spelling of the scattering variable may vary in case.
  // It decides whether the constants are labelled as wavelengths, as TOF coefficients, or not
  // written.
  const std::string sv = u_case(p.scatter_variable);
  const auto& c = p.conversion_constants;
  if (sv.find("THET") != std::string::npos)
    put_line(u, fmt("(a,3f9.5)", {"FILE: " + file + "   Wavelengths: ", c[0], c[1], c[2]}));
  else if (sv.find("TOF") != std::string::npos)
    put_line(u, fmt("(a,2f9.5)", {"FILE: " + file + "   TOF Dtt1, Dtt2: ", c[0], c[1]}));
  else
    put_line(u, "FILE: " + file);
  put_line(u, fmt("(a,2f10.3)", {"TEMP", p.sample_temperature, p.setpoint_temperature}));
  // Only a pattern with constant step announces one; otherwise both the interpolation code and the
  // step are written as 0.
  put_line(u, fmt("(a,2f8.4,i3,f8.5,a)", {"INTER ", 1.0f, 1.0f, p.constant_step ? 2 : 0, p.constant_step ? p.step : 0.0f,
                                          " <- internal multipliers for X, Y-Sigma, Interpol, StepIn"}));
  int32_t kept = 0;
  // The header comes before the data, so kept points are counted in a pass of their own: ten
  // points with two excluded give 8.
  for (int32_t i = r.i1; i <= r.i2; ++i) kept += !is_excluded(excluded, i);
  put_line(u, fmt("(a,f12.2,i8)", {"! MONITOR & N POINTS ", p.monitor, kept}));
  put_line(u, "! Scatt. Var., Profile Intensity, Standard Deviation ");
  if (!excluded.empty()) put_line(u, "! Excluded points (absent in the file):" + std::string(trim_right(collected)));
  put_line(u, "!     " + fixed(p.scatter_variable, 10) + "        Y          Sigma ");
  for (int32_t i = std::max(r.i1, 1); i <= r.i2; ++i) {
    if (is_excluded(excluded, i)) continue;
    const auto k = static_cast<std::size_t>(i - 1);
    put_line(u, fmt("(3f14.5)", {p.x[k], p.y[k], as_sigma(p, k)}));
  }
  finish(out);
}

}  // namespace vorx
