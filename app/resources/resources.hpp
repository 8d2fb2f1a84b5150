// app/resources/resources.hpp: the application's compiled resource tables
// (menus 30001 and 30002, the accelerators, tool bar 30102, tool tips, fonts,
// cursors and the dialogs 101 to 154), generated at build time from the
// *.res sources beside this header, and their registration with the kit.
#ifndef APP_RESOURCES_RESOURCES_HPP
#define APP_RESOURCES_RESOURCES_HPP

#include "kit/resources.hpp"

namespace tessaryne {

// The tables (constant, with static storage).
kit::resource_tables resource_tables();
// Hands the tables to the kit; called once at start-up, before WInitialise.
void register_resources();

}  // namespace tessaryne

#endif
