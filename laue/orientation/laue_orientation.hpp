// laue/orientation/laue_orientation.hpp: the current orientation of the
// crystal. It is kept in the job's state as the UB matrix at the goniometer
// zero (current_ub), its rotation U (current_u, angles curr_u_angles), the
// goniometer setting of the image shown with its rotation (current_setting,
// current_r) and the laboratory matrix M = current_r UB (current_m); the
// frames are types (laue/geometry/orientation_frames.hpp), and everything
// that turns the crystal goes through update_orientation so that they stay
// consistent.
#ifndef LAUE_ORIENTATION_LAUE_ORIENTATION_HPP
#define LAUE_ORIENTATION_LAUE_ORIENTATION_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_reflections.hpp"
#include "laue/geometry/orientation_frames.hpp"
#include "laue/job/job_state.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace tessaryne {

// The conditions of the orientation search and of the indexing of peaks.
struct indexing_conditions_type {
  std::string ang_type = "XYZ";  // 3 characters
  bool coprime = false;
  int32_t nmax_ref = 30, nmax_sol = 10, norient = 4, maxind = 3, exhaust = 0;
  float angtol = 3.0f, dmmtol = 3.0f, ang_min = 30.0f, ang_max = 150.0f;
  bool strict = true;
};

// The angles for which R = Rx(phi_x) Ry(phi_y) Rz(phi_z), each in [0, 2 pi)
// (radians), or in [0, 360) degrees with the mode "D" or "d".
void get_phi_xyz(const vorx::mat3f& r, float& phi_x, float& phi_y, float& phi_z, std::string_view mode = {});

// The angles for which R = Rz(phi_z) Ry(phi_y) Rx(phi_x), each in
// (-pi, pi] (radians), or in (-180, 180] degrees with the mode "D" or "d".
void get_phi_zyx(const vorx::mat3f& r, float& phi_x, float& phi_y, float& phi_z, std::string_view mode = {});

// The distinct directions equivalent to [uvw] under the rotations of the
// space group (count of them in list, [uvw] itself among them).
void uvw_equiv_list(const vorx::vec3f& uvw, const vorx::space_group_type& spg, int32_t& count,
                    std::vector<vorx::vec3f>& list);

// What the orientation is taken from. The setting is that of the image
// shown (setting_in_force); it gives current_r, and the laboratory matrix
// and laboratory angles are read at it. The orientation comes from the
// first present of ub, lab_matrix, lab_angles, u_angles; with none of them
// the current UB, U and its angles are kept as they are and only the
// setting changes.
struct orientation_update {
  std::optional<tessaryne::lab_angles> lab_angles;  // of R U; kept as curr_orient
  goniometer_setting setting{};
  std::optional<ub_spindle0> ub;
  std::optional<lab_ub> lab_matrix;  // M = R UB
  std::optional<tessaryne::u_angles> u_angles;
};

// Sets current_u, current_ub, current_m, current_setting, current_r,
// current_rot (= current_r current_u), curr_u_angles and curr_orient from
// the update, with the B matrix bl of the job. curr_orient is the given
// laboratory angles, else those of current_rot.
void update_orientation(job_state& js, const orientation_update& update);

// The angles of U at the goniometer zero from laboratory angles at a
// setting, and back; each in [0, 360).
u_angles to_u_angles(const lab_angles& lab, const goniometer_setting& at);
lab_angles to_lab_angles(const u_angles& u, const goniometer_setting& at);


}  // namespace tessaryne

#endif
