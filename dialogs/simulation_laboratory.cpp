// dialogs/simulation_laboratory.cpp: the laboratory-rotation window.
#include "dialogs/simulation_laboratory.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/dialogs_refresh.hpp"
#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "kit/codes.hpp"
#include "kit/dialogs.hpp"
#include "kit/windows.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {


// What the window keeps between its buttons: the rotation last calculated.
vorx::mat3f kept_rotation = vorx::mat3f::identity();

// Guards the 1-based lookups of the goniometer angles: img_n must lie from 1 to the size of each
// of the three arrays, so img_n = 0 counts as no open image set.
bool image_set_open() {
  return img_opn && img_n >= 1 && img_n <= img_spdl.size() && img_n <= img_chi_ang.size() &&
         img_n <= img_phi_ang.size();
}

std::string trim(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }

void say(const std::string& line) {
  std::puts(line.c_str());
  std::fflush(stdout);
}

// The numbers are joined with no separator, so w has to leave room for a blank when the text is
// read back: -179.500 takes 8 characters and in a width of 10 has two blanks before it.
std::string fixed3(const vorx::vec3f& v, int w, int d) {
  return vorx::write_f(v[0], w, d) + vorx::write_f(v[1], w, d) + vorx::write_f(v[2], w, d);
}

// The text is also an input: the save button reads the angles field back through three_reals, so
// it gets the three decimals written here.
void show_angles(int32_t field, const vorx::vec3f& angles) {
  kit::WDialogPutString(field, "");
  kit::WDialogPutString(field, fixed3(angles, 10, 3));
}

// Three reals of a text in free format; false when they are not there.
bool three_reals(const std::string& text, vorx::vec3f& v) {
  // Reads into a copy so that v keeps the caller's values when the text fails; the save button
  // relies on this for its zeros.
  vorx::vec3f t{};
  if (vorx::read_list(text, {t[0], t[1], t[2]}) != vorx::read_ok) return false;
  v = t;
  return true;
}


void print_rotation_angles(const vorx::vec3f& angles) {
  say(" =>      First rotate along XL " + vorx::write_f(angles[0], 8, 3) + " degrees");
  say(" =>     Second rotate along YL " + vorx::write_f(angles[1], 8, 3) + " degrees");
  say(" =>      Third rotate along ZL " + vorx::write_f(angles[2], 8, 3) + " degrees (spindle motor)");
}

constexpr const char* spindle_zero_line =
    " => Starting from Spindle=0.0 and the goniometer head having the upper rotation along XL";

void load_psi_axis() {
  std::string text;
  kit::WDialogGetString(fields::orientation_simulation::psi_hkl, text);
  int32_t scan = 0;
  kit::WDialogGetCheckBox(fields::orientation_simulation::psi_scan, scan);
  vorx::vec3f h{};
  if (!three_reals(text, h)) {
    kit::WDialogPutString(fields::orientation_simulation::psi_axis, " 0 0 1");
    return;
  }
  // With the box checked the typed numbers are indices and current_m takes them to axis
  // components; otherwise they are the components themselves. Typed 1 1 0 unchecked has norm
  // 1.4142 and is written as 0.7071 0.7071 0.0000.
  vorx::vec3f v = scan == kit::checked ? current_m.m * h : h;
  const float norm = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // Three zeros have no direction; dividing them by a zero norm would put NaN in the field, so
  // they are written as zeros.
  if (norm > 0.0f)
    for (float& c : v) c /= norm;
  kit::WDialogPutString(fields::orientation_simulation::psi_axis, trim(fixed3(v, 10, 4)));
}

// Finds rotations that bring the zone axis [uvw] along the chosen laboratory axis. A plane that
// contains the axis gives a second direction, which fixes the orientation completely, and one
// rotation is printed. Without the plane, or when it does not fit, a rotation is printed for each
// symmetry equivalent of [uvw].
void zone_axis_rotations() {
  std::string uvw_text, hkl_text;
  kit::WDialogGetString(fields::orientation_simulation::uvw, uvw_text);
  int32_t radio = 0, add_hkl = 0;
  kit::WDialogGetRadioButton(fields::orientation_simulation::along_x, radio);
  kit::WDialogGetCheckBox(fields::orientation_simulation::add_hkl, add_hkl);
  const vorx::vec3f target = radio == 1 ? vorx::vec3f{1.0f, 0.0f, 0.0f}
                             : radio == 2 ? vorx::vec3f{0.0f, 1.0f, 0.0f}
                                          : vorx::vec3f{0.0f, 0.0f, 1.0f};
  say(" => ORIENTING a zone axis in Laboratory System");
  say(" => IDF_String_uvw =" + trim(uvw_text));
  vorx::vec3f u{0.0f, 0.0f, 1.0f};
  if (!three_reals(uvw_text, u)) u = {0.0f, 0.0f, 1.0f};

  if (add_hkl == kit::checked) {
    kit::WDialogGetString(fields::orientation_simulation::hkl, hkl_text);
    vorx::vec3f h{1.0f, 0.0f, 0.0f};
    if (!three_reals(hkl_text, h)) h = {1.0f, 0.0f, 0.0f};
    // Indices and direction indices multiply without the metric: [uvw].(hkl)
    // is zero exactly when the plane contains the zone axis.
    if (std::fabs(u[0] * h[0] + u[1] * h[1] + u[2] * h[2]) > 0.001f) {
      // After this message control runs on to the list of equivalents below. [1 1 0] with (1 1 0)
      // gives 2 and lands here; [1 1 0] with (1 -1 0) gives 0 and takes the other branch.
      say(" => The reciprocal vector [hkl]*= [" + trim(hkl_text) + "]* is not perpendicular to [uvw]=[" +
          trim(uvw_text) + "]");
      say("    the prescription will not be applied!");
    } else {
      const bool along_z = radio != 1 && radio != 2;
      // The second axis has to differ from the target, as two parallel directions leave the turn
      // about them open: target z takes x, targets x and y take z.
      const vorx::vec3f second = along_z ? vorx::vec3f{1.0f, 0.0f, 0.0f} : vorx::vec3f{0.0f, 0.0f, 1.0f};
      say(" => The reciprocal vector [hkl]*= [" + trim(hkl_text) + "]* will be aligned along " +
          (along_z ? "xL" : "zL"));
      // The metric GD expresses the direct-lattice axis in reciprocal components, the same basis
      // as h, so that genub can take the two together.
      const vorx::vec3f g = cell.GD * u;
      vorx::mat3f ub{};
      int32_t ierr = 0;
      vorx::genub(bl, g, h, target, second, ub, ierr);
      if (ierr != 0) {
        say(" => Error calculating UB from uvw & hkl ... assuming standard orientation! ");
        return;
      }
      // UB times the inverse of B leaves the pure rotation U, from which the three angles can be
      // taken.
      kept_rotation = ub * bl_inv;
      vorx::vec3f a{};
      get_phi_zyx(kept_rotation, a[0], a[1], a[2], "D");
      say(spindle_zero_line);
      say(" => Rotation angles to set [" + fixed3(u, 8, 3) + "]  along  (" + fixed3(target, 8, 3) + ")  and [" +
          fixed3(h, 8, 3) + "]* along (" + fixed3(second, 8, 3) + ")");
      print_rotation_angles(a);
      return;
    }
  }

  int32_t n = 0;
  std::vector<vorx::vec3f> equivalent;
  uvw_equiv_list(u, spg, n, equivalent);
  // Each pass overwrites kept_rotation, so the equivalent listed last is the one that stays for
  // the visualize button.
  for (const vorx::vec3f& e : equivalent) {
    vorx::vec3f r = cell.GD * e;
    say(" => Direct and reciprocal directions: [" + fixed3(e, 8, 3) + "]    [" + fixed3(r, 8, 3) + "]*");
    r = current_ub.m * r;
    vorx::get_matrix_moving_v_to_u(r, target, kept_rotation);
    vorx::vec3f a{};
    get_phi_zyx(kept_rotation, a[0], a[1], a[2], "D");
    say(spindle_zero_line);
    say(" => Rotation angles to set (" + fixed3(e, 8, 3) + ")  along  (" + fixed3(target, 8, 3) + ")");
    print_rotation_angles(a);
  }
}

}  // namespace

// Initial angles come before an initial UB; with neither, the saved angles are used and
// orient_known is left as it is. The angle fields are filled after update_orientation because they
// show the current orientation, not the saved one.
void dlog_simulation_laboratory() {
  kit::WDialogLoad(dlg_simulation);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modeless);
  if (image_set_open()) {
    set_simulation_sliders({img_spdl(img_n), img_chi_ang(img_n), img_phi_ang(img_n), 0.0f});
    orientation_update u;
    u.setting = setting_in_force(job(), img_n);
    if (init_orient_given) {
      u.u_angles = saved_u_angles;
      orient_known = true;
    } else if (init_ub_given) {
      u.ub = saved_ub;
      orient_known = true;
    } else {
      u.u_angles = saved_u_angles;
    }
    update_orientation(job(), u);
  } else {
    // Without images the window shows the sliders at zero and the crystal's
    // orientation as it stands.
    set_simulation_sliders({0.0f, 0.0f, 0.0f, 0.0f});
  }
  kit::WDialogSelect(dlg_simulation);
  show_angles(fields::orientation_simulation::u_angles, curr_u_angles.deg);
  show_angles(fields::orientation_simulation::angles, curr_orient.deg);
  kit::WDialogPutRadioButton(fields::orientation_simulation::along_y);
  sim_slid_diag = true;
  main_win_foc = 0;
  kit::WDialogSelect(dlg_simulation);
  putpaint();
}

void simulation_switchorientslidewindow() { dlog_simulation_laboratory(); }

// Turns back the two flags set on opening, then repaints. kept_rotation belongs to the file and
// not to the window, so it outlives the closing.
void close_simulation() {
  kit::WDialogSelect(dlg_simulation);
  kit::WDialogUnload(dlg_simulation);
  sim_slid_diag = false;
  main_win_foc = -1;
  putpaint();
}

void zeroize_all_angles() {
  kit::WDialogSelect(dlg_simulation);
  int32_t lower = -180, upper = 180, position = 0;
  calc_slid_pos(0.0f, lower, upper, position);
  kit::WDialogPutTrackbar(fields::orientation_simulation::omega_slider, position);
  kit::WDialogPutTrackbar(fields::orientation_simulation::phi_slider, position);
  kit::WDialogPutTrackbar(fields::orientation_simulation::psi_slider, position);
  // The limits are set anew because calc_slid_pos takes them by reference and can change them;
  // spindle_update gets its limits that way. Chi runs from 0 to 180, so its zero stands at the
  // start of the slider and not in the middle as for the other three.
  lower = 0;
  upper = 180;
  calc_slid_pos(0.0f, lower, upper, position);
  kit::WDialogPutTrackbar(fields::orientation_simulation::chi_slider, position);
  namespace sim = fields::orientation_simulation;
  for (int32_t f : {sim::omega, sim::chi, sim::phi, sim::psi}) kit::WDialogPutReal(f, 0.0);
}

void simulation_restore_orient(std::optional<vorx::mat3f> lab_matrix) {
  if (!image_set_open()) return;
  const float spindle = img_spdl(img_n), chi = img_chi_ang(img_n), phi = img_phi_ang(img_n);
  say(" => Spindle(Omega), Chi, Phi =" + vorx::write_f(spindle, 9, 3) + vorx::write_f(chi, 9, 3) +
      vorx::write_f(phi, 9, 3));
  orientation_update u;
  u.setting = setting_in_force(job(), img_n);
  if (lab_matrix) {
    // The crystal as the laboratory sees it on the image shown: its spots
    // are those drawn, and the UB kept is that matrix at the image's
    // goniometer setting undone.
    u.lab_matrix = lab_ub{*lab_matrix};
  } else {
    u.u_angles = saved_u_angles;
  }
  update_orientation(job(), u);
  spindle_update(spindle);
  // spindle_update has selected the orienting-angles dialog, so this window is selected again
  // before its fields are written.
  kit::WDialogSelect(dlg_simulation);
  put_angle(fields::orientation_simulation::omega, spindle);
  put_angle(fields::orientation_simulation::chi, chi);
  put_angle(fields::orientation_simulation::phi, phi);
  // Sets the radian angles and rebuilds guimat when they differ; calc_rot then derives the degree
  // angles from guimat, and the sliders are moved to the result. Moved earlier, the sliders would
  // get the former angles.
  setcurrentorientationtoangles(curr_orient.deg);
  calc_rot();
  slidedialogchangeangles(phi_x_rad, phi_y_rad, phi_z_rad, true);
  say(" Current Orient (Phi_x,Phi_y,Phi_z): " + fixed3(curr_orient.deg, 10, 3));
  kit::WDialogSelect(dlg_simulation);
  show_angles(fields::orientation_simulation::u_angles, curr_u_angles.deg);
  show_angles(fields::orientation_simulation::angles, curr_orient.deg);
}

void simulation_slidedialogpushbutton() {
  kit::WDialogSelect(dlg_simulation);
  switch (message.value1) {
    case fields::orientation_simulation::rotate_typed: {
      float omega = 0.0f, chi = 0.0f, phi = 0.0f;
      kit::WDialogGetReal(fields::orientation_simulation::omega, omega);
      kit::WDialogGetReal(fields::orientation_simulation::chi, chi);
      kit::WDialogGetReal(fields::orientation_simulation::phi, phi);
      // The Psi field is not read: the typed setting starts with Psi at zero.
      set_simulation_sliders({omega, chi, phi, 0.0f});
      calc_rot();
      break;
    }
    case fields::orientation_simulation::load: load_psi_axis(); break;
    case fields::orientation_simulation::zone_axis: zone_axis_rotations(); break;
    case fields::orientation_simulation::zero: zeroize_all_angles(); break;
    case fields::orientation_simulation::save: {
      std::string text;
      // The angles are taken from the field because a slider move writes its trial orientation
      // there. They are laboratory angles, so the image's goniometer setting goes with them into
      // the update. Without an open image set nothing is updated, but the sliders still go to
      // zero.
      kit::WDialogGetString(fields::orientation_simulation::angles, text);
      vorx::vec3f angles{};
      three_reals(text, angles);  // an unreadable text leaves zeros, as before
      if (image_set_open()) {
        orientation_update u;
        u.lab_angles = lab_angles{angles};
        u.setting = setting_in_force(job(), img_n);
        update_orientation(job(), u);
      }
      kit::WDialogSelect(dlg_simulation);
      show_angles(fields::orientation_simulation::u_angles, curr_u_angles.deg);
      zeroize_all_angles();
      break;
    }
    case fields::orientation_simulation::restore: simulation_restore_orient(); break;
    case fields::orientation_simulation::visualize:
      kept_rotation = kept_rotation * bl;
      simulation_restore_orient(kept_rotation);
      break;
    default: break;
  }
  putpaint();
}

}  // namespace tessaryne
