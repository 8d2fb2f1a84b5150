// The instrument definition file, the built-in instruments, the UB update,
// calibrations, numors into patterns, the data tree and the listings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "numor_fixture.hpp"
#include "tests/scratch_dir.hpp"
#include "vorx/instruments/qvt_instrm_data.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace vorx;

// Writes the text under the scratch folder and gives back the full path. The stream is a
// temporary, so it is flushed and closed at the end of its statement, before a reader opens the
// path. An existing file of the same name is replaced.
std::string file(const std::string& name, const std::string& text) {
  const std::string path = tess_test::scratch_dir() + "/" + name;
  std::ofstream(path) << text;
  return path;
}

// The line feeds are dropped. A file that cannot be opened gives an empty vector, so callers
// compare or assert the size before they index.
std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> v;
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// The error flag and its message are shared by the whole program, not held in the instrument, so
// they are cleared before each of these tests. The plain TEST cases below do not pass through this
// SetUp.
class instrument : public ::testing::Test {
 protected:
  void SetUp() override { init_err_qvtdata(); }
  current_instrument_type current;  // the instrument and orientation these tests read and set
};

TEST_F(instrument, definition_file_keywords_sections_and_errors) {
  // The keywords come in mixed case and with comment lines between them. NUM_DISP and NUM_ANG
  // stand before the limits that need their counts. WAVELENGTH 9 comes after wave 1.2, so the
  // check for 1.2 also shows that the longer word is not taken for WAVE.
  const std::string path = file("instr.txt",
                                "! comment\n"
                                "info My instrument\nGEOM 2 Eulerian_4C\nwave 1.2\nWAVE_LIMITS 0.5 3.5\n"
                                "DIM_XZ 256 198 2560 1980\nGAPS_CA_AN 2 3\nDET_TYPE flat ipsd 3\nTILT_ANGLES 0 0 0.00005\n"
                                "GAM-_LIMITS 0 10\nNU_LIMITS -5 5\nX_LIMITS 0 1\nZ_LIMITS 0 1\nWAVELENGTH 9\n"
                                "NUM_DISP 2\nDISP_LIMITS\n x -10 10 0.5\n y -5 5 0.25\n"
                                "NUM_ANG 1\nANG_LIMITS\n gamma 2 170 0.1 3\nRANGE_TIME\n! note\ngamma 2\n10 1.5\n20 2.5\n"
                                "RESOLUTION_SURFACE 2 3\n1 2 3 4 5 6\n7 8 9\n"
                                "UBMAT\n1 0 0\n0 2 0\n0 0 4\n");
  read_current_instrm(current, path);
  ASSERT_FALSE(err_qvtdata) << err_qvtdata_mess;
  const instrument_definition_type& c = current.current_instrm;
  EXPECT_EQ(c.info, "My instrument");
  EXPECT_EQ(c.igeom, 2);
  EXPECT_EQ(c.geom, "Eulerian_4C");
  EXPECT_FLOAT_EQ(c.wave, 1.2f);
  EXPECT_FLOAT_EQ(c.wave_max, 3.5f);
  // DIM_XZ lists width, height, then the pixels across and down, so the third number, 2560, is the
  // horizontal count.
  EXPECT_EQ(c.np_horiz, 2560);
  EXPECT_FLOAT_EQ(c.agap, 3.0f);
  EXPECT_EQ(c.ipsd, 3);
  // The type keeps the whole text after the keyword, while ipsd takes just the number at its end.
  EXPECT_EQ(c.detector_type, "flat ipsd 3");
  // A tilt of 0.00005 is small enough to count as none.
  EXPECT_FALSE(c.tilted);
  EXPECT_TRUE(c.limits_given);  // GAM- stands for the gamma limits
  EXPECT_EQ(c.disp_names[1], "y");
  // The fourth field of a displacement row is its offset: the row "y -5 5 0.25" gives 0.25.
  EXPECT_FLOAT_EQ(c.disp_offsets[1], 0.25f);
  EXPECT_FLOAT_EQ(c.ang_velocity[0], 3.0f);
  // The line "gamma 2" names the motor and announces two pairs. The second pair is 20 2.5, and 2.5
  // is its time.
  EXPECT_FLOAT_EQ(c.range_time[0][1][1], 2.5f);
  // Matrix indices count from 1. The 2 by 3 surface takes 1 2 3 from the record of six numbers,
  // and its second row starts with the next record.
  EXPECT_FLOAT_EQ(c.res_surf(1, 3), 3.0f);
  EXPECT_FLOAT_EQ(c.res_surf(2, 1), 7.0f);  // the surplus of the first record is dropped
  EXPECT_TRUE(current.current_instrm_set);
  // The limits 0.5 and 3.5 give (3.5 - 0.5) / 2 = 1.5. The middle of the band would be 2.0, and
  // the WAVE value of 1.2 is not used here.
  EXPECT_FLOAT_EQ(current.current_orient.wave, 1.5f);  // half the band, as the format defines it
  // UB is diagonal with 1, 2 and 4, so the last element of its inverse is 1 / 4.
  EXPECT_FLOAT_EQ(current.current_orient.ubinv(2, 2), 0.25f);
  std::remove(path.c_str());

  // One faulty definition file and the part of the message that follows its path. The path depends
  // on the scratch folder, so it is joined on in the loop.
  struct row {
    const char* text;
    const char* ending;
  };
  // Some rows are chosen by their size. 8000 x 8000 is 64000000 pixels, under the limit of
  // 67108864, so that DIM_XZ passes and the three efficiencies are what fails. 65536 x 65536 is 2
  // to the power 32, which a 32-bit product would wrap to 0.
  const row rows[] = {{"ANG_LIMITS\n", ", Number of angular motors missing!"},
                      {"RANGE_TIME\n", ", the number of angular motors is needed before giving range_time values"},
                      {"DET_TYPE flat ipsd\n", ", reading the type of detector (ipsd)"},
                      {"WAVE x\n", ", reading the wavelength"},
                      // A number that is not finite is no wavelength or length.
                      {"WAVE nan\n", ", reading the wavelength"},
                      {"DIST_DET inf\n", ", reading the distance sample-detector"},
                      {"UBMAT\n1 0 0\n0 nan 0\n0 0 1\n", ", reading the UB-matrix"},
                      // Tables announced larger than the file are refused before they are sized.
                      {"RESOLUTION_SURFACE 100000 100000\n1 2\n",
                       ", reading the dimension of resolution surface of the 2D-detector"},
                      {"DIM_XZ 1 1 8000 8000\nDET_ALPHAS\n1 2 3\n", ", reading the efficiency of 2D-detector"},
                      // No detector stands at the sample or behind it, nor has no size or no pixels.
                      {"DIST_DET 0\n", ", distance sample-detector 0.000: it must be above 0"},
                      {"DIST_DET -488\n", ", distance sample-detector -488.000: it must be above 0"},
                      {"DIM_XZ 256 198 65536 65536\n",
                       ", dimensions of the detector 256.000 x 198.000 mm, 65536 x 65536 pixels: sizes above 0, at "
                       "most 67108864 pixels"},
                      {"DIM_XZ 0 0 10 10\n",
                       ", dimensions of the detector 0.000 x 0.000 mm, 10 x 10 pixels: sizes above 0, at most 67108864 "
                       "pixels"},
                      {"NUM_ANG 1\nRANGE_TIME\ngamma 11\n", ", more than 10 pairs range - time for motor: gamma 11"}};
  for (const row& r : rows) {
    const std::string p = file("bad_instr.txt", r.text);
    // Every row uses the same path, and the two WAVE rows expect the same message. Cleared here,
    // the error pair cannot satisfy one row with what the row before left in it.
    init_err_qvtdata();
    read_current_instrm(current, p);
    // The reason stays behind a path of any length.
    EXPECT_EQ(err_qvtdata_mess, "Error in file: " + p + r.ending) << r.text;
    std::remove(p.c_str());
  }
  // A file without a keyword gives the defaults, as the format has it, and
  // says that it named nothing.
  std::string binary;
  // Holds each of the 256 byte values four times, zero bytes and line feeds among them. Adding
  // single characters keeps the zero bytes, where a C string would end at the first.
  for (int k = 0; k < 1024; ++k) binary += static_cast<char>(k % 256);
  for (const std::string& text : {std::string(), std::string("! only a comment\n\n"), std::string("NOT_A_KEYWORD 3\n"), binary}) {
    const std::string p = file("no_keyword.txt", text);
    init_err_qvtdata();
    read_current_instrm(current, p);
    EXPECT_FALSE(err_qvtdata) << err_qvtdata_mess;
    EXPECT_TRUE(warn_qvtdata) << text;
    EXPECT_EQ(warn_qvtdata_mess, "The file " + p + " holds no instrument keyword: the default instrument is taken");
    // The instrument still held values from the reads above, so this shows that the defaults
    // replaced them.
    EXPECT_EQ(current.current_instrm.info, "Current_Instrument");
  }
  // The last pass of the loop left the warning raised and nothing clears it in between, so the
  // reader must lower the flag itself.
  read_current_instrm(current, file("one_keyword.txt", "WAVE 1.5\n"));
  EXPECT_FALSE(warn_qvtdata);
  const std::string alpha = file("alpha.txt", "ALPHA_FILE /nonexistent/alphas\n");
  read_current_instrm(current, alpha);
  EXPECT_EQ(err_qvtdata_mess, "Error the alpha file: /nonexistent/alphas, does not exist!");
  std::remove(alpha.c_str());
  // A device holds no file: read, it would never end.
  const std::string device = file("device.txt", "DIM_XZ 1 1 2 2\nALPHA_FILE /dev/zero\n");
  init_err_qvtdata();
  read_current_instrm(current, device);
  EXPECT_EQ(err_qvtdata_mess, "Error opening the file: /dev/zero (is a device or a pipe, not a file)");
  std::remove(device.c_str());
  init_err_qvtdata();
  // The refusal holds for the definition file itself as well as for an alpha file named inside
  // one.
  read_current_instrm(current, "/dev/urandom");
  EXPECT_EQ(err_qvtdata_mess, "Error opening the file: /dev/urandom (is a device or a pipe, not a file)");
}

TEST_F(instrument, defaults_keyword_round_trip_and_ub_update) {
  set_default_instrument(current);
  EXPECT_EQ(current.current_instrm.geom, "4C-Diff High-Ch");
  EXPECT_EQ(current.current_instrm.alphas.rows, 32);
  EXPECT_FLOAT_EQ(current.current_orient.wave, 0.71f);
  // UB times its inverse is the identity.
  const mat3f p = current.current_orient.ub * current.current_orient.ubinv;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(p(i, j), i == j ? 1.0f : 0.0f, 1e-4f);
  const std::string path = tess_test::scratch_dir() + "/written_instr.txt";
  {
    unit_options o;
    o.action = unit_action::write;
    o.status = unit_status::replace;
    int ios = 0;
    const int32_t u = open_free_unit(path, o, ios);
    write_current_instrm_data(current, u, true);
    // The unit is closed before the file is read back, so that everything written has reached it.
    close_unit(u);
  }
  // Kept aside because the next read replaces the orientation in current.
  const mat3f ub = current.current_orient.ub;
  read_current_instrm(current, path);
  ASSERT_FALSE(err_qvtdata) << err_qvtdata_mess;
  EXPECT_EQ(current.current_instrm.name_inst, "4C-Diff");
  EXPECT_EQ(current.current_instrm.ang_names[0], "2Theta");
  EXPECT_FLOAT_EQ(current.current_instrm.ang_limits[2][1], 202.0f);
  // The matrix went through decimal text, so it is compared within an absolute tolerance and not
  // as an exact float.
  EXPECT_NEAR(current.current_orient.ub(0, 2), ub(0, 2), 1e-7f);
  EXPECT_TRUE(current.current_instrm.alphas_given);  // the efficiencies travel as DET_ALPHAS

  mat3f ub2 = mat3f::identity();
  // Rewrites the file with the new matrix and wavelength and keeps the previous text beside it
  // under the added ending .bak.
  update_current_instrm_ub(current, path, ub2, 1.54f);
  ASSERT_FALSE(err_qvtdata) << err_qvtdata_mess;
  const auto now = lines_of(path), before = lines_of(path + ".bak");
  // Lines are replaced in place, none added or removed. The loop below indexes both lists together
  // and relies on equal sizes.
  ASSERT_EQ(now.size(), before.size());
  int differ = 0;
  for (std::size_t k = 0; k < now.size(); ++k) differ += now[k] != before[k];
  EXPECT_EQ(differ, 4);  // the WAVE line and the three UB rows
  // The update changes the orientation in memory as well as the file.
  EXPECT_FLOAT_EQ(current.current_orient.wave, 1.54f);
  std::remove(path.c_str());
  std::remove((path + ".bak").c_str());
}

// One calibration object serves all the layouts, so each read has to replace what the layout
// before it left.
TEST(calibration, four_layouts) {
  std::string k7q = "title\n";
  for (int d = 0; d < 25; ++d) k7q += std::to_string(d) + " ";
  k7q += "\n";
  // The fifth value is -1, which marks that detector as inactive. The index d counts from 0,
  // whereas is_active takes the cell and then the detector, both from 1.
  for (int d = 0; d < 25; ++d) k7q += d == 4 ? "-1 " : "0.9 ";
  k7q += "\n";
  calibration_detector_type cal;
  std::string path = file("k7q.cal", k7q);
  read_calibration_file(path, "k7q", cal);
  ASSERT_FALSE(err_qvtdata) << err_qvtdata_mess;
  EXPECT_TRUE(cal.set_calibration_detector);
  EXPECT_FLOAT_EQ(cal.positions[24], 24.0f);
  EXPECT_FALSE(cal.is_active(1, 5));
  EXPECT_TRUE(cal.is_active(1, 6));
  std::remove(path.c_str());

  // The count stands in brackets in the title. The three positions 3.0 1.0 2.0 run over two lines,
  // and the efficiencies follow on a line of their own.
  path = file("p48.cal", "P48 cells (3)\n3.0 1.0\n2.0\n2.0 0.0 1.0\n");
  read_calibration_file(path, "P48", cal);
  ASSERT_FALSE(err_qvtdata) << err_qvtdata_mess;
  // The points in order of rising position: 1.0 is the second in the file, 2.0 the third and 3.0
  // the first.
  EXPECT_EQ(cal.ipoint, (std::vector<int32_t>{2, 3, 1}));
  EXPECT_FLOAT_EQ(cal.effic(1, 1), 0.5f);  // the reciprocal
  // An efficiency of 0.0 has no reciprocal, so the second point is inactive.
  EXPECT_FALSE(cal.is_active(1, 2));
  // A count of points the lists after it cannot hold is refused before any
  // array is sized for it.
  file("p48.cal", "P48 cells (2000000000)\n3.0 1.0\n");
  read_calibration_file(path, "P48", cal);
  // The message is whole, however deep the build folder: the reason comes
  // before the path.
  EXPECT_EQ(err_qvtdata_mess, " Problem reading the number of points of the P48 detector in calibration file: " + path);
  // The refused read leaves no positions from the good read before it.
  EXPECT_TRUE(cal.positions.empty());
  std::remove(path.c_str());

  std::string k8r = "angles\n";
  // 21 lines of six and the line "7 8" make 128 positions, one for each detector.
  for (int k = 0; k < 21; ++k) k8r += "1 2 3 4 5 6\n";
  // A section short of its count must stand last: it would take the next
  // heading as a line of data.
  k8r += "7 8\nzones\n10 20 200 250\n";
  // Each zone line serves a pair of detectors, so 64 lines cover all 128. These 63 leave their
  // pairs active over the full height.
  for (int k = 1; k < 64; ++k) k8r += "1 128 129 256\n";
  path = file("k8r.cal", k8r + "efficiencies\n0.5 0.6 0.7 0.8 0.9 1.0\n1.1 1.2\n0.5 0.6 0.7 0.8 0.9 1.0\n1.1 1.2\n");
  read_calibration_file(path, "K8R", cal);
  ASSERT_FALSE(err_qvtdata) << err_qvtdata_mess;
  // The last position is the 8 of the short line, which shows that the section was read to its
  // end.
  EXPECT_FLOAT_EQ(cal.positions[127], 8.0f);
  EXPECT_TRUE(cal.is_active(10, 1) && cal.is_active(20, 1) && !cal.is_active(21, 1));
  // The zone 200 to 250 belongs to the second detector of the pair, whose cells run backwards from
  // 256: 257 - 250 = 7 and 257 - 200 = 57 are its limits.
  EXPECT_TRUE(cal.is_active(7, 2) && cal.is_active(57, 2) && !cal.is_active(58, 2));
  EXPECT_FLOAT_EQ(cal.effic(1, 1), 0.5f);
  EXPECT_FLOAT_EQ(cal.effic(128, 2), 0.5f);  // the second detector of a pair runs backwards
  std::remove(path.c_str());
  std::string angles = "angles\n";
  // 22 lines of six give 132 numbers, enough for the 128 positions, so the failure comes from the
  // zones and not from the angles.
  for (int k = 0; k < 22; ++k) angles += "1 2 3 4 5 6\n";
  path = file("k8r_bad.cal", angles + "zones\n0 128 129 256\n");
  read_calibration_file(path, "K8R", cal);
  EXPECT_EQ(err_qvtdata_mess, " Problems reading active zones for Detectors in K8R Instrument");
  // The positions in this file could be read, but a failure in a later section discards them too.
  EXPECT_TRUE(cal.positions.empty());
  std::remove(path.c_str());

  // Each line gives a detector number and its position. Blank lines and lines starting with # are
  // skipped.
  std::string q5 = "angles\n# c\n1 0.1\n\n2 0.2\n";
  for (int d = 3; d <= 9; ++d) q5 += std::to_string(d) + " 0.5\n";
  path = file("q5.cal", q5 + "effic\n2 10 0.95\n2 10 0.97\n");
  read_calibration_file(path, "Q5", cal);
  ASSERT_FALSE(err_qvtdata) << err_qvtdata_mess;
  EXPECT_FLOAT_EQ(cal.positions[1], 0.2f);
  // The line holds detector, cell and efficiency, while effic takes the cell first. Of two lines
  // for the same cell, the later one counts.
  EXPECT_FLOAT_EQ(cal.effic(10, 2), 0.97f);
  std::remove(path.c_str());
  read_calibration_file("x", " K7Q", cal);
  // The name enters the message as it was given, leading blank included, hence the two spaces.
  EXPECT_EQ(err_qvtdata_mess, " Problems reading Calibration File for  K7Q Instrument");
}

TEST(numor_patterns, k7r_sum_normalisation_and_q5_grid) {
  std::vector<powder_numor_type> nums(3);
  for (int k = 0; k < 3; ++k) {
    // No angles, four counts and one frame. The counts are allocated here, before the loop below
    // fills them.
    init_powder_numor(nums[static_cast<std::size_t>(k)], 0, 4, 1);
    powder_numor_type& n = nums[static_cast<std::size_t>(k)];
    n.numor = 100 + k;
    n.instrument = " k7r";
    n.monitor = 1000;
    n.time = 60;
    n.wavelength = 2.52f;
    // The scan starts at 10.0 with a step of 0.1, so the fourth point lies at 10.0 + 3 x 0.1 =
    // 10.3.
    n.scan = {{10.0f, 0.1f, 0}};
    for (int i = 1; i <= 4; ++i) n.counts(i, 1) = 30.0f * static_cast<float>(i);
  }
  // Both spans below look into this vector, so it must outlive them. A vector of bool packs its
  // flags into bits and could not back such a span.
  std::vector<char> all(3, 1);
  const std::span<const bool> flags(reinterpret_cast<const bool*>(all.data()), 3);
  diffraction_pattern_type p;
  powdernumors_to_diffpattern(nums, 3, flags, p, 1000.0f);
  ASSERT_FALSE(err_qvtdata) << err_qvtdata_mess;
  ASSERT_EQ(p.num_points, 4);
  // The sum is 90 counts for a monitor of 3000; brought to 1000 it is 90 / 3 = 30.
  EXPECT_FLOAT_EQ(p.y[0], 30.0f);  // three runs summed, then brought to one monitor
  // The field holds a variance: 90 summed counts scaled by the square of 1/3 give 10, not the
  // deviation of about 3.16.
  EXPECT_FLOAT_EQ(p.sigma[0], 30.0f * 3.0f / 9.0f);
  EXPECT_FLOAT_EQ(p.x[3], 10.3f);
  EXPECT_NE(p.title.find(" Numors added from     100 to     102"), std::string::npos);
  nums[1].wavelength = 2.65f;
  powdernumors_to_diffpattern(nums, 3, flags, p);
  EXPECT_EQ(err_qvtdata_mess, "Impossible to add the numors selected. Not all Numors have the same Wavelength!");
  // The refused sum does not leave the points of the earlier pattern behind.
  EXPECT_EQ(p.num_points, 0);

  std::vector<powder_numor_type> q5(1);
  init_powder_numor(q5[0], 0, 64, 9);
  q5[0].frame_values.allocate(12, 9);
  // The third value of the first frame is the angle at which the pattern starts.
  q5[0].frame_values(3, 1) = 10.0f;
  q5[0].monitor = 100;
  q5[0].instrument = "Q5";
  for (int d = 1; d <= 9; ++d)
    for (int k = 1; k <= 64; ++k) q5[0].counts(k, d) = 50.0f;
  const std::span<const bool> one(reinterpret_cast<const bool*>(all.data()), 1);
  powdernumors_to_diffpattern(q5, 1, one, p);
  ASSERT_FALSE(err_qvtdata) << err_qvtdata_mess;
  EXPECT_FLOAT_EQ(p.x_min, 10.0f);
  // The first cells of the first and the ninth detector lie 8 x 15 = 120 degrees apart, and the 64
  // cells of one detector span 63 x 0.125 = 7.875.
  EXPECT_FLOAT_EQ(p.x_max, 10.0f + 120.0f + 7.875f);
  EXPECT_NEAR(p.y[0], 50.0f, 1e-3f);
  EXPECT_EQ(p.contributions[0], 1);
  // 8.5 degrees on: between the first two detectors, covered by none.
  EXPECT_EQ(p.contributions[68], 0);
  // A point without contributions gets a sigma of 1 and not 0.
  EXPECT_FLOAT_EQ(p.sigma[68], 1.0f);
}

// A compressed run is read from a copy in the temporary folder: the copy
// takes its name only when the decompressor ended well, so a failed run
// leaves no short copy and an older one as it was.
TEST(data_tree, a_compressed_run_is_copied_whole_or_not_at_all) {
  const std::filesystem::path root = std::filesystem::path(tess_test::scratch_dir()) / "qvtz";
  const std::filesystem::path temp = std::filesystem::path(tess_test::scratch_dir()) / "qvtz_temp";
  std::filesystem::create_directories(root / "253" / "k7q");
  std::filesystem::create_directories(temp);
  // The content is plain text, so a command that only copies stands for a successful
  // decompression.
  std::ofstream(root / "253" / "k7q" / "001234.Z") << "the run\n";
  qvt_directories_type dirs;
  set_qvt_data_directory(dirs, root.string());
  ASSERT_FALSE(err_qvtdata) << err_qvtdata_mess;
  // The folder and its flag are set by hand, so the copies land where this test can count them.
  dirs.qvt_temp_directory = temp.string() + "/";
  dirs.got_qvt_temp_directory = true;
  const auto text = [](const std::filesystem::path& f) {
    std::ifstream in(f);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // Counts every entry of the folder, so a leftover under an unexpected name is found too.
  const auto files_in_temp = [&temp] {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(temp), {}));
  };
  std::string path;
  dirs.uncompresscommand = "cat";  // a decompressor that copies
  // Year 25 and cycle 3 lead to the folder 253, the instrument name is lowered to k7q and the
  // numor is padded to 001234.
  get_absolute_data_path(dirs, 1234, "K7Q", path, 25, 3);
  EXPECT_EQ(path, (temp / "001234").string());
  EXPECT_EQ(text(temp / "001234"), "the run\n");
  // The text differs from the run, so a kept copy can be told from a fresh one.
  std::ofstream(temp / "001234") << "the older copy\n";
  dirs.uncompresscommand = "false";  // one that fails
  get_absolute_data_path(dirs, 1234, "K7Q", path, 25, 3);
  EXPECT_EQ(text(temp / "001234"), "the older copy\n");
  EXPECT_EQ(files_in_temp(), 1) << "nothing half written is left beside it";
  // The second case of a failure: with no older copy there, the folder must stay empty.
  std::filesystem::remove(temp / "001234");
  get_absolute_data_path(dirs, 1234, "K7Q", path, 25, 3);
  EXPECT_FALSE(std::filesystem::exists(temp / "001234"));
  EXPECT_EQ(files_in_temp(), 0);
  std::filesystem::remove_all(root);
  std::filesystem::remove_all(temp);
}

TEST(data_tree, year_cycles_and_the_numor_search) {
  qvt_directories_type dirs;
  std::string yc;
  // The flag restarts the sequence. A name is two digits of the year and one of the cycle, and the
  // cycles count down from 7.
  get_next_yearcycle(dirs, yc, true);
  const std::string first = yc;
  EXPECT_EQ(first.size(), 3u);
  EXPECT_EQ(first.back(), '7');
  get_next_yearcycle(dirs, yc);
  EXPECT_EQ(yc.back(), '6');
  // From cycle 6, five more steps reach cycle 1, the last before the year changes.
  for (int k = 0; k < 5; ++k) get_next_yearcycle(dirs, yc);
  EXPECT_EQ(yc.back(), '1');
  get_next_yearcycle(dirs, yc);
  EXPECT_EQ(yc.back(), '7');  // the previous year's last cycle

  const std::filesystem::path root = std::filesystem::path(tess_test::scratch_dir()) / "qvtroot";
  std::filesystem::create_directories(root / "data" / "p48" / "p48_2");
  std::ofstream(root / "data" / "p48" / "p48_2" / "123456") << "numor\n";
  set_qvt_data_directory(dirs, root.string());
  ASSERT_FALSE(err_qvtdata) << err_qvtdata_mess;
  initialize_temp_directory(dirs);
  std::string path, actual;
  // Without year and cycle the run is searched for in the tree. The name is given with a blank and
  // in capitals, yet the folder p48 is found.
  get_absolute_data_path(dirs, 123456, " P48", path, std::nullopt, std::nullopt, &actual);
  EXPECT_EQ(path, root.string() + "/data/p48/p48_2/123456");
  get_absolute_data_path(dirs, 1234, "K7Q", path);
  // A run that is nowhere in the tree gives an empty path.
  EXPECT_EQ(path, "");
  set_qvt_data_directory(dirs, "/nonexistent/root");
  // The message shows the root with the slash that was added to it.
  EXPECT_EQ(err_qvtdata_mess, "The QVT directory: '/nonexistent/root/' doesn't exist");
  set_instrm_directory(dirs);
  EXPECT_EQ(err_qvtdata_mess, "A working directory or an instrument name must be at least provided.");
  std::filesystem::remove_all(root);
  EXPECT_TRUE(directory_exists("/tmp") && directory_exists("/tmp/"));
  EXPECT_FALSE(directory_exists(""));
  std::string stamp;
  write_date_time(std::nullopt, &stamp, 30);
  EXPECT_EQ(stamp.substr(0, 10), "#   Date: ");
  EXPECT_EQ(stamp.size(), 30u);
  // The heading takes ten characters and the next number two, so the first slash of the date is at
  // index 12.
  EXPECT_EQ(stamp[12], '/');
}

TEST(numor_listings, powder_and_single_crystal_reports) {
  powder_numor_type n;
  init_powder_numor(n, 0, 25, 1);
  n.numor = 42;
  n.instrument = "K7R";
  for (int i = 1; i <= 25; ++i) n.counts(i, 1) = 2.5f;
  const std::string path = tess_test::scratch_dir() + "/listing.txt";
  // Runs one writer on a fresh unit and returns the lines it wrote. All reports share one path:
  // the replace status drops the listing before, and the unit is closed before the file is read.
  auto report = [&](const std::function<void(int32_t)>& write) {
    unit_options o;
    o.action = unit_action::write;
    o.status = unit_status::replace;
    int ios = 0;
    const int32_t u = open_free_unit(path, o, ios);
    write(u);
    close_unit(u);
    return lines_of(path);
  };
  auto lines = report([&](int32_t u) { write_powder_numor(n, u); });
  EXPECT_EQ(lines[1], " ---  Information about the NUMOR:     42 of instrument K7R");
  ASSERT_GE(lines.size(), 3u);
  // At ten counts a line, 25 counts leave five for the last. A count of 2.5 prints as 3.
  EXPECT_EQ(lines[lines.size() - 1], std::string(5 * 8 - 8, ' ').substr(0, 0) + "       3       3       3       3       3");
  // The first of the three count lines is full: ten fields of eight characters.
  EXPECT_EQ(lines[lines.size() - 3].size(), 80u);

  sxtal_numor_type s;
  s.scan_type = "phi";
  auto sx = report([&](int32_t u) { write_headerinfo_sxtal_numor(instrument_definition_type{}, s, u); });
  bool rlu = false;
  // Any line with this ending will do, so the check does not depend on where the header puts it.
  for (const std::string& l : sx) rlu = rlu || l.ends_with(" r.l.u.");
  EXPECT_TRUE(rlu);
  generic_numor_type g;
  g.numor = 1234567;
  g.instrument = "p48";
  auto gl = report([&](int32_t u) { write_generic_numor(g, u); });
  // The field has six places. A number of seven digits fills it with stars, as Fortran does.
  EXPECT_EQ(gl[1], "Numor: ******");
  EXPECT_EQ(gl[2].find("Date: "), 49u);
  EXPECT_EQ(gl.size(), 7u);  // no sections for a lower-case name
  std::remove(path.c_str());
}

}  // namespace
