// peaks/profile_staging.cpp: the starting parameters of a profile fit and
// their release in stages. The first engine run refines only the two global
// widths and the intensities; after every run checking puts back what went
// wild and frees background, mixings, positions and widths as the peaks
// prove significant.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "peaks/profile_fitting.hpp"
#include "peaks/rounding.hpp"
#include "vorx/text_math/math_general.hpp"

namespace tessaryne::profile_fitting {
namespace {

// Background candidates of one profile: at most this many, so that with the
// four fixed points both profiles stay within the room for background points.
constexpr int32_t max_candidates = (max_background_points - 4) / 2;

std::string numbered(const char* stem, int32_t k) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03d", static_cast<int>(k));
  return std::string(stem) + buf;
}

// Point indices (1-based) of the accepted candidates of one profile. The
// search section leaves out two points at its start and three at its end.
void profile_candidates(const vh_profile_type& df, int32_t first, int32_t s, float w, int32_t which, float exclusion,
                        std::vector<int32_t>& accepted) {
  if (s < 1) return;
  const float span = df.x[first + s - 2] - df.x[first - 1];
  const int32_t k = nint_sp(span / w);
  // Long profiles under a small width would give more candidates than
  // there is room for: they are spread over the section instead.
  const int32_t nc = std::min(2 * k - 1, max_candidates);
  if (nc < 1) return;
  const int32_t step = nint_sp(span / static_cast<float>(nc));
  std::vector<int32_t> cand;
  int32_t q = 1;
  for (; q <= nc; ++q) {
    const int32_t j = q * step + 1;
    if (j > s) break;
    cand.push_back(first + j - 1);
  }
  if (q <= nc && s - 2 >= 1) cand.push_back(first + s - 3);
  const int32_t peaks = std::min(df.n_peaks, max_profile_peaks);
  for (int32_t idx : cand) {
    const float cx = df.x[idx - 1];
    bool drop = false;
    for (int32_t p = 1; p <= peaks && !drop; ++p) {
      const float pp = df.pos(which, p);
      drop = pp - exclusion < cx && cx < pp + exclusion;
    }
    if (!drop) accepted.push_back(idx);
  }
}

void count_free(profile_fit_state& st) {
  int32_t n = 0;
  const int32_t np = std::min(st.vs.np, vorx::max_free_par);
  for (int32_t j = 0; j < np; ++j) n += st.vs.code[j] != 0;
  st.c.npvar = n;
}

}  // namespace

void initialize_params(profile_fit_state& st, const vh_fit_settings& settings) {
  const vh_profile_type& df = st.df;
  fit_parameters_type& vs = st.vs;
  int32_t& n_ba = st.n_ba;
  auto& v = vs.pv;
  auto& s = vs.spv;
  auto& code = vs.code;
  std::fill(v.begin(), v.end(), 0.0f);
  std::fill(s.begin(), s.end(), 0.0f);
  std::fill(code.begin(), code.end(), int16_t{0});
  v[0] = settings.fwhm_v;
  v[1] = 0.1f;
  v[2] = settings.fwhm_h;
  v[3] = 0.1f;
  code[0] = 1;
  code[2] = 1;
  st.npv = df.n_vert;

  // Background points: the ends of both profiles and the candidates between.
  std::vector<int32_t> points;
  points.push_back(1);
  profile_candidates(df, 3, df.n_vert - 5, settings.fwhm_v, 1, settings.bkg_exclusion * settings.fwhm_h, points);
  points.push_back(df.n_vert);
  points.push_back(df.n_vert + 1);
  profile_candidates(df, df.n_vert + 3, df.n_points - df.n_vert - 5, settings.fwhm_h, 2,
                     settings.bkg_exclusion * settings.fwhm_v, points);
  points.push_back(df.n_points);
  n_ba = static_cast<int32_t>(points.size());
  for (int32_t b = 1; b <= n_ba; ++b) {
    const int32_t idx = std::clamp(points[b - 1], 1, std::max(df.n_points, 1));
    st.background_x[b - 1] = df.n_points > 0 ? df.x[idx - 1] : 0.0f;
    st.background_y[b - 1] = df.n_points > 0 ? df.y_obs[idx - 1] : 0.0f;
    v[3 + b] = st.background_y[b - 1];
  }
  st.jstart = n_ba + 5;

  const int32_t peaks = std::min(df.n_peaks, max_profile_peaks);
  for (int32_t p = 1; p <= peaks; ++p) {
    const int32_t k = n_ba + 5 + 7 * (p - 1) - 1;  // 0-based slot of the intensity
    const float pv_ = df.pos(1, p), ph = df.pos(2, p);
    v[k + 1] = pv_;
    v[k + 4] = ph;
    // A start outside the profile is read at its nearest end.
    const int32_t iv = std::clamp(nint_sp(pv_), 1, std::max(df.n_points, 1));
    const int32_t ih = std::clamp(nint_sp(ph), 1, std::max(df.n_points, 1));
    const float e = (df.y_obs[iv - 1] + df.y_obs[ih - 1] - backa(st, pv_) - backa(st, ph)) *
                    (settings.fwhm_v + settings.fwhm_h) / 4.0f;
    v[k] = std::max(5.0f, e);
    code[k] = 1;
  }
  vs.np = 4 + n_ba + 7 * peaks;

  count_free(st);
  st.c.maxfun = 80;
  st.c.tol = 1.1920929e-07f;
  st.c.corrmax = 70;
  st.c.boxp = 50.0f;

  for (auto& nm : vs.nampar) nm.clear();
  vs.nampar[0] = "HW-pixv";
  vs.nampar[1] = "Eta0-PVv";
  vs.nampar[2] = "HW-pixh";
  vs.nampar[3] = "Eta0-PVh";
  for (int32_t b = 1; b <= n_ba; ++b) vs.nampar[3 + b] = numbered("background_", b);
  static const char* const stems[7] = {"Intensity_", "Vert_Pos_",  "Vert_shHW_", "Vert_shEta_",
                                       "Hori_Pos_",  "Hori_shHW_", "Hori_shEta_"};
  for (int32_t p = 1; p <= peaks; ++p) {
    const int32_t k = n_ba + 5 + 7 * (p - 1) - 1;
    for (int32_t q = 0; q < 7; ++q) vs.nampar[k + q] = numbered(stems[q], p);
  }
}

void checking(profile_fit_state& st, const vh_fit_settings& settings, int32_t runs,
              const vh_fit_quality& /*quality_in*/, bool& cont) {
  const vh_profile_type& df = st.df;
  const int32_t n_ba = st.n_ba;
  fit_parameters_type& vs = st.vs;
  auto& v = vs.pv;
  auto& s = vs.spv;
  auto& code = vs.code;
  cont = true;
  for (int32_t b = 1; b <= n_ba; ++b)
    if (code[3 + b] == 0) code[3 + b] = 1;

  auto check_width = [&](int32_t j, float ref) {
    if (v[j] > 6.0f * ref || v[j] < 0.125f * ref || s[j] > 3.0f * v[j]) {
      v[j] = ref;
      s[j] = 0.0f;
      code[j] = 0;
    }
  };
  check_width(0, settings.fwhm_v);
  check_width(2, settings.fwhm_h);

  const int32_t peaks = std::min(df.n_peaks, max_profile_peaks);
  const int32_t first = n_ba + 5 - 1;  // 0-based slot of the first intensity
  int32_t strongest = 0;               // slot 1 when no intensity is above 0
  float best = 0.0f;
  for (int32_t p = 1; p <= peaks; ++p) {
    const int32_t k = first + 7 * (p - 1);
    if (v[k] > best) {
      best = v[k];
      strongest = k;
    }
  }
  if (runs > 0 && s[strongest] > 2.0f && v[strongest] > settings.eta_signif * s[strongest]) {
    code[1] = 1;
    code[3] = 1;
  }
  auto check_mixing = [&](int32_t j) {
    if (v[j] > 1.2f || v[j] < -0.4f) {
      v[j] = 0.1f;
      s[j] = 0.0f;
      code[j] = 0;
    }
  };
  check_mixing(1);
  check_mixing(3);

  const int32_t imax = vorx::imaxloc_sp(std::span<const float>(st.rint.data(), static_cast<std::size_t>(peaks)));

  for (int32_t p = 1; p <= peaks; ++p) {
    const int32_t k = first + 7 * (p - 1);
    const float pp = df.pos(1, p), qq = df.pos(2, p);
    const float fv = st.fwhmv[p - 1], fh = st.fwhmh[p - 1];
    if ((fv > 6.0f * settings.fwhm_h || fv < 0.125f * settings.fwhm_h) && code[k + 2] == 1) {
      code[k + 2] = 0;
      v[k + 2] = 0.0f;
      s[k + 2] = 0.0f;
    }
    if ((fh > 6.0f * settings.fwhm_v || fh < 0.125f * settings.fwhm_v) && code[k + 5] == 1) {
      code[k + 5] = 0;
      v[k + 5] = 0.0f;
      s[k + 5] = 0.0f;
    }
    if (std::fabs(v[k + 1] - pp) > settings.pos_tolerance || s[k + 1] > 2.0f * settings.pos_tolerance) {
      v[k + 1] = pp;
      s[k + 1] = 0.0f;
    }
    if (std::fabs(v[k + 4] - qq) > settings.pos_tolerance || s[k + 4] > 2.0f * settings.pos_tolerance) {
      v[k + 4] = qq;
      s[k + 4] = 0.0f;
    }
    const float in = v[k], si = s[k];
    auto reset_peak = [&](bool keep_sigma) {
      v[k] = 0.1f;
      if (!keep_sigma) s[k] = 1.0f;
      v[k + 1] = pp;
      v[k + 4] = qq;
      s[k + 1] = s[k + 4] = 0.0f;
      for (int32_t q : {2, 3, 5, 6}) v[k + q] = s[k + q] = 0.0f;
      for (int32_t q = 0; q < 7; ++q) code[k + q] = 0;
    };
    if (!(in > 0.4f)) {
      reset_peak(false);
      continue;
    }
    if (!(si > 10.0f)) continue;
    if (in < 0.2f * si) reset_peak(true);
    if (in > 3.0f * si) {
      auto release = [&](int32_t j, float start) {
        if (std::fabs(v[j] - start) < settings.pos_tolerance) {
          if (code[j] == 1) cont = false;
          code[j] = 1;
        } else {
          v[j] = start;
          s[j] = 0.0f;
          code[j] = 0;
        }
      };
      release(k + 1, pp);
      release(k + 4, qq);
    }
    if (df.n_peaks > 1 && in > settings.width_signif * si && p != imax && fv > 1.0f && fh > 1.0f) {
      if (code[k + 2] == 1 && code[k + 5] == 1) cont = false;
      code[k + 2] = 1;
      code[k + 5] = 1;
    }
  }
  count_free(st);
}

}  // namespace tessaryne::profile_fitting
