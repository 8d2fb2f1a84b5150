// app/resources/resources.cpp: registration of the generated tables.
#include "app/resources/resources.hpp"

namespace tessaryne {

void register_resources() { kit::register_resources(resource_tables()); }

}  // namespace tessaryne
