// Integration of the current image at the calculated spots: one circle per
// spot of the image's map, the results kept as the image's peak list and in
// its visible reflections, and the integrated-intensity file of the image.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "laue/integration/spot_integration.hpp"
#include "laue/job/background_under_peaks.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "laue/simulation/spot_map.hpp"
#include "peaks/peak_search.hpp"
#include "peaks/progress_reporter.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

constexpr std::string_view rule = "       -------------------------------------------------------- ";
constexpr std::string_view integ_header =
    "   h   k   l  Integ-Intens     Sigma   2theta   d-spacing    Gamma      Nu      Lambda     X(mm)     Z(mm)"
    "    X(pix)    Z(Pix)   Mult  Nodal";
constexpr int32_t console_lines = 200;

void say(std::string_view line) { vorx::put_line(std::nullopt, line); }

int32_t nint_clamped(float v) {
  if (!(v > -1.0e9f)) return -1000000000;
  if (v > 1.0e9f) return 1000000000;
  return static_cast<int32_t>(std::lround(v));
}

bool current_image_ready(job_state& js) {
  return js.img_n >= 1 && js.img_n <= js.n_img && js.data2d.allocated() && js.mask2d.allocated() &&
         js.img_n <= js.data2d.nimg() && js.img_n <= js.mask2d.nimg() && js.img_n <= js.vref_list.size() &&
         js.img_n <= js.peak_list.size() && js.img_n <= js.file_im.size();
}

// The background handed to the integration: the stack's one, or none when
// it does not match the images (the integration then leaves the peak alone).
cimage_i32 background_view(job_state& js) {
  return js.background2d.allocated() ? js.background2d.plane(1) : cimage_i32();
}

// The observed intensity of a reflection from its integrated peak.
void take_peak(laue_ref_type& r, const peak_type& p) {
  r.int_obs = p.intensity < 0.0f ? 0.1f : p.intensity;
  r.sigma_obs = p.sigma;
}

// The pair of files of the image, and the console's word on them.
integrated_files write_files(job_state& js, const std::string& name, laue_ref_list_type& vis,
                             std::span<const uint32_t> flags, const laue_diffractometer_type* inst) {
  integrated_files w = write_integrated_reflections(js, name, vis, flags, inst);
  if (!w.list) say(" => The file " + name + " could not be written");
  else if (!w.flags) say(" => The file " + w.flags_file + " could not be written");
  else say("=> Done!");
  return w;
}

// The reflections of one spot: those on one pixel.
struct spot_group {
  int32_t row = 0, col = 0;
  int32_t owner = 0;             // the first order: the reflection the peak names
  std::vector<int32_t> members;  // reflection numbers, the owner among them
  uint32_t flags = 0;
  int32_t peak = -1;  // its entry in the integrated peaks
};

// Whether every reflection of the group is a harmonic of its owner (one row
// of reflections, one domain, no satellite among them).
bool one_row(const laue_ref_list_type& list, const spot_group& g) {
  const auto first = harmonic_row(list.reflection(g.owner));
  for (const int32_t m : g.members) {
    if (m == g.owner) continue;
    const auto row = harmonic_row(list.reflection(m));
    if (!first || !row || *row != *first) return false;
  }
  return true;
}

// A row of the integrated list that a reader must not take as a good
// measurement: the reflection whose line carries its intensity, its pixel,
// its flags, and whether it has lines in the list at all.
struct flagged_spot {
  int32_t shown = 0;
  float xp = 0.0f, zp = 0.0f;
  uint32_t flags = 0;
  bool listed = true;
};

std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The name without its extension. The extension comes from the base name:
// a dot in a directory of the path is none, and cutting there would write
// beside the directory.
std::string_view stem(std::string_view path) {
  const std::string_view name = vorx::trim_right(path);
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  const bool has_ext = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
  return has_ext ? name.substr(0, dot) : name;
}

// The file of the flagged spots of an integrated list: fixed columns, one
// line a spot, so that a reader of the list can set those lines aside.
vorx::file_write_status write_flagged_spots(const std::string& name, std::string_view list_name,
                                            const laue_ref_list_type& refl, std::span<const flagged_spot> spots) {
  vorx::whole_file_writer file = create_text_file(name);
  if (!file.is_open()) return file.status();
  const int32_t lun = file.unit();
  const auto put = [lun](std::string_view line) { vorx::write_record(lun, line); };
  put("  => Spots of " + std::string(base_name(list_name)) + " integrated with a flag, or not integrated: " +
      std::to_string(spots.size()) + (spots.size() == 1 ? " spot" : " spots"));
  put("  => h k l: the reflection whose line carries the spot's intensity; Listed no: the spot has no line");
  put("");
  put("   h   k   l    X(pix)    Z(Pix)  Listed  Causes");
  for (const flagged_spot& s : spots) {
    const laue_ref_type& r = refl.reflection(s.shown);
    const std::string causes = s.flags != 0 ? spot_flag_text(s.flags) : std::string("not-integrated");
    put(vorx::fmt("(3i4,2f10.2)", {nint_clamped(r.indices[0]), nint_clamped(r.indices[1]), nint_clamped(r.indices[2]),
                                   s.xp, s.zp}) +
        (s.listed ? "  yes     " : "  no      ") + causes);
  }
  return file.commit();
}

}  // namespace

std::string spot_flag_text(uint32_t flags) {
  static constexpr std::pair<uint32_t, const char*> words[] = {
      {spot_saturated, "saturated"}, {spot_edge, "edge"},           {spot_overlap, "overlap"},
      {spot_excluded, "excluded"},   {spot_off_image, "off-image"}, {spot_no_background, "no-background"}};
  std::string out;
  for (const auto& [bit, word] : words)
    if (flags & bit) {
      if (!out.empty()) out += ' ';
      out += word;
    }
  return out;
}

std::string integrated_file_name(std::string_view image_name) {
  return vorx::cut(std::string(stem(image_name)) + "_IntegInt.hkl", 256);
}

std::string flagged_spots_file_name(std::string_view list_name) { return std::string(stem(list_name)) + "_flags.txt"; }

spot_integration_result integrate_calculated_spots(const spot_integration_input& in, laue_ref_list_type& vis,
                                                   peak_list_type& pl) {
  spot_integration_result res;
  if (in.image.empty()) {
    res.outcome = stage_outcome::missing("No image: load or simulate the image to integrate");
    return res;
  }
  if (!in.instrument || vis.count < 1) {
    res.outcome = stage_outcome::missing("No calculated spots: compute the visible reflections of the image first");
    return res;
  }
  if (!in.spot_map.same_shape(in.image)) {
    res.outcome = stage_outcome::missing("No map of the calculated spots of the image's size");
    return res;
  }
  res.ran = true;
  const laue_diffractometer_type& inst = *in.instrument;
  const int32_t rows = in.spot_map.nrow, cols = in.spot_map.ncol;
  pl.clear();
  const int32_t* vm = in.spot_map.data;
  const auto n_marked =
      static_cast<int32_t>(std::count_if(vm, vm + in.spot_map.size(), [](int32_t v) { return v != 0; }));

  // The spots: the reflections gathered by pixel, in the order of the
  // image's rows (row by row, columns increasing).
  const std::vector<spot_pixel> at = spot_pixels(inst, vis, rows, cols);
  const auto n = static_cast<int32_t>(at.size());
  res.flags.assign(at.size(), 0);
  std::vector<int32_t> by_pixel;
  for (int32_t i = 1; i <= n; ++i) {
    if (at[static_cast<std::size_t>(i - 1)].on_image())
      by_pixel.push_back(i);
    else
      res.flags[static_cast<std::size_t>(i - 1)] = spot_off_image;
  }
  std::stable_sort(by_pixel.begin(), by_pixel.end(), [&](int32_t a, int32_t b) {
    const spot_pixel& p = at[static_cast<std::size_t>(a - 1)];
    const spot_pixel& q = at[static_cast<std::size_t>(b - 1)];
    return p.row != q.row ? p.row < q.row : p.col < q.col;
  });
  std::vector<spot_group> groups;
  for (const int32_t i : by_pixel) {
    const spot_pixel& p = at[static_cast<std::size_t>(i - 1)];
    if (groups.empty() || groups.back().row != p.row || groups.back().col != p.col)
      groups.push_back({p.row, p.col, i, {}, 0, -1});
    spot_group& g = groups.back();
    g.members.push_back(i);
    if (index_sum(vis.reflection(i)) < index_sum(vis.reflection(g.owner))) g.owner = i;
  }

  // What stands in each spot's way before it is integrated.
  static const excl_mask_type no_regions;
  const excl_mask_type& excl = in.excluded ? *in.excluded : no_regions;
  const bool have_excl = excl.exists && excl.rows == rows && excl.cols == cols;
  const auto excluded = [&](int32_t r, int32_t c) {
    return have_excl &&
           excl.v[static_cast<std::size_t>(r - 1) + static_cast<std::size_t>(rows) * static_cast<std::size_t>(c - 1)] != 0;
  };
  const int32_t radius = std::max(in.radius, 1);
  const int32_t reach = radius - 1;  // the disk's pixels lie within this of its centre
  const cimage_i32 image = in.image;
  const cimage_i32 background = in.background;
  const bool have_background = !background.empty() && background.same_shape(image);
  // Spots whose disks cross: a grid of cells as wide as two radii.
  const int64_t cell = 2 * static_cast<int64_t>(radius), width = cols / cell + 2;
  std::vector<std::pair<int64_t, int32_t>> cells;
  for (std::size_t g = 0; g < groups.size(); ++g)
    cells.push_back({(groups[g].row / cell) * width + groups[g].col / cell, static_cast<int32_t>(g)});
  std::sort(cells.begin(), cells.end());
  const auto crossed = [&](const spot_group& g) {
    const int64_t cr = g.row / cell, cc = g.col / cell;
    for (int64_t dr = -1; dr <= 1; ++dr)
      for (int64_t dc = -1; dc <= 1; ++dc) {
        const int64_t key = (cr + dr) * width + (cc + dc);
        auto it = std::lower_bound(cells.begin(), cells.end(), std::pair<int64_t, int32_t>{key, -1});
        for (; it != cells.end() && it->first == key; ++it) {
          const spot_group& o = groups[static_cast<std::size_t>(it->second)];
          if (&o == &g) continue;
          const int64_t d2 = int64_t{o.row - g.row} * (o.row - g.row) + int64_t{o.col - g.col} * (o.col - g.col);
          if (d2 < cell * cell) return true;
        }
      }
    return false;
  };
  std::vector<peak_type> peaks;
  for (spot_group& g : groups) {
    if (!have_background) g.flags |= spot_no_background;
    if (excluded(g.row, g.col)) g.flags |= spot_excluded;
    if (g.flags != 0) continue;
    if (g.row - reach < 1 || g.row + reach > rows || g.col - reach < 1 || g.col + reach > cols) g.flags |= spot_edge;
    if (!one_row(vis, g) || crossed(g)) g.flags |= spot_overlap;
    if (have_excl)
      for (int32_t c = std::max(g.col - reach, 1); c <= std::min(g.col + reach, cols) && !(g.flags & spot_excluded); ++c)
        for (int32_t r = std::max(g.row - reach, 1); r <= std::min(g.row + reach, rows); ++r)
          if ((c - g.col) * (c - g.col) + (r - g.row) * (r - g.row) < radius * radius && excluded(r, c)) {
            g.flags |= spot_excluded;
            break;
          }
    peak_type p;
    p.pos = {static_cast<float>(g.row), static_cast<float>(g.col)};
    p.ref_num = g.owner;
    g.peak = static_cast<int32_t>(peaks.size());
    peaks.push_back(p);
  }
  // Every spot in one pass over the image, with the spread of the
  // background it was made with when that is known.
  integration_options opt;
  if (in.recipe) opt.recipe = &*in.recipe;
  opt.full_scale = in.full_scale;
  if (!peaks.empty()) {
    if (in.progress_bar) {
      console_progress_bar bar;
      bar.prog_bar(1, rows, rows, "integrating");
    }
    if (in.work != nullptr)
      integrate_peaks(image, background, peaks, radius, in.edge, opt, *in.work);
    else
      integrate_peaks(image, background, peaks, radius, in.edge, opt);
    // Counts estimated at nothing still spread by about one count: no spot
    // integrated is written as 0 +- 0. A spot the integration refused (its
    // disk's background is partly its own counts) keeps its sigma of -1.
    for (peak_type& p : peaks)
      if (p.sigma >= 0.0f) p.sigma = std::max(p.sigma, 1.0f);
  }

  // The spots to their reflections, and the counts of what was flagged.
  for (spot_group& g : groups) {
    const peak_type* p = g.peak >= 0 ? &peaks[static_cast<std::size_t>(g.peak)] : nullptr;
    if (p && p->sigma < 0.0f) {
      g.flags |= spot_no_background;
      p = nullptr;
    }
    if (p && p->saturated) g.flags |= spot_saturated;
    for (const int32_t m : g.members) {
      laue_ref_type& r = vis.reflection(m);
      res.flags[static_cast<std::size_t>(m - 1)] = g.flags;
      if (p) {
        take_peak(r, *p);
      } else {
        r.int_obs = 0.0f;
        r.sigma_obs = -1.0f;
      }
    }
    ++res.spots;
    res.good += g.flags == 0;
    res.saturated += (g.flags & spot_saturated) != 0;
    res.edge += (g.flags & spot_edge) != 0;
    res.overlap += (g.flags & spot_overlap) != 0;
    res.excluded += (g.flags & spot_excluded) != 0;
    res.no_background += (g.flags & spot_no_background) != 0;
  }
  for (std::size_t i = 0; i < res.flags.size(); ++i)
    if (res.flags[i] & spot_off_image) {
      ++res.off_image;
      vis.reflection(static_cast<int32_t>(i + 1)).int_obs = 0.0f;
      vis.reflection(static_cast<int32_t>(i + 1)).sigma_obs = -1.0f;
    }

  // The peak list: the integrated spots, largest first, then default peaks
  // up to the count of marked pixels of the map.
  const auto k = static_cast<int32_t>(peaks.size());
  const int32_t total = std::max(n_marked, k);
  if (total >= 1) {
    pl.peak.assign(static_cast<std::size_t>(total), peak_type{});
    pl.n = total;
    std::copy(peaks.begin(), peaks.end(), pl.peak.begin());
    if (k >= 2) sort_peaklist(pl.peak, k);
  }
  if (res.spots > 0 && res.good == 0)
    res.outcome = stage_outcome::failure(!have_background
                                             ? "No background image of this image: no spot was integrated"
                                             : "No spot could be integrated without a flag");
  return res;
}

spot_integration_result integrate_circular_boundary(job_state& js, int32_t siz_circl_cut, int32_t edg_circl_cut,
                                                    integration_work* work) {
  say("=> Integrating Intensities");
  if (!current_image_ready(js)) return {};
  const int32_t img = js.img_n;
  const laue_diffractometer_type& inst = instrument_in_force(js, img);
  laue_ref_list_type& vis = js.vref_list(img);
  // The one map of the spots: the display draws the same.
  set_mask_hkl(js, inst, vis);
  spot_integration_input in;
  in.instrument = &inst;
  in.image = js.data2d.plane(img);
  in.background = background_view(js);
  in.spot_map = std::as_const(js.vref_mask).plane(1);
  in.excluded = &js.mask_excl;
  in.recipe = background_recipe_of(js, img);
  in.full_scale = detector_full_scale(js, img);
  in.radius = siz_circl_cut;
  in.edge = edg_circl_cut;
  in.progress_bar = true;
  in.work = work;
  spot_integration_result res = integrate_calculated_spots(in, vis, js.peak_list(img));
  // Without the calculated spots there is nothing to write: the caller says why.
  if (res.outcome.status == stage_status::missing_input) {
    say(" => " + res.outcome.message);
    return res;
  }
  res.file = integrated_file_name(js.file_im(img));
  res.flags_file = flagged_spots_file_name(res.file);
  // No spot good: a list of flagged or missing intensities would read as
  // a measurement, so the earlier files stay as they were.
  if (res.outcome.status == stage_status::failed) {
    say(" => " + res.outcome.message + ": " + res.file + " is not written");
    return res;
  }
  const integrated_files w = write_files(js, res.file, vis, res.flags, &inst);
  res.written = w.list;
  res.flags_written = w.flags;
  res.list_status = w.list_status;
  res.flags_status = w.flags_status;
  return res;
}

void integrate_circular_boundary_old(job_state& js, int32_t siz_circl_cut, int32_t edg_circl_cut) {
  if (!current_image_ready(js)) return;
  const int32_t img = js.img_n;
  const cimage_i32 image = js.data2d.plane(img);
  const cmask_i8 mask = js.mask2d.plane(img);
  const cimage_i32 background = background_view(js);
  laue_ref_list_type& vis = js.vref_list(img);
  const laue_diffractometer_type& inst = instrument_in_force(js, img);
  for (int32_t i = 1; i <= vis.count; ++i) {
    laue_ref_type& r = vis.reflection(i);
    peak_type p;
    float px = 0.0f, pz = 0.0f;
    mil_to_pix(inst, r.x, r.z, px, pz);
    p.pos = {pz, px};
    integrated_intensity(image, mask, background, p, siz_circl_cut, edg_circl_cut);
    take_peak(r, p);
  }
  write_files(js, integrated_file_name(js.file_im(img)), vis, {}, nullptr);
}

integrated_files write_integrated_reflections(job_state& js, std::string_view filename, laue_ref_list_type& refl,
                                              std::span<const uint32_t> flags,
                                              const laue_diffractometer_type* instrument) {
  // The positions in pixels, and the harmonics counted, on the instrument
  // that placed the spots.
  const laue_diffractometer_type& inst = instrument ? *instrument : instrument_in_force(js, js.img_n);
  integrated_files out;
  const std::string name(vorx::trim_right(filename));
  out.flags_file = flagged_spots_file_name(name);
  vorx::whole_file_writer file = create_text_file(name);
  if (!file.is_open()) {
    out.list_status = file.status();
    return out;
  }
  const int32_t lun = file.unit();
  const auto put = [lun](std::string_view line) { vorx::write_record(lun, line); };
  const auto both = [&](std::string_view line) {
    put(line);
    say(line);
  };
  both(rule);
  both("       ------- Integrated Reflection List from Tessaryne ------ ");
  both(rule);
  put("");
  put("  => The list of visible reflections (Status=0) is output with integrated intensity");
  say("  => The list of the first 200 visible reflections is output in the screen");

  const int32_t n = std::max(std::min(refl.count, static_cast<int32_t>(refl.reflections.size())), 0);
  std::vector<int32_t> order(static_cast<std::size_t>(n));
  for (int32_t k = 0; k < n; ++k) order[static_cast<std::size_t>(k)] = k + 1;
  if (n >= 2) {
    std::vector<float> tth(static_cast<std::size_t>(n));
    for (int32_t k = 1; k <= n; ++k) tth[static_cast<std::size_t>(k - 1)] = refl.reflection(k).two_theta;
    vorx::sort_r(tth, n, order);
  }
  for (int t = 0; t < 2; ++t) put("");
  put(integ_header);
  for (int t = 0; t < 2; ++t) say("");
  say(integ_header);

  const auto line = [&](const laue_ref_type& r, float obs, float sigma, float xp, float zp) {
    const std::string text = vorx::fmt(
        "(3i4,2f12.1,5f10.4,4f10.2,2i6)",
        {nint_clamped(r.indices[0]), nint_clamped(r.indices[1]), nint_clamped(r.indices[2]), obs, sigma, r.two_theta,
         r.d_spacing, r.gamma, r.nu, r.lambda, r.x, r.z, xp, zp, r.multiplicity, r.nodal_index});
    put(text);
    if (++out.lines <= console_lines) say(text);
  };
  // Harmonics share a direction, not just a 2theta: mirror images of a row
  // lie at its 2theta too, and a group taken as the next M lines of the
  // 2theta order would mix the two spots.
  std::vector<flagged_spot> flagged;
  for (const std::vector<int32_t>& row : harmonic_rows(refl, order)) {
    laue_ref_type& first = refl.reflection(row.front());
    float xp = 0.0f, zp = 0.0f;
    mil_to_pix(inst, first.x, first.z, xp, zp);
    uint32_t f = 0;
    for (const int32_t m : row) {
      laue_mult(inst, js.spg, refl.reflection(m));
      if (static_cast<std::size_t>(m) <= flags.size()) f |= flags[static_cast<std::size_t>(m - 1)];
    }
    const laue_ref_type& carrier = refl.reflection(row.back());
    const bool measured = carrier.sigma_obs >= 0.0f;  // NaN is no measurement either
    if (f != 0 || !measured) flagged.push_back({row.back(), xp, zp, f, measured});
    if (!measured) continue;
    for (std::size_t t = 0; t + 1 < row.size(); ++t) line(refl.reflection(row[t]), -1.0f, 0.1f, xp, zp);
    line(carrier, carrier.int_obs, carrier.sigma_obs, xp, zp);
  }
  // Buffered lines count as written only once they are out; the list of
  // the integration before stays unless this one is whole.
  out.list_status = file.commit();
  out.list = out.list_status.ok();
  out.flagged = static_cast<int32_t>(flagged.size());
  out.left_out = static_cast<int32_t>(
      std::count_if(flagged.begin(), flagged.end(), [](const flagged_spot& s) { return !s.listed; }));
  out.flags_status = write_flagged_spots(out.flags_file, name, refl, flagged);
  out.flags = out.flags_status.ok();
  return out;
}

void mask_trt_f_calculated_pos(job_state& js, float xmin, float ymin, float xmax, float ymax,
                               image_view<const int32_t> /*image*/, int32_t radius, image_view<int8_t> mask) {
  const int32_t nr = mask.nrow, nc = mask.ncol;
  if (mask.empty()) return;
  const int32_t c1 = std::max(nint_clamped(xmin), 1), c2 = std::min(nint_clamped(xmax), nc);
  const int32_t r1 = std::max(nint_clamped(ymin), 1), r2 = std::min(nint_clamped(ymax), nr);
  if (c1 > c2 || r1 > r2) return;
  for (int32_t c = c1; c <= c2; ++c) std::fill(mask.col(c) + (r1 - 1), mask.col(c) + r2, int8_t{0});
  // The spots of the map the integration reads (excluded pixels hold -1).
  if (!js.vref_mask.allocated()) return;
  const int32_t hr = std::min(r2, js.vref_mask.nrow()), hc = std::min(c2, js.vref_mask.ncol());
  const int64_t rad2 = int64_t{radius} * radius;
  for (int32_t c = c1; c <= hc; ++c) {
    for (int32_t r = r1; r <= hr; ++r) {
      if (js.vref_mask(r, c) <= 0) continue;
      mask(r, c) = mask_peak;
      const int32_t ra = std::max(r - radius, 1), rb = std::min(r + radius, nr);
      const int32_t ca = std::max(c - radius, 1), cb = std::min(c + radius, nc);
      for (int32_t cc = ca; cc <= cb; ++cc) {
        int8_t* col = mask.col(cc);
        const int64_t dc = cc - c;
        for (int32_t rr = ra; rr <= rb; ++rr) {
          const int64_t dr = rr - r;
          if (col[rr - 1] == mask_none && dc * dc + dr * dr < rad2) col[rr - 1] = mask_disk;
        }
      }
    }
  }
}

}  // namespace tessaryne
