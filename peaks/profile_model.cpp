// peaks/profile_model.cpp: the pseudo-Voigt model of the two profiles of a
// spot, with its analytic derivatives, and the residual and Jacobian
// routine that the Levenberg-Marquardt engine calls. Single precision, with
// the constants of unit-area shapes of full width H at half maximum.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "peaks/profile_fitting.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne::profile_fitting {
namespace {

// 2 sqrt(ln 2), 2 sqrt(ln 2 / pi), 8 ln 2; 2 / pi, 16 / pi.
constexpr float g_width = 1.6651093f;
constexpr float g_norm = 0.93943727f;
constexpr float g_slope = 5.545178f;
constexpr float l_norm = 0.63661975f;
constexpr float l_slope = 5.092958f;

// Beyond 7 FWHM the Gaussian is below 1e-58 of its peak.
constexpr float gauss_cut = 7.0f;
// A peak is dropped at points 40 FWHM away: |2 d / H| >= 80.
constexpr float peak_cut = 80.0f;
constexpr float eta_floor = 1.0e-6f;

inline shape_value gauss_impl(float d, float h) {
  shape_value r;
  if (std::fabs(d) / h > gauss_cut) return r;
  const float u = g_width * d / h;
  const float t = u * u;
  r.value = g_norm * std::exp(-t) / h;
  r.dx0 = g_slope * d * r.value / (h * h);
  r.dh = (2.0f * t - 1.0f) * r.value / h;
  return r;
}

inline shape_value lorentz_impl(float d, float h) {
  shape_value r;
  const float q = h * h + 4.0f * d * d;
  r.value = l_norm * h / q;
  r.dx0 = l_slope * h * d / (q * q);
  r.dh = l_norm * (4.0f * d * d - h * h) / (q * q);
  return r;
}

// Background height at x from the heights of the slots 5 .. 4 + n_ba of v,
// with the 0-based slots of the two heights used and the fraction t.
struct background_point {
  float value;
  int32_t slot_a, slot_b;  // 0-based slots of the heights A and B
  float t;
};

inline background_point background_at(const profile_fit_state& st, float x, std::span<const float> v) {
  const int32_t n_ba = st.n_ba;
  const auto& background_x = st.background_x;
  int32_t lo = 1, hi = n_ba;
  bool inside = false;
  for (int32_t b = 1; b <= n_ba - 1; ++b) {
    if (background_x[b - 1] <= x && x <= background_x[b]) {
      lo = b;
      hi = b + 1;
      inside = true;
      break;
    }
  }
  // Outside every interval the heights of the first two background points
  // are stretched over the whole range.
  const int32_t slot_a = inside ? 3 + lo : 4;
  const float span = background_x[hi - 1] - background_x[lo - 1];
  // A zero interval (a single background point, or two at one abscissa)
  // takes the first height instead of dividing by zero.
  const float t = span != 0.0f ? (x - background_x[lo - 1]) / span : 0.0f;
  const float a = v[slot_a], b = v[slot_a + 1];
  return {a + (b - a) * t, slot_a, slot_a + 1, t};
}

// At point 1 of every pass: the per-peak widths and mixings of the pass.
inline int32_t derive_peak_values(profile_fit_state& st, const fit_parameters_type& state) {
  const int32_t jstart = st.jstart = st.n_ba + 5;
  const auto& v = state.pv;
  const int32_t peaks = (state.np - jstart + 7) / 7;
  for (int32_t p = 1; p <= peaks && p <= max_profile_peaks; ++p) {
    const int32_t k = jstart + 7 * (p - 1) - 1;  // 0-based slot of the intensity
    if (k + 1 > state.np) break;
    st.rint[p - 1] = v[k];
    st.fwhmv[p - 1] = v[0] + v[k + 2];
    st.etav[p - 1] = v[1] + v[k + 3];
    st.fwhmh[p - 1] = v[2] + v[k + 5];
    st.etah[p - 1] = v[3] + v[k + 6];
  }
  return peaks;
}

template <bool derivatives>
void sum_impl(profile_fit_state& st, int32_t i, float x, float& ycalc, fit_parameters_type& state) {
  if (i == 1) derive_peak_values(st, state);
  const int32_t peaks = std::min((state.np - (st.n_ba + 5) + 7) / 7, max_profile_peaks);
  const int32_t jstart = st.jstart;
  auto& rint = st.rint;
  const int32_t np = std::min(state.np, vorx::max_free_par);
  const auto& v = state.pv;
  auto& d = state.dpv;
  if constexpr (derivatives)
    for (int32_t j = 0; j < np; ++j) d[j] = 0.0f;
  const background_point bg = background_at(st, x, v);
  const bool horizontal = i > st.npv;
  const int32_t pos_off = horizontal ? 4 : 1;
  const int32_t glob_w = horizontal ? 2 : 0;  // 0-based slot of the global FWHM
  float sum = 0.0f;
  for (int32_t p = 1; p <= peaks; ++p) {
    const int32_t k = jstart + 7 * (p - 1) - 1;
    float& eta_ref = horizontal ? st.etah[p - 1] : st.etav[p - 1];
    const float h = horizontal ? st.fwhmh[p - 1] : st.fwhmv[p - 1];
    const float x0 = v[k + pos_off];
    if (eta_ref < eta_floor) eta_ref = eta_floor;
    const float eta = eta_ref;
    const float dd = x - x0;
    if (std::fabs(2.0f * dd / h) >= peak_cut) continue;
    const shape_value g = gauss_impl(dd, h);
    const shape_value l = lorentz_impl(dd, h);
    const float pv = eta * l.value + (1.0f - eta) * g.value;
    sum += rint[p - 1] * pv;
    if constexpr (derivatives) {
      const float ri = rint[p - 1];
      const float dpos = ri * (eta * l.dx0 + (1.0f - eta) * g.dx0);
      const float dh = ri * (eta * l.dh + (1.0f - eta) * g.dh);
      const float deta = ri * (l.value - g.value);
      d[k] = pv;
      d[k + pos_off] = dpos;
      d[k + pos_off + 1] = dh;
      d[k + pos_off + 2] = deta;
      d[glob_w] += dh;
      d[glob_w + 1] += deta;
    }
  }
  ycalc = sum + bg.value;
  if constexpr (derivatives) {
    d[bg.slot_a] = 1.0f - bg.t;
    d[bg.slot_b] = bg.t;
  }
}

}  // namespace

shape_value gaussian(float x, float x0, float h) { return gauss_impl(x - x0, h); }

shape_value lorentzian(float x, float x0, float h) { return lorentz_impl(x - x0, h); }

shape_value psvoigtian(float x, float x0, float eta, float h) {
  const float dd = x - x0;
  const shape_value g = gauss_impl(dd, h);
  const shape_value l = lorentz_impl(dd, h);
  shape_value r;
  r.value = eta * l.value + (1.0f - eta) * g.value;
  r.dx0 = eta * l.dx0 + (1.0f - eta) * g.dx0;
  r.dh = eta * l.dh + (1.0f - eta) * g.dh;
  r.deta = l.value - g.value;
  return r;
}

float backa(const profile_fit_state& st, float x) { return background_at(st, x, st.vs.pv).value; }

void sum_pv_peaks(profile_fit_state& st, int32_t i, float x, float& ycalc, fit_parameters_type& state,
                  bool with_derivatives) {
  if (with_derivatives)
    sum_impl<true>(st, i, x, ycalc, state);
  else
    sum_impl<false>(st, i, x, ycalc, state);
}

void profile_patt(profile_fit_state& st, int32_t m, int32_t n, std::span<const float> x, std::span<float> fvec,
                  std::span<float> fjac, int32_t& iflag) {
  vh_profile_type& df = st.df;
  fit_controls_type& c = st.c;
  fit_parameters_type lvs = st.vs;
  const int32_t np = std::min(lvs.np, vorx::max_free_par);
  int32_t k = 0;
  for (int32_t j = 0; j < np && k < n; ++j)
    if (lvs.code[j] != 0) lvs.pv[j] = x[k++];
  const std::size_t ld = static_cast<std::size_t>(m);
  m = std::min<int32_t>(m, df.n_points);

  if (iflag == 1) {
    float chi = 0.0f;
    for (int32_t i = 1; i <= m; ++i) {
      sum_impl<false>(st, i, df.x[i - 1], df.y_calc[i - 1], lvs);
      const float r = (df.y_obs[i - 1] - df.y_calc[i - 1]) / df.sigma[i - 1];
      fvec[i - 1] = r;
      chi += r * r;
    }
    // With as many free parameters as points this is no number, and no
    // iteration is counted.
    chi /= static_cast<float>(m - n);
    if (chi <= st.chiold) {
      c.nfev += 1;
      if (st.prt_screen)
        vorx::put_line(std::nullopt,
                       " => Iteration number: " + vorx::write_i(c.nfev, 6) + "  Chi2=" + vorx::write_g(chi, 12, 4));
      st.chiold = chi;
    }
  } else if (iflag == 2) {
    for (int32_t i = 1; i <= m; ++i) {
      sum_impl<true>(st, i, df.x[i - 1], df.y_calc[i - 1], lvs);
      const float s = df.sigma[i - 1];
      int32_t col = 0;
      for (int32_t j = 0; j < np && col < n; ++j)
        if (lvs.code[j] != 0) {
          fjac[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(col) * ld] = -lvs.dpv[j] / s;
          ++col;
        }
    }
    c.njev += 1;
  }
}

}  // namespace tessaryne::profile_fitting
