// laue/job_files/refinement_job_reading.hpp: the job-file reader of the
// refinement and of the sibling indexing programs: the crystal, the
// instrument with its excluded regions, the image or peak file lists with
// their per-file peak-search and indexing conditions and the starting
// orientation, handed back without touching the job's state.
#ifndef LAUE_JOB_FILES_REFINEMENT_JOB_READING_HPP
#define LAUE_JOB_FILES_REFINEMENT_JOB_READING_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "images/tiff_image.hpp"
#include "laue/geometry/excluded_regions_type.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "vorx/cell/atom_typedef.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"

namespace tessaryne {

struct peaks_file_names {
  int32_t n = 0;
  std::vector<std::string> names;  // 132 characters each
};

// In the order of fnd_param: Min.Dist, Min.Slope, Min.Area, a fourth value
// (3, never read), CutOff, BlockSz.
struct peak_search_conditions_type {
  std::array<int32_t, 6> v{5, 0, 6, 3, 0, 0};
};

struct job_orientation_type {
  bool given = false;
  std::array<float, 3> angles{};  // Phi_x, Phi_y, Phi_z, degrees
};

// Only ever set: the callers clear them when they want a fresh verdict.
inline bool error_laue_utilities = false;
inline std::string error_mess_laue_utilities;  // 512 characters

struct laue_kxl_outputs {
  std::optional<int32_t> lun;  // the caller's log for the reports
  excluded_regions_type* exclr = nullptr;
  image_file_names* image_files = nullptr;
  peaks_file_names* peak_files = nullptr;
  std::vector<peak_search_conditions_type>* peak_conditions = nullptr;
  std::vector<indexing_conditions_type>* index_conditions = nullptr;
  job_orientation_type* orientation = nullptr;
  vorx::atom_list_type* atoms = nullptr;
  bool* adjust_spindle = nullptr;
  // Set true once the crystal, the instrument and its excluded regions are
  // read; what the reader takes after them (the orientation, the lists) is
  // the caller's to want.
  bool* instrument_read = nullptr;
};

void read_laue_kxl_file(std::string_view file_name, std::string& title, vorx::cell_type& cell,
                        vorx::space_group_type& spg, laue_diffractometer_type& instrument, std::string& instrm_file,
                        const laue_kxl_outputs& out = {});

}  // namespace tessaryne

#endif
