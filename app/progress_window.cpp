// app/progress_window.cpp: the progress dialog's bars and its polling.
#include "app/progress_window.hpp"

#include "kit/codes.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/messages.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace tessaryne {

namespace {
// Shows a task of several parts on two bars, one for the whole and one for the current part, and
// polls for the user's Pause or stop. The object keeps the texts, the part number and the value,
// and the update functions change these before they write the fields. The dialog must be shown
// before the updates and hidden at the end, which selects the earlier dialog again. A long task
// calls progressteststate between its steps.
constexpr std::size_t text_length = 32;
std::string cut32(std::string_view s) { return std::string(s.substr(0, text_length)); }
std::string trimmed(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }
}  // namespace

void progresswindow::progressshow() {
  // Read before the new dialog is loaded and shown, since progresshide needs the one that was
  // current until then.
  previous_dialog = kit::WInfoDialog(kit::info_current_dialog);
  kit::WDialogLoad(dlg_progress);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  kit::WDialogPutString(fld_progress_main, cut32(main_text));
  kit::WDialogPutString(fld_progress_sub, cut32(sub_text));
}

void progresswindow::progresshide() {
  kit::WDialogSelect(dlg_progress);
  kit::WDialogHide();
  kit::WDialogUnload(dlg_progress);
  if (previous_dialog != 0) kit::WDialogSelect(previous_dialog);
}

// For part 2 of 3 at value 50, the start is 50 and the share is 50 / 3 = 16, so the bar shows 66.
int32_t progresswindow::overall_bar() const {
  // In single precision: each part starts at (part - 1) / (parts - 1) of the
  // bar, so the last part shows 100 from its start.
  float o = static_cast<float>(part - 1) * 100.0f;
  if (parts > 1) o = o / static_cast<float>(parts - 1);
  // A record with no parts would divide by zero: count it as one part.
  const int32_t i = value / (parts >= 1 ? parts : 1);
  const int32_t bar = static_cast<int32_t>(o + static_cast<float>(i));
  // The cap is needed in the last part, where the share is added to a start of 100.
  return bar > 100 ? 100 : bar;
}

// Without a new value both bars are redrawn from the stored state.
void progresswindow::progressupdate(std::optional<int32_t> new_value) {
  if (new_value) value = *new_value;
  kit::WDialogSelect(dlg_progress);
  kit::WDialogPutProgressBar(fld_progress_overall, overall_bar());
  kit::WDialogPutProgressBar(fld_progress_part, value);
}

void progresswindow::progressadd(int32_t n) {
  value += n;
  progressupdate(std::nullopt);
}

void progresswindow::progressnextpart(std::optional<std::string_view> text) {
  if (text) progresschangesub(*text);
  ++part;
  // Cleared before the redraw, or the finished part's value would count toward the new one.
  value = 0;
  progressupdate(std::nullopt);
}

void progresswindow::progresschangemain(std::string_view text) {
  // The text is also stored, so a later progressshow puts up the same one.
  main_text = cut32(trimmed(text));
  kit::WDialogSelect(dlg_progress);
  kit::WDialogPutString(fld_progress_main, main_text);
}

void progresswindow::progresschangesub(std::string_view text) {
  sub_text = cut32(text);
  kit::WDialogSelect(dlg_progress);
  kit::WDialogPutString(fld_progress_sub, sub_text);
}

// Takes one message per call. True means that a button other than Pause was pushed, either while
// running or while paused; the caller then has to end its work. Resuming returns false.
bool progresswindow::progressteststate() {
  int32_t kind = kit::msg_none;
  kit::win_message m;
  kit::WMessagePeek(kind, m);
  if (kind == kit::msg_expose && repaint) repaint();
  if (kind != kit::msg_push_button) return false;
  if (m.value1 != fld_progress_pause) return true;
  kit::WDialogSelect(dlg_progress);
  kit::WDialogPutString(fld_progress_pause, "Resume");
  // Paused: everything but a push button is dropped until one arrives.
  if (kit::wait_for_button() != fld_progress_pause) return true;
  kit::WDialogSelect(dlg_progress);
  kit::WDialogPutString(fld_progress_pause, "Pause");
  return false;
}

void progresswindow::progresssetstopstate(bool flag) {
  kit::WDialogSelect(dlg_progress);
  kit::WDialogFieldState(kit::button_cancel, flag ? kit::field_enabled : kit::field_disabled);
}

}  // namespace tessaryne
