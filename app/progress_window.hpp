// app/progress_window.hpp: the small "Progress" dialog of long jobs, with an
// overall bar of a fixed number of parts, a bar for the part in progress, and
// Pause and Cancel buttons that the job polls between its steps. The peak
// searches see it as a progress_reporter.
#ifndef TESSARYNE_APP_PROGRESS_WINDOW_HPP
#define TESSARYNE_APP_PROGRESS_WINDOW_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "peaks/progress_reporter.hpp"

namespace tessaryne {

inline constexpr int32_t dlg_progress = 141;
inline constexpr int32_t fld_progress_part = 1365;     // bar of the part in progress
inline constexpr int32_t fld_progress_overall = 1366;  // bar of the whole job
inline constexpr int32_t fld_progress_pause = 1367;
inline constexpr int32_t fld_progress_main = 1368;
inline constexpr int32_t fld_progress_sub = 1369;

// The caller fills the record (texts, parts >= 1, value 0, part 1), shows
// it, reports, and hides it at the end.
class progresswindow final : public progress_reporter {
 public:
  std::string main_text;  // 32 characters, field 1368
  std::string sub_text;   // 32 characters, field 1369
  int32_t parts = 1;
  int32_t value = 0;  // of the current part, 0..100
  int32_t part = 1;   // from 1
  int32_t previous_dialog = 0;
  // Called for an expose taken while the job polls, so that the window
  // under the dialog keeps its picture during a long job.
  void (*repaint)() = nullptr;

  // Loads and shows dialog 141 semi-modeless, remembering the dialog that
  // was current, and puts the two texts.
  void progressshow();
  // Hides and unloads it and selects the remembered dialog again.
  void progresshide();
  // Takes the next message without waiting: true when the job is to stop.
  // Pause is served inside: the call returns when the user resumes or stops.
  bool progressteststate() override;
  // With a value it becomes the record's; then both bars are set.
  void progressupdate(std::optional<int32_t> new_value);
  void progressupdate(int32_t new_value) override { progressupdate(std::optional<int32_t>(new_value)); }
  void progressadd(int32_t n);
  // The next part, with a new sub-text when one is given; its value is 0.
  void progressnextpart(std::optional<std::string_view> text = std::nullopt);
  void progresschangemain(std::string_view text);
  void progresschangesub(std::string_view text) override;
  // Enables (true) or greys (false) the Cancel button.
  void progresssetstopstate(bool flag) override;

  // The overall bar for the record's part and value.
  int32_t overall_bar() const;
};

}  // namespace tessaryne

#endif
