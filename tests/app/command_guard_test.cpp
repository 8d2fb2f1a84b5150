// tests/app/command_guard_test.cpp: the undo of a failed command and what
// keeping it costs. A command that changes the job's large lists (the
// generated and simulated reflections, each image's visible reflections
// and peaks, the intensity factors, the excluded-pixel mask) in every way
// and then fails leaves each as it was, the very records it held; a message
// that changes nothing copies none of them, and one that changes a list
// copies that list alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "app/commands/command_guard.hpp"
#include "app/state/global_parameters.hpp"
#include "kit/codes.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "peaks/excluded_regions.hpp"
#include "shell_fixture.hpp"
#include "vorx/cell/crystal_metrics.hpp"

namespace {

using namespace tessaryne;
using shell_test::shell;

constexpr int32_t dlg_orient = 106;

// What a list of reflections holds, record by record.
using record_seen = std::tuple<int32_t, int32_t, float, float, float, float, float, float, float>;
std::vector<record_seen> seen(const laue_ref_list_type& l) {
  std::vector<record_seen> out;
  for (const laue_ref_type& r : l.reflections)
    out.emplace_back(r.status, r.domain, r.indices[0], r.indices[1], r.indices[2], r.x, r.z, r.int_calc, r.int_obs);
  out.emplace_back(l.count, 0, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f);
  return out;
}

// The large lists of the job: their contents and where their records lie
// (the peaks are few, and copied whole).
struct lists_seen {
  std::vector<record_seen> ref_lst, vref_1, vref_2;
  std::vector<vorx::reflection_type> hkl;
  int32_t nref = 0;
  std::vector<float> lambda3, lorentz;
  std::vector<std::pair<float, float>> peaks_1;
  std::vector<uint8_t> excluded;
  std::vector<const void*> where;
  static lists_seen now() {
    const job_state& js = job();
    lists_seen s{seen(js.ref_lst), seen(js.vref_list(1)), seen(js.vref_list(2)),
                 {js.hkl.ref.begin(), js.hkl.ref.end()}, js.hkl.nref,
                 {js.icorr.lambda3.begin(), js.icorr.lambda3.end()}, {js.icorr.lorentz.begin(), js.icorr.lorentz.end()},
                 {}, {js.mask_excl.v.begin(), js.mask_excl.v.end()}, {}};
    for (const peak_type& p : js.peak_list(1).peak) s.peaks_1.emplace_back(p.pos[0], p.intensity);
    s.where = {js.ref_lst.reflections.data(), js.vref_list(1).reflections.data(), js.vref_list(2).reflections.data(),
               js.hkl.ref.data(), js.icorr.lambda3.data(), js.mask_excl.v.data()};
    return s;
  }
  bool same_contents(const lists_seen& o) const {
    return ref_lst == o.ref_lst && vref_1 == o.vref_1 && vref_2 == o.vref_2 && hkl == o.hkl && nref == o.nref &&
           lambda3 == o.lambda3 && lorentz == o.lorentz && peaks_1 == o.peaks_1 && excluded == o.excluded;
  }
};

// A job of two images in memory: an orthorhombic crystal oriented, its
// reflections generated and the visible ones of each image computed, a few
// peaks on each image, the mask of a detector with a region left out.
class command_guard : public shell {
 protected:
  void SetUp() override {
    shell::SetUp();
    open_window();
    job_state& js = job();
    vorx::set_crystal_cell(vorx::vec3f{{5.5f, 7.7f, 5.4f}}, vorx::vec3f{{90.0f, 90.0f, 90.0f}}, js.cell);
    vorx::set_spacegroup("P n m a", js.spg);
    js.cell_loaded = true;
    init_laue_instrm(js.lauediff);
    js.lauediff.np_h = 400;
    js.lauediff.np_v = 200;
    js.lauediff.xo = 200.0f;
    js.lauediff.zo = 100.0f;
    js.lauediff.lambda_min = 0.8f;
    js.lauediff.lambda_max = 3.5f;
    js.lauediff.d_min = 0.9f;
    js.instrm_loaded = true;
    js.struc_fact_new = true;
    reflection_generation(js, false);
    for (auto& r : js.hkl.ref) r.f_calc = 1.0f;
    js.n_img = 2;
    js.nrow = 200;
    js.ncol = 400;
    ASSERT_TRUE(js.data2d.allocate(200, 400, 2));
    js.img_spdl.allocate(2, 0.0f);
    js.img_phi_ang.allocate(2, 0.0f);
    js.img_chi_ang.allocate(2, 0.0f);
    js.img_gam_ang.allocate(2, 0.0f);
    js.mod_ldiff.allocate(2, js.lauediff);
    js.peak_list.allocate(2);
    js.vref_list.allocate(2);
    js.vref_list_set.allocate(2, false);
    js.img_spdl(2) = 30.0f;
    orientation_update u;
    u.u_angles = tessaryne::u_angles{vorx::vec3f{{70.0f, 300.0f, 150.0f}}};
    update_orientation(js, u);
    for (int32_t k = 1; k <= 2; ++k) {
      peak_list_type& p = js.peak_list(k);
      p.n = 3;
      p.peak = {peak_type{}, peak_type{}, peak_type{}};
      for (int32_t i = 0; i < 3; ++i) p.peak[static_cast<std::size_t>(i)].pos = {10.0f * (i + k), 20.0f};
      visible_reflections_of(js, k);
    }
    js.exclr = excluded_regions_type{};
    js.exclr.nrect = 1;
    js.exclr.rect.push_back({1, 1, 20, 40});
    set_mask_excl(js.exclr, std::as_const(js.data2d).plane(1), js.mask_excl);
    js.img_n = 1;
    ASSERT_GT(js.vref_list(1).count, 10);
    ASSERT_GT(js.vref_list(2).count, 10);
  }
};

TEST_F(command_guard, AFailedCommandPutsBackEveryListAsItWas) {
  job_state& js = job();
  const lists_seen before = lists_seen::now();
  const float d_min = js.lauediff.d_min;
  testing::internal::CaptureStdout();
  const bool ended = run_guarded(kit::msg_push_button, dlg_orient, 1, true, [&] {
    job_state& j = job();
    // Written in place, grown, cut, replaced and made anew.
    j.ref_lst.reflection(1).int_obs = 77.0f;
    j.ref_lst.reflections.resize(3);
    j.ref_lst.count = 3;
    j.vref_list(1).reflection(2).x = -5.0f;
    j.vref_list(1).reflections.push_back(laue_ref_type{});
    j.vref_list(2) = laue_ref_list_type{};
    j.hkl.reflection(1).f_calc = 9.0f;
    j.icorr.lorentz[0] = 0.0f;
    j.peak_list(1).peak[1].intensity = 5.0f;
    j.peak_list(1).peak.pop_back();
    j.mask_excl.v[0] = 0;
    j.mask_excl.v[static_cast<std::size_t>(60 * 200)] = 1;
    j.lauediff.d_min = 1.5f;
    j.struc_fact_new = true;
    reflection_generation(j, false);
    j.img_spdl(1) = 45.0f;
    visible_reflections_of(j, 1);
    throw std::runtime_error("the disk is full");
  });
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ended);
  ASSERT_FALSE(boxes().empty());
  EXPECT_EQ(boxes().back().text,
            "The button of \"Orienting Angles\" failed: the disk is full.\rThe job is as it was before.");
  const lists_seen after = lists_seen::now();
  EXPECT_TRUE(after.same_contents(before));
  EXPECT_EQ(after.where, before.where) << "the records the job held are back, not copies of them";
  EXPECT_EQ(js.lauediff.d_min, d_min);
  EXPECT_EQ(js.img_spdl(1), 0.0f);
  EXPECT_FALSE(js.struc_fact_new);
  EXPECT_FALSE(js.ref_lst.reflections.shared()) << "the copy of the job is gone";
}

// A key the window ignores, a change of a field without a handler and a
// pointer move over a dialog copy no list; a command that writes one
// record of a list copies that list and keeps its change, the others
// untouched.
TEST_F(command_guard, OnlyWhatACommandChangesIsCopied) {
  const lists_seen before = lists_seen::now();
  struct quiet {
    const char* what;
    int32_t kind, win, value1, value2;
  };
  const quiet messages[] = {
      {"a key the window ignores", kit::msg_key_down, kit::main_window, 'z', 0},
      {"a field without a handler", kit::msg_field_changed, dlg_orient, 0, 1},
      {"a pointer move over a dialog", kit::msg_mouse_move, dlg_orient, 0, 0},
  };
  for (const quiet& m : messages) {
    SCOPED_TRACE(m.what);
    shell_test::send(m.kind, m.win, m.value1, m.value2);
    const lists_seen after = lists_seen::now();
    EXPECT_TRUE(after.same_contents(before));
    EXPECT_EQ(after.where, before.where);
  }

  EXPECT_TRUE(run_guarded(kit::msg_push_button, dlg_orient, 1, true,
                          [] { job().vref_list(2).reflection(1).int_obs = 12.0f; }));
  const lists_seen after = lists_seen::now();
  EXPECT_EQ(job().vref_list(2).reflection(1).int_obs, 12.0f);
  EXPECT_NE(after.where[2], before.where[2]) << "the list written to is the command's own copy";
  std::vector<const void*> others = after.where, others_before = before.where;
  others.erase(others.begin() + 2);
  others_before.erase(others_before.begin() + 2);
  EXPECT_EQ(others, others_before);
  EXPECT_EQ(after.ref_lst, before.ref_lst);
  EXPECT_EQ(after.vref_1, before.vref_1);
  EXPECT_FALSE(job().vref_list(2).reflections.shared());
}

}  // namespace
