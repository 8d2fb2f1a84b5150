// vorx/text_math/error_pair.hpp: the library's error-flag convention, the
// module_error_pair. Every module owns a logical flag and a 150-character
// message (err_string / err_string_mess, err_symm / err_symm_mess, ...) with
// a reset init_err_*.
// Routines set both through one cold helper; callers test the flag right after
// their call. No exception crosses a module boundary and nothing is printed.
#ifndef VORX_TEXT_MATH_ERROR_PAIR_HPP
#define VORX_TEXT_MATH_ERROR_PAIR_HPP

#include <cstddef>
#include <string>
#include <string_view>

namespace vorx {

// Declared length of every module's error message.
inline constexpr std::size_t error_message_length = 150;

// Raises a module's pair: the flag true and the message cut to its field.
[[gnu::cold]] inline void raise_error(bool& flag, std::string& mess, std::string_view why) {
  flag = true;
  mess.assign(why.substr(0, error_message_length));
}

inline void clear_error(bool& flag, std::string& mess) {
  flag = false;
  mess.clear();
}

}  // namespace vorx

#endif
