// laue/job/instrument_in_force.hpp: the one place that says which instrument
// places the spots of an image. Every step that computes, draws, integrates,
// indexes or writes a calculated position reads it here, so that no two
// steps can use different instruments for the same image.
#ifndef TESSARYNE_LAUE_JOB_INSTRUMENT_IN_FORCE_HPP
#define TESSARYNE_LAUE_JOB_INSTRUMENT_IN_FORCE_HPP

#include <cstdint>

#include "laue/geometry/laue_instrument.hpp"
#include "laue/job/job_state.hpp"

namespace tessaryne {

// The image's own copy (with the refined offsets) once offsets are in
// force, else the job's base instrument; an image number outside the stack
// gets the base instrument.
inline const laue_diffractometer_type& instrument_in_force(const job_state& js, int32_t img) {
  return js.apply_offsets && img >= 1 && img <= js.mod_ldiff.size() ? js.mod_ldiff(img) : js.lauediff;
}

}  // namespace tessaryne

#endif
