// images/console_line.hpp: the one-line console diagnostics of the image
// readers ("=> ..."), written to standard output as whole lines.
#ifndef TESSARYNE_IMAGES_CONSOLE_LINE_HPP
#define TESSARYNE_IMAGES_CONSOLE_LINE_HPP

#include <cstdio>
#include <string>
#include <string_view>

namespace tessaryne {

inline void console_line(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace tessaryne

#endif
