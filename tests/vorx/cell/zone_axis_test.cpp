// Zone-axis basis: listed cases on a cubic cell, and on a triclinic cell the
// crystallographic facts themselves (both vectors in the zone, not
// co-linear, within the length limit, and as short as any candidate a plain
// enumeration finds).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "vorx/cell/crystal_metrics.hpp"

namespace vorx {
namespace {

// Exercises get_basis_from_uvw, which takes a zone axis and a limit and fills a zone record with
// two short, non-parallel index vectors whose product with the axis is zero. Each test builds a
// cell with set_crystal_cell, makes the call, then reads the ok flag and the rx and ry of the
// record. Without the last argument the limit is a smallest d-spacing on the reciprocal lattice;
// with "D", "d" or "direct" it is a largest length on the direct one. Fixed answers are used for
// simple cells, and a brute-force search supplies the expected lengths for the triclinic one.
TEST(ZoneAxisBasis, CubicCases) {
  cell_type cubic;
  set_crystal_cell({{4, 4, 4}}, {{90, 90, 90}}, cubic);
  struct zone_case {
    vec3i u;
    float dmin;
    bool direct;
    vec3i rx, ry;
    const char* why;
  };
  // In the row for (2,1,-1), (0,1,1) gives 0+1-1 = 0 and (1,-1,1) gives 2-1-1 = 0, with squared
  // lengths 2/16 and 3/16.
  const zone_case cases[] = {
      {{{0, 0, 1}}, 1.0f, false, {{1, 0, 0}}, {{0, 1, 0}}, "first of the equal shortest in search order"},
      {{{0, 0, -2}}, 1.0f, false, {{1, 0, 0}}, {{0, 1, 0}}, "wider range, same vectors"},
      {{{1, 1, 0}}, 1.0f, false, {{0, 0, 1}}, {{-1, 1, 0}}, "the old first moves to second"},
      {{{1, 1, 1}}, 1.0f, false, {{-1, 1, 0}}, {{0, 1, -1}}, "one negative index stays"},
      {{{2, 1, -1}}, 1.0f, false, {{0, 1, 1}}, {{1, -1, 1}}, "(-1,1,-1) found, two negatives turned"},
      {{{0, 0, 1}}, 10.0f, true, {{1, 0, 0}}, {{0, 1, 0}}, "direct lattice"},
      {{{0, 0, 1}}, 1.0e-3f, false, {{1, 0, 0}}, {{0, 1, 0}}, "range capped at 3 max|u|"},
  };
  for (const zone_case& c : cases) {
    zone_axis_type z;
    // A nonzero start value, so that the 0 expected below has to be written by the call.
    z.nlayer = 7;
    bool ok = false;
    get_basis_from_uvw(c.dmin, c.u, cubic, z, ok, c.direct ? std::optional<std::string_view>("D") : std::nullopt);
    EXPECT_TRUE(ok) << c.why;
    EXPECT_EQ(z.nlayer, 0) << c.why;
    EXPECT_EQ(z.uvw, c.u) << c.why;
    EXPECT_EQ(z.rx, c.rx) << c.why;
    EXPECT_EQ(z.ry, c.ry) << c.why;
  }
}

TEST(ZoneAxisBasis, NoBasis) {
  cell_type cubic;
  set_crystal_cell({{4, 4, 4}}, {{90, 90, 90}}, cubic);
  zone_axis_type z;
  bool ok = true;
  get_basis_from_uvw(1.0f, vec3i{}, cubic, z, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(z.uvw, vec3i{});
  // d of 3 angstroms or more leaves (1,0,0) and (0,1,0) of the zone; d of
  // 4.5 or more leaves nothing.
  get_basis_from_uvw(3.0f, {{0, 0, 1}}, cubic, z, ok);
  // (1,0,0) has d = 4 but (1,1,0) only 4/sqrt(2) = 2.83, so just two directions survive the limit
  // of 3.
  EXPECT_TRUE(ok);
  get_basis_from_uvw(4.5f, {{0, 0, 1}}, cubic, z, ok);
  EXPECT_FALSE(ok);
  // One direction only: within 4.5 angstroms of a 4 x 5 net lie just +-a.
  cell_type tetra;
  set_crystal_cell({{4, 5, 6}}, {{90, 90, 90}}, tetra);
  get_basis_from_uvw(4.5f, {{0, 0, 1}}, tetra, z, ok, "direct");
  EXPECT_FALSE(ok);
  // rx is already filled although the search failed, so ok must be tested before the record is
  // used.
  EXPECT_EQ(z.rx, (vec3i{{1, 0, 0}}));
}

TEST(ZoneAxisBasis, AxisMayBeTheRecordsOwn) {
  cell_type cubic;
  set_crystal_cell({{4, 4, 4}}, {{90, 90, 90}}, cubic);
  zone_axis_type z;
  z.uvw = {{1, 1, 0}};
  bool ok = false;
  // The axis is read from the same record that receives the result, and the answer must still
  // match the (1,1,0) row of CubicCases.
  get_basis_from_uvw(1.0f, z.uvw, cubic, z, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(z.rx, (vec3i{{0, 0, 1}}));
  EXPECT_EQ(z.ry, (vec3i{{-1, 1, 0}}));
}

// Needs no metric: one vector belongs to a lattice and the other to its reciprocal, so membership
// of the zone is an exact integer test.
int dot_i(const vec3i& a, const vec3i& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Squared length h^T G h; the unit follows from the metric tensor passed in, GD or GR.
double sq(const vec3i& h, const mat3f& g) {
  const vec3d v = h.as<double>();
  return dot(v, g.as<double>() * v);
}
// All components of the cross product vanish, so opposite vectors count as parallel too, as does a
// zero vector.
bool parallel(const vec3i& a, const vec3i& b) {
  return a[1] * b[2] == a[2] * b[1] && a[2] * b[0] == a[0] * b[2] && a[0] * b[1] == a[1] * b[0];
}

TEST(ZoneAxisBasis, ShortestInTriclinicZones) {
  cell_type cell;
  set_crystal_cell({{5.3f, 7.9f, 11.2f}}, {{78, 103, 96}}, cell);
  const vec3i axes[] = {{{0, 0, 1}}, {{1, -1, 0}}, {{2, 1, 3}}, {{-1, 2, 2}}, {{3, 0, -1}}, {{1, 1, 1}}};
  for (const bool direct : {false, true})
    for (const vec3i& u : axes) {
      const float dmin = direct ? 40.0f : 0.8f;
      const mat3f& g = direct ? cell.GD : cell.GR;
      // A spacing turns into a reciprocal length, so 0.8 gives 1/0.64 = 1.5625, while the direct
      // limit is simply 40 * 40 = 1600.
      const double limit = direct ? dmin * dmin : 1.0 / (dmin * dmin);
      zone_axis_type z;
      bool ok = false;
      get_basis_from_uvw(dmin, u, cell, z, ok, direct ? std::optional<std::string_view>("d") : std::nullopt);
      ASSERT_TRUE(ok) << u[0] << u[1] << u[2] << " direct " << direct;
      EXPECT_EQ(dot_i(u, z.rx), 0);
      EXPECT_EQ(dot_i(u, z.ry), 0);
      EXPECT_FALSE(parallel(z.rx, z.ry));
      EXPECT_LE(sq(z.rx, g), limit * (1 + 1e-6));
      EXPECT_LE(sq(z.ry, g), limit * (1 + 1e-6));

      // Plain enumeration of every zone vector within the searched indices.
      int i0 = 0;
      for (int i = 1; i < 3; ++i)
        if (std::abs(u[i]) > std::abs(u[i0])) i0 = i;
      // For (2,1,3) this is 9, which makes 19 values for each index.
      const int n = 3 * std::abs(u[i0]);
      double best = 1e30;
      for (int a = -n; a <= n; ++a)
        for (int b = -n; b <= n; ++b)
          for (int c = -n; c <= n; ++c) {
            const vec3i h{{a, b, c}};
            if (h == vec3i{} || dot_i(u, h) != 0 || sq(h, g) > limit) continue;
            if (sq(h, g) < best) best = sq(h, g);
          }
      double second = 1e30;
      for (int a = -n; a <= n; ++a)
        for (int b = -n; b <= n; ++b)
          for (int c = -n; c <= n; ++c) {
            const vec3i h{{a, b, c}};
            // Multiples are excluded against the rx that was returned, not against the best vector
            // found above, because several vectors can tie for shortest.
            if (h == vec3i{} || dot_i(u, h) != 0 || sq(h, g) > limit || parallel(h, z.rx)) continue;
            if (sq(h, g) < second) second = sq(h, g);
          }
      // Lengths are compared rather than indices, since h and -h are equally short.
      EXPECT_NEAR(sq(z.rx, g), best, 1e-5 * best) << u[0] << u[1] << u[2] << " direct " << direct;
      EXPECT_NEAR(sq(z.ry, g), second, 1e-5 * second) << u[0] << u[1] << u[2] << " direct " << direct;
    }
}

}  // namespace
}  // namespace vorx
