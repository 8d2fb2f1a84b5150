// The image-stack arrays: layout, empty and failed allocations, the
// generation that tells a stack made again from the same one, and copies of
// the per-image records.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "laue/job/image_stack.hpp"

namespace tessaryne {
namespace {

TEST(ImageStack, ColumnMajorImagesOneAfterAnother) {
  pixel_array<int32_t> s;
  ASSERT_TRUE(s.allocate(3, 4, 2));
  EXPECT_EQ(s.size(), 24u);
  EXPECT_EQ(s.plane_size(), 12u);
  for (int32_t v : s.all()) EXPECT_EQ(v, 0);
  // (row, col, img) at (row-1) + nrow*((col-1) + ncol*(img-1)).
  s(2, 3, 2) = 7;
  EXPECT_EQ(s.data()[1 + 3 * (2 + 4 * 1)], 7);
  EXPECT_EQ(s.image(2).data(), s.data() + 12);
  EXPECT_EQ(s.image(2)[1 + 3 * 2], 7);
  EXPECT_EQ(s.plane(2).at(2, 3), 7);
  EXPECT_EQ(s.plane(2).nrow, 3);

  // Re-allocation starts again from zeros.
  ASSERT_TRUE(s.allocate(3, 4, 2));
  EXPECT_EQ(s(2, 3, 2), 0);
}

TEST(ImageStack, FullSizeStackMadeAgain) {
  // Two full-size images: a block from the system, cleared when made again.
  pixel_array<int32_t> s;
  ASSERT_TRUE(s.allocate(2000, 4000, 2));
  s(2000, 4000, 2) = 5;
  s(1, 1, 1) = 6;
  const int32_t* before = s.data();
  ASSERT_TRUE(s.allocate(2000, 4000, 2));
  EXPECT_EQ(s.data(), before);
  EXPECT_EQ(s(2000, 4000, 2), 0);
  EXPECT_EQ(s(1, 1, 1), 0);
  ASSERT_TRUE(s.allocate(2000, 4000, 1));
  EXPECT_EQ(s.size(), 8000000u);
  pixel_array<int32_t> moved = std::move(s);
  EXPECT_FALSE(s.allocated());
  EXPECT_EQ(moved.nimg(), 1);
}

// Pages of [p, p + n) in memory.
std::size_t resident_pages(const void* p, std::size_t n) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(p) / page * page;
  const std::size_t pages = (reinterpret_cast<std::uintptr_t>(p) + n - start + page - 1) / page;
  std::vector<unsigned char> in(pages);
  if (::mincore(reinterpret_cast<void*>(start), pages * page, in.data()) != 0) return pages;
  return static_cast<std::size_t>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
}

TEST(ImageStack, MadeAgainLeavesUntouchedPagesOutOfMemory) {
  // Marks of three full-size images of which only the first and the last
  // byte were written (a stack that was read, its marks unused): made
  // again, the whole block reads zero and the middle image, which no one
  // touched, is still not in memory (a large page may reach over its ends).
  pixel_array<int8_t> m;
  ASSERT_TRUE(m.allocate(2000, 4000, 3));
  for (std::size_t i = 0; i < m.plane_size(); i += 1000) m.data()[i] = 1;
  m.data()[m.size() - 1] = 2;
  ASSERT_TRUE(m.allocate(2000, 4000, 3));
  const std::size_t large = std::size_t{2} << 20;
  EXPECT_EQ(resident_pages(m.data() + m.plane_size() + large, m.plane_size() - 2 * large), 0u);
  EXPECT_TRUE(std::all_of(m.data(), m.data() + m.size(), [](int8_t v) { return v == 0; }));
  // One byte a page written everywhere, made again: every page back to zero.
  for (std::size_t i = 0; i < m.size(); i += 4096) m.data()[i] = 3;
  ASSERT_TRUE(m.allocate(2000, 4000, 3));
  EXPECT_TRUE(std::all_of(m.data(), m.data() + m.size(), [](int8_t v) { return v == 0; }));
}

TEST(ImageStack, EmptyAndImpossibleAllocations) {
  pixel_array<int8_t> m;
  ASSERT_TRUE(m.allocate(5, 6, -2));  // no image: allocated and empty
  EXPECT_TRUE(m.allocated());
  EXPECT_EQ(m.nimg(), 0);
  EXPECT_EQ(m.size(), 0u);
  EXPECT_EQ(m.nrow(), 5);

  pixel_array<int32_t> huge;
  const int32_t big = std::numeric_limits<int32_t>::max();
  EXPECT_FALSE(huge.allocate(big, big, big));  // overflows the size
  EXPECT_FALSE(huge.allocated());
  EXPECT_FALSE(huge.allocate(100000, 100000, 1000));  // 4e13 bytes
  EXPECT_FALSE(huge.allocated());

  per_image_array<float> angles;
  EXPECT_FALSE(angles.allocated());
  ASSERT_TRUE(angles.allocate(3, 1.5f));
  EXPECT_EQ(angles.size(), 3);
  EXPECT_EQ(angles(3), 1.5f);
  ASSERT_TRUE(angles.allocate(0));
  EXPECT_TRUE(angles.allocated());
  EXPECT_EQ(angles.size(), 0);
}

// Writing pixels keeps the stack what it was; making, releasing or replacing
// it does not, even at the same size and place.
TEST(ImageStack, TheGenerationChangesWithTheStackNotWithItsPixels) {
  pixel_array<int32_t> s;
  ASSERT_TRUE(s.allocate(3, 4, 2));
  uint64_t g = s.generation();
  s(1, 1, 1) = 5;
  EXPECT_EQ(s.generation(), g);
  ASSERT_TRUE(s.allocate(3, 4, 2));  // same block, cleared
  EXPECT_NE(s.generation(), g);
  g = s.generation();
  pixel_array<int32_t> other;
  ASSERT_TRUE(other.allocate(3, 4, 2));
  s = std::move(other);
  EXPECT_GT(s.generation(), g);
  const uint64_t emptied = other.generation();
  g = s.generation();
  s.release();
  EXPECT_NE(s.generation(), g);
  EXPECT_NE(other.generation(), 0u);
  EXPECT_EQ(other.generation(), emptied);
}

// A copy holds its own elements; an empty array copies as empty.
TEST(ImageStack, PerImageArraysCopyTheirElements) {
  per_image_array<float> a;
  ASSERT_TRUE(a.allocate(3, 1.5f));
  per_image_array<float> b = a;
  b(2) = 7.0f;
  EXPECT_EQ(a(2), 1.5f);
  EXPECT_EQ(b.size(), 3);
  a = b;
  EXPECT_EQ(a(2), 7.0f);
  per_image_array<float> none, copy_of_none = none;
  EXPECT_FALSE(copy_of_none.allocated());
  ASSERT_TRUE(none.allocate(0, 0.0f));  // allocated with no element
  per_image_array<float> copy_of_empty = none;
  EXPECT_TRUE(copy_of_empty.allocated());
  EXPECT_EQ(copy_of_empty.size(), 0);
}

}  // namespace
}  // namespace tessaryne
