// Products in the order the formulas read: R * v for columns, h * R for rows.
#include "vorx/text_math/vecmat.hpp"

#include <gtest/gtest.h>

namespace {

using vorx::mat3i;
using vorx::vec3i;

TEST(Vecmat, ColumnAndRowProducts) {
  // The three-fold -y,x-y,z of the hexagonal groups.
  const mat3i r = mat3i::from_rows({{0, -1, 0}}, {{1, -1, 0}}, {{0, 0, 1}});
  EXPECT_EQ(r(0, 1), -1);
  EXPECT_EQ(r.data()[3], -1);  // stored by columns
  const vec3i x{{1, 2, 3}};
  EXPECT_EQ(r * x, (vec3i{{-2, -1, 3}}));
  const vec3i h{{1, 2, 3}};
  EXPECT_EQ(h * r, (vec3i{{2, -3, 3}}));
  EXPECT_EQ(h * r, transpose(r) * h);
  const mat3i r3 = r * r * r;
  EXPECT_EQ(r3, mat3i::identity());
}

}  // namespace
