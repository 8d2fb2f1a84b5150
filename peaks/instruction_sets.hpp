// peaks/instruction_sets.hpp: whether this processor runs an instruction
// set of the machine kernels' tables, named as the compilers' targets name
// it ("x86-64", "x86-64-v3", "x86-64-v4").
#ifndef TESSARYNE_PEAKS_INSTRUCTION_SETS_HPP
#define TESSARYNE_PEAKS_INSTRUCTION_SETS_HPP

#include <string_view>

namespace tessaryne {

// False for a name this processor has no set of.
bool processor_has(std::string_view instructions);

}  // namespace tessaryne

#endif
