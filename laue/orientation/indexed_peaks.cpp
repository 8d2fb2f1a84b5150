// laue/orientation/indexed_peaks.cpp: the observed peaks of an image
// indexed by the visible reflections of its orientation, the two peak files
// the refinement and the job files read back, and the peak mask rebuilt from
// a peak list.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "laue/geometry/laue_spots.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

namespace {

// Matches observed peaks to the visible reflections of an orientation and writes the outcome to
// two text files per image. Each peak becomes a laue_ref_type through peak_to_spot,
// index_observed_peaks gives it the indices of the nearest spot within the tolerance, and the
// writers divide the peaks between the files by laue_status_non_indexed.
// index_and_write_peak_files runs that whole chain, while index_peaks only indexes and explains an
// empty result. peak_set_setting_of takes back the fields that write_indexed_peak_set puts on its
// SPINDLE line, so the two must change together.
void say(std::string_view line) { vorx::put_line(std::nullopt, line); }

int32_t nint(float v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

std::string indexed_peaks_file_name(std::string_view image_name) { return vorx::file_stem(image_name) + "_peaks.inf"; }
std::string unindexed_peaks_file_name(std::string_view image_name) {
  return vorx::file_stem(image_name) + "_unindexed_peaks.inf";
}

void peak_to_spot(const laue_diffractometer_type& ldiff, const peak_type& p, laue_ref_type& o,
                  const detector_distortion& distortion) {
  // pos holds the row first and the column second, so the two are swapped here; set_mask_peak_list
  // reads them in the same sense.
  ideal_spot_at_pixel(ldiff, distortion, p.pos[1], p.pos[0], o);
  o.int_obs = p.intensity;
  o.sigma_obs = p.sigma;
}

laue_ref_list_type spots_of_peaks(const laue_diffractometer_type& ldiff, const peak_list_type& peaks, int32_t count,
                                  const detector_distortion& distortion) {
  int32_t n = std::min<int32_t>(peaks.n, static_cast<int32_t>(peaks.peak.size()));
  if (count > 0) n = std::min(n, count);
  laue_ref_list_type spots;
  spots.reflections.resize(static_cast<std::size_t>(std::max(n, 0)));
  for (int32_t i = 0; i < n; ++i) {
    laue_ref_type& r = spots.reflections[static_cast<std::size_t>(i)];
    init_laue_ref(r);
    peak_to_spot(ldiff, peaks.peak[static_cast<std::size_t>(i)], r, distortion);
  }
  spots.count = std::max(n, 0);
  return spots;
}

// Both checks come before any work, so the peaks keep their earlier ref_num values when there is
// nothing to match. When no peak is in reach the outcome is a failure, but obs is filled and the
// ref_num values are reset to -1.
indexing_result index_peaks(const laue_diffractometer_type& ldiff, const laue_ref_list_type& visible, float tol,
                            peak_list_type& peaks) {
  indexing_result r;
  if (visible.count < 1) {
    r.outcome = stage_outcome::missing("No visible reflections: compute them for the orientation first");
    return r;
  }
  if (peaks.n < 1) {
    r.outcome = stage_outcome::missing("No peaks to index: search the image for peaks first");
    return r;
  }
  r.indexed = index_observed_peaks(ldiff, visible, tol, peaks, r.obs, r.rms);
  if (r.indexed == 0)
    r.outcome = stage_outcome::failure("No peak lies within " + std::string(vorx::trim_both(vorx::write_f(tol, 8, 2))) +
                                       " mm of a visible reflection");
  return r;
}

// Takes each peak by itself, so two peaks may get the same reflection. ref_num is a 1-based place
// in visible, or -1, and holds only as long as that list is not changed; obs follows the order of
// peaks.
int32_t index_observed_peaks(const laue_diffractometer_type& ldiff, const laue_ref_list_type& visible, float tol,
                             peak_list_type& peaks, laue_ref_list_type& obs, float& rms) {
  const int32_t n = std::min<int32_t>(peaks.n, static_cast<int32_t>(peaks.peak.size()));
  allocate_laue_ref_list(obs, n);
  const int32_t nv = std::min<int32_t>(visible.count, static_cast<int32_t>(visible.reflections.size()));
  int32_t nind = 0;
  double sumsq = 0.0;
  const float tol2 = tol * tol;
  for (int32_t i = 1; i <= n; ++i) {
    peak_type& p = peaks.peak[static_cast<std::size_t>(i - 1)];
    laue_ref_type& o = obs.reflection(i);
    peak_to_spot(ldiff, p, o);
    p.ref_num = -1;
    int32_t best = 0;
    float best_d2 = tol2;
    // The nearest visible spot; among harmonics on one spot the first listed.
    for (int32_t j = 1; j <= nv; ++j) {
      const laue_ref_type& v = visible.reflection(j);
      if (v.status != laue_status_on_detector) continue;
      const float d2 = (v.x - o.x) * (v.x - o.x) + (v.z - o.z) * (v.z - o.z);
      // An equal distance is let in only while nothing is found, which makes the tolerance itself
      // a hit: with tol 0.5 a spot at exactly 0.5 mm has d2 = 0.25 and is taken, and a second one
      // at 0.25 does not replace it.
      if (d2 < best_d2 || (best == 0 && d2 <= best_d2)) {
        best = j;
        best_d2 = d2;
      }
    }
    if (best == 0) {
      o.indices = vorx::vec3f{};
      o.status = laue_status_non_indexed;
      continue;
    }
    o.indices = visible.reflection(best).indices;
    p.ref_num = best;
    ++nind;
    sumsq += best_d2;
  }
  // The mean runs over the indexed peaks only, and with none the result is 0 instead of a division
  // by zero.
  rms = nind > 0 ? static_cast<float>(std::sqrt(sumsq / nind)) : 0.0f;
  return nind;
}

namespace {

// The fields after the RMS of a SPINDLE line, in the order written.
constexpr const char* setting_keys[3] = {"CHI", "PHI", "SPINDLE_OFFSET"};

// Writes a line and keeps the first failure.
struct checked_lines {
  int32_t unit;
  int status = 0;
  void put(std::string_view line) {
    // Later lines are still tried after a failure; the status kept is the first that is not zero.
    const int st = vorx::write_record(unit, line);
    if (status == 0) status = st;
  }
};

}  // namespace

// Finds CHI, PHI and SPINDLE_OFFSET behind the first colon, in whatever order they stand. A
// missing colon, key or number leaves the value at 0, which fits the writer: it omits the three
// when all are zero.
peak_set_setting peak_set_setting_of(float spindle_motor, std::string_view line) {
  peak_set_setting at;
  const std::size_t colon = line.find(':');
  std::array<float, 3> v{0.0f, 0.0f, 0.0f};
  if (colon != std::string_view::npos) {
    const std::string after(line.substr(colon + 1));
    for (int k = 0; k < 3; ++k) {
      // Whole words only: "PHI" is no part of "SPINDLE_OFFSET" but the
      // search must not take one key for the end of another.
      const std::string key = setting_keys[k];
      std::size_t at_key = 0;
      while ((at_key = after.find(key, at_key)) != std::string::npos) {
        const bool starts = at_key == 0 || after[at_key - 1] == ' ';
        const std::size_t past = at_key + key.size();
        if (starts && (past >= after.size() || after[past] == ' ')) break;
        // Moves past a hit inside a longer word, so the search makes progress: in "XCHI 5 CHI 10"
        // the hit at index 1 is refused, the one at index 7 is taken and the value is 10.
        at_key = past;
      }
      if (at_key == std::string::npos) continue;
      char* end = nullptr;
      const std::string rest = after.substr(at_key + key.size());
      const float x = std::strtof(rest.c_str(), &end);
      // strtof leaves end at the start when it finds no number, and it accepts "nan" and "inf",
      // which isfinite turns away.
      if (end != rest.c_str() && std::isfinite(x)) v[static_cast<std::size_t>(k)] = x;
    }
  }
  at.spindle_offset = v[2];
  at.motors = {spindle_motor, v[0], v[1]};
  return at;
}

bool write_indexed_peak_set(int32_t unit, std::string_view name, const peak_set_setting& at,
                            const laue_ref_list_type& obs, float rms) {
  const int32_t n = std::min<int32_t>(obs.count, static_cast<int32_t>(obs.reflections.size()));
  int32_t nind = 0;
  // Counted with the same test that picks the lines below, so the number on the SPINDLE line
  // equals the reflections listed after it.
  for (int32_t i = 1; i <= n; ++i) nind += obs.reflection(i).status != laue_status_non_indexed;
  checked_lines out{unit};
  out.put("NEW DATA SET :    " + std::string(name));
  std::string spindle_line =
      vorx::fmt("(a,f10.4,i6,a,f8.4)", {"SPINDLE ", at.motors.spindle, nind, "  reflections, initial RMS: ", rms});
  // The layout readers know ends with the RMS; the rest of the setting
  // follows only where it is not the goniometer zero.
  if (at.motors.chi != 0.0f || at.motors.phi != 0.0f || at.spindle_offset != 0.0f)
    spindle_line += vorx::fmt("(2x,a,f10.4,2x,a,f10.4,2x,a,f10.4)", {setting_keys[0], at.motors.chi, setting_keys[1],
                                                                     at.motors.phi, setting_keys[2], at.spindle_offset});
  out.put(spindle_line);
  for (int32_t i = 1; i <= n; ++i) {
    const laue_ref_type& o = obs.reflection(i);
    if (o.status == laue_status_non_indexed) continue;
    out.put(vorx::fmt("(2f11.4,3x,3i5,f14.0)",
                      {o.x, o.z, nint(o.indices[0]), nint(o.indices[1]), nint(o.indices[2]), o.int_obs}));
  }
  return out.status == 0;
}

bool write_unindexed_peak_set(int32_t unit, std::string_view name, const laue_ref_list_type& obs) {
  const int32_t n = std::min<int32_t>(obs.count, static_cast<int32_t>(obs.reflections.size()));
  checked_lines out{unit};
  out.put("  UNINDEXED PEAKS OF IMAGE: " + std::string(name));
  int32_t nu = 0;
  for (int32_t i = 1; i <= n; ++i) {
    const laue_ref_type& o = obs.reflection(i);
    // nu numbers the unindexed peaks from 1 and is not their place in obs. With none, the set
    // still gets its heading and a total of 0.
    if (o.status == laue_status_non_indexed) out.put(vorx::fmt("(i6,2f11.4,f14.0)", {++nu, o.x, o.z, o.int_obs}));
  }
  out.put(vorx::fmt("(a,i6)", {"  TOTAL NUMBER OF UNINDEXED PEAKS: ", nu}));
  return out.status == 0;
}

bool write_indexed_peak_files(std::string_view image_name, const peak_set_setting& at, const laue_ref_list_type& obs,
                              float rms, float tol, std::string* failure) {
  const std::string name(vorx::trim_right(image_name));
  const int32_t n = std::min<int32_t>(obs.count, static_cast<int32_t>(obs.reflections.size()));
  int32_t nind = 0;
  for (int32_t i = 1; i <= n; ++i) nind += obs.reflection(i).status != laue_status_non_indexed;

  const std::string indexed_name = indexed_peaks_file_name(name), unindexed_name = unindexed_peaks_file_name(name);
  const auto failed = [&](const vorx::file_write_status& st) {
    const std::string text = st.message();
    say("=> " + text);
    if (failure) *failure = text;
    return false;
  };
  // Each file replaces the one of the indexing before only when whole.
  vorx::whole_file_writer ip = create_text_file(indexed_name);
  if (!ip.is_open()) return failed(ip.status());
  // Both files are opened before a line is written, so a second name that cannot be opened ends
  // the call with neither committed.
  vorx::whole_file_writer up = create_text_file(unindexed_name);
  if (!up.is_open()) return failed(up.status());
  checked_lines in_ip{ip.unit()};
  // A file that announces a set must hold one: with nothing indexed the
  // file says so, and an earlier indexing's sets are not left behind.
  in_ip.put(nind == 0 ? "NUMBER OF DATA SETS:  0" : "NUMBER OF DATA SETS:  1");
  if (nind == 0)
    say(vorx::fmt("(a,f8.3,a)",
                  {"=> No reflection has been indexed with the given tolerance: ", tol, " ... increase the tolerance!"}));
  else
    write_indexed_peak_set(ip.unit(), name, at, obs, rms);
  write_unindexed_peak_set(up.unit(), name, obs);
  // The units keep their first failed write: the commit reports it.
  if (const vorx::file_write_status st = ip.commit(); !st.ok()) return failed(st);
  if (const vorx::file_write_status st = up.commit(); !st.ok()) return failed(st);
  return true;
}

int32_t index_and_write_peak_files(const laue_diffractometer_type& ldiff, float tol, const laue_ref_list_type& visible,
                                   peak_list_type& peaks, std::string_view image_name, const peak_set_setting& at,
                                   laue_ref_list_type& obs, const laue_diffractometer_type& base, std::string* failure) {
  // Four peaks or fewer are turned down before anything is touched. The other -1, from a failed
  // write, comes after peaks and obs were updated; 0 means that the files were written with
  // nothing indexed.
  if (std::min<int32_t>(peaks.n, static_cast<int32_t>(peaks.peak.size())) <= 4) return -1;
  float rms = 0.0f;
  const int32_t nind = index_observed_peaks(ldiff, visible, tol, peaks, obs, rms);
  // obs stays in the millimetres of ldiff for the caller; this copy is moved to those of base by
  // way of the pixel. When origin, size and pixel counts are equal, n is 0 and the positions are
  // spared the rounding of that round trip.
  laue_ref_list_type in_file = obs;
  const bool same_origin = ldiff.xo == base.xo && ldiff.zo == base.zo && ldiff.dim_h == base.dim_h &&
                           ldiff.dim_v == base.dim_v && ldiff.np_h == base.np_h && ldiff.np_v == base.np_v;
  const int32_t n = same_origin ? 0 : std::min<int32_t>(in_file.count, static_cast<int32_t>(in_file.reflections.size()));
  for (int32_t i = 1; i <= n; ++i) {
    laue_ref_type& o = in_file.reflection(i);
    float px = 0.0f, pz = 0.0f;
    mil_to_pix(ldiff, o.x, o.z, px, pz);
    pix_to_mil(base, px, pz, o.x, o.z);
  }
  if (!write_indexed_peak_files(image_name, at, in_file, rms, tol, failure)) return -1;
  return nind;
}

void set_mask_peak_list(const laue_diffractometer_type& /*ldiff*/, const peak_list_type& peaks, mask_i8 mask) {
  if (mask.empty()) return;
  // Cleared even when the list holds no peaks, so the marks of an earlier list do not stay.
  std::fill(mask.data, mask.data + mask.size(), mask_none);
  const int32_t n = std::min<int32_t>(peaks.n, static_cast<int32_t>(peaks.peak.size()));
  for (int32_t i = 0; i < n; ++i) {
    const peak_type& p = peaks.peak[static_cast<std::size_t>(i)];
    // A position off the image (or not a number) marks nothing.
    if (!(p.pos[0] >= 0.5f && p.pos[0] < static_cast<float>(mask.nrow) + 0.5f && p.pos[1] >= 0.5f &&
          p.pos[1] < static_cast<float>(mask.ncol) + 0.5f))
      continue;
    // The range tested above is what rounds to a pixel of the image: with 100 rows, 0.5 gives 1
    // and 100.49 gives 100, while 100.5 would give 101. The test has to come first, as lround has
    // no defined result for a value that is not a number.
    const int32_t z = nint(p.pos[0]), x = nint(p.pos[1]);
    if (mask.inside(z, x)) mask.at(z, x) = p.satellite ? mask_satellite : mask_peak;
  }
}

}  // namespace tessaryne
