// The reflections a white beam can excite: generated once per crystal and
// resolution with their nuclear structure factors, the simulated list sized
// for the wavelength band, and the stars of the propagation vectors that
// give the satellites.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "laue/simulation/laue_pattern.hpp"
#include "vorx/reflections/propagation_vectors.hpp"
#include "vorx/structure_factors/structure_factors.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

void say(std::string_view line) { vorx::put_line(std::nullopt, line); }

int32_t clamp_count(int64_t n) {
  return static_cast<int32_t>(std::clamp<int64_t>(n, 0, std::numeric_limits<int32_t>::max()));
}

// I6 as the listing gives it, widened for a count that does not fit.
std::string count_field(int64_t n) {
  const std::string digits = std::to_string(n);
  return digits.size() >= 6 ? digits : std::string(6 - digits.size(), ' ') + digits;
}

// Room prepared in ref_lst before the first simulation: the visible list
// grows past it when more reflections qualify, so an estimate swollen by
// the stars and the twin domains does not take its memory up front.
constexpr int64_t max_prepared_reflections = 1'000'000;

// Bragg's law, lambda = 2 d sin(theta) <= 2 d, excites no reflection with
// d below half the shortest wavelength: sin(theta)/lambda = 1 / (2 d) stays
// below 1 / lambda. A monochromatic spot is taken off the sphere by the
// mosaic spread and the divergence, and lambda_c may stand below the band,
// so the bound is the shortest of the three wavelengths with 5 % to spare
// (a spread of several degrees). Infinite without a wavelength.
float band_stl_limit(const laue_diffractometer_type& d) {
  float shortest = std::numeric_limits<float>::infinity();
  for (float l : {d.lambda_min, d.lambda_max, d.lambda_c})
    if (l > 0.0f && std::isfinite(l)) shortest = std::min(shortest, l);
  return 1.05f / shortest;
}

// A generation that made nothing leaves nothing of the last one: no
// reflections, no room for visible ones, and the reason in
// generation_refused, which the job's notes and the visible-list stages give.
// About how many reflections the sphere up to sin(theta)/lambda smax holds
// for a cell of this volume: its volume (4/3) pi (2 smax)^3 over that of a
// reciprocal cell, with the margin the generation's estimate takes. In
// double and unbounded, so that a sphere beyond the integers is not given
// the largest integer as its count; the exponent form beyond a billion.
std::string sphere_count_text(float smax, float volume) {
  const double s = static_cast<double>(smax);
  const double n = 8.0 * s * s * s * 1.05 * 4.0 * vorx::pi * static_cast<double>(volume) / 3.0;
  if (!std::isfinite(n)) return "infinitely many";
  if (n < 1.0e9) return std::to_string(static_cast<int64_t>(n));
  char text[32];
  std::snprintf(text, sizeof text, "%.1E", n);
  return text;
}

stage_outcome refuse(pattern_record& pattern, laue_ref_list_type& ref_lst, stage_outcome outcome) {
  pattern.hkl = generated_reflection_list{};
  pattern.maxnumref = 0;
  allocate_laue_ref_list(ref_lst, 0);
  pattern.ref_capacity = 0;
  pattern.generation_refused = outcome.message;
  return outcome;
}

// The sphere of reflections up to the instrument's resolution with their
// nuclear structure factors (the listing on i_sf), into the pattern's hkl.
// Says on the console only with verbose; a refusal is in the outcome.
stage_outcome generate_sphere(const crystal_record& crystal, const instrument_record& instrument,
                              pattern_record& pattern, laue_ref_list_type& ref_lst, std::optional<int32_t> i_sf,
                              bool verbose) {
  pattern.generation_refused.clear();
  pattern.ord = vorx::vec3i{{3, 2, 1}};
  const float d_min = instrument.lauediff.d_min;
  pattern.stlmax = d_min > 0.0f ? 1.0f / (2.0f * d_min) : std::numeric_limits<float>::infinity();
  const float band = band_stl_limit(instrument.lauediff);
  if (!(pattern.stlmax <= band)) {
    // A resolution finer than the band can reach (or none at all) would
    // generate reflections no wavelength excites.
    pattern.stlmax = band;
    if (verbose)
      say(vorx::fmt("(a,f8.4)", {"=> No wavelength of the band reaches d below lambda_min/2: sin(theta)/lambda up to ",
                                 pattern.stlmax}));
  }
  if (!std::isfinite(pattern.stlmax) || pattern.stlmax <= 0.0f) {
    // Without a resolution the sphere of reflections has no end.
    return refuse(pattern, ref_lst,
                  stage_outcome::missing("The instrument gives neither a resolution nor a wavelength band: no "
                                         "reflections were generated"));
  }
  const vorx::space_group_type& spg = crystal.spg;
  const int64_t estimate = int64_t{std::max(spg.centre_flag, 1)} * spg.reduced_op_count *
                           vorx::get_maxnumref(pattern.stlmax, crystal.cell.volume, std::nullopt, spg.multiplicity);
  pattern.maxnumref = clamp_count(estimate);
  if (verbose) say(vorx::fmt("(a,i8,a,f8.4)", {"=> MaxNumRef:", pattern.maxnumref, " stlmax: ", pattern.stlmax}));
  // The estimate is only printed: the generator counts the shell itself and
  // refuses it, with its true size, only when it holds more than the limit.
  // Generated aside and handed over whole: the job's list shares its records
  // with the job's copies.
  vorx::reflection_list_type made;
  int32_t count = 0;
  vorx::hkl_gen_sxtal_list(crystal.cell, spg, 0.0f, pattern.stlmax, count, made,
                           {.ord = pattern.ord, .hlim = std::nullopt});
  if (vorx::err_refl) {
    // Refused, not cut short: a list missing part of the sphere would
    // simulate a pattern with holes and say nothing of them.
    // Four decimals as the listing gives them, in the exponent form where
    // those would not fit: a box of asterisks says nothing.
    const char* stl_form = pattern.stlmax < 999.99995f ? "(f8.4)" : "(1pe12.4)";
    const std::string up_to = "up to sin(theta)/lambda " +
                              std::string(vorx::trim_both(vorx::fmt(stl_form, {pattern.stlmax}))) + " for this cell";
    // Counted, unless the box of indices to search was itself beyond the
    // generator's reach (a billion candidates): then the volume of the
    // sphere tells about how many there are.
    const std::string counted = count > vorx::max_sphere_reflections
                                    ? std::to_string(count) + " reflections " + up_to
                                    : "About " + sphere_count_text(pattern.stlmax, crystal.cell.volume) +
                                          " reflections " + up_to + ", too many to count";
    const std::string why =
        counted + "; at most " + std::to_string(vorx::max_sphere_reflections) + " are generated";
    return refuse(pattern, ref_lst,
                  stage_outcome::failure(why + ": give a larger RESOL or shortest wavelength in the instrument file"));
  }
  pattern.maxnumref = count;
  if (verbose) say("=> Generated " + count_field(made.nref) + " reflections");
  if (crystal.a.natoms >= 1) {
    // One evaluation, which nothing later reads the tables of: evaluated
    // by blocks, whose tables stay small where those of a large list
    // would hold several times the list's own memory.
    vorx::structure_factor_tables tables;
    vorx::structure_factors_in_blocks(tables, crystal.a, spg, made, "NUC", std::nullopt, i_sf);
  }
  pattern.hkl = std::move(made);
  if (crystal.a.natoms >= 1) {
    // The listing goes to the job's log; with no log open its lines would
    // go nowhere. Of a large cell it is millions of lines (200 MB), most of
    // the opening's time: written behind, from the records as generated
    // (held: a change to the job's list copies them first), while the
    // window answers.
    if (i_sf && (*i_sf == vorx::stdout_unit || vorx::unit_is_open(*i_sf)))
      vorx::write_structure_factors_behind(*i_sf, pattern.hkl.ref.held(), pattern.hkl.nref, "NUC");
    if (verbose)
      say(vorx::fmt("(a,f8.4,a)", {"=> Structure factors calculated and written up to a resolution of: ",
                                   instrument.lauediff.d_min, " Angstroms"}));
  }
  return {};
}

// The room of the visible list for the band, the stars and the twin domains.
void size_visible_list(const crystal_record& crystal, const instrument_record& instrument, pattern_record& pattern,
                       laue_ref_list_type& ref_lst, bool verbose) {
  const int32_t nref = pattern.hkl.nref;
  const float lmin = instrument.lauediff.lambda_min, lmax = instrument.lauediff.lambda_max;
  int64_t n = 0;
  if (std::fabs(lmin - lmax) < 1.0e-4f) {
    n = nref / std::max(crystal.spg.multiplicity, 1);
  } else {
    const float cubes = 1.0f / (lmin * lmin * lmin) - 1.0f / (lmax * lmax * lmax);
    const double shell = static_cast<double>(crystal.cell.volume) * 8.377580659244133 * static_cast<double>(cubes);
    n = std::isfinite(shell) ? std::min<int64_t>(nref, static_cast<int64_t>(std::clamp(shell, 0.0, 2.0e9))) : nref;
  }
  if (verbose) {
    say(vorx::fmt("(a,3f10.4)", {"=> Lambda min, max, d_min: ", lmin, lmax, instrument.lauediff.d_min}));
    say(vorx::fmt("(a,i7)", {"=> Estimated maximum number of stimulated reflections: ", clamp_count(n)}));
  }
  if (crystal.kvec_given) {
    int64_t arms = 0;
    for (int32_t j = 0; j < std::clamp(crystal.nkvec, 0, static_cast<int32_t>(crystal.g_k.size())); ++j)
      arms += crystal.g_k[static_cast<std::size_t>(j)].num_arms;
    n *= arms + 1;
    if (verbose)
      say(vorx::fmt("(a,i7)", {"=> Maximum number of stimulated reflections, including k-vectors: ", clamp_count(n)}));
  }
  if (crystal.tw.n_domains > 1) {
    n *= crystal.tw.n_domains;
    if (verbose)
      say(vorx::fmt("(a,i7)", {"=> Total maximum number of stimulated reflections, due to twinning: ", clamp_count(n)}));
  }
  pattern.ref_capacity = clamp_count(std::min(n, max_prepared_reflections));
  // Room, not records: until a simulation stores its spots the list holds
  // none (zeroed records would read as spots on the detector at its
  // centre, and filling a million of them was a third of a large job's
  // opening).
  reserve_laue_ref_list(ref_lst, pattern.ref_capacity);
}

// The generation proper, once the crystal and the instrument are known.
void generate(job_state& js, bool verbose) {
  if (js.struc_fact_new) {
    const stage_outcome made = generate_sphere(js, js, js, js.ref_lst, js.i_sf, verbose);
    if (!made.ok()) {
      // Said whether verbose or not, and kept in the job's log: the job's
      // notes and the visible-list stages give generation_refused too.
      for (const std::string& line : {"=> " + js.generation_refused, std::string("=> HKLs have NOT been generated")}) {
        say(line);
        if (js.i_sf != vorx::stdout_unit && vorx::unit_is_open(js.i_sf)) vorx::put_line(js.i_sf, line);
      }
      return;
    }
    if (js.a.natoms >= 1) js.atoms_given = true;
    js.struc_fact_new = false;
  }
  size_visible_list(js, js, js, js.ref_lst, verbose);
  js.bl = js.cell.BL_M;
  js.bl_inv = js.cell.BL_Minv;
  if (verbose) {
    say("        Busing-Levy                       Orth_Cr_cel");
    for (int i = 0; i < 3; ++i)
      say(vorx::fmt("(3f10.5,4x,3f10.5)", {js.bl(i, 0), js.bl(i, 1), js.bl(i, 2), js.cell.Orth_Cr_cel(i, 0),
                                           js.cell.Orth_Cr_cel(i, 1), js.cell.Orth_Cr_cel(i, 2)}));
    say("=> HKLs have been generated");
  }
}

}  // namespace

void read_instrument(job_state& js, bool* size_changed, bool read_excluded) {
  const bool loaded_before = js.instrm_loaded;
  const int32_t old_h = loaded_before ? js.lauediff.np_h : 0, old_v = loaded_before ? js.lauediff.np_v : 0;
  if (size_changed) *size_changed = true;
  // Read aside: a file that is refused leaves the instrument and the
  // regions in force as they were, not the half of it read before the
  // faulty line.
  laue_diffractometer_type read;
  excluded_regions_type regions;
  // A keyword the file gives twice is said with the job's notes.
  read_laue_instrm(js.instrm_file, read,
                   {.unit = std::nullopt, .regions = read_excluded ? &regions : nullptr, .notes = &js.job_notes});
  if (error_laue_mod) {
    js.instrm_loaded = false;
    say("     Mess: " + std::string(vorx::trim_right(error_mess_laue_mod)));
    return;
  }
  js.lauediff = std::move(read);
  if (read_excluded) js.exclr = std::move(regions);
  js.instrm_loaded = true;
  if (size_changed && loaded_before && js.lauediff.np_h == old_h && js.lauediff.np_v == old_v) *size_changed = false;
  // A file without a WAV_LIMITS line leaves no central wavelength: the
  // spread is then taken about the middle of the band, not divided by 0.
  const float centre = js.lauediff.lambda_c > 0.0f ? js.lauediff.lambda_c
                                                   : 0.5f * (js.lauediff.lambda_min + js.lauediff.lambda_max);
  const float spread = (js.lauediff.lambda_max - js.lauediff.lambda_min) / centre;
  js.monochromatic = spread < 0.02f;
  if (js.cell_loaded)
    generate(js, true);
  else
    say("=> HKLs have NOT been generated");
  if (js.monochromatic) {
    say(vorx::fmt("(a,f7.2,a)", {"=> The wavelength spread is less than 2%: ", 100.0f * spread, "%"}));
    say("   The beam is (quasi) monochromatic ");
  } else {
    say(vorx::fmt("(a,f7.2,a)", {"=> The wavelength spread is: ", 100.0f * spread, "%"}));
  }
}

void reflection_generation(job_state& js, bool verbose) {
  if (!js.instrm_loaded || !js.cell_loaded) {
    if (verbose) say("=> HKLs have NOT been generated");
    return;
  }
  generate(js, verbose);
}

generation_result generate_reflections(const crystal_record& crystal, const instrument_record& instrument,
                                       pattern_record& pattern, laue_ref_list_type& ref_lst,
                                       std::optional<int32_t> log_unit) {
  generation_result r;
  if (!(crystal.cell.volume > 0.0f) || crystal.spg.multiplicity < 1) {
    r.outcome = stage_outcome::missing("No crystal: a cell and a space group are needed to generate reflections");
    return r;
  }
  if (!(instrument.lauediff.lambda_max > 0.0f) || !(instrument.lauediff.d_min > 0.0f)) {
    r.outcome = stage_outcome::missing("No instrument: a wavelength band and a resolution are needed to generate "
                                       "reflections");
    return r;
  }
  r.outcome = generate_sphere(crystal, instrument, pattern, ref_lst, log_unit, false);
  if (!r.outcome.ok()) return r;
  size_visible_list(crystal, instrument, pattern, ref_lst, false);
  r.reflections = pattern.hkl.nref;
  r.structure_factors = crystal.a.natoms >= 1;
  if (r.reflections == 0)
    r.outcome = stage_outcome::failure("No reflection lies within the resolution");
  else if (!r.structure_factors)
    r.outcome.message = "No atoms: the spots are placed, their structure factors are not known (all 0)";
  return r;
}

void reduce_star(job_state& js, int32_t ik, std::optional<int32_t> log_unit) {
  if (ik < 1 || ik > static_cast<int32_t>(js.g_k.size())) return;
  const vorx::vec3f& k = js.kvec[static_cast<std::size_t>(ik - 1)];
  vorx::group_k_type& gk = js.g_k[static_cast<std::size_t>(ik - 1)];
  const bool all = js.multik[static_cast<std::size_t>(ik - 1)];
  std::string_view mess;
  if (gk.k_eqv_minus_k) {
    if (all) {
      mess = "=> All arms of the star will be considered for satellite generation";
    } else {
      gk.num_arms = 1;
      mess = "=> Only 1 arm of the star will be considered for satellite generation";
    }
  } else if (!all) {
    vorx::set_spacegroup(std::string(1, js.spg.lattice_letter) + " -1", js.sp_gr);
    vorx::k_star(k, js.sp_gr, gk);
    mess = "=> Only the pair {k,-k} will be considered for satellite generation";
  } else if (gk.parent_group.centre_flag == 1) {
    // A star of more than half the arm capacity cannot take its opposites
    // whole; it keeps those that fit.
    const int32_t nk = gk.num_arms;
    const int32_t added = std::min(nk, vorx::max_star_arms - nk);
    for (int32_t j = 0; j < added; ++j)
      gk.star_arms[static_cast<std::size_t>(nk + j)] = -1.0f * gk.star_arms[static_cast<std::size_t>(j)];
    gk.num_arms = nk + added;
    mess = "=> The star has been augmented with {-k} for satellite generation";
  } else {
    mess = "=> All arms of the star will be considered for satellite generation";
  }
  if (!log_unit) return;
  vorx::put_line(*log_unit, "");
  vorx::put_line(*log_unit, mess);
  vorx::put_line(*log_unit, "");
}

void regenerateksatellites(job_state& js, int32_t ik) {
  if (ik < 1 || ik > static_cast<int32_t>(js.g_k.size())) return;
  vorx::group_k_type& gk = js.g_k[static_cast<std::size_t>(ik - 1)];
  vorx::k_star(js.kvec[static_cast<std::size_t>(ik - 1)], js.spg, gk);
  vorx::write_group_k(gk, js.i_sf);
  reduce_star(js, ik, js.i_sf);
}

void finl() {}

}  // namespace tessaryne
