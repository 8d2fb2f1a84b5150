// The structure-factor listing: the neutron listing against a golden file laid
// out by hand from the column rules, and the title block of each mode.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sf_test_util.hpp"
#include "vorx/text_math/shared_vector.hpp"

using namespace vorx;
using namespace sfac_test;

namespace {

// Stored values chosen to print exactly; the listing prints what is stored.
reflection_list_type three() {
  reflection_type a = refl({{1, 1, 1}}, 0.25f, 8);
  a.f_calc = 1.5f;
  a.phase = 180.0f;
  a.f_real = -1.5f;
  reflection_type b = refl({{-2, 0, 10}}, 0.125f, 12);
  b.f_calc = 10.5f;
  b.phase = 330.0f;
  b.f_real = 0.75f;
  b.f_imag = -0.5f;
  reflection_type c = refl({{0, 0, -1}}, 0.0625f, 2);
  return list_of({a, b, c});
}

std::vector<std::string> listing(const reflection_list_type& list, std::optional<std::string_view> mode) {
  scratch_unit out("listing");
  write_structure_factors_crys(out.unit(), list, mode);
  return out.lines();
}

}  // namespace

TEST(Listing, NeutronListingMatchesGoldenFile) {
  const std::vector<std::string> want = read_lines(std::string(TESS_TEST_DIR) + "/golden/listing_nuc.txt");
  ASSERT_EQ(want.size(), 10u);
  EXPECT_EQ(listing(three(), "NUC"), want);
  EXPECT_EQ(listing(three(), "nuc"), want);
  EXPECT_EQ(listing(three(), "NUCLEAR"), want);
}

TEST(Listing, TitleByMode) {
  const std::string neutrons = "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NEUTRONS)";
  const std::string electrons = "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(ELECTRONS)";
  const std::string xrays = "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)";
  struct title_case {
    std::optional<std::string_view> mode;
    const std::string* title;
    std::size_t underline;  // number of "=" signs
  };
  // The mode reads by the module's one rule, so a list summed as "NEU" or
  // "Nuc" is titled as neutrons.
  const title_case cases[] = {{"NEU", &neutrons, 51},    {"Nuc", &neutrons, 51}, {"ELECTRON", &electrons, 52},
                              {"ele", &electrons, 52},   {"XRA", &xrays, 49},    {"abc", &xrays, 49}};
  const reflection_list_type empty;
  for (const title_case& c : cases) {
    const std::vector<std::string> lines = listing(empty, c.mode);
    ASSERT_EQ(lines.size(), 7u) << *c.mode;  // nothing after the header block
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], *c.title) << *c.mode;
    EXPECT_EQ(lines[3], "    " + std::string(c.underline, '='));
    EXPECT_EQ(lines[3].size(), c.title->size());
  }
  // Without a mode the title is the first record.
  const std::vector<std::string> bare = listing(three(), std::nullopt);
  ASSERT_EQ(bare.size(), 8u);
  EXPECT_EQ(bare[0], xrays);
  EXPECT_EQ(bare[7].substr(115), "       3");
}

// The listing written behind the caller is the listing, byte for byte,
// over more lines than one block holds; it is written from the records as
// they were given (a change to the list afterwards copies them first), and
// a line written after it follows it.
TEST(Listing, WrittenBehindIsTheSameListing) {
  reflection_list_type list;
  for (int i = 0; i < 70000; ++i) {
    reflection_type r = refl({{i % 37 - 18, i / 37 % 41 - 20, i / 1517 - 23}}, 0.001f * static_cast<float>(i % 997),
                             2 + i % 6);
    r.f_calc = 0.01f * static_cast<float>(i % 1234);
    r.phase = 0.37f * static_cast<float>(i % 971);
    r.f_real = -0.5f + 0.001f * static_cast<float>(i % 1000);
    r.f_imag = 0.25f - 0.003f * static_cast<float>(i % 333);
    list.ref.push_back(r);
  }
  list.nref = static_cast<int32_t>(list.ref.size());
  std::vector<std::string> want = listing(list, "NUC");
  want.push_back("after the listing");

  scratch_unit out("listing_behind");
  vorx::shared_vector<reflection_type> kept(std::vector<reflection_type>(list.ref));
  write_structure_factors_behind(out.unit(), kept.held(), list.nref, "NUC");
  kept[0].f_calc = 99.0f;  // the caller's own copy from here
  put_line(out.unit(), "after the listing");
  EXPECT_EQ(out.lines(), want);
  EXPECT_EQ(kept[0].f_calc, 99.0f);
}
