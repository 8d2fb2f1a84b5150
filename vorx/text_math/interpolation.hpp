// vorx/text_math/interpolation.hpp: tabulated functions of one variable in
// the general mathematics (math_general.hpp), single precision: cubic splines
// (second derivatives, evaluation, first derivatives), piecewise-linear
// interpolation, repeated smoothing of a sequence, and equally spaced points
// on a segment of the plane.
//
// Tables are x(1..n), y(1..n) with x strictly ascending (not checked), held
// in spans at least n long; n >= 2 (n >= 6 for smoothingvec). Nothing here
// reports an error: a call whose arrays are shorter than n, or whose n is
// below what the operation needs, does nothing.
#ifndef VORX_TEXT_MATH_INTERPOLATION_HPP
#define VORX_TEXT_MATH_INTERPOLATION_HPP

#include <array>
#include <span>

#include "vorx/text_math/linear_algebra.hpp"

namespace vorx {

// Second derivatives y2 of the interpolating cubic spline with end slopes
// yp1 and ypn; a slope above 1.0e30 (strictly) makes that end natural (y2 = 0).
void spline(std::span<const float> x, std::span<const float> y, int n, float yp1, float ypn, std::span<float> y2);

// Second derivatives of the spline whose end slopes are those of the first
// and last table intervals.
void second_derivative(std::span<const float> x, std::span<const float> y, int n, std::span<float> y2);

// Value y of the spline at x; the end cubics extend beyond the table.
void splint(std::span<const float> xa, std::span<const float> ya, std::span<const float> y2a, int n, float x,
            float& y);

// First derivatives at the table points: centred differences of the spline
// over one table spacing.
void first_derivative(std::span<const float> x, std::span<const float> y, int n, std::span<const float> y2,
                      std::span<float> yp);

// Piecewise-linear value at x0 over the whole table (n = size of x); the
// first and last intervals extend beyond it.
void linear_interpolation(std::span<const float> x, std::span<const float> y, float x0, float& y0);

// passes rounds of smoothing with weights 10, 5, 1 for the neighbours at
// distances 1, 2, 3 (the point itself left out), in place, or from y into ys
// when ys is given (y then unchanged).
void smoothingvec(std::span<float> y, int n, int passes);
void smoothingvec(std::span<const float> y, int n, int passes, std::span<float> ys);

// n equally spaced points from p1 to pn as the columns of the 2 x n points
// (first row x, second y); all zeros when n < 2 or the points are not more
// than 1.0e-4 apart.
void points_in_line2d(std::array<float, 2> p1, std::array<float, 2> pn, int n, dense_view<float> points);

}  // namespace vorx

#endif
