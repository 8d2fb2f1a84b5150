// The setting-equivalence table: its lifecycle, the rows quoted as examples,
// the field widths and the Schoenflies blocks of the 32 point groups.
#include <gtest/gtest.h>

#include <string>

#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace {

using vorx::system_equiv;
using vorx::trim_right;

const vorx::setting_equivalence_row_type& row(int n) { return system_equiv[static_cast<std::size_t>(n - 1)]; }

TEST(SettingEquivalence, FillsOnceRewritesAndReallocatesAfterRemoval) {
  vorx::remove_system_equiv();
  EXPECT_TRUE(system_equiv.empty());
  vorx::remove_system_equiv();  // releasing twice is harmless
  vorx::set_system_equiv();
  ASSERT_EQ(system_equiv.size(), 230u);
  const auto* rows = system_equiv.data();

  // A reader's scribbles are undone by the next fill, in the same storage.
  system_equiv[21].bc.assign(1, 'x');
  system_equiv[229].schoenflies.assign(2, '?');
  vorx::set_system_equiv();
  EXPECT_EQ(system_equiv.data(), rows);
  EXPECT_EQ(row(22).bc, std::string(" x+y+z,-x-y+z,x-y-z").append(13, ' '));
  EXPECT_EQ(row(230).schoenflies, "O10_h ");

  vorx::remove_system_equiv();
  EXPECT_TRUE(system_equiv.empty());
  vorx::set_system_equiv();
  EXPECT_EQ(system_equiv.size(), 230u);
}

struct quoted_row {
  int n;
  const char *schoenflies, *ml, *ko, *bc, *za;
};

TEST(SettingEquivalence, QuotedRowsFieldByField) {
  vorx::set_system_equiv();
  const quoted_row cases[] = {
      {1, "C1_1", "x,y,z", " x,y,z", " x,y,z", " x,y,z"},
      {22, "D7_2", "x,y,z", " x,y,z", " x+y+z,-x-y+z,x-y-z", " x,y,z"},
      {26, "C2_2v", "x,y,z", " y,x,z", "-y,x,z", " x,y,z"},  // ko exchanges x and y: determinant -1
      {70, "D24_2h", "x-7/8,y-7/8,z-7/8", " x-7/8,y-7/8,z-7/8", " x+y+z-15/8,-x-y+z+5/8,x-y-z+5/8",
       " x-7/8,y-7/8,z-7/8"},
      {146, "C4_3", "y,-x+y,z", "-2x+y,-x-y,z", " x+z,-x+y+z,-y+z", " y,-x+y,3z"},
      {174, "C1_3h", "x,y,z", " x,y,z", " x,y,z", " x,y,z"},
      {230, "O10_h", "x,y,z", " x,y,z", " y+z,x+z,x+y", " x,y,z"},
      // the blank before a leading minus that only these Kovalev texts have
      {38, "C14_2v", "-z,y,x", " -z,y,x", "-y+z,-y-z,x", "-y,-z,x"},
      {57, "D11_2h", "x,y,z", " -z,-y-1/4,-x", "-z,y+1/4,x", " x,y,z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    const auto& r = row(c.n);
    EXPECT_EQ(trim_right(r.schoenflies), c.schoenflies);
    EXPECT_EQ(trim_right(r.ml), c.ml);
    EXPECT_EQ(trim_right(r.ko), c.ko);
    EXPECT_EQ(trim_right(r.bc), c.bc);
    EXPECT_EQ(trim_right(r.za), c.za);
  }
  // The longest texts fill their fields to the last character.
  EXPECT_EQ(row(70).bc.back(), '8');
  EXPECT_EQ(row(70).ml.back(), '8');
}

TEST(SettingEquivalence, EveryFieldHasItsWidth) {
  vorx::set_system_equiv();
  for (int n = 1; n <= 230; ++n) {
    SCOPED_TRACE(n);
    const auto& r = row(n);
    EXPECT_EQ(r.schoenflies.size(), 6u);
    EXPECT_EQ(r.ml.size(), 17u);
    EXPECT_EQ(r.ko.size(), 18u);
    EXPECT_EQ(r.bc.size(), 32u);
    EXPECT_EQ(r.za.size(), 18u);
    EXPECT_NE(r.ml[0], ' ');  // Miller-Love texts start in the first column
  }
}

// Within a point group's block the superscript counts the IT numbers, the
// letter and the subscript stay; T and O carry no subscript.
TEST(SettingEquivalence, SchoenfliesBlocksOfThePointGroups) {
  vorx::set_system_equiv();
  struct block {
    int first, last;
    const char *letter, *sub;
  };
  const block blocks[] = {
      {1, 1, "C", "_1"},      {2, 2, "C", "_i"},      {3, 5, "C", "_2"},      {6, 9, "C", "_s"},
      {10, 15, "C", "_2h"},   {16, 24, "D", "_2"},    {25, 46, "C", "_2v"},   {47, 74, "D", "_2h"},
      {75, 80, "C", "_4"},    {81, 82, "S", "_4"},    {83, 88, "C", "_4h"},   {89, 98, "D", "_4"},
      {99, 110, "C", "_4v"},  {111, 122, "D", "_2d"}, {123, 142, "D", "_4h"}, {143, 146, "C", "_3"},
      {147, 148, "C", "_3i"}, {149, 155, "D", "_3"},  {156, 161, "C", "_3v"}, {162, 167, "D", "_3d"},
      {168, 173, "C", "_6"},  {174, 174, "C", "_3h"}, {175, 176, "C", "_6h"}, {177, 182, "D", "_6"},
      {183, 186, "C", "_6v"}, {187, 190, "D", "_3h"}, {191, 194, "D", "_6h"}, {195, 199, "T", ""},
      {200, 206, "T", "_h"},  {207, 214, "O", ""},    {215, 220, "T", "_d"},  {221, 230, "O", "_h"},
  };
  int next = 1;
  for (const auto& b : blocks) {
    ASSERT_EQ(b.first, next);
    for (int n = b.first; n <= b.last; ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(trim_right(row(n).schoenflies), std::string(b.letter) + std::to_string(n - b.first + 1) + b.sub);
    }
    next = b.last + 1;
  }
  EXPECT_EQ(next, 231);
}

}  // namespace
