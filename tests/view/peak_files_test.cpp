// tests/view/peak_files_test.cpp: the all-peaks table and the import of
// spot positions in pixels or millimetres.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/view/window_fixture.hpp"
#include "tests/write_faults.hpp"

namespace view_test {
namespace {

using kit::headless::harness;

TEST_F(window_test, ImportTakesPixelsOrMillimetres) {
  open_series();
  const std::string file = (dir_ / "spots.peaks").string();
  {
    std::ofstream f(file);
    f << "!unit=px some words\n10.9 5.2\n! a comment\n20 7\n30\n8\n";
  }
  h.answer_file(file);
  import_exp_peaks();
  peak_list_type& list = peak_list(2);
  ASSERT_EQ(list.n, 3);
  EXPECT_EQ(mask2d(5, 11, 2), 1) << "10.9 pixels lies in column 11, centred at 11";
  EXPECT_EQ(mask2d(5, 10, 2), 0);
  EXPECT_EQ(mask2d(7, 20, 2), 1);
  EXPECT_EQ(mask2d(8, 30, 2), 1) << "a record of one number takes the second from the next";
  EXPECT_GE(list.peak[0].intensity, list.peak[1].intensity) << "sorted by intensity";
  const auto imported_at = [&list](float row, float col) {
    return std::any_of(list.peak.begin(), list.peak.end(), [&](const peak_type& p) {
      return std::fabs(p.pos[0] - row) < 2e-3f && std::fabs(p.pos[1] - col) < 2e-3f;
    });
  };
  EXPECT_TRUE(imported_at(5.2f, 10.9f)) << "the position read is the peak's";
  // A spot list the program wrote imports with its peaks where they were
  // (the file holds hundredths of a millimetre, a pixel here).
  peak_list_type written;
  for (const auto& [row, col] : {std::pair{6.37f, 12.81f}, std::pair{20.62f, 40.45f}}) {
    peak_type p;
    p.pos = {row, col};
    p.intensity = 100.0f;
    written.peak.push_back(p);
  }
  written.n = 2;
  peak_sav_writ(2, written, file, 0.0f, true);
  h.answer_file(file);
  import_exp_peaks();
  ASSERT_EQ(list.n, 2);
  EXPECT_TRUE(imported_at(6.37f, 12.81f) && imported_at(20.62f, 40.45f));
  EXPECT_EQ(mask2d(6, 13, 2), 1);
  EXPECT_EQ(mask2d(21, 40, 2), 1);
  {
    std::ofstream f(file);
    f << "! XZ_spots\n0.0 0.0\n10.0 -2.0\n";
  }
  h.answer_file(file);
  import_exp_peaks();
  ASSERT_EQ(list.n, 2);
  EXPECT_EQ(mask2d(16, 32, 2), 1) << "0 mm is the origin pixel";
  EXPECT_EQ(mask2d(14, 42, 2), 1);
  EXPECT_EQ(mask2d(5, 11, 2), 0) << "the earlier mask is cleared";
  // A peak off the image, or one that is no number, cancels the import
  // with a box, and the image keeps the peaks it had.
  for (const char* text : {"0 0\n500 0\n", "0 0\nnan 1\n", "0 0\n1 inf\n"}) {
    SCOPED_TRACE(text);
    {
      std::ofstream f(file);
      f << text;
    }
    h.answer_file(file);
    import_exp_peaks();
    EXPECT_EQ(list.n, 2);
    EXPECT_EQ(mask2d(16, 32, 2), 1);
    EXPECT_EQ(mask2d(14, 42, 2), 1);
    ASSERT_FALSE(harness::common_dialogs().empty());
    EXPECT_EQ(harness::common_dialogs().back().text.rfind("Import of " + file + " canceled: peak 2 (", 0), 0u)
        << harness::common_dialogs().back().text;
  }
  h.cancel_file();
  import_exp_peaks();
  EXPECT_EQ(list.n, 2);
  h.answer_file((dir_ / "none.peaks").string());
  import_exp_peaks();
  EXPECT_EQ(list.n, 2);
  EXPECT_EQ(harness::common_dialogs().back().text,
            "The peaks file " + (dir_ / "none.peaks").string() + " does not exist. The peaks of the image are kept.");
}

// Without an image the import says why before any chooser opens, instead
// of reading nothing from the file chosen.
TEST_F(window_test, ImportWithoutAnImageSaysWhy) {
  const std::size_t before = harness::common_dialogs().size();
  import_exp_peaks();
  ASSERT_EQ(harness::common_dialogs().size(), before + 1) << "one box, no chooser";
  EXPECT_EQ(harness::common_dialogs().back().text.rfind("No image is open", 0), 0u)
      << harness::common_dialogs().back().text;
}

TEST_F(window_test, AllPeaksTableNumbersRowsAcrossImages) {
  open_series();
  for (int32_t i = 1; i <= 2; ++i) {
    peak_list(i).peak.assign(static_cast<std::size_t>(4 - i), peak_type{});
    peak_list(i).n = 4 - i;
  }
  img_spdl(2) = 12.5f;
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  save_all_peaks();
  std::filesystem::current_path(cwd);
  std::ifstream f(dir_ / "Peaks_All_Images.pks");
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 2u + 3u + 2u);
  EXPECT_EQ(lines[0].size(), 175u);
  EXPECT_EQ(lines[1], "  " + std::string(177, '='));
  EXPECT_EQ(lines[2].substr(0, 18), "     1     1     1");
  EXPECT_EQ(lines[5].substr(0, 18), "     4     2     1");
  EXPECT_EQ(lines[5].substr(lines[5].size() - 36), "      12.500       0.000       0.000");
  EXPECT_EQ(lines[6].size(), 24u + 48u + 12u + 24u + 36u) << "no angles after the first row of an image";
}

// The peak files the user saves, on a disk that fills up and in a folder
// that refuses them: a box names the file and why, the older file stays
// whole, and no half-written or temporary file is left.
TEST_F(window_test, PeakFilesNotWrittenSayWhyAndKeepTheOlderFile) {
  open_series();
  for (int32_t i = 1; i <= 2; ++i) {
    peak_list(i).peak.assign(40, peak_type{});
    for (peak_type& p : peak_list(i).peak) p.intensity = 100.0f;
    peak_list(i).n = 40;
  }
  const auto cwd = std::filesystem::current_path();
  const std::string older = "older peaks\n";
  // A full disk, for the table of all peaks and for a spot list.
  std::filesystem::create_directories(dir_ / "full");
  tess_test::put_file(dir_ / "full" / "Peaks_All_Images.pks", older);
  tess_test::put_file(dir_ / "full" / "spots.peaks", older);
  std::filesystem::current_path(dir_ / "full");
  {
    const tess_test::file_size_limit disk_full(512);
    save_all_peaks();
    peak_sav_writ(40, peak_list(1), "spots.peaks", 0.0f, true);
  }
  std::filesystem::current_path(cwd);
  const auto& boxes = harness::common_dialogs();
  ASSERT_GE(boxes.size(), 2u);
  for (const char* name : {"Peaks_All_Images.pks", "spots.peaks"}) {
    SCOPED_TRACE(name);
    const std::string said = std::string("The file ") + name +
                             " was not written: File too large. The file that was there is kept as it was.";
    EXPECT_TRUE(std::any_of(boxes.end() - 2, boxes.end(), [&](const auto& b) { return b.text == said; }));
    EXPECT_EQ(tess_test::file_text(dir_ / "full" / name), older);
  }
  EXPECT_EQ(tess_test::names_in(dir_ / "full"), (std::set<std::string>{"Peaks_All_Images.pks", "spots.peaks"}));

  // A folder that refuses the file; where the mode does not stop this
  // process (root), a folder that takes the name does.
  tess_test::read_only_folder ro(dir_ / "ro");
  tess_test::put_file(ro.path() / "Peaks_All_Images.pks", older);
  ro.lock();
  std::string why = "Permission denied. The file that was there is kept as it was.";
  std::filesystem::path at = ro.path();
  if (!ro.refuses()) {
    at = dir_ / "taken";
    std::filesystem::create_directories(at / "Peaks_All_Images.pks");
    why = "Is a directory.";
  }
  std::filesystem::current_path(at);
  save_all_peaks();
  std::filesystem::current_path(cwd);
  EXPECT_EQ(harness::common_dialogs().back().text, "The file Peaks_All_Images.pks was not written: " + why);
  EXPECT_EQ(tess_test::names_in(at), std::set<std::string>{"Peaks_All_Images.pks"});
  EXPECT_EQ(tess_test::file_text(ro.path() / "Peaks_All_Images.pks"), older);
}

}  // namespace
}  // namespace view_test
