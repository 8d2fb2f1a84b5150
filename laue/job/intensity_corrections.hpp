// laue/job/intensity_corrections.hpp: the factors of the intensity of each
// reflection of the current simulated list, kept for the listings. The record
// is part of the job; the simulation that fills it and the functions that
// size it are in laue/simulation/spot_intensity.hpp.
#ifndef TESSARYNE_LAUE_JOB_INTENSITY_CORRECTIONS_HPP
#define TESSARYNE_LAUE_JOB_INTENSITY_CORRECTIONS_HPP

#include <cstdint>

#include "vorx/text_math/shared_vector.hpp"

namespace tessaryne {

// Entry k belongs to entry k of ref_lst; k from 1 at the accessors of the
// caller's choice, element k - 1 of each array. Like ref_lst, the arrays are
// shared by the copies of the job until one of them is remade.
struct intensity_corrections_type {
  int32_t nref = 0;
  vorx::shared_vector<float> lambda3;       // lambda^3, initially 0
  vorx::shared_vector<float> flux;          // incident flux S, initially 1
  vorx::shared_vector<float> lorentz;       // L, initially 1
  vorx::shared_vector<float> polarization;  // P, initially 1
  vorx::shared_vector<float> absorption;    // initially 1, nothing sets it
  vorx::shared_vector<float> efficiency;    // E, initially 1
  vorx::shared_vector<float> spare;         // initially 1, never read
};

}  // namespace tessaryne

#endif
