// tests/vorx/text_math/shared_vector_test.cpp: copies of a shared_vector
// share their elements until one changes; every change leaves the other
// copies as they were and gives what std::vector gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "vorx/text_math/shared_vector.hpp"

namespace {

using vorx::shared_vector;

std::vector<int32_t> values(const shared_vector<int32_t>& v) { return {v.begin(), v.end()}; }

// Each change made to a copy of a shared vector and to a std::vector alike.
TEST(SharedVector, AChangeToACopyLeavesTheOthersAndActsAsAVector) {
  struct change {
    const char* what;
    std::function<void(shared_vector<int32_t>&)> on_shared;
    std::function<void(std::vector<int32_t>&)> on_vector;
  };
  const change changes[] = {
      {"an element written", [](auto& v) { v[2] = 99; }, [](auto& v) { v[2] = 99; }},
      {"through an iterator", [](auto& v) { *(v.begin() + 4) = 7; }, [](auto& v) { *(v.begin() + 4) = 7; }},
      {"through data()", [](auto& v) { v.data()[0] = -1; }, [](auto& v) { v.data()[0] = -1; }},
      {"the last one", [](auto& v) { v.back() = 5; }, [](auto& v) { v.back() = 5; }},
      {"cut shorter", [](auto& v) { v.resize(3); }, [](auto& v) { v.resize(3); }},
      {"made longer", [](auto& v) { v.resize(9, 8); }, [](auto& v) { v.resize(9, 8); }},
      {"one added", [](auto& v) { v.push_back(6); }, [](auto& v) { v.push_back(6); }},
      {"one put in", [](auto& v) { v.insert(v.begin() + 1, 42); }, [](auto& v) { v.insert(v.begin() + 1, 42); }},
      {"two taken out", [](auto& v) { v.erase(v.begin() + 1, v.begin() + 3); },
       [](auto& v) { v.erase(v.begin() + 1, v.begin() + 3); }},
      // Positions read through a const view point into the shared elements.
      {"put in at a const position", [](auto& v) { v.insert(std::as_const(v).begin() + 1, 42); },
       [](auto& v) { v.insert(v.begin() + 1, 42); }},
      {"taken out at const positions",
       [](auto& v) { v.erase(std::as_const(v).begin() + 1, std::as_const(v).begin() + 3); },
       [](auto& v) { v.erase(v.begin() + 1, v.begin() + 3); }},
      {"emptied", [](auto& v) { v.clear(); }, [](auto& v) { v.clear(); }},
      {"refilled", [](auto& v) { v.assign(2, 4); }, [](auto& v) { v.assign(2, 4); }},
      {"given a list", [](auto& v) { v = {3, 2, 1}; }, [](auto& v) { v = {3, 2, 1}; }},
      {"given a vector", [](auto& v) { v = std::vector<int32_t>{9}; }, [](auto& v) { v = std::vector<int32_t>{9}; }},
  };
  const std::vector<int32_t> start{10, 11, 12, 13, 14, 15};
  for (const change& c : changes) {
    SCOPED_TRACE(c.what);
    shared_vector<int32_t> original(start);
    const int32_t* before = original.data();
    shared_vector<int32_t> copy = original;
    EXPECT_EQ(std::as_const(copy).data(), before) << "a copy shares";
    EXPECT_TRUE(original.shared());
    c.on_shared(copy);
    std::vector<int32_t> want = start;
    c.on_vector(want);
    EXPECT_EQ(values(copy), want);
    EXPECT_EQ(values(original), start);
    EXPECT_EQ(std::as_const(original).data(), before) << "the original keeps its elements";
    EXPECT_FALSE(original.shared());
  }
}

// Reads never copy; a vector no other holds changes in place; the copy a
// change makes holds what the vector holds and no more.
TEST(SharedVector, OnlyAChangeToSharedElementsCopiesThem) {
  shared_vector<int32_t> v(std::vector<int32_t>(1000, 1));
  v.reserve(4000);
  const int32_t* alone = v.data();
  v[5] = 2;
  EXPECT_EQ(v.data(), alone) << "nothing else held them";

  const shared_vector<int32_t> kept = v;
  int64_t sum = 0;
  for (int32_t x : kept) sum += x;
  EXPECT_EQ(sum, 1001);
  EXPECT_EQ(kept[5], 2);
  EXPECT_EQ(std::as_const(v).data(), alone) << "reading through a const vector shares on";

  v[0] = 3;
  EXPECT_NE(v.data(), alone);
  EXPECT_EQ(kept.data(), alone);
  EXPECT_EQ(v.capacity(), 1000u) << "the copy is as large as what it holds";
  EXPECT_EQ(kept[0], 1);
  EXPECT_TRUE(kept == shared_vector<int32_t>(std::vector<int32_t>(values(kept))));
  EXPECT_FALSE(kept == v);

  shared_vector<int32_t> empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.begin(), empty.end());
  empty.push_back(1);
  EXPECT_EQ(values(empty), std::vector<int32_t>{1});
}

}  // namespace
