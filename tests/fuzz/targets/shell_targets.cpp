// The shell's XML reader, which the update check feeds, and the opening of
// a job through the File menu.
#include <cstdlib>
#include <filesystem>
#include <vector>
#include "app/commands/app_commands.hpp"
#include "app/resources/resources.hpp"
#include "app/state/global_parameters.hpp"
#include "app/xmlparse.hpp"
#include "kit/codes.hpp"
#include "kit/headless/harness.hpp"
#include "kit/windows.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "tests/fuzz/targets/fuzz_targets.hpp"

namespace tessaryne::fuzz {

namespace {

// ---- XML: every tag of the file through the reader, with the capacities
// the update check gives it.
std::string run_xml(std::span<const uint8_t> bytes) {
  const std::string path = scratch(bytes, ".xml");
  xml_file_type xml;
  xml_open(xml, path, true);
  std::vector<xml_attrib> attribs(20);
  std::vector<std::string> data(100);
  bool failed = false;
  // Each call consumes at least one byte of the file or ends the walk: a
  // reader that gives more tags than the file has bytes does not advance.
  for (std::size_t calls = 0;; ++calls) {
    if (calls > bytes.size() + 1) std::abort();
    std::string tag;
    bool end_tag = false;
    int32_t n_attribs = 0, n_data = 0;
    xml_get(xml, tag, end_tag, attribs, n_attribs, data, n_data, {.tag = 80, .attrib = 80, .data = 80});
    if (xml_error(xml)) failed = true;
    if (failed || !xml_ok(xml)) break;
  }
  if (xml.file_unit >= 0) xml_close(xml);
  return outcome(failed, "xml error");
}

// ---- a job opened as File > Open opens it: the chooser answers with the
// job file (the first file of the input), the command goes through the
// message loop, and the job's instrument, images and peak files are
// further files of the input, named as the job names them. The outcome is
// what the boxes told the user.
std::string run_jobopen(std::span<const uint8_t> bytes) {
  const std::string dir = scratch_files(bytes, "job.kxl");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);  // the job's log and relative names land here
  std::string told;
  {
    kit::headless::harness h;
    register_resources();
    kit::WInitialise();
    kit::WindowOpen({.flags = 39, .width = 1000, .height = 500, .menu = 30001, .toolbar = 30102,
                     .title = "Tessaryne"});
    h.answer_file(dir + "/job.kxl");
    itype = kit::msg_command;
    message = {};
    message.value1 = cmd_open;
    bool quit = false;
    try {
      loopmessage(quit);
    } catch (const kit::headless::script_dry&) {
      // A dialog waited for the user: the opening itself is over.
    }
    for (const kit::common_dialog_record& r : kit::headless::harness::common_dialogs())
      if (r.what == "message box") told += (told.empty() ? "" : " | ") + r.text;
    // What is in force must be what the arrays are sized for.
    if (img_opn && (!data2d.allocated() || data2d.nrow() != nrow || data2d.ncol() != ncol || data2d.nimg() != n_img))
      std::abort();
    if (mask2d.allocated() && (mask2d.nrow() != nrow || mask2d.ncol() != ncol)) std::abort();
    if (instrm_loaded && !(lauediff.np_h >= 2 && lauediff.np_v >= 2 &&
                           int64_t{lauediff.np_h} * lauediff.np_v <= max_detector_pixels))
      std::abort();
    kit::WindowClose();
  }
  // The log stays connected to the job until the next one; here the next
  // one is another folder's.
  vorx::close_unit(i_sf);
  std::filesystem::current_path(before);
  return outcome(!told.empty(), told);
}

constexpr fuzz_target targets[] = {{"xml", run_xml}, {"jobopen", run_jobopen}};

}  // namespace

std::span<const fuzz_target> shell_fuzz_targets() { return targets; }

}  // namespace tessaryne::fuzz
