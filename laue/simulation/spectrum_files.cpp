// Incident spectra from files (a table, or a Chebyshev series of the
// logarithm), the two absorption corrections of the Laue intensities, and
// the circular integration of measured counts around calculated spots.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "laue/simulation/spot_intensity.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

// Text beyond this column is dropped before parsing, so the numbers of a long coefficient line
// have to end within it.
constexpr std::size_t spectrum_line_width = 132;

// The flag stays raised until init_err_laueint clears it, while each further failure replaces the
// message.
[[gnu::cold]] void laueint_fail(std::string_view why) {
  err_laueint = true;
  err_laueint_mess = vorx::cut(why, err_laueint_mess_length);
}

// The lines of a file, each cut to the reading width. A file another part
// of the program holds open is read from its start on its own unit and left
// open; a file opened here is closed again.
bool file_lines(std::string_view filename, std::vector<std::string>& lines) {
  lines.clear();
  const std::string name(vorx::trim_right(filename));
  if (!vorx::file_exists(name)) return false;
  // The guard receives a unit only when the file is opened here; for a file already open it stays
  // empty, which is what leaves that unit open.
  vorx::unit_guard own;
  int32_t unit = vorx::unit_of_file(name);
  if (unit > 0) {
    vorx::rewind_unit(unit);
  } else {
    int st = 0;
    unit = vorx::open_free_unit(name, {}, st);
    if (unit < 0) return false;
    own.reset(unit);
  }
  std::string rec;
  while (vorx::read_record(unit, rec) == 0) lines.push_back(rec.substr(0, std::min(rec.size(), spectrum_line_width)));
  return true;
}

// The line left-adjusted and in lower case.
std::string adjusted_lower(std::string_view line) {
  const std::size_t b = line.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : vorx::l_case(line.substr(b));
}

// The keyword line among lines[from, to), its rest after the keyword's
// width in rest; -1 when none.
int32_t find_keyword(std::span<const std::string> lines, std::size_t from, std::size_t to, std::string_view key,
                     std::string& rest) {
  // The index returned counts from the start of lines, not from the search start, so callers can
  // use it directly to address the lines that follow.
  for (std::size_t i = from; i < to && i < lines.size(); ++i) {
    const std::string s = adjusted_lower(lines[i]);
    // Only the width of the key is compared, against the lowered line, so keys must be passed in
    // lower case. With "incident_spectrum", the line "  Incident_Spectrum 5" matches and leaves "
    // 5" in rest.
    if (vorx::fixed(s, key.size()) == key) {
      const std::string orig(lines[i].substr(lines[i].find_first_not_of(' ')));
      rest = orig.size() > key.size() ? orig.substr(key.size()) : std::string();
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// The table reading shared by the file and line-list readers.
void read_spectrum_lines(std::span<const std::string> lines, std::size_t from, std::size_t to,
                         inspectrum_histogram_type& spectrum) {
  std::string rest;
  const int32_t k = find_keyword(lines, from, to, "incident_spectrum", rest);
  // A missing keyword raises no error; the table just stays unread, with read_lamb false.
  if (k < 0) return;
  int32_t n = 0;
  vorx::read_list(rest, {n});
  // Two points are the least that form an interval for incident_spectrum_interpolate.
  if (n < 2) {
    laueint_fail("Number of wavelengths for incident spectrum too low!");
    return;
  }
  spectrum.lambda.assign(static_cast<std::size_t>(n), 0.0f);
  spectrum.flux.assign(static_cast<std::size_t>(n), 0.0f);
  spectrum.npts = n;
  for (int32_t i = 1; i <= n; ++i) {
    // Point i must stand exactly i lines below the keyword, with no blank or remark line between:
    // for a keyword at index 4, point 1 is read from index 5.
    const std::size_t at = static_cast<std::size_t>(k) + static_cast<std::size_t>(i);
    float l = 0.0f, f = 0.0f;
    if (at >= to || at >= lines.size() ||
        vorx::read_list(lines[at], {l, f}) != vorx::read_ok) {
      laueint_fail("Error reading the incident spectrum at point #" + vorx::write_i(i, 3));
      return;
    }
    spectrum.lambda[static_cast<std::size_t>(i - 1)] = l;
    spectrum.flux[static_cast<std::size_t>(i - 1)] = f;
  }
  // Set only after the last point. A failure halfway leaves partly filled arrays, and this flag is
  // what keeps the interpolation from using them.
  spectrum.read_lamb = true;
}

}  // namespace

void init_err_laueint() { vorx::clear_error(err_laueint, err_laueint_mess); }

void read_incident_spectrum_file(std::string_view filename, inspectrum_histogram_type& spectrum) {
  // Emptied first, so that a failed reading cannot leave the preceding table in force.
  spectrum = inspectrum_histogram_type{};
  std::vector<std::string> lines;
  if (!file_lines(filename, lines)) {
    laueint_fail(" The file: " + std::string(vorx::trim_right(filename)) + " doesn't exist!");
    return;
  }
  read_spectrum_lines(lines, 0, lines.size(), spectrum);
}

void read_incident_spectrum_filelist(const vorx::file_list_type& list, inspectrum_histogram_type& spectrum,
                                     std::optional<int32_t> first, std::optional<int32_t> last) {
  spectrum = inspectrum_histogram_type{};
  const auto count = static_cast<int32_t>(std::min<std::size_t>(static_cast<std::size_t>(std::max(list.line_count, 0)),
                                                                list.lines.size()));
  // first is the number of lines skipped and last is inclusive when counted from 1: with first = 3
  // and last = 7 the keyword is sought at indices 3 to 6, the fourth to the seventh line.
  const int32_t from = std::clamp(first.value_or(0), 0, count);
  const int32_t to = std::clamp(last.value_or(count), 0, count);
  // The point lines may follow the keyword up to the end of the list.
  std::span<const std::string> lines(list.lines.data(), static_cast<std::size_t>(count));
  std::string rest;
  // This search only checks that the keyword lies before last. The reader below repeats it from
  // the same start, finds the same line, and may then take points beyond last.
  if (find_keyword(lines, static_cast<std::size_t>(from), static_cast<std::size_t>(to), "incident_spectrum", rest) < 0)
    return;
  read_spectrum_lines(lines, static_cast<std::size_t>(from), lines.size(), spectrum);
}

void read_chebychev_lambda(std::string_view filename, int32_t& n, std::vector<float>& coeff, bool& ok) {
  coeff.clear();
  ok = false;
  std::vector<std::string> lines;
  if (!file_lines(filename, lines)) return;
  std::string rest;
  // The blank at the end of the key belongs to the match, so a longer word such as
  // "chebychev_lambda2" is not taken for the keyword.
  const int32_t k = find_keyword(lines, 0, lines.size(), "chebychev_lambda ", rest);
  if (k < 0) return;
  n = 0;
  vorx::read_list(rest, {n});
  if (n < 2) return;
  coeff.assign(static_cast<std::size_t>(n), 0.0f);
  // Free format runs on over as many lines as the coefficients need.
  std::string joined;
  // The blank keeps the last number of a line apart from the first of the next; without it "1.5"
  // and "2.5" would join into "1.52.5".
  for (std::size_t i = static_cast<std::size_t>(k) + 1; i < lines.size(); ++i) joined += lines[i] + ' ';
  // The targets are made from the elements of coeff, so it needs its final size before this line.
  std::vector<vorx::ftarget> targets(coeff.begin(), coeff.end());
  ok = vorx::read_list(joined, targets) == vorx::read_ok;
}

void incident_spectrum_interpolate(float lambda, const inspectrum_histogram_type& sp, float& flux,
                                   spectrum_weights* weights) {
  flux = 0.0f;
  const int32_t n = std::min<int32_t>(sp.npts, static_cast<int32_t>(std::min(sp.lambda.size(), sp.flux.size())));
  if (!sp.read_lamb || n < 2) return;
  // Written as a negated test so that a NaN wavelength is turned away too. The limits are the
  // first and last points, which relies on ascending wavelengths.
  if (!(lambda >= sp.lambda.front() && lambda <= sp.lambda[static_cast<std::size_t>(n - 1)])) return;
  // Intervals are counted from 1, interval j running from point j to point j + 1. With 5 points
  // and lambda on the last one, j is held at 4 and t becomes 1, which gives the last flux.
  int32_t j = vorx::locate_r(sp.lambda, n, lambda);
  // The last tabulated wavelength belongs to the last interval.
  j = std::clamp(j, 1, n - 1);
  const std::size_t a = static_cast<std::size_t>(j - 1), b = a + 1;
  // Between (1.0, 10) and (2.0, 30), lambda = 1.25 gives t = 0.25, a flux of 15 and the weights
  // 0.75 and 0.25.
  const float t = (lambda - sp.lambda[a]) / (sp.lambda[b] - sp.lambda[a]);
  flux = sp.flux[a] + (sp.flux[b] - sp.flux[a]) * t;
  // The points are numbered from 1 here. On the early returns above the weights are left as the
  // caller had them.
  if (weights) *weights = {j, j + 1, 1.0f - t, t};
}

void incident_spectrum_chebychev(float lambda, float lambda_min, float lambda_max, float lambda_ref, int32_t n,
                                 std::span<const float> c, float& flux, std::span<float> derivs) {
  // For limits 1 and 3, a wavelength of 1.5 maps to -0.5. The clamp keeps acos within its domain,
  // so wavelengths outside the limits get the flux of the nearer limit.
  const auto mapped = [&](float l) {
    return std::clamp((2.0f * l - lambda_max - lambda_min) / (lambda_max - lambda_min), -1.0f, 1.0f);
  };
  // With th = acos(x), the Chebyshev polynomial T_i(x) is cos(i th), which spares the recurrence.
  const float th = std::acos(mapped(lambda)), th_ref = std::acos(mapped(lambda_ref));
  const int32_t m = std::min<int32_t>(n, static_cast<int32_t>(c.size()));
  // Each term vanishes at lambda_ref, which fixes the flux there at about 1 whatever the
  // coefficients. A constant term would cancel, so the series starts at i = 1.
  float s = 0.0f;
  for (int32_t i = 1; i <= m; ++i)
    s += c[static_cast<std::size_t>(i - 1)] * (std::cos(static_cast<float>(i) * th) - std::cos(static_cast<float>(i) * th_ref));
  // The exponential of a float overflows a little above 88, hence the fixed large value for
  // strongly negative sums. The small addend keeps the flux above zero.
  flux = s < -85.0f ? 1.0e36f : std::exp(-s) + 1.0e-10f;
  for (int32_t i = 1; i <= m && static_cast<std::size_t>(i) <= derivs.size(); ++i)
    derivs[static_cast<std::size_t>(i - 1)] =
        -flux * (std::cos(static_cast<float>(i) * th) - std::cos(static_cast<float>(i) * th_ref));
}

void absorption_sphere(float lambda, float mu0, float mu1, float angle, float& a, float* da_dmu0, float* da_dmu1) {
  // Two coefficients below this limit, negative ones included, count as no absorption: factor 1
  // and zero derivatives.
  if (mu0 < 1.0e-12f && mu1 < 1.0e-12f) {
    a = 1.0f;
    if (da_dmu0) *da_dmu0 = 0.0f;
    if (da_dmu1) *da_dmu1 = 0.0f;
    return;
  }
  const float x = mu0 + mu1 * lambda;
  const float c = vorx::cosd_sp(angle);
  const float e = std::exp(((0.286f - 0.0237f * x) * x - 1.5146f) * x);
  const float h = 1.0f + (0.1297f * x + 0.0208f) * x * c;
  a = e / h;
  // Quotient rule for e / h by x, with the factor e taken out of both terms. As x = mu0 + mu1
  // lambda, this is already the derivative by mu0, and the one by mu1 needs one more factor
  // lambda.
  const float da = (((0.572f - 0.0711f * x) * x - 1.5146f) * h - (0.0208f + 0.2594f * x) * c) * e / (h * h);
  if (da_dmu0) *da_dmu0 = da;
  if (da_dmu1) *da_dmu1 = da * lambda;
}

void absorption_xrays(const absorption_xrays_args& g, int32_t n, std::span<const float> ca, std::span<const float> cb,
                      float& a, std::span<float> da_dca, std::span<float> da_dcb) {
  // For limits 0 and 10, u = 7.5 maps to 0.5. Nothing is clamped here, so u and v must lie within
  // their limits or acos yields NaN.
  const float xu = 2.0f * (g.u - 0.5f * (g.u_min + g.u_max)) / (g.u_max - g.u_min);
  const float xv = 2.0f * (g.v - 0.5f * (g.v_min + g.v_max)) / (g.v_max - g.v_min);
  const float tu = std::acos(xu), tv = std::acos(xv);
  // The reference values are expected already mapped onto [-1, 1]; one outside is replaced by the
  // centre, 0.
  const float ur = std::fabs(g.u_ref) > 1.0f ? 0.0f : g.u_ref;
  const float vr = std::fabs(g.v_ref) > 1.0f ? 0.0f : g.v_ref;
  const float tur = std::acos(ur), tvr = std::acos(vr);
  const std::size_t m = static_cast<std::size_t>(std::max(n, 0));
  const std::size_t mm = std::min({m, ca.size(), cb.size()});
  const float p = g.p0 + (g.p1 - g.p2 * g.lambda) * g.lambda * g.lambda * g.lambda;
  float sa = 0.0f, sb = 0.0f;
  std::vector<float> ta(mm), tb(mm);
  for (std::size_t i = 0; i < mm; ++i) {
    const float k = static_cast<float>(i + 1);
    // These differences are zero at the reference, so a is exactly 1 when either coordinate sits
    // on its reference, whatever the other one is.
    ta[i] = std::cos(k * tu) - std::cos(k * tur);
    tb[i] = std::cos(k * tv) - std::cos(k * tvr);
    sa += ca[i] * ta[i];
    sb += cb[i] * tb[i];
  }
  a = std::exp(-p * sa * sb);
  // The exponent is a product of the two sums, so a derivative by a coefficient of one series
  // carries the sum of the other. ta and tb are kept from the loop above for this.
  for (std::size_t i = 0; i < mm && i < da_dca.size(); ++i) da_dca[i] = -p * a * sb * ta[i];
  for (std::size_t i = 0; i < mm && i < da_dcb.size(); ++i) da_dcb[i] = -p * a * sa * tb[i];
}

void integrated_intensities(const laue_diffractometer_type& ld, laue_ref_list_type& list, float diameter,
                            std::span<const int32_t> data, std::span<const int32_t> background) {
  const int32_t nh = ld.np_h, nv = ld.np_v;
  const std::size_t npix = static_cast<std::size_t>(std::max(nh, 0)) * static_cast<std::size_t>(std::max(nv, 0));
  // On images that are too small or short the observed intensities stay untouched.
  if (nh < 2 || nv < 2 || data.size() < npix || background.size() < npix) return;
  const float dx = (ld.x_max - ld.x_min) / static_cast<float>(nh - 1);
  const float dz = (ld.z_max - ld.z_min) / static_cast<float>(nv - 1);
  // The diameter is given in pixels and turned into the length unit of the spot positions: dim_h =
  // 300, nh = 3001 and a diameter of 10 give r = 0.5.
  const float r = 0.5f * ld.dim_h * diameter / static_cast<float>(nh - 1);
  const float r2 = r * r;
  // Pixel bounds of a box; positions far off the detector (or NaN) give an
  // empty box instead of an overflowing conversion.
  const auto bound = [](float v, int32_t lo, int32_t hi) {
    if (!(v > -1.0e8f)) return lo - 1;
    if (v > 1.0e8f) return hi + 1;
    return static_cast<int32_t>(std::lround(v)) + 1;
  };
  for (int32_t k = 1; k <= list.count; ++k) {
    laue_ref_type& ref = list.reflection(k);
    // The box reaches 2r to each side, wider than the circle, so rounding its edges loses no
    // pixel; the distance test below decides. A NaN position gives columns 1 to 0, and one far to
    // the right nh + 1 to nh, both empty.
    const int32_t c1 = std::max(1, bound((ref.x - ld.x_min - 2.0f * r) / dx, 1, nh));
    const int32_t c2 = std::min(nh, bound((ref.x - ld.x_min + 2.0f * r) / dx, 1, nh));
    const int32_t r1 = std::max(1, bound((ref.z - ld.z_min - 2.0f * r) / dz, 1, nv));
    const int32_t rr2 = std::min(nv, bound((ref.z - ld.z_min + 2.0f * r) / dz, 1, nv));
    int64_t sum = 0;
    for (int32_t j = c1; j <= c2; ++j) {
      const float x = ld.x_min + static_cast<float>(j - 1) * dx - ref.x;
      const std::size_t col = static_cast<std::size_t>(nv) * static_cast<std::size_t>(j - 1);
      for (int32_t i = r1; i <= rr2; ++i) {
        const float z = ld.z_min + static_cast<float>(i - 1) * dz - ref.z;
        if (x * x + z * z < r2) {
          const std::size_t at = col + static_cast<std::size_t>(i - 1);
          // Widened before the subtraction, so that neither the difference nor the sum overflows
          // 32 bits.
          sum += int64_t{data[at]} - background[at];
        }
      }
    }
    // The sum may be negative, and it is 0 for a circle that covers no pixel. At the detector's
    // edge only the pixels present are counted.
    ref.int_obs = static_cast<float>(sum);
  }
}

}  // namespace tessaryne
