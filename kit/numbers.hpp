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
// What a real field shows: the value in its format, or, where the format's
// width cannot hold it (the format gives stars), in exponent form in the
// same width, as many digits as fit.
std::string shown_real(double value, std::string_view format, bool single);
// A finite number and nothing else.
bool read_real_text(std::string_view text, double& value);
// The text has the form of one real number, whether or not its value is
// finite.
bool real_text_form(std::string_view text);
bool read_integer_text(std::string_view text, int32_t& value);
bool is_blank(std::string_view text);

}  // namespace kit

#endif
