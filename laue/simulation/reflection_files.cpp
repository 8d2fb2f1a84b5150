// Reflection list files (every excited reflection with its status, the
// visible ones, or the visible ones with their intensity model), the
// incident-spectrum template beside the intensity list, and the calculated
// detector image with its header.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "images/series/hbinary_images.hpp"
#include "laue/simulation/spot_intensity.hpp"
#include "images/binary_images.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

// Turns the job's reflection list into fixed-width text and, on request, into a calculated image
// on disk. write_reflection_file drives the rest: it may recalculate js.ref_lst, then fixes the
// writing order, writes one record per reflection, and goes on to the spectrum and the image only
// with opt.intensity. It changes the job on the way, through mrub, the entries of ref_lst and
// calcimage_file. set_calcimage_header prepares js.calcimage_header, whose title later decides
// between the plain binary format and the one with a header.
constexpr std::string_view rule = "       -------------------------------------------------------- ";
constexpr std::string_view status_header =
    "   h   k   l   Intensity    2theta  d-spacing    Gamma      Nu      Lambda      X         Z     Status    Mult"
    "   Nodal Domain";
constexpr std::string_view intensity_header =
    "   h   k   l   2theta   d-spacing   Lambda   Flux(L)     Gamma      Nu         X         Z    Mult     Int-Obs"
    "        Int-Calc   Lorentz  Efficiency  Absorption   Domain";
constexpr std::string_view spectrum_first_line =
    "Incident_Spectrum     ####    <--- Put here the number of (Lambda, Flux(Lambda)) points below";

// yyyy:mm:dd  hh:mm:ss of the local clock.
std::string date_and_time() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char buf[80];
  // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
  std::snprintf(buf, sizeof buf, "%04d:%02d:%02d  %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return buf;
}

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN fails the comparison and
// gives 0, as do magnitudes from 1e9 up, which keeps the cast inside int32_t.
int32_t nint_index(float v) {
  if (!(std::fabs(v) < 1.0e9f)) return 0;
  return static_cast<int32_t>(std::lround(v));
}

// The index that orders the reflections by the chosen key.
std::vector<int32_t> writing_order(const laue_ref_list_type& list, bool visible, bool intensity) {
  const int32_t n = list.count;
  std::vector<int32_t> order(static_cast<std::size_t>(std::max(n, 0)));
  std::iota(order.begin(), order.end(), 1);
  // Reflection numbers start at 1. The full list keeps the order of ref_lst; only a visible list
  // of two or more is sorted.
  if (!visible || n < 2) return order;
  std::vector<float> key(order.size());
  // Intensity lists are keyed on wavelength, which brings equal wavelengths together; the thinning
  // of the spectrum points relies on that.
  for (int32_t k = 1; k <= n; ++k)
    key[static_cast<std::size_t>(k - 1)] = intensity ? list.reflection(k).lambda : list.reflection(k).two_theta;
  vorx::sort_r(key, n, order);
  return order;
}

// Factor k of one array of the corrections record, or otherwise beyond it.
float correction(const intensity_corrections_type& corr, const vorx::shared_vector<float>& v, int32_t k,
                 float otherwise) {
  // k is the reflection's number in ref_lst, not its row in the sorted output. Both nref and the
  // array's own size are checked because they are stored separately.
  return k >= 1 && k <= corr.nref && static_cast<std::size_t>(k) <= v.size() ? v[static_cast<std::size_t>(k - 1)]
                                                                             : otherwise;
}

// The calculated counts as 4-byte integers, truncated toward zero.
void fill_counts(const laue_image_array<float>& calc, pixel_array<int32_t>& out) {
  out.allocate(calc.nrow, calc.ncol);
  int32_t* p = out.data();
  const std::size_t n = std::min(out.size(), calc.pixels.size());
  constexpr float top = 2147483520.0f;  // the largest float below 2^31
  for (std::size_t k = 0; k < n; ++k) {
    const float v = calc.pixels[k];
    // The range is tested before the cast, since converting a float outside int32_t is undefined.
    // NaN fails both comparisons and then v == v, so it becomes 0; 1234.9 becomes 1234 and -0.7
    // becomes 0.
    p[k] = v >= top ? std::numeric_limits<int32_t>::max() : v <= -top ? std::numeric_limits<int32_t>::min()
                                                                     : static_cast<int32_t>(v == v ? v : 0.0f);
  }
}

}  // namespace

// A blank name gets a default, and without a header the trimmed name is kept as it is. With a
// header the last extension is replaced: "run/img.01" gives "run/img.hbin", while "run.1/img"
// gives "run.1/img.hbin" because its dot lies before the slash.
std::string calculated_image_file(std::string_view name, bool with_header) {
  std::string n(vorx::trim_right(name));
  // An empty name makes the search return npos; the minimum turns that into 0, a position erase
  // accepts.
  const std::size_t lead = std::min(n.find_first_not_of(' '), n.size());
  n.erase(0, lead);
  if (n.empty()) return with_header ? "laue_image.hbin" : "laue_image.img";
  if (!with_header) return n;
  // The extension belongs to the base name: a dot in a directory is none.
  const std::size_t slash = n.rfind('/');
  const std::size_t dot = n.rfind('.');
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  // The test is case-sensitive and looks at the start only: "a.hbin2" is kept, "a.HBIN" becomes
  // "a.hbin".
  if (has_ext && std::string_view(n).substr(dot).starts_with(".hbin")) return n;
  return (has_ext ? n.substr(0, dot) : n) + ".hbin";
}

reflection_file_result write_reflection_file(job_state& js, const reflection_file_options& opt) {
  reflection_file_result res;
  const laue_diffractometer_type& inst = opt.instrument ? *opt.instrument : js.lauediff;
  // Released before anything can fail, so an early return does not leave the caller with the image
  // of a previous call.
  if (opt.calc_image && opt.calc_image->allocated()) opt.calc_image->release();
  if (!opt.intensity) {
    recalc_options ro;
    ro.ub = js.mrub;
    ro.all_reflections = !opt.visible;
    ro.instrument = &inst;
    recalc_reflection_list(js, 0.0f, 0.0f, 0.0f, ro);
  }
  if (opt.setting) {
    // The orientation goes into the job rather than a local, so js.mrub stays at this setting
    // after the call.
    js.mrub = in_laboratory(js.current_ub, *opt.setting);
    recalc_options ro;
    ro.ub = js.mrub;
    ro.instrument = &inst;
    recalc_reflection_list(js, 0.0f, 0.0f, 0.0f, ro);
  }
  const std::string name = opt.file ? std::string(vorx::trim_right(*opt.file)) : std::string("Reflections_File.hkl");
  res.list_file = name;
  vorx::whole_file_writer list = create_text_file(name);
  if (!list.is_open()) {
    res.list_status = list.status();
    return res;
  }
  const int32_t lun = list.unit();
  const auto out = [lun](std::string_view line) { vorx::write_record(lun, line); };
  // Buffered lines count as written only once they are out; an older list
  // stays unless the new one is whole.
  const auto close_the_list = [&] {
    res.list_status = list.commit();
    res.list_written = res.list_status.ok();
  };

  out(rule);
  out("       --------- Reflection List from Vantorel   -------- ");
  out(rule);
  out("");
  if (opt.visible) {
    out("  => The list of visible reflections (Status=0) is output");
  } else {
    out("  => The full list of excited reflections is output");
    out("      WARNING: Only the values of reflections with Status=0 are meaningful");
    out("      Status=0 reflection on the detector at the current orientation");
    out("      Status=1 reflection Outside Nu-limits");
    out("      Status=2 reflection Outside Gamma-limits");
    out("      Status=3 reflection Outside detector area");
  }
  // Taken after the recalculations above, since numbers from an earlier state of ref_lst could
  // name other entries or none.
  const std::vector<int32_t> order = writing_order(js.ref_lst, opt.visible, opt.visible && opt.intensity);
  out(date_and_time() + "   File: " + std::string(vorx::trim_right(js.kxl_file)));
  out("");

  if (!opt.intensity) {
    out(status_header);
    for (const int32_t k : order) {
      // A reference to the list's own entry: what laue_mult changes stays in the job, and it must
      // run before the record that prints r.multiplicity.
      laue_ref_type& r = js.ref_lst.reflection(k);
      laue_mult(inst, js.spg, r);
      // Values, format and status_header must change together. The seven f10.4 fields run from
      // two_theta to z, and the record is 12 + 12 + 70 + 24 + 6 = 124 characters wide.
      out(vorx::fmt("(3i4,f12.1,7f10.4,3i8,i6)",
                    {nint_index(r.indices[0]), nint_index(r.indices[1]), nint_index(r.indices[2]), r.int_obs,
                     r.two_theta, r.d_spacing, r.gamma, r.nu, r.lambda, r.x, r.z, r.status, r.multiplicity,
                     r.nodal_index, r.domain}));
    }
    close_the_list();
    return res;
  }

  {
    vorx::whole_file_writer spectrum = create_text_file("incident_spectrum.dat");
    const int32_t spectrum_unit = spectrum.unit();
    // A spectrum file that did not open does not stop the list: its records are skipped and its
    // status is reported separately.
    if (spectrum_unit > 0) vorx::write_record(spectrum_unit, spectrum_first_line);
    out(intensity_header);
    float last = 0.0f;
    for (const int32_t k : order) {
      laue_ref_type& r = js.ref_lst.reflection(k);
      laue_mult(inst, js.spg, r);
      const float flux = correction(js.icorr, js.icorr.flux, k, 1.0f);
      out(vorx::fmt("(3i4,4f10.4,4f10.2,i6,2f14.3,3f10.4,i6)",
                    {nint_index(r.indices[0]), nint_index(r.indices[1]), nint_index(r.indices[2]), r.two_theta,
                     r.d_spacing, r.lambda, flux, r.gamma, r.nu, r.x, r.z, r.multiplicity, r.int_obs, r.int_calc,
                     correction(js.icorr, js.icorr.lorentz, k, 1.0f),
                     correction(js.icorr, js.icorr.efficiency, k, 1.0f),
                     correction(js.icorr, js.icorr.absorption, k, 1.0f), r.domain}));
      // Thins the points to steps above 0.001. Wavelengths 1.0000, 1.0004 and 1.0012 give points
      // at the first and third: last moves only when a point is taken, so small steps add up. A
      // wavelength below last is passed over, hence the need for rising order.
      if (r.lambda - last > 0.001f) {
        if (spectrum_unit > 0) vorx::write_record(spectrum_unit, vorx::fmt("(2f14.5)", {r.lambda, flux}));
        last = r.lambda;
      }
    }
    res.spectrum_status = spectrum.commit();
  }

  // Committed before the image is calculated, so a failure there does not cost the list.
  close_the_list();

  if (!opt.calc || !opt.setting) return res;
  laue_image_array<float> calc;
  calc_laue_image(inst, js.ref_lst, *opt.setting, opt.sample ? *opt.sample : js.sample, calc);
  if (!opt.calc_image) return res;
  fill_counts(calc, *opt.calc_image);
  // A view into the caller's array, not a copy; that array must stay unchanged until the image is
  // written.
  const std::span<const int32_t> pixels(opt.calc_image->data(), opt.calc_image->size());
  const bool with_header = vorx::len_trim(js.calcimage_header.title) != 0;
  // The same flag picks the extension and the writer, so name and format agree. The completed name
  // is kept in the job.
  js.calcimage_file = calculated_image_file(js.calcimage_file, with_header);
  res.image_file = js.calcimage_file;
  if (!with_header) {
    res.image_status = write_binary_image(js.calcimage_file, calc.nrow, calc.ncol, pixels);
  } else {
    // The header tells the spindle the image was made at.
    header_type header = js.calcimage_header;
    // header is a copy, so the job's own header keeps its motor values.
    if (header.n_motors >= 1 && !header.motor_values.empty()) header.motor_values[0] = opt.setting->spindle;
    bool complete = false;
    res.image_status = write_laue_hbin_file(js.calcimage_file, header, pixels, complete);
  }
  // A 16-bit image with counts above 65535 is written, saturated: it is there.
  res.image_written = res.image_status.ok();
  return res;
}

// Any option but 1 leaves the header as init_header made it; option 1 fills it from the sample,
// the orientation and the instrument.
void set_calcimage_header(job_state& js, const laue_sample_type& smp, int32_t option) {
  init_header(js.calcimage_header);
  if (option != 1) return;
  const std::array<float, 4> motors{js.spindle_value, 0.0f, 0.0f, 0.0f};
  const std::array<float, 5> environment{300.0f, 300.0f, 300.0f, 0.0f, 0.0f};
  std::string shape = vorx::l_case(smp.shape);
  const std::size_t lead = std::min(shape.find_first_not_of(' '), shape.size());
  // Leading blanks move to the end, so the length stays and the word starts at the first
  // character: "  SPHERE" becomes "sphere  " and passes the six-character test. For a blank shape
  // lead is the whole length, which substr still accepts.
  shape = shape.substr(lead) + std::string(lead, ' ');
  const bool sphere = vorx::fixed(shape, 6) == "sphere";
  const auto numbers = [](std::initializer_list<float> v) {
    std::string s;
    for (float x : v) s += vorx::write_f(x, 10, 5);
    return s;
  };
  // Each UB comment below holds a column, not a row: (:,2) lists ub(0,1), ub(1,1), ub(2,1), the
  // indices in code starting at 0.
  const vorx::mat3f& ub = js.current_ub.m;
  std::vector<std::string> comments{
      sphere ? " Spherical sample of diameter (mm):            " + numbers({smp.size[0]})
             : " Dimensions of the sample along x,y,z (mm):    " + numbers({smp.size[0], smp.size[1], smp.size[2]}),
      " Rotation angles to put sample at zero-motors: " + numbers({smp.angles[0], smp.angles[1], smp.angles[2]}),
      " Mosaic (eta) along H,K and L:                 " + numbers({smp.mosaic[0], smp.mosaic[1], smp.mosaic[2]}),
      " Orientation UB-matrix(:,1):                   " + numbers({ub(0, 0), ub(1, 0), ub(2, 0)}),
      " Orientation UB-matrix(:,2):                   " + numbers({ub(0, 1), ub(1, 1), ub(2, 1)}),
      " Orientation UB-matrix(:,3):                   " + numbers({ub(0, 2), ub(1, 2), ub(2, 2)}),
      " Horizontal divergence (degrees):              " + numbers({smp.divergence[0]}),
      " Vertical   divergence (degrees):              " + numbers({smp.divergence[1]}),
  };
  for (std::string& c : comments) c = vorx::cut(c, 132);
  bool ok = false;
  laue_header_texts texts;
  // texts only views the local vector, so comments must not be resized or go out of scope before
  // make_laue_header returns.
  texts.comments = std::span<const std::string>(comments);
  texts.title = "Calculated image from TESSARYNE program";
  make_laue_header(js.lauediff, motors, environment, js.calcimage_header, ok, texts);
}

}  // namespace tessaryne
