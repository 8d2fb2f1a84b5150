// vorx/geometry/neighbour_search.hpp: the one neighbour search behind the
// coordination tables, the distance listings and the sigma calculation.
// Internal to vorx/geometry: its users differ only in the images they try
// (operators, translation range, centring vectors), in how they measure a
// distance and in what they do with an accepted neighbour.
#ifndef VORX_GEOMETRY_NEIGHBOUR_SEARCH_HPP
#define VORX_GEOMETRY_NEIGHBOUR_SEARCH_HPP

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx::detail {

// Acceptance window of a neighbour distance: an image closer than this is
// the central atom itself.
inline constexpr float min_neighbour_distance = 0.001f;
// Two images of one atom closer than this (sum of the absolute fractional
// differences) are one position.
inline constexpr float same_image_tolerance = 0.001f;

// Fixed quantities of one search: the spacing of the lattice planes normal
// to each axis and the whole-cell translations tried along it.
struct search_frame {
  float dmax = 0.0f;
  vec3f q{};  // 1 / reciprocal length
  vec3i n{};  // translations -n .. n
};

// nint(dmax / a + shift): the ranges of the listings.
inline search_frame frame_rounded(const cell_type& cell, float dmax, float shift) {
  search_frame f;
  f.dmax = dmax;
  for (int c = 0; c < 3; ++c) {
    f.q[c] = 1.0f / cell.rec_lengths[c];
    f.n[c] = static_cast<int32_t>(std::lround(dmax / cell.lengths[c] + shift));
  }
  return f;
}

// int(dmax / a) + 1: the range of the silent table fillers.
inline search_frame frame_truncated(const cell_type& cell, float dmax) {
  search_frame f;
  f.dmax = dmax;
  for (int c = 0; c < 3; ++c) {
    f.q[c] = 1.0f / cell.rec_lengths[c];
    f.n[c] = static_cast<int32_t>(dmax / cell.lengths[c]) + 1;
  }
  return f;
}

inline float cartesian_distance(const mat3f& orth, const vec3f& x0, const vec3f& x1) {
  const vec3f xc = orth * (x1 - x0);
  return std::sqrt(dot(xc, xc));
}

// The images of one extremity atom at x around the central position x0:
// for each operator (ops null: x itself, reported as operator 0), t1, t2, t3
// ascending, each centring vector innermost. `seen` is the scratch list of
// accepted positions; it is restarted with x0. measure(x1) gives the
// distance; accept(op, t, x1, d) takes a neighbour and returns false to stop
// the search, which then returns false too.
template <class Measure, class Accept>
bool search_images(const search_frame& f, const vec3f& x0, const vec3f& x, const std::span<const sym_oper_type>* ops,
                   std::span<const vec3f> centrings, std::vector<vec3f>& seen, Measure&& measure, Accept&& accept) {
  static constexpr vec3f zero_centring{};
  if (centrings.empty()) centrings = std::span<const vec3f>(&zero_centring, 1);
  seen.clear();
  seen.push_back(x0);
  const std::size_t nops = ops == nullptr ? 1 : ops->size();
  for (std::size_t s = 0; s < nops; ++s) {
    const vec3f y = ops == nullptr ? x : applyso((*ops)[s], x);
    // The plane test of one axis does not depend on the other translations:
    // a whole row is skipped when no centring vector brings it within reach.
    // The same float expressions as below, so nothing else changes.
    const auto reachable = [&](int axis, int32_t t_axis) {
      for (const vec3f& c : centrings)
        if (std::abs(y[axis] + (static_cast<float>(t_axis) + c[axis]) - x0[axis]) * f.q[axis] <= f.dmax) return true;
      return false;
    };
    for (int32_t t1 = -f.n[0]; t1 <= f.n[0]; ++t1) {
      if (!reachable(0, t1)) continue;
      for (int32_t t2 = -f.n[1]; t2 <= f.n[1]; ++t2) {
        if (!reachable(1, t2)) continue;
        for (int32_t t3 = -f.n[2]; t3 <= f.n[2]; ++t3) {
          const vec3f tw{{static_cast<float>(t1), static_cast<float>(t2), static_cast<float>(t3)}};
          for (const vec3f& c : centrings) {
            const vec3f t = tw + c;
            const vec3f x1 = y + t;
            // Three multiplications reject what lies beyond the limit across
            // one family of lattice planes before the Cartesian product.
            if (std::abs(x1[0] - x0[0]) * f.q[0] > f.dmax || std::abs(x1[1] - x0[1]) * f.q[1] > f.dmax ||
                std::abs(x1[2] - x0[2]) * f.q[2] > f.dmax)
              continue;
            bool repeated = false;
            for (const vec3f& u : seen) {
              if (std::abs(u[0] - x1[0]) + std::abs(u[1] - x1[1]) + std::abs(u[2] - x1[2]) <=
                  same_image_tolerance) {
                repeated = true;
                break;
              }
            }
            if (repeated) continue;
            const float d = measure(x1);
            if (d > f.dmax || d < min_neighbour_distance) continue;
            seen.push_back(x1);
            if (!accept(static_cast<int32_t>(ops == nullptr ? 0 : s + 1), t, x1, d)) return false;
          }
        }
      }
    }
  }
  return true;
}

// Listing pieces shared by calc_dist_angle, print_distances and p1_dist.

// The operators the listings search: the reduced set and, for a
// centrosymmetric group, its inverted copies (centre at the origin or not);
// the centring copies are reached through the centring vectors instead.
std::span<const sym_oper_type> listing_operators(const space_group_type& spg);
// The inverted operators R+1 .. 2R in two columns; nothing for an acentric group.
void write_operator_block(int32_t lun, const space_group_type& spg, bool blank_before);
// The framed title of a central atom and the column header under it.
void write_distance_header(int32_t lun, float dmax, const std::string& label, const vec3f& x,
                           std::string_view column_header);

}  // namespace vorx::detail

#endif
