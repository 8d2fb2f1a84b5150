// The application's names of the job's variables are its one record's
// members, and stay so when the record is replaced whole.
#include <gtest/gtest.h>

#include "app/state/global_parameters.hpp"

namespace tessaryne {
namespace {

TEST(GlobalParameters, TheNamesStayBoundToTheOneRecordWhenItIsReplaced) {
  EXPECT_EQ(&n_img, &job().n_img);
  EXPECT_EQ(&data2d, &job().data2d);
  EXPECT_EQ(&lauediff, &job().lauediff);
  EXPECT_EQ(&calcimage_file, &job().calcimage_file);
  job().nrow = 7;
  n_img = 3;
  ASSERT_TRUE(data2d.allocate(2, 2, 1));
  EXPECT_EQ(nrow, 7);
  EXPECT_EQ(job().n_img, 3);
  job() = job_state{};
  EXPECT_EQ(&n_img, &job().n_img);
  EXPECT_EQ(nrow, 450);
  EXPECT_EQ(n_img, 0);
  EXPECT_FALSE(data2d.allocated());
}

}  // namespace
}  // namespace tessaryne
