// laue/job/intensity_corrections.hpp: the factors of the intensity of each
// reflection of the current simulated list, kept for the listings. The record
// is part of the job; the simulation that fills it and the functions that
// size it are in laue/simulation/spot_intensity.hpp.
#ifndef TESSARYNE_LAUE_JOB_INTENSITY_CORRECTIONS_HPP
#define TESSARYNE_LAUE_JOB_INTENSITY_CORRECTIONS_HPP

#include <cstdint>
#include <vector>

namespace tessaryne {

// Entry k belongs to entry k of ref_lst; k from 1 at the accessors of the
// caller's choice, element k - 1 of each array.
struct intensity_corrections_type {
  int32_t nref = 0;
  std::vector<float> lambda3;       // lambda^3, initially 0
  std::vector<float> flux;          // incident flux S, initially 1
  std::vector<float> lorentz;       // L, initially 1
  std::vector<float> polarization;  // P, initially 1
  std::vector<float> absorption;    // initially 1, nothing sets it
  std::vector<float> efficiency;    // E, initially 1
  std::vector<float> spare;         // initially 1, never read
};

}  // namespace tessaryne

#endif
