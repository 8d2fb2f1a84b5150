// The factors of a calculated Laue intensity: Lorentz, polarisation,
// obliquity and efficiency of the detector, the Maxwellian spectrum of a
// thermal moderator, and the per-reflection record that keeps them.
#include <algorithm>
#include <cmath>
#include <new>

#include "laue/simulation/spot_intensity.hpp"
#include "vorx/text_math/math_general.hpp"

namespace tessaryne {

// Builds the per-reflection correction record and computes the factors that belong in it, each a
// function of its arguments alone. The allocator gives every array one length and sets the factors
// to 1, so one that is never filled in leaves a product unchanged, while lambda3 starts at 0. The
// detector path runs from geom_efficiency, and gd_cross_section for gadolinium, into efficiency.
// Both spectrum functions share maxwell_flux, so value and derivatives come from one formula.
// Angles are in degrees.
void allocate_corrections(int32_t n, intensity_corrections_type& corr, bool& ok) {
  ok = false;
  const std::size_t m = n > 0 ? static_cast<std::size_t>(n) : 0;
  try {
    corr.lambda3.assign(m, 0.0f);
    for (vorx::shared_vector<float>* v :
         {&corr.flux, &corr.lorentz, &corr.polarization, &corr.absorption, &corr.efficiency, &corr.spare})
      v->assign(m, 1.0f);
  } catch (const std::bad_alloc&) {
    // A failed assign can leave some arrays sized and others not; an empty record avoids mixed
    // lengths.
    corr = intensity_corrections_type{};
    return;
  }
  // Set only once every array holds m entries; a negative n counts as 0 and still succeeds.
  corr.nref = static_cast<int32_t>(m);
  ok = true;
}

// Gives 1 / (2 sin² θ) with θ half of tth: 90 degrees gives 1. tth must not be 0, where the sine
// vanishes.
float lorentz_factor(float tth) {
  const float s = vorx::sind_sp(tth * 0.5f);
  return 1.0f / ((s + s) * s);
}

// At a = 0 the result is 1 whatever b and c are; a = 90 with c = 0 gives 0.5.
float polarization(float a, float b, float c) {
  const float ca = vorx::cosd_sp(a), sa = vorx::sind_sp(a);
  return 0.5f * (1.0f + ca * ca - vorx::sind_sp(c) * vorx::cosd_sp(2.0f * b) * sa * sa);
}

float geom_efficiency(const laue_diffractometer_type& ldiff, const laue_ref_type& ref) {
  const float sg = vorx::sind_sp(ref.gamma), cg = vorx::cosd_sp(ref.gamma);
  const float sn = vorx::sind_sp(ref.nu), cn = vorx::cosd_sp(ref.nu);
  const vorx::vec3f u{{sg * cn, cg * cn, sn}};
  // The cylinder's normal turns with gamma, so the cosine below reduces to that of nu: nu = 60
  // gives a factor of 2.
  const vorx::vec3f n = det_type_is(ldiff, "Cyl") ? vorx::vec3f{{sg, cg, 0.0f}} : ldiff.rd.column(1);
  const float e = std::fabs(vorx::dot(n, u));
  return e > 1.0e-5f ? 1.0f / e : e;
}

// lambda must stay above about 0.141, or the base of the second power turns negative and the
// result is NaN.
float gd_cross_section(float lambda) {
  const float t = 4.4045f - 2.0f * std::log(lambda);
  const float a = std::pow(11.3982f - 0.374484f * t, -24.7016f);
  const float b = std::pow(19.74f - 2.3712f * t, -24.5142f);
  return std::exp(std::pow(a + b, -0.0415175f));
}

void efficiency(std::string_view material, float lambda, const laue_diffractometer_type& ldiff,
                const laue_ref_type& ref, std::span<const float> mu, float& eff, std::span<float> derivs) {
  const float f = geom_efficiency(ldiff, ref);
  for (float& d : derivs) d = 0.0f;
  // A coefficient that is not supplied counts as 0, so an empty mu gives zero efficiency.
  const float mu1 = mu.empty() ? 0.0f : mu[0];
  const float mu2 = mu.size() > 1 ? mu[1] : 0.0f;
  float tr = 0.0f;
  if (material.substr(0, 2) == "Gd") {
    const float mu_gd = 8.04e-5f * gd_cross_section(lambda);
    tr = std::exp(-mu1 * f * mu_gd);
    // Derivative of eff, not of tr, with respect to mu[0], hence the positive sign.
    if (!derivs.empty()) derivs[0] = f * tr * mu_gd;
  } else {
    tr = std::exp(-(mu1 + mu2 * lambda) * f);
    if (!derivs.empty()) derivs[0] = tr * f;
    if (derivs.size() > 1) derivs[1] = tr * f * lambda;
  }
  eff = 1.0f - tr;
}

namespace {

constexpr double neutron_mass = 1.6749271540021417e-27;       // kg
constexpr double two_k_boltzmann = 2.761300944731766e-23;     // J/K
constexpr double planck_squared = 4.3904787756159434e-67;     // J^2 s^2
constexpr double mass_angstrom2 = 1.6749271540021417e-47;     // m_n 1e-20: angstrom^2 to m^2
constexpr double maxwell_prefactor = 1397221010784.0933;      // (4 / sqrt pi) (h / m_n)^3 1e31
constexpr float default_temperature = 300.0f;

double maxwell_flux(float lambda, float t, const std::array<float, 4>* p) {
  const double kt2 = static_cast<double>(t) * two_k_boltzmann;
  const double m_kt = neutron_mass / kt2;
  const double a = std::sqrt(m_kt) * maxwell_prefactor * m_kt;
  const float l2 = lambda * lambda;
  const double l4 = static_cast<double>(l2) * static_cast<double>(l2);
  const double g = -(planck_squared / (mass_angstrom2 * kt2 * static_cast<double>(l2)));
  double flux = a * std::exp(g) / l4;
  if (p) {
    // The floor keeps 1 / c finite when the third parameter is zero or negative.
    const double c = static_cast<double>(l2) / std::max(static_cast<double>((*p)[2]), 0.001);
    const double e2 = std::exp(-(static_cast<double>((*p)[3]) / l4 + 1.0 / c));
    // With the first two parameters at 0 this is exp(0) = 1, and the plain Maxwellian remains.
    const double e3 =
        std::exp(-(static_cast<double>(lambda) * (*p)[0] + (1.0 - e2 * c) * static_cast<double>((*p)[1])));
    flux *= e3;
  }
  return flux;
}

}  // namespace

float maxwell_int(float lambda, std::optional<float> t, const std::array<float, 4>* p) {
  return static_cast<float>(maxwell_flux(lambda, t.value_or(default_temperature), p));
}

void incident_spectrum_maxwellian(float lambda, std::optional<float> t, float& flux, const std::array<float, 4>* p,
                                  std::span<float> derivs) {
  const float temp = t.value_or(default_temperature);
  flux = static_cast<float>(maxwell_flux(lambda, temp, p));
  if (derivs.empty()) return;
  // Forward difference over 0.1 K, hence the factor 10.
  derivs[0] = (static_cast<float>(maxwell_flux(lambda, temp + 0.1f, p)) - flux) * 10.0f;
  if (!p) return;
  // Slot i + 1 belongs to parameter i, as slot 0 holds the temperature; a span of 3 gets the first
  // two parameters only.
  for (std::size_t i = 0; i < 4 && i + 1 < derivs.size(); ++i) {
    // A fresh copy each time, so only one parameter is shifted.
    std::array<float, 4> q = *p;
    q[i] += 0.01f;
    derivs[i + 1] = (static_cast<float>(maxwell_flux(lambda, temp, &q)) - flux) * 100.0f;
  }
}

}  // namespace tessaryne
