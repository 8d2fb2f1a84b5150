// vorx/structure_factors/magnetic_structure_factors.hpp: nuclear and
// magnetic structure factors of a commensurate magnetic structure described
// by a magnetic space group, with the magnetic interaction vector, and their
// listing.
#ifndef VORX_STRUCTURE_FACTORS_MAGNETIC_STRUCTURE_FACTORS_HPP
#define VORX_STRUCTURE_FACTORS_MAGNETIC_STRUCTURE_FACTORS_HPP

#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vorx/cell/atom_typedef.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/structure_factors/structure_factors.hpp"
#include "vorx/symmetry/magnetic_symmetry.hpp"

namespace vorx {

using complex_f = std::complex<float>;

// The structure factors of one reflection. MsF and MiV have components along
// unit vectors parallel to a, b, c; MiVC is Cartesian. Units: 1e-12 cm.
struct strf_type {
  float sqNuc = 0.0f;
  float sqMiV = 0.0f;
  complex_f NsF{};
  std::array<complex_f, 3> MsF{};
  std::array<complex_f, 3> MiV{};
  std::array<complex_f, 3> MiVC{};
};

struct strf_list_type {
  int32_t nref = 0;
  std::vector<strf_type> strf;
};

// Reflections of the magnetic group up to smax with the structure factors of
// each; species report on `unit` when given.
void magnetic_structure_factors(const cell_type& cell, atom_list_type& atoms, const magnetic_space_group_type& group,
                                float smax, reflect_list_type& reflections, strf_list_type& strf_list,
                                std::optional<int32_t> unit = std::nullopt);

// One reflection (its s must be above 0). With transform_code beginning with
// "T" the indices are taken through `transform`; with `shift` the positions
// become transform x + shift.
void calc_mag_structure_factor(std::string_view mode, const reflect_type& reflection, const cell_type& cell,
                               const magnetic_space_group_type& group, const atom_list_type& atoms,
                               const scattering_species_type& species, strf_type& strf,
                               std::optional<bool> magnetic_only = std::nullopt, const mat3i* transform = nullptr,
                               const vec3f* shift = nullptr, std::optional<std::string_view> transform_code = std::nullopt);

void write_structure_factors_mag(int32_t unit, const reflect_list_type& reflections, const strf_list_type& strf_list,
                                 bool full = false);

}  // namespace vorx

#endif
