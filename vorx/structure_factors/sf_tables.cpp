// vorx/structure_factors/sf_tables.cpp: the tables of a reflection
// list (sizing, h.R and h.t, the scattering factors by radiation with the
// symmetry factor folded in, temperature factors and phase sums) and the
// record of what they were built for.
#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <string>
#include <vector>


#include "vorx/structure_factors/sf_detail.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace sfac_detail {

void sfac_fail(std::string_view why) { raise_error(err_sfac, err_sfac_mess, why); }

int32_t atom_count(const atom_list_type& atoms) {
  return std::clamp<int32_t>(atoms.natoms, 0, static_cast<int32_t>(atoms.atoms.size()));
}

int32_t reflection_count(const reflection_list_type& reflections) {
  return std::clamp<int32_t>(reflections.nref, 0, static_cast<int32_t>(reflections.ref.size()));
}

int32_t reduced_count(const space_group_type& group) {
  return std::clamp<int32_t>(group.reduced_op_count, 0, static_cast<int32_t>(group.operators.size()));
}

namespace {

// FNV-1a over 32-bit words: cheap next to one evaluation (a few operations per
// reflection) and enough to tell one list from another.
struct hasher {
  std::uint64_t h = 14695981039346656037ull;
  void i32(int32_t v) {
    h ^= static_cast<std::uint32_t>(v);
    h *= 1099511628211ull;
  }
  void f32(float v) { i32(std::bit_cast<int32_t>(v)); }
  void text(std::string_view s) {
    s = trim_right(s);
    i32(static_cast<int32_t>(s.size()));
    for (const char c : s) i32(static_cast<unsigned char>(c));
  }
};

}  // namespace

std::uint64_t reflections_key(const reflection_list_type& reflections) {
  // Each field of the records in a hash of its own, then the four in one:
  // four chains of multiplications side by side rather than one four times
  // as long (every evaluation checks its list).
  hasher k[4];
  const int32_t n = reflection_count(reflections);
  k[0].i32(n);
  for (int32_t i = 0; i < n; ++i) {
    const reflection_type& r = reflections.ref[static_cast<std::size_t>(i)];
    k[0].i32(r.h[0]);
    k[1].i32(r.h[1]);
    k[2].i32(r.h[2]);
    k[3].f32(r.s);
  }
  for (int f = 1; f < 4; ++f) {
    k[0].i32(static_cast<int32_t>(k[f].h));
    k[0].i32(static_cast<int32_t>(k[f].h >> 32));
  }
  return k[0].h;
}

std::uint64_t atoms_key(const atom_list_type& atoms) {
  hasher k;
  const int32_t n = atom_count(atoms);
  k.i32(n);
  for (int32_t j = 0; j < n; ++j) {
    const atom_type& a = atoms.atoms[static_cast<std::size_t>(j)];
    k.text(a.chem_symbol);
    k.text(a.scatt_symbol);
  }
  return k.h;
}

std::uint64_t group_key(const space_group_type& group) {
  hasher k;
  const int32_t n = reduced_count(group);
  k.i32(n);
  k.i32(group.centre_flag);
  k.i32(group.centring_count);
  for (int c = 0; c < 3; ++c) k.f32(group.centre_coords[c]);
  for (int32_t m = 0; m < n; ++m) {
    const sym_oper_type& op = group.operators[static_cast<std::size_t>(m)];
    for (const int32_t r : op.rotation.a) k.i32(r);
    for (int c = 0; c < 3; ++c) k.f32(op.translation[c]);
  }
  return k.h;
}

bool fixed_tables_fit(const structure_factor_tables& tables, int32_t nref, int32_t natoms, int32_t nops) {
  const sf_tables_record& b = tables.sf_tables_built;
  if (b.nref != nref || b.natoms != natoms || b.nops != nops) return false;
  const auto r = static_cast<std::size_t>(nref);
  const auto a = static_cast<std::size_t>(natoms);
  const auto o = static_cast<std::size_t>(nops);
  const bool af0_fits = tables.af0.size() == a * r || (tables.af0.empty() && sfac_mode_nuclear(b.mode));
  return af0_fits && tables.afp.size() == a && tables.afpp.size() == a && tables.hr.size() == o * r &&
         tables.ht.size() == o * r && tables.lattice_absent.size() == r;
}

bool tables_fit(const structure_factor_tables& tables, int32_t nref, int32_t natoms, int32_t nops) {
  const std::size_t cells = static_cast<std::size_t>(nref) * static_cast<std::size_t>(natoms);
  return fixed_tables_fit(tables, nref, natoms, nops) && tables.th.size() == cells && tables.ajh.size() == cells &&
         tables.bjh.size() == cells;
}

void fail_unknown_mode(std::string_view code) {
  sfac_fail(" Unknown radiation mode \"" + std::string(code) + "\": XRA, ELE, NUC or NEU expected");
}

void fail_tables_misfit() {
  sfac_fail(" The structure-factor tables were not built for these reflections, atoms and space group");
}

void put(std::optional<int32_t> unit, std::string_view line) {
  if (unit) put_line(*unit, line);
}

void table_operators(const space_group_type& group, std::vector<sym_oper_type>& ops) {
  const int32_t n = reduced_count(group);
  ops.assign(group.operators.begin(), group.operators.begin() + n);
  if (group.centre_flag != 0) return;
  const vec3f twice_centre = 2.0f * group.centre_coords;
  for (int32_t k = 0; k < n; ++k) {
    const sym_oper_type& op = group.operators[static_cast<std::size_t>(k)];
    ops.push_back({-op.rotation, twice_centre - op.translation});
  }
}

bool centring_extinguishes(const vec3i& h, const space_group_type& group) {
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(group.centring_count, 0)),
                                              group.centring_vectors.size());
  for (std::size_t c = 1; c < n; ++c) {
    const vec3f& t = group.centring_vectors[c];
    const float p = (float(h[0]) * t[0] + float(h[1]) * t[1]) + float(h[2]) * t[2];
    if (std::abs(p - std::round(p)) > hkl_tolerance) return true;
  }
  return false;
}

}  // namespace sfac_detail

using namespace sfac_detail;

// ---------------------------------------------------------------- modes

std::string sfac_mode_code(std::optional<std::string_view> mode) {
  if (!mode) return "XRA";
  std::string_view m = *mode;
  const std::size_t b = m.find_first_not_of(' ');
  m = b == std::string_view::npos ? std::string_view{} : m.substr(b);
  return u_case(fixed(m, 3));
}

bool sfac_mode_known(std::string_view code) {
  return code == "XRA" || code == "ELE" || code == "NUC" || code == "NEU";
}

bool sfac_mode_nuclear(std::string_view code) { return code == "NUC" || code == "NEU"; }

namespace {

void scale(std::span<float> table, float factor) {
  for (float& v : table) v *= factor;
}

}  // namespace

int32_t sfac_operator_count(const space_group_type& group) {
  const int32_t n = reduced_count(group);
  return group.centre_flag == 0 ? 2 * n : n;
}

// ---------------------------------------------------------------- tables

namespace sfac_detail {

bool build_fixed_tables(structure_factor_tables& tables, const reflection_list_type& reflections,
                        const atom_list_type& atoms, const space_group_type& group,
                        std::optional<std::string_view> mode, std::optional<float> lambda,
                        std::optional<int32_t> unit, bool rows_kept) {
  clear_error(err_sfac, err_sfac_mess);
  tables.sf_initialized = false;
  tables.sf_tables_built = {};
  tables.sf_tables_built.nref = -1;  // nothing fits until the tables are sized

  const std::string code = sfac_mode_code(mode);
  if (!sfac_mode_known(code)) {
    fail_unknown_mode(code);
    return false;
  }

  const int32_t nref = reflection_count(reflections);
  const int32_t natoms = atom_count(atoms);
  const int32_t nops = sfac_operator_count(group);
  const auto r = static_cast<std::size_t>(nref);
  const auto a = static_cast<std::size_t>(natoms);
  const auto o = static_cast<std::size_t>(nops);

  // The neutron modes sum with afp alone and leave af0 zero: it holds no
  // entry there (its storage is kept for a later X-ray or electron list)
  // rather than natoms x nref zeros that nothing reads, a quarter of the
  // memory a first list faults in.
  if (sfac_mode_nuclear(code))
    tables.af0.clear();
  else if (!fresh_table(tables.af0, a * r, "Error on memory for AF0"))
    return false;
  if (!fresh_table(tables.afp, a, "Error on memory for AFP")) return false;
  if (!fresh_table(tables.afpp, a, "Error on memory for AFPP")) return false;
  if (!fresh_table(tables.hr, o * r, "Error on memory for HR")) return false;
  if (!fresh_table(tables.ht, o * r, "Error on memory for HTR")) return false;
  if (!fresh_table(tables.lattice_absent, r, "Error on memory for HR")) return false;
  if (rows_kept) {
    if (!fresh_table(tables.th, a * r, "Error on memory for HTR")) return false;
    if (!fresh_table(tables.ajh, a * r, "Error in Memory for Aj(h)")) return false;
    tables.bjh_zero = false;
    if (!fresh_table(tables.bjh, a * r, "Error in Memory for Bj(h)")) return false;
    tables.bjh_zero = true;
    // The fresh tables every evaluation writes (bjh only where the sines
    // do not cancel) have their pages now, as the rest of the build's: a
    // fresh process would otherwise take them one fault at a time inside
    // its first evaluation. (Kept storage has its pages: the call would
    // only walk them.)
    for (zeroed_table<float>* t : {&tables.th, &tables.ajh, &tables.bjh})
      if (t->fresh() && (t != &tables.bjh || group.centre_flag != 2)) fault_in(t->data(), t->size() * sizeof(float));
  } else {
    // Rows summed as they are formed are never stored: the storage stays
    // for a later list that keeps them.
    tables.th.clear();
    tables.ajh.clear();
    tables.bjh.clear();
    tables.bjh_zero = false;
  }
  tables.sf_tables_built.nref = nref;
  tables.sf_tables_built.natoms = natoms;
  tables.sf_tables_built.nops = nops;
  tables.sf_tables_built.mode = code;

  set_fixed_tables(tables, reflections, atoms, group, mode, lambda, unit);
  if (err_sfac) return false;

  tables.sf_tables_built.centre_flag = group.centre_flag;
  tables.sf_tables_built.num_lat = group.centring_count;
  tables.sf_tables_built.lambda = lambda;
  return true;
}

}  // namespace sfac_detail

void init_structure_factors(structure_factor_tables& tables, const reflection_list_type& reflections,
                            const atom_list_type& atoms, const space_group_type& group,
                            std::optional<std::string_view> mode, std::optional<float> lambda,
                            std::optional<int32_t> unit) {
  if (!build_fixed_tables(tables, reflections, atoms, group, mode, lambda, unit, true)) return;
  tables.sf_tables_built.reflections_key = reflections_key(reflections);
  tables.sf_tables_built.atoms_key = atoms_key(atoms);
  tables.sf_tables_built.group_key = group_key(group);
  tables.sf_initialized = true;
}

void set_fixed_tables(structure_factor_tables& tables, const reflection_list_type& reflections,
                      const atom_list_type& atoms, const space_group_type& group, std::optional<std::string_view> mode,
                      std::optional<float> lambda, std::optional<int32_t> unit) {
  clear_error(err_sfac, err_sfac_mess);
  const std::string code = sfac_mode_code(mode);
  if (!sfac_mode_known(code)) {
    fail_unknown_mode(code);
    return;
  }
  if (!fixed_tables_fit(tables, reflection_count(reflections), atom_count(atoms), sfac_operator_count(group))) {
    fail_tables_misfit();
    return;
  }

  create_table_hr_ht(tables, reflections, group);

  // The sums run over the reduced operators only; the centre at the origin
  // and the centring translations enter here, once, as a factor. A failing
  // builder leaves err_sfac set and the caller does not use the tables.
  const bool centre_at_origin = group.centre_flag == 2;
  const bool centred = group.centring_count > 1;
  const auto c = static_cast<float>(group.centring_count);
  if (code == "XRA") {
    create_table_af0_xray(tables, reflections, atoms, lambda, unit);
    // f' is already inside af0; afp keeps the bare f'.
    if (centre_at_origin) {
      scale(tables.af0, 2.0f);
      scale(tables.afpp, 2.0f);
    }
    if (centred) {
      scale(tables.af0, c);
      scale(tables.afpp, c);
    }
  } else if (code == "ELE") {
    create_table_af0_electrons(tables, reflections, atoms, unit);
    if (centre_at_origin) scale(tables.af0, 2.0f);
    if (centred) scale(tables.af0, c);
    std::fill(tables.afpp.begin(), tables.afpp.end(), 0.0f);
  } else {
    create_table_afp_neutnuc(tables, atoms, unit);
    if (centre_at_origin) scale(tables.afp, 2.0f);
    if (centred) scale(tables.afp, c);
  }
}

void create_table_hr_ht(structure_factor_tables& tables, const reflection_list_type& reflections,
                        const space_group_type& group) {
  clear_error(err_sfac, err_sfac_mess);
  const int32_t nref = reflection_count(reflections);
  const int32_t nops = sfac_operator_count(group);
  if (tables.sf_tables_built.nref != nref || tables.sf_tables_built.nops != nops ||
      tables.hr.size() != static_cast<std::size_t>(nref) * static_cast<std::size_t>(nops) ||
      tables.ht.size() != tables.hr.size() || tables.lattice_absent.size() != static_cast<std::size_t>(nref)) {
    fail_tables_misfit();
    return;
  }
  std::vector<sym_oper_type> ops;
  table_operators(group, ops);
  std::size_t m = 0;
  for (int32_t i = 0; i < nref; ++i) {
    const reflection_type& r = reflections.ref[static_cast<std::size_t>(i)];
    const vec3i h{{r.h[0], r.h[1], r.h[2]}};
    const vec3f hf = h.as<float>();
    for (const sym_oper_type& op : ops) {
      tables.hr[m].h = hr_i(h, op);
      tables.ht[m] = (hf[0] * op.translation[0] + hf[1] * op.translation[1]) + hf[2] * op.translation[2];
      ++m;
    }
    tables.lattice_absent[static_cast<std::size_t>(i)] = centring_extinguishes(h, group) ? 1 : 0;
  }
}

void calc_table_th(structure_factor_tables& tables, const reflection_list_type& reflections,
                   const atom_list_type& atoms) {
  clear_error(err_sfac, err_sfac_mess);
  const int32_t nref = reflection_count(reflections);
  const int32_t natoms = atom_count(atoms);
  if (tables.sf_tables_built.nref != nref || tables.sf_tables_built.natoms != natoms ||
      tables.th.size() != static_cast<std::size_t>(nref) * static_cast<std::size_t>(natoms)) {
    fail_tables_misfit();
    return;
  }
  table_rows job;
  job.tables = &tables;
  job.atoms = std::span(atoms.atoms).first(static_cast<std::size_t>(natoms));
  const std::vector<const adp6*> betas = atom_betas(job.atoms);
  job.betas = betas;
  job.reflections = std::span(reflections.ref).first(static_cast<std::size_t>(nref));
  job.count = nref;
  job.th = tables.th.data();
  fill_tables(job);
}

void calc_table_ab(structure_factor_tables& tables, const reflection_list_type& reflections,
                   const atom_list_type& atoms, const space_group_type& group) {
  clear_error(err_sfac, err_sfac_mess);
  const int32_t nref = reflection_count(reflections);
  const int32_t natoms = atom_count(atoms);
  const int32_t nops = sfac_operator_count(group);
  if (!tables_fit(tables, nref, natoms, nops)) {
    fail_tables_misfit();
    return;
  }
  std::vector<const adp6*> betas;
  std::vector<sym_oper_type> operators;
  const table_rows job = whole_list_rows(tables, reflections, atoms, group, nref, natoms, nops, betas, operators);
  fill_tables(job);
  tables.bjh_zero = !job.with_sine;
}

}  // namespace vorx
