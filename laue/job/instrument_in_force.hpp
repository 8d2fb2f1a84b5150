// laue/job/instrument_in_force.hpp: the one place that says which
// instrument places the spots of an image and at which goniometer setting
// the image was taken. Every step that computes, draws, integrates,
// indexes, orients or writes a calculated position reads both here, so that
// no two steps can use different instruments or spindles for one image; and
// what a refinement finds is put in force here, for every image at once.
#ifndef TESSARYNE_LAUE_JOB_INSTRUMENT_IN_FORCE_HPP
#define TESSARYNE_LAUE_JOB_INSTRUMENT_IN_FORCE_HPP

#include <cstddef>
#include <cstdint>

#include "laue/geometry/detector_distortion.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/orientation_frames.hpp"
#include "laue/job/job_state.hpp"

namespace tessaryne {

// The image's own copy (with the refined offsets) once offsets are in
// force, else the job's base instrument; an image number outside the stack
// gets the base instrument.
inline const laue_diffractometer_type& instrument_in_force(const job_state& js, int32_t img) {
  return js.apply_offsets && img >= 1 && img <= js.mod_ldiff.size() ? js.mod_ldiff(img) : js.lauediff;
}

// The distortion the calculated spots of every image take: the tilt,
// twist, bulge and cross terms of the offsets and the Chebyshev series,
// while the offsets or the Chebyshev correction are in force. A search
// undoes it on the measured spots (undistort_position) to take their
// directions from where the ideal detector would have them.
inline detector_distortion distortion_in_force(const instrument_record& ir) {
  detector_distortion d;
  d.in_force = ir.cheb_ref || ir.apply_offsets;
  d.mosflm = ir.off_set.mosflm();
  d.ncoeff = ir.ncoeff;
  d.cheb = ir.cheb;
  return d;
}

// The refined spindle offset of an image while the offsets are in force,
// else 0.
inline float spindle_offset_in_force(const job_state& js, int32_t img) {
  if (!js.apply_offsets || img < 1 || static_cast<std::size_t>(img) > js.spindle_offset.size()) return 0.0f;
  return js.spindle_offset[static_cast<std::size_t>(img - 1)];
}

// The goniometer setting of an image as the crystal was turned: its
// spindle angle with the offset in force, chi and phi. An image number
// outside the stack (no image) is the goniometer zero.
inline goniometer_setting setting_in_force(const job_state& js, int32_t img) {
  goniometer_setting at;
  if (img < 1 || img > js.img_spdl.size()) return at;
  at.spindle = js.img_spdl(img) + spindle_offset_in_force(js, img);
  if (img <= js.img_chi_ang.size()) at.chi = js.img_chi_ang(img);
  if (img <= js.img_phi_ang.size()) at.phi = js.img_phi_ang(img);
  return at;
}

// The detector offsets (off_set) put in force on every image: each image's
// instrument becomes the base instrument with them. What a refinement or a
// job file gives is the detector's, not one image's.
inline void offsets_to_every_image(job_state& js) {
  for (int32_t i = 1; i <= js.mod_ldiff.size(); ++i) update_instrument(js.lauediff, js.off_set, js.mod_ldiff(i));
}

}  // namespace tessaryne

#endif
