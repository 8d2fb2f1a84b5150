// laue/job_files/crystal_in_force.hpp: the one place that puts a cell in
// force for a job. The crystal has one cell: the simulation places its spots
// with it, the refinement starts from it and hands its refined cell back to
// it, and the job files write it and give it back. Every step that changes
// the cell (the cell editor, the manual change of parameters, a refinement
// taken, an offsets file opened beside an image) goes through here, so that
// the cell, its B matrix and the orientation's UB never stand apart.
#ifndef LAUE_JOB_FILES_CRYSTAL_IN_FORCE_HPP
#define LAUE_JOB_FILES_CRYSTAL_IN_FORCE_HPP

#include "laue/job/job_state.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace tessaryne {

// The cell of the lengths (A) and angles (degrees) put in force: the
// crystal's cell record with its metrics and B matrix, and the
// orientation's UB rebuilt from the U angles in force at the setting the
// orientation stands at (the crystal keeps its orientation; its lattice is
// what changed). The reflections of the new cell are made by the next
// generation (struc_fact_new), which the caller runs; the images' visible
// lists, made with the cell before, are to be made again. Returns whether
// the cell changed.
bool put_cell_in_force(job_state& js, const vorx::vec3f& lengths, const vorx::vec3f& angles);

// The same for numbers written into the cell record itself (the manual
// change of parameters moves them there): its metrics, B and UB follow.
void cell_numbers_in_force(job_state& js);

// Whether the lengths and angles read from a file give the cell in force
// back, to half the last place of a file that writes lengths with five
// decimals and angles with four.
bool same_cell_as_written(const vorx::cell_type& cell, const vorx::vec3f& lengths, const vorx::vec3f& angles);

}  // namespace tessaryne

#endif
