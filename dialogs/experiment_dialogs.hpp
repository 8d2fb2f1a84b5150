// dialogs/experiment_dialogs.hpp: the modal dialogs that edit the
// experiment the simulation works with: the wavelength range and resolution
// (dialog 101), the detector geometry (109) and the simulated sample (148).
#ifndef TESSARYNE_DIALOGS_EXPERIMENT_DIALOGS_HPP
#define TESSARYNE_DIALOGS_EXPERIMENT_DIALOGS_HPP

namespace tessaryne {

// Whether the sample dialog has been opened in this run: only the first
// opening fills the spindle check box and its field.
inline bool sample_dialog_called = false;

// Wavelength limits and d-min of lauediff (and of the current image's copy
// when images are open); struc_fact_new tells whether the range grew. True
// on OK.
bool wave_dialog();
// The whole detector geometry of lauediff, and the image size when no images
// are open. True on OK.
bool instrument_dialog();
// The spindle the calculated image is asked for at: the angle the dialog
// offers beside "Change Spindle to value:" at every opening, and whether
// the box was ticked when the dialog was accepted (then spindle_value holds
// the field's value, typed or as offered).
struct sample_spindle {
  float offered = 0.0f;
  bool taken = false;
};

// The simulated sample and the output names of the calculated image; ok is
// false on Cancel. Without a spindle to offer, the field shows spindle_value
// at the first opening only.
void sample_dialog(bool& ok, sample_spindle* spindle = nullptr);

}  // namespace tessaryne

#endif
