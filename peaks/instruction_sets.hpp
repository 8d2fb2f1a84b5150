// peaks/instruction_sets.hpp: the processor's instruction sets, as the
// library tells them (vorx/text_math/instruction_sets.hpp), for the machine
// kernels of the peak searches and of the layers above.
#ifndef TESSARYNE_PEAKS_INSTRUCTION_SETS_HPP
#define TESSARYNE_PEAKS_INSTRUCTION_SETS_HPP

#include "vorx/text_math/instruction_sets.hpp"

namespace tessaryne {

using vorx::first_table_run_here;
using vorx::processor_has;

}  // namespace tessaryne

#endif
