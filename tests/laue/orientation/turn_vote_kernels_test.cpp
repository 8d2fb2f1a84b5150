// The full scan's kernels, every table this processor runs, against the
// plain definition of a cell's votes written out row by row and peak by
// peak: the same rows that can meet a peak, the same azimuths and half
// widths, the same votes in every bin, to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "laue/orientation/turn_vote_kernels.hpp"
#include "orientation_fixtures.hpp"

namespace {

using namespace tessaryne;

// atan2(y, x) as the kernels approximate it: an odd polynomial of degree 9
// for atan on [0, 1], the octants unfolded about it.
float plain_azimuth(float y, float x) {
  const float ax = std::fabs(x), ay = std::fabs(y);
  const float big = std::max(ax, ay), small = std::min(ax, ay);
  if (!(big > 0.0f)) return 0.0f;
  const float t = small / big, t2 = t * t;
  float a = t * (0.99986633f + t2 * (-0.33030480f + t2 * (0.18015930f + t2 * (-0.08515633f + t2 * 0.02084510f))));
  if (ay > ax) a = static_cast<float>(0.5 * 3.14159265358979323846) - a;
  if (x < 0.0f) a = static_cast<float>(3.14159265358979323846) - a;
  return y < 0.0f ? -a : a;
}

struct plain_row {
  bool can = false;
  float vx = 0.0f, phi = 0.0f, half = 0.0f;
};

plain_row plain_turn_row(const turn_rows_args& a, int32_t i) {
  const float* w = a.w;
  plain_row r;
  r.vx = w[0] * a.rx[i] + w[1] * a.ry[i] + w[2] * a.rz[i];
  const float rad2 = 1.0f - r.vx * r.vx;
  r.can = rad2 >= a.min_radius2 && r.vx >= a.x_lo && r.vx <= a.x_hi;
  if (!r.can) return r;
  const float vy = w[3] * a.rx[i] + w[4] * a.ry[i] + w[5] * a.rz[i];
  const float vz = w[6] * a.rx[i] + w[7] * a.ry[i] + w[8] * a.rz[i];
  r.phi = plain_azimuth(vz, vy);
  r.half = a.half_scale / std::sqrt(rad2);
  return r;
}

// Every row that can meet a peak, with every peak within tol_x of it that
// it lights, votes for the bins whose centres lie within its half width of
// the turn c (or the nearest), counted on the turn.
std::vector<int32_t> plain_votes(const turn_votes_args& a) {
  std::vector<int32_t> votes(static_cast<std::size_t>(a.bins), 0);
  for (int32_t i = 0; i < a.rows.n; ++i) {
    const plain_row r = plain_turn_row(a.rows, i);
    if (!r.can) continue;
    const float from = static_cast<float>(a.line_start) - r.phi * a.bins_per_rad;
    for (int32_t j = 0; j < a.n_peaks; ++j) {
      if (!(std::fabs(r.vx - a.px[j]) <= a.tol_x) || a.lights[j * a.rows.n + i] == 0) continue;
      const float c = a.pb[j] + from;
      const float lo_edge = c - r.half, hi_edge = c + r.half;
      int32_t first = static_cast<int32_t>(std::ceil(lo_edge)), last = static_cast<int32_t>(std::floor(hi_edge));
      if (first > last) first = last = static_cast<int32_t>(std::floor(c + 0.5f));
      for (int32_t b = first; b <= last; ++b) ++votes[static_cast<std::size_t>(((b - a.line_start) % a.bins + a.bins) % a.bins)];
    }
  }
  return votes;
}

vorx::vec3f random_unit(orient_test::lcg& rng) {
  const float z = rng.uniform(-1.0f, 1.0f), t = rng.uniform(0.0f, 6.2831853f), r = std::sqrt(1.0f - z * z);
  return vorx::vec3f{{r * std::cos(t), r * std::sin(t), z}};
}

// A cell's arguments as the scan sets them: n rows, peaks spread over the
// x components of part of the sphere (a plate's) or all of it, a tolerance
// of 0.75 degree on a grid of 1 degree, a fifth of the pairs unlit.
struct cell_case {
  std::vector<float> rx, ry, rz, px, pb;
  std::vector<uint8_t> lights;
  turn_votes_args a;
};

void make_cell(cell_case& c, int32_t rows, int32_t peaks, float x_from, float x_to, uint64_t seed) {
  orient_test::lcg rng(seed);
  for (int32_t i = 0; i < rows; ++i) {
    const vorx::vec3f d = random_unit(rng);
    c.rx.push_back(d[0]);
    c.ry.push_back(d[1]);
    c.rz.push_back(d[2]);
  }
  for (std::vector<float>* v : {&c.rx, &c.ry, &c.rz}) v->resize(static_cast<std::size_t>(rows) + 16, 0.0f);
  for (int32_t j = 0; j < peaks; ++j) c.px.push_back(rng.uniform(x_from, x_to));
  std::sort(c.px.begin(), c.px.end());
  const int32_t bins = 360;
  for (int32_t j = 0; j < peaks; ++j) c.pb.push_back(rng.uniform(0.0f, static_cast<float>(bins) - 1e-3f));
  c.lights.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(peaks));
  for (uint8_t& l : c.lights) l = rng.uniform(0.0f, 1.0f) < 0.8f ? 1 : 0;
  const vorx::mat3f w = orient_test::random_rotation(rng);
  turn_votes_args& a = c.a;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a.rows.w[3 * i + j] = w(i, j);
  const float tol = 0.75f / 57.29578f;
  a.tol_x = std::sin(tol);
  a.rows.rx = c.rx.data();
  a.rows.ry = c.ry.data();
  a.rows.rz = c.rz.data();
  a.rows.n = rows;
  a.rows.x_lo = c.px.empty() ? -1.0f : c.px.front() - a.tol_x;
  a.rows.x_hi = c.px.empty() ? 1.0f : c.px.back() + a.tol_x;
  a.rows.min_radius2 = 0.15f * 0.15f;
  a.rows.half_scale = 0.75f;
  a.px = c.px.data();
  a.pb = c.pb.data();
  a.n_peaks = peaks;
  a.lights = c.lights.data();
  a.bins_per_rad = 57.29578f;
  a.bins = bins;
  const int32_t margin = static_cast<int32_t>(std::ceil(0.75f / 0.15f)) + 2;
  a.line_start = (bins + 1) / 2 + margin;
  a.line_bins = 2 * bins + 2 * margin + 4;
  a.bucket_width = 0.25f * a.tol_x;
  a.buckets = static_cast<int32_t>(std::ceil((a.rows.x_hi - a.rows.x_lo) / a.bucket_width)) + 1;
}

// Which tables this run checks, in its output; every width runs on any
// x86-64 processor (the baseline's tables), and the machine's own table is
// one it runs, the widest instruction set it has.
TEST(TurnVoteKernels, TheTablesThatRunHere) {
  const auto names = [](bool here) {
    std::string out;
    for (const turn_vote_kernels& k : turn_vote_kernel_tables())
      if (turn_vote_kernels_run_here(k) == here) out += (out.empty() ? "" : "; ") + std::string(k.name);
    return out.empty() ? std::string("none") : out;
  };
  const turn_vote_kernels& own = turn_vote_kernels_for_machine();
  std::printf("turn vote kernels run: %s\nnot run (no such instructions here): %s\nthe searches' own: %s\n",
              names(true).c_str(), names(false).c_str(), own.name);
  std::vector<int32_t> widths;
  for (const turn_vote_kernels& k : turn_vote_kernel_tables())
    if (turn_vote_kernels_run_here(k)) widths.push_back(k.lanes);
  for (const int32_t w : {4, 8, 16}) EXPECT_NE(std::find(widths.begin(), widths.end(), w), widths.end()) << w;
  EXPECT_TRUE(turn_vote_kernels_run_here(own));
  for (const turn_vote_kernels& k : turn_vote_kernel_tables()) {
    if (&k == &own) break;
    EXPECT_FALSE(turn_vote_kernels_run_here(k)) << k.name << " runs here and comes before " << own.name;
  }
}

uint32_t bits_of(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

TEST(TurnVoteKernels, EveryTableGivesThePlainRowsAndVotes) {
  const struct {
    int32_t rows, peaks;
    float x_from, x_to;
    const char* what;
  } cases[] = {
      {1, 5, -0.9f, 0.9f, "one row"},
      {37, 60, -1.0f, 1.0f, "rows that fill no vector"},
      {3000, 100, -0.95f, 0.95f, "peaks over the whole sphere"},
      {3000, 100, 0.2f, 0.45f, "peaks of a plate: most rows out of their x range"},
  };
  int32_t tables = 0;
  for (const turn_vote_kernels& k : turn_vote_kernel_tables()) {
    if (!turn_vote_kernels_run_here(k)) continue;
    ++tables;
    std::printf("turn vote kernels: %s\n", k.name);
    for (const auto& t : cases) {
      SCOPED_TRACE(std::string(k.name) + ", " + t.what);
      cell_case c;
      make_cell(c, t.rows, t.peaks, t.x_from, t.x_to, 977u + static_cast<uint64_t>(t.rows));
      turn_votes_work work;
      turn_votes_work_for(c.a, work);
      k.turn_rows(c.a.rows, {work.can.data(), work.vx.data(), work.phi.data(), work.half.data()});
      int32_t meeting = 0;
      for (int32_t i = 0; i < t.rows; ++i) {
        const plain_row r = plain_turn_row(c.a.rows, i);
        const bool can = ((work.can[static_cast<std::size_t>(i / 32)] >> (i % 32)) & 1u) != 0u;
        ASSERT_EQ(can, r.can) << "row " << i;
        if (!can) continue;
        ++meeting;
        ASSERT_EQ(bits_of(work.vx[static_cast<std::size_t>(i)]), bits_of(r.vx)) << "row " << i;
        ASSERT_EQ(bits_of(work.phi[static_cast<std::size_t>(i)]), bits_of(r.phi)) << "row " << i;
        ASSERT_EQ(bits_of(work.half[static_cast<std::size_t>(i)]), bits_of(r.half)) << "row " << i;
      }
      EXPECT_GT(meeting, 0);
      // Twice on one work record: the second cell starts from what the first
      // left.
      std::vector<int32_t> votes(static_cast<std::size_t>(c.a.bins), -1);
      for (int pass = 0; pass < 2; ++pass) {
        k.whole_turn_votes(c.a, work, votes.data());
        ASSERT_EQ(votes, plain_votes(c.a)) << "pass " << pass;
      }
      int32_t cast = 0;
      for (int32_t v : votes) cast += v;
      if (t.rows > 1) {
        EXPECT_GT(cast, 0);
      }
    }
  }
  EXPECT_GT(tables, 0);
}

// The kernels' azimuth is atan2 within its polynomial's error.
TEST(TurnVoteKernels, TheAzimuthIsTheArcTangentWithinItsError) {
  orient_test::lcg rng(5u);
  double worst = 0.0;
  for (int k = 0; k < 20000; ++k) {
    const float y = rng.uniform(-1.0f, 1.0f), x = rng.uniform(-1.0f, 1.0f);
    worst = std::max(worst, std::fabs(static_cast<double>(plain_azimuth(y, x)) - std::atan2(static_cast<double>(y), x)));
  }
  EXPECT_LT(worst, 2.0e-5);
  EXPECT_EQ(plain_azimuth(0.0f, 0.0f), 0.0f);
  EXPECT_NEAR(plain_azimuth(0.0f, -1.0f), 3.14159265f, 2.0e-5f);
  EXPECT_NEAR(plain_azimuth(-1.0f, 0.0f), -1.5707963f, 2.0e-5f);
}


// The rows about one spot of the angle search as plainly defined, multiple
// by multiple.
spot_rows_out plain_spot_rows(const spot_rows_args& a) {
  spot_rows_out o{};
  const float cc = a.cos_cone * a.cos_cone;
  for (int32_t l = 0; l < a.limit; ++l) {
    const auto m = static_cast<float>(l + 1);
    float e[3], c[3];
    for (int i = 0; i < 3; ++i) {
      const float x = m * a.g[i];
      o.c[i][l] = static_cast<int32_t>(x + 64.5f) - 64;
      c[i] = static_cast<float>(o.c[i][l]);
      e[i] = c[i] - x;
    }
    float w[3];
    for (int i = 0; i < 3; ++i) {
      w[i] = a.ub[i] * e[0] + a.ub[i + 3] * e[1] + a.ub[i + 6] * e[2];
      o.q[i][l] = a.ub[i] * c[0] + a.ub[i + 3] * c[1] + a.ub[i + 6] * c[2];
    }
    const float wpar = w[0] * a.dir[0] + w[1] * a.dir[1] + w[2] * a.dir[2];
    const float wsq = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
    const float along = m * a.inv_fm + wpar;
    o.qq[l] = o.q[0][l] * o.q[0][l] + o.q[1][l] * o.q[1][l] + o.q[2][l] * o.q[2][l];
    o.qd[l] = o.q[0][l] * a.dir[0] + o.q[1][l] * a.dir[1] + o.q[2][l] * a.dir[2];
    const bool near = along > 0.0f && wsq - wpar * wpar <= a.tan2_loose * (along * along) &&
                      o.qq[l] > 0.0f && o.qd[l] > 0.0f && o.qd[l] * o.qd[l] > cc * o.qq[l];
    if (near) o.near |= 1u << l;
  }
  return o;
}

// Spots on rows of a long oblique cell (where many multiples lie near the
// spot) and spots anywhere, under every limit up to the largest maximum
// index (20, more than one vector of the widest table): the same rows, sums and
// bits as the plain definition, in every table.
TEST(TurnVoteKernels, EveryTableGivesThePlainRowsAboutASpot) {
  orient_test::lcg rng(4242u);
  // B of a 40 x 22 x 31 A cell, beta 97 degrees, turned, by columns.
  const float b[9] = {0.025f, 0.0f, 0.0f, 0.0f, 0.04545f, 0.0f, 0.00397f, 0.0f, 0.03253f};
  int32_t tables = 0, near_rows = 0;
  for (const turn_vote_kernels& k : turn_vote_kernel_tables()) {
    if (!turn_vote_kernels_run_here(k)) continue;
    ++tables;
    for (int trial = 0; trial < 400; ++trial) {
      spot_rows_args a;
      // A rotation by three random half-angles (a unit quaternion).
      float qv[4];
      float qn = 0.0f;
      for (float& v : qv) {
        v = rng.uniform(-1.0f, 1.0f);
        qn += v * v;
      }
      for (float& v : qv) v /= std::sqrt(qn);
      const float w = qv[0], x = qv[1], y = qv[2], z = qv[3];
      const float r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y),
                          2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),
                          2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y)};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          float s = 0.0f;
          for (int l = 0; l < 3; ++l) s += r[i + 3 * l] * b[l + 3 * j];
          a.ub[i + 3 * j] = s;
        }
      // The spot's indices: a row of index up to 7 slightly off, or any.
      float f[3];
      for (float& v : f)
        v = trial % 2 == 0 ? std::round(rng.uniform(-7.5f, 7.5f)) + rng.uniform(-0.02f, 0.02f) : rng.uniform(-9.0f, 9.0f);
      const float fm = std::max({std::fabs(f[0]), std::fabs(f[1]), std::fabs(f[2])});
      if (!(fm > 0.0f)) continue;
      float d[3], dn = 0.0f;
      for (int i = 0; i < 3; ++i) {
        a.g[i] = f[i] / fm;
        d[i] = a.ub[i] * f[0] + a.ub[i + 3] * f[1] + a.ub[i + 6] * f[2];
        dn += d[i] * d[i];
      }
      for (int i = 0; i < 3; ++i) a.dir[i] = d[i] / std::sqrt(dn);
      a.inv_fm = std::sqrt(dn) / fm;
      const float cone = rng.uniform(0.2f, 3.0f) * 0.0174533f;
      a.cos_cone = std::cos(cone);
      a.tan2_loose = std::tan(1.05f * cone) * std::tan(1.05f * cone);
      a.limit = 1 + trial % 20;
      SCOPED_TRACE(std::string(k.name) + ", trial " + std::to_string(trial));
      spot_rows_out got{};
      k.spot_rows(a, got);
      const spot_rows_out want = plain_spot_rows(a);
      ASSERT_EQ(got.near, want.near);
      near_rows += std::popcount(want.near);
      for (int32_t l = 0; l < a.limit; ++l) {
        for (int i = 0; i < 3; ++i) {
          ASSERT_EQ(got.c[i][l], want.c[i][l]) << "multiple " << l + 1;
          ASSERT_EQ(bits_of(got.q[i][l]), bits_of(want.q[i][l])) << "multiple " << l + 1;
        }
        ASSERT_EQ(bits_of(got.qq[l]), bits_of(want.qq[l])) << "multiple " << l + 1;
        ASSERT_EQ(bits_of(got.qd[l]), bits_of(want.qd[l])) << "multiple " << l + 1;
      }
    }
  }
  EXPECT_GT(tables, 0);
  EXPECT_GT(near_rows, 100 * tables);
}

}  // namespace
