// kit/menus.hpp: run-time state of the menu items and tool-bar buttons of the
// open windows. Items are addressed by command identifier; a tool-bar button
// follows the menu item of the same command.
#ifndef KIT_MENUS_HPP
#define KIT_MENUS_HPP

#include <cstdint>
#include <string_view>

#include "kit/codes.hpp"

namespace kit {

// property menu_enabled (value 1 enabled, 0 greyed) or menu_checked (1, 0).
void WMenuSetState(int32_t item, int32_t property, int32_t value);
int32_t WMenuGetState(int32_t item, int32_t property);
void WMenuSetString(int32_t item, std::string_view text);
// Inserts a new item before (menu_insert_before) or after (menu_insert_after)
// an existing one; new_item 0 inserts a separator.
void WMenuItemInsert(int32_t item, int32_t position, int32_t new_item, std::string_view text);
void WMenuItemDelete(int32_t item);

}  // namespace kit

#endif
