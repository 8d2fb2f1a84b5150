// dialogs/menu_greying.cpp: check_grayed. Kept alone in its file: the
// steps run in a fixed order and a later step overrides an earlier one, so
// the sequence itself is the rule.
#include "dialogs/menu_greying.hpp"

#include <cstdint>
#include <initializer_list>

#include "app/state/global_parameters.hpp"
#include "kit/menus.hpp"
#include "view/main_window.hpp"

namespace tessaryne {

namespace {

// Gives every listed item the same state.
void set_items(std::initializer_list<int32_t> items, bool on) {
  for (const int32_t item : items) kit::WMenuSetState(item, kit::menu_enabled, on ? 1 : 0);
}

}  // namespace

// Later calls win over earlier ones for the same item, and the two early returns leave the items
// of the skipped rules as they were.
void check_grayed() {
  const bool img = n_img != 0;
  // The two lists differ on purpose of order: 40148 is greyed further down, while 40116 and 40119
  // are enabled only once the peak files and orientation are there.
  if (img)
    set_items({40020, 40006, 40033, 40098, 40128, 40122, 40146, 40148, 40153, 40129, 40101, 40012, 40100, 40147,
               40154, 40149, 40159},
              true);
  else
    set_items({40129, 40153, 40020, 40006, 40122, 40033, 40098, 40128, 40146, 40101, 40012, 40100, 40116, 40119,
               40147, 40154, 40149, 40159},
              false);

  if (!instrm_loaded) {
    set_items({40019, 40092, 40021, 40157, 40103, 40027, 40112}, false);
    return;
  }
  set_items({40025, 40092, 40021, 40112, 40019}, true);

  if (!cell_loaded) {
    set_items({40027}, false);
    main_win();
    return;
  }
  if (atoms_given) set_items({40103}, true);
  set_items({40027}, true);

  if (img) {
    set_items({40148, 40157}, true);
    // 40119 needs the third flag, upeak_file, as well. 40120 enabled here is greyed again below
    // when no peaks are found.
    if (ipeak_file && orient_known) {
      set_items({40116, 40120}, true);
      if (upeak_file) set_items({40119}, true);
    } else {
      set_items({40116, 40119}, false);
    }
    set_items({40118}, true);
  } else {
    set_items({40148, 40118}, false);
  }

  // The flag itself is the state, so these items follow slid_diag both ways.
  set_items({40013, 40034, 40036, 40037, 40091, 40009, 40102, 40115}, slid_diag);

  if (peaks_found) {
    set_items({40024, 40010, 40030, 40042}, true);
    // Enables one of two items according to peaks_threshold and leaves the other untouched.
    set_items({peaks_threshold ? 40105 : 40007}, true);
    set_items({40133, 40011}, true);
  } else {
    set_items({40024, 40010, 40030, 40042, 40105, 40120, 40133, 40011}, false);
  }
  main_win();
}

}  // namespace tessaryne
