// The job's pixel map of the visible reflections: harmonics on one pixel
// leave it to their first order, excluded pixels are marked, spots off the
// image mark nothing.
#include <gtest/gtest.h>

#include <cstddef>

#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_reflections.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "peaks/excluded_regions.hpp"
#include "tests/laue/test_job.hpp"

namespace {

using namespace tessaryne;

TEST(SpotMap, ReflectionMapOfTheImage) {
  laue_diffractometer_type ld;
  init_laue_instrm(ld);
  ld.np_h = 30;
  ld.np_v = 20;
  ld.dim_h = 29.0f;
  ld.dim_v = 19.0f;
  ld.xo = ld.zo = 0.0f;  // pixel = mm
  js.nrow = 20;
  js.ncol = 30;
  laue_ref_list_type list;
  allocate_laue_ref_list(list, 4);
  const float spots[4][2] = {{5.4f, 3.6f}, {5.2f, 4.4f}, {-3.0f, 2.0f}, {12.0f, 8.0f}};  // (x, z)
  // Spots 1 and 2 share a pixel: (2 2 0) and its first order (1 1 0).
  const float h[4] = {2.0f, 1.0f, 1.0f, 3.0f};
  for (int i = 0; i < 4; ++i) {
    list.reflection(i + 1).x = spots[i][0];
    list.reflection(i + 1).z = spots[i][1];
    list.reflection(i + 1).indices = vorx::vec3f{{h[i], h[i], 0.0f}};
  }
  js.mask_excl.exists = true;
  js.mask_excl.rows = 20;
  js.mask_excl.cols = 30;
  js.mask_excl.v.assign(600, 0);
  js.mask_excl.v[static_cast<std::size_t>((8 - 1) + 20 * (12 - 1))] = 1;  // the pixel of spot 4
  set_mask_hkl(js, ld, list);
  EXPECT_EQ(js.vref_mask(4, 5), 2) << "the first order of the harmonics on one pixel owns it";
  EXPECT_EQ(js.vref_mask(8, 12), -1) << "excluded";
  int32_t marked = 0;
  for (int32_t v : js.vref_mask.all()) marked += v != 0;
  EXPECT_EQ(marked, 2) << "the spot off the image marks nothing";
  // Equal index sums: the first listed keeps the pixel.
  list.reflection(1).indices = vorx::vec3f{{1.0f, 0.0f, 1.0f}};
  js.mask_excl = excl_mask_type{};
  set_mask_hkl(js, ld, list);
  EXPECT_EQ(js.vref_mask(4, 5), 1);
}

}  // namespace
