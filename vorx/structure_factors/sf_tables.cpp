// vorx/structure_factors/sf_tables.cpp: the module tables of a reflection
// list (sizing, h.R and h.t, the scattering factors by radiation with the
// symmetry factor folded in, temperature factors and phase sums) and the
// record of what they were built for.
#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "vorx/structure_factors/sf_detail.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace sfac_detail {

void sfac_fail(std::string_view why) { raise_error(err_sfac, err_sfac_mess, why); }

void advise_whole_pages([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Fills in a range's pages in one call, as its first writes would one
  // fault at a time; older systems refuse it and the writes fault as before.
  constexpr int populate_write = 23;  // MADV_POPULATE_WRITE, Linux 5.14
  constexpr std::uintptr_t small = 4096, whole = std::uintptr_t{1} << 21;
  if (bytes < 16 * small) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t lo = begin & ~(small - 1), hi = (begin + bytes + small - 1) & ~(small - 1);
  const auto populate = [](std::uintptr_t a, std::uintptr_t b) {
    if (b > a) madvise(reinterpret_cast<void*>(a), b - a, populate_write);
  };
  const std::uintptr_t first = (begin + whole - 1) & ~(whole - 1);
  const std::uintptr_t last = (begin + bytes) & ~(whole - 1);
  // Only hints: where the system has no whole pages to give, or refuses,
  // the table is served in small pages as before.
  if (bytes < 2 * whole || last <= first) {
    populate(lo, hi);
    return;
  }
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  populate(lo, first);
  populate(last, hi);
#endif
}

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
  hasher k;
  const int32_t n = reflection_count(reflections);
  k.i32(n);
  for (int32_t i = 0; i < n; ++i) {
    const reflection_type& r = reflections.ref[static_cast<std::size_t>(i)];
    k.i32(r.h[0]);
    k.i32(r.h[1]);
    k.i32(r.h[2]);
    k.f32(r.s);
  }
  return k.h;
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

bool tables_fit(int32_t nref, int32_t natoms, int32_t nops) {
  const sf_tables_record& b = sf_tables_built;
  if (b.nref != nref || b.natoms != natoms || b.nops != nops) return false;
  const auto r = static_cast<std::size_t>(nref);
  const auto a = static_cast<std::size_t>(natoms);
  const auto o = static_cast<std::size_t>(nops);
  const bool af0_fits = af0.size() == a * r || (af0.empty() && sfac_mode_nuclear(b.mode));
  return af0_fits && afp.size() == a && afpp.size() == a && hr.size() == o * r && ht.size() == o * r &&
         th.size() == a * r && ajh.size() == a * r && bjh.size() == a * r && lattice_absent.size() == r;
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

void scale(std::vector<float>& table, float factor) {
  for (float& v : table) v *= factor;
}

}  // namespace

int32_t sfac_operator_count(const space_group_type& group) {
  const int32_t n = reduced_count(group);
  return group.centre_flag == 0 ? 2 * n : n;
}

// ---------------------------------------------------------------- tables

void init_structure_factors(const reflection_list_type& reflections, const atom_list_type& atoms,
                            const space_group_type& group, std::optional<std::string_view> mode,
                            std::optional<float> lambda, std::optional<int32_t> unit) {
  clear_error(err_sfac, err_sfac_mess);
  sf_initialized = false;
  sf_tables_built = {};
  sf_tables_built.nref = -1;  // nothing fits until the tables are sized

  const std::string code = sfac_mode_code(mode);
  if (!sfac_mode_known(code)) {
    fail_unknown_mode(code);
    return;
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
    af0.clear();
  else if (!fresh_table(af0, a * r, "Error on memory for AF0"))
    return;
  if (!fresh_table(afp, a, "Error on memory for AFP")) return;
  if (!fresh_table(afpp, a, "Error on memory for AFPP")) return;
  if (!fresh_table(hr, o * r, "Error on memory for HR")) return;
  if (!fresh_table(ht, o * r, "Error on memory for HTR")) return;
  if (!fresh_table(lattice_absent, r, "Error on memory for HR")) return;
  if (!fresh_table(th, a * r, "Error on memory for HTR")) return;
  if (!fresh_table(ajh, a * r, "Error in Memory for Aj(h)")) return;
  if (!fresh_table(bjh, a * r, "Error in Memory for Bj(h)")) return;
  sf_tables_built.nref = nref;
  sf_tables_built.natoms = natoms;
  sf_tables_built.nops = nops;
  sf_tables_built.mode = code;

  set_fixed_tables(reflections, atoms, group, mode, lambda, unit);
  if (err_sfac) return;

  sf_tables_built.centre_flag = group.centre_flag;
  sf_tables_built.num_lat = group.centring_count;
  sf_tables_built.lambda = lambda;
  sf_tables_built.reflections_key = reflections_key(reflections);
  sf_tables_built.atoms_key = atoms_key(atoms);
  sf_tables_built.group_key = group_key(group);
  sf_initialized = true;
}

void set_fixed_tables(const reflection_list_type& reflections, const atom_list_type& atoms,
                      const space_group_type& group, std::optional<std::string_view> mode,
                      std::optional<float> lambda, std::optional<int32_t> unit) {
  clear_error(err_sfac, err_sfac_mess);
  const std::string code = sfac_mode_code(mode);
  if (!sfac_mode_known(code)) {
    fail_unknown_mode(code);
    return;
  }
  if (!tables_fit(reflection_count(reflections), atom_count(atoms), sfac_operator_count(group))) {
    fail_tables_misfit();
    return;
  }

  create_table_hr_ht(reflections, group);

  // The sums run over the reduced operators only; the centre at the origin
  // and the centring translations enter here, once, as a factor. A failing
  // builder leaves err_sfac set and the caller does not use the tables.
  const bool centre_at_origin = group.centre_flag == 2;
  const bool centred = group.centring_count > 1;
  const auto c = static_cast<float>(group.centring_count);
  if (code == "XRA") {
    create_table_af0_xray(reflections, atoms, lambda, unit);
    // f' is already inside af0; afp keeps the bare f'.
    if (centre_at_origin) {
      scale(af0, 2.0f);
      scale(afpp, 2.0f);
    }
    if (centred) {
      scale(af0, c);
      scale(afpp, c);
    }
  } else if (code == "ELE") {
    create_table_af0_electrons(reflections, atoms, unit);
    if (centre_at_origin) scale(af0, 2.0f);
    if (centred) scale(af0, c);
    std::fill(afpp.begin(), afpp.end(), 0.0f);
  } else {
    create_table_afp_neutnuc(atoms, unit);
    if (centre_at_origin) scale(afp, 2.0f);
    if (centred) scale(afp, c);
  }
}

void create_table_hr_ht(const reflection_list_type& reflections, const space_group_type& group) {
  clear_error(err_sfac, err_sfac_mess);
  const int32_t nref = reflection_count(reflections);
  const int32_t nops = sfac_operator_count(group);
  if (sf_tables_built.nref != nref || sf_tables_built.nops != nops ||
      hr.size() != static_cast<std::size_t>(nref) * static_cast<std::size_t>(nops) || ht.size() != hr.size() ||
      lattice_absent.size() != static_cast<std::size_t>(nref)) {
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
      hr[m].h = hr_i(h, op);
      ht[m] = (hf[0] * op.translation[0] + hf[1] * op.translation[1]) + hf[2] * op.translation[2];
      ++m;
    }
    lattice_absent[static_cast<std::size_t>(i)] = centring_extinguishes(h, group) ? 1 : 0;
  }
}

void calc_table_th(const reflection_list_type& reflections, const atom_list_type& atoms) {
  clear_error(err_sfac, err_sfac_mess);
  const int32_t nref = reflection_count(reflections);
  const int32_t natoms = atom_count(atoms);
  if (sf_tables_built.nref != nref || sf_tables_built.natoms != natoms ||
      th.size() != static_cast<std::size_t>(nref) * static_cast<std::size_t>(natoms)) {
    fail_tables_misfit();
    return;
  }
  fill_temperature_table(std::span(atoms.atoms).first(static_cast<std::size_t>(natoms)),
                         std::span(reflections.ref).first(static_cast<std::size_t>(nref)), th.data());
}

void calc_table_ab(const reflection_list_type& reflections, const atom_list_type& atoms,
                   const space_group_type& group) {
  clear_error(err_sfac, err_sfac_mess);
  const int32_t nref = reflection_count(reflections);
  const int32_t natoms = atom_count(atoms);
  const int32_t nops = sfac_operator_count(group);
  if (!tables_fit(nref, natoms, nops)) {
    fail_tables_misfit();
    return;
  }
  std::vector<const adp6*> betas(static_cast<std::size_t>(natoms), nullptr);
  for (int32_t j = 0; j < natoms; ++j)
    betas[static_cast<std::size_t>(j)] = aniso_betas(atoms.atoms[static_cast<std::size_t>(j)]);
  // A centre at the origin pairs every term with its conjugate: the sines
  // cancel. Off the origin (flag 0) the partners are in the operator list and
  // both sums are needed.
  const bool with_sine = group.centre_flag != 2;

  fill_phase_table(std::span(atoms.atoms).first(static_cast<std::size_t>(natoms)), betas, nref, nops, with_sine,
                   ajh.data(), bjh.data());
}

}  // namespace vorx
