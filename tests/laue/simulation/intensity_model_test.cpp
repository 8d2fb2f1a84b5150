// The factors of the Laue intensity, the incident spectra and the
// absorption corrections.
#include <cmath>
#include <fstream>

#include "simulation_fixtures.hpp"
#include "vorx/text_math/math_general.hpp"

namespace {

using namespace tessaryne;

TEST(IntensityFactors, LorentzAndPolarisationAtTheirKnownPoints) {
  EXPECT_FLOAT_EQ(lorentz_factor(90.0f), 1.0f);  // 1 / (2 sin^2 45)
  EXPECT_FLOAT_EQ(lorentz_factor(60.0f), 2.0f);  // 1 / (2 sin^2 30)
  EXPECT_TRUE(std::isinf(lorentz_factor(0.0f)));
  EXPECT_EQ(polarization(0.0f, 0.0f, 0.0f), 1.0f);
  // Unpolarised beam scattered at 90 degrees: (1 + cos^2 90) / 2.
  EXPECT_NEAR(polarization(90.0f, 0.0f, 0.0f), 0.5f, 1e-6f);
}

TEST(IntensityFactors, ObliquityIsTheSecantOfTheIncidenceAngle) {
  laue_diffractometer_type cyl;
  init_laue_instrm(cyl);
  laue_ref_type r;
  struct row { float gamma, nu, want; };
  // On a cylinder about z the beam meets the surface at its elevation nu.
  const row rows[] = {{30.0f, 0.0f, 1.0f}, {-70.0f, 60.0f, 2.0f}, {10.0f, 45.0f, std::sqrt(2.0f)}};
  for (const row& w : rows) {
    r.gamma = w.gamma;
    r.nu = w.nu;
    EXPECT_NEAR(geom_efficiency(cyl, r), w.want, 1e-5f) << w.gamma << " " << w.nu;
  }
  // A flat plate facing the beam (normal along y): grazing beams return the
  // small cosine itself, not its inverse.
  laue_diffractometer_type flat = cyl;
  flat.det_type = "Rec";
  r.gamma = 90.0f;
  r.nu = 0.0f;
  EXPECT_LE(geom_efficiency(flat, r), 1.0e-5f);
  r.gamma = 60.0f;
  EXPECT_NEAR(geom_efficiency(flat, r), 2.0f, 1e-5f);
}

TEST(IntensityFactors, MaxwellianAtRoomTemperature) {
  float f1 = 0.0f, f2 = 0.0f;
  incident_spectrum_maxwellian(1.0f, std::nullopt, f1);
  incident_spectrum_maxwellian(2.0f, 300.0f, f2);
  // A exp(g) / lambda^4 with A = 127.0300586 and g = -h^2 / (2 m kT lambda^2).
  EXPECT_NEAR(f1, 127.0300586 * std::exp(-3.1643241), 1e-4);
  EXPECT_NEAR(f1, 5.36609f, 1e-4f);
  EXPECT_NEAR(f2, 3.59935f, 1e-4f);
  EXPECT_FLOAT_EQ(maxwell_int(1.0f), f1);
  // exp(-c / lambda^2) / lambda^4 peaks at lambda = sqrt(c / 2), c = -g(1).
  const float peak = std::sqrt(3.1643241f / 2.0f);
  EXPECT_GT(maxwell_int(peak), maxwell_int(peak * 0.95f));
  EXPECT_GT(maxwell_int(peak), maxwell_int(peak * 1.05f));

  std::array<float, 5> d{};
  const std::array<float, 4> p{0.1f, 0.2f, 0.5f, 0.01f};
  float fp = 0.0f;
  incident_spectrum_maxwellian(1.5f, std::nullopt, fp, &p, d);
  EXPECT_LT(d[1], 0.0f);  // more attenuation along p(1) lowers the flux
  EXPECT_EQ(fp, maxwell_int(1.5f, std::nullopt, &p));
  // The shape assumed without parameters leaves the flux as it is, so no
  // call depends on the shape of an earlier one.
  const std::array<float, 4> neutral{0.0f, 0.0f, 0.001f, 0.0f};
  for (const float l : {0.5f, 1.0f, 2.0f, 4.0f}) {
    maxwell_int(l, std::nullopt, &p);
    EXPECT_EQ(maxwell_int(l), maxwell_int(l, std::nullopt, &neutral)) << l;
  }
}

TEST(IntensityFactors, CorrectionRecordSizes) {
  intensity_corrections_type c;
  bool ok = false;
  allocate_corrections(3, c, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(c.nref, 3);
  EXPECT_EQ(c.lambda3, std::vector<float>(3, 0.0f));
  EXPECT_EQ(c.absorption, std::vector<float>(3, 1.0f));
  allocate_corrections(0, c, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(c.nref, 0);
  EXPECT_TRUE(c.flux.empty() && c.spare.empty());
}

TEST(IntensityFactors, DetectorEfficiency) {
  laue_diffractometer_type cyl;
  init_laue_instrm(cyl);
  laue_ref_type r;
  r.gamma = 20.0f;
  r.nu = 60.0f;  // obliquity 2
  float eff = 0.0f;
  std::array<float, 2> d{};
  const std::array<float, 2> mu{0.3f, 0.1f};
  efficiency("Li", 2.0f, cyl, r, mu, eff, d);
  EXPECT_NEAR(eff, 1.0f - std::exp(-(0.3f + 0.2f) * 2.0f), 1e-5f);
  EXPECT_NEAR(d[1], 2.0f * d[0], 1e-6f);
  // Gadolinium absorbs more at longer wavelengths (1/v law).
  EXPECT_GT(gd_cross_section(2.0f), gd_cross_section(1.0f));
  const std::array<float, 1> t{1.0f};
  float e1 = 0.0f, e2 = 0.0f;
  efficiency("Gd", 1.0f, cyl, r, t, e1);
  efficiency("Gd", 2.0f, cyl, r, t, e2);
  EXPECT_GT(e2, e1);
}

TEST(SpectrumFiles, TableReadAndInterpolated) {
  const std::string path = sim_test::scratch("spectrum_ok.dat");
  std::ofstream(path) << "comment line\n  Incident_Spectrum 3\n1.0 10.0\n2.0, 30.0\n3.0 20.0\n";
  init_err_laueint();
  inspectrum_histogram_type sp;
  read_incident_spectrum_file(path, sp);
  ASSERT_FALSE(err_laueint) << err_laueint_mess;
  ASSERT_TRUE(sp.read_lamb);
  EXPECT_EQ(sp.npts, 3);
  float f = 0.0f;
  spectrum_weights w;
  incident_spectrum_interpolate(1.25f, sp, f, &w);
  EXPECT_FLOAT_EQ(f, 15.0f);
  EXPECT_EQ(w.i1, 1);
  EXPECT_EQ(w.i2, 2);
  EXPECT_FLOAT_EQ(w.w1, 0.75f);
  incident_spectrum_interpolate(3.0f, sp, f);  // the last point belongs to the table
  EXPECT_FLOAT_EQ(f, 20.0f);
  incident_spectrum_interpolate(3.01f, sp, f);
  EXPECT_EQ(f, 0.0f);
  // Another table that fails to read leaves this one usable.
  inspectrum_histogram_type other;
  read_incident_spectrum_file(sim_test::scratch("no_such_spectrum.dat"), other);
  EXPECT_TRUE(err_laueint);
  incident_spectrum_interpolate(1.25f, sp, f);
  EXPECT_FLOAT_EQ(f, 15.0f);
}

TEST(SpectrumFiles, ReaderErrors) {
  struct row { const char* name; const char* text; const char* mess; };
  const row rows[] = {
      {"spectrum_one.dat", "incident_spectrum 1\n1.0 2.0\n", "Number of wavelengths for incident spectrum too low!"},
      {"spectrum_short.dat", "incident_spectrum 5\n1 1\n2 2\n3 3\n", "Error reading the incident spectrum at point #  4"},
      {"spectrum_bad.dat", "incident_spectrum 2\n1 1\nx y\n", "Error reading the incident spectrum at point #  2"},
  };
  for (const row& r : rows) {
    const std::string path = sim_test::scratch(r.name);
    std::ofstream(path) << r.text;
    init_err_laueint();
    inspectrum_histogram_type sp;
    read_incident_spectrum_file(path, sp);
    EXPECT_TRUE(err_laueint) << r.name;
    EXPECT_EQ(err_laueint_mess, r.mess) << r.name;
    EXPECT_FALSE(sp.read_lamb) << r.name;
  }
  init_err_laueint();
  inspectrum_histogram_type sp;
  read_incident_spectrum_file(sim_test::scratch("no_such_spectrum.dat"), sp);
  EXPECT_EQ(err_laueint_mess, (" The file: " + sim_test::scratch("no_such_spectrum.dat") + " doesn't exist!")
                                  .substr(0, err_laueint_mess_length));
  // No keyword: nothing read, no error.
  const std::string path = sim_test::scratch("spectrum_none.dat");
  std::ofstream(path) << "1 2\n";
  init_err_laueint();
  read_incident_spectrum_file(path, sp);
  EXPECT_FALSE(err_laueint);
  EXPECT_FALSE(sp.read_lamb);
}

TEST(SpectrumFiles, LineListBetweenGivenLines) {
  vorx::file_list_type list;
  list.lines = {"incident_spectrum 2", "0.5 1", "0.6 2", "x", "INCIDENT_SPECTRUM 2", "1.5 3", "1.6 4"};
  list.line_count = static_cast<int32_t>(list.lines.size());
  inspectrum_histogram_type sp;
  init_err_laueint();
  read_incident_spectrum_filelist(list, sp, 3);  // from line 4 on
  ASSERT_TRUE(sp.read_lamb);
  EXPECT_EQ(sp.lambda, (std::vector<float>{1.5f, 1.6f}));
  // The point lines run past the end of the list.
  list.lines.resize(6);
  list.line_count = 6;
  read_incident_spectrum_filelist(list, sp, 3);
  EXPECT_TRUE(err_laueint);
  EXPECT_FALSE(sp.read_lamb);
}

TEST(SpectrumFiles, ChebyshevSeries) {
  const std::string path = sim_test::scratch("cheb.dat");
  std::ofstream(path) << "x\nchebychev_lambda 3\n 0.5, 0.25\n 0.125\n";
  int32_t n = 0;
  std::vector<float> c;
  bool ok = false;
  read_chebychev_lambda(path, n, c, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(c, (std::vector<float>{0.5f, 0.25f, 0.125f}));
  float f = 0.0f;
  incident_spectrum_chebychev(2.0f, 1.0f, 4.0f, 2.0f, n, c, f);
  EXPECT_FLOAT_EQ(f, 1.0f + 1.0e-10f);  // unity at the reference wavelength
  float below = 0.0f, at_min = 0.0f;
  incident_spectrum_chebychev(0.5f, 1.0f, 4.0f, 2.0f, n, c, below);
  incident_spectrum_chebychev(1.0f, 1.0f, 4.0f, 2.0f, n, c, at_min);
  EXPECT_EQ(below, at_min);  // held at the end of the series outside the range
  std::ofstream(path) << "chebychev_lambda 1\n 0.5\n";
  read_chebychev_lambda(path, n, c, ok);
  EXPECT_FALSE(ok);
}

TEST(Absorption, SphereAndSeries) {
  float a = 0.0f, d0 = 1.0f, d1 = 1.0f;
  absorption_sphere(1.0f, 0.0f, 0.0f, 30.0f, a, &d0, &d1);
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(d0, 0.0f);
  // More absorption, less transmission; the derivative agrees with a
  // difference quotient.
  float a1 = 0.0f, a2 = 0.0f;
  absorption_sphere(2.0f, 0.2f, 0.1f, 40.0f, a1, &d0, &d1);
  absorption_sphere(2.0f, 0.2001f, 0.1f, 40.0f, a2);
  EXPECT_LT(a1, 1.0f);
  EXPECT_NEAR((a2 - a1) / 0.0001f, d0, 2e-2f);
  EXPECT_FLOAT_EQ(d1, 2.0f * d0);

  absorption_xrays_args g{1.0f, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  const std::array<float, 2> ca{1.0f, 1.0f}, cb{1.0f, 1.0f};
  absorption_xrays(g, 2, ca, cb, a);
  EXPECT_FLOAT_EQ(a, 1.0f);  // the reference point itself
}

TEST(IntegratedIntensities, DiscAroundTheSpot) {
  laue_diffractometer_type ld;
  init_laue_instrm(ld);
  ld.np_h = 21;
  ld.np_v = 11;
  ld.dim_h = 20.0f;
  ld.dim_v = 10.0f;
  ld.x_min = -10.0f;
  ld.x_max = 10.0f;
  ld.z_min = -5.0f;
  ld.z_max = 5.0f;  // 1 mm pixels, pixel (6, 11) at (0, 0)
  std::vector<int32_t> data(21 * 11, 3), bg(21 * 11, 1);
  laue_ref_list_type list;
  allocate_laue_ref_list(list, 1);
  list.reflection(1).x = 0.0f;
  list.reflection(1).z = 0.0f;
  integrated_intensities(ld, list, 3.0f, data, bg);  // radius 1.5 mm: 9 pixels
  EXPECT_FLOAT_EQ(list.reflection(1).int_obs, 9.0f * 2.0f);
}

}  // namespace
