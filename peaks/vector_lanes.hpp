// peaks/vector_lanes.hpp: the machine kernels' vector types, as the library
// gives them (vorx/text_math/vector_lanes.hpp), for the kernel files of
// the peak searches and of the layers above.
#ifndef TESSARYNE_PEAKS_VECTOR_LANES_HPP
#define TESSARYNE_PEAKS_VECTOR_LANES_HPP

#include "vorx/text_math/vector_lanes.hpp"

namespace tessaryne {

namespace lanes = vorx::lanes;

}  // namespace tessaryne

#endif
