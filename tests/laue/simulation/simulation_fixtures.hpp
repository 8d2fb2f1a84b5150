// Fixtures of the simulation tests: a cubic crystal, the default
// cylindrical instrument with a chosen band, the global switches of the
// simulation put back to their start values, and scratch files.
#ifndef TESTS_LAUE_SIMULATION_SIMULATION_FIXTURES_HPP
#define TESTS_LAUE_SIMULATION_SIMULATION_FIXTURES_HPP

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "laue/simulation/spot_intensity.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "tests/laue/test_job.hpp"
#include "tests/scratch_dir.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace sim_test {

inline std::string scratch(const std::string& name) { return tess_test::scratch_dir() + "/" + name; }

// The instrument written by the instrument writer into a scratch file.
inline std::string write_instrument_file(const tessaryne::laue_diffractometer_type& ld, const std::string& name) {
  const std::string path = scratch(name);
  int st = 0;
  const int32_t unit = vorx::open_free_unit(
      path, {vorx::unit_action::write, vorx::unit_status::replace, vorx::unit_form::formatted, 0, false}, st);
  tessaryne::write_laue_instrm(ld, unit);
  vorx::close_unit(unit);
  return path;
}

inline std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The simulation's inputs at their start values: no satellites, no twins,
// no distortion correction, nothing generated.
inline void reset_simulation() {
  using namespace tessaryne;
  js.kvec_given = false;
  js.kvec_supress = false;
  js.nkvec = 0;
  js.nharm = {1, 1, 1, 1};
  js.multik = {};
  js.dklim = 1.5f;
  js.twin_given = false;
  js.tw = vorx::twinlaw_type{};
  js.cheb_ref = false;
  js.apply_offsets = false;
  js.struc_fact_new = true;
  js.a = vorx::atom_list_type{};
  js.atoms_given = false;
  js.hkl = vorx::reflection_list_type{};
  js.ref_lst = laue_ref_list_type{};
  js.icorr = intensity_corrections_type{};
}

// A cubic crystal of edge a in the group of the symbol.
inline void load_cubic(float edge, std::string_view group) {
  using namespace tessaryne;
  vorx::set_crystal_cell(vorx::vec3f{{edge, edge, edge}}, vorx::vec3f{{90.0f, 90.0f, 90.0f}}, js.cell);
  vorx::set_spacegroup(group, js.spg);
  js.cell_loaded = true;
}

// The default cylindrical detector (4000 x 2000 pixels) with the band and
// resolution given.
inline void load_instrument(float lambda_min, float lambda_max, float d_min) {
  using namespace tessaryne;
  init_laue_instrm(js.lauediff);
  js.lauediff.lambda_min = lambda_min;
  js.lauediff.lambda_max = lambda_max;
  js.lauediff.lambda_c = 0.5f * (lambda_min + lambda_max);
  js.lauediff.d_min = d_min;
  js.instrm_loaded = true;
}

// Crystal, instrument and generation in one step, every |F| set to one.
inline void simulate_setup(float edge = 5.0f, std::string_view group = "P m -3 m", float lmin = 0.8f,
                           float lmax = 3.2f, float dmin = 0.7f) {
  reset_simulation();
  load_cubic(edge, group);
  load_instrument(lmin, lmax, dmin);
  tessaryne::reflection_generation(js, false);
  for (auto& r : js.hkl.ref) r.f_calc = 1.0f;
}

// The working directory of a test that writes files named by the program.
struct in_scratch_dir {
  std::filesystem::path old;
  explicit in_scratch_dir(const std::string& name) : old(std::filesystem::current_path()) {
    const std::filesystem::path dir = scratch(name);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  ~in_scratch_dir() { std::filesystem::current_path(old); }
};

}  // namespace sim_test

#endif
