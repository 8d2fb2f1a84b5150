// tests/app/peak_save_dialog_test.cpp: the number-of-peaks-to-save dialog:
// its curve, the count and minimum that follow each other, the proposed file
// name, and what OK, Cancel and an image without peaks do.
#include <string>
#include <vector>

#include "app/peak_save_dialog.hpp"
#include "app/state/global_parameters.hpp"
#include "kit/dialogs.hpp"
#include "kit/messages.hpp"
#include "shell_fixture.hpp"

namespace {

using kit::headless::harness;
using shell_test::shell;
using namespace tessaryne;

peak_list_type list_of(std::initializer_list<float> intensities) {
  peak_list_type l;
  for (float v : intensities) {
    peak_type p;
    p.intensity = v;
    l.peak.push_back(p);
  }
  l.n = static_cast<int32_t>(l.peak.size());
  return l;
}

TEST(PeakSaveCurve, BandsCountEachPeakOnce) {
  const peak_list_type l = list_of({100, 60, 60, 20});
  EXPECT_EQ(peak_save_curve(l, 2.0f), 2);
  for (int32_t k = 1; k <= 50; ++k) {
    const int32_t want = k == 50 ? 1 : k == 30 ? 2 : k == 10 ? 1 : 0;
    EXPECT_EQ(i_graf[static_cast<std::size_t>(k - 1)], want) << "band " << k;
  }
  struct row {
    int32_t mn, count;
  };
  for (const row& r : {row{60, 1}, row{20, 3}, row{100, 1}, row{59, 3}}) EXPECT_EQ(peak_save_count_for_minimum(l, r.mn), r.count) << r.mn;
  EXPECT_EQ(peak_save_count_for_minimum(list_of({5}), 3), 1) << "one peak";
}

TEST(PeakSaveCurve, ProposedNameEndsAtTheLastDot) {
  const std::pair<const char*, const char*> rows[] = {
      {"scan_01.tif", "scan_01.peaks"}, {"a.b.c", "a.b.peaks"}, {"noext", "noext.peaks"}, {".hidden", ".peaks"}};
  for (const auto& [in, out] : rows) EXPECT_EQ(peak_save_file_name(in), out) << in;
  EXPECT_EQ(peak_save_file_name(std::string(90, 'x')).size(), 80u);
}

class peak_save : public shell {
 protected:
  void SetUp() override {
    shell::SetUp();
    open_window();
    // As the program's main window: field changes come as messages.
    for (int32_t kind : {2, 3, 4, 5, 6, 8, 10}) kit::WMessageEnable(kind, 1);
    n_img = 2;
    peak_list.allocate(2);
    file_im.allocate(2);
    img_spdl.allocate(2);
    peak_list(1) = list_of({100, 60, 60, 20});
    file_im(1) = "scan_01.tif";
    file_im(2) = "scan_02.tif";
    img_spdl(1) = 12.5f;
    old_num = 0;
    old_n_min = 0;
  }
  void TearDown() override {
    peak_list.release();
    file_im.release();
    img_spdl.release();
    n_img = 0;
    shell::TearDown();
  }
  struct written {
    int32_t num;
    std::string file;
    float spindle;
  };
  std::vector<written> files;
  peak_file_writer writer() {
    return [this](int32_t num, const peak_list_type&, const std::string& file, float spindle, bool) {
      files.push_back({num, file, spindle});
    };
  }
};

TEST_F(peak_save, CountAndMinimumFollowEachOtherAndOkWrites) {
  // (count, minimum) as the fields show them. A change shows in the other
  // field one message later, so each typing is followed by an expose.
  std::vector<std::pair<int32_t, int32_t>> seen;
  const auto look = [&] {
    int32_t num = -1, mn = -1;
    kit::WDialogSelect(dlg_peak_save);
    kit::WDialogGetInteger(fld_peak_num, num);
    kit::WDialogGetInteger(fld_peak_min, mn);
    seen.emplace_back(num, mn);
  };
  int32_t repaints = 0;
  h->then(look)
      .type(dlg_peak_save, fld_peak_num, "2")
      .expose(0)
      .then(look)
      .type(dlg_peak_save, fld_peak_min, "10")
      .expose(0)
      .then(look)
      .type(dlg_peak_save, fld_peak_num, "0")
      .expose(0)
      .then(look)
      .type(dlg_peak_save, fld_peak_file, "chosen.peaks")
      .push(dlg_peak_save, kit::button_ok);
  dlog_peak_save(writer(), [&] { ++repaints; });
  const std::vector<std::pair<int32_t, int32_t>> want = {
      {4, 20},   // all peaks; the minimum raised to the weakest
      {2, 60},   // count 2: the minimum of peak 2
      {3, 20},   // minimum 10 raised to 20, which gives the count 3
      {1, 100},  // count 0 becomes 1, with the strongest peak's minimum
  };
  EXPECT_EQ(seen, want);
  EXPECT_EQ(repaints, 3) << "an expose repaints the main window";
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].num, 1);
  EXPECT_EQ(files[0].file, "chosen.peaks");
  EXPECT_FLOAT_EQ(files[0].spindle, 12.5f);
  // The second image has no peaks: an information box and no dialog.
  ASSERT_FALSE(box_texts().empty());
  EXPECT_EQ(box_texts().back(), "No peak found in image:   scan_02.tif");
  EXPECT_FALSE(harness::dialog_loaded(dlg_peak_save));
}

TEST_F(peak_save, CancelSkipsTheImage) {
  std::string proposed;
  h->then([&] { proposed = harness::field_text(dlg_peak_save, fld_peak_file); }).push(dlg_peak_save, kit::button_cancel);
  dlog_peak_save(writer(), nullptr);
  EXPECT_EQ(proposed, "scan_01.peaks");
  EXPECT_TRUE(files.empty());
}

TEST_F(peak_save, NoImagesNothingHappens) {
  n_img = 0;
  dlog_peak_save(writer(), nullptr);
  EXPECT_TRUE(boxes().empty());
}

}  // namespace
