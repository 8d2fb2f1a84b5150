// vorx/structure_factors/sf_single.cpp: one structure factor at a time, as a
// refinement asks for it: a reflection of the prepared list read from the
// tables, any reflection with its scattering factors evaluated on the
// spot, and the three radiations at once from a species record; each with
// the derivatives of |F|^2 by the coded atom parameters.
#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <type_traits>
#include <vector>

#include "vorx/structure_factors/sf_detail.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace sfac_detail {

namespace {

template <class H>
void load_ops_impl(reflection_ops& r, const vec3<H>& h, const std::vector<sym_oper_type>& ops) {
  const std::size_t n = ops.size();
  r.hx.resize(n);
  r.hy.resize(n);
  r.hz.resize(n);
  r.t.resize(n);
  const vec3f hf = h.template as<float>();
  for (std::size_t k = 0; k < n; ++k) {
    const sym_oper_type& op = ops[k];
    vec3f rotated;
    if constexpr (std::is_same_v<H, int32_t>)
      rotated = hr_i(h, op).template as<float>();
    else
      rotated = hr_r(h, op);
    r.hx[k] = rotated[0];
    r.hy[k] = rotated[1];
    r.hz[k] = rotated[2];
    r.t[k] = (hf[0] * op.translation[0] + hf[1] * op.translation[1]) + hf[2] * op.translation[2];
  }
}

}  // namespace

void load_ops(reflection_ops& r, const vec3i& h, const std::vector<sym_oper_type>& ops) { load_ops_impl(r, h, ops); }
void load_ops(reflection_ops& r, const vec3f& h, const std::vector<sym_oper_type>& ops) { load_ops_impl(r, h, ops); }

}  // namespace sfac_detail

using namespace sfac_detail;

namespace {

// m e^2 / (8 pi^2 eps0 h^2) in 1/angstrom: the electron factor in angstroms.
constexpr float mott_bethe = 0.023934f;

// Index pairs (k, l) of the six betas: 11, 22, 33, 12, 13, 23.
constexpr int pair_k[6] = {0, 1, 2, 0, 0, 1};
constexpr int pair_l[6] = {0, 1, 2, 1, 2, 2};

// What one atom needs for its share of F and of the derivatives.
struct atom_work {
  float C = 0, S = 0;           // sum Ta cos, sum Ta sin
  float s[3] = {}, c[3] = {};   // sum h'k Ta sin, sum h'k Ta cos
  float cc[6] = {}, ss[6] = {};  // sum h'k h'l Ta cos, sum h'k h'l Ta sin
  float f = 0, fpp = 0;          // scattering factors, symmetry factor included
  float T = 0;                   // occ exp(-biso s^2)
  float T_per_occ = 0;           // exp(-biso s^2): the occupancy derivative at occ = 0 too
};

// The one loop over the operators. Without sines (centre at the origin) the
// sine sums stay zero; the derivative sums are formed only when asked for.
template <bool WithSine, bool WithDeriv>
void sum_atom(const reflection_ops& ops, const vec3f& x, const adp6* betas, atom_work& w) {
  const std::size_t n = ops.hx.size();
  for (std::size_t k = 0; k < n; ++k) {
    const float hv[3] = {ops.hx[k], ops.hy[k], ops.hz[k]};
    const float bracket = (hv[0] * x[0] + hv[1] * x[1]) + hv[2] * x[2] + ops.t[k];
    const auto phi = static_cast<float>(two_pi * static_cast<double>(bracket));
    const float ta = betas ? aniso_factor(*betas, hv[0], hv[1], hv[2]) : 1.0f;
    const float co = std::cos(phi);
    w.C += ta * co;
    if constexpr (WithSine || WithDeriv) {
      const float si = std::sin(phi);
      if constexpr (WithSine) w.S += ta * si;
      if constexpr (WithDeriv) {
        for (int q = 0; q < 3; ++q) {
          w.s[q] += hv[q] * ta * si;
          if constexpr (WithSine) w.c[q] += hv[q] * ta * co;
        }
        for (int m = 0; m < 6; ++m) {
          const float hh = hv[pair_k[m]] * hv[pair_l[m]];
          w.cc[m] += hh * ta * co;
          if constexpr (WithSine) w.ss[m] += hh * ta * si;
        }
      }
    }
  }
}

void sum_atom(const reflection_ops& ops, const vec3f& x, const adp6* betas, bool with_sine, bool with_deriv,
              atom_work& w) {
  if (with_sine)
    with_deriv ? sum_atom<true, true>(ops, x, betas, w) : sum_atom<true, false>(ops, x, betas, w);
  else
    with_deriv ? sum_atom<false, true>(ops, x, betas, w) : sum_atom<false, false>(ops, x, betas, w);
}

bool friedel_mean(std::string_view mode) { return !mode.empty() && (mode[0] == 'P' || mode[0] == 'p'); }

void add_derivative(std::span<float> d, int32_t code, float multiplier, float value) {
  if (code < 1 || static_cast<std::size_t>(code) > d.size()) return;
  d[static_cast<std::size_t>(code - 1)] += multiplier < 0.0f ? -value : value;
}

// F, sf2 and the derivatives from the per-atom work.
void finish_sf(const std::vector<atom_work>& work, const atom_list_type& atoms, float sn, bool mean, float& sf2,
               std::optional<std::span<float>> derivatives, std::complex<float>* F) {
  float A0 = 0, B0 = 0, A2 = 0, B2 = 0;
  for (const atom_work& w : work) {
    const float P = w.f * w.T, Q = w.fpp * w.T;
    A0 += P * w.C;
    B0 += P * w.S;
    A2 += Q * w.C;
    B2 += Q * w.S;
  }
  const float A = A0 - B2, B = A2 + B0;
  sf2 = mean ? A0 * A0 + B0 * B0 + A2 * A2 + B2 * B2 : A * A + B * B;
  if (F) *F = {A, B};
  if (!derivatives) return;

  const std::span<float> d = *derivatives;
  for (std::size_t i = 0; i < work.size(); ++i) {
    const atom_work& w = work[i];
    const atom_type& at = atoms.atoms[i];
    const float P = w.f * w.T, Q = w.fpp * w.T;
    for (int k = 0; k < 3; ++k) {
      if (at.x_code[k] == 0) continue;
      const float inner = mean ? 2.0f * ((B0 * w.c[k] - A0 * w.s[k]) * P + (B2 * w.c[k] - A2 * w.s[k]) * Q)
                               : 2.0f * (B * (P * w.c[k] - Q * w.s[k]) - A * (P * w.s[k] + Q * w.c[k]));
      add_derivative(d, at.x_code[k], at.x_multiplier[k], static_cast<float>(two_pi * static_cast<double>(inner)));
    }
    // The share of the atom in |F|^2, per unit of its scattering weight.
    const float share = mean ? (A0 * w.C + B0 * w.S) * P + (A2 * w.C + B2 * w.S) * Q
                             : A * (P * w.C - Q * w.S) + B * (Q * w.C + P * w.S);
    // The biso of an anisotropic atom is not applied: |F|^2 does not depend on it.
    if (at.biso_code != 0 && !aniso_betas(at)) add_derivative(d, at.biso_code, at.biso_multiplier, -2.0f * sn * share);
    if (at.occ_code != 0) {
      float value;
      if (at.occ != 0.0f) {
        value = 2.0f * share / at.occ;
      } else {
        // d|F|^2/d occ is finite at occ = 0: the share with the occupancy
        // taken out of P and Q, rather than 0/0.
        const float p = w.f * w.T_per_occ, q = w.fpp * w.T_per_occ;
        value = 2.0f * (mean ? (A0 * w.C + B0 * w.S) * p + (A2 * w.C + B2 * w.S) * q
                             : A * (p * w.C - q * w.S) + B * (q * w.C + p * w.S));
      }
      add_derivative(d, at.occ_code, at.occ_multiplier, value);
    }
    for (int m = 0; m < 6; ++m) {
      if (at.u_code[static_cast<std::size_t>(m)] == 0) continue;
      const float g = m < 3 ? 1.0f : 2.0f;
      const float value = mean ? -2.0f * g * ((A0 * w.cc[m] + B0 * w.ss[m]) * P + (A2 * w.cc[m] + B2 * w.ss[m]) * Q)
                               : -2.0f * g * (A * (P * w.cc[m] - Q * w.ss[m]) + B * (Q * w.cc[m] + P * w.ss[m]));
      add_derivative(d, at.u_code[static_cast<std::size_t>(m)], at.u_multiplier[static_cast<std::size_t>(m)], value);
    }
  }
}

void zero_outputs(float& sf2, std::complex<float>* F) {
  sf2 = 0.0f;
  if (F) *F = {0.0f, 0.0f};
}

// X-ray form factor of species p (0-based) at sn, summed as the coefficient
// tables are read: a1 term, c, then the a2, a3, a4 terms.
float species_f0(const structure_factor_tables& tables, std::size_t p, float sn) {
  const auto& a = tables.ff_a[p];
  const auto& b = tables.ff_b[p];
  return a[0] * std::exp(-b[0] * sn) + tables.ff_c[p] + a[1] * std::exp(-b[1] * sn) + a[2] * std::exp(-b[2] * sn) +
         a[3] * std::exp(-b[3] * sn);
}

// The species coefficient tables hold every atom's species.
bool species_tables_fit(const structure_factor_tables& tables, int32_t natoms) {
  const auto ns = static_cast<std::size_t>(std::max(tables.nspecies, 0));
  if (tables.p_a.size() < static_cast<std::size_t>(natoms) || tables.ff_a.size() < ns || tables.ff_b.size() < ns ||
      tables.ff_c.size() < ns || tables.ff_z.size() < ns)
    return false;
  for (int32_t i = 0; i < natoms; ++i) {
    const int32_t p = tables.p_a[static_cast<std::size_t>(i)];
    if (p < 1 || p > tables.nspecies) return false;
  }
  return true;
}

}  // namespace

float fj(float s, const std::array<float, 4>& a, const std::array<float, 4>& b, float c) {
  const float s2 = s * s;
  return a[0] * std::exp(-b[0] * s2) + a[1] * std::exp(-b[1] * s2) + a[2] * std::exp(-b[2] * s2) +
         a[3] * std::exp(-b[3] * s2) + c;
}

void init_calc_strfactors(structure_factor_tables& tables, const reflection_list_type& reflections,
                          const atom_list_type& atoms, const space_group_type& group,
                          std::optional<std::string_view> mode, std::optional<float> lambda,
                          std::optional<int32_t> unit) {
  init_structure_factors(tables, reflections, atoms, group, mode, lambda, unit);
  if (err_sfac) return;
  calc_table_th(tables, reflections, atoms);
}

void calc_strfactor(const structure_factor_tables& tables, std::string_view mode, std::string_view radiation,
                    int32_t nn, float sn, const atom_list_type& atoms, const space_group_type& group, float& sf2,
                    std::optional<std::span<float>> derivatives, std::complex<float>* F) {
  clear_error(err_sfac, err_sfac_mess);
  zero_outputs(sf2, F);
  const int32_t natoms = atom_count(atoms);
  const int32_t nops = sfac_operator_count(group);
  const int32_t nref = tables.sf_tables_built.nref;
  // Tables of another list, atom list or group would be read out of step.
  if (nn < 1 || nn > nref || !tables_fit(tables, nref, natoms, nops)) {
    fail_tables_misfit();
    return;
  }
  const auto row = static_cast<std::size_t>(nn - 1);
  if (tables.lattice_absent[row]) return;

  reflection_ops ops;
  ops.load(tables, row, nops);
  const bool with_sine = group.centre_flag != 2;
  const bool neutrons = !radiation.empty() && radiation[0] == 'N';
  const std::size_t base = row * static_cast<std::size_t>(natoms);
  std::vector<atom_work> work(static_cast<std::size_t>(natoms));
  for (int32_t i = 0; i < natoms; ++i) {
    const auto j = static_cast<std::size_t>(i);
    const atom_type& a = atoms.atoms[j];
    atom_work& w = work[j];
    w.f = neutrons ? tables.afp[j] : tables.af0.empty() ? 0.0f : tables.af0[base + j];
    w.fpp = tables.afpp[j];
    w.T = tables.th[base + j];
    w.T_per_occ = std::exp(-applied_biso(a) * sn);
    sum_atom(ops, a.x, aniso_betas(a), with_sine, derivatives.has_value(), w);
  }
  finish_sf(work, atoms, sn, friedel_mean(mode), sf2, derivatives, F);
}

void calc_general_strfactor(const vec3f& h, float sn, const atom_list_type& atoms, const space_group_type& group,
                            const scattering_species_type& species, std::complex<float>& Fn,
                            std::complex<float>& Fx, std::complex<float>& Fe) {
  clear_error(err_sfac, err_sfac_mess);
  Fn = Fx = Fe = {0.0f, 0.0f};
  const int32_t natoms = atom_count(atoms);
  const auto ns = static_cast<std::size_t>(std::max(species.species_count, 0));
  const bool records_fit = species.b_real.size() >= ns && species.b_imag.size() >= ns && species.d_fp.size() >= ns &&
                           species.d_fpp.size() >= ns && species.xray_coeff.size() >= ns;
  for (int32_t i = 0; i < natoms; ++i) {
    const int32_t p = atoms.atoms[static_cast<std::size_t>(i)].species_index[0];
    if (!records_fit || p < 1 || static_cast<std::size_t>(p) > ns) {
      sfac_fail(" The species of atom " + std::to_string(i + 1) + " is not in the scattering-species record");
      return;
    }
  }

  // The centring translations: num_lat copies for a reflection the lattice
  // allows, none for one it extinguishes, and their phase sum in between.
  const float centre = group.centre_flag == 2 ? 2.0f : 1.0f;
  std::complex<float> lattice(static_cast<float>(std::max(group.centring_count, 1)), 0.0f);
  const vec3f hr{{std::round(h[0]), std::round(h[1]), std::round(h[2])}};
  const bool integral = std::fabs(h[0] - hr[0]) <= hkl_tolerance && std::fabs(h[1] - hr[1]) <= hkl_tolerance &&
                        std::fabs(h[2] - hr[2]) <= hkl_tolerance;
  if (integral) {
    if (centring_extinguishes(hr.as<int32_t>(), group)) return;
  } else if (group.centring_count > 1) {
    lattice = {0.0f, 0.0f};
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(group.centring_count),
                                                group.centring_vectors.size());
    for (std::size_t c = 0; c < n; ++c) {
      const vec3f& t = group.centring_vectors[c];
      const auto phi = static_cast<float>(two_pi * static_cast<double>((h[0] * t[0] + h[1] * t[1]) + h[2] * t[2]));
      lattice += std::complex<float>(std::cos(phi), std::sin(phi));
    }
  }

  std::vector<sym_oper_type> ops_list;
  table_operators(group, ops_list);
  reflection_ops ops;
  load_ops(ops, h, ops_list);
  const bool with_sine = group.centre_flag != 2;
  std::complex<float> sn_sum, sx_sum, se_sum;
  for (int32_t i = 0; i < natoms; ++i) {
    const atom_type& a = atoms.atoms[static_cast<std::size_t>(i)];
    const auto p = static_cast<std::size_t>(a.species_index[0] - 1);
    atom_work w;
    sum_atom(ops, a.x, aniso_betas(a), with_sine, false, w);
    const float wt = a.occ * std::exp(-sn * applied_biso(a));
    const xray_form_type& xc = species.xray_coeff[p];
    const float f0 = xc.a[0] * std::exp(-xc.b[0] * sn) + xc.c + xc.a[1] * std::exp(-xc.b[1] * sn) +
                     xc.a[2] * std::exp(-xc.b[2] * sn) + xc.a[3] * std::exp(-xc.b[3] * sn);
    const std::complex<float> e(wt * w.C, wt * w.S);
    sn_sum += std::complex<float>(species.b_real[p], species.b_imag[p]) * e;
    sx_sum += std::complex<float>(f0 + species.d_fp[p], species.d_fpp[p]) * e;
    se_sum += (static_cast<float>(xc.z) - f0) * e;
  }
  const std::complex<float> k = centre * lattice;
  Fn = k * sn_sum;
  Fx = k * sx_sum;
  Fe = k * se_sum;
}

void init_calc_hkl_strfactors(structure_factor_tables& tables, const atom_list_type& atoms,
                              std::optional<std::string_view> mode, std::optional<float> lambda,
                              std::optional<int32_t> unit) {
  const std::string code = sfac_mode_code(mode);
  clear_error(err_sfac, err_sfac_mess);
  const auto natoms = static_cast<std::size_t>(atom_count(atoms));
  // afp and afpp are about to hold unscaled per-atom values: the tables of a
  // reflection list built before no longer fit, and are rebuilt when next
  // asked for.
  tables.sf_tables_built = {};
  tables.sf_tables_built.nref = -1;
  if (!fresh_table(tables.afp, natoms, "Error on memory for AFP")) return;
  if (!fresh_table(tables.afpp, natoms, "Error on memory for AFPP")) return;
  if (code == "XRA")
    create_table_fabc_xray(tables, atoms, lambda, false, unit);
  else if (code == "ELE")
    create_table_fabc_xray(tables, atoms, std::nullopt, false, unit);
  else if (code == "NUC")
    create_table_afp_neutnuc(tables, atoms, unit);
  if (!err_sfac) tables.sf_initialized = true;
}

void calc_hkl_strfactor(const structure_factor_tables& tables, std::string_view mode, std::string_view radiation,
                        const vec3i& h, float sn, const atom_list_type& atoms, const space_group_type& group,
                        float& sf2, std::optional<std::span<float>> derivatives, std::complex<float>* F) {
  clear_error(err_sfac, err_sfac_mess);
  zero_outputs(sf2, F);
  const int32_t natoms = atom_count(atoms);
  const char r = radiation.empty() ? ' ' : radiation[0];
  if (r != 'N' && r != 'X' && r != 'E') {
    sfac_fail(" Unknown radiation \"" + std::string(radiation.substr(0, 1)) + "\": N, X or E expected");
    return;
  }
  if (tables.afp.size() != static_cast<std::size_t>(natoms) || tables.afpp.size() != static_cast<std::size_t>(natoms) ||
      (r != 'N' && !species_tables_fit(tables, natoms))) {
    sfac_fail(" The scattering factors were not prepared for these atoms (init_calc_hkl_strfactors)");
    return;
  }
  if (centring_extinguishes(h, group)) return;

  const float k = (group.centre_flag == 2 ? 2.0f : 1.0f) * static_cast<float>(std::max(group.centring_count, 1));
  // Form factors once per species, spread to the atoms.
  std::vector<float> fs;
  if (r != 'N') {
    fs.resize(static_cast<std::size_t>(tables.nspecies));
    for (std::size_t p = 0; p < fs.size(); ++p) {
      const float f0 = species_f0(tables, p, sn);
      // h = 0 has no finite electron factor for an ion; it gets 0 rather
      // than an infinity.
      fs[p] = r == 'X' ? f0 : (sn == 0.0f ? 0.0f : mott_bethe * (tables.ff_z[p] - f0) / sn);
    }
  }

  std::vector<sym_oper_type> ops_list;
  table_operators(group, ops_list);
  reflection_ops ops;
  load_ops(ops, h, ops_list);
  const bool with_sine = group.centre_flag != 2;
  std::vector<atom_work> work(static_cast<std::size_t>(natoms));
  for (int32_t i = 0; i < natoms; ++i) {
    const auto j = static_cast<std::size_t>(i);
    const atom_type& a = atoms.atoms[j];
    atom_work& w = work[j];
    if (r == 'N') {
      w.f = k * tables.afp[j];
    } else {
      const float f = fs[static_cast<std::size_t>(tables.p_a[j] - 1)];
      w.f = r == 'X' ? k * (f + tables.afp[j]) : k * f;
    }
    w.fpp = k * tables.afpp[j];
    w.T_per_occ = std::exp(-sn * applied_biso(a));
    w.T = a.occ * w.T_per_occ;
    sum_atom(ops, a.x, aniso_betas(a), with_sine, derivatives.has_value(), w);
  }
  finish_sf(work, atoms, sn, friedel_mean(mode), sf2, derivatives, F);
}

}  // namespace vorx
