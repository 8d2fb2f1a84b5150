// vorx/text_math/math_general_trig.cpp: trigonometry in degrees. Results are
// reproducible bit for bit: the precision of every step is fixed (see the
// header), so the 4-byte members are not simply the float library calls.
#include <cmath>

#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

float sind_sp(float angle) { return static_cast<float>(std::sin(static_cast<double>(angle) * to_rad)); }
float cosd_sp(float angle) { return static_cast<float>(std::cos(static_cast<double>(angle) * to_rad)); }
float tand_sp(float angle) { return static_cast<float>(std::tan(static_cast<double>(angle) * to_rad)); }

// The float arc function is the one that runs; only the scaling is widened.
float acosd_sp(float x) {
  if (std::abs(x) > 1.0f) return x > 0.0f ? 0.0f : 180.0f;
  return static_cast<float>(static_cast<double>(std::acos(x)) * to_deg);
}
float asind_sp(float x) {
  if (std::abs(x) > 1.0f) return x > 0.0f ? 90.0f : -90.0f;
  return static_cast<float>(static_cast<double>(std::asin(x)) * to_deg);
}
float atand_sp(float x) { return static_cast<float>(static_cast<double>(std::atan(x)) * to_deg); }
float atan2d_sp(float y, float x) { return static_cast<float>(static_cast<double>(std::atan2(y, x)) * to_deg); }

double sind_dp(double angle) { return std::sin(angle * to_rad); }
double cosd_dp(double angle) { return std::cos(angle * to_rad); }
double tand_dp(double angle) { return std::tan(angle * to_rad); }
double acosd_dp(double x) {
  if (std::abs(x) > 1.0) return x > 0.0 ? 0.0 : 180.0;
  return std::acos(x) * to_deg;
}
double asind_dp(double x) {
  if (std::abs(x) > 1.0) return x > 0.0 ? 90.0 : -90.0;
  return std::asin(x) * to_deg;
}
double atand_dp(double x) { return std::atan(x) * to_deg; }
double atan2d_dp(double y, double x) { return std::atan2(y, x) * to_deg; }

namespace {

// The tolerance is a 4-byte constant in both members; the 8-byte member
// compares against its widened value 9.999999747378752e-6.
constexpr float rtan_tol = 1.0e-5f;

}  // namespace

void rtan_sp(float y, float x, float& angle, bool degrees) {
  const float ax = std::abs(x), ay = std::abs(y);
  if (ax < rtan_tol && ay < rtan_tol) {
    angle = 0.0f;
    return;
  }
  float f;
  if (ax < rtan_tol) {
    f = static_cast<float>(half_pi);
  } else {
    float g;
    if (ax > ay)
      g = std::atan(ay / ax);
    else
      g = static_cast<float>(half_pi - static_cast<double>(std::atan(ax / ay)));
    f = x >= 0.0f ? g : static_cast<float>(pi - static_cast<double>(g));
  }
  angle = y < 0.0f ? -f : f;
  if (degrees) angle = static_cast<float>(static_cast<double>(angle) * to_deg);
}

void rtan_dp(double y, double x, double& angle, bool degrees) {
  const double tol = static_cast<double>(rtan_tol);
  const double ax = std::abs(x), ay = std::abs(y);
  if (ax < tol && ay < tol) {
    angle = 0.0;
    return;
  }
  double f;
  if (ax < tol) {
    f = half_pi;
  } else {
    const double g = ax > ay ? std::atan(ay / ax) : half_pi - std::atan(ax / ay);
    f = x >= 0.0 ? g : pi - g;
  }
  angle = y < 0.0 ? -f : f;
  if (degrees) angle *= to_deg;
}

}  // namespace vorx
