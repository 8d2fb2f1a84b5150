// vorx/geometry/distance_angle_sigmas.cpp: the full bond-distance and
// bond-angle calculation with standard deviations. It fills the whole
// coordination record and can list the distances and angles, write a
// restraints file and the geometry block of a CIF.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "vorx/geometry/coordination.hpp"
#include "vorx/geometry/distance_sigmas.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/geometry/neighbour_search.hpp"
#include "vorx/geometry/sigma_outputs.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {


// Computes interatomic distances and the angles between neighbour pairs together with their
// standard deviations. For each atom, detail::search_images measures images through
// distance_and_sigma, and the accepted ones go to the coordination record, to scratch arrays
// running parallel to its column, and to whichever outputs were requested. When the column is
// complete, the angle pass reads those stored values and adds only the distance between the two
// neighbours. The listing, restraints and CIF outputs are fed in the same passes, so their entries
// follow the search order.
std::string value_sd(float v, float s) {
  std::string text;
  setnum_std(v, s, text);
  return text;
}

// The square root in single precision, scaled to degrees in double.
float sigma_degrees(float a, float b, float c) {
  // The three terms are relative errors, combined in quadrature as independent contributions and
  // in radians. Terms of 0.003, 0.004 and 0 give 0.005 radians, about 0.286 degrees.
  return static_cast<float>(to_deg * static_cast<double>(std::sqrt(a * a + b * b + c * c)));
}

}  // namespace

// A label such as O becomes two blanks, the letter and three blanks, and Fe1 gets one blank before
// and two after. A 5-character label still fits behind one blank, while one of 6 fills the field
// and cannot be shifted without losing a character. An empty label gives six blanks.
std::string padded_label(const std::string& label) {
  const std::string head = cut(label, 6);
  const std::size_t n = head.size();
  if (n == 1) return fixed("  " + head, 6);
  if (n >= 2 && n <= 5) return fixed(" " + head, 6);
  return fixed(head, 6);
}

void calc_dist_angle_sigma(coordination_type& coord_info, float dmax, float dangl, const cell_type& cell,
                           const space_group_type& spg, const atom_list_type& atoms,
                           const dist_angle_sigma_options& options) {
  init_err_geom();
  const int32_t natoms = std::min(atoms.natoms, static_cast<int32_t>(atoms.atoms.size()));
  int32_t cap = 0;
  allocate_coordination_type(coord_info, natoms, spg.multiplicity, dmax, cap);
  const bool to_listing = options.lun.has_value() && *options.lun > 0;
  const int32_t lun = to_listing ? *options.lun : 0;
  const bool angles = dangl > 0.001f;

  std::vector<vec3f> img_seen, nb_pos, nb_sig, nb_trans;
  img_seen.reserve(64);
  nb_pos.reserve(static_cast<std::size_t>(std::max(cap, 0)));
  nb_sig.reserve(nb_pos.capacity());
  nb_trans.reserve(nb_pos.capacity());

  // The derivatives belong to the frame of the Cartesian matrix they are
  // combined with; those of frame AB with a CA matrix give wrong cell
  // sigmas for an oblique cell.
  const cell_derivatives cd(cell);
  // From here on c is used in place of the cell argument, so that the search, the distances and
  // their derivatives all rest on one Cartesian matrix.
  const cell_type& c = cd.cell();
  const auto derm = cd.deriv();

  detail::restraints_writer restr;
  const bool with_restr = options.lun_restr.has_value();
  if (with_restr) {
    const std::string file = options.restr_file ? std::string(trim_right(*options.restr_file)) : "VORX_Restraints.tpcr";
    // This runs before any search, so a failure leaves the record allocated with all counts 0 and
    // the CIF block not begun.
    if (!restr.start(*options.lun_restr, file, spg, options.restr_dmax.value_or(dmax),
                     options.restr_amin.value_or(45.0f))) {
      raise_error(err_geom, err_geom_mess, " => The restraints file could not be opened: " + file);
      return;
    }
  }
  detail::cif_writer cif;
  const bool with_cif = options.lun_cif.has_value();
  if (with_cif) cif.start(*options.lun_cif, spg);

  const detail::search_frame f = detail::frame_rounded(c, dmax, 2.5f);
  // The view covers the group's operators up to its multiplicity, centring copies included, which
  // is why the search below gets no centring vectors. The bounds keep it inside the stored list
  // and turn a negative multiplicity into an empty view.
  const std::span<const sym_oper_type> ops(spg.operators.data(),
                                           std::min<std::size_t>(spg.operators.size(),
                                                                 static_cast<std::size_t>(std::max(spg.multiplicity, 0))));
  std::string transla;
  const std::string rule = "    " + std::string(67, '-');

  for (int32_t i = 0; i < natoms; ++i) {
    const atom_type& ai = atoms.atoms[static_cast<std::size_t>(i)];
    const vec3f xo = ai.x, so = ai.x_sigma;
    const std::string nam = padded_label(ai.label);
    if (to_listing)
      detail::write_distance_header(
          lun, dmax, nam, xo,
          " Orig. extr. p.equiv.           Distance      x_ext   y_ext   z_ext  (tx,ty,tz)     Sym. op.");

    // These three arrays must stay in step with the slots of column i, since the angle pass uses
    // one index for the record and for them.
    nb_pos.clear();
    nb_sig.clear();
    nb_trans.clear();
    int32_t n = 0;
    bool overflow = false;
    for (int32_t k = 0; k < natoms && !overflow; ++k) {
      const atom_type& ak = atoms.atoms[static_cast<std::size_t>(k)];
      const std::string nam1 = padded_label(ak.label);
      const vec3f ss = ak.x_sigma;
      // measure can return only the distance, so it leaves the standard deviation here for the
      // sink to pick up. This relies on search_images calling the sink for an image before it
      // measures the next one; otherwise a neighbour would be stored with the sigma of another.
      float sdd = 0.0f;
      const auto measure = [&](const vec3f& x1) {
        float dd = 0.0f;
        distance_and_sigma(c, derm, xo, x1, so, ss, dd, sdd);
        return dd;
      };
      overflow = !detail::search_images(
          f, xo, ak.x, &ops, {}, img_seen, measure, [&](int32_t j, const vec3f& tn, const vec3f& x1, float dd) {
            // Refusing before anything is stored keeps the record, the scratch arrays and the
            // outputs at the same number of neighbours.
            if (n + 1 > cap) return false;
            ++n;
            const std::size_t at = coord_info.slot(n - 1, i);
            coord_info.neighbour_dist[at] = dd;
            coord_info.neighbour_sigma[at] = sdd;
            coord_info.neighbour_atom[at] = k + 1;
            coord_info.neighbour_symop[at] = j;
            coord_info.neighbour_trans[at] = tn;
            nb_pos.push_back(x1);
            nb_sig.push_back(ss);
            nb_trans.push_back(tn);
            if (to_listing) {
              frac_trans_1dig(tn, transla);
              put_line(lun, fmt("(a,3i4,a,a,a,a,a,a,3f8.4,a,a,t85,a)",
                                {" ", i + 1, k + 1, j, "  (", nam, ")-(", nam1, "):", fixed(value_sd(dd, sdd), 12),
                                 x1[0], x1[1], x1[2], "  ", fixed(transla, 40),
                                 trim_right(spg.operator_texts[static_cast<std::size_t>(j - 1)])}));
            }
            if (with_restr) restr.distance(ai.label, ak.label, j, tn, dd, sdd);
            if (with_cif) cif.bond(ai.label, ak.label, j, tn, dd, sdd);
            return true;
          });
    }
    // The calculation ends with this atom, whose count stays 0 as do those of later atoms. The
    // restraints output is abandoned here in place of the finish call at the end of a full run.
    if (overflow) {
      raise_error(err_geom, err_geom_mess, " => Too many distances around atom: " + nam);
      restr.abandon();
      return;
    }
    coord_info.neighbour_count[static_cast<std::size_t>(i)] = n;

    if (!angles) continue;
    // The header is written for each atom once angles are requested, before it is known whether
    // any pair passes the limits below.
    if (with_restr) restr.angle_header(ai.label);
    if (to_listing) {
      const std::string arule = "   " + std::string(55, '-');
      put_line(lun, "");
      put_line(lun, "");
      put_line(lun, arule);
      put_line(lun, fmt("(a,a,3f8.4)", {"   -  Angles around atom: ", nam, xo[0], xo[1], xo[2]}));
      put_line(lun, arule);
      put_line(lun, "");
    }
    for (int32_t j = 0; j < n; ++j) {
      const std::size_t sj = coord_info.slot(j, i);
      const float d1 = coord_info.neighbour_dist[sj], s1 = coord_info.neighbour_sigma[sj];
      if (d1 < 0.001f || d1 > dangl) continue;
      const std::string nam1 = padded_label(atoms.atoms[static_cast<std::size_t>(coord_info.neighbour_atom[sj] - 1)].label);
      // Each unordered pair is taken once. Both distances must lie between 0.001 and dangl, so no
      // division by a vanishing side can occur in the formulas below.
      for (int32_t k = j + 1; k < n; ++k) {
        const std::size_t sk = coord_info.slot(k, i);
        const float d2 = coord_info.neighbour_dist[sk], s2 = coord_info.neighbour_sigma[sk];
        if (d2 < 0.001f || d2 > dangl) continue;
        const std::string nam2 =
            padded_label(atoms.atoms[static_cast<std::size_t>(coord_info.neighbour_atom[sk] - 1)].label);
        const std::size_t uj = static_cast<std::size_t>(j), uk = static_cast<std::size_t>(k);
        float d3 = 0.0f, s3 = 0.0f;
        // The third side joins the two neighbour images themselves, at the positions kept from the
        // search, and each brings the coordinate sigmas of its own list atom.
        distance_and_sigma(c, derm, nb_pos[uk], nb_pos[uj], nb_sig[uk], nb_sig[uj], d3, s3);
        // Two neighbours on the same site span no triangle, and d3 is a divisor in the second and
        // third angles.
        if (d3 < 1.0e-4f) continue;
        // Cosine rule with ang1 at the central atom opposite d3 and ang2 at neighbour k opposite
        // d1; ang3, at neighbour j, is the remainder to 180. Three equal sides give (1 + 1 - 1) *
        // 0.5 = 0.5, so 60 degrees each.
        const float ang1 = acosd((d1 / d2 + d2 / d1 - d3 * d3 / d1 / d2) * 0.5f);
        const float ang2 = acosd((d3 / d2 + d2 / d3 - d1 * d1 / d3 / d2) * 0.5f);
        const float ang3 = 180.0f - ang1 - ang2;
        // Each sigma joins the error of the opposite side, scaled by that side over the product of
        // the adjacent two, with the relative errors of the adjacent sides. With all distances 2.0
        // and all sigmas 0.002 every term is 0.001, giving 0.00173 radians or about 0.099 degrees.
        // sig3 is formed from the distances like the others, not from sig1 and sig2.
        const float sig1 = sigma_degrees(d3 * s3 / d1 / d2, s1 / d1, s2 / d2);
        const float sig2 = sigma_degrees(d1 * s1 / d2 / d3, s3 / d3, s2 / d2);
        const float sig3 = sigma_degrees(d2 * s2 / d1 / d3, s1 / d1, s3 / d3);

        if (to_listing) {
          put_line(lun, "");
          put_line(lun, "     Atm-1   Atm-2   Atm-3           " + fixed(" d12 =" + fixed(value_sd(d1, s1), 20), 21) +
                            fixed("  d23 =" + fixed(value_sd(d2, s2), 20), 21) +
                            fixed("   d13 =" + fixed(value_sd(d3, s3), 20), 21));
          constexpr std::string_view form3 = "(a,a,a,a,a,a,a,a)";
          put_line(lun, fmt(form3, {"    (", nam1, ")-(", nam, ")-(", nam2, "):", fixed(value_sd(ang1, sig1), 12)}));
          put_line(lun, fmt(form3, {"    (", nam, ")-(", nam2, ")-(", nam1, "):", fixed(value_sd(ang2, sig2), 12)}));
          put_line(lun, fmt(form3, {"    (", nam, ")-(", nam1, ")-(", nam2, "):", fixed(value_sd(ang3, sig3), 12)}));
          const vec3f& pj = nb_pos[uj];
          const vec3f& pk = nb_pos[uk];
          put_line(lun, fmt("(a,a,a,3f9.5,a,a,a,3f9.5)",
                            {"         (", nam1, ") :", pj[0], pj[1], pj[2], "  (", nam2, ") :", pk[0], pk[1], pk[2]}));
        }
        if (with_restr || with_cif) {
          // One record serves both writers. The operator and translation of each outer atom go
          // along with the labels, because a label alone does not tell which image of the atom
          // takes part.
          detail::angle_triple t;
          t.label = ai.label;
          t.nam = nam;
          t.nam1 = nam1;
          t.nam2 = nam2;
          t.op_j = coord_info.neighbour_symop[sj];
          t.op_k = coord_info.neighbour_symop[sk];
          t.trans_j = nb_trans[uj];
          t.trans_k = nb_trans[uk];
          t.ang1 = ang1;
          t.ang2 = ang2;
          t.ang3 = ang3;
          t.sig1 = sig1;
          t.sig2 = sig2;
          t.sig3 = sig3;
          if (with_restr) restr.angle(t);
          if (with_cif) cif.angle(t);
        }
      }
    }
  }
  // The closing calls come after the last atom, since bonds and angles are handed over atom by
  // atom throughout the loop.
  if (with_restr) restr.finish();
  if (with_cif) cif.finish();
}

}  // namespace vorx
