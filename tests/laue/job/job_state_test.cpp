// The job record: the start values a new record holds, and a record moved
// whole keeps its image stack without a copy.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>

#include "laue/job/job_state.hpp"

namespace tessaryne {
namespace {

TEST(JobState, ANewRecordHoldsTheStartValuesOfTheProgram) {
  // Nothing is set or called on the record before the checks, so every value below comes from
  // default construction alone.
  const job_state s;
  EXPECT_EQ(s.n_img, 0);
  EXPECT_EQ(s.img_n, 0);
  EXPECT_EQ(s.nrow, 450);
  EXPECT_EQ(s.ncol, 900);
  EXPECT_EQ(s.nrowsmall, 450);
  EXPECT_EQ(s.ncolsmall, 900);
  // Unallocated is not the same as empty: an array allocated with no elements still reports
  // allocated.
  EXPECT_FALSE(s.data2d.allocated());
  EXPECT_FALSE(s.file_im.allocated());
  EXPECT_EQ(s.lauediff.name, "LAUE_DIFF");
  EXPECT_FLOAT_EQ(s.lauediff.dist, 159.155f);
  EXPECT_FLOAT_EQ(s.mosaic_spread, 0.0052360f);
  EXPECT_FLOAT_EQ(s.max_divergence, 0.0034907f);
  EXPECT_EQ(s.circl_siz, 10);
  EXPECT_TRUE(s.struc_fact_new);
  EXPECT_EQ(s.nharm, (std::array<int32_t, 4>{1, 1, 1, 1}));
  EXPECT_FLOAT_EQ(s.dklim, 1.5f);
  EXPECT_EQ(s.i_sf, 31);
  EXPECT_EQ(s.fnd_param, (std::array<int32_t, 6>{30, 0, 30, 3, 8, 50}));
  EXPECT_EQ(s.kxl_file_cond, (std::array<int32_t, 6>{}));
  // The flags are joined into one check, so a failure means at least one is set without telling
  // which.
  EXPECT_FALSE(s.orient_known || s.cell_loaded || s.instrm_loaded || s.peaks_found || s.dummy_image);
  EXPECT_TRUE(s.program_name.empty() && s.image_file.empty() && s.kxl_file.empty());
}

TEST(JobState, AMovedRecordTakesTheStackAndTheEmptiedOneCanBeReused) {
  job_state a;
  ASSERT_TRUE(a.data2d.allocate(3, 2, 2));
  ASSERT_TRUE(a.file_im.allocate(2, "x.hbin"));
  a.n_img = 2;
  // Taken before the move, because afterwards a no longer holds the block; the same address in b
  // shows that the pixels were handed over.
  const int32_t* pixels = a.data2d.data();
  job_state b = std::move(a);
  EXPECT_EQ(b.data2d.data(), pixels);
  EXPECT_EQ(b.n_img, 2);
  EXPECT_EQ(b.file_im(2), "x.hbin");
  EXPECT_FALSE(a.data2d.allocated());
  // Assigning a fresh record gives the emptied one its start values again, before its stack is
  // allocated anew.
  a = job_state{};
  EXPECT_EQ(a.nrow, 450);
  EXPECT_TRUE(a.data2d.allocate(1, 1));
}

}  // namespace
}  // namespace tessaryne
