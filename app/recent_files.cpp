// app/recent_files.cpp: the four most recent job files, their store entries
// and the File-menu items that show them.
#include <string>

#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "kit/menus.hpp"
#include "kit/os.hpp"
#include "kit/windows.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace tessaryne {

namespace {

std::string value_name(int32_t k) { return "LastOpenedFile" + std::to_string(k); }

std::string& entry(int32_t k) { return lastopened[static_cast<std::size_t>(k - 1)]; }

int32_t trimmed_length(const std::string& s) { return static_cast<int32_t>(vorx::len_trim(s)); }

// The file name alone: what follows the platform's last separator.
std::string item_text(const std::string& path) {
  const char sep = static_cast<char>(kit::WInfoSystem(kit::sys_path_separator));
  const std::string p = path.substr(0, vorx::len_trim(path));
  const std::size_t at = p.rfind(sep);
  return at == std::string::npos ? p : p.substr(at + 1);
}

std::array<int32_t, recent_count> lengths() {
  std::array<int32_t, recent_count> l{};
  for (int32_t k = 1; k <= recent_count; ++k) l[static_cast<std::size_t>(k - 1)] = trimmed_length(entry(k));
  return l;
}

}  // namespace

void refresh_file_menu(const std::array<int32_t, recent_count>& lengths) {
  // Walking up from the last entry removes surplus items from the bottom
  // and adds new ones below those that exist, so 40123 is the last left.
  const int32_t c = menu_items;
  for (int32_t k = recent_count; k >= 1; --k) {
    const int32_t id = cmd_recent_first - 1 + k;
    if (lengths[static_cast<std::size_t>(k - 1)] > 0) {
      if (c >= k) {
        kit::WMenuSetString(id, item_text(entry(k)));
      } else {
        if (menu_items < 1) {
          kit::WMenuSetString(id, item_text(entry(k)));
          kit::WMenuSetState(id, kit::menu_enabled, 1);
        } else {
          kit::WMenuItemInsert(id - 1, kit::menu_insert_after, id, item_text(entry(k)));
        }
        ++menu_items;
      }
    } else if (c >= k) {
      entry(k).clear();
      --menu_items;
      if (menu_items > 0) {
        kit::WMenuItemDelete(id);
      } else {
        kit::WMenuSetString(id, "no history");
        kit::WMenuSetState(id, kit::menu_enabled, 0);
      }
    }
  }
}

void add_last_opened_kxl() {
  const std::string file = kxl_file.substr(0, vorx::len_trim(kxl_file));
  auto same = [&](int32_t k) { return entry(k).substr(0, vorx::len_trim(entry(k))) == file; };
  if (same(1)) {
    // Already at the top: nothing moves.
  } else if (same(2)) {
    entry(2) = entry(1);
    entry(1) = file;
  } else if (same(3)) {
    entry(3) = entry(2);
    entry(2) = entry(1);
    entry(1) = file;
  } else {
    entry(4) = entry(3);
    entry(3) = entry(2);
    entry(2) = entry(1);
    entry(1) = file;
  }
  const std::array<int32_t, recent_count> l = lengths();
  for (int32_t k = 1; k <= recent_count; ++k)
    if (l[static_cast<std::size_t>(k - 1)] > 0)
      kit::IOsRegistryPut(settings_key, entry(k).substr(0, vorx::len_trim(entry(k))), value_name(k), kit::reg_text);
  refresh_file_menu(l);
}

void show_recent_files() {
  menu_items = recent_count;
  refresh_file_menu(lengths());
}

void load_preferences() {
  for (int32_t k = 1; k <= recent_count; ++k) {
    std::string buffer(path_length, ' ');
    int32_t length = 0;
    kit::IOsRegistryGet(settings_key, buffer, value_name(k), nullptr, &length);
    entry(k) = length > 0 ? buffer.substr(0, vorx::len_trim(buffer)) : std::string();
  }
  refresh_file_menu(lengths());
  kxl_file = entry(1);
}

}  // namespace tessaryne
