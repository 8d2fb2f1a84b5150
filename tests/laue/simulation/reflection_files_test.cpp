// Reflection list files, the incident-spectrum template and the calculated
// image, checked column by column against their layouts.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "images/binary_images.hpp"
#include "simulation_fixtures.hpp"

namespace {

using namespace tessaryne;

// Columns are counted from 1, as in the file layouts: first = 9, width = 4 takes characters 9 to
// 12 of the line. A field cut short by the line's end is still converted, but substr throws when
// first lies more than one past it, hence the line lengths asserted before most reads. A field
// with no number in it gives 0.
float column(const std::string& line, std::size_t first, std::size_t width) {
  return std::strtof(line.substr(first - 1, width).c_str(), nullptr);
}

// The sine is taken in double and narrowed only at the end, so the Bragg check loses no precision
// to the degree conversion.
float sind(float deg) { return static_cast<float>(std::sin(deg * 3.14159265358979323846 / 180.0)); }

// Compared as a whole line, so the leading blanks and the trailing one count.
constexpr const char* rule = "       -------------------------------------------------------- ";

reflection_file_options options(bool visible, bool intensity) {
  reflection_file_options o;
  o.visible = visible;
  o.intensity = intensity;
  return o;
}

// The setup must run first, since the recalculation works on the crystal and instrument it puts
// into the shared js. The orientation is copied from js.mrub after that, and the job name is the
// one the list prints behind "File:".
void simulate_at_angles() {
  sim_test::simulate_setup();
  recalc_reflection_list(js, 10.0f, 20.0f, 30.0f);
  js.current_ub = ub_spindle0{js.mrub};
  js.kxl_file = "job.kxl";
}

// The visible list with intensities and the calculated image, without a
// header, at spindle 0, on a detector of cols x rows pixels centred on the
// beam.
struct calculated_image {
  // The options point at sample and image of this same object. A copy would still write into the
  // original, so tests keep one object and change it in place.
  laue_sample_type sample;
  pixel_array<int32_t> image;
  reflection_file_options o = options(true, true);
  calculated_image(int32_t cols, int32_t rows) {
    // These values go into the shared js, not into this object, and outlast it. For 400 x 200
    // pixels the beam centre becomes (200, 100).
    js.lauediff.np_h = cols;
    js.lauediff.np_v = rows;
    js.lauediff.xo = 0.5f * static_cast<float>(cols);
    js.lauediff.zo = 0.5f * static_cast<float>(rows);
    // With 0 the header stays without a title, which is the headerless case; the image test passes
    // 1 later to have it filled.
    set_calcimage_header(js, sample, 0);
    o.calc = true;
    o.sample = &sample;
    o.spindle = 0.0f;
    o.calc_image = &image;
  }
};

TEST(ReflectionFiles, FullListInListOrderWithTheLegend) {
  const sim_test::in_scratch_dir dir("refl_full");
  simulate_at_angles();
  write_reflection_file(js);
  const auto lines = sim_test::read_lines("Reflections_File.hkl");
  // Guards the fixed indices below: twelve lines of preamble and the column heading.
  ASSERT_GE(lines.size(), 13u);
  EXPECT_EQ(lines[0], rule);
  EXPECT_EQ(lines[1], "       --------- Reflection List from Vantorel   -------- ");
  EXPECT_EQ(lines[2], rule);
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "  => The full list of excited reflections is output");
  EXPECT_EQ(lines[5], "      WARNING: Only the values of reflections with Status=0 are meaningful");
  EXPECT_EQ(lines[9], "      Status=3 reflection Outside detector area");
  // Date and time change with each run, so only their shape is matched, while the job name must be
  // exact.
  EXPECT_TRUE(std::regex_match(lines[10], std::regex(R"(\d{4}:\d\d:\d\d  \d\d:\d\d:\d\d   File: job\.kxl)")))
      << lines[10];
  EXPECT_EQ(lines[11], "");
  EXPECT_EQ(lines[12].size(), 125u);
  ASSERT_EQ(lines.size(), 13u + static_cast<std::size_t>(js.ref_lst.count));
  bool outside = false;
  for (int32_t k = 1; k <= js.ref_lst.count; ++k) {
    // The heading is lines[12] and reflections count from 1, so reflection 1 is found at
    // lines[13].
    const std::string& l = lines[12 + static_cast<std::size_t>(k)];
    ASSERT_EQ(l.size(), 124u);
    const laue_ref_type& r = js.ref_lst.reflection(k);
    EXPECT_EQ(column(l, 1, 4), r.indices[0]);
    EXPECT_EQ(column(l, 9, 4), r.indices[2]);
    EXPECT_EQ(column(l, 95, 8), float(r.status));
    EXPECT_EQ(column(l, 119, 6), 1.0f);
    outside = outside || r.status > 0;
  }
  // Without a reflection of non-zero status the test could not tell the full list from the visible
  // one.
  EXPECT_TRUE(outside);
}

TEST(ReflectionFiles, VisibleListByAscendingTwoTheta) {
  const sim_test::in_scratch_dir dir("refl_visible");
  simulate_at_angles();
  write_reflection_file(js, options(true, false));
  const auto lines = sim_test::read_lines("Reflections_File.hkl");
  EXPECT_EQ(lines[4], "  => The list of visible reflections (Status=0) is output");
  EXPECT_EQ(lines[6], "");
  // The count is read after the write, so it is the one the writer leaves in js.ref_lst. Eight
  // lines precede the first reflection here, as this list has no status legend.
  ASSERT_EQ(lines.size(), 8u + static_cast<std::size_t>(js.ref_lst.count));
  float last = -1.0f;
  for (std::size_t i = 8; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    // Column 25 holds the full angle two theta, so the Bragg check halves it: d = 2 and 60 degrees
    // give lambda = 2 x 2 x sin(30) = 2.
    const float tth = column(l, 25, 10), d = column(l, 35, 10), lambda = column(l, 65, 10);
    EXPECT_GE(tth, last);
    last = tth;
    EXPECT_EQ(column(l, 95, 8), 0.0f);
    // The printed numbers obey Bragg's law to their last decimals.
    EXPECT_NEAR(lambda, 2.0f * d * sind(0.5f * tth), 2e-3f) << l;
    EXPECT_GE(column(l, 103, 8), 1.0f) << "multiplicity";
  }
}

TEST(ReflectionFiles, IntensityListAndSpectrumTemplate) {
  const sim_test::in_scratch_dir dir("refl_intensity");
  simulate_at_angles();
  reflection_file_options o = options(true, true);
  // The trailing blanks must not become part of the file name: the list is read back as
  // "inten.hkl".
  o.file = "inten.hkl  ";
  write_reflection_file(js, o);
  const auto lines = sim_test::read_lines("inten.hkl");
  ASSERT_EQ(lines.size(), 8u + static_cast<std::size_t>(js.ref_lst.count));
  EXPECT_EQ(lines[7].size(), 169u);
  EXPECT_EQ(lines[7].substr(127), "  Lorentz  Efficiency  Absorption   Domain");
  float last = -1.0f;
  for (std::size_t i = 8; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].size(), 162u);
    // This layout differs from the one without intensities: the wavelength starts at column 33
    // instead of 65, and it, not two theta, sets the order.
    const float lambda = column(lines[i], 33, 10);
    EXPECT_GE(lambda, last);
    last = lambda;
    EXPECT_EQ(column(lines[i], 147, 10), 1.0f) << "absorption is never set";
  }
  const auto spectrum = sim_test::read_lines("incident_spectrum.dat");
  ASSERT_GE(spectrum.size(), 2u);
  EXPECT_EQ(spectrum[0], "Incident_Spectrum     ####    <--- Put here the number of (Lambda, Flux(Lambda)) points below");
  float prev = 0.0f;
  for (std::size_t i = 1; i < spectrum.size(); ++i) {
    ASSERT_EQ(spectrum[i].size(), 28u);
    const float l = column(spectrum[i], 1, 14), f = column(spectrum[i], 15, 14);
    // Points keep at least 0.001 between them, less a margin for rounding in print, so 1.5000 and
    // 1.5004 cannot both appear. That is why the template may have fewer points than the list has
    // reflections.
    EXPECT_GT(l - prev, 0.001f - 1e-5f);
    prev = l;
    float want = 0.0f;
    incident_spectrum_maxwellian(l, 300.0f, want);
    // The fixed part of the tolerance covers fluxes near zero, the relative part large ones: a
    // flux of 2 may differ by 0.0003.
    EXPECT_NEAR(f, want, 1e-4f + 1e-4f * want);
  }
  EXPECT_LE(spectrum.size() - 1, static_cast<std::size_t>(js.ref_lst.count));
}

TEST(ReflectionFiles, EmptyList) {
  const sim_test::in_scratch_dir dir("refl_empty");
  sim_test::reset_simulation();
  recalc_reflection_list(js, 0.0f, 0.0f, 0.0f);
  // With no reflections both files are still written, holding just their headings.
  write_reflection_file(js, options(true, true));
  EXPECT_EQ(sim_test::read_lines("Reflections_File.hkl").size(), 8u);
  EXPECT_EQ(sim_test::read_lines("incident_spectrum.dat").size(), 1u);
}

TEST(ReflectionFiles, CalculatedImageRawOrWithHeader) {
  const sim_test::in_scratch_dir dir("refl_image");
  simulate_at_angles();
  // An image left in the folder by an earlier run could otherwise be read back in place of the new
  // one.
  std::filesystem::remove("laue_image.img");
  // An empty name makes the writer choose the default and store it back in js.
  js.calcimage_file.clear();
  calculated_image im(400, 200);  // a tenth of the detector's pixels each way
  EXPECT_TRUE(js.calcimage_header.title.empty());
  laue_sample_type& smp = im.sample;
  pixel_array<int32_t>& image = im.image;
  write_reflection_file(js, im.o);
  EXPECT_EQ(js.calcimage_file, "laue_image.img");
  ASSERT_TRUE(image.allocated());
  ASSERT_EQ(image.nrow(), 200);
  ASSERT_EQ(image.ncol(), 400);
  // Scaled to 65000 at the brightest pixel, then truncated.
  const int32_t top = *std::max_element(image.data(), image.data() + image.size());
  // Rounding can leave the brightest pixel just below 65000, and truncation then gives 64999.
  EXPECT_GE(top, 64999);
  EXPECT_LE(top, 65000);
  std::vector<int32_t> back(image.size());
  bool ok = false;
  testing::internal::CaptureStdout();
  // The raw file carries no dimensions, so the caller gives them, rows before columns.
  read_binary_image("laue_image.img", 200, 400, back, ok);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ok);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), image.data()));

  // The leading blank and the capitals must not hide the sphere; the cylinder below gets the text
  // with three dimensions.
  smp.shape = " SPHERE";
  testing::internal::CaptureStdout();
  set_calcimage_header(js, smp, 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(js.calcimage_header.title, "Calculated image from TESSARYNE program");
  ASSERT_EQ(js.calcimage_header.n_comment_items, 8);
  EXPECT_EQ(js.calcimage_header.comment_items[0].substr(0, 47), " Spherical sample of diameter (mm):            ");
  smp.shape = "Cylinder";
  testing::internal::CaptureStdout();
  set_calcimage_header(js, smp, 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(js.calcimage_header.comment_items[0].substr(0, 47), " Dimensions of the sample along x,y,z (mm):    ");
  EXPECT_EQ(js.calcimage_header.comment_items[0].size(), 47u + 30u);
}

TEST(ReflectionFiles, CalculatedImageNamesTheWriterTakes) {
  struct row {
    const char* given;
    bool header;
    const char* want;
  };
  // With a header the extension becomes .hbin, without one the name stays as given. Only a dot
  // after the last slash starts an extension, so "data.v2/run" gains one and keeps its folder.
  // Outer blanks are dropped, and a blank name takes the default.
  const row rows[] = {
      {"Image_File.img", false, "Image_File.img"},   {"Image_File.img", true, "Image_File.hbin"},
      {"  run.hbin  ", true, "run.hbin"},            {"data.v2/run", true, "data.v2/run.hbin"},
      {"", false, "laue_image.img"},                 {"   ", true, "laue_image.hbin"},
      {"data.v2/run.bin", false, "data.v2/run.bin"},
  };
  for (const row& r : rows) EXPECT_EQ(calculated_image_file(r.given, r.header), r.want) << r.given;

  // A list that cannot be written is reported, and so is its image.
  const sim_test::in_scratch_dir dir("refl_lost");
  simulate_at_angles();
  calculated_image im(40, 20);
  reflection_file_options& o = im.o;
  o.file = "no_such_folder/list.hkl";
  js.calcimage_file = "no_such_folder/image.img";
  const reflection_file_result lost = write_reflection_file(js, o);
  EXPECT_FALSE(lost.list_written);
  EXPECT_FALSE(lost.image_written);
  // Both names are replaced and the same options used again, so an earlier failure must not carry
  // over into the next result.
  o.file = "list.hkl";
  js.calcimage_file = "image.img";
  const reflection_file_result kept = write_reflection_file(js, o);
  EXPECT_TRUE(kept.list_written);
  EXPECT_TRUE(kept.image_written);
  EXPECT_EQ(kept.image_file, "image.img");
}

}  // namespace
