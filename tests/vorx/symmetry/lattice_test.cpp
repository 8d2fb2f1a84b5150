// Lattice letters and centring translations: the work variables latsym
// sets, lattice-translation tests, and the letter of a set of vectors.
#include <gtest/gtest.h>

#include "vorx/symmetry/crystallographic_symmetry.hpp"

namespace {

using namespace vorx;

constexpr float third = 1.0f / 3.0f;

// EXPECT_FLOAT_EQ accepts a few units in the last place, so thirds reached by different roundings
// still agree.
void expect_vec(const vec3f& v, float a, float b, float c, const char* what) {
  EXPECT_FLOAT_EQ(v[0], a) << what;
  EXPECT_FLOAT_EQ(v[1], b) << what;
  EXPECT_FLOAT_EQ(v[2], c) << what;
}

TEST(Lattice, LatsymConventionalLetters) {
  lattice_work_type lat;
  struct lat_case {
    const char* symbol;
    char letter;
    int n, row;
  };
  // Case, leading blanks and a leading minus do not matter: " -R" is R. The count n includes the
  // zero vector, so F has 4 and not 3, and row is the value expected in inlat.
  const lat_case cases[] = {{"P", 'P', 1, 1}, {"-P", 'P', 1, 1}, {"a", 'A', 2, 2}, {"B", 'B', 2, 3},
                            {"c", 'C', 2, 4}, {"I", 'I', 2, 5},  {" -R", 'R', 3, 6}, {"f", 'F', 4, 7}};
  for (const auto& c : cases) {
    latsym(lat, c.symbol);
    EXPECT_FALSE(err_symm) << c.symbol;
    EXPECT_EQ(lat.lat_ch, c.letter) << c.symbol;
    EXPECT_EQ(lat.nlat, c.n) << c.symbol;
    EXPECT_EQ(lat.inlat, c.row) << c.symbol;
    // The zero vector comes first for each letter; the true centring vectors start at index 1.
    expect_vec(lat.ltr[0], 0, 0, 0, c.symbol);
  }
  latsym(lat, "F");
  // The group's centring order, the reverse of the static table's.
  expect_vec(lat.ltr[1], 0.5f, 0.5f, 0, "F 2");
  expect_vec(lat.ltr[2], 0.5f, 0, 0.5f, "F 3");
  expect_vec(lat.ltr[3], 0, 0.5f, 0.5f, "F 4");
  latsym(lat, "R");
  // These two vectors fix the obverse setting of R; swapping the thirds would describe the reverse
  // one.
  expect_vec(lat.ltr[1], 2 * third, third, third, "R 2");
  expect_vec(lat.ltr[2], third, 2 * third, 2 * third, "R 3");
}

TEST(Lattice, LatsymExplicitVectorsAndErrors) {
  lattice_work_type lat;
  // Gives the work variables known values, so that the failing Z call can be seen to leave them
  // alone.
  latsym(lat, "P");
  latsym(lat, "Z");
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess, "Unconventional Lattice Symbol Z needs centring vectors");
  EXPECT_EQ(lat.nlat, 1);
  EXPECT_EQ(lat.inlat, 1);  // unchanged

  const std::vector<vec3f> v = {{{0.25f, 0.25f, 0}}, {{0.5f, 0.5f, 0}}};
  // Once vectors are passed, the letter x is accepted and stored as Z. The count becomes 3, the
  // zero vector plus the two given, and the vectors keep their order from index 1 on.
  latsym(lat, "x", 2, v);
  EXPECT_FALSE(err_symm);
  EXPECT_EQ(lat.lat_ch, 'Z');
  EXPECT_EQ(lat.nlat, 3);
  EXPECT_EQ(lat.inlat, 8);
  expect_vec(lat.ltr[1], 0.25f, 0.25f, 0, "Z 2");
  expect_vec(lat.ltr[2], 0.5f, 0.5f, 0, "Z 3");

  // Unlike the failing Z call, an unknown letter does change the variables: lat_ch and nlat are
  // overwritten while inlat keeps the 8 of the previous lattice. After an error the fields
  // therefore need not belong together.
  latsym(lat, "Q");
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess, "Wrong Lattice Symbol Q");
  EXPECT_EQ(lat.lat_ch, 'Q');
  EXPECT_EQ(lat.nlat, 1);
  EXPECT_EQ(lat.inlat, 8);
  // A later call clears the pair.
  latsym(lat, "C");
  EXPECT_FALSE(err_symm);
  // A sign without a letter is an error too, not a default P.
  latsym(lat, " - ");
  EXPECT_TRUE(err_symm);
}

TEST(Lattice, LatticeTranslations) {
  lattice_work_type lat;
  struct lt_case {
    vec3f v;
    const char* letter;
    bool want;
  };
  // Whole cells are ignored on each axis: (2/3+1,1/3,1/3) is the R vector (2/3,1/3,1/3) one cell
  // further. (1/3,2/3,1/3) fails because the R vector starting that way ends in 2/3.
  const lt_case cases[] = {
      {{{0.5f, 0.5f, 0.5f}}, "I", true},   {{{0.5f, 0.5f, 0.5f}}, "C", false},
      {{{0.5f, 0.5f, 0.5f}}, "P", false},  {{{1, 0, -2}}, "P", true},
      {{{0.5f, 0.5f, 0}}, "c", true},      {{{0.5f, 0.5f, 0}}, "z", false},
      {{{0.5f, 0.5f, 0}}, "C  ", true},    {{{2 * third + 1, third, third}}, "R", true},
      {{{third, 2 * third, third}}, "R", false}, {{{1.5f, 0, -0.5f}}, "F", true},
      {{{0, 0.5f, 0.5f}}, "A", true},      {{{0.5f, 0, 0.5f}}, "B", true},
  };
  latsym(lat, "C");  // "z" reads the work variables only when upper case
  // The span is rebuilt at each call, since latsym changes nlat; its length keeps out entries of
  // ltr beyond the current lattice.
  const auto vectors = [&lat] { return std::span<const vec3f>(lat.ltr.data(), static_cast<std::size_t>(lat.nlat)); };
  for (const auto& c : cases) EXPECT_EQ(lattice_trans(c.v, c.letter, vectors()), c.want) << c.letter;
  const std::vector<vec3f> z = {{{0.25f, 0.25f, 0.25f}}};
  // The list is now zero and (1/4,1/4,1/4). (5/4,1/4,-3/4) differs from the latter by (1,0,-1) and
  // passes. (1/2,1/2,1/2) is twice that vector but is not listed, so it fails: sums of vectors are
  // not formed.
  latsym(lat, "Z", 1, z);
  EXPECT_TRUE(lattice_trans({{1.25f, 0.25f, -0.75f}}, "Z", vectors()));
  EXPECT_FALSE(lattice_trans({{0.5f, 0.5f, 0.5f}}, "Z", vectors()));
  // Without the group's vectors a Z lattice has whole translations only.
  EXPECT_FALSE(lattice_trans({{1.25f, 0.25f, -0.75f}}, "Z"));
  EXPECT_TRUE(lattice_trans({{1, 0, 0}}, "Z"));
}

TEST(Lattice, IsLatticeVec) {
  // The index is the 1-based position in this list. It is 0 both for a whole translation and for
  // no match, so the return value is needed to tell these apart.
  const std::vector<vec3f> v = {{{0, 0, 0}}, {{0.5f, 0.5f, 0}}};
  int index = -1;
  EXPECT_TRUE(is_lattice_vec({{1.5f, 0.5f, 0}}, v, 2, index));
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(is_lattice_vec({{1, 0, 0}}, v, 2, index));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(is_lattice_vec({{0.5f, 0, 0}}, v, 2, index));
  EXPECT_EQ(index, 0);
  // The count decides how much of the list is read; with 0 even the vector that stands in it is
  // not found.
  EXPECT_FALSE(is_lattice_vec({{0.5f, 0.5f, 0}}, v, 0, index));
}

TEST(Lattice, LatticeTypeOfVectors) {
  struct lt_case {
    std::vector<vec3f> v;
    char strict, largest;
  };
  const lt_case cases[] = {
      {{}, 'P', 'P'},
      {{{{0, 0.5f, 0.5f}}, {{0.5f, 0, 0.5f}}}, 'F', 'F'},
      {{{{0.5f, 0.5f, 0.5f}}}, 'I', 'I'},
      {{{{0.5f, 0.5f, 0}}}, 'C', 'C'},
      {{{{2 * third, third, third}}, {{third, 2 * third, 2 * third}}}, 'R', 'R'},
      {{{{0.25f, 0, 0}}}, 'Z', 'P'},
      {{{{0.25f, 0, 0}}, {{0.5f, 0.5f, 0}}}, 'Z', 'C'},
      {{{{-0.5f, 0.5f, 0}}}, 'Z', 'P'},  // vectors are given in [0,1)
      {{{{0.5f, 0.5f, 0}}, {{0.5f, 0.5f, 0.5f}}, {{0, 0, 0.5f}}, {{0.5f, 0, 0}}}, 'Z', 'I'},
  };
  for (const auto& c : cases) {
    char a = '?', b = '?';
    get_lattice_type(static_cast<int>(c.v.size()), c.v, a);
    max_conv_lattice_type(static_cast<int>(c.v.size()), c.v, b);
    EXPECT_EQ(a, c.strict) << c.v.size();
    EXPECT_EQ(b, c.largest) << c.v.size();
  }
  char a = '?';
  // A negative count is treated like an empty list.
  get_lattice_type(-1, {}, a);
  EXPECT_EQ(a, 'P');
}

TEST(Lattice, AllocateLatticeCentring) {
  lattice_centring_type l;
  EXPECT_EQ(l.count, 0);
  EXPECT_FALSE(l.flag);
  // Three vectors of three components need 9 floats; with the third argument true each vector has
  // four, so two of them need 8.
  allocate_lattice_centring(l, 3);
  EXPECT_EQ(l.count, 3);
  EXPECT_EQ(l.rows, 3);
  EXPECT_EQ(l.vectors.size(), 9u);
  // Leaves a value and a set flag behind, so that the next call must show that it zeroes the
  // storage and resets the flag.
  l.vectors[4] = 1.0f;
  l.flag = true;
  allocate_lattice_centring(l, 2, true);
  EXPECT_EQ(l.rows, 4);
  EXPECT_EQ(l.vectors.size(), 8u);
  EXPECT_FALSE(l.flag);
  for (float x : l.vectors) EXPECT_EQ(x, 0.0f);
  allocate_lattice_centring(l, -2);
  EXPECT_TRUE(l.vectors.empty());
}

}  // namespace
