// The instrument file: the writer's layout, the reader's keywords, values,
// errors and derived fields, and the excluded-region lines it may carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "laue/geometry/laue_instrument.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "scratch_files.hpp"

using namespace tessaryne;
using laue_test::lines_written;
using laue_test::write_file;

namespace {

// Holds the values that the reader also starts from, so tests compare a read record with this one
// to see which fields a file left alone.
laue_diffractometer_type default_instrument() {
  laue_diffractometer_type d;
  init_laue_instrm(d);
  return d;
}

// Writes the text to a scratch file and reads it back. Success is not returned: it stands in the
// globals error_laue_mod and error_mess_laue_mod, which the next read overwrites, so a caller
// checks them before reading again. With regions left null, excluded-region lines are not
// interpreted.
laue_diffractometer_type read_text(const std::string& name, const std::string& text,
                                   excluded_regions_type* regions = nullptr) {
  laue_diffractometer_type d;
  read_laue_instrm(write_file(name, text), d, {.regions = regions});
  return d;
}

// The 18 lines of the default instrument, laid out by hand: keywords padded
// to 12, F9.3 and I6 fields, the origin line in F9.1.
const std::vector<std::string> default_lines = {
    "INFO        Default Laue Diffractometer as MORLAXE",
    "NAME        LAUE_DIFF",
    "DET_TYPE    Cyl",
    "DIST_DET      159.155",
    "DIM_XZP       800.000  400.000  4000  2000",
    "DISP_CENTRE     0.000    0.000    0.000",
    "GN_CENTRE       0.000    0.000",
    "XZ_ORIGIN      2000.0   1000.0 raster units (pixels) => In mm units:       0.0      0.0",
    "ROT_ORDER   xzy",
    "TILT_ANGLES     0.000    0.000    0.000",
    "RESOL           1.000",
    "WAV_LIMITS      0.700    4.000",
    "GAM+_LIMITS     0.000  144.000",
    "GAM-_LIMITS  -144.000    0.000",
    "NU_LIMITS     -51.488   51.488",
    "X_LIMITS     -400.000  400.000",
    "Z_LIMITS     -200.000  200.000",
    "END",
};

}  // namespace

TEST(InstrumentFile, DefaultInstrumentHasTheLimitsOfItsPlate) {
  const auto d = default_instrument();
  // Each half of the 800 mm plate at 159.155 mm spans 0.8 pi radians.
  EXPECT_NEAR(d.gamma_p_max, 144.0f, 1e-3f);
  // Half the plate is 400 mm of arc, and 400 / 159.155 = 2.5133 radians = 144 degrees. The height
  // is straight, not curved, so nu below comes from an arctangent: atan(200 / 159.155) = 51.488
  // degrees.
  EXPECT_NEAR(d.gamma_m_min, -144.0f, 1e-3f);
  EXPECT_NEAR(d.nu_max, std::atan2(200.0, 159.155) * 180.0 / M_PI, 1e-4);
  EXPECT_EQ(d.nu_min, -d.nu_max);
  EXPECT_EQ(d.xo, 2000.0f);
  EXPECT_EQ(d.zo, 1000.0f);
  EXPECT_EQ(d.rd, vorx::mat3f::identity());
}

TEST(InstrumentFile, InitKeepsRevertPixAndCentralWavelength) {
  laue_diffractometer_type d;
  d.revert_pix = "yes";
  d.lambda_c = 1.5f;
  // A distance other than the default proves that the call does reset the record, and that the two
  // fields set above are exceptions to it.
  d.dist = 1.0f;
  init_laue_instrm(d);
  EXPECT_EQ(d.revert_pix, "yes");
  EXPECT_EQ(d.lambda_c, 1.5f);
  EXPECT_EQ(d.dist, 159.155f);
}

TEST(InstrumentFile, DefaultInstrumentWritesTheEighteenLines) {
  const auto d = default_instrument();
  const auto lines = lines_written("default.inf", [&](int32_t u) { write_laue_instrm(d, u); });
  // The comparison covers the number of lines too: with both flips off, no FLIP line may appear.
  EXPECT_EQ(lines, default_lines);
}

TEST(InstrumentFile, BannerPrecedesAndPrefixesTheLines) {
  const auto d = default_instrument();
  const auto lines = lines_written("banner.inf", [&](int32_t u) { write_laue_instrm(d, u, true); });
  // The banner adds five lines: a blank, a rule, the title, a second rule and another blank.
  ASSERT_EQ(lines.size(), default_lines.size() + 5);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "    ==========================");
  EXPECT_EQ(lines[2], "    LAUE-INSTRUMENT PARAMETERS");
  EXPECT_EQ(lines[3], "    ==========================");
  EXPECT_EQ(lines[4], "");
  // Every instrument line carries the prefix, END included, so banner output is a listing whose
  // lines no longer begin with their keywords.
  for (std::size_t k = 0; k < default_lines.size(); ++k) EXPECT_EQ(lines[k + 5], " ->.." + default_lines[k]);
}

TEST(InstrumentFile, ReadingTheDefaultLinesGivesTheDefaultInstrument) {
  std::string text;
  for (const auto& l : default_lines) text += l + "\n";
  const auto d = read_text("default_back.inf", text);
  ASSERT_FALSE(error_laue_mod) << error_mess_laue_mod;
  const auto want = default_instrument();
  EXPECT_EQ(d.info, want.info);
  EXPECT_EQ(d.name, want.name);
  EXPECT_EQ(d.det_type, "Cyl");
  EXPECT_EQ(d.rot_order, "xzy");
  // No line of the text gives this value; it comes from the defaults the reader sets before it
  // looks at the file.
  EXPECT_EQ(d.revert_pix, "no");
  EXPECT_EQ(d.dist, want.dist);
  EXPECT_EQ(d.dim_h, want.dim_h);
  EXPECT_EQ(d.dim_v, want.dim_v);
  EXPECT_EQ(d.np_h, 4000);
  EXPECT_EQ(d.np_v, 2000);
  EXPECT_EQ(d.rod, want.rod);
  EXPECT_EQ(d.rd, want.rd);
  EXPECT_EQ(d.xo, want.xo);
  EXPECT_EQ(d.zo, want.zo);
  EXPECT_EQ(d.lambda_min, want.lambda_min);
  EXPECT_EQ(d.lambda_max, want.lambda_max);
  EXPECT_EQ(d.d_min, want.d_min);
  // The WAV_LIMITS line holds two numbers, so the centre is their mean, (0.7 + 4.0) / 2 = 2.35.
  EXPECT_FLOAT_EQ(d.lambda_c, 2.35f);
  // The origin 2000, 1000 lies far from the corner pixel and is its own reference, so no shift
  // arises.
  EXPECT_EQ(d.shift_x, 0.0f);
  EXPECT_EQ(d.shift_z, 0.0f);
  // The limits went through three decimals.
  for (auto [got, exp] : {std::pair{d.gamma_p_min, want.gamma_p_min}, {d.gamma_p_max, want.gamma_p_max},
                          {d.gamma_m_min, want.gamma_m_min}, {d.gamma_m_max, want.gamma_m_max},
                          {d.nu_min, want.nu_min}, {d.nu_max, want.nu_max}, {d.x_min, want.x_min},
                          {d.x_max, want.x_max}, {d.z_min, want.z_min}, {d.z_max, want.z_max}})
    EXPECT_NEAR(got, exp, 5e-4f);
  // Zero tilts, zero displacement and zero centre angles leave the flags false, and without a FLIP
  // line neither flip is set. The tolerance above, 5e-4, is half a unit of the third written
  // decimal.
  EXPECT_FALSE(d.tilted || d.displaced || d.flip_h || d.flip_v);
}

TEST(InstrumentFile, FailuresGiveTheirMessages) {
  struct error_case {
    const char* text;
    const char* suffix;
  };
  // The suffix is what follows the path in the message. Unreadable or missing numbers name the
  // item being read, while readable numbers out of range are quoted. A valid centre does not
  // rescue a bad band (-0.5 2 1), and 65536 x 2000 passes the limit for a side but not the total,
  // since it makes 131072000 pixels.
  const error_case cases[] = {
      {"WAV_LIMITS 0.8\n", ", reading the wavelength limits"},
      // Pixel counts are integers.
      {"DIM_XZP 800 400 4000.0 2000\n", ", reading the dimension and pixels of the detector"},
      {"DIST_DET abc\n", ", reading the distance sample-detector"},
      {"XZ_ORIGIN 1\n", ", reading Xo and Zo of detector centre"},
      {"GN_CENTRE x y\n", ", reading Gamma and Nu of detector centre"},
      {"DISP_CENTRE 1 2\n", ", reading displacement of detector centre"},
      {"TILT_ANGLES 1 2\n", ", reading the Tilt Angles"},
      {"RESOL\n", ", reading the resolution d_min value"},
      {"REVERT_PIX\n", ", reading if the intensities should be inverted or not"},
      {"GAM+_LIMITS 0\n", ", reading the Gamma(positive) limits"},
      {"GAM-_LIMITS 0\n", ", reading the Gamma(negative) limits"},
      {"NU_LIMITS 0\n", ", reading the Nu limits"},
      {"X_LIMITS 0\n", ", reading the X limits"},
      {"Z_LIMITS 0\n", ", reading the Z limits"},
      // Numbers that are not finite are no lengths, wavelengths or angles.
      {"DIST_DET nan\n", ", reading the distance sample-detector"},
      {"DIST_DET -inf\n", ", reading the distance sample-detector"},
      {"RESOL nan\n", ", reading the resolution d_min value"},
      {"WAV_LIMITS 0.7 inf\n", ", reading the wavelength limits"},
      // Bands no wavelength lies in (one wavelength alone is a band).
      {"WAV_LIMITS 0 0\n", ", wavelength limits 0.000 to 0.000: no band (0 <= min <= max, max > 0)"},
      {"WAV_LIMITS 3.2 0.8\n", ", wavelength limits 3.200 to 0.800: no band (0 <= min <= max, max > 0)"},
      {"WAV_LIMITS -0.5 2 1\n", ", wavelength limits -0.500 to 2.000: no band (0 <= min <= max, max > 0)"},
      // Pixel counts the image stack cannot be sized by.
      {"DIM_XZP 800 400 -4000 2000\n",
       ", pixels of the detector -4000 x 2000 out of range (2 to 65536 each, at most 67108864 in all)"},
      {"DIM_XZP 800 400 0 0\n", ", pixels of the detector 0 x 0 out of range (2 to 65536 each, at most 67108864 in all)"},
      {"DIM_XZP 800 400 100000 100000\n",
       ", pixels of the detector 100000 x 100000 out of range (2 to 65536 each, at most 67108864 in all)"},
      {"DIM_XZP 800 400 65536 2000\n",
       ", pixels of the detector 65536 x 2000 out of range (2 to 65536 each, at most 67108864 in all)"},
      // A detector without width or height.
      {"DIM_XZP 0 0 4000 2000\n", ", detector of 0.000 x 0.000 mm: its width and height must be above 0"},
      {"DIM_XZP 800 -400 4000 2000\n", ", detector of 800.000 x -400.000 mm: its width and height must be above 0"},
  };
  for (const auto& c : cases) {
    // The faulty line stands between two good ones, so the checks below can tell what was taken
    // before the stop from what would have been taken after it.
    const std::string path = write_file("bad.inf", std::string("DIST_DET 200\n") + c.text + "NAME after\n");
    laue_diffractometer_type d;
    // Blanks are added after the path: the file must still open, and the messages must quote the
    // path without them.
    read_laue_instrm(path + "  ", d);
    EXPECT_TRUE(error_laue_mod) << c.text;
    // Two forms of the message are kept. This one is cut to 120 characters, so a long scratch
    // folder may remove part of the suffix; the next one holds the whole text.
    EXPECT_EQ(error_mess_laue_mod, ("Error in file: " + path + c.suffix).substr(0, 120)) << c.text;
    EXPECT_EQ(error_full_laue_mod, "Error in file: " + path + c.suffix) << "uncut, for a box";
    // The read stops at the bad line: what came before is kept, nothing after.
    EXPECT_EQ(d.dist, 200.0f) << c.text;
    // The default name survives because the NAME line comes after the bad one.
    EXPECT_EQ(d.name, "LAUE_DIFF") << c.text;
    EXPECT_EQ(d.rd, vorx::mat3f::identity()) << c.text;
  }
}

// A file that names nothing of an instrument would pass the default
// instrument off as the one read.
TEST(InstrumentFile, AFileWithoutKeywordsIsRefused) {
  // The length is given because the bytes contain NULs: built from the literal alone, the string
  // would end at the first of them, after 8 bytes instead of 18.
  const std::string binary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18);
  // END by itself does not count as an instrument keyword, nor do lines that begin with words
  // unknown to the reader, such as Cell and Spgr.
  for (const std::string& text : {std::string(), std::string("\n   \n! only a comment\n"), std::string("END\n"),
                                  std::string("Cell 5 5 5 90 90 90\nSpgr P 1\n"), binary}) {
    const std::string path = write_file("nothing.inf", text);
    laue_diffractometer_type d;
    read_laue_instrm(path, d);
    EXPECT_TRUE(error_laue_mod) << text;
    EXPECT_EQ(error_mess_laue_mod, ("Error in file: " + path + ", no instrument keyword found: not an instrument file")
                                       .substr(0, error_mess_laue_mod_length))
        << text;
  }
  // One keyword is an instrument: the rest is the default one.
  const auto d = read_text("one_keyword.inf", "NAME plate\n");
  EXPECT_FALSE(error_laue_mod) << error_mess_laue_mod;
  // The pixel count comes from the defaults, since the file gives only a name.
  EXPECT_EQ(d.np_h, 4000);
  // The largest detector taken.
  read_text("large.inf", "DIM_XZP 800 400 8192 8192\n");
  // 8192 x 8192 is 67108864 pixels, exactly the total allowed, so the limit itself is accepted.
  EXPECT_FALSE(error_laue_mod) << error_mess_laue_mod;
}

// The distance the file leaves at its end: an octagon's follows its width
// whatever its line says, every other detector's must lie in front of the
// sample.
TEST(InstrumentFile, TheDistanceMustBeAboveZero) {
  struct row {
    const char* text;
    const char* suffix;  // nullptr: read
  };
  // The distance is judged after the whole file has been read. For the octagon the line's -1 has
  // by then been replaced by the value from the default 800 mm width, about 120.711 mm, so the
  // read succeeds.
  const row rows[] = {
      {"DIST_DET 0\n", ", distance sample-detector 0.000 mm: it must be above 0"},
      {"DIST_DET -159.155\n", ", distance sample-detector -159.155 mm: it must be above 0"},
      {"DET_TYPE Rec\nDIST_DET -1\n", ", distance sample-detector -1.000 mm: it must be above 0"},
      {"DET_TYPE Oct\nDIST_DET -1\n", nullptr},
      {"DIST_DET 0.5\n", nullptr},
  };
  for (const row& r : rows) {
    const std::string path = write_file("distance.inf", r.text);
    laue_diffractometer_type d;
    read_laue_instrm(path, d);
    // A row without a suffix must read without error, so the table tests acceptance and refusal
    // with one comparison.
    EXPECT_EQ(error_laue_mod, r.suffix != nullptr) << r.text << error_mess_laue_mod;
    if (r.suffix) {
      EXPECT_EQ(error_mess_laue_mod, ("Error in file: " + path + r.suffix).substr(0, 120)) << r.text;
    } else {
      EXPECT_GT(d.dist, 0.0f) << r.text;
    }
  }
}

// A byte-order mark before the first keyword does not hide it; a device is
// refused at once instead of being read without end.
TEST(InstrumentFile, ByteOrderMarkIsTakenAndADeviceRefused) {
  // The literal is split after the mark because D is a hexadecimal digit: written together, the
  // escape \xBF would go on into DIM_XZP.
  const auto d = read_text("bom.inf", "\xEF\xBB\xBF" "DIM_XZP 100 50 500 250\nEND\n");
  EXPECT_FALSE(error_laue_mod) << error_mess_laue_mod;
  EXPECT_EQ(d.np_h, 500);
  EXPECT_EQ(d.np_v, 250);
  // Neither device ever reports an end of file, so a reader that looked for one would not return.
  // The refusal uses the message of a file that cannot be opened.
  for (const char* device : {"/dev/zero", "/dev/urandom"}) {
    laue_diffractometer_type dev;
    read_laue_instrm(device, dev);
    EXPECT_TRUE(error_laue_mod);
    EXPECT_EQ(error_mess_laue_mod, std::string("Read_Laue_Instrm -> Error opening the file: ") + device);
  }
}

TEST(InstrumentFile, MissingFileLeavesANewRecord) {
  const std::string path = laue_test::scratch("no_such_instrument.inf");
  excluded_regions_type regions;
  // The region record is filled beforehand to show that it is emptied even though no line could be
  // read.
  regions.nrect = 1;
  regions.rect.resize(1);
  laue_diffractometer_type d;
  d.np_h = 7;
  read_laue_instrm(path, d, {.regions = &regions});
  EXPECT_TRUE(error_laue_mod);
  // A long build folder makes the message longer than it holds.
  EXPECT_EQ(error_mess_laue_mod,
            ("Read_Laue_Instrm -> Error opening the file: " + path).substr(0, error_mess_laue_mod_length));
  // The 7 set before the call is gone, and the value is 0 rather than the default 4000: when the
  // file does not open, the caller gets a blank record, not the default instrument that a read
  // starts from.
  EXPECT_EQ(d.np_h, 0);
  EXPECT_EQ(d.x_max, 0.0f);
  EXPECT_EQ(regions.nrect, 0);
  EXPECT_TRUE(regions.rect.empty());
}

TEST(InstrumentFile, LongMessagesAreCutTo120) {
  // The file name alone is longer than the 120 characters the message holds, so the cut happens
  // whatever the scratch folder is.
  const std::string path = laue_test::scratch(std::string(150, 'n') + ".inf");
  laue_diffractometer_type d;
  read_laue_instrm(path, d);
  ASSERT_TRUE(error_laue_mod);
  EXPECT_EQ(error_mess_laue_mod.size(), 120u);
}

TEST(InstrumentFile, ALaterGoodReadClearsTheError) {
  read_text("bad_dist.inf", "DIST_DET abc\n");
  // The first read has to fail, or the second would have no error to clear; hence an ASSERT, which
  // ends the test here if it does not.
  ASSERT_TRUE(error_laue_mod);
  read_text("good_dist.inf", "DIST_DET 180\n");
  EXPECT_FALSE(error_laue_mod);
  EXPECT_TRUE(error_mess_laue_mod.empty());
}

TEST(InstrumentFile, KeywordsAndValues) {
  std::vector<std::string> notes;
  laue_diffractometer_type d;
  // The path is kept in a variable because the notes quote it.
  const std::string name = write_file("keywords.inf",
                           "   ! a comment\n"
                           "# another\n"
                           "\n"
                           "dist_det 200\n"               // keywords in any case
                           "DIST_DET\t300\n"              // a tab does not separate: ignored
                           "Det_Type   cyl   plate\n"     // value kept as written, 3 characters
                           "ROT_ORDER  XZY\n"
                           "INFO    My  plate, second\n"  // leading blanks dropped, inner kept
                           "RESOL 0.5\n"
                           "RESOL 0.8\n"                  // the last line wins
                           "REVERT_PIX yesplease\n"
                           "NOT_A_KEY 1 2 3\n"
                           "FLIP H\n"
                           "FLIP V\n"                     // flips add up: no line replaces another
                           "END\n"
                           "DIST_DET 400\n");  // after END: not read
  // Notes are collected only here, through the options, and do not make the read fail: the error
  // flag stays false although lines were left out.
  read_laue_instrm(name, d, {.notes = &notes});
  ASSERT_FALSE(error_laue_mod) << error_mess_laue_mod;
  // What the reader left out or replaced is told, naming the file.
  const std::vector<std::string> told = {
      "The instrument file " + name + " gives RESOL 2 times: the last (\"RESOL 0.8\") is used",
      "The instrument file " + name + " gives 2 lines that name no instrument keyword, left out: \"DIST_DET\t300\", "
      "\"NOT_A_KEY 1 2 3\""};
  // The whole list is compared, so nothing else may be noted. The line with the tab counts as
  // unknown, not as a second DIST_DET; the two FLIP lines are no repetition; and the line after
  // END is not seen at all.
  EXPECT_EQ(notes, told);
  // Of the three distances only the first counts: 300 follows a tab and 400 follows END.
  EXPECT_EQ(d.dist, 200.0f);
  EXPECT_EQ(d.det_type, "cyl");
  EXPECT_EQ(d.rot_order, "XZY");
  EXPECT_EQ(d.info, "My  plate, second");
  EXPECT_EQ(d.d_min, 0.8f);
  // The value is cut to three characters, so yesplease is stored as yes.
  EXPECT_EQ(d.revert_pix, "yes");
  EXPECT_TRUE(d.flip_h && d.flip_v);
}

TEST(InstrumentFile, WavelengthLimitsTakeTheirCentre) {
  struct wav_case {
    const char* line;
    float lambda_c;
  };
  // Two values give the mean, (0.8 + 3.2) / 2 = 2.0, and a third one replaces it. Commas separate
  // like blanks, and words after an exclamation mark must not be taken for a faulty third value.
  for (const auto& c : {wav_case{"WAV_LIMITS 0.8 3.2\n", 2.0f}, {"WAV_LIMITS 0.8, 3.2, 1.5\n", 1.5f},
                        {"WAV_LIMITS 0.8 3.2 ! no centre\n", 2.0f}}) {
    const auto d = read_text("wav.inf", c.line);
    ASSERT_FALSE(error_laue_mod) << c.line;
    EXPECT_EQ(d.lambda_min, 0.8f) << c.line;
    EXPECT_EQ(d.lambda_max, 3.2f) << c.line;
    EXPECT_FLOAT_EQ(d.lambda_c, c.lambda_c) << c.line;
  }
}

TEST(InstrumentFile, NoBoundForTheHarmonicsIsRefused) {
  // Zero is accepted for either value alone, but not for both: with no smallest spacing and no
  // shortest wavelength, nothing limits the orders of a reflection. The check therefore belongs to
  // the end of the read, when both lines are known.
  const std::string path = write_file("no_bound.inf", "RESOL 0\nWAV_LIMITS 0 3\nEND\n");
  laue_diffractometer_type d;
  read_laue_instrm(path, d);
  EXPECT_TRUE(error_laue_mod);
  // The message keeps its field's characters, whatever the path's length.
  EXPECT_EQ(error_mess_laue_mod.rfind(("Error in file: " + path + ", ").substr(0, error_mess_laue_mod_length), 0), 0u)
      << error_mess_laue_mod;
  // One bound is enough.
  read_text("one_bound.inf", "RESOL 0\nEND\n");
  // Here the default lower wavelength of 0.7 is the remaining bound; in the next read it is the
  // default resolution of 1.0.
  EXPECT_FALSE(error_laue_mod) << error_mess_laue_mod;
  read_text("other_bound.inf", "WAV_LIMITS 0 3\nEND\n");
  EXPECT_FALSE(error_laue_mod) << error_mess_laue_mod;
}

TEST(InstrumentFile, FlagsFromTiltsCentreAndFlip) {
  struct flag_case {
    const char* text;
    bool tilted, displaced, flip_h, flip_v;
  };
  // Values close to zero do not count: 0.00005 leaves the tilt flag down and 0.001 raises it. The
  // size matters, not the sign, as -0.001 shows. Both the centre angles and the displacement raise
  // the displaced flag.
  const flag_case cases[] = {
      {"TILT_ANGLES 0 0 0.00005\n", false, false, false, false},
      {"TILT_ANGLES 0 0 0.001\n", true, false, false, false},
      {"GN_CENTRE 0 -0.001\n", false, true, false, false},
      {"DISP_CENTRE 0 0.00002 0\n", false, false, false, false},
      {"DISP_CENTRE 0 0 0.5\n", false, true, false, false},
      {"FLIP V\n", false, false, false, true},
      {"FLIP h\n", false, false, false, false},  // lower case is no flip
      {"FLIP HV\n", false, false, true, true},
      // Flags only ever become true during a read.
      {"TILT_ANGLES 1 0 0\nTILT_ANGLES 0 0 0\n", true, false, false, false},
  };
  for (const auto& c : cases) {
    const auto d = read_text("flags.inf", c.text);
    ASSERT_FALSE(error_laue_mod) << c.text;
    EXPECT_EQ(d.tilted, c.tilted) << c.text;
    EXPECT_EQ(d.displaced, c.displaced) << c.text;
    EXPECT_EQ(d.flip_h, c.flip_h) << c.text;
    EXPECT_EQ(d.flip_v, c.flip_v) << c.text;
  }
}

TEST(InstrumentFile, FlipLineLayout) {
  struct flip_case {
    bool h, v;
    const char* line;
  };
  for (const auto& c : {flip_case{false, true, "FLIP          V"}, {true, false, "FLIP        H  "},
                        {true, true, "FLIP        H V"}}) {
    auto d = default_instrument();
    d.flip_h = c.h;
    d.flip_v = c.v;
    const auto lines = lines_written("flip.inf", [&](int32_t u) { write_laue_instrm(d, u); });
    // The FLIP line is added to the usual 18 and goes directly before END. H has column 13 and V
    // column 15, and an absent letter leaves its column blank, trailing blanks included.
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[17], c.line);
    EXPECT_EQ(lines[18], "END");
  }
}

TEST(InstrumentFile, OriginShiftsByDetectorKind) {
  // The pitch divides by the pixel count less one, because 4000 pixel centres have 3999 steps
  // between them.
  const double pitch_x = 800.0 / 3999.0, pitch_z = 400.0 / 1999.0;
  struct shift_case {
    const char* kind;
    const char* origin;
    double shift_x, shift_z;
  };
  // With the origin at 0.5 -0.5, the centre pixel 2000, 1000 lies 1999.5 and 1000.5 pixels away,
  // which gives shifts of -400.000 and -200.200 mm. At 0 0 they are -400.100 and -200.100 mm. The
  // flat detector takes no shift even for a corner origin.
  const shift_case cases[] = {
      // Origin in the corner pixel: the coordinates move to the image centre.
      {"Cyl", "0 0", -2000.0 * pitch_x, -1000.0 * pitch_z},
      // Near the corner: the centre pixel seen from that origin.
      {"Cyl", "0.5 -0.5", -1999.5 * pitch_x, -1000.5 * pitch_z},
      // Any other origin is its own reference.
      {"Cyl", "1500 800", 0.0, 0.0},
      {"CYL", "0 0", -2000.0 * pitch_x, -1000.0 * pitch_z},  // kinds compare without case
      {"Rec", "0 0", 0.0, 0.0},
  };
  for (const auto& c : cases) {
    const auto d = read_text("shift.inf", std::string("DET_TYPE ") + c.kind +
                                              "\nDIM_XZP 800 400 4000 2000\nXZ_ORIGIN " + c.origin + "\n");
    ASSERT_FALSE(error_laue_mod) << c.kind << " " << c.origin;
    EXPECT_NEAR(d.shift_x, c.shift_x, 1e-4) << c.kind << " " << c.origin;
    EXPECT_NEAR(d.shift_z, c.shift_z, 1e-4) << c.kind << " " << c.origin;
  }
  // Without a DET_TYPE line the default cylinder applies, so the shift appears here as well.
  const auto cyl = read_text("shift.inf", "DIM_XZP 800 400 4000 2000\nXZ_ORIGIN 0 0\n");
  EXPECT_EQ(vorx::write_f(cyl.shift_x, 9, 3), " -400.100");
  EXPECT_EQ(vorx::write_f(cyl.shift_z, 9, 3), " -200.100");
}

TEST(InstrumentFile, OctagonDistanceFollowsItsWidth) {
  const auto d = read_text("oct.inf", "DET_TYPE Oct\nDIST_DET 50\nDIM_XZP 800 400 4000 2000\n");
  ASSERT_FALSE(error_laue_mod) << error_mess_laue_mod;
  // Eight flat detectors of width 100 mm: half a width over tan 22.5 degrees.
  EXPECT_NEAR(d.dist, 50.0 / std::tan(22.5 * M_PI / 180.0), 1e-4);
  EXPECT_EQ(vorx::write_f(d.dist, 9, 3), "  120.711");
}

TEST(InstrumentFile, SizeWithoutLimitLinesKeepsTheDefaultLimits) {
  const auto d = read_text("size_only.inf", "DIM_XZP 100 100 500 500\nEND\n");
  ASSERT_FALSE(error_laue_mod) << error_mess_laue_mod;
  const auto def = default_instrument();
  // Limits do not follow the size: x still runs to 400 mm although half the new plate is only 50
  // mm. A file that changes DIM_XZP has to give its own limit lines to narrow them.
  EXPECT_EQ(d.x_min, -400.0f);
  EXPECT_EQ(d.x_max, 400.0f);
  EXPECT_EQ(d.z_max, 200.0f);
  EXPECT_EQ(d.gamma_p_max, def.gamma_p_max);
  EXPECT_EQ(d.nu_min, def.nu_min);
  // The origin does follow the size when no XZ_ORIGIN line is given: half of 500 pixels, not the
  // default 2000 and 1000.
  EXPECT_EQ(d.xo, 250.0f);
  EXPECT_EQ(d.zo, 250.0f);
}

TEST(InstrumentFile, ReadsFromTheCallersUnitAtItsPosition) {
  const std::string path = write_file("unit.inf", "header line\nDIST_DET 210\nEND\nafter\n");
  const int32_t unit = vorx::get_logunit();
  ASSERT_EQ(vorx::open_unit(unit, path), 0);
  std::string first;
  // The caller takes the first line itself; the reader must go on from there instead of rewinding
  // the unit.
  ASSERT_EQ(vorx::read_record(unit, first), 0);
  laue_diffractometer_type d;
  // With a unit given, the name is not opened: no file of this name was written, and the read
  // still succeeds.
  read_laue_instrm("whatever", d, {.unit = unit});
  EXPECT_FALSE(error_laue_mod) << error_mess_laue_mod;
  EXPECT_EQ(d.dist, 210.0f);
  // The unit stays open, positioned after END.
  ASSERT_TRUE(vorx::unit_is_open(unit));
  std::string next;
  EXPECT_EQ(vorx::read_record(unit, next), 0);
  // Getting this line shows that the reader consumed END and nothing beyond it, so a caller can
  // keep an instrument block inside a larger file.
  EXPECT_EQ(next, "after");
  // The reader leaves a unit it did not open to its owner, so closing falls to the caller.
  vorx::close_unit(unit);
}

TEST(InstrumentFile, RecomputesTheRotationAtTheEnd) {
  const auto d = read_text("tilted.inf", "ROT_ORDER xyz\nTILT_ANGLES 90 0 0\n");
  ASSERT_FALSE(error_laue_mod) << error_mess_laue_mod;
  // Indices count from 0, so this is the second row and third column, where a positive quarter
  // turn about x has -1. The defaults would leave the identity, so the matrix must have been
  // rebuilt from the tilts after the lines were read.
  EXPECT_NEAR(d.rd(1, 2), -1.0f, 1e-6f);
  EXPECT_NEAR(d.rd(2, 1), 1.0f, 1e-6f);
  EXPECT_NEAR(d.rd(1, 1), 0.0f, 1e-6f);
}

// ---------------------------------------------------------------------------
// Excluded regions inside an instrument file
// ---------------------------------------------------------------------------

TEST(InstrumentFileRegions, RegionsAreReadOnlyWithARecord) {
  // Neither the block's head nor its numbers may stop the read, and DIST_DET after them must still
  // be recognised.
  const std::string text =
      "EXCL_RECT 1\n"
      "10 20 30 40\n"
      "DIST_DET 170\n";
  const auto d = read_text("regions_ignored.inf", text);
  ASSERT_FALSE(error_laue_mod) << error_mess_laue_mod;
  EXPECT_EQ(d.dist, 170.0f);
  // The rectangle line is an ordinary (unknown) keyword line then.
}

TEST(InstrumentFileRegions, RectanglesAndCirclesWithKnownSize) {
  excluded_regions_type r;
  testing::internal::CaptureStdout();
  const auto d = read_text("regions.inf",
                           "DIM_XZP 800 400 4000 2000\n"
                           "excl_rect 3 2\n"
                           "1 1 2500 4500\n"  // lowered to the image
                           "10 20 300 400\n"
                           "bad rectangle line\n"
                           "EXCL_CIRC 2 1   ! first is inverse\n"
                           "1000 2000\n"  // a circle may run over two lines
                           "900\n"
                           "5 6 7\n"
                           "DIST_DET 180\n",
                           &r);
  // The output is fetched before the first ASSERT: a failing ASSERT leaves the test at once, and
  // standard output would then stay captured.
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(error_laue_mod) << error_mess_laue_mod;
  EXPECT_EQ(d.dist, 180.0f);
  // Index i runs over the 2000 pixels of the height and j over the 4000 of the width, the reverse
  // of their order in DIM_XZP.
  EXPECT_EQ(r.imax, 2000);
  EXPECT_EQ(r.jmax, 4000);
  ASSERT_EQ(r.nrect, 3);
  ASSERT_EQ(r.rect.size(), 3u);
  // The second number on the head line selects the inverse region counted from 1, so 2 means
  // rect[1], the row marked INVERSE MASK in the summary.
  EXPECT_EQ(r.inv_rect, 2);
  // The upper corner 2500, 4500 is lowered to the maxima 2000, 4000, which are known because
  // DIM_XZP comes before the block.
  EXPECT_EQ(r.rect[0], (excl_rect_type{1, 1, 2000, 4000}));
  EXPECT_EQ(r.rect[1], (excl_rect_type{10, 20, 300, 400}));
  // An unreadable line uses up its place: the third rectangle stays at zeros and still counts, so
  // the numbers of the others do not move.
  EXPECT_EQ(r.rect[2], excl_rect_type{});
  ASSERT_EQ(r.ncirc, 2);
  EXPECT_EQ(r.inv_circ, 1);
  // The two numbers of the first line are completed by the 900 of the next, and the second circle
  // then starts on a fresh line.
  EXPECT_EQ(r.circ[0], (excl_circ_type{1000, 2000, 900}));
  EXPECT_EQ(r.circ[1], (excl_circ_type{5, 6, 7}));

  // The listing is compared to the blank: rows without the mark are padded to the width of those
  // that have it.
  const std::string summary =
      " => Maximum ij-indices for excluded regions  2000 4000\n"
      " => Number of rectangular excluded regions    3\n"
      "    i-min   j-min       i-max   j-max\n"
      "        1       1        2000    4000                  \n"
      "       10      20         300     400     INVERSE MASK \n"
      "        0       0           0       0                  \n"
      " => Number of circular excluded regions    2\n"
      "    i-cent  j-cent  radius  \n"
      "      1000    2000     900 INVERSE MASK \n"
      "         5       6       7              \n";
  EXPECT_NE(out.find(" => Error reading rectangular excluded region:   3\n"), std::string::npos) << out;
  EXPECT_NE(out.find(summary), std::string::npos) << out;
}

TEST(InstrumentFileRegions, ProblemsArePrintedAndNeverFailTheRead) {
  excluded_regions_type r;
  testing::internal::CaptureStdout();
  const std::string path = write_file("regions_bad.inf",
                                      "EXCL_RECT none\n"
                                      "DIST_DET 190\n"  // read as a keyword line again
                                      "EXCL_RECT 2 5\n"  // inverse number beyond the count
                                      "10 20 300 400\n"
                                      "50 60 350 100\n"
                                      "EXCL_CIRC 2\n"
                                      "1 2 3\n");  // the file ends before circle 2
  laue_diffractometer_type d;
  read_laue_instrm(path, d, {.regions = &r});
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(error_laue_mod) << error_mess_laue_mod;
  // A count that cannot be read drops only the block's head line, so the next line is treated as a
  // keyword line and its distance is taken.
  EXPECT_EQ(d.dist, 190.0f);
  EXPECT_NE(out.find(" => Warning! Error reading number of rectangular excluded regions in file: " + path + "\n"),
            std::string::npos)
      << out;
  // There are two rectangles and no fifth, so the inverse mask is switched off with a warning
  // while the rectangles are kept.
  EXPECT_EQ(r.inv_rect, 0);
  EXPECT_NE(out.find(" => Warning! Inverse mask number 5"), std::string::npos) << out;
  // Without a size the provisional maxima rise to the rectangles.
  EXPECT_EQ(r.imax, 350);
  EXPECT_EQ(r.jmax, 400);
  EXPECT_NE(out.find(" => Error reading circular excluded region:   2\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" => Maximum ij-indices for excluded regions not given in the file\n"
                     " => Provisional values:   350  400\n"),
            std::string::npos)
      << out;
}

// Every region starts on a line of its own: a count beyond the lines that
// follow keeps the regions that had lines, reported once, however large the
// count (an 18-byte file once printed two million lines and succeeded).
TEST(InstrumentFileRegions, ABlockCutShortKeepsTheRegionsThatHadLines) {
  // A region counts once its first line exists. In the last row circle 2 has a line but lacks its
  // radius, so two circles are kept; in the first row nothing follows rectangle 1, so one is kept.
  // An inverse number is checked against the regions kept, so 3 is ignored when only 2 remain.
  const struct {
    const char* text;
    int32_t nrect, ncirc;
    const char* report;
  } rows[] = {
      {"EXCL_RECT 3\n1 2 3 4\n", 1, 0,
       " => Error reading rectangular excluded region:   2\n"
       " => End of file after 1 of the 3 rectangular excluded regions\n"},
      {"EXCL_RECT 3 3\n1 2 3 4\n5 6 7 8\n", 2, 0,
       " => End of file after 2 of the 3 rectangular excluded regions\n"
       " => Warning! Inverse mask number 3 is not one of the 2 rectangular excluded regions: ignored\n"},
      {"EXCL_CIRC 1000000", 0, 0,
       " => Error reading circular excluded region:   1\n"
       " => End of file after 0 of the 1000000 circular excluded regions\n"},
      {"EXCL_CIRC 3\n1 2 3\n4 5\n", 0, 2,
       " => Error reading circular excluded region:   2\n"
       " => End of file after 2 of the 3 circular excluded regions\n"},
  };
  for (const auto& row : rows) {
    excluded_regions_type r;
    testing::internal::CaptureStdout();
    read_text("regions_short.inf", row.text, &r);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(error_laue_mod) << row.text;
    EXPECT_EQ(r.nrect, row.nrect) << row.text;
    // The vector must shrink together with the count, since code that loops up to nrect would
    // otherwise run past the end or meet places that were not filled.
    EXPECT_EQ(r.rect.size(), static_cast<std::size_t>(row.nrect)) << row.text;
    EXPECT_EQ(r.ncirc, row.ncirc) << row.text;
    EXPECT_EQ(r.circ.size(), static_cast<std::size_t>(r.ncirc)) << row.text;
    EXPECT_NE(out.find(row.report), std::string::npos) << out;
    // Bounds the output for all rows alike, so the row that announces a million circles may not
    // print a line for each missing one.
    EXPECT_LT(std::count(out.begin(), out.end(), '\n'), 12) << row.text;
  }
}
