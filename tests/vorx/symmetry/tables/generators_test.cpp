// The International Tables generator table and its look-up by number or by
// standard Hermann-Mauguin symbol.
#include <gtest/gtest.h>

#include <string>

#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace {

using vorx::err_symtab;
using vorx::err_symtab_mess;
using vorx::get_generators;
using vorx::trim_right;

const std::string error_text = " Error in the symbol or number of the space group";
const std::string p21c = " -x,y+1/2,-z+1/2; -x,-y,-z";

TEST(GeneratorTable, RowsArePaddedAndKeepTheirLayout) {
  std::string g;
  get_generators("1", g);  // fills the table on first use
  ASSERT_TRUE(vorx::it_set);
  for (int n = 1; n <= 230; ++n) {
    const std::string& row = vorx::spg_gen[static_cast<std::size_t>(n - 1)];
    ASSERT_EQ(row.size(), 120u) << n;
    EXPECT_EQ(row[10], ':') << n;
    EXPECT_EQ(row[11], ' ') << n;
    EXPECT_NE(row[0], ' ') << n;
  }
  EXPECT_EQ(vorx::spg_gen[0].substr(0, 18), "P 1       : x,y,z ");
  EXPECT_EQ(vorx::spg_gen[18].substr(0, 10), "P 21 21 21");
  // Rows 227 and 228 have bare semicolons and no closing blank; 227 is the
  // longest row.
  EXPECT_EQ(trim_right(vorx::spg_gen[226]).size(), 114u);
  EXPECT_EQ(trim_right(vorx::spg_gen[227]),
            "F d -3 c  : x+1/2,y+1/2,z; x+1/2,y,z+1/2;-x+1/4,-y+3/4,z+1/2;-x+3/4,y+1/2,-z+1/4;z,x,y;y+3/4,x+1/4,-z;-x,-y,-z");
}

TEST(GeneratorLookup, NumbersAndSymbolsThatAreFound) {
  struct found {
    const char* request;
    const char* want;  // the result without its trailing blanks
  };
  const found cases[] = {
      {"14", " -x,y+1/2,-z+1/2; -x,-y,-z"},
      {" 14 ", " -x,y+1/2,-z+1/2; -x,-y,-z"},
      {"14 and more", " -x,y+1/2,-z+1/2; -x,-y,-z"},  // only the first item counts
      {"14,2", " -x,y+1/2,-z+1/2; -x,-y,-z"},
      {"+14", " -x,y+1/2,-z+1/2; -x,-y,-z"},
      {"p 21/c", " -x,y+1/2,-z+1/2; -x,-y,-z"},
      {"P 21/C              ", " -x,y+1/2,-z+1/2; -x,-y,-z"},
      {"P 21/c    ", " -x,y+1/2,-z+1/2; -x,-y,-z"},
      {"C m c a", " x+1/2,y+1/2,z; -x,-y+1/2,z+1/2; -x,y+1/2,-z+1/2; -x,-y,-z"},
      {"R 3", " x+1/3,y+2/3,z+2/3; -y,x-y,z"},
      {"P 2", " -x,y,-z"},  // three characters: the first row that begins so
      {"", " x,y,z"},       // an empty request matches the cut symbol of row 1
      {"230", " x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y; y+3/4,x+1/4,-z+1/4; -x,-y,-z"},
      {"F d -3 m",
       " x+1/2,y+1/2,z; x+1/2,y,z+1/2;-x+3/4,-y+1/4,z+1/2;-x+1/4,y+1/2,-z+3/4;z,x,y;y+3/4,x+1/4,-z+1/2;-x,-y,-z"},
  };
  for (const found& c : cases) {
    std::string g = "untouched";
    err_symtab = true;
    get_generators(c.request, g);
    EXPECT_FALSE(err_symtab) << '"' << c.request << '"';
    EXPECT_EQ(trim_right(g), c.want) << '"' << c.request << '"';
    EXPECT_EQ(g.size(), vorx::generator_field_length) << '"' << c.request << '"';
  }
}

TEST(GeneratorLookup, ResultTakesTheCallersWidth) {
  std::string g;
  get_generators("14", g, 109);
  EXPECT_EQ(g, vorx::spg_gen[13].substr(11));
  get_generators("14", g, 10);
  EXPECT_EQ(g, " -x,y+1/2,");
  get_generators("227", g, 109);
  EXPECT_EQ(g.size(), 109u);
  EXPECT_EQ(g.back(), ' ');
}

TEST(GeneratorLookup, RequestsThatAreNotFound) {
  // Numbers out of range leave the text of P 1 for callers that ignore the flag.
  for (const char* request : {"0", "231", "-3", "99999999999999999999999"}) {
    std::string g = "untouched";
    get_generators(request, g);
    EXPECT_TRUE(err_symtab) << request;
    EXPECT_EQ(trim_right(err_symtab_mess), error_text) << request;
    EXPECT_EQ(trim_right(g), " x,y,z") << request;
  }
  // Symbols without a row leave the result as it was.
  const char* symbols[] = {
      "   ",           // a blank request is a symbol, and no row is blank
      "P21/c",         // without its first blank
      " P 21/c",       // with a leading blank
      "C m c e",       // the newer glide letter of number 64
      "P 1 21/c 1",    // full monoclinic symbols are not in the table
      "P 21/c    x",   // something after column 10
      "14abc",         // a first item with other characters is a symbol
      "-",             // a sign alone is no number
  };
  for (const char* request : symbols) {
    std::string g = "untouched";
    get_generators(request, g);
    EXPECT_TRUE(err_symtab) << '"' << request << '"';
    EXPECT_EQ(g, "untouched") << '"' << request << '"';
  }
}

TEST(GeneratorLookup, SuccessClearsTheFlagButNotTheMessage) {
  std::string g;
  get_generators("231", g);
  ASSERT_TRUE(err_symtab);
  const std::string before = vorx::spg_gen[0];
  get_generators("P 1", g);
  EXPECT_FALSE(err_symtab);
  EXPECT_EQ(trim_right(err_symtab_mess), error_text);
  EXPECT_EQ(vorx::spg_gen[0], before);  // the table is not rewritten
  EXPECT_TRUE(vorx::it_set);
}

}  // namespace
