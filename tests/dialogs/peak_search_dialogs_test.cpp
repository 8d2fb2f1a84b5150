// Peak-search dialogs and drivers: the searches run from their dialogs over
// the chosen images, the parameters are held to their smallest values, and
// the flags read by the menus and the job-file writer follow the search.
#include "dialogs/peak_search_dialogs.hpp"

#include "image_stack_fixture.hpp"
#include "kit/windows.hpp"

namespace dialogs_test {
namespace {

const std::vector<spot> spots1 = {{20, 30}, {60, 100}, {45, 150}};
const std::vector<spot> spots2 = {{30, 40}, {70, 120}};

TEST_F(dialogs, ThresholdSearchOfAllImagesFindsEverySpot) {
  make_stack(90, 180, {spots1, spots2});
  h.type(116, 1002, "5").type(116, 1003, "10").radio(116, 1152).push(116, 1);
  find_peaks_threshold();
  expect_spots(peak_list(1), spots1);
  expect_spots(peak_list(2), spots2);
  EXPECT_EQ(fnd_param[2], 5);
  EXPECT_EQ(fnd_param[0], 10);
  EXPECT_TRUE(peaks_found);
  EXPECT_TRUE(peaks_threshold);
  EXPECT_EQ(kxl_file_cond, (std::array<int32_t, 6>{0, 1, 1, 0, 0, 0}));
  EXPECT_FALSE(kit::headless::harness::dialog_loaded(116));
  EXPECT_EQ(kit::headless::harness::status(0, 1),
            std::to_string(spots1.size() + spots2.size()) + " peaks found in images 1 to 2");
}

// A spot that the image's edge cuts is kept, and the count says so.
TEST_F(dialogs, ThresholdSearchNamesSpotsCutByTheEdge) {
  make_stack(90, 180, {{{45, 2}, {40, 100}}});
  h.type(116, 1002, "5").type(116, 1003, "10").push(116, 1);
  find_peaks_threshold();
  expect_spots(peak_list(1), {{45, 2}, {40, 100}});
  EXPECT_EQ(kit::headless::harness::status(0, 1), "2 peaks found in image 1, 1 cut by the image's edge");
}

TEST_F(dialogs, ViewingImageSearchesOnlyTheImageShown) {
  make_stack(90, 180, {spots1, spots2});
  img_n = 2;
  h.type(116, 1002, "5").push(116, 1);
  find_peaks_threshold();
  EXPECT_EQ(peak_list(1).n, 0);
  expect_spots(peak_list(2), spots2);
  EXPECT_EQ(kit::headless::harness::status(0, 1), std::to_string(spots2.size()) + " peaks found in image 2");
}

// A value below the smallest the search can use is refused where it is
// typed: the field keeps its value and the note beside it says why; the
// smallest itself is taken. What was typed stays even when the dialog is
// cancelled, and nothing is searched then.
TEST_F(dialogs, ValuesBelowTheSmallestAreRefusedWithANote) {
  struct row {
    int32_t dialog, field;
    const char* typed;
    int32_t element, want;
    const char* note;
  };
  // Start values {30, 8, 30, 3, 8, 50}.
  const row rows[] = {
      {116, 1003, "0", 1, 30, "0 is below the smallest value allowed, 3: 30 kept"},
      {116, 1002, "1", 3, 30, "1 is below the smallest value allowed, 2: 30 kept"},
      {116, 1120, "-50", 6, 50, "-50 is below the smallest value allowed, 5: 50 kept"},
      {116, 1119, "-4", 5, 8, "-4 is below the smallest value allowed, 1: 8 kept"},
      {116, 1120, "5", 6, 5, ""},
      {116, 1002, "2", 3, 2, ""},
      {105, 1002, "0", 3, 2, "0 is below the smallest value allowed, 1: 2 kept"},
      {105, 1002, "1", 3, 1, ""},
      {105, 1004, "-1", 2, 8, "-1 is below the smallest value allowed, 0: 8 kept"},
      {105, 1004, "0", 2, 0, ""},
      {105, 1003, "abc", 1, 30, "\"abc\" is not a number: 30 kept"},
  };
  make_stack(90, 180, {spots1});
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.dialog) + " field " + std::to_string(r.field) + " typed " + r.typed);
    std::string shown, note;
    h.type(r.dialog, r.field, r.typed)
        .then([&] {
          shown = kit::headless::harness::field_text(r.dialog, r.field);
          note = kit::headless::harness::note(r.dialog, r.field);
        })
        .push(r.dialog, 2);
    if (r.dialog == 116)
      find_peaks_threshold();
    else
      find_peaks_kob();
    EXPECT_EQ(fnd_param[static_cast<std::size_t>(r.element - 1)], r.want);
    EXPECT_EQ(std::stoi(shown), r.want);
    EXPECT_EQ(note, r.note);
    EXPECT_EQ(peak_list(1).n, 0);
    EXPECT_FALSE(peaks_found);
  }
  // The next opening shows the kept value.
  std::string shown;
  h.then([&] { shown = kit::headless::harness::field_text(105, 1002); }).push(105, 2);
  find_peaks_kob();
  EXPECT_EQ(std::stoi(shown), 1);
}

// A value the search cannot use that comes from elsewhere (a job file's
// conditions) is raised when the dialog opens, and the note says so.
TEST_F(dialogs, AValueFromAJobFileBelowTheSmallestIsRaisedInTheOpen) {
  make_stack(90, 180, {spots1});
  fnd_param[5] = 2;
  std::string shown, note;
  h.then([&] {
     shown = kit::headless::harness::field_text(116, 1120);
     note = kit::headless::harness::note(116, 1120);
   }).push(116, 2);
  find_peaks_threshold();
  EXPECT_EQ(shown, "5");
  EXPECT_EQ(note, "2 is below the smallest value the search can use: 5 is used");
  EXPECT_EQ(fnd_param[5], 5);
}

TEST_F(dialogs, SlopeSearchCoversOnlyTheZoomedArea) {
  make_stack(90, 180, {spots1, spots2});
  h.type(105, 1003, "10").type(105, 1002, "3").type(105, 1004, "5").radio(105, 1132).push(105, 1);
  // Reaches beyond the image's left and bottom edges: clipped to it.
  xmin = -20.0f;
  xmax = 110.0f;
  ymin = -5.0f;
  ymax = 80.0f;
  find_peaks_kob();
  expect_spots(peak_list(1), {{20, 30}, {60, 100}});
  expect_spots(peak_list(2), {{30, 40}});
  EXPECT_TRUE(peaks_found);
  EXPECT_FALSE(peaks_threshold);
  EXPECT_EQ(kxl_file_cond, (std::array<int32_t, 6>{0, 1, 0, 1, 0, 0}));
}

// The start-up values (radius 30, distance 30, slope 8) are made for spots
// of sigma 10 px: on spots of 1.5 px every ring beyond the third sees only
// background and none was steep. The radius used is held to twice the
// spots' sigma, and the run says so in the status bar, without a box that
// would stop a run over many images.
TEST_F(dialogs, SlopeSearchHoldsTheRadiusToTheSpots) {
  make_stack(90, 180, {spots1});
  h.push(105, 1);
  find_peaks_kob();
  expect_spots(peak_list(1), spots1);
  EXPECT_EQ(fnd_param[2], 30);  // what was asked stays for the next opening
  const std::string status = kit::headless::harness::status(0, 1);
  EXPECT_NE(status.find("3 peaks found in image 1; radius 3 (held), slope 8 used: background 100"), std::string::npos)
      << status;
  EXPECT_TRUE(kit::headless::harness::common_dialogs().empty());
}

// Asked for a slope below the background's counting noise, the search uses
// the least slope at which the background's own rings do not pass.
TEST_F(dialogs, SlopeSearchRaisesTheSlopeToTheNoise) {
  make_stack(90, 180, {spots1});
  h.type(105, 1002, "3").type(105, 1004, "1").push(105, 1);
  find_peaks_kob();
  expect_spots(peak_list(1), spots1);
  EXPECT_EQ(fnd_param[1], 1);
  const std::string status = kit::headless::harness::status(0, 1);
  // 0.7 counting sigmas of a background of 100 for three rings.
  EXPECT_NE(status.find("radius 3, slope 7 (raised) used"), std::string::npos) << status;
}

TEST_F(dialogs, IntegrationAfterThresholdSearch) {
  make_stack(90, 180, {spots1});
  h.type(116, 1002, "5").type(116, 1003, "10").push(116, 1);
  find_peaks_threshold();
  ASSERT_EQ(peak_list(1).n, 3);
  // Integration radius 4 x 3 pixels: the spots' flanks lie inside it.
  h.type(105, 1002, "4").push(105, 1);
  // The integration ends in the 3D view of the background, a child window
  // whose handle is the next one the kit hands out; it is closed here.
  int32_t probe = 0;
  kit::WindowOpenChild(probe, kit::window_options{});
  kit::WindowCloseChild(probe);
  bool view_open = false;
  h.then([&] { view_open = kit::headless::harness::status(probe + 1, 5) == "Model 3D"; }).close(probe + 1);
  find_peaks_kob(true);
  EXPECT_TRUE(view_open);
  EXPECT_TRUE(peaks_found);
  EXPECT_FALSE(peaks_threshold);
  // The integration leaves the job-file blocks of the search.
  EXPECT_EQ(kxl_file_cond, (std::array<int32_t, 6>{0, 1, 1, 0, 0, 0}));
  ASSERT_TRUE(background2d.allocated());
  // The background under a spot is the flat level around it, and the
  // integrated intensity is the spot's volume, 2 pi sigma^2 times its height.
  for (const spot& s : spots1) EXPECT_NEAR(background2d(s.z, s.x), 100, 3);
  ASSERT_EQ(peak_list(1).n, 3);
  for (int32_t j = 0; j < 3; ++j) EXPECT_NEAR(peak_list(1).peak[j].intensity, 2.0 * M_PI * 2.25 * 3000.0, 500.0);
}

// "Integrate Peaks" with the radius typed as 4, the 3D view of the
// background it ends in closed.
void integrate_peaks_typing_4(kit::headless::harness& h) {
  h.type(105, 1002, "4").push(105, 1);
  int32_t probe = 0;
  kit::WindowOpenChild(probe, kit::window_options{});
  kit::WindowCloseChild(probe);
  h.close(probe + 1);
  find_peaks_kob(true);
}

// The working memory kept from one command to the next, through a command
// on images of another size, changes no intensity and no sigma.
TEST_F(dialogs, IntegrationTheSameAfterCommandsOnOtherImages) {
  const auto integrate = [&](int32_t rows, int32_t cols, const std::vector<spot>& where) {
    make_stack(rows, cols, {where});
    h.type(116, 1002, "5").type(116, 1003, "10").push(116, 1);
    find_peaks_threshold();
    integrate_peaks_typing_4(h);
    return peak_list(1).peak;
  };
  const std::vector<peak_type> first = integrate(90, 180, spots1);
  ASSERT_EQ(first.size(), 3u);
  integrate(90, 180, spots1);
  integrate(110, 150, spots2);
  const std::vector<peak_type> again = integrate(90, 180, spots1);
  ASSERT_EQ(again.size(), first.size());
  for (std::size_t k = 0; k < first.size(); ++k) {
    EXPECT_EQ(again[k].pos, first[k].pos);
    EXPECT_EQ(again[k].intensity, first[k].intensity);
    EXPECT_EQ(again[k].sigma, first[k].sigma);
  }
}

// Spots closer together than their integration disks: the disks and their
// margins flag every row and column of the image, no background can be
// made under the spots, and each would be measured against itself. The
// peaks are kept unmeasured (0, sigma -1), and a box and the status bar
// say how many and why.
TEST_F(dialogs, IntegrationWithoutRoomForABackgroundSaysSo) {
  std::vector<spot> dense;
  for (int32_t z = 8; z <= 56; z += 12)
    for (int32_t x = 8; x <= 176; x += 12) dense.push_back({z, x});
  make_stack(60, 180, {dense});
  h.type(116, 1002, "5").type(116, 1003, "10").push(116, 1);
  find_peaks_threshold();
  ASSERT_EQ(peak_list(1).n, static_cast<int32_t>(dense.size()));
  integrate_peaks_typing_4(h);
  const peak_list_type& pl = peak_list(1);
  ASSERT_EQ(pl.n, static_cast<int32_t>(dense.size()));
  for (int32_t k = 0; k < pl.n; ++k) {
    EXPECT_EQ(pl.peak[static_cast<std::size_t>(k)].intensity, 0.0f);
    EXPECT_EQ(pl.peak[static_cast<std::size_t>(k)].sigma, -1.0f);
  }
  const std::string n = std::to_string(dense.size());
  std::string box;
  for (const kit::common_dialog_record& r : kit::headless::harness::common_dialogs())
    if (r.what == "message box") box = r.text;
  const std::string opening = n + " of " + n + " peaks of image 1 were not integrated: no background could be made";
  EXPECT_EQ(box.rfind(opening, 0), 0u) << box;
  EXPECT_NE(box.find("radius 9 pixels"), std::string::npos) << box;
  const std::string status = kit::headless::harness::status(0, 1);
  EXPECT_NE(status.find(n + " peaks found in image 1, " + n + " without a background"), std::string::npos) << status;
}

// On a 16-bit image a spot reaching 65535 is flagged saturated by the
// search and by the integration that follows it; the others are not.
TEST_F(dialogs, SpotsAtFullScaleAreFlaggedSaturated) {
  make_stack(90, 180, {spots1});
  ASSERT_TRUE(hd.allocate(1));
  hd(1).nbits = 16;
  data2d(45, 151, 1) = 65535;  // beside the centre of the third spot
  const auto saturated_at = [](int32_t x) {
    const peak_list_type& pl = peak_list(1);
    for (int32_t k = 0; k < pl.n; ++k)
      if (std::fabs(pl.peak[static_cast<std::size_t>(k)].pos[1] - static_cast<float>(x)) < 3.0f)
        return bool(pl.peak[static_cast<std::size_t>(k)].saturated);
    ADD_FAILURE() << "no peak near column " << x;
    return false;
  };
  h.type(116, 1002, "5").type(116, 1003, "10").push(116, 1);
  find_peaks_threshold();
  ASSERT_EQ(peak_list(1).n, 3);
  EXPECT_FALSE(saturated_at(30));
  EXPECT_FALSE(saturated_at(100));
  EXPECT_TRUE(saturated_at(150));
  integrate_peaks_typing_4(h);
  ASSERT_EQ(peak_list(1).n, 3);
  EXPECT_FALSE(saturated_at(30));
  EXPECT_TRUE(saturated_at(150));
  for (int32_t k = 0; k < 3; ++k) EXPECT_GT(peak_list(1).peak[static_cast<std::size_t>(k)].sigma, 0.0f);
  hd.release();
}

}  // namespace
}  // namespace dialogs_test
