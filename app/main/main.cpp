// app/main/main.cpp: the program entry: names, the family directories, the
// resource tables and the desktop backend; the run itself is run_tessaryne.
#include <cstdio>

#include "app/commands/app_commands.hpp"
#include "app/program_entry.hpp"
#include "app/resources/resources.hpp"
#include "app/state/global_parameters.hpp"
#include "kit/backend.hpp"
#include "kit/motif/backend.hpp"
#include "kit/windows.hpp"

int main() {
  tessaryne::program_name = "Tessaryne";
  tessaryne::set_family_directories();
  tessaryne::register_resources();
  kit::use_backend(&kit::motif::backend_factory);
  // The backend opens the display when the kit starts; without one the kit
  // would run on as a null backend and quit at once, so say why and stop.
  kit::WInitialise();
  if (!kit::motif::display_available()) {
    std::fputs("Tessaryne needs an X display: cannot open the display.\n", stderr);
    return 1;
  }
  return tessaryne::run_tessaryne();
}
