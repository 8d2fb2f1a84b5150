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
#include "vorx/text_math/vector_math.hpp"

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

// The sums of a list's reflections over their first natoms atoms: what
// each row's A and B are made of, written into the reflections.
struct row_summer {
  const structure_factor_tables& tables;
  // af0's rows, or one row of zeros read for every reflection where the
  // tables of a neutron mode hold no af0.
  std::vector<float> no_f0;
  row_sums_job job;

  row_summer(const structure_factor_tables& t, reflection_list_type& r, int32_t n, int32_t centre_flag, bool nuclear)
      : row_summer(t, r.ref.data(), n, centre_flag, nuclear) {}
  // The results into out, indexed by row.
  row_summer(const structure_factor_tables& t, reflection_type* out, int32_t n, int32_t centre_flag, bool nuclear)
      : tables(t), no_f0(t.af0.empty() ? static_cast<std::size_t>(t.sf_tables_built.natoms) : 0, 0.0f) {
    job.kind = nuclear ? (centre_flag == 2 ? sum_kind::nuclear_centric : sum_kind::nuclear)
                       : (centre_flag == 2 ? sum_kind::xray_centric : sum_kind::xray);
    job.f0 = t.af0.empty() ? no_f0.data() : t.af0.data();
    job.f0_stride = t.af0.empty() ? 0 : static_cast<std::size_t>(t.sf_tables_built.natoms);
    job.fp = nuclear ? t.afp.data() : t.afpp.data();
    job.natoms = static_cast<std::size_t>(n);
    job.out = out;
    job.absent = t.lattice_absent.data();
    job.kernels = t.kernels;
  }

  // Rows first..last-1 from the tables.
  void rows(int32_t first, int32_t last) const {
    const auto na = static_cast<std::size_t>(tables.sf_tables_built.natoms);
    sum_rows(tables.th.data(), tables.ajh.data(), tables.bjh.data(), na, first, last - first, job);
  }
};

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

// The rows of th, ajh and bjh and the sums of each row at once, while the
// row is still in the cache, into out (indexed as the list). With
// rows_kept the rows are stored in the tables, rather than the whole tables
// written out to memory by one pass and read back by the next (at 16 MB a
// table for a list of 40,000 reflections and 100 atoms): every sum is that
// of sum_ab or sum_ab_neutnuc over the tables left. Without it none of them
// is stored, for a list whose tables nothing reads (a list evaluated once
// wrote some 12 bytes a term to memory that was never read back), from
// tables whose fixed part alone was built (build_fixed_tables).
void sums_of_rows(structure_factor_tables& tables, const reflection_list_type& reflections,
                  const atom_list_type& atoms, const space_group_type& group, std::string_view code,
                  reflection_type* out, bool rows_kept) {
  const int32_t nref = reflection_count(reflections);
  const int32_t natoms = atom_count(atoms);
  const int32_t nops = sfac_operator_count(group);
  const bool fit = rows_kept ? tables_fit(tables, nref, natoms, nops) && sums_fit(tables, reflections, natoms)
                             : fixed_tables_fit(tables, nref, natoms, nops);
  if (!fit) {
    fail_tables_misfit();
    return;
  }
  const row_summer summer(tables, out, natoms, group.centre_flag, sfac_mode_nuclear(code));
  std::vector<const adp6*> betas;
  std::vector<sym_oper_type> operators;
  table_rows job = whole_list_rows(tables, reflections, atoms, group, nref, natoms, nops, betas, operators);
  if (rows_kept)
    job.th = tables.th.data();
  else
    job.ajh = job.bjh = nullptr;
  job.sums = &summer.job;
  fill_tables(job);
  if (rows_kept) tables.bjh_zero = !job.with_sine;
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
  sums_of_rows(tables, reflections, atoms, group, code, reflections.ref.data(), true);
  if (err_sfac) zero_results(reflections);
}

void structure_factors_in_blocks(structure_factor_tables& tables, const atom_list_type& atoms,
                                 const space_group_type& group, reflection_list_type& reflections,
                                 std::optional<std::string_view> mode, std::optional<float> lambda,
                                 std::optional<int32_t> unit) {
  // Every table is per reflection: a block's values are those of the list.
  // Each block is read from a copy that stays in the cache while its
  // tables are built and its rows summed; the results go straight into
  // the list.
  constexpr int32_t block = 4096;
  const int32_t n = reflection_count(reflections);
  const std::string code = sfac_mode_code(mode);
  reflection_list_type part;
  int32_t first = 0;
  do {
    const int32_t m = std::min(block, n - first);
    const auto begin = reflections.ref.begin() + first;
    part.ref.assign(begin, begin + m);
    part.nref = m;
    if (build_fixed_tables(tables, part, atoms, group, mode, lambda, first == 0 ? unit : std::nullopt, false))
      sums_of_rows(tables, part, atoms, group, code, reflections.ref.data() + first, false);
    if (err_sfac) {
      tables.sf_initialized = false;
      zero_results(reflections);
      return;
    }
    first += m;
  } while (first < n);
  // The rows of th, ajh and bjh were summed, not kept: the tables are no
  // evaluation's a later call could take up.
  tables.sf_initialized = false;
}

void sum_ab(const structure_factor_tables& tables, reflection_list_type& reflections, int32_t natoms,
            int32_t centre_flag) {
  clear_error(err_sfac, err_sfac_mess);
  if (!sums_fit(tables, reflections, natoms)) {
    fail_tables_misfit();
    return;
  }
  row_summer(tables, reflections, natoms, centre_flag, false).rows(0, tables.sf_tables_built.nref);
}

void sum_ab_neutnuc(const structure_factor_tables& tables, reflection_list_type& reflections, int32_t natoms,
                    int32_t centre_flag) {
  clear_error(err_sfac, err_sfac_mess);
  if (!sums_fit(tables, reflections, natoms)) {
    fail_tables_misfit();
    return;
  }
  row_summer(tables, reflections, natoms, centre_flag, true).rows(0, tables.sf_tables_built.nref);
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
  if (work == "CO" || work == "TH") {
    // The listed atoms' entries as a whole evaluation forms them, the same
    // bits; "CO" gives the plain sums, without the anisotropic factor of
    // calc_table_ab.
    std::vector<atom_type> listed;
    for (int32_t k = 0; k < n; ++k) listed.push_back(atoms.atoms[static_cast<std::size_t>(indices[static_cast<std::size_t>(k)] - 1)]);
    const std::vector<const adp6*> no_betas(listed.size(), nullptr);
    const auto cells = listed.size() * static_cast<std::size_t>(nref);
    std::vector<float> a(work == "CO" ? cells : 0), b(a.size()), t(work == "TH" ? cells : 0);
    table_rows job;
    job.tables = &tables;
    job.atoms = listed;
    job.betas = no_betas;
    job.reflections = std::span(reflections.ref).first(static_cast<std::size_t>(nref));
    job.count = nref;
    job.nops = tables.sf_tables_built.nops;
    std::vector<sym_oper_type> operators;
    attach_operators(job, group, job.nops, operators);
    job.with_sine = group.centre_flag != 2;
    if (work == "CO") {
      job.ajh = a.data();
      job.bjh = b.data();
    } else {
      job.th = t.data();
    }
    fill_tables(job);
    for (int32_t j = 0; j < nref; ++j)
      for (std::size_t k = 0; k < listed.size(); ++k) {
        const std::size_t e = static_cast<std::size_t>(j) * na + static_cast<std::size_t>(indices[k] - 1);
        const std::size_t f = static_cast<std::size_t>(j) * listed.size() + k;
        if (work == "TH") {
          tables.th[e] = t[f];
        } else {
          tables.ajh[e] = a[f];
          if (job.with_sine) {
            tables.bjh[e] = b[f];
            tables.bjh_zero = false;
          }
        }
      }
  }
  evaluate(tables, reflections, atoms, group, mcode);
}

}  // namespace vorx
