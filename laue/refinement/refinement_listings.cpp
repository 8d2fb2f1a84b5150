// laue/refinement/refinement_listings.cpp: what the refined model predicts,
// written down: the reflections each peak set puts on the detector (one file
// per set, by 2theta) and the observed-calculated listing of the log.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "laue/job/instrument_in_force.hpp"
#include "laue/refinement/refinement_model.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne::refinement_model {

// Rebuilds the list of candidate reflections from the cell and space group and reserves room in
// st.ref_list for the spots. It computes no spot position: calc_visible_reflections_list does that
// from st.hkl, so this has to run first, and again whenever the cell or d_min changes.
void generate_reflections(refinement_state& st, const laue_diffractometer_type& ldiff) {
  vorx::reflection_list_type& hkl = st.hkl;
  const vorx::cell_type& cell = st.cell;
  const vorx::space_group_type& spg = st.spg;
  // Without a resolution there is no sphere to generate within.
  if (!(ldiff.d_min > 0.0f)) {
    // Both lists are replaced, so no reflections of an earlier cell or limit stay behind. The
    // negated test above also sends a NaN d_min here.
    hkl = vorx::reflection_list_type();
    allocate_laue_ref_list(st.ref_list, 0);
    return;
  }
  // The generator's limit is sin(theta)/lambda = 1/(2d), not 1/d: a d_min of 0.8 gives 0.625.
  const float smax = 1.0f / (2.0f * ldiff.d_min);
  int32_t num = 0;
  vorx::hkl_gen_limits limits;
  limits.ord = vorx::vec3i{{3, 2, 1}};
  vorx::hkl_gen_sxtal_list(cell, spg, 0.0f, smax, num, hkl, limits);
  const double v = cell.volume, lmin = ldiff.lambda_min, lmax = ldiff.lambda_max, dmin = ldiff.d_min;
  // Centring leaves only one in c lattice points present. The floor of 1 keeps a count of zero
  // from dividing the estimates below.
  const double c = std::max(spg.centring_count, 1);
  double estimate;
  // Below 2 d_min the resolution sphere cuts off the longest wavelength's Ewald sphere too, and
  // the formula in 1/d_min^4 applies: a volume of 1000, wavelengths 0.8 to 2.8 and d_min 2 give
  // pi/4 * 1000 * 2 / 16, about 98 spots. Otherwise the volume between the two Ewald spheres is
  // counted, never taken above the number of reflections generated.
  if (lmax < 2.0 * dmin)
    estimate = std::numbers::pi / 4.0 * v * (lmax - lmin) / c / (dmin * dmin * dmin * dmin);
  else
    estimate = std::min<double>(
        hkl.nref, 4.0 * std::numbers::pi / 3.0 * v * (1.0 / (lmin * lmin * lmin) - 1.0 / (lmax * lmax * lmax)) / c);
  // The estimate only reserves room: the list grows when more spots fall on
  // the detector than it foresaw.
  const int32_t n = std::isfinite(estimate) ? static_cast<int32_t>(std::clamp(estimate, 0.0, 1.0e7)) : 0;
  // A negative estimate, as from lambda_max below lambda_min, has become 0, and the cap of 1e7
  // keeps the cast within int32_t. A NaN or infinite one is replaced by 0 before it could be cast.
  allocate_laue_ref_list(st.ref_list, n);
}

// Goes through st.hkl and keeps the reflections that land on the detector in st.ref_list. No
// goniometer setting is passed in, so ub must already be turned by the one wanted. Entries are
// stored in the order of st.hkl; sorting is left to write_visible_reflections.
void calc_visible_reflections_list(refinement_state& st, const instrument_record& js, const laue_diffractometer_type& ldiff,
                                   const vorx::mat3f& ub) {
  const vorx::reflection_list_type& hkl = st.hkl;
  laue_ref_list_type& ref_list = st.ref_list;
  laue_ref_type ref;
  init_laue_ref(ref);
  // Only the count is reset; the storage is reused. Entries at or past count are left over from
  // earlier calls and must not be read, so loops have to run to count and not to
  // reflections.size().
  ref_list.count = 0;
  if (hkl.nref <= 0) return;
  const laue_spot_setup setup(ldiff);
  const detector_distortion distortion = distortion_in_force(js);
  for (int32_t i = 1; i <= hkl.nref; ++i) {
    const vorx::vec3i& h = hkl.reflection(i).h;
    ref.indices = {{static_cast<float>(h[0]), static_cast<float>(h[1]), static_cast<float>(h[2])}};
    calc_laue_spot_xz_angles(setup, ref, ub);
    if (ref.status != laue_status_on_detector) continue;
    // The status was decided on the undistorted position and is not tested again after the shift,
    // so a spot near the edge keeps its place in the list.
    if (distortion.in_force) {
      std::array<float, 2> pos{ref.x, ref.z};
      distort_position(ldiff, distortion, pos);
      ref.x = pos[0];
      ref.z = pos[1];
    }
    // count never exceeds the vector's size: slots are overwritten while there are any, and once
    // count equals the size, push_back grows both together.
    if (static_cast<std::size_t>(ref_list.count) >= ref_list.reflections.size())
      ref_list.reflections.push_back(ref);
    else
      ref_list.reflections[static_cast<std::size_t>(ref_list.count)] = ref;
    ++ref_list.count;
  }
}

// Prints what calc_visible_reflections_list left in st.ref_list. The setting `at` is only printed,
// so the caller must pass the one that the list's UB was made with.
void write_visible_reflections(refinement_state& st, int32_t u, const laue_diffractometer_type& ldiff,
                               const goniometer_setting& at) {
  laue_ref_list_type& ref_list = st.ref_list;
  vorx::put_line(u, "       ---------------------------------------------------- ");
  vorx::put_line(u, "       --------- Reflection List from Torvelle --------- ");
  vorx::put_line(u, "       ---------------------------------------------------- ");
  vorx::put_line(u, "");
  vorx::put_line(u, "  => The list of visible reflections (Status=0) is output");
  std::string angles = "     The corrected spindle angle for the image is: " + vorx::write_f(at.spindle, 8, 3);
  // The other goniometer angles follow on the line only where they act.
  if (at.chi != 0.0f || at.phi != 0.0f)
    angles += "   Chi: " + vorx::write_f(at.chi, 8, 3) + "   Phi: " + vorx::write_f(at.phi, 8, 3);
  vorx::put_line(u, angles);
  vorx::put_line(u, "     The X,Z positions in mm and pixels are corrected for distortions ");
  vorx::put_line(u, "     Lambda_Min: " + vorx::write_f(ldiff.lambda_min, 8, 5));
  vorx::put_line(u, "     Lambda_Max: " + vorx::write_f(ldiff.lambda_max, 8, 5));
  vorx::put_line(u, "     D_Min     : " + vorx::write_f(ldiff.d_min, 8, 5));
  vorx::put_line(u, "     Number of reflections in the image: " + vorx::write_i(ref_list.count, 6));
  vorx::put_line(u, "");
  vorx::put_line(u,
                 "   h   k   l   2theta   d-spacing    Gamma     Nu       Lambda    X(mm)     Z(mm)     X(pix)    "
                 "Z(pix)   Mult   Nodal-index");
  const int32_t n = ref_list.count;
  std::vector<float> tth(static_cast<std::size_t>(n));
  std::vector<int32_t> order(static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    tth[static_cast<std::size_t>(i)] = ref_list.reflections[static_cast<std::size_t>(i)].two_theta;
  // Only the index list is sorted; the entries keep their places. The indices go unchanged to
  // ref_list.reflection() below, so the two must count from the same base, unlike the 0-based
  // access to reflections above.
  if (n > 0) vorx::sort_r(tth, n, order);
  std::string row;
  for (int32_t i = 0; i < n; ++i) {
    // A reference, not a copy: what laue_mult writes to the entry stays in st.ref_list, and it has
    // to be called before the row prints the multiplicity and nodal index.
    laue_ref_type& r = ref_list.reflection(order[static_cast<std::size_t>(i)]);
    laue_mult(ldiff, st.spg, r);
    float px, pz;
    mil_to_pix(ldiff, r.x, r.z, px, pz);
    row.clear();
    // Indices are held as floats, so they are rounded and not truncated: 2.9999998 prints as 3,
    // not 2.
    for (int c = 0; c < 3; ++c) row += vorx::write_i(std::lround(r.indices[c]), 4);
    for (float v : {r.two_theta, r.d_spacing, r.gamma, r.nu, r.lambda, r.x, r.z}) row += vorx::write_f(v, 10, 4);
    row += vorx::write_f(px, 10, 2) + vorx::write_f(pz, 10, 2);
    row += vorx::write_i(r.multiplicity, 6) + vorx::write_i(r.nodal_index, 6);
    vorx::put_line(u, row);
  }
}

// Lists the sets one after another, from positions that the model has already calculated; nothing
// is recalculated here. On return rms and n belong to the last set: with sets of 40 and 35 spots n
// is 35. With no sets both are 0.
void write_obscal(const refinement_state& st, int32_t lun, float& rms, int32_t& n) {
  const obscalc_reflection_list& obc = st.obc;
  rms = 0.0f;
  n = 0;
  for (int32_t s = 1; s <= obc.nset; ++s) {
    vorx::put_line(lun, "");
    vorx::put_line(lun, " => List of observed and calculated Laue spot positions for set #" + vorx::write_i(s, 3));
    const std::size_t si = static_cast<std::size_t>(s - 1);
    std::string with = "    With spindle angle: " + vorx::write_f(obc.spindle[si], 9, 3);
    if (obc.chi[si] != 0.0f || obc.phi[si] != 0.0f)
      with += "   chi: " + vorx::write_f(obc.chi[si], 9, 3) + "   phi: " + vorx::write_f(obc.phi[si], 9, 3);
    vorx::put_line(lun, with);
    vorx::put_line(lun, "");
    vorx::put_line(lun, "    Spot#      Xobs      Zobs     Xcalc     Zcalc      Dist       H    K    L      Intensity");
    for (int32_t k = 1; k <= obc.npeaks[static_cast<std::size_t>(s - 1)]; ++k) {
      const laue_ref_type& c = obc.cal(k, s);
      // The same test as in obscalc_statistics, so the rows listed are the spots that the figures
      // below count. The spot number stays the peak's own place in its set, and the column can
      // therefore have gaps.
      if (c.status != laue_status_on_detector) continue;
      const laue_ref_type& o = obc.obs(k, s);
      const float dx = o.x - c.x, dz = o.z - c.z;
      std::string line = vorx::write_i(k, 9);
      for (float v : {o.x, o.z, c.x, c.z, std::sqrt(dx * dx + dz * dz)}) line += vorx::write_f(v, 10, 3);
      line += "   ";
      for (int j = 0; j < 3; ++j) line += vorx::write_i(std::lround(c.indices[j]), 5);
      line += vorx::write_f(o.int_obs, 14, 0);
      vorx::put_line(lun, line);
    }
    // A set with no spot on the detector has no distances to average: its
    // figures are shown as zero rather than as the quotient 0/0.
    const spot_statistics figures = obscalc_statistics(st, s);
    n = figures.count;
    rms = figures.rms;
    const float average = figures.mean;
    vorx::put_line(lun, " => Root mean square error: " + vorx::write_f(rms, 8, 4) + " mm" +
                            "    Average |Obs-Calc| distance: " + vorx::write_f(average, 8, 4) + " mm");
    vorx::put_line(lun, " => Number of indexed spots: " + vorx::write_i(n, 4));
  }
}

// Projects the covariance of the three orientation angles onto the laboratory axes and correlates
// the turn about each axis with the detector tilt about it. It reads the e.s.d.s and correlations
// in st.vs, so it belongs after a fit has filled them.
void write_rotation_tilt_correlations(const refinement_state& st, int32_t lun) {
  const vorx::fit_parameters_type& vs = st.vs;
  const int32_t np = std::clamp(vs.np, 0, vorx::max_free_par);
  // Maps a parameter's position to its row in the correlation matrix, which holds free parameters
  // only. Codes 1, 0, 1 give 0, -1, 1.
  std::vector<int32_t> free_index(static_cast<std::size_t>(np), -1);
  int32_t n = 0;
  for (int32_t p = 0; p < np; ++p)
    if (vs.code[static_cast<std::size_t>(p)] != 0) free_index[static_cast<std::size_t>(p)] = n++;
  // A matrix of another size does not belong to the present codes, and indexing it with free_index
  // would read wrong or absent entries.
  if (vs.correl.size() != static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) return;
  // Covariance of two positions (1-based), 0 unless both are free.
  const auto cov = [&](int32_t p, int32_t q) {
    if (p > np || q > np) return 0.0;
    const int32_t i = free_index[static_cast<std::size_t>(p - 1)], j = free_index[static_cast<std::size_t>(q - 1)];
    if (i < 0 || j < 0) return 0.0;
    // The matrix must hold fractions with 1 on its diagonal, so that cov(p, p) is the variance.
    // E.s.d.s of 0.02 and 0.05 with a correlation of 0.8 give 0.0008.
    return static_cast<double>(vs.spv[static_cast<std::size_t>(p - 1)]) * vs.spv[static_cast<std::size_t>(q - 1)] *
           vs.correl[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(n)];
  };
  // The angles turn the crystal at the goniometer zero about axes0; a set
  // taken at the setting R sees that turn about R axes0 in the laboratory,
  // where the detector tilts. Sets at one setting share one listing.
  const std::array<vorx::vec3d, 3> axes0 =
      orientation_axes({{vs.pv[vs_angles - 1], vs.pv[vs_angles], vs.pv[vs_angles + 1]}});
  struct setting_group {
    goniometer_setting at;
    std::vector<int32_t> sets;
  };
  std::vector<setting_group> groups;
  const auto same = [](const goniometer_setting& a, const goniometer_setting& b) {
    return std::fabs(a.spindle - b.spindle) <= 1.0e-3f && std::fabs(a.chi - b.chi) <= 1.0e-3f &&
           std::fabs(a.phi - b.phi) <= 1.0e-3f;
  };
  for (int32_t s = 1; s <= st.obc.nset; ++s) {
    const goniometer_setting at = set_setting(st.obc, s);
    // A set is compared with the setting that opened a group, not with its latest member, so small
    // steps do not add up: spindles 0, 0.0008 and 0.0016 make two groups.
    auto g = std::find_if(groups.begin(), groups.end(), [&](const setting_group& e) { return same(e.at, at); });
    if (g == groups.end()) groups.push_back({at, {s}});
    else g->sets.push_back(s);
  }
  // Without peak sets one group with a default setting still lets the loop below run once.
  if (groups.empty()) groups.push_back({});
  static constexpr const char* labels[3] = {"    About x          : ", "    About y (beam)   : ",
                                            "    About z (spindle): "};
  bool head = false;
  for (const setting_group& g : groups) {
    const vorx::mat3f r = goniometer_rotation(g.at);
    std::array<vorx::vec3d, 3> axes;
    for (int a = 0; a < 3; ++a)
      for (int i = 0; i < 3; ++i) {
        double v = 0.0;
        for (int j = 0; j < 3; ++j) v += static_cast<double>(r(i, j)) * axes0[static_cast<std::size_t>(a)][j];
        axes[static_cast<std::size_t>(a)][i] = v;
      }
    bool named = false;
    for (int k = 0; k < 3; ++k) {
      // The tilts about x, y and z follow the distance offset in the vector, so k picks the tilt
      // about the same axis as the crystal's turn.
      const int32_t tilt = vs_offsets + 1 + k;
      const double var_t = cov(tilt, tilt);
      // A small change of angle a turns the crystal about laboratory axis k by that change times
      // the axis's component k. The cross terms are needed because the fitted angles are
      // correlated. Components 0.6 and 0.8 with uncorrelated e.s.d.s of 0.01 and 0.02 give a
      // variance of 0.000292, an e.s.d. of about 0.017.
      double var_r = 0.0, cov_rt = 0.0;
      for (int a = 0; a < 3; ++a) {
        const double ak = axes[static_cast<std::size_t>(a)][k];
        cov_rt += ak * cov(vs_angles + a, tilt);
        for (int b = 0; b < 3; ++b)
          var_r += ak * axes[static_cast<std::size_t>(b)][k] * cov(vs_angles + a, vs_angles + b);
      }
      // Skips a fixed tilt, a turn that no free angle produces, and NaN, which the negated tests
      // catch. The division and square roots below rely on both variances being positive.
      if (!(var_t > 0.0) || !(var_r > 0.0)) continue;
      // The heading waits for the first line that has something to show, so a fit without such
      // pairs prints nothing.
      if (!head) {
        vorx::put_line(lun, "");
        vorx::put_line(lun,
                       " => Turns of the crystal about the laboratory axes against the detector tilts about them:");
        head = true;
      }
      // Sets at several settings see the one turn about several axes.
      if (!named && groups.size() > 1) {
        std::string line = g.sets.size() > 1 ? "    Peak sets" : "    Peak set";
        for (std::size_t i = 0; i < g.sets.size(); ++i) line += (i == 0 ? " #" : ", #") + std::to_string(g.sets[i]);
        vorx::put_line(lun, line + " at spindle " + std::string(vorx::trim_both(vorx::write_f(g.at.spindle, 9, 3))) +
                                ", chi " + std::string(vorx::trim_both(vorx::write_f(g.at.chi, 9, 3))) + ", phi " +
                                std::string(vorx::trim_both(vorx::write_f(g.at.phi, 9, 3))) + ":");
        named = true;
      }
      // In percent: a covariance of 0.0008 with variances 0.0004 and 0.0025 gives 80.
      const double c = 100.0 * cov_rt / std::sqrt(var_r * var_t);
      vorx::put_line(lun, labels[k] + std::string("crystal e.s.d. ") + vorx::write_f(std::sqrt(var_r), 10, 5) +
                              " deg   " + std::string(vorx::trim_right(vs.nampar[static_cast<std::size_t>(tilt - 1)])) +
                              " e.s.d. " + vorx::write_f(std::sqrt(var_t), 10, 5) + " deg   correlation" +
                              vorx::write_i(std::lround(c), 5) + "%");
    }
  }
}

}  // namespace tessaryne::refinement_model
