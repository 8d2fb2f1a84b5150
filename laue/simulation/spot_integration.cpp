// Integration of the current image at the calculated spots: one circle per
// spot marked in hkl_mask, the results kept as the image's peak list and in
// its visible reflections, and the integrated-intensity file of the image.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "peaks/peak_search.hpp"
#include "peaks/progress_reporter.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

constexpr std::string_view rule = "       -------------------------------------------------------- ";
// The headings stand over the fields of the format in write_integrated_reflections, so the two
// have to be changed together.
constexpr std::string_view integ_header =
    "   h   k   l  Integ-Intens     Sigma   2theta   d-spacing    Gamma      Nu      Lambda     X(mm)     Z(mm)"
    "    X(pix)    Z(Pix)   Mult  Nodal";
// Counts positions in the sorted list, so each harmonic of a spot uses up one line.
constexpr int32_t console_lines = 200;

void say(std::string_view line) { vorx::put_line(std::nullopt, line); }

// Rounds to the nearest integer and keeps huge values within int32_t. NaN fails the first
// comparison and comes out as -1000000000.
int32_t nint_clamped(float v) {
  if (!(v > -1.0e9f)) return -1000000000;
  if (v > 1.0e9f) return 1000000000;
  return static_cast<int32_t>(std::lround(v));
}

// img_n counts from 1 and indexes the image stack, the mask stack and three per-image lists, so it
// has to fit them all before a plane or list is fetched. The background is not required here.
bool current_image_ready(job_state& js) {
  return js.img_n >= 1 && js.img_n <= js.n_img && js.data2d.allocated() && js.mask2d.allocated() &&
         js.img_n <= js.data2d.nimg() && js.img_n <= js.mask2d.nimg() && js.img_n <= js.vref_list.size() &&
         js.img_n <= js.peak_list.size() && js.img_n <= js.file_im.size();
}

// The background handed to the integration: the stack's one, or none when
// it does not match the images (the integration then leaves the peak alone).
cimage_i32 background_view(job_state& js) {
  // Plane 1 serves every image, whatever its number.
  return js.background2d.allocated() ? js.background2d.plane(1) : cimage_i32();
}

// The observed intensity of a reflection from its integrated peak.
void take_peak(laue_ref_type& r, const peak_type& p) {
  // A negative integral is stored as 0.1. In the listing, -1.0 marks harmonics whose intensity is
  // carried by another line, so a stored value cannot be mistaken for that mark.
  r.int_obs = p.intensity < 0.0f ? 0.1f : p.intensity;
  r.sigma_obs = p.sigma;
}

// Must run after the intensities are stored in the visible list, since the file is written from
// that list and not from the peaks.
void finish(job_state& js, int32_t img) {
  write_integrated_reflections(js, integrated_file_name(js.file_im(img)), js.vref_list(img));
  say("=> Done!");
}

}  // namespace

// "run/img.01.tif" becomes "run/img.01_IntegInt.hkl", and "run.1/img" becomes
// "run.1/img_IntegInt.hkl".
std::string integrated_file_name(std::string_view image_name) {
  // The stem comes from the base name: a dot in a directory of the path is
  // no extension, and cutting there would write beside the directory.
  const std::string_view name = vorx::trim_right(image_name);
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  const bool has_ext = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
  return vorx::cut(std::string(has_ext ? name.substr(0, dot) : name) + "_IntegInt.hkl", 256);
}

// Spot positions come from hkl_mask and reflection numbers from vref_mask, so both maps have to
// describe the same spots. The intensities go first into the peak list and from there into the
// visible reflections.
void integrate_circular_boundary(job_state& js, int32_t siz_circl_cut, int32_t edg_circl_cut) {
  say("=> Integrating Intensities");
  if (!current_image_ready(js)) return;
  const int32_t img = js.img_n;
  const laue_diffractometer_type& inst = instrument_in_force(js, img);
  // Fills vref_mask with the number of the reflection owning each pixel, 0 where there is none and
  // -1 on excluded pixels. It has to precede the count and the lookup of ref_num below.
  set_mask_hkl(js, inst, js.vref_list(img));
  peak_list_type& pl = js.peak_list(img);
  pl.clear();
  const int32_t* vm = js.vref_mask.data();
  const std::size_t npix = js.vref_mask.size();
  // Nonzero takes in the -1 of excluded pixels as well as reflection numbers.
  const auto n_marked = static_cast<int32_t>(std::count_if(vm, vm + npix, [](int32_t v) { return v != 0; }));
  if (n_marked >= 1) {
    pl.peak.assign(static_cast<std::size_t>(n_marked), peak_type{});
    pl.n = n_marked;
  }

  // The spots in the order of the image's rows (row by row, columns
  // increasing), gathered by one pass down the columns as the image lies in
  // memory; the numbering of the peaks follows that order.
  const int32_t rows = js.vref_mask.nrow(), cols = js.vref_mask.ncol();
  std::vector<std::pair<int32_t, int32_t>> spots;  // (row, column)
  // An hkl_mask of another size than vref_mask yields no spots, as its pixels would not
  // correspond.
  if (js.hkl_mask.allocated() && js.hkl_mask.nrow() == rows && js.hkl_mask.ncol() == cols) {
    for (int32_t j = 1; j <= cols; ++j) {
      const int32_t* col = js.hkl_mask.data() + static_cast<std::size_t>(rows) * static_cast<std::size_t>(j - 1);
      for (int32_t i = 1; i <= rows; ++i)
        if (col[i - 1] != 0) spots.emplace_back(i, j);
    }
  }
  // Stability keeps the columns increasing within a row: (5,2), (3,4), (5,7), (3,9) become (3,4),
  // (3,9), (5,2), (5,7).
  std::stable_sort(spots.begin(), spots.end(), [](const auto& p, const auto& q) { return p.first < q.first; });

  const cimage_i32 image = js.data2d.plane(img);
  const cmask_i8 mask = js.mask2d.plane(img);
  const cimage_i32 background = background_view(js);
  int32_t k = 0;
  // Runs through the spots once over all rows and never steps back, which works only because they
  // are sorted by row.
  std::size_t next = 0;
  console_progress_bar bar;
  for (int32_t i = 1; i <= rows; ++i) {
    bar.prog_bar(1, i, rows, "integrating");
    for (; next < spots.size() && spots[next].first == i; ++next) {
      // More marked spots than visible-reflection pixels: the list holds no
      // more peaks, and none is written past it.
      if (k >= pl.n) continue;
      peak_type& p = pl.peak[static_cast<std::size_t>(k++)];
      const int32_t j = spots[next].second;
      p.pos = {static_cast<float>(i), static_cast<float>(j)};
      // May be 0 or -1 when the marked pixel has no reflection or is excluded. Such a peak is
      // still integrated, but the copy at the end passes it over.
      p.ref_num = js.vref_mask(i, j);
      integrated_intensity(image, mask, background, p, siz_circl_cut, edg_circl_cut);
    }
  }
  // Reordering is harmless to the assignment below, which goes by ref_num and not by place in the
  // list.
  if (k >= 2) sort_peaklist(pl.peak, k);

  laue_ref_list_type& vis = js.vref_list(img);
  // Where harmonics share a pixel, only the one owning it in vref_mask receives the intensity; the
  // others keep what they had.
  for (const peak_type& p : pl.peak)
    if (p.ref_num > 0 && p.ref_num <= vis.count) take_peak(vis.reflection(p.ref_num), p);
  finish(js, img);
}

// Works straight from the visible list instead of the pixel maps: each reflection is integrated at
// its own unrounded position, harmonics one by one, and the image's peak list is left alone.
void integrate_circular_boundary_old(job_state& js, int32_t siz_circl_cut, int32_t edg_circl_cut) {
  if (!current_image_ready(js)) return;
  const int32_t img = js.img_n;
  const cimage_i32 image = js.data2d.plane(img);
  const cmask_i8 mask = js.mask2d.plane(img);
  const cimage_i32 background = background_view(js);
  laue_ref_list_type& vis = js.vref_list(img);
  for (int32_t i = 1; i <= vis.count; ++i) {
    laue_ref_type& r = vis.reflection(i);
    peak_type p;
    float px = 0.0f, pz = 0.0f;
    mil_to_pix(js.lauediff, r.x, r.z, px, pz);
    // Row first, then column, the order integrate_circular_boundary uses too, hence pz before px.
    p.pos = {pz, px};
    integrated_intensity(image, mask, background, p, siz_circl_cut, edg_circl_cut);
    take_peak(r, p);
  }
  finish(js, img);
}

void write_integrated_reflections(job_state& js, std::string_view filename, laue_ref_list_type& refl) {
  const std::string name(vorx::trim_right(filename));
  const int32_t lun = create_text_file(name);
  // Without a file the console listing is dropped too.
  if (lun < 0) return;
  vorx::unit_guard close_file(lun);
  const auto both = [lun](std::string_view line) {
    vorx::write_record(lun, line);
    say(line);
  };
  both(rule);
  both("       ------- Integrated Reflection List from Tessaryne ------ ");
  both(rule);
  vorx::write_record(lun, "");
  vorx::write_record(lun, "  => The list of visible reflections (Status=0) is output with integrated intensity");
  say("  => The list of the first 200 visible reflections is output in the screen");

  const int32_t n = std::max(refl.count, 0);
  std::vector<int32_t> order(static_cast<std::size_t>(n));
  // Holds reflection numbers from 1, and is already the right order for a list of one, which skips
  // the sort by two_theta.
  for (int32_t k = 0; k < n; ++k) order[static_cast<std::size_t>(k)] = k + 1;
  if (n >= 2) {
    std::vector<float> tth(static_cast<std::size_t>(n));
    for (int32_t k = 1; k <= n; ++k) tth[static_cast<std::size_t>(k - 1)] = refl.reflection(k).two_theta;
    vorx::sort_r(tth, n, order);
  }
  for (int t = 0; t < 2; ++t) vorx::write_record(lun, "");
  vorx::write_record(lun, integ_header);
  for (int t = 0; t < 2; ++t) say("");
  say(integ_header);

  // s is the position in the sorted list and decides only whether the line is echoed to the
  // console; the file receives every line.
  const auto line = [&](int32_t s, const laue_ref_type& r, float obs, float sigma, float xp, float zp) {
    const std::string text = vorx::fmt(
        "(3i4,2f12.1,5f10.4,4f10.2,2i6)",
        {nint_clamped(r.indices[0]), nint_clamped(r.indices[1]), nint_clamped(r.indices[2]), obs, sigma, r.two_theta,
         r.d_spacing, r.gamma, r.nu, r.lambda, r.x, r.z, xp, zp, r.multiplicity, r.nodal_index});
    vorx::write_record(lun, text);
    if (s <= console_lines) say(text);
  };
  int32_t s = 1;
  while (s <= n) {
    laue_ref_type& first = refl.reflection(order[static_cast<std::size_t>(s - 1)]);
    // Called before multiplicity is read, because the grouping below rests on that value.
    laue_mult(js.lauediff, js.spg, first);
    float xp = 0.0f, zp = 0.0f;
    mil_to_pix(js.lauediff, first.x, first.z, xp, zp);
    const int32_t m = first.multiplicity;
    if (m < 2) {
      line(s, first, first.int_obs, first.sigma_obs, xp, zp);
      ++s;
      continue;
    }
    // The harmonics of one spot: the last carries the spot's intensity. A
    // group that would reach past the list ends with the list.
    const int32_t last = std::min(s + m - 1, n);
    for (int32_t t = s; t <= last; ++t) {
      laue_ref_type& r = refl.reflection(order[static_cast<std::size_t>(t - 1)]);
      laue_mult(js.lauediff, js.spg, r);
      if (t < last)
        line(t, r, -1.0f, 0.1f, xp, zp);
      else
        line(t, r, r.int_obs, r.sigma_obs, xp, zp);
    }
    s = last + 1;
  }
}

void mask_trt_f_calculated_pos(job_state& js, float xmin, float ymin, float xmax, float ymax,
                               image_view<const int32_t> /*image*/, int32_t radius, image_view<int8_t> mask) {
  const int32_t nr = mask.nrow, nc = mask.ncol;
  if (mask.empty()) return;
  // The limits are inclusive pixel numbers from 1, x for columns and y for rows. A NaN upper limit
  // becomes hugely negative and so leaves an empty rectangle.
  const int32_t c1 = std::max(nint_clamped(xmin), 1), c2 = std::min(nint_clamped(xmax), nc);
  const int32_t r1 = std::max(nint_clamped(ymin), 1), r2 = std::min(nint_clamped(ymax), nr);
  if (c1 > c2 || r1 > r2) return;
  // The old marks in the rectangle go first, so they disappear even when there is no hkl_mask to
  // draw new ones from.
  for (int32_t c = c1; c <= c2; ++c) std::fill(mask.col(c) + (r1 - 1), mask.col(c) + r2, int8_t{0});
  if (!js.hkl_mask.allocated()) return;
  const int32_t hr = std::min(r2, js.hkl_mask.nrow()), hc = std::min(c2, js.hkl_mask.ncol());
  const int64_t rad2 = int64_t{radius} * radius;
  for (int32_t c = c1; c <= hc; ++c) {
    for (int32_t r = r1; r <= hr; ++r) {
      if (js.hkl_mask(r, c) == 0) continue;
      // Set unconditionally, so a spot inside a neighbour's disk still shows as a peak. Disks fill
      // only unmarked pixels, which keeps peaks intact in whatever order the spots come.
      mask(r, c) = mask_peak;
      // Clipped to the image and not to the rectangle, so the disk of a spot near the border may
      // reach outside it.
      const int32_t ra = std::max(r - radius, 1), rb = std::min(r + radius, nr);
      const int32_t ca = std::max(c - radius, 1), cb = std::min(c + radius, nc);
      for (int32_t cc = ca; cc <= cb; ++cc) {
        int8_t* col = mask.col(cc);
        const int64_t dc = cc - c;
        for (int32_t rr = ra; rr <= rb; ++rr) {
          const int64_t dr = rr - r;
          // The comparison is strict: with radius 3, the offset (2, 2) gives 8 < 9 and is marked,
          // while (3, 0) gives 9 and is not.
          if (col[rr - 1] == mask_none && dc * dc + dr * dr < rad2) col[rr - 1] = mask_disk;
        }
      }
    }
  }
}

}  // namespace tessaryne
