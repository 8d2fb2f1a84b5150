// vorx/structure_factors/xray_tables.cpp: X-ray scattering factors with their
// anomalous-dispersion terms, electron scattering factors by the Mott-Bethe
// relation, the species arrays of an atom list, and the reports of the
// species found.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "vorx/structure_factors/sf_detail.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

using namespace sfac_detail;

namespace {

// m e^2 / (8 pi^2 eps0 h^2) in 1/angstrom: with s in 1/angstrom the electron
// factor comes out in angstroms.
constexpr float mott_bethe = 0.023934f;

// The rows of xray_form the atoms use. A species is one row, numbered in the
// order the atoms first use it; atom_row is 0 (and species_of 0) for an atom
// whose key has no row.
struct species_lookup {
  std::vector<int> atom_row;     // per atom, 1-based row or 0
  std::vector<int> species_of;   // per atom, 1-based species or 0
  std::vector<int> species_row;  // per species
  std::vector<int> first_atom;   // per species, 0-based atom
  int missing = -1;              // first atom without a row
  std::string missing_key;
};

std::string xray_key(const atom_type& atom) { return l_case(scattering_key(atom)); }

}  // namespace

namespace sfac_detail {

bool magnetic_form_key(std::string_view key) {
  const std::string_view k = trim_right(key);
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  if (k.size() < 3 || k.size() > 4 || (k[0] != 'M' && k[0] != 'J') || !upper(k[1])) return false;
  if (k.size() == 4 && !upper(k[2])) return false;
  return k.back() >= '0' && k.back() <= '9';
}

std::string scattering_key(const atom_type& atom) {
  const bool own = len_trim(atom.scatt_symbol) > 0 && !magnetic_form_key(atom.scatt_symbol);
  return fixed(own ? atom.scatt_symbol : atom.chem_symbol, 4);
}

}  // namespace sfac_detail

namespace {

void look_up_species(const atom_list_type& atoms, int32_t natoms, species_lookup& sp) {
  sp = {};
  sp.atom_row.assign(static_cast<std::size_t>(natoms), 0);
  sp.species_of.assign(static_cast<std::size_t>(natoms), 0);
  for (int32_t i = 0; i < natoms; ++i) {
    const std::string key = xray_key(atoms.atoms[static_cast<std::size_t>(i)]);
    const int row = xray_form_index(key);
    sp.atom_row[static_cast<std::size_t>(i)] = row;
    if (row == 0) {
      if (sp.missing < 0) {
        sp.missing = i;
        sp.missing_key = key;
      }
      continue;
    }
    const auto found = std::find(sp.species_row.begin(), sp.species_row.end(), row);
    if (found == sp.species_row.end()) {
      sp.species_row.push_back(row);
      sp.first_atom.push_back(i);
      sp.species_of[static_cast<std::size_t>(i)] = static_cast<int>(sp.species_row.size());
    } else {
      sp.species_of[static_cast<std::size_t>(i)] = static_cast<int>(found - sp.species_row.begin()) + 1;
    }
  }
}

[[gnu::cold]] void fail_missing_species(const species_lookup& sp) {
  sfac_fail("The Species " + sp.missing_key + " was not found");
}

const xray_form_type& row_of(int row) { return xray_form[static_cast<std::size_t>(row - 1)]; }

// f0(s) of one row at s^2.
float form_factor(const xray_form_type& f, float s2) {
  return f.a[0] * std::exp(-f.b[0] * s2) + f.a[1] * std::exp(-f.b[1] * s2) + f.a[2] * std::exp(-f.b[2] * s2) +
         f.a[3] * std::exp(-f.b[3] * s2) + f.c;
}

// f' and f'' of every atom at the anode line nearest to lambda. An element
// without a row, or a wavelength near no line, keeps the terms it had.
void dispersion_terms(structure_factor_tables& tables, const atom_list_type& atoms, int32_t natoms, float lambda) {
  set_delta_fp_fpp();
  const int column = anode_column(lambda);
  if (column > 0) {
    for (int32_t i = 0; i < natoms; ++i) {
      const int row = anomalous_scfac_index(l_case(fixed(atoms.atoms[static_cast<std::size_t>(i)].chem_symbol, 2)));
      if (row == 0) continue;
      const anomalous_dispersion_type& d = anomalous_scfac[static_cast<std::size_t>(row - 1)];
      tables.afp[static_cast<std::size_t>(i)] = d.fp[static_cast<std::size_t>(column - 1)];
      tables.afpp[static_cast<std::size_t>(i)] = d.fpp[static_cast<std::size_t>(column - 1)];
    }
  }
  remove_delta_fp_fpp();
}

std::string count_line(std::size_t n) {
  return "   Number of chemically different species: " + write_i(static_cast<long long>(n), 3);
}

std::string species_label(const atom_list_type& atoms, int atom) {
  return "     " + fixed(atoms.atoms[static_cast<std::size_t>(atom)].chem_symbol, 2);
}

std::string coefficients(const xray_form_type& f) {
  std::string line;
  for (int k = 0; k < 4; ++k) line += write_f(f.a[static_cast<std::size_t>(k)], 9, 5) + write_f(f.b[static_cast<std::size_t>(k)], 9, 5);
  return line + write_f(f.c, 9, 5);
}

float at_or_zero(const std::vector<float>& v, int i) {
  return i >= 0 && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)] : 0.0f;
}

void xray_report_header(std::optional<int32_t> unit, bool lambda_given) {
  put(unit, "");
  put(unit, "  INFORMATION FROM TABULATED X-RAY SCATTERING FACTORS");
  put(unit, "  ===================================================");
  put(unit, "");
  if (!lambda_given) {
    put(unit, "  Missed lambda, anomalous dipersion corrections not applied   ");
    put(unit, "  The default wavelength is that of Cu-Kalpha1 spectral line  ");
  }
}

void xray_report_table(const structure_factor_tables& tables, std::optional<int32_t> unit, const atom_list_type& atoms,
                       const species_lookup& sp) {
  put(unit, "");
  put(unit, "   ATOMIC SCATTERING FACTOR COEFFICIENTS: {A(i),B(i),I=1,4},C  Dfp  Dfpp ");
  put(unit, "");
  put(unit, count_line(sp.species_row.size()));
  put(unit, "");
  put(unit, "   Atom     a1       b1       a2       b2       a3       b3       a4       b4        c      Dfp     Dfpp");
  for (std::size_t s = 0; s < sp.species_row.size(); ++s) {
    const int first = sp.first_atom[s];
    put(unit, species_label(atoms, first) + coefficients(row_of(sp.species_row[s])) +
                  write_f(at_or_zero(tables.afp, first), 9, 5) + write_f(at_or_zero(tables.afpp, first), 9, 5));
  }
  put(unit, "");
  put(unit, "");
  put(unit, "");
}

void electron_report_header(std::optional<int32_t> unit) {
  put(unit, "");
  put(unit, "  INFORMATION FROM TABULATED X-RAY SCATTERING FACTORS (For Electron Diffraction)");
  put(unit, "  ==============================================================================");
  put(unit, "");
}

void electron_report_table(std::optional<int32_t> unit, const atom_list_type& atoms, const species_lookup& sp) {
  put(unit, "");
  put(unit, "   ATOMIC SCATTERING FACTOR COEFFICIENTS: {A(i),B(i),I=1,4},C  and Atomic Number ");
  put(unit, "");
  put(unit, count_line(sp.species_row.size()));
  put(unit, "");
  put(unit, "   Atom     a1       b1       a2       b2       a3       b3       a4       b4        c       Z");
  for (std::size_t s = 0; s < sp.species_row.size(); ++s) {
    const xray_form_type& f = row_of(sp.species_row[s]);
    put(unit, species_label(atoms, sp.first_atom[s]) + coefficients(f) + write_i(f.z, 7));
  }
  put(unit, "");
  put(unit, "");
  put(unit, "");
}

// The X-ray and electron builders write af0 for every atom and reflection.
bool af0_fits(const structure_factor_tables& tables, int32_t nref, int32_t natoms) {
  return tables.af0.size() == static_cast<std::size_t>(nref) * static_cast<std::size_t>(natoms) &&
         tables.afp.size() >= static_cast<std::size_t>(natoms) &&
         tables.afpp.size() >= static_cast<std::size_t>(natoms);
}

}  // namespace

void create_table_af0_xray(structure_factor_tables& tables, const reflection_list_type& reflections,
                           const atom_list_type& atoms, std::optional<float> lambda, std::optional<int32_t> unit) {
  clear_error(err_sfac, err_sfac_mess);
  const int32_t nref = reflection_count(reflections);
  const int32_t natoms = atom_count(atoms);
  if (!af0_fits(tables, nref, natoms)) {
    fail_tables_misfit();
    return;
  }
  set_xray_form();
  species_lookup sp;
  look_up_species(atoms, natoms, sp);
  if (unit) xray_report_header(unit, lambda.has_value());
  if (lambda) dispersion_terms(tables, atoms, natoms, *lambda);

  if (sp.missing >= 0) {
    fail_missing_species(sp);
  } else {
    // Atoms of one species share f0; each keeps its own f'.
    const std::size_t ns = sp.species_row.size();
    const auto na = static_cast<std::size_t>(natoms);
    std::vector<float> f0(ns);
    // Each atom's species from 0, once for all reflections: the loop over
    // the atoms of a reflection, 16 MB of af0 for a list of 40,000, then
    // only reads, adds and stores.
    std::vector<std::size_t> species(na);
    for (std::size_t i = 0; i < na; ++i) species[i] = static_cast<std::size_t>(sp.species_of[i] - 1);
    const float* fp = tables.afp.data();
    float* out = tables.af0.data();
    for (int32_t j = 0; j < nref; ++j, out += na) {
      const float s = reflections.ref[static_cast<std::size_t>(j)].s;
      const float s2 = s * s;
      for (std::size_t k = 0; k < ns; ++k) f0[k] = form_factor(row_of(sp.species_row[k]), s2);
      for (std::size_t i = 0; i < na; ++i) out[i] = f0[species[i]] + fp[i];
    }
  }
  if (unit) xray_report_table(tables, unit, atoms, sp);
  remove_xray_form();
}

void create_table_af0_electrons(structure_factor_tables& tables, const reflection_list_type& reflections,
                                const atom_list_type& atoms, std::optional<int32_t> unit) {
  clear_error(err_sfac, err_sfac_mess);
  const int32_t nref = reflection_count(reflections);
  const int32_t natoms = atom_count(atoms);
  if (!af0_fits(tables, nref, natoms)) {
    fail_tables_misfit();
    return;
  }
  set_xray_form();
  species_lookup sp;
  look_up_species(atoms, natoms, sp);
  if (unit) electron_report_header(unit);

  if (sp.missing >= 0) {
    fail_missing_species(sp);
  } else {
    const std::size_t ns = sp.species_row.size();
    std::vector<float> f0(ns), z(ns);
    for (std::size_t k = 0; k < ns; ++k) z[k] = static_cast<float>(row_of(sp.species_row[k]).z);
    float* out = tables.af0.data();
    for (int32_t j = 0; j < nref; ++j) {
      const float s = reflections.ref[static_cast<std::size_t>(j)].s;
      const float s2 = s * s;
      // s = 0 (the origin, which generated lists leave out) has no finite
      // value for an ion; it gets 0 rather than an infinity in the sums.
      if (s2 == 0.0f) {
        out = std::fill_n(out, natoms, 0.0f);
        continue;
      }
      for (std::size_t k = 0; k < ns; ++k) f0[k] = form_factor(row_of(sp.species_row[k]), s2);
      for (int32_t i = 0; i < natoms; ++i) {
        const auto k = static_cast<std::size_t>(sp.species_of[static_cast<std::size_t>(i)] - 1);
        *out++ = mott_bethe * (z[k] - f0[k] - tables.afp[static_cast<std::size_t>(i)]) / s2;
      }
    }
  }
  if (unit) electron_report_table(unit, atoms, sp);
  remove_xray_form();
}

void create_table_fabc_xray(structure_factor_tables& tables, const atom_list_type& atoms, std::optional<float> lambda,
                            bool electrons, std::optional<int32_t> unit) {
  clear_error(err_sfac, err_sfac_mess);
  const int32_t natoms = atom_count(atoms);
  set_xray_form();
  tables.p_a.assign(static_cast<std::size_t>(natoms), 0);

  species_lookup sp;
  look_up_species(atoms, natoms, sp);
  if (sp.missing >= 0) {
    // The form-factor table stays filled on this path; the species arrays
    // keep the last successful result.
    fail_missing_species(sp);
    return;
  }
  for (int32_t i = 0; i < natoms; ++i)
    tables.p_a[static_cast<std::size_t>(i)] = sp.species_of[static_cast<std::size_t>(i)];

  const std::size_t ns = sp.species_row.size();
  tables.nspecies = static_cast<int32_t>(ns);
  tables.ff_a.assign(ns, {});
  tables.ff_b.assign(ns, {});
  tables.ff_c.assign(ns, 0.0f);
  tables.ff_z.assign(ns, 0.0f);
  for (std::size_t s = 0; s < ns; ++s) {
    const xray_form_type& f = row_of(sp.species_row[s]);
    tables.ff_a[s] = f.a;
    tables.ff_b[s] = f.b;
    tables.ff_c[s] = f.c;
    tables.ff_z[s] = static_cast<float>(f.z);
  }

  if (electrons) {
    if (unit) {
      electron_report_header(unit);
      electron_report_table(unit, atoms, sp);
    }
  } else {
    if (unit) xray_report_header(unit, lambda.has_value());
    if (lambda) {
      // afp and afpp now hold f' and f'': whatever list tables they belonged
      // to no longer match, so the next list evaluation rebuilds them.
      tables.sf_initialized = false;
      if (tables.afp.size() < static_cast<std::size_t>(natoms))
        tables.afp.resize(static_cast<std::size_t>(natoms), 0.0f);
      if (tables.afpp.size() < static_cast<std::size_t>(natoms))
        tables.afpp.resize(static_cast<std::size_t>(natoms), 0.0f);
      dispersion_terms(tables, atoms, natoms, *lambda);
    }
    if (unit) xray_report_table(tables, unit, atoms, sp);
  }
  remove_xray_form();
}

}  // namespace vorx
