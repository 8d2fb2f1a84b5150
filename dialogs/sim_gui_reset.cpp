// dialogs/sim_gui_reset.cpp: ini_sim_gui, the reset of the slider state and
// of the menus before a job's or an image set's images are read.
#include <cstdint>
#include <initializer_list>

#include "app/state/global_parameters.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "kit/menus.hpp"
#include "view/main_window.hpp"

namespace tessaryne {

namespace {

void set_items(std::initializer_list<int32_t> items, bool on) {
  for (const int32_t item : items) kit::WMenuSetState(item, kit::menu_enabled, on ? 1 : 0);
}

}  // namespace

void ini_sim_gui() {
  // The angles in radians are the same three angles: left behind, a typed
  // angle equal to the last job's would not turn the crystal.
  phi_x = phi_y = phi_z = 0.0f;
  phi_x_rad = phi_y_rad = phi_z_rad = 0.0f;
  n_img = 0;
  image_file.clear();
  guimat = vorx::mat3f::identity();
  slid_diag = false;

  // No image is loaded at this point.
  set_items({40129, 40153, 40020, 40006, 40122, 40033, 40098, 40128, 40146, 40101, 40012, 40100, 40116, 40119, 40147,
             40154, 40149},
            false);
  if (!instrm_loaded) {
    set_items({40019, 40092, 40021, 40157, 40103, 40027, 40112}, false);
    return;
  }
  set_items({40025, 40092, 40021, 40112, 40019}, true);
  if (cell_loaded) {
    if (atoms_given) set_items({40103}, true);
    set_items({40027}, true);
    set_items({40148, 40118, 40013, 40034, 40036, 40037, 40009, 40091, 40102, 40115}, false);
    if (peaks_found) {
      set_items({40024, 40010, 40030, 40042}, true);
      set_items({peaks_threshold ? 40105 : 40007}, true);
      set_items({40133, 40011}, true);
    } else {
      set_items({40024, 40010, 40030, 40042, 40105, 40120, 40133, 40011}, false);
    }
  } else {
    set_items({40027}, false);
  }
  main_win();
}

}  // namespace tessaryne
