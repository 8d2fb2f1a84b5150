// The pattern readers on small files laid out by hand, through the one
// entry point where the mode picks the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/scratch_dir.hpp"
#include "vorx/powder/pattern_readers.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace vorx;

// The stream is a temporary, closed at the end of its statement, so the text is on disk before the
// path is returned. Removing the file is left to the caller.
std::string file(const std::string& name, const std::string& text) {
  const std::string path = tess_test::scratch_dir() + "/" + name;
  std::ofstream(path) << text;
  return path;
}

// Writes the text, reads it back through the dispatcher and removes the file. A failed read still
// returns a pattern, so callers look at err_diffpatt or its message. No test here clears that
// state, so a read has to reset it itself: good files are read right after failing ones.
diffraction_pattern_type read_as(const std::string& name, const std::string& text,
                                 std::optional<std::string_view> mode = std::nullopt, std::string* header = nullptr) {
  const std::string path = file(name, text);
  diffraction_pattern_type p;
  read_pattern_one(path, p, mode, header);
  std::remove(path.c_str());
  return p;
}

std::string repeat_line(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line + "\n";
  return s;
}

TEST(pattern_dispatch, free_format_range_line_title_and_names) {
  std::ostringstream data;
  data << "10.0 0.05 80.0 quartz sample\n";
  // The range line asks for (80 - 10) / 0.05 + 1 = 1401 values, and exactly that many follow, ten
  // to a line.
  for (int i = 0; i < 1401; ++i) data << 100 + i % 7 << (i % 10 == 9 ? "\n" : " ");
  const std::string path = file("quartz.dat", data.str());
  diffraction_pattern_type p;
  read_pattern_one(path, p);
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_EQ(p.num_points, 1401);
  // The title is what remains of the range line after its three numbers, leading blank included.
  EXPECT_EQ(p.title, " quartz sample");
  EXPECT_EQ(p.instrument, "  0  - Free format  ");
  EXPECT_EQ(p.file_name, "quartz.dat");
  // The path is split after its last slash, which stays with the directory.
  EXPECT_EQ(p.file_path, tess_test::scratch_dir() + "/");
  EXPECT_EQ(p.scatter_variable, "2theta");
  EXPECT_EQ(p.x_axis_label, "2theta(degrees)");
  EXPECT_FLOAT_EQ(p.x[1400], 80.0f);
  // The file has no sigmas, so the variance is taken equal to the count.
  EXPECT_FLOAT_EQ(p.sigma[3], p.y[3]);
  std::remove(path.c_str());

  read_pattern_one("/nonexistent/none.dat", p);
  EXPECT_EQ(err_diffpatt_mess, " The file /nonexistent/none.dat doesn't exist");

  struct row {
    std::string text;
    const char* message;
  };
  // The first row is consistent in itself, nine values for (12 - 10) / 0.25 + 1 = 9 points, and is
  // still refused, while eleven points are accepted further down. The fourth gives three values
  // where eleven are due, and in the last the file ends before a range line is found.
  const row rows[] = {
      {"10.0 0.25 12.0\n1 2 3 4 5 6 7 8 9\n", " Error in Intensity file, Problems reading 2Theta_ini, Step, 2Theta_end !"},
      {"10.0 0.0 12.0\n", " Error in Intensity file, Step value was zero!"},
      {repeat_line("text", 8) + "10 0.2 12\n", " Error on Intensity file, Number of Comment lines was exceeded ( > 7) !"},
      {"10.0 0.2 12.0\n1 2 3\n", " Error in Intensity file, Number of intensities values is wrong!!"},
      {"just words\n", " End of file *.dat"},
  };
  for (const row& r : rows) {
    read_as("bad.dat", r.text);
    EXPECT_EQ(err_diffpatt_mess, r.message) << r.text;
  }
  // Seven lines of text are the most that may precede the range line; the line starting with "!"
  // is not counted among them, or this file would be refused.
  diffraction_pattern_type ok = read_as("seven.dat", repeat_line("text", 7) + "! c\n10 0.2 12\n" + repeat_line("5", 11));
  EXPECT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_EQ(ok.num_points, 11);
  // The reader takes the variable from a comment; the dispatcher, seeing no
  // axis legend, names it from the range.
  const std::string tof = file("tof.dat", "# Scattering variable: TOF\n1000 100 20000\n" + repeat_line("5", 191));
  int ios = 0;
  // The unit is opened here so that the free-format reader runs without the dispatcher; the caller
  // then has to close it as well.
  const int32_t u = open_free_unit(tof, {}, ios);
  read_pattern_free(u, ok);
  close_unit(u);
  EXPECT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_EQ(ok.scatter_variable, "TOF");
  // 191 values make 190 steps of 100, from 1000 to 20000.
  EXPECT_FLOAT_EQ(ok.x[190], 20000.0f);
  std::remove(tof.c_str());

  // Through the dispatcher a named variable is kept even when the range
  // alone would read as angles, and the axis is named after it.
  const diffraction_pattern_type named =
      read_as("short_tof.dat", "# Scattering variable: TOF\n10 0.5 100\n" + repeat_line("5", 181));
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_EQ(named.scatter_variable, "TOF");
  EXPECT_EQ(named.x_axis_label, "TOF(micro-seconds)");
}

TEST(pattern_readers, old_layouts_time_variable_and_counters) {
  // Each point takes two columns of counter and six of intensity, so " 4  1000" is 1000 with
  // counter 4 and its variance is 1000 / 4 = 250. The mode is accepted in lower case and goes into
  // the instrument text as typed.
  diffraction_pattern_type p = read_as("old.dat", "10.0 0.5 12.0\n 4  1000     200 0   300 1   400 2   500\n", "k7qold");
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_EQ(p.num_points, 5);
  EXPECT_FLOAT_EQ(p.sigma[0], 250.0f);
  EXPECT_FLOAT_EQ(p.sigma[1], 200.0f);  // a blank counter counts as one
  EXPECT_EQ(p.instrument, "  1  - k7qold");

  // Builds two lines of ten eight-column fields in which just the tenth is filled, so index 9 is
  // the point to check. The blanks are counted to end the number in column 80: 77 before "400", 78
  // before "20".
  auto dmc = [](float end, bool sigmas) {
    std::string t = "DMC title\nline two\n5.0 0.5 " + std::to_string(end) + "\n";
    t += repeat_line(std::string(10 * 8 - 3, ' ') + "400", 2);
    if (sigmas) t += repeat_line(std::string(10 * 8 - 2, ' ') + "20", 2);
    return t;
  };
  // An end of 14.0 gives (14 - 5) / 0.5 + 1 = 19 points, which is refused; 14.5 gives 20, which
  // passes.
  read_as("dmc.dat", dmc(14.0f, false), "DMC");
  EXPECT_EQ(err_diffpatt_mess, " Number of points too low! check your instr parameter!");
  p = read_as("dmc.dat", dmc(14.5f, false), "HRPT");
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_EQ(p.num_points, 20);
  EXPECT_FLOAT_EQ(p.sigma[9], p.y[9]);
  p = read_as("dmc.dat", dmc(14.5f, true), "DMC");
  // With a sigma block the file's value is squared into a variance: 20 * 20 = 400.
  EXPECT_FLOAT_EQ(p.sigma[9], 400.0f);

  // The second data line holds sigmas 0, 0 and 4. The 4 is squared to 16 and the second zero
  // becomes 1, while the zero of the first point stays.
  p = read_as("nls.dat", "! NLS title\n10 1 12\n     100     200     300\n       0       0       4\n", "NLS");
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_EQ(p.title, "! NLS title");
  EXPECT_FLOAT_EQ(p.sigma[0], 0.0f);
  EXPECT_FLOAT_EQ(p.sigma[1], 1.0f);
  EXPECT_FLOAT_EQ(p.sigma[2], 16.0f);

  // The line holds pairs of time and counts: 100 in time 1 and 200 in time 2 are the same rate,
  // 100. Scaled to the mean time (1 + 2 + 1 + 2) / 4 = 1.5, the four points come out at 150.
  p = read_as("time.dat", "title\na\nb\nc\n10.0 0.05 10.15\n     1       100     2       200     1       100     2       200\n",
              "TIMEVARIABLE");
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  ASSERT_EQ(p.num_points, 4);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(p.y[static_cast<std::size_t>(i)], 150.0f);
  // A time of 0.0000005 already counts as zero, so a tiny divisor is refused as well as an exact
  // 0.
  read_as("time.dat", "t\na\nb\nc\n10 0.05 10.1\n0.0000005   100     1       100     1       100\n", "TIMEVARIABLE");
  EXPECT_EQ(err_diffpatt_mess, " Zero time in *.DAT ");

  // The fields are found by column, so the padding is part of the data. Start, step and
  // temperature are in thousandths: 10000 is 10, 50 is 0.05 and 290 is 0.29.
  const std::string line4 = std::string(13 - 4, ' ') + "5000" + std::string(10, ' ') + "   10000" + std::string(45, ' ') +
                            "       50" + "      300" + "      000" + "      290";
  const std::string k7r = "x\nsample\nrun\n" + line4 + "\n   3\n 3     300 1     100 0     200\n";
  read_as("k7r.dat", k7r, "K7R");
  EXPECT_EQ(err_diffpatt_mess, " Error in Intensity file, check your instr parameter!");  // no end mark
  p = read_as("k7r.dat", k7r + "end\n", "P48");
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_EQ(p.title, "sample run");
  EXPECT_FLOAT_EQ(p.x_min, 10.0f);
  EXPECT_FLOAT_EQ(p.step, 0.05f);
  // The counter 3 divides the count 300, giving a variance of 100.
  EXPECT_FLOAT_EQ(p.sigma[0], 100.0f);
  EXPECT_FLOAT_EQ(p.sample_temperature, 0.29f);

  // The indented "!" line is passed over before the numbers are read. The variances are scaled by
  // 2000 / 1000, so the third count, 7, gets 14.
  p = read_as("g41.dat", "title\na\nb\n  ! skip\n3 10 10 0 2000 1000\n10 0.1 10.2\n5 6 7\n", "G41");
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_FLOAT_EQ(p.sigma[2], 14.0f);

  std::string k7q = "title\n" + std::string(16, ' ') + "    0.50\n   10000\n    1000       0\n";
  for (int k = 0; k < 3; ++k) k7q += repeat_line(" 1   100", 10).substr(0, 0) + " 1   100 1   100 1   100 1   100 1   100 1   100 1   100 1   100 1   100 1   100\n";
  k7q += " 0 -1000\n";
  p = read_as("k7q.dat", k7q, "G42");
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_EQ(p.num_points, 20);  // three lines before the end line, the last of them dropped
  // The start comes from 10000 in thousandths and the step from the 0.50 in the second line, so 20
  // points end at 10 + 19 * 0.5 = 19.5.
  EXPECT_FLOAT_EQ(p.x_max, 10.0f + 19 * 0.5f);
}

TEST(pattern_readers, gsas_banks_and_layouts) {
  // The first bank holds pairs of counter and intensity; the second, marked ESD, holds pairs of
  // intensity and standard deviation. The two therefore need different rules for the variance.
  const std::string gsas = "title\nBANK 1 3 1 CONST 1000 5 0 0\n10   100 1  4000 0   200\nBANK 2 2 1 CONST 2000 10 0 0 ESD\n"
                           "     100      10     400      20\n";
  diffraction_pattern_type p = read_as("g.gsa", gsas, "gsas");
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  ASSERT_EQ(p.num_points, 3);
  // Angles in the BANK line are in hundredths of a degree: start 1000 and step 5 give 10 + 0.05
  // for the second point.
  EXPECT_FLOAT_EQ(p.x[1], 10.05f);
  EXPECT_FLOAT_EQ(p.y[1], 4000.0f);
  // The counter 10 divides the count 100, giving 10; the counter 0 of the third point is taken as
  // one, so 200 stays 200.
  EXPECT_FLOAT_EQ(p.sigma[0], 10.0f);
  EXPECT_FLOAT_EQ(p.sigma[2], 200.0f);
  EXPECT_EQ(p.instrument, " 12  - gsas");
  // The digit after GSASTOF chooses the bank, and times are not divided by 100, so the start
  // remains 2000. The esd of 20 is squared to 400.
  p = read_as("g.gsa", gsas, "GSASTOF2");
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_EQ(p.scatter_variable, "TOF");
  EXPECT_FLOAT_EQ(p.x_min, 2000.0f);
  EXPECT_FLOAT_EQ(p.sigma[1], 400.0f);
  read_as("g.gsa", gsas, "GSASTOF3");
  EXPECT_EQ(err_diffpatt_mess, " Error in Intensity file, BANK number:  3 not found!");
  // The search for BANK covers a limited number of leading lines: seven lines ahead of it are
  // enough to end in the error, although the bank follows.
  read_as("g.gsa", repeat_line("x", 7) + "BANK 1 3 1 CONST 1000 5 0 0\n", "GSAS");
  EXPECT_EQ(err_diffpatt_mess, " => Error in the input GSAS-file: BANK not found!");
}

TEST(pattern_readers, xysigma_columns_header_and_interpolation) {
  std::string header;
  diffraction_pattern_type p = read_as("a.xys", "first\nloose one\n! loose two\n" + repeat_line("10 4", 12), "XYSIGMA", &header);
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  // The loose lines after the title are handed back with a zero character behind each; the
  // explicit '\0' terms are needed because a string literal would stop there.
  EXPECT_EQ(header, std::string("loose one") + '\0' + "! loose two" + '\0');
  EXPECT_EQ(p.num_points, 12);
  EXPECT_FLOAT_EQ(p.sigma[0], 4.0f);  // no sigma column: counting statistics
  EXPECT_EQ(p.instrument, " 10  - XYSIGMA");

  std::ostringstream xy;
  // The keyword header asks by INTER for a new step of 0.05. The data run from 10 to 11 by 0.025,
  // so 41 points become 1 / 0.05 + 1 = 21. The temperature "x" is not a number and leaves 0.
  xy << "XYDATA\nTITLE spline\n# c\nINTER 1 0 1 0.05\nTEMP x\nLegend_X=angle\nScattering variable: 2theta\n";
  for (int i = 0; i <= 40; ++i) xy << 10.0 + 0.025 * i << ' ' << 100 + i << " 2\n";
  p = read_as("b.xys", xy.str(), "XYSIGMA");
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_EQ(p.title, "spline");
  EXPECT_EQ(p.x_axis_label, "angle");
  EXPECT_TRUE(p.constant_step);
  EXPECT_EQ(p.num_points, 21);
  EXPECT_FLOAT_EQ(p.step, 0.05f);
  // Index 10 is x = 10.5, the input point i = 20, so y is 100 + 20 = 120; sigma 2 becomes the
  // variance 4.
  EXPECT_NEAR(p.y[10], 120.0f, 1e-3f);  // a straight line stays straight
  EXPECT_NEAR(p.sigma[10], 4.0f, 1e-3f);
  EXPECT_EQ(p.sample_temperature, 0.0f);

  // The zero line in fourth place is kept as a point: 3 + 1 + 8 = 12. The second zero line comes
  // after more than ten points and ends the data, so the nines are not read.
  std::string zeros = repeat_line("1 5 1", 3) + "0 0 0\n" + repeat_line("2 5 1", 8) + "0 0 0\n9 9 9\n";
  p = read_as("c.xys", "t\n" + zeros, "XYSIGMA");
  EXPECT_EQ(p.num_points, 12);  // zeros end the data only from the eleventh point
}

TEST(pattern_readers, powder_cif_profile_loop) {
  const std::string cif = "data_x\n_pd_block_id   my_block\n_diffrn_radiation_probe  neutron\n"
                          "_pd_proc_number_of_points  2\nloop_\n_pd_proc_point_id\n_pd_proc_2theta_corrected\n"
                          "_pd_proc_intensity_total\n_pd_calc_intensity_total\n_pd_proc_intensity_bkg_calc\n\n"
                          "1 10.00 120.0(11) 118.5 100.2\n2 10.05 130.0 131.0 100.0\n#\n#\n";
  diffraction_pattern_type p = read_as("p.cif", cif, "cif");
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  // In 120.0(11) the bracket gives the error in the last digits, 1.1, and its square is 1.21.
  EXPECT_NEAR(p.sigma[0], 1.21f, 1e-5f);
  EXPECT_FLOAT_EQ(p.background[0], 100.2f);
  EXPECT_EQ(p.diffraction_kind.substr(0, 7), "neutron");
  // ((120 - 118.5) / 1.1)^2 over the two points.
  const double chi = std::pow(1.5 / 1.1, 2) / 2.0;
  EXPECT_NE(p.title.find("  Chi2(free) = "), std::string::npos);
  // The second point has no bracketed error and adds nothing to the sum, though it counts in the
  // division: 1.8595 / 2 is about 0.93.
  EXPECT_NEAR(std::stod(p.title.substr(p.title.find('=') + 1)), chi, 1e-3);
  read_as("p.cif", "a\nb\n", "CIF");
  EXPECT_EQ(err_diffpatt_mess, " Number of lines too small to hold a diffraction pattern, check your CIF file!");
}

TEST(pattern_readers, diffractometer_exports) {
  // One mode covers two layouts: plain intensities placed by start and step, and angle;count
  // pairs, where the number of points comes from the lines read.
  diffraction_pattern_type p =
      read_as("s.uxd", "_START = 10.0\n_STEPSIZE = 0.02\n_STEPTIME = 2\n_STEPCOUNT = 3\n_WL1 = 1.5406\n_WL2 =\n_CPS\n100 400 225\n",
              "SOCABIM");
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  ASSERT_EQ(p.num_points, 3);
  EXPECT_FLOAT_EQ(p.x[2], 10.04f);
  // The values are rates measured for 2 seconds, so the variance is the rate over the time: 225 /
  // 2 = 112.5.
  EXPECT_FLOAT_EQ(p.sigma[2], 112.5f);
  EXPECT_FLOAT_EQ(p.conversion_constants[0], 1.5406f);
  p = read_as("s.uxd", "_2THETA = 20\n_STEPSIZE = 0.05\n_2THETACOUNTS\n20.00;5\n20.05;6\n", "SOCABIM");
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_EQ(p.num_points, 2);
  EXPECT_FLOAT_EQ(p.y[1], 6.0f);
  EXPECT_FLOAT_EQ(p.x_min, 20.0f);

  // PANALYTICAL is the mode for four different layouts in this test, so the reader has to tell
  // them apart itself. Here comma and blank both separate the columns, and the unreadable last row
  // leaves two points although the header promises three.
  p = read_as("p.csv", "Title 1,My sample\nNo. of points,3\n[Scan points]\nAngle,Counts\n10.02,1234\n10.04 1300\n10.06,x\n",
              "PANALYTICAL");
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_EQ(p.title, ",My sample");
  EXPECT_EQ(p.num_points, 2);
  EXPECT_FLOAT_EQ(p.y[1], 1300.0f);

  // The range gives (10.14 - 10) / 0.02 + 1 = 8 points, so the ninth value is left unused.
  std::string udf = "title\nDataAngleRange,   10.0000,    10.1400,/\nScanStepSize,    0.02,/\nRawScan\n";
  udf += "       1,       2,       3,       4,       5,       6,       7,       8\n       9\n";
  p = read_as("p.udf", udf, "PANALYTICAL");
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_EQ(p.num_points, 8);
  EXPECT_FLOAT_EQ(p.y[7], 8.0f);

  // Each line starts with its angle and holds five values, angle and intensity both in
  // thousandths: 10050 is 10.05 and 12345 is 12.345. NPOINTS stops the reading after two values of
  // the second line.
  const std::string jcp = "jcp title\n## NPOINTS= 7\n## DELTAX= 0.01\n## LASTX=90.0\n## XYDATA= X++<Y..Y>\n"
                          "   10000           1          2          3          4          5\n"
                          "   10050       12345          7          8          9         10\n## END=\n";
  p = read_as("p.jcp", jcp, "PANALYTICAL");
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_EQ(p.num_points, 7);
  EXPECT_FLOAT_EQ(p.x_max, 0.0f);  // no blank after the sign: not the end angle
  EXPECT_FLOAT_EQ(p.y[5], 12.345f);
  EXPECT_NEAR(p.x[6], 10.06f, 1e-5f);

  const std::string xrdml =
      "<kAlpha1 unit=\"Angstrom\">1.54</kAlpha1>\n<kAlpha2 unit=\"Angstrom\">1.544</kAlpha2>\n"
      "<kBeta unit=\"Angstrom\">1.39</kBeta>\n<ratioKAlpha2KAlpha1>0.5</ratioKAlpha2KAlpha1>\n"
      "<positions axis=\"2Theta\" unit=\"deg\">\n<startPosition>10</startPosition>\n<endPosition>10.04</endPosition>\n"
      "<intensities unit=\"counts\">1 2 3</intensities>\n<intensities unit=\"counts\">10 20 30</intensities>\n";
  p = read_as("p.xrdml", xrdml, "PANALYTICAL");
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_FLOAT_EQ(p.y[2], 33.0f);  // two scans summed
  // The file gives no step; it follows from the range and the number of values, 0.04 / (3 - 1) =
  // 0.02.
  EXPECT_NEAR(p.step, 0.02f, 1e-6f);
  EXPECT_FLOAT_EQ(p.conversion_constants[3], 1.39f);
}

TEST(pattern_readers, isis_banks_and_background_files) {
  // Both banks need a following x to get a bin width, and the blank line separates one bank from
  // the next.
  const std::string path = file("isis.dat", "isis title\nfac_y 1\nBANK 1 RALF\n1000 10 1\n1010 20 2\n1030 30 3\n\nBANK 2\n5 6 0\n7 8 0\n");
  std::vector<diffraction_pattern_type> banks(2);
  // count is passed in as the number of banks expected, and the vector must already hold that
  // many. With count = 1 the same file is refused.
  int32_t count = 2;
  read_pattern_mult(path, banks, count, "ISIS");
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_EQ(count, 2);
  ASSERT_EQ(banks[0].num_points, 2);
  EXPECT_FLOAT_EQ(banks[0].y[0], 1.0f);
  EXPECT_FLOAT_EQ(banks[0].y[1], 1.0f);
  // Intensity and sigma are divided by the bin width, here 1030 - 1010 = 20: y is 20 / 20 = 1 and
  // the variance (2 / 20)^2 = 0.01.
  EXPECT_FLOAT_EQ(banks[0].sigma[1], 4.0f / 400.0f);
  EXPECT_FLOAT_EQ(banks[0].x_max, 1010.0f);
  EXPECT_EQ(banks[1].title, "isis title");
  // RALF marks the whole file: the second bank too loses its last point to
  // the bin widths, and without sigmas takes counting statistics.
  ASSERT_EQ(banks[1].num_points, 1);
  // The width is 7 - 5 = 2, so the intensity 6 becomes 3.
  EXPECT_FLOAT_EQ(banks[1].y[0], 3.0f);
  EXPECT_FLOAT_EQ(banks[1].sigma[0], 3.0f);
  EXPECT_EQ(banks[1].instrument, " 14  - ISIS");
  count = 1;
  read_pattern_mult(path, banks, count, "ISIS");
  EXPECT_EQ(err_diffpatt_mess, " Error in Intensity file, wrong number of patterns !");
  read_pattern_mult(path, banks, count, "XY");
  EXPECT_EQ(err_diffpatt_mess, "Invalid Mode");
  std::remove(path.c_str());

  diffraction_pattern_type p;
  allocate_diffraction_pattern(p, 41);
  for (int i = 0; i < 41; ++i) p.x[static_cast<std::size_t>(i)] = 10.0f + static_cast<float>(i);
  // Only x is filled by the loop, so range, step and the constant-step flag are set to agree with
  // it before the background is read.
  p.x_min = 10;
  p.x_max = 50;
  p.step = 1;
  p.constant_step = true;
  const std::string pol = file("bkg.pol", "! coefficients\n100 0\n20, 0\n");
  read_background_file(pol, "pol", p);
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_FLOAT_EQ(p.background[40], 100.0f + 20.0f * 0.0f);  // x = 50: t = 0
  // The variable is x / 50 - 1, which at x = 10 is -0.8, so the background is 100 - 16 = 84.
  EXPECT_FLOAT_EQ(p.background[0], 100.0f + 20.0f * (10.0f / 50.0f - 1.0f));
  // The marker -1 shows which points the interpolation leaves untouched.
  p.background.assign(41, -1.0f);
  const std::string inter = file("bkg.int", "20 100\n\n40 200\n");
  read_background_file(inter, "INT", p);
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  // x = 10 lies before the first listed position and takes its value; x = 30 is midway between 20
  // and 40 and gets 150; x = 49 keeps the last value.
  EXPECT_FLOAT_EQ(p.background[0], 100.0f);
  EXPECT_FLOAT_EQ(p.background[20], 150.0f);
  EXPECT_FLOAT_EQ(p.background[39], 200.0f);
  EXPECT_FLOAT_EQ(p.background[40], -1.0f);  // no point above x = 50
  read_background_file(inter, "XYZ", p);
  EXPECT_EQ(err_diffpatt_mess, " Not a valid mode");
  std::remove(pol.c_str());
  std::remove(inter.c_str());
}

}  // namespace
