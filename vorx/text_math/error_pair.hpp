// vorx/text_math/error_pair.hpp: the library's error-flag convention, the
// module_error_pair. Every module owns a logical flag and a message
// (err_string / err_string_mess, err_symm / err_symm_mess, ...) with a reset
// init_err_*.
// Routines set both through one cold helper; callers test the flag right after
// their call. No exception crosses a module boundary and nothing is printed.
//
// The message is kept whole: most name a file before saying what is wrong
// with it, and a field of fixed width would cut the reason off behind a long
// path. Whoever shows a message in a field of fixed width cuts it there.
#ifndef VORX_TEXT_MATH_ERROR_PAIR_HPP
#define VORX_TEXT_MATH_ERROR_PAIR_HPP

#include <cstddef>
#include <string>
#include <string_view>

namespace vorx {

// The width the messages were written for: a message that fits it fits the
// console lines and the log's fields; longer ones are kept all the same.
inline constexpr std::size_t error_message_length = 150;

// Raises a module's pair: the flag true and the message, whole.
[[gnu::cold]] inline void raise_error(bool& flag, std::string& mess, std::string_view why) {
  flag = true;
  mess.assign(why);
}

inline void clear_error(bool& flag, std::string& mess) {
  flag = false;
  mess.clear();
}

}  // namespace vorx

#endif
