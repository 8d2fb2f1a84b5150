// vorx/structure_factors/sf_sums.cpp: the structure factors of a reflection
// list from the tables of the list: the evaluation that keeps the tables current,
// the X-ray/electron and nuclear sums, and the partial update of modify_sf.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "vorx/structure_factors/sf_detail.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

using namespace sfac_detail;

namespace {

// Codes that read the same tables: the two neutron codes are one radiation.
std::string_view radiation_of(std::string_view code) { return sfac_mode_nuclear(code) ? "NUC" : code; }

// The tables were built, for these very reflections, atom species and group,
// in this radiation (and, when a wavelength is asked for, at that wavelength).
bool tables_current(const structure_factor_tables& tables, const reflection_list_type& reflections,
                    const atom_list_type& atoms, const space_group_type& group, std::string_view code,
                    std::optional<float> lambda) {
  const sf_tables_record& b = tables.sf_tables_built;
  if (!tables.sf_initialized) return false;
  if (!tables_fit(tables, reflection_count(reflections), atom_count(atoms), sfac_operator_count(group))) return false;
  if (radiation_of(b.mode) != radiation_of(code)) return false;
  if (code == "XRA" && lambda && b.lambda != lambda) return false;
  return b.centre_flag == group.centre_flag && b.num_lat == group.centring_count &&
         b.reflections_key == reflections_key(reflections) && b.atoms_key == atoms_key(atoms) &&
         b.group_key == group_key(group);
}

// A failed evaluation leaves no value of an earlier one behind.
[[gnu::cold]] void zero_results(reflection_list_type& reflections) {
  const int32_t n = reflection_count(reflections);
  for (int32_t j = 0; j < n; ++j) {
    reflection_type& r = reflections.ref[static_cast<std::size_t>(j)];
    r.f_calc = 0.0f;
    r.phase = 0.0f;
    r.f_real = 0.0f;
    r.f_imag = 0.0f;
  }
}

void store(reflection_type& r, float a, float b) {
  r.f_calc = std::sqrt(a * a + b * b);
  float phase = atan2d_sp(b, a);
  if (phase < 0.0f) phase += 360.0f;
  // A tiny negative angle plus 360 rounds to 360 in single precision.
  if (phase >= 360.0f) phase = 0.0f;
  r.phase = phase;
  r.f_real = a;
  r.f_imag = b;
}

// The sums of rows 0..nref-1 of the atom tables: term(row, i, a, b) adds
// atom i's terms of reflection row to that reflection's running sums, for
// the atoms in their order, and finish(row, a, b) takes the sums. One
// reflection's additions form a chain that waits on the adder at every
// step; the rows go eight at a time, each with its own sums, so that eight
// such chains keep the adder busy while every reflection's terms are still
// added in the order of its atoms: the same bits as one row at a time.
template <class Term, class Finish>
void sum_by_rows(int32_t first, int32_t last, int32_t natoms, Term term, Finish finish) {
  constexpr int32_t rows = 8;
  int32_t j = first;
  for (; j + rows <= last; j += rows) {
    float a[rows] = {}, b[rows] = {};
    for (int32_t i = 0; i < natoms; ++i) {
#pragma GCC unroll 8
      for (int32_t r = 0; r < rows; ++r) term(static_cast<std::size_t>(j + r), i, a[r], b[r]);
    }
    for (int32_t r = 0; r < rows; ++r) finish(j + r, a[r], b[r]);
  }
  for (; j < last; ++j) {
    float a = 0.0f, b = 0.0f;
    for (int32_t i = 0; i < natoms; ++i) term(static_cast<std::size_t>(j), i, a, b);
    finish(j, a, b);
  }
}

bool sums_fit(const structure_factor_tables& tables, const reflection_list_type& reflections, int32_t natoms) {
  const sf_tables_record& b = tables.sf_tables_built;
  return natoms >= 0 && natoms <= b.natoms && reflection_count(reflections) == b.nref &&
         tables_fit(tables, b.nref, b.natoms, b.nops);
}

void evaluate(const structure_factor_tables& tables, reflection_list_type& reflections, const atom_list_type& atoms,
              const space_group_type& group, std::string_view code) {
  if (sfac_mode_nuclear(code))
    sum_ab_neutnuc(tables, reflections, atom_count(atoms), group.centre_flag);
  else
    sum_ab(tables, reflections, atom_count(atoms), group.centre_flag);
}

// Rows first..last-1 of sum_ab and sum_ab_neutnuc, the tables known to fit.
void xray_rows(const structure_factor_tables& tables, reflection_list_type& reflections, int32_t natoms,
               int32_t centre_flag, int32_t first, int32_t last) {
  const auto na = static_cast<std::size_t>(tables.sf_tables_built.natoms);
  // Tables of a neutron mode hold no af0: its entries are zero there, one
  // row of zeros read for every reflection.
  const std::vector<float> no_f0(tables.af0.empty() ? na : 0, 0.0f);
  const float* f0 = tables.af0.empty() ? no_f0.data() : tables.af0.data();
  const std::size_t f0_stride = tables.af0.empty() ? 0 : na;
  const float* t = tables.th.data();
  const float* aj = tables.ajh.data();
  const float* bj = tables.bjh.data();
  const float* fpp = tables.afpp.data();
  const auto finish = [&](int32_t j, float a, float b) {
    // extinguished by the centring: A = B = 0
    if (tables.lattice_absent[static_cast<std::size_t>(j)]) a = b = 0.0f;
    store(reflections.ref[static_cast<std::size_t>(j)], a, b);
  };
  if (centre_flag == 2) {
    sum_by_rows(first, last, natoms, [&](std::size_t row, int32_t i, float& a, float& b) {
      const std::size_t e = row * na + static_cast<std::size_t>(i);
      a += f0[row * f0_stride + static_cast<std::size_t>(i)] * t[e] * aj[e];
      b += fpp[i] * t[e] * aj[e];
    }, finish);
  } else {
    // (af0 + i afpp)(ajh + i bjh)
    sum_by_rows(first, last, natoms, [&](std::size_t row, int32_t i, float& a, float& b) {
      const std::size_t e = row * na + static_cast<std::size_t>(i);
      const float f = f0[row * f0_stride + static_cast<std::size_t>(i)];
      a += t[e] * (f * aj[e] - fpp[i] * bj[e]);
      b += t[e] * (f * bj[e] + fpp[i] * aj[e]);
    }, finish);
  }
}

void nuclear_rows(const structure_factor_tables& tables, reflection_list_type& reflections, int32_t natoms,
                  int32_t centre_flag, int32_t first, int32_t last) {
  const auto na = static_cast<std::size_t>(tables.sf_tables_built.natoms);
  const float* b_len = tables.afp.data();
  const float* t = tables.th.data();
  const float* aj = tables.ajh.data();
  const float* bj = tables.bjh.data();
  if (centre_flag == 2) {
    sum_by_rows(first, last, natoms, [&](std::size_t row, int32_t i, float& a, float&) {
      const std::size_t e = row * na + static_cast<std::size_t>(i);
      a += b_len[i] * t[e] * aj[e];
    }, [&](int32_t j, float a, float) {
      reflection_type& r = reflections.ref[static_cast<std::size_t>(j)];
      if (tables.lattice_absent[static_cast<std::size_t>(j)]) a = 0.0f;
      // Real by symmetry: the sign alone carries the phase.
      r.f_calc = std::abs(a);
      r.phase = a >= 0.0f ? 0.0f : 180.0f;
      r.f_real = a;
      r.f_imag = 0.0f;
    });
  } else {
    sum_by_rows(first, last, natoms, [&](std::size_t row, int32_t i, float& a, float& b) {
      const std::size_t e = row * na + static_cast<std::size_t>(i);
      const float bt = b_len[i] * t[e];
      a += bt * aj[e];
      b += bt * bj[e];
    }, [&](int32_t j, float a, float b) {
      if (tables.lattice_absent[static_cast<std::size_t>(j)]) a = b = 0.0f;
      store(reflections.ref[static_cast<std::size_t>(j)], a, b);
    });
  }
}

// The rows of ajh, bjh and th a block at a time, each block summed at once
// while its rows are still in the cache, instead of the whole tables
// written out to memory by one pass and read back by the next (at 16 MB a
// table for a list of 40,000 reflections and 100 atoms): every entry and
// every sum is that of the separate passes.
void tables_and_sums(structure_factor_tables& tables, reflection_list_type& reflections,
                     const atom_list_type& atoms, const space_group_type& group, std::string_view code) {
  const int32_t nref = reflection_count(reflections);
  const int32_t natoms = atom_count(atoms);
  const int32_t nops = sfac_operator_count(group);
  if (!tables_fit(tables, nref, natoms, nops) || !sums_fit(tables, reflections, natoms)) {
    fail_tables_misfit();
    return;
  }
  const std::span<const atom_type> list = std::span(atoms.atoms).first(static_cast<std::size_t>(natoms));
  const std::vector<const adp6*> betas = atom_betas(list);
  const bool with_sine = group.centre_flag != 2;
  const bool nuclear = sfac_mode_nuclear(code);
  const auto na = static_cast<std::size_t>(natoms);
  // Some 8192 entries a block: the block's rows of the four tables read
  // (128 kB) stay in the second-level cache.
  const int32_t block = natoms == 0 ? std::max(nref, 1) : std::max(8, 8192 / natoms / 8 * 8);
  for (int32_t first = 0; first < nref; first += block) {
    const int32_t m = std::min(block, nref - first);
    const auto f = static_cast<std::size_t>(first);
    fill_temperature_table(list, std::span(reflections.ref).subspan(f, static_cast<std::size_t>(m)),
                           tables.th.data() + f * na);
    fill_phase_table(tables, list, betas, first, m, nops, with_sine, tables.ajh.data(), tables.bjh.data());
    if (nuclear)
      nuclear_rows(tables, reflections, natoms, group.centre_flag, first, first + m);
    else
      xray_rows(tables, reflections, natoms, group.centre_flag, first, first + m);
  }
}

}  // namespace

void structure_factors(structure_factor_tables& tables, const atom_list_type& atoms, const space_group_type& group,
                       reflection_list_type& reflections, std::optional<std::string_view> mode,
                       std::optional<float> lambda) {
  clear_error(err_sfac, err_sfac_mess);
  const std::string code = sfac_mode_code(mode);
  if (!sfac_mode_known(code)) {
    fail_unknown_mode(code);
    zero_results(reflections);
    return;
  }
  // Tables built for another list, other species, another group or another
  // radiation would be read out of step (or out of bounds): build anew.
  if (!tables_current(tables, reflections, atoms, group, code, lambda)) {
    init_structure_factors(tables, reflections, atoms, group, mode, lambda);
    if (err_sfac || !tables.sf_initialized) {
      zero_results(reflections);
      return;
    }
  }
  tables_and_sums(tables, reflections, atoms, group, code);
  if (err_sfac) zero_results(reflections);
}

void structure_factors_in_blocks(structure_factor_tables& tables, const atom_list_type& atoms,
                                 const space_group_type& group, reflection_list_type& reflections,
                                 std::optional<std::string_view> mode, std::optional<float> lambda,
                                 std::optional<int32_t> unit) {
  // Every table is per reflection: a block's values are those of the list.
  constexpr int32_t block = 4096;
  const int32_t n = reflection_count(reflections);
  reflection_list_type part;
  int32_t first = 0;
  do {
    const int32_t m = std::min(block, n - first);
    const auto begin = reflections.ref.begin() + first;
    part.ref.assign(begin, begin + m);
    part.nref = m;
    init_structure_factors(tables, part, atoms, group, mode, lambda, first == 0 ? unit : std::nullopt);
    if (!err_sfac) structure_factors(tables, atoms, group, part, mode, lambda);
    if (err_sfac) {
      zero_results(reflections);
      return;
    }
    std::copy(part.ref.begin(), part.ref.end(), begin);
    first += m;
  } while (first < n);
}

void sum_ab(const structure_factor_tables& tables, reflection_list_type& reflections, int32_t natoms,
            int32_t centre_flag) {
  clear_error(err_sfac, err_sfac_mess);
  if (!sums_fit(tables, reflections, natoms)) {
    fail_tables_misfit();
    return;
  }
  xray_rows(tables, reflections, natoms, centre_flag, 0, tables.sf_tables_built.nref);
}

void sum_ab_neutnuc(const structure_factor_tables& tables, reflection_list_type& reflections, int32_t natoms,
                    int32_t centre_flag) {
  clear_error(err_sfac, err_sfac_mess);
  if (!sums_fit(tables, reflections, natoms)) {
    fail_tables_misfit();
    return;
  }
  nuclear_rows(tables, reflections, natoms, centre_flag, 0, tables.sf_tables_built.nref);
}

void modify_sf(structure_factor_tables& tables, reflection_list_type& reflections, const atom_list_type& atoms,
               const space_group_type& group, std::span<const int32_t> indices, int32_t count,
               std::optional<std::string_view> code, std::optional<std::string_view> mode) {
  clear_error(err_sfac, err_sfac_mess);
  const std::string mcode = sfac_mode_code(mode);
  if (!sfac_mode_known(mcode)) {
    fail_unknown_mode(mcode);
    zero_results(reflections);
    return;
  }
  if (!tables_current(tables, reflections, atoms, group, mcode, std::nullopt)) {
    fail_tables_misfit();
    zero_results(reflections);
    return;
  }
  const int32_t natoms = atom_count(atoms);
  const int32_t n = std::max<int32_t>(count, 0);
  if (static_cast<std::size_t>(n) > indices.size()) {
    sfac_fail(" The list of atom indices is shorter than its count");
    zero_results(reflections);
    return;
  }
  for (int32_t k = 0; k < n; ++k) {
    const int32_t idx = indices[static_cast<std::size_t>(k)];
    if (idx < 1 || idx > natoms) {
      sfac_fail(" Atom index " + std::to_string(idx) + " outside the atom list");
      zero_results(reflections);
      return;
    }
  }

  std::string work = "CO";
  if (code) {
    const std::string_view c = *code;
    const std::size_t b = c.find_first_not_of(' ');
    work = fixed(b == std::string_view::npos ? std::string_view{} : c.substr(b), 2);
  }
  work = u_case(work);

  const int32_t nref = tables.sf_tables_built.nref;
  const auto na = static_cast<std::size_t>(natoms);
  if (work == "CO") {
    // The plain sums, without the anisotropic factor of calc_table_ab.
    const bool with_sine = group.centre_flag != 2;
    reflection_ops ops;
    for (int32_t j = 0; j < nref; ++j) {
      ops.load(tables, static_cast<std::size_t>(j), tables.sf_tables_built.nops);
      for (int32_t k = 0; k < n; ++k) {
        const auto i = static_cast<std::size_t>(indices[static_cast<std::size_t>(k)] - 1);
        const phase_sums p = sum_phases(ops, atoms.atoms[i].x, nullptr, with_sine);
        tables.ajh[static_cast<std::size_t>(j) * na + i] = p.a;
        if (with_sine) tables.bjh[static_cast<std::size_t>(j) * na + i] = p.b;
      }
    }
  } else if (work == "TH") {
    for (int32_t j = 0; j < nref; ++j) {
      const float s = reflections.ref[static_cast<std::size_t>(j)].s;
      const float s2 = s * s;
      for (int32_t k = 0; k < n; ++k) {
        const auto i = static_cast<std::size_t>(indices[static_cast<std::size_t>(k)] - 1);
        tables.th[static_cast<std::size_t>(j) * na + i] = temperature_factor(atoms.atoms[i], s2);
      }
    }
  }
  evaluate(tables, reflections, atoms, group, mcode);
}

}  // namespace vorx
