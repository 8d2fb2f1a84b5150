// The cell put in force for a job, with its B matrix and the orientation
// that stands on it.
#include "laue/job_files/crystal_in_force.hpp"

#include <cmath>

#include "laue/orientation/laue_orientation.hpp"
#include "vorx/cell/crystal_metrics.hpp"

namespace tessaryne {

namespace {

void install(job_state& js, const vorx::vec3f& lengths, const vorx::vec3f& angles) {
  vorx::set_crystal_cell(lengths, angles, js.cell);
  js.bl = js.cell.BL_M;
  js.bl_inv = js.cell.BL_Minv;
  js.struc_fact_new = true;
  // U is what the job files keep of an orientation (its angles): UB is
  // U B, with this B, from here on, as the job reopened will have it.
  orientation_update u;
  u.setting = js.current_setting;
  u.u_angles = js.curr_u_angles;
  update_orientation(js, u);
  for (int32_t i = 1; i <= js.vref_list_set.size(); ++i) js.vref_list_set(i) = false;
}

}  // namespace

bool put_cell_in_force(job_state& js, const vorx::vec3f& lengths, const vorx::vec3f& angles) {
  // The same numbers are the same cell: its record stays as it was made.
  if (lengths == js.cell.lengths && angles == js.cell.angles) return false;
  install(js, lengths, angles);
  return true;
}

void cell_numbers_in_force(job_state& js) {
  const vorx::vec3f lengths = js.cell.lengths, angles = js.cell.angles;
  install(js, lengths, angles);
}

bool same_cell_as_written(const vorx::cell_type& cell, const vorx::vec3f& lengths, const vorx::vec3f& angles) {
  for (int k = 0; k < 3; ++k) {
    if (!(std::fabs(lengths[k] - cell.lengths[k]) <= 5.0e-6f + 1.0e-7f * std::fabs(lengths[k]))) return false;
    if (!(std::fabs(angles[k] - cell.angles[k]) <= 5.0e-5f + 1.0e-7f * std::fabs(angles[k]))) return false;
  }
  return true;
}

}  // namespace tessaryne
