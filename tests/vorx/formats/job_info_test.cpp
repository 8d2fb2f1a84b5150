// The job block: defaults, title, pattern kinds with their ranges (checked
// against Bragg's law and the time-of-flight and energy relations), phase
// names and command lines.
#include <gtest/gtest.h>

#include <cmath>

#include "formats_test_util.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {
namespace {

using test::lines_of;

constexpr double pi = 3.14159265358979;

job_info_type job_of(const std::string& text, findfmt_state* fs = nullptr) {
  const auto lines = lines_of(text);
  job_info_type job;
  findfmt_state own;
  get_job_info(lines, 1, static_cast<int32_t>(lines.size()), job, fs ? *fs : own);
  return job;
}

TEST(JobInfo, DefaultsWithoutJobKeywords) {
  const job_info_type j = job_of("cell 1 1 1 90 90 90\nspgr P 1\n");
  EXPECT_EQ(j.title, " General Job: VorxLib");
  ASSERT_EQ(j.phase_count, 1);
  EXPECT_EQ(j.phase_names[0], j.title);
  ASSERT_EQ(j.pattern_count, 1);
  EXPECT_EQ(j.pattern_types[0], "XRAY_2THE");
  EXPECT_FLOAT_EQ(j.wavelengths[0].lower, 1.5405f);
  EXPECT_FLOAT_EQ(j.two_theta_ranges[0].upper, 120.0f);
  // Bragg: sin(theta)/lambda at 2theta = 120 degrees.
  EXPECT_NEAR(j.stl_ranges[0].upper, std::sin(pi / 3) / 1.5405, 1e-6);
  EXPECT_NEAR(j.q_ranges[0].upper, 4 * pi * std::sin(pi / 3) / 1.5405, 1e-5);
  EXPECT_NEAR(j.d_ranges[0].lower, 1.5405 / (2 * std::sin(pi / 3)), 1e-5);
  EXPECT_TRUE(std::isinf(j.d_ranges[0].upper));
  EXPECT_EQ(j.command_count, 0);
  EXPECT_TRUE(j.command_lines.empty());
}

TEST(JobInfo, TitlePhasesCommandsAndPatternCount) {
  const job_info_type j = job_of(
      "TITLE My phase study\n"
      "NPATT 3\n"
      "Patt_1 XRAY_2THE 1.5406 1.5444 0.5 10 150\n"
      "PATT_2 NEUT_2THE 0 0 0 10 5\n"
      "PHASE_1 Iron oxide\n"
      "PHASE_2  Hematite\n"
      "  CMDL   fix all\n");
  EXPECT_EQ(j.title, "MY PHASE STUDY");
  EXPECT_EQ(j.pattern_count, 2);  // the pattern lines decide, not NPATT
  ASSERT_EQ(j.phase_count, 2);
  EXPECT_EQ(j.phase_names[0], " Iron oxide");  // one-digit number: the blank stays
  EXPECT_EQ(j.phase_names[1], "  Hematite");
  ASSERT_EQ(j.command_count, 1);
  EXPECT_EQ(j.command_lines[0], "fix all");  // from column 8 of the left-adjusted line

  EXPECT_FLOAT_EQ(j.wavelengths[0].upper, 1.5444f);
  EXPECT_FLOAT_EQ(j.wavelength_ratios[0], 0.5f);
  EXPECT_NEAR(j.stl_ranges[0].lower, std::sin(5 * pi / 180) / 1.5406, 1e-6);
  EXPECT_NEAR(j.stl_ranges[0].upper, std::sin(75 * pi / 180) / 1.5444, 1e-6);
  // Zero wavelengths and a reversed range: the defaults.
  EXPECT_EQ(j.pattern_types[1], "NEUT_2THE");
  EXPECT_FLOAT_EQ(j.wavelengths[1].lower, 1.5405f);
  EXPECT_FLOAT_EQ(j.wavelengths[1].upper, 1.5405f);
  EXPECT_FLOAT_EQ(j.wavelength_ratios[1], 0.0f);
  EXPECT_FLOAT_EQ(j.two_theta_ranges[1].lower, 10.0f);
  EXPECT_FLOAT_EQ(j.two_theta_ranges[1].upper, 120.0f);
}

TEST(JobInfo, TimeOfFlightAndEnergyPatterns) {
  const job_info_type j = job_of(
      "PATT_1 NEUT_TOF 0 0 5000 0 0\n"
      "PATT_2 NEUT_TOF 6000 -2 1000 20000 0\n"
      "PATT_3 XRAY_ENER 0 0 0 0 0\n");
  ASSERT_EQ(j.pattern_count, 3);
  EXPECT_FLOAT_EQ(j.d_conversion_1[0], 1000.0f);
  EXPECT_FLOAT_EQ(j.tof_ranges[0].lower, 5000.0f);
  EXPECT_FLOAT_EQ(j.tof_ranges[0].upper, 10000.0f);
  EXPECT_FLOAT_EQ(j.d_ranges[0].lower, 5.0f);  // linear law: d = t / c1
  EXPECT_FLOAT_EQ(j.d_ranges[0].upper, 10.0f);
  EXPECT_FLOAT_EQ(j.stl_ranges[0].upper, 0.1f);
  // With a quadratic term, t = c1 d + c2 d^2 holds at both ends.
  for (float t : {1000.0f, 20000.0f}) {
    const float d = t == 1000.0f ? j.d_ranges[1].lower : j.d_ranges[1].upper;
    EXPECT_NEAR(6000.0 * d - 2.0 * d * d, t, 0.01 * t / 1000);
  }
  EXPECT_FLOAT_EQ(j.energy_ranges[2].lower, 0.0f);
  EXPECT_FLOAT_EQ(j.energy_ranges[2].upper, 0.0f);
  EXPECT_FLOAT_EQ(j.d_conversion_1[2], 12.4f);
  EXPECT_FLOAT_EQ(j.d_ranges[2].lower, 12.4f / 2.0f);
  EXPECT_FLOAT_EQ(j.d_ranges[2].upper, 12.4f / 0.01f);
  EXPECT_FLOAT_EQ(j.stl_ranges[2].upper, 0.5f * 2.0f / 12.4f);
}

TEST(JobInfo, AnUnreadablePatternEndsTheBlock) {
  findfmt_state fs;
  const job_info_type j = job_of(
      "PATT_1 XRAY_2THE 1.5 0 0 10 100\n"
      "PATT_2 XRAY_2THE one 0 0 10 100\n"
      "PATT_3 XRAY_2THE 1.5 0 0 10 100\n"
      "PHASE_1 kept blank\n",
      &fs);
  EXPECT_NE(fs.ierr_fmt, 0);
  ASSERT_EQ(j.pattern_count, 3);
  EXPECT_EQ(j.pattern_types[0], "XRAY_2THE");
  EXPECT_EQ(j.pattern_types[2], "");
  EXPECT_FLOAT_EQ(j.stl_ranges[2].upper, 0.0f);
  EXPECT_EQ(j.phase_names[0], "");
}

TEST(JobInfo, PhaseBlockOfAKeywordFileEndsOnTheNextPhaseLine) {
  const auto lines = lines_of(
      "phase_1\ncell 4 4 4 90 90 90\nspgr P 1\n"
      "phase_2\nPHASE_2 second\ncell 5 5 5 90 90 90\nspgr P 1\n");
  cell_type cell;
  space_group_type spg;
  atom_list_type atoms;
  job_info_type job;
  readn_set_xtal_kxl(lines, static_cast<int32_t>(lines.size()), cell, spg, atoms, std::nullopt, 1, &job);
  EXPECT_FALSE(err_form) << err_form_mess;
  // "phase_1" and "phase_2" start with PHASE_ too: both are phase lines of
  // phase 1's block.
  EXPECT_EQ(job.phase_count, 2);
}

}  // namespace
}  // namespace vorx
