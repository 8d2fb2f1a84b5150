// Magnetic structure factors of a simple ferromagnet, where the answer
// follows from the geometry of the moment and the scattering vector.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "tests/scratch_dir.hpp"
#include "vorx/structure_factors/magnetic_structure_factors.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace vorx;

struct ferromagnet {
  cell_type cell;
  magnetic_space_group_type group;
  atom_list_type atoms;
  scattering_species_type species;
  ferromagnet() {
    set_crystal_cell({{4, 4, 4}}, {{90, 90, 90}}, cell);
    group.multiplicity = 1;
    group.operators = {sym_oper_type{mat3i::identity(), {}}};
    group.magnetic_operators = {msym_oper_type{mat3i::identity(), 1.0f}};
    group.centring_count = 1;
    group.centring_vectors = {vec3f{}};
    allocate_atom_list(1, atoms);
    atom_type& fe = atoms.atoms[0];
    fe.label = "Fe1";
    fe.chem_symbol = "Fe";
    fe.scatt_symbol = "MFE3";
    fe.occ = 1.0f;
    fe.m_xyz = {{0, 0, 2}};  // along c
    bool ok = false;
    std::string message;
    set_form_factors_options o;
    o.magnetic = true;
    set_form_factors(atoms, species, ok, message, o);
    EXPECT_TRUE(ok) << message;
  }
  strf_type at(vec3i h, int32_t type) {
    reflect_type r;
    r.h = h;
    r.contribution = type;
    r.s = 0.5f * std::sqrt(static_cast<float>(h[0] * h[0] + h[1] * h[1] + h[2] * h[2])) / 4.0f;
    strf_type f;
    calc_mag_structure_factor("P", r, cell, group, atoms, species, f);
    return f;
  }
};

TEST(magnetic_structure_factors, interaction_vector_is_the_part_perpendicular_to_q) {
  ferromagnet fm;
  // q along a: the whole moment is perpendicular to it.
  const strf_type a = fm.at({{1, 0, 0}}, contribution_both);
  EXPECT_GT(a.sqMiV, 0.0f);
  EXPECT_NEAR(a.sqMiV, std::norm(a.MsF[2]), 1e-6f * a.sqMiV);
  EXPECT_NEAR(std::abs(a.MiVC[2]), std::abs(a.MsF[2]), 1e-5f);
  EXPECT_NE(a.sqNuc, 0.0f);
  // q along c: parallel to the moment, nothing is seen.
  const strf_type c = fm.at({{0, 0, 1}}, contribution_both);
  EXPECT_NE(std::abs(c.MsF[2]), 0.0f);
  EXPECT_NEAR(c.sqMiV, 0.0f, 1e-10f);
  // q along (1,0,1): sin^2 of 45 degrees of the moment is seen.
  const strf_type d = fm.at({{1, 0, 1}}, contribution_both);
  EXPECT_NEAR(d.sqMiV, 0.5f * std::norm(d.MsF[2]), 1e-4f * d.sqMiV);
  // The type of the reflection decides what is computed.
  const strf_type nuc = fm.at({{1, 0, 0}}, contribution_nuclear);
  EXPECT_EQ(nuc.sqMiV, 0.0f);
  EXPECT_EQ(nuc.MsF[2], complex_f{});
  const strf_type mag = fm.at({{1, 0, 0}}, contribution_magnetic);
  EXPECT_EQ(mag.sqNuc, 0.0f);
  EXPECT_FLOAT_EQ(mag.sqMiV, a.sqMiV);
  // One Bohr magneton scatters 0.2695e-12 cm: at s -> 0 with f(0) = <j0>(0) close to 1.
  EXPECT_NEAR(std::abs(a.MsF[2]) / 2.0f, 0.2695f, 0.05f);
}

TEST(magnetic_structure_factors, driver_and_listing) {
  ferromagnet fm;
  reflect_list_type refs;
  strf_list_type sf;
  magnetic_structure_factors(fm.cell, fm.atoms, fm.group, 0.3f, refs, sf);
  ASSERT_GT(refs.nref, 0);
  EXPECT_EQ(sf.nref, refs.nref);
  const std::string path = tess_test::scratch_dir() + "/magnetic_sf.txt";
  unit_options o;
  o.action = unit_action::write;
  o.status = unit_status::replace;
  int ios = 0;
  const int32_t u = open_free_unit(path, o, ios);
  write_structure_factors_mag(u, refs, sf, true);
  close_unit(u);
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[5], "   H   K   L Mult SinTh/Lda d-spacing  ref-type       sqNuc       sqMiV  NumRef");
  EXPECT_EQ(lines[7].size(), 79u);
  EXPECT_EQ(lines[7].substr(37, 10), "   Nuc+Mag");
  EXPECT_EQ(lines[7].substr(71), "       1");
  EXPECT_EQ(lines.back().size(), 188u);
  std::remove(path.c_str());
}

}  // namespace
