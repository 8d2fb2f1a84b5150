// app/commands/command_guard.cpp: the checkpoint of the job and the guard
// around each handler of the message loop.
#include "app/commands/command_guard.hpp"

#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "dialogs/menu_greying.hpp"
#include "dialogs/orient_window.hpp"
#include "dialogs/stereo_window.hpp"
#include "dialogs/tool_windows.hpp"
#include "kit/backend.hpp"
#include "kit/codes.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialogs.hpp"
#include "kit/model.hpp"
#include "kit/resources.hpp"
#include "kit/windows.hpp"
#include "view/main_window.hpp"
#include "view/realtime_zoom.hpp"

namespace tessaryne {

// The record is copied whole; the pixel arrays stay out of it.
static_assert(std::is_copy_constructible_v<job_record> && std::is_copy_assignable_v<job_record>);
static_assert(!std::is_copy_constructible_v<job_state>);

namespace {

constexpr int32_t dlg_rt_zoom = 102, dlg_orient = 106, dlg_stereo_projection = 117, dlg_info = 154;

template <class T>
void note(const pixel_array<T>& a, uint64_t& generation, bool& allocated, int32_t& nrow, int32_t& ncol,
          int32_t& nimg) {
  generation = a.generation();
  allocated = a.allocated();
  nrow = a.nrow();
  ncol = a.ncol();
  nimg = a.nimg();
}

// A map of calculated spots or a background that the command replaced is
// made again, empty, in the size it had: the next repaint, visible-list or
// integration fills it.
template <class T, class Held>
void remake(pixel_array<T>& a, const Held& before) {
  if (a.generation() == before.generation) return;
  if (!before.allocated || !a.allocate(before.nrow, before.ncol, before.nimg)) a.release();
}

// The images are gone: the record that described them is made to say so,
// as after closing every image.
void close_images() {
  job_state& j = job();
  j.data2d.release();
  j.mask2d.release();
  j.data2dsmall.release();
  j.file_im.release();
  j.img_spdl.release();
  j.img_phi_ang.release();
  j.img_chi_ang.release();
  j.img_gam_ang.release();
  j.mod_ldiff.release();
  j.peak_list.release();
  j.vref_list.release();
  j.vref_list_set.release();
  j.hd.release();
  j.n_hd = 0;
  j.n_img = 0;
  j.img_n = 0;
  j.ipeak_file = j.upeak_file = false;
  inigraf();
}

// Each step of the clean-up on its own: one that fails must not keep the
// others from running, nor leave the guard by an exception.
template <class F>
void quietly(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

std::string reason(std::exception_ptr e) {
  try {
    std::rethrow_exception(std::move(e));
  } catch (const std::bad_alloc&) {
    return "there was not enough memory";
  } catch (const std::length_error& x) {
    return std::string("a list would have grown beyond what the program can hold (") + x.what() + ")";
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "an unknown error";
  }
}

std::string dialog_title(int32_t dialog) {
  if (const kit::res_dialog* d = kit::find_dialog(dialog))
    if (d->title && *d->title) return std::string("\"") + d->title + "\"";
  return "dialog " + std::to_string(dialog);
}

}  // namespace

job_checkpoint::job_checkpoint() : record_(static_cast<const job_record&>(job())) {
  const job_state& j = job();
  auto take = [](const auto& a, pixels_held& h) { note(a, h.generation, h.allocated, h.nrow, h.ncol, h.nimg); };
  take(j.data2d, data2d_);
  take(j.mask2d, mask2d_);
  take(j.data2dsmall, data2dsmall_);
  take(j.background2d, background2d_);
  take(j.vref_mask, vref_mask_);
  take(j.hkl_mask, hkl_mask_);
  take(j.calc_image, calc_image_);
  img_opn_ = img_opn;
  slid_diag_ = slid_diag;
  for (const auto& [id, d] : kit::state().dialogs) dialogs_.insert(id);
  for (const auto& [id, w] : kit::state().windows) windows_.insert(id);
}

bool job_checkpoint::restore() {
  // What the handler opened and left open: its own loop is gone.
  std::vector<int32_t> dialogs, windows;
  for (const auto& [id, d] : kit::state().dialogs)
    if (!dialogs_.count(id)) dialogs.push_back(id);
  for (const auto& [id, w] : kit::state().windows)
    if (id != kit::main_window && !windows_.count(id)) windows.push_back(id);
  for (int32_t id : dialogs) {
    quietly([&] {
      switch (id) {
        case dlg_orient: close_orient(); break;
        case dlg_stereo_projection: close_stereo(); break;
        case dlg_info: close_info_current_image(); break;
        case dlg_rt_zoom:
          if (rt_diag) dlog_rt_zoom();
          break;
        default: break;
      }
      if (kit::state().dialogs.count(id)) {
        kit::WDialogSelect(id);
        kit::WDialogHide();
        kit::WDialogUnload(id);
      }
    });
  }
  for (int32_t id : windows) quietly([&] { kit::WindowCloseChild(id); });

  job_state& j = job();
  static_cast<job_record&>(j) = std::move(record_);
  const bool stack_kept = j.data2d.generation() == data2d_.generation &&
                          j.mask2d.generation() == mask2d_.generation &&
                          j.data2dsmall.generation() == data2dsmall_.generation;
  remake(j.background2d, background2d_);
  remake(j.vref_mask, vref_mask_);
  remake(j.hkl_mask, hkl_mask_);
  remake(j.calc_image, calc_image_);
  slid_diag = slid_diag_;
  if (stack_kept)
    img_opn = img_opn_;
  else
    quietly(close_images);
  // A drag or a cut the handler began has no end now.
  zoomear = moveear = peakear = false;
  return stack_kept;
}

std::string action_name(int32_t kind, int32_t window, int32_t value1) {
  switch (kind) {
    case kit::msg_command: return "The command \"" + command_title(value1) + "\"";
    case kit::msg_key_down: return "The key pressed";
    case kit::msg_push_button:
      return window == kit::main_window ? "The button" : "The button of " + dialog_title(window);
    case kit::msg_field_changed:
      return window == kit::main_window ? "The change" : "The change in " + dialog_title(window);
    case kit::msg_mouse_down:
    case kit::msg_mouse_up:
    case kit::msg_mouse_move:
      return window == kit::main_window ? "The mouse action" : "The mouse action in " + dialog_title(window);
    default: return "Redrawing the window";
  }
}

bool run_guarded(int32_t kind, int32_t window, int32_t value1, bool keep_job, const std::function<void()>& handler) {
  std::unique_ptr<job_checkpoint> before;
  bool no_copy = false;
  if (keep_job) {
    try {
      before = std::make_unique<job_checkpoint>();
    } catch (const std::bad_alloc&) {
      // Without the memory for a copy the command still runs; should it fail
      // the message says that nothing could be put back.
      no_copy = true;
    }
  }
  std::exception_ptr failure;
  try {
    handler();
    return true;
  } catch (const kit::backend_failure&) {
    throw;  // the session ends: no command failed
  } catch (...) {
    failure = std::current_exception();
  }
  const std::string what = action_name(kind, window, value1) + " failed: " + reason(failure) + ".";
  std::string after;
  if (before) {
    after = before->restore() ? "The job is as it was before."
                              : "The job is as it was before, but its images could not be kept: open them again.";
    before.reset();
  } else if (no_copy) {
    after = "There was no memory to keep a copy of the job: what the command changed may be incomplete.";
  } else {
    after = "What it changed may be incomplete.";
  }
  quietly([] {
    stopworking();
    setcursor();
    check_grayed();
    main_win();
    putpaint();
  });
  std::printf(" => %s %s\n", what.c_str(), after.c_str());
  std::fflush(stdout);
  kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, what + '\r' + after, "Error Message");
  return false;
}

}  // namespace tessaryne
