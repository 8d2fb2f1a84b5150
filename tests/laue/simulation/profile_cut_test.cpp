// Profile cuts: the samples along the line, the neighbour pixel, the border
// and the reflections marked on the way.
#include <cmath>

#include "simulation_fixtures.hpp"

namespace {

using namespace tessaryne;

// A 20 x 20 image whose pixel (z, x) holds 100 z + x.
struct cut_image {
  std::vector<int32_t> px = std::vector<int32_t>(400);
  cut_image() {
    for (int x = 1; x <= 20; ++x)
      for (int z = 1; z <= 20; ++z) px[(z - 1) + 20 * (x - 1)] = 100 * z + x;
  }
  image_view<const int32_t> view() const { return {px.data(), 20, 20}; }
  static int32_t at(int z, int x) { return 100 * z + x; }
};

TEST(ProfileCut, SamplesAlongTheLine) {
  js.hkl_mask.allocate(20, 20);
  const cut_image img;
  std::vector<int32_t> prof(10, -1), idx(30, -1);
  float npts = 0.0f;
  struct row { float dx, dz; float npts; int n; int step; };
  // step: the row of the neighbour, one column to the right.
  const row rows[] = {{3, 4, 6.0f, 6, -1}, {1, 1, 1.0f + std::sqrt(2.0f), 2, -1}, {5, 0, 6.0f, 6, 1},
                      {0, 5, 6.0f, 6, 1}, {3, -4, 6.0f, 6, 1}};
  for (const row& r : rows) {
    prof.assign(10, -1);
    prof_cut(js, img.view(), r.dx, r.dz, 5.0f, 8.0f, npts, prof, idx);
    EXPECT_FLOAT_EQ(npts, r.npts) << r.dx << "," << r.dz;
    const float len = std::sqrt(r.dx * r.dx + r.dz * r.dz);
    for (int k = 1; k <= 10; ++k) {
      if (k > r.n) {
        EXPECT_EQ(prof[k - 1], 0) << "cleared beyond the samples";
        continue;
      }
      const int x = static_cast<int>(std::lround(5.0f + k * r.dx / len));
      const int z = static_cast<int>(std::lround(8.0f + k * r.dz / len));
      EXPECT_EQ(prof[k - 1], cut_image::at(z, x) + cut_image::at(z + r.step, x + 1)) << r.dx << "," << r.dz << " k " << k;
    }
  }
}

TEST(ProfileCut, BorderSamplesAndMarkedReflections) {
  js.hkl_mask.allocate(20, 20);
  allocate_laue_ref_list(js.ref_lst, 2);
  js.ref_lst.reflection(1).indices = vorx::vec3f{{1.0f, -2.0f, 3.0f}};
  js.ref_lst.reflection(2).indices = vorx::vec3f{{-1.5f, 0.0f, 2.49f}};  // halves away from zero
  const cut_image img;
  std::vector<int32_t> prof(30), idx(90, -1);
  float npts = 0.0f;
  // Along row 10 from column 0: x = 1 is the border, x = 19 beyond the last
  // sampled column (ncol - 2).
  js.hkl_mask(10, 3) = 1;   // on the line
  js.hkl_mask(11, 6) = 2;   // only on the neighbour of x = 5
  js.hkl_mask(10, 7) = 99;  // no such reflection
  prof_cut(js, img.view(), 19.0f, 0.0f, 0.0f, 10.0f, npts, prof, idx);
  EXPECT_EQ(prof[0], 0);
  EXPECT_EQ(prof[17], cut_image::at(10, 18) + cut_image::at(11, 19));
  EXPECT_EQ(prof[18], 0);
  EXPECT_EQ(std::vector<int32_t>(idx.begin() + 6, idx.begin() + 9), (std::vector<int32_t>{1, -2, 3}));
  EXPECT_EQ(std::vector<int32_t>(idx.begin() + 12, idx.begin() + 15), (std::vector<int32_t>{-2, 0, 2}));
  EXPECT_EQ(std::vector<int32_t>(idx.begin() + 18, idx.begin() + 21), (std::vector<int32_t>{0, 0, 0}));
  // Arrays shorter than the cut take what fits and nothing more.
  std::vector<int32_t> p2(3, -1), i2(6, -1);
  prof_cut(js, img.view(), 19.0f, 0.0f, 0.0f, 10.0f, npts, p2, i2);
  EXPECT_EQ(p2[2], 0);  // two samples fit the index array
  EXPECT_EQ(p2[1], cut_image::at(10, 2) + cut_image::at(11, 3));
  js.hkl_mask.release();
}

}  // namespace
