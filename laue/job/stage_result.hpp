// laue/job/stage_result.hpp: how a stage of the science says what became of
// it. A stage that lacks an input (no cell, no instrument, no reflections,
// no image) says which in its result instead of doing nothing; one that ran
// and failed says why. The stages return it beside what they found, and
// never print it: the caller shows it where its user looks.
#ifndef TESSARYNE_LAUE_JOB_STAGE_RESULT_HPP
#define TESSARYNE_LAUE_JOB_STAGE_RESULT_HPP

#include <string>
#include <utility>

namespace tessaryne {

enum class stage_status {
  done,           // the stage ran and found what it returns
  missing_input,  // an input it needs is not there: nothing was done
  failed          // it ran and found nothing sound
};

struct stage_outcome {
  stage_status status = stage_status::done;
  std::string message;  // empty when done without a remark

  bool ok() const { return status == stage_status::done; }
  static stage_outcome missing(std::string why) { return {stage_status::missing_input, std::move(why)}; }
  static stage_outcome failure(std::string why) { return {stage_status::failed, std::move(why)}; }
};

}  // namespace tessaryne

#endif
