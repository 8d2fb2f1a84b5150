// kit/numbers.hpp: the texts of numeric fields: reals shown under a Fortran
// edit descriptor ("(F8.1)", "(1pe12.5)", "(G15.5E2)") and read back, and
// integers read strictly (a field holding anything but one number is not a
// number).
#ifndef KIT_NUMBERS_HPP
#define KIT_NUMBERS_HPP

#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

// single: the field holds a 4-byte real, so the value is narrowed first.
std::string format_real(double value, std::string_view format, bool single);
bool read_real_text(std::string_view text, double& value);
bool read_integer_text(std::string_view text, int32_t& value);
bool is_blank(std::string_view text);

}  // namespace kit

#endif
