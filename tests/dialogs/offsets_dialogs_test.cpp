// Offsets display and re-indexing dialog: the value(sigma) lines, the peak
// counts from the two peak files and the tolerance kept between openings.
#include <algorithm>
#include <fstream>

#include "app/resources/dialog_fields.hpp"
#include "dialogs/offsets_dialogs.hpp"
#include "dialogs_fixture.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/orientation/orientation_search.hpp"

namespace fields = tessaryne::fields;

namespace simdialogs_test {
namespace {

// An item with a sigma has one opening bracket, so counting brackets counts the refined items in a
// line.
std::size_t count_of(const std::string& s, char c) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), c)); }

TEST_F(simdialogs, OffsetsLinesHoldValueSigmaItems) {
  off_set = instrument_offsets_type{};
  sigma_off_set = instrument_offsets_type{};
  off_set.dist = 1.25f;
  // A zero sigma marks a value that was not refined, and it is shown without brackets.
  sigma_off_set.dist = 0.0f;
  off_set.spindle = 0.5f;
  // The sigma is given in units of the last decimal shown: 0.01 on 0.500 is ten thousandths, hence
  // 0.500(10).
  sigma_off_set.spindle = 0.01f;
  for (int k = 0; k < max_cheb_coeff; ++k) {
    cheb[0][k] = cheb[1][k] = 0.1f * static_cast<float>(k + 1);
    sigma_cheb[0][k] = sigma_cheb[1][k] = 0.01f;
  }
  struct row {
    int32_t ncoeff;
    std::size_t items;
  };
  // The coefficient arrays stay filled for both rows, so the blank line at 0 comes from ncoeff
  // alone.
  for (const row r : {row{8, 8}, row{0, 0}}) {
    SCOPED_TRACE(r.ncoeff);
    ncoeff = r.ncoeff;
    std::string cheb_x, dist, spindle, mosflm;
    // The fields are read while the dialog is still open, before the queued push closes it. The
    // strings live outside the callback so that they can be checked afterwards.
    h.then([&] {
       cheb_x = kit::headless::harness::field_text(fields::offsets::dialog, fields::offsets::chebyshev_x);
       dist = kit::headless::harness::field_text(fields::offsets::dialog, fields::offsets::distance);
       spindle = kit::headless::harness::field_text(fields::offsets::dialog, fields::offsets::spindle);
       mosflm = kit::headless::harness::field_text(fields::offsets::dialog, fields::offsets::mosflm);
     }).push(fields::offsets::dialog, 1);
    show_offsets();
    EXPECT_EQ(count_of(cheb_x, '('), r.items);
    if (r.items == 0) {
      EXPECT_EQ(cheb_x.find_first_not_of(' '), std::string::npos) << cheb_x;
    }
    // Two blanks, then the piece with its own sign column.
    EXPECT_EQ(dist.rfind("   1.25", 0), 0u) << dist;
    EXPECT_EQ(dist.find('('), std::string::npos) << "an unrefined value stands alone";
    EXPECT_EQ(spindle.rfind("   0.500(10)", 0), 0u) << spindle;
    EXPECT_EQ(mosflm.rfind("   0.0", 0), 0u) << mosflm;
    EXPECT_NE(mosflm.find(std::string(13, ' ') + "0"), std::string::npos) << mosflm;
  }
  EXPECT_FALSE(kit::headless::harness::dialog_loaded(140));
  // The last row leaves ncoeff at 0, and it is shared state.
  ncoeff = 8;
}

TEST_F(simdialogs, PeakFileNamesComeFromTheImageStem) {
  // Trailing blanks go first, then only the last extension: "a.b.tif" keeps "a.b". A dot in a
  // folder name is not an extension, so "run.2/img" stays whole.
  EXPECT_EQ(indexed_peaks_file_name("img_001.tif"), "img_001_peaks.inf");
  EXPECT_EQ(unindexed_peaks_file_name("img_001.tif"), "img_001_unindexed_peaks.inf");
  EXPECT_EQ(indexed_peaks_file_name("run.2/img"), "run.2/img_peaks.inf");
  EXPECT_EQ(indexed_peaks_file_name("a.b.tif  "), "a.b_peaks.inf");
}

TEST_F(simdialogs, ReindexDialogCountsPeakRowsAndKeepsItsTolerance) {
  const std::string stem = (dir_ / "img1").string();
  {
    // Both streams close at the end of this block, which puts their text on disk before the dialog
    // reads it.
    std::ofstream ind(stem + "_peaks.inf");
    // The heading lines do not count as peaks: this file has 43 lines for 40 peaks, and the other
    // has 14 for 12.
    ind << "NUMBER OF DATA SETS:  1\nNEW DATA SET :    img1\nSPINDLE    0.0000    40  reflections\n";
    for (int i = 0; i < 40; ++i) ind << "  1.0  2.0   1 0 0  100\n";
    std::ofstream und(stem + "_unindexed_peaks.inf");
    und << "  UNINDEXED PEAKS OF IMAGE: img1\n";
    for (int i = 0; i < 12; ++i) und << "  1.0  2.0\n";
    und << "  TOTAL NUMBER OF UNINDEXED PEAKS: 12\n";
  }
  ASSERT_TRUE(file_im.allocate(1));
  // The peak files are found through this image name, which must share its stem with the two files
  // written above. The image list is indexed from 1.
  file_im(1) = stem + ".tif";
  n_img = img_n = 1;
  TOL = 2.5f;
  std::string tol, indexed, unindexed;
  // The first read comes before the typing, so it sees the tolerance the dialog opened with, 2.5,
  // and not the 3 that Apply then stores in TOL.
  h.then([&] {
     tol = kit::headless::harness::field_text(fields::reindex::dialog, fields::reindex::tolerance);
     indexed = kit::headless::harness::field_text(fields::reindex::dialog, fields::reindex::indexed);
     unindexed = kit::headless::harness::field_text(fields::reindex::dialog, fields::reindex::unindexed);
   })
      .type(fields::reindex::dialog, fields::reindex::tolerance, "3")
      .push(fields::reindex::dialog, fields::reindex::apply)
      .push(fields::reindex::dialog, 1);
  reindex_observed_reflections();
  EXPECT_EQ(tol, "   2.500");
  EXPECT_EQ(indexed, "   40");
  EXPECT_EQ(unindexed, "   12");
  EXPECT_FLOAT_EQ(TOL, 3.0f);

  // The next opening shows the tolerance applied; a missing file counts none.
  file_im(1) = (dir_ / "none.tif").string();
  // Nothing is typed this time and the dialog is cancelled, so the 3.000 shown can only come from
  // TOL.
  h.then([&] {
     tol = kit::headless::harness::field_text(fields::reindex::dialog, fields::reindex::tolerance);
     indexed = kit::headless::harness::field_text(fields::reindex::dialog, fields::reindex::indexed);
   }).push(fields::reindex::dialog, 2);
  reindex_observed_reflections();
  EXPECT_EQ(tol, "   3.000");
  EXPECT_EQ(indexed, "    0");

  // A tolerance the indexing cannot use is refused where it is typed.
  std::string note;
  // The refusal takes effect before Apply: the field is already back at 3.000 with its note when
  // it is read, so Apply finds 3 and leaves TOL unchanged.
  h.type(fields::reindex::dialog, fields::reindex::tolerance, "1e30")
      .then([&] {
        tol = kit::headless::harness::field_text(fields::reindex::dialog, fields::reindex::tolerance);
        note = kit::headless::harness::note(fields::reindex::dialog, fields::reindex::tolerance);
      })
      .push(fields::reindex::dialog, fields::reindex::apply)
      .push(fields::reindex::dialog, 2);
  reindex_observed_reflections();
  EXPECT_EQ(tol, "   3.000");
  EXPECT_EQ(note, "1e30 is above the largest value allowed, 100: 3.000 kept");
  EXPECT_FLOAT_EQ(TOL, 3.0f);
  EXPECT_FALSE(kit::headless::harness::dialog_loaded(142));
  // The image list and TOL outlive this test, so the list is freed and the tolerance put back to
  // 2.5.
  file_im.release();
  TOL = 2.5f;
}

}  // namespace
}  // namespace simdialogs_test
