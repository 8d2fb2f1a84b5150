// tests/app/main/textures_xvfb_test.cpp: a job of three images opened from
// the File menu on the desktop backend, through the X server as a person
// does it, then Next, Next, Previous and Show all Images (Backward) chosen
// from the Image Tools menu: after each, the drawing area shows the image
// asked for with the texture a build at that moment makes (the opening
// builds only the texture of the image it shows, the others are built when
// first shown), and the pictures are kept for a person to look at.
#include "tests/app/main/desktop_script.hpp"  // first: GoogleTest before the X headers and their macros
#include <Xm/MessageB.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "images/series/hbinary_images.hpp"
#include "kit/codes.hpp"
#include "kit/input.hpp"
#include "kit/motif/testing.hpp"
#include "kit/os.hpp"
#include "kit/windows.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "view/main_window.hpp"

namespace {

using namespace desktop_test;

constexpr int32_t rows = 250, cols = 500, images = 3;

// Three images on a small cylinder, each a ramp of its own across the
// detector with a bright band at a place of its own, and their job.
void write_job(const std::filesystem::path& dir) {
  const tessaryne::laue_diffractometer_type d = small_job::write_detector(dir, rows, cols);
  std::ofstream job(dir / "three.kxl");
  job << "Title three images\nCell 5.5 7.7 5.4 90 90 90\nSpgr P n m a\nINSTRM detector.inf\nORIENT 70 300 150\n"
      << "IMAGE_DIRECTORY " << dir.string() << "\nIMAGE_FILES " << images << "\n";
  for (int32_t k = 1; k <= images; ++k) {
    std::vector<int32_t> img(static_cast<std::size_t>(rows) * cols);
    for (int32_t c = 0; c < cols; ++c)
      for (int32_t r = 0; r < rows; ++r) {
        const bool band = c / 50 == 3 * k;
        img[static_cast<std::size_t>(c) * rows + static_cast<std::size_t>(r)] = (band ? 4000 : 100 * k) + 3 * r + c;
      }
    tessaryne::header_type hdr;
    bool ok = false;
    tessaryne::make_laue_header(d, {20.0f * static_cast<float>(k), 0.0f, 0.0f, 0.0f}, {}, hdr, ok);
    const std::string name = "three_" + std::to_string(k) + ".hbin";
    tessaryne::write_laue_hbin_file((dir / name).string(), hdr, img, ok);
    job << name << "\n";
  }
}

// What the drawing area shows, rows from the top.
std::vector<uint32_t> drawn() {
  kit::raster r;
  if (!mt::capture(mt::canvas(0), r)) return {};
  std::vector<uint32_t> p(r.pixels.size());
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = r.pixels[i] & 0xFFFFFFu;
  return p;
}

// The steps that check, once `road` has shown `image`: the image shown is
// that one, and what the drawing area shows is what its texture built
// afresh now shows; the picture is kept. Each road's picture differs from
// the one before it.
void check_shown(std::vector<step>& steps, const std::string& road, int32_t image, const char* picture,
                 std::shared_ptr<std::vector<uint32_t>> last, std::string& why) {
  steps.push_back({road + ": its picture",
                   [=, &why] {
                     mt::settle();
                     save_screenshot(mt::window_shell(0), picture);
                     const std::vector<uint32_t> shown = drawn();
                     if (tessaryne::img_n != image || tessaryne::currentimage != image) {
                       why += road + " shows image " + std::to_string(tessaryne::currentimage) + ", image " +
                              std::to_string(tessaryne::img_n) + " chosen, " + std::to_string(image) + " asked. ";
                       return;
                     }
                     tessaryne::imageflags(image) = false;
                     tessaryne::putpaint();
                     mt::settle();
                     if (shown.empty() || shown != drawn())
                       why += road + ": the drawing area showed another texture than image " + std::to_string(image) +
                              "'s own. ";
                     if (shown == *last) why += road + " left the picture as it was. ";
                     *last = shown;
                   },
                   nullptr});
}

TEST(DesktopTextures, EveryImageChosenFromTheMenuShowsItsOwnTexture) {
  const desktop_folder folder("desktop_textures");
  const std::filesystem::path& dir = folder.path();

  if (const std::string cannot = start_on_the_desktop(); !cannot.empty()) GTEST_SKIP() << cannot;
  write_job(dir);
  kit::IOsRegistryPut(tessaryne::settings_key, (dir / "three.kxl").string(), "LastOpenedFile1", kit::reg_text);
  tessaryne::setting(tessaryne::set_sleep_time_img_play).int_value = 0;

  std::string why;
  auto last = std::make_shared<std::vector<uint32_t>>();
  auto built_at_opening = std::make_shared<int32_t>(-1);
  std::vector<step> steps;
  steps.push_back({"the main window", nullptr, [] { return on_screen(mt::canvas(0)); }});
  steps.push_back({"open the File menu", [] { click(mt::menu_item(0, 40111)); },
                   [] { return on_screen(mt::menu_item(0, tessaryne::cmd_recent_first)); }});
  steps.push_back({"choose the job in the File menu", [] { click(mt::menu_item(0, tessaryne::cmd_recent_first)); },
                   [] { return tessaryne::img_opn && tessaryne::n_img == images && on_screen(mt::canvas(0)); },
                   20.0});
  steps.push_back({"the textures built by the opening",
                   [built_at_opening] {
                     *built_at_opening = 0;
                     for (int32_t k = 1; k <= tessaryne::imageflags.size(); ++k)
                       *built_at_opening += tessaryne::imageflags(k) ? 1 : 0;
                   },
                   nullptr});
  check_shown(steps, "the opening", 1, "textures_opened.png", last, why);
  choose(steps, "the next image", {40005}, 40044, [] { return tessaryne::img_n == 2; });
  check_shown(steps, "Next", 2, "textures_next.png", last, why);
  choose(steps, "the next image again", {40005}, 40044, [] { return tessaryne::img_n == 3; });
  check_shown(steps, "Next again", 3, "textures_next_again.png", last, why);
  choose(steps, "the previous image", {40005}, 40065, [] { return tessaryne::img_n == 2; });
  check_shown(steps, "Previous", 2, "textures_previous.png", last, why);
  choose(steps, "all images backward", {40005}, 40109, [] { return tessaryne::img_n == 1; });
  check_shown(steps, "Show all images (Backward)", 1, "textures_backward.png", last, why);

  steps.push_back({"ask to quit", [] { kit::user_close_window(0); }, [] { return message_box() != nullptr; }});
  steps.push_back({"answer Yes", [] { click(XmMessageBoxGetChild(message_box(), XmDIALOG_OK_BUTTON)); }, nullptr});

  script(std::move(steps), why).run_program();
  EXPECT_TRUE(why.empty()) << why;
  EXPECT_EQ(*built_at_opening, 1) << "the opening builds the texture of the image it shows alone";
}

}  // namespace
