// app/utilities.hpp: the user's persistent settings, the recent job files of
// the File menu, the busy state, the one-time move of the working directory
// out of a macOS bundle, and a capitalising text function.
//
// Settings and recent files share one key of the kit's settings store. The
// table is addressed by position (1 to 23), never by name, so the positions
// are the constants below. Texts are held without trailing blanks.
#ifndef TESSARYNE_APP_UTILITIES_HPP
#define TESSARYNE_APP_UTILITIES_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaryne {

// The store key of every setting and recent file.
inline constexpr std::string_view settings_key = "HKEY_CURRENT_USER\\Software\\Brindelow\\Tessaryne";

inline constexpr int32_t setting_text = 1;     // kind: the value is text_value
inline constexpr int32_t setting_integer = 4;  // kind: the value is int_value
inline constexpr std::size_t setting_name_length = 20;
inline constexpr std::size_t setting_text_length = 255;

// One persistent setting. Only the field of its kind carries the value.
struct settingsvalue {
  std::string name;        // value name in the store
  std::string text_value;  // at most 255 characters
  int32_t int_value = 0;
  int32_t kind = 0;
  // Loads this entry from the store; an absent entry keeps its value, an
  // entry of the other type gives 0 or blank.
  void readregistry();
  // Stores this entry; the table is not changed.
  void writeregistry() const;
};

// Positions in the table (1-based, as every caller addresses them).
inline constexpr int32_t set_contrast_min = 1;
inline constexpr int32_t set_contrast_max = 2;
inline constexpr int32_t set_opening_path = 3;
inline constexpr int32_t set_peak_exp1 = 4;  // 4..7 observed-peak styles
inline constexpr int32_t set_peak_calc_nuc = 8;
inline constexpr int32_t set_peak_calc_mag1 = 9;  // 9..12
inline constexpr int32_t set_peak_twin2 = 13;
inline constexpr int32_t set_peak_twin3 = 14;
inline constexpr int32_t set_editor_path = 15;
inline constexpr int32_t set_image_max_x = 16;
inline constexpr int32_t set_image_max_y = 17;
inline constexpr int32_t set_stereo_exp_size = 18;
inline constexpr int32_t set_stereo_calc_size = 19;
inline constexpr int32_t set_sleep_time_img_play = 20;
inline constexpr int32_t set_point_size = 21;
inline constexpr int32_t set_color_theme = 22;
inline constexpr int32_t set_contrast_frac = 23;
inline constexpr int32_t settings_count = 23;

// The table; settings[0] is position 1. Meaningful once initsettings ran.
inline std::array<settingsvalue, settings_count> settings{};

// The setting at a position 1..23.
inline settingsvalue& setting(int32_t position) { return settings[static_cast<std::size_t>(position - 1)]; }

// Defaults for all 23, then each read from the store.
void initsettings();
void readallregistry();
void saveallregistry();

// ---- recent job files --------------------------------------------------------

inline constexpr int32_t recent_count = 4;
inline constexpr int32_t cmd_recent_first = 40123;  // entry k is item 40122 + k

// Entry 1 is the most recent; "" an empty slot.
inline std::array<std::string, recent_count> lastopened{};
// Recent-file items the File menu holds: the resources give four "Empty".
inline int32_t menu_items = 4;

// kxl_file goes to the top of the list; the non-blank entries are stored and
// the menu items rebuilt.
void add_last_opened_kxl();
// The list from the store into the menu; kxl_file becomes entry 1.
void load_preferences();
// The rebuild of the items for the given lengths of entries 1 to 4.
void refresh_file_menu(const std::array<int32_t, recent_count>& lengths);
// A main menu built afresh from the resources (the kit restarted) holds the
// four placeholders again: the list in memory goes back into it.
void show_recent_files();

// ---- busy state, working directory --------------------------------------------

// Trace lines of the orienting-angles dialog while true.
inline bool ifdebug = true;

// Status-bar part 1 shows the text (else "<program> is working...") and the
// cursor turns busy. Not counted: one stopworking ends any number.
void startworking(std::optional<std::string_view> text = std::nullopt);
void stopworking();

// State of the one move per run of the working directory.
inline std::string wd_directory;
inline bool wd_done = false;
// On macOS only, once per run: out of /Applications to the home folder, or
// out of an application bundle to the folder that holds it.
void checkworkingdirectory();

// a..z to capitals, everything else unchanged.
std::string to_upper(std::string_view text);

}  // namespace tessaryne

#endif
