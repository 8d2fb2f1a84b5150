// vorx/instruments/numor_listings.cpp: readable reports of numor records:
// the generic record and the powder and single-crystal records.
#include <cmath>

#include "vorx/instruments/numor_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

std::string trimmed(std::string_view s) { return std::string(trim_right(s)); }

std::string nearest_i8(float v) {
  return std::isfinite(v) && std::fabs(v) < 1.0e15f ? write_i(std::llround(v), 8) : std::string(8, '*');
}

const std::string long_rule = " " + std::string(75, '-');
const std::string short_rule = " " + std::string(38, '-');

void identity(std::optional<int32_t> u, std::string_view label, int32_t numor, std::string_view instrument) {
  put_line(u, long_rule);
  put_line(u, std::string(label) + write_i(numor, 6) + " of instrument " + trimmed(instrument));
  put_line(u, long_rule);
  put_line(u, " ");
}

void environment(std::optional<int32_t> u, const std::array<float, 5>& e, bool voltmeter) {
  put_line(u, "    Temp-SETPNT: " + write_f(e[0], 14, 3) + " Kelvin");
  put_line(u, "    Temp-REGUL.: " + write_f(e[1], 14, 3) + " Kelvin");
  put_line(u, "    Temp-SAMPLE: " + write_f(e[2], 14, 3) + " Kelvin");
  if (voltmeter) put_line(u, "      VOLTMETER: " + write_f(e[3], 14, 3));
  put_line(u, " Magnetic Field: " + write_f(e[4], 14, 3));
}

template <class Num>
void sizes(std::optional<int32_t> u, const Num& n) {
  put_line(u, " ");
  put_line(u, "  Calc. angl. type: " + write_i(n.angle_calc_type, 6));
  put_line(u, "  Principal  angle: " + write_i(n.principal_angle, 6));
  put_line(u, "  Number of frames: " + write_i(n.n_frames, 6));
  put_line(u, "  Number of angles: " + write_i(n.n_angles, 6));
  put_line(u, "  Number of pixels: " + write_i(n.nbdata, 6));
  put_line(u, " ");
  put_line(u, "  Profile with all counts in detector: ");
}

std::string three(const std::array<float, 3>& v) { return write_f(v[0], 8, 3) + write_f(v[1], 8, 3) + write_f(v[2], 8, 3); }

void orientation(std::optional<int32_t> u, const mat3f& ub) {
  put_line(u, " ");
  put_line(u, "       ORIENTATION MATRIX  UB");
  put_line(u, short_rule);
  put_line(u, " ");
  for (int r = 0; r < 3; ++r) put_line(u, "  " + write_f(ub(r, 0), 12, 7) + write_f(ub(r, 1), 12, 7) + write_f(ub(r, 2), 12, 7));
}

std::string scan_unit(const instrument_definition_type& instrm, const sxtal_numor_type& n) {
  return trim_right(n.scan_type) == "phi" ? std::string(" r.l.u.") : " " + fixed(instrm.angl_units, 4);
}

}  // namespace

void write_generic_numor(const generic_numor_type& num, std::optional<int32_t> u) {
  put_line(u, "#### Numor Information ####");
  put_line(u, "Numor: " + write_i(num.numor, 6, 6));
  put_line(u, fixed("Instrument: " + trimmed(num.instrument), 49) + "Date: " + trimmed(num.date));
  put_line(u, "Experimental Name: " + trimmed(num.experiment_name));
  put_line(u, " ");
  put_line(u, "#---- Sample Information ----#");
  for (std::size_t k = 0; k < num.sample_info.names.size() && k < num.sample_info.values.size(); ++k)
    put_line(u, trimmed(num.sample_info.names[k]) + ": " + trimmed(num.sample_info.values[k]));
  put_line(u, " ");
  const std::string instrument = trimmed(num.instrument);
  auto section = [&](const char* heading, const basic_numr_type& b, int d) {
    put_line(u, heading);
    for (std::size_t k = 0; k < b.names.size() && k < b.values.size(); ++k)
      if (!trim_both(b.names[k]).empty()) put_line(u, trimmed(b.names[k]) + ": " + write_g(b.values[k], 15, d));
    put_line(u, " ");
  };
  auto counts_name = [&](std::size_t k) { return k < num.counts_info.names.size() ? trimmed(num.counts_info.names[k]) : std::string(); };
  auto counts_value = [&](std::size_t k) {
    return k < num.counts_info.values.size() ? static_cast<float>(num.counts_info.values[k]) : 0.0f;
  };
  if (instrument == "P48") {
    section("#---- Diffractometer Optics and Reactor Parameters ----#", num.optics_reactor, 8);
    section("#---- Monochromator Motor Parameters ----#", num.mono_motors, 8);
    section("#---- Diffractometer Motor Parameters ----#", num.diff_motors, 8);
    section("#---- Detector and DAS Parameters ----#", num.detector_das, 8);
    section("#---- Data Acquisition Parameters ----#", num.acq_params, 8);
    section("#---- Sample Status ----#", num.sample_status, 8);
    put_line(u, "#---- Counts Information ----#");
    put_line(u, counts_name(0) + ": " + write_i(num.counts_info.n, 8));
    put_line(u, " ");
  } else if (instrument == "K7R") {
    put_line(u, "#---- Data Acquisition Flags ----#");
    for (std::size_t k = 0; k < num.acq_flags.names.size() && k < num.acq_flags.values.size(); ++k)
      if (!trim_both(num.acq_flags.names[k]).empty())
        put_line(u, trimmed(num.acq_flags.names[k]) + ": " + write_i(num.acq_flags.values[k], 6));
    put_line(u, " ");
    section("#---- Data Acquisition Parameters ----#", num.acq_params, 4);
    put_line(u, "#---- Counts Information ----#");
    put_line(u, counts_name(0) + ": " + write_g(counts_value(0), 15, 4));
    put_line(u, counts_name(1) + ": " + write_g(counts_value(1) / 60000.0f, 15, 4));
    put_line(u, counts_name(2) + ": " + write_g(counts_value(2) * 0.001f, 15, 4));
    put_line(u, " ");
  }
}

void write_headerinfo_powder_numor(const powder_numor_type& n, std::optional<int32_t> u) {
  identity(u, " ---  Header Information about the NUMOR: ", n.numor, n.instrument);
  put_line(u, "         HEADER: " + trimmed(n.header));
  put_line(u, "          TITLE: " + trimmed(n.title));
  put_line(u, "      INTRUMENT: " + trimmed(n.instrument));
  put_line(u, "      SCAN_TYPE: " + trimmed(n.scan_type));
  put_line(u, "     SCAN_START: " + write_f(n.scan[0], 14, 3));
  put_line(u, "     SCAN_STEP : " + write_f(n.scan[1], 14, 3));
  put_line(u, "      MONITOR: " + write_f(n.monitor, 14, 3));
  put_line(u, "    TIME(seg): " + write_f(n.time, 14, 3));
  environment(u, n.environment, false);
  put_line(u, " ");
}

void write_powder_numor(const powder_numor_type& n, std::optional<int32_t> u) {
  identity(u, " ---  Information about the NUMOR: ", n.numor, n.instrument);
  put_line(u, "         HEADER: " + fixed(n.header, 32));
  put_line(u, "          TITLE: " + fixed(n.title, 32));
  put_line(u, "      INTRUMENT: " + fixed(n.instrument, 12));
  put_line(u, "      SCAN_TYPE: " + fixed(n.scan_type, 8));
  const char* angle_labels[5] = {"      ANGLE_PHI: ", "      ANGLE_CHI: ", "    ANGLE_OMEGA: ", "    ANGLE_GAMMA: ",
                                 "      ANGLE_PSI: "};
  for (int k = 0; k < 5; ++k) put_line(u, angle_labels[k] + write_f(n.angles[static_cast<std::size_t>(k)], 14, 3));
  put_line(u, "     SCAN_START: " + write_f(n.scan[0], 14, 3));
  put_line(u, "     SCAN_STEP : " + write_f(n.scan[1], 14, 3));
  put_line(u, "     SCAN_WIDTH: " + write_f(n.scan[2], 14, 3));
  put_line(u, "      MONITOR: " + write_f(n.monitor, 14, 3));
  put_line(u, "    TIME(min): " + write_f(n.time, 14, 3));
  environment(u, n.environment, true);
  sizes(u, n);
  for (int32_t f = 1; f <= n.n_frames && f <= n.counts.cols; ++f) {
    std::string line;
    int on_line = 0;
    for (int32_t i = 1; i <= n.nbdata && i <= n.counts.rows; ++i) {
      line += nearest_i8(n.counts(i, f));
      if (++on_line == 10) {
        put_line(u, line);
        line.clear();
        on_line = 0;
      }
    }
    if (on_line) put_line(u, line);
  }
}

void write_headerinfo_sxtal_numor(const instrument_definition_type& instrm, const sxtal_numor_type& n, std::optional<int32_t> u) {
  identity(u, " ---  Information about the NUMOR: ", n.numor, n.instrument);
  put_line(u, "         HEADER: " + trimmed(n.header));
  put_line(u, "          TITLE: " + trimmed(n.title));
  put_line(u, "      INTRUMENT: " + trimmed(n.instrument));
  put_line(u, "      SCAN_TYPE: " + trimmed(n.scan_type));
  put_line(u, "      HKL(Min.): " + three(n.hkl_min));
  put_line(u, "      HKL(Max.): " + three(n.hkl_max));
  const std::string unit = scan_unit(instrm, n);
  put_line(u, "     SCAN_START: " + write_f(n.scan[0], 14, 3) + unit);
  put_line(u, "     SCAN_STEP : " + write_f(n.scan[1], 14, 3) + unit);
  put_line(u, "     SCAN_WIDTH: " + write_f(n.scan[2], 14, 3) + unit);
  environment(u, n.environment, true);
  orientation(u, n.ub);
  put_line(u, " ");
}

void write_sxtal_numor(const instrument_definition_type& instrm, const sxtal_numor_type& n, std::optional<int32_t> u) {
  identity(u, " ---  Information about the NUMOR: ", n.numor, n.instrument);
  put_line(u, "         HEADER: " + fixed(n.header, 32));
  put_line(u, "          TITLE: " + trimmed(n.title));
  put_line(u, "      INTRUMENT: " + fixed(n.instrument, 12));
  put_line(u, "      SCAN_TYPE: " + fixed(n.scan_type, 8));
  put_line(u, "  COUPLING_FACT: " + write_f(n.coupling_factor, 8, 3));
  put_line(u, "      HKL(Min.): " + three(n.hkl_min));
  put_line(u, "      HKL(Max.): " + three(n.hkl_max));
  put_line(u, "      DELTA-hkl: " + three(n.delta_hkl));
  const std::string angle_unit = " " + fixed(instrm.angl_units, 4);
  const char* angle_labels[5] = {"      ANGLE_PHI: ", "      ANGLE_CHI: ", "    ANGLE_OMEGA: ", "    ANGLE_GAMMA: ",
                                 "      ANGLE_PSI: "};
  for (int k = 0; k < 5; ++k) put_line(u, angle_labels[k] + write_f(n.angles[static_cast<std::size_t>(k)], 14, 3) + angle_unit);
  const std::string unit = scan_unit(instrm, n);
  put_line(u, "     SCAN_START: " + write_f(n.scan[0], 14, 3) + unit);
  put_line(u, "     SCAN_STEP : " + write_f(n.scan[1], 14, 3) + unit);
  put_line(u, "     SCAN_WIDTH: " + write_f(n.scan[2], 14, 3) + unit);
  put_line(u, "         PRESET: " + write_f(n.preset, 14, 3));
  environment(u, n.environment, true);
  orientation(u, n.ub);
  sizes(u, n);
  auto fv = [&](int32_t r, int32_t f) { return r <= n.frame_values.rows && f <= n.frame_values.cols ? n.frame_values(r, f) : 0.0f; };
  for (int32_t f = 1; f <= n.n_frames; ++f) {
    std::string line = write_f(fv(1, f), 12, 2) + write_f(fv(2, f), 12, 2) + write_f(fv(4, f), 12, 2) +
                       write_f(fv(5, f), 12, 2) + nearest_i8(fv(3, f));
    if (n.counts.allocated() && f <= n.counts.cols) {
      double sum = 0.0;
      for (int32_t i = 1; i <= n.counts.rows; ++i) sum += n.counts(i, f);
      line += nearest_i8(static_cast<float>(sum));
    }
    put_line(u, line);
  }
}

}  // namespace vorx
