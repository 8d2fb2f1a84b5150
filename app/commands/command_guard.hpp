// app/commands/command_guard.hpp: what stands between a failing command and
// the user's work. A checkpoint keeps a copy of the job's record (everything
// but its pixel arrays) and puts it back. The copy shares the records of the
// large lists with the job (shared_vector): a message that changes nothing
// copies none of them, and a command that changes a list copies that list
// once, at its first change; the guard runs one handler of the
// message loop, and when an exception escapes it, puts the job back, takes
// down what the handler left open, says in a message box what failed and
// lets the program go on.
#ifndef TESSARYNE_APP_COMMANDS_COMMAND_GUARD_HPP
#define TESSARYNE_APP_COMMANDS_COMMAND_GUARD_HPP

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "laue/job/job_state.hpp"

namespace tessaryne {

// The job as it was when the checkpoint was taken. The images themselves
// are never copied: a restore keeps the pixel arrays that the command left
// as they were (it may have written pixels in place) and closes the images
// when the command replaced or released the stack, since the pixels that
// the record describes are gone then.
class job_checkpoint {
 public:
  // Copies the record of job(); std::bad_alloc when memory is short.
  job_checkpoint();
  // Puts the record back. True when the images could be kept; false when
  // they had to be closed.
  bool restore();

 private:
  struct pixels_held {
    uint64_t generation = 0;
    bool allocated = false;
    int32_t nrow = 0, ncol = 0, nimg = 0;
  };
  job_record record_;
  pixels_held data2d_, mask2d_, data2dsmall_, background2d_, vref_mask_, hkl_mask_, calc_image_;
  bool img_opn_ = false;
  bool slid_diag_ = false;
  std::set<int32_t> dialogs_;  // loaded when the checkpoint was taken
  std::set<int32_t> windows_;  // open child windows
};

// What the user did that the handler serves, as the message box names it.
std::string action_name(int32_t kind, int32_t window, int32_t value1);

// Runs one handler for the message of kind `kind`. An exception that
// escapes it is caught: with `keep_job` the job is put back as it was
// before, dialogs and child windows the handler opened are taken down, and
// a message box names the action and the failure. True when the handler
// ended normally.
bool run_guarded(int32_t kind, int32_t window, int32_t value1, bool keep_job, const std::function<void()>& handler);

}  // namespace tessaryne

#endif
