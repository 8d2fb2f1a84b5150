// kit/os.hpp: operating-system services and the per-user settings store.
#ifndef KIT_OS_HPP
#define KIT_OS_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/codes.hpp"

namespace kit {

// Process options of IOsCommand.
inline constexpr int32_t proc_silent = 1;   // no console of its own (always so here)
inline constexpr int32_t proc_blocked = 2;  // wait until the program has ended

// Runs a command line without a shell: the text is split into words (blanks
// separate them; double or single quotes group; a backslash escapes the next
// character outside single quotes) and the first word is started with the
// others as its arguments. With proc_blocked it returns when the program has
// ended or, with a positive time limit in seconds, when it was stopped at the
// limit; without it the program runs on and the call returns at once. A
// program that cannot start, ends with a non-zero status or is stopped at the
// limit leaves an error code for WInfoError(error_os).
void IOsCommand(std::string_view command, int32_t options = 0, int32_t time_limit = 0);
// The words IOsCommand makes of a command line.
std::vector<std::string> split_command_line(std::string_view line);
// The same from an argument vector.
void IOsCommandArgs(const std::vector<std::string>& argv, int32_t options = 0, int32_t time_limit = 0);
// Starts a program or script and returns at once.
void IOsExecute(std::string_view program);
// Value of an environment variable, blank ("") when not set.
void IOsVariable(std::string_view name, std::string& value);
void IOsDirChange(std::string_view directory);
void IOsDirName(std::string& directory);
// Entries of a directory that match a pattern with * and ?, in name order.
void IOsDirCount(std::string_view directory, std::string_view pattern, int32_t& count);
void IOsDirList(std::string_view directory, std::string_view pattern, std::vector<std::string>& names);

// Settings store: named, typed values under a key path.
// Get: type reg_text puts the text into the buffer (cut to the buffer's length
// and blank-padded to it when the buffer is not empty; an empty text leaves
// the buffer as it is, with length 0); reg_integer puts the 32-bit integer
// into the buffer's first four bytes. An absent name gives type 0 and length
// 0 and leaves the buffer untouched.
void IOsRegistryGet(std::string_view key, std::string& buffer, std::string_view name, int32_t* type = nullptr,
                    int32_t* length = nullptr);
// Typed form for an integer value; untouched when absent or not an integer.
void IOsRegistryGet(std::string_view key, int32_t& value, std::string_view name, int32_t* type = nullptr);
void IOsRegistryPut(std::string_view key, std::string_view text, std::string_view name, int32_t type = reg_text);
void IOsRegistryPut(std::string_view key, int32_t value, std::string_view name, int32_t type = reg_integer);

// The settings file: $TESSARYNE_SETTINGS when set, else
// $XDG_CONFIG_HOME/tessaryne/settings (or ~/.config/tessaryne/settings).
std::string settings_file_path();

// Tests only: called after the new settings are written to the temporary
// file and before it replaces the old one, to simulate a crash there.
void set_settings_crash_hook(void (*hook)());

}  // namespace kit

#endif
