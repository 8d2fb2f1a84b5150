// The check and load form of the tables: sizes first, -1 for identifiers not
// in the tables, then the rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/resources/fres_callbacks.hpp"

namespace {

using namespace tessaryne::resource_queries;

// The outputs start at 0, so a -1 must have been written by the check. An identifier counts per
// table: 30001 is a menu but no tool bar, and 30002 is a menu without accelerators.
TEST(fres_callbacks, identifiers_not_in_the_tables_give_minus_one) {
  int32_t a = 0, b = 0, c = 0, d = 0, e = 0;
  yyrcmenucheck(30003, a, b);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -1);
  yyrcdialogcheck(150, a, b);
  EXPECT_EQ(a, -1);
  yyrcstringcheck(40135, a);
  EXPECT_EQ(a, -1);
  yyrcaccelcheck(30002, a);
  EXPECT_EQ(a, -1);
  yyrctoolbarcheck(30001, a, b, c);
  EXPECT_EQ(a, -1);
  yyrcimagecheck(2003, 1, a, b, c, d, e);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -1);
  yyrcpromptcheck(30001, a, b);
  EXPECT_EQ(a, -1);
}

TEST(fres_callbacks, menus_load_as_rows_with_their_texts) {
  int32_t n = 0, len = 0;
  yyrcmenucheck(30002, n, len);
  ASSERT_EQ(n, 32);  // 30 commands and 2 separators
  // The caller owns the arrays and sizes them from the count of the check call, so the check has
  // to come before the load.
  std::vector<int32_t> ids(n), kinds(n), nexts(n), children(n), offsets(n), mnemonics(n);
  std::string texts;
  yyrcmenuload(30002, ids, kinds, nexts, children, offsets, mnemonics, texts);
  // The length includes a closing zero for each text, which is why the empty text of the separator
  // in row 2 still moves the next offset on by 1.
  EXPECT_EQ(static_cast<int32_t>(texts.size()), len);
  EXPECT_EQ(ids[0], 40029);
  EXPECT_EQ(kinds[0], 65536);
  // The children and nexts columns hold row indexes, not identifiers: row 1 is the first item
  // below row 0, and nexts[0] leads to the following top-level item.
  EXPECT_EQ(children[0], 1);
  EXPECT_EQ(ids[nexts[0]], 40049);
  EXPECT_EQ(kinds[2], 1);                        // a separator
  EXPECT_EQ(offsets[3], offsets[2] + 1);         // with an empty text
  EXPECT_STREQ(texts.c_str() + offsets[1], "Save as...");

  yyrcmenucheck(30001, n, len);
  std::vector<int32_t> i1(n), k1(n), n1(n), c1(n), o1(n), m1(n);
  yyrcmenuload(30001, i1, k1, n1, c1, o1, m1, texts);
  for (int32_t i = 0; i < n; ++i) {
    if (i1[i] == 40002) {
      EXPECT_EQ(std::string(texts.c_str() + o1[i]), "Open Laue Images\bCtrl+Q");
    }
  }
}

TEST(fres_callbacks, dialogs_fields_and_side_tables) {
  int32_t n = 0, tl = 0;
  yyrcdialogcheck(113, n, tl);
  EXPECT_EQ(n, 10);
  // 23 characters and the closing zero make 24.
  EXPECT_EQ(tl, static_cast<int32_t>(std::string("Number of Peaks to Save").size()) + 1);
  int32_t w, h, style, resize, stretch, font, ll;
  std::string title;
  yyrcdialogload(102, w, h, style, resize, stretch, font, ll, title);
  EXPECT_EQ(w, 105);
  EXPECT_EQ(h, 90);
  EXPECT_EQ(stretch, 1361);
  // The top bit is set, so the signed value is negative and is compared as unsigned.
  EXPECT_EQ(static_cast<uint32_t>(style), 0x80CC0004u);
  yyrcdialogcheck(102, n, tl);
  std::vector<int32_t> cols[11];
  for (auto& c : cols) c.resize(n);
  std::string labels;
  yyrcfieldload(102, cols[0], cols[1], cols[2], cols[3], cols[4], cols[5], cols[6], cols[7], cols[8], cols[9], cols[10],
                labels);
  EXPECT_EQ(cols[0][1], 1360);
  EXPECT_EQ(cols[10][0], -1);  // the picture has no label
  EXPECT_STREQ(labels.c_str() + cols[10][1], "+");
  EXPECT_EQ(cols[9][0], -2);

  std::vector<int32_t> tb(8);
  yyrcfieldtrackbar(102, 1010, tb);
  EXPECT_EQ(tb, (std::vector<int32_t>{0, 0, 50, 10, 1, 10, 0, 0}));
  // The vector still holds the values of field 1010, so a maximum of 1 instead of 50 shows that
  // the defaults are written over it.
  yyrcfieldtrackbar(102, 1360, tb);  // no row: the default range 0 to 1
  EXPECT_EQ(tb[2], 1);
  double lo, hi;
  yyrcfieldrange(112, 1375, lo, hi);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 4.0);
  // A field without a range is reported by a lower limit above the upper one, not by -1.
  yyrcfieldrange(112, 1033, lo, hi);
  EXPECT_GT(lo, hi);
  int32_t len = 0;
  yyrcfieldformatcheck(111, 1362, len);
  std::string fmt;
  yyrcfieldformatload(111, 1362, fmt);
  EXPECT_EQ(fmt, std::string("(F8.1)") + '\0');
  yyrcfieldformatcheck(112, 1033, len);
  EXPECT_EQ(len, -1);
  int32_t opts = 0, sel = 0;
  // A menu field without options gives a count of 0, unlike the -1 of a missing format just above.
  yyrcfieldmenucheck(146, 1179, opts, len);
  EXPECT_EQ(opts, 0);
  yyrcfieldmenucheck(139, 1353, opts, len);
  EXPECT_EQ(opts, 11);
  std::vector<int32_t> offs(opts);
  std::string texts;
  yyrcfieldmenuload(139, 1353, sel, offs, texts);
  EXPECT_EQ(sel, 0);
  EXPECT_STREQ(texts.c_str() + offs[4], "Calculated nuclear peak");
  int32_t gc, gr, gt, gw, gl;
  yyrcfieldgridcheck(112, 1380, gc, gr, gt, gw, gl);
  EXPECT_EQ(gc, 5);
  EXPECT_EQ(gr, 4);
  // 126 is the dialog whose fields serve as the column templates of the grid.
  EXPECT_EQ(gt, 126);
  int32_t count = 0, face = 0, points = 0;
  yyrcfontcount(count);
  EXPECT_EQ(count, 8);
  yyrcfontlist(6, face, points);
  EXPECT_EQ(face, 11);
  EXPECT_EQ(points, 14);
}

}  // namespace
