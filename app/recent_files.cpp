// app/recent_files.cpp: the four most recent job files, their store entries
// and the File-menu items that show them.
#include <algorithm>
#include <filesystem>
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

// One name for one file in the list: absolute, without "." and ".."
// where taking them out names the same file (a ".." after a link may not),
// else the path with its links resolved.
std::string listed_name(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path whole = fs::absolute(path, ec);
  if (ec) return path;
  const fs::path plain = whole.lexically_normal();
  if (plain == whole) return plain.string();
  if (fs::equivalent(plain, whole, ec) && !ec) return plain.string();
  ec.clear();
  const fs::path resolved = fs::weakly_canonical(whole, ec);
  return ec ? plain.string() : resolved.string();
}

// The same job: one name, or two names of one file (a link).
bool same_job(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code ec;
  return (std::filesystem::equivalent(a, b, ec) && !ec) || listed_name(a) == listed_name(b);
}

std::array<int32_t, recent_count> lengths() {
  std::array<int32_t, recent_count> l{};
  for (int32_t k = 1; k <= recent_count; ++k) l[static_cast<std::size_t>(k - 1)] = trimmed_length(entry(k));
  return l;
}

}  // namespace

void refresh_file_menu(const std::array<int32_t, recent_count>& lengths) {
  // Entry k is item 40122 + k, so the entries are kept filled from the
  // top: one left blank in the middle moves the ones below it up.
  int32_t shown = 0;
  for (int32_t k = 1; k <= recent_count; ++k)
    if (lengths[static_cast<std::size_t>(k - 1)] > 0) {
      if (k != shown + 1) entry(shown + 1) = entry(k);
      ++shown;
    }
  for (int32_t k = shown + 1; k <= recent_count; ++k) entry(k).clear();
  // The items that stand in the menu: one per entry shown, or the greyed
  // placeholder alone. They are made and removed at the bottom of the
  // run, so each item always follows the one before it; an item that is
  // not there is never written to.
  const auto id = [](int32_t k) { return cmd_recent_first - 1 + k; };
  const int32_t standing = std::max<int32_t>(menu_items, 1);
  const int32_t wanted = std::max<int32_t>(shown, 1);
  for (int32_t k = standing + 1; k <= wanted; ++k) kit::WMenuItemInsert(id(k - 1), kit::menu_insert_after, id(k), " ");
  for (int32_t k = standing; k > wanted; --k) kit::WMenuItemDelete(id(k));
  if (shown == 0) {
    kit::WMenuSetString(id(1), "no history");
    kit::WMenuSetState(id(1), kit::menu_enabled, 0);
  }
  for (int32_t k = 1; k <= shown; ++k) {
    kit::WMenuSetString(id(k), item_text(entry(k)));
    kit::WMenuSetState(id(k), kit::menu_enabled, 1);
  }
  menu_items = shown;
}

void add_last_opened_kxl() {
  // A job reached through another name (through "..", a relative name or a
  // link) is the one in the list, not a second entry.
  const std::string given = kxl_file.substr(0, vorx::len_trim(kxl_file));
  const std::string file = given.empty() ? given : listed_name(given);
  auto same = [&](int32_t k) {
    const std::string listed = entry(k).substr(0, vorx::len_trim(entry(k)));
    return !listed.empty() && same_job(listed, file);
  };
  if (same(1)) {
    entry(1) = file;  // already at the top, under the one name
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
