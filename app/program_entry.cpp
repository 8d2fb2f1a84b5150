// app/program_entry.cpp: the family directories from the environment.
#include "app/program_entry.hpp"

#include <string>

#include "app/state/global_parameters.hpp"
#include "kit/os.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace tessaryne {

void set_family_directories() {
  // Without trailing blanks: a variable of blanks counts as unset.
  std::string dir;
  kit::IOsVariable("MORVATINE", dir);
  dir.resize(vorx::len_trim(dir));
  if (dir.empty()) {
    kit::IOsVariable("PARDOVIN", dir);
    dir.resize(vorx::len_trim(dir));
  }
  if (dir.empty()) {
    // Help documents and the family's tools are then looked for relative to
    // the working directory.
    morvatine_directory.clear();
    var_docs.clear();
    return;
  }
  if (dir.back() != '/') dir += '/';
  morvatine_directory = dir;
  var_docs = dir + "Docs/";
}

}  // namespace tessaryne
