// peaks/progress_reporter.hpp: how the long loops of the peak searches and of
// the image treatment report to the progress window without depending on the
// GUI. The progress window of the application implements the interface; a
// test implements it to pause or stop a search at a chosen moment.
#ifndef TESSARYNE_PEAKS_PROGRESS_REPORTER_HPP
#define TESSARYNE_PEAKS_PROGRESS_REPORTER_HPP

#include <chrono>
#include <cstdint>
#include <string_view>

namespace tessaryne {

// The operations of the progress window that the searches call. The caller
// has shown the window and set its main text; the searches only change the
// sub-text and the bar, poll for Pause and Stop and grey the Stop button.
class progress_reporter {
 public:
  // Sub-text of the part in progress.
  virtual void progresschangesub(std::string_view text) = 0;
  // Bar of the part in progress, 0..100.
  virtual void progressupdate(int32_t value) = 0;
  // Looks at the window's buttons. Pausing is served inside (the call
  // returns when the user resumes or stops); true means stop the job.
  virtual bool progressteststate() = 0;
  // Enables (true) or greys (false) the Stop button.
  virtual void progresssetstopstate(bool enabled) = 0;

 protected:
  ~progress_reporter() = default;
};

// Polls a reporter by time rather than per call: looking at the window costs
// a message-queue peek, which a per-pixel loop cannot afford. The first
// poll() looks at once; later ones look when `interval` has passed, reading
// the clock only every 1024 calls. Without a reporter nothing ever stops.
class progress_poll {
 public:
  explicit progress_poll(progress_reporter* reporter,
                         std::chrono::milliseconds interval = std::chrono::milliseconds(50))
      : reporter_(reporter), interval_(interval) {}

  // True once the user asked to stop.
  bool poll() {
    if (reporter_ == nullptr) return false;
    if (stopped_) return true;
    if (countdown_-- > 0) return false;
    countdown_ = 1023;
    const auto now = std::chrono::steady_clock::now();
    if (looked_ && now < next_) return false;
    looked_ = true;
    stopped_ = reporter_->progressteststate();
    next_ = std::chrono::steady_clock::now() + interval_;
    return stopped_;
  }
  bool stopped() const { return stopped_; }

 private:
  progress_reporter* reporter_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point next_{};
  int32_t countdown_ = 0;
  bool looked_ = false;
  bool stopped_ = false;
};

// Console progress bar of 60 characters, rewritten in place on standard
// output: "[" + f slashes + (60 - f) dashes + "]" + label, with
// f = trunc((current - lo) / (hi - lo) 60), lo and hi the smaller and larger
// of first and last (f = 0 when they are equal). prog_bar draws only when f
// differs from pbarp_old, the length this bar last drew (-1 before the
// first); a loop keeps one bar for all its steps.
struct console_progress_bar {
  int32_t pbarp_old = -1;
  void prog_bar(int32_t first, int32_t current, int32_t last, std::string_view label);
};

}  // namespace tessaryne

#endif
