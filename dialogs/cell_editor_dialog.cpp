// dialogs/cell_editor_dialog.cpp: the cell, space-group and
// propagation-vector editor.
#include "dialogs/cell_editor_dialog.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "kit/codes.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/messages.hpp"
#include "laue/job_files/crystal_in_force.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace {

// Edits the crystal's cell, space group and propagation vectors in a dialog and puts the result
// into the shared state. dlog_edit_cell fills the fields, from the loaded crystal or from starting
// values, and runs the message loop. While it runs, a new vector count is stored at once and
// resizes the grid through refreshkvecgrid, and a new symbol is looked up by check_symbol. After
// OK, take_new_state reads the fields and tests the symbol before it overwrites the cell or the
// group. struc_fact_new carries the outcome: true for an accepted crystal, false after a refused
// symbol or any other button.
constexpr int32_t fld_lengths[3] = {1033, 1043, 1044};
constexpr int32_t fld_angles[3] = {1045, 1046, 1047};
constexpr std::size_t symbol_length = 20;

void say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string trimmed(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }

std::string three(const vorx::vec3f& v) { return vorx::fmt("(3f10.4)", {v[0], v[1], v[2]}); }

// The arrays hold four vectors: no other count may reach them.
int32_t vector_count(int32_t n) { return std::clamp(n, 0, 4); }

// The text may still end in blanks, so it goes through trimmed before set_spacegroup sees it.
std::string typed_symbol() {
  std::string s;
  kit::WDialogGetString(fields::edit_cell::symbol, s);
  return vorx::cut(s, symbol_length);
}

// The lookup fills a local record, so spg stays as it is until OK. A recognized symbol is written
// back in the form set_spacegroup gives it; number 0 means no group was found.
void check_symbol() {
  vorx::space_group_type local;
  vorx::set_spacegroup(trimmed(typed_symbol()), local);
  if (local.number == 0) {
    kit::WMessageBox(kit::mb_yes_no, kit::icon_exclamation, 1,
                     "Typed spacegroup was not recognized. Do you want to set i to P1?", "Error");
    const bool yes = kit::WInfoDialog(kit::info_common_exit) == kit::answer_first;
    // The answer is fetched first; then the editor is selected again, so that the field calls
    // below address it and not the message box.
    kit::WDialogSelect(dlg_edit_cell);
    if (yes)
      kit::WDialogPutString(fields::edit_cell::symbol, "P 1");
    else
      kit::WDialogSetField(fields::edit_cell::symbol);
  } else {
    kit::WDialogSelect(dlg_edit_cell);
    kit::WDialogPutString(fields::edit_cell::symbol, vorx::cut(local.hm_symbol, symbol_length));
  }
}

// Numbers are read into locals and the symbol into a trial record; spg, dklim, the cell and the
// vectors are written only once the symbol has passed.
bool take_new_state() {
  vorx::vec3f lengths{}, angles{};
  for (int k = 0; k < 3; ++k) {
    kit::WDialogGetReal(fld_lengths[k], lengths[k]);
    kit::WDialogGetReal(fld_angles[k], angles[k]);
  }
  // A symbol that names no group would leave the crystal without
  // operators: say why and keep the cell and group loaded before.
  {
    vorx::space_group_type typed;
    vorx::set_spacegroup(trimmed(typed_symbol()), typed);
    if (vorx::err_symm) {
      const std::string why = trimmed(vorx::trim_both(vorx::err_symm_mess));
      kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1,
                       "The space group \"" + trimmed(typed_symbol()) + "\" is not accepted: " + why +
                           ". The cell and the space group are left as they were.",
                       "Error");
      say(" => Space group not accepted: " + why);
      struc_fact_new = false;
      return false;
    }
  }
  spg.hm_symbol = typed_symbol();
  kit::WDialogGetReal(fields::edit_cell::dklim, dklim);
  vorx::set_spacegroup(trimmed(spg.hm_symbol), spg);
  put_cell_in_force(job(), lengths, angles);
  kit::WDialogGetInteger(fields::edit_cell::nkvec, nkvec);
  // Clamped before it serves as a loop bound over the four-element arrays: a typed 7 becomes 4,
  // and -1 becomes 0.
  nkvec = vector_count(nkvec);
  if (nkvec < 1) {
    // Without vectors the slots go back to a zero vector, one harmonic and no flag, so nothing of
    // an earlier crystal stays behind.
    for (vorx::vec3f& k : kvec) k = vorx::vec3f{};
    nharm.fill(1);
    multik.fill(false);
    kvec_given = false;
  } else {
    for (int32_t i = 1; i <= nkvec; ++i) {
      // Grid rows and columns count from 1, the arrays from 0: column 3 of row 2 lands in
      // kvec[1][2].
      vorx::vec3f& k = kvec[static_cast<std::size_t>(i - 1)];
      for (int32_t c = 1; c <= 3; ++c) kit::WGridGetReal(fields::edit_cell::grid, c, i, k[c - 1]);
      kit::WGridGetInteger(fields::edit_cell::grid, 4, i, nharm[static_cast<std::size_t>(i - 1)]);
      int32_t mult = 0;
      kit::WGridGetCheckBox(fields::edit_cell::grid, 5, i, mult);
      multik[static_cast<std::size_t>(i - 1)] = mult == 1;
    }
    // A second loop, so that satellites are built only after every row of the grid has been
    // stored.
    for (int32_t i = 1; i <= nkvec; ++i) regenerateksatellites(job(), i);
    kvec_given = true;
  }
  cell_loaded = true;
  struc_fact_new = true;
  say(" => New Cell(a,b,c) = " + three(cell.lengths));
  say(" => New Cell(Alpha,Beta,Gamma) = " + three(cell.angles));
  say(" => New Space Group: " + trimmed(spg.hm_symbol));
  return true;
}

}  // namespace

// Works on whichever dialog is selected, and also sets kvec_given to match the count. The clamped
// count is local; nkvec itself is not changed here.
void refreshkvecgrid() {
  const int32_t n = vector_count(nkvec);
  if (n < 1) {
    // With no vectors the grid keeps one row, disabled, rather than none.
    kit::WGridRows(fields::edit_cell::grid, 1);
    kit::WDialogFieldState(fields::edit_cell::grid, kit::field_disabled);
    kvec_given = false;
    return;
  }
  kit::WDialogFieldState(fields::edit_cell::grid, kit::field_enabled);
  kit::WGridRows(fields::edit_cell::grid, n);
  for (int32_t i = 1; i <= n; ++i) {
    const std::size_t j = static_cast<std::size_t>(i - 1);
    for (int32_t c = 1; c <= 3; ++c) kit::WGridPutReal(fields::edit_cell::grid, c, i, kvec[j][c - 1]);
    kit::WGridPutInteger(fields::edit_cell::grid, 4, i, nharm[j]);
    kit::WGridPutCheckBox(fields::edit_cell::grid, 5, i, multik[j] ? 1 : 0);
  }
  kvec_given = true;
}

bool dlog_edit_cell() {
  kit::WDialogLoad(dlg_edit_cell);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  if (!cell_loaded) {
    kit::WDialogPutString(fields::edit_cell::symbol, "type Sps Grp");
    for (int k = 0; k < 3; ++k) {
      kit::WDialogPutReal(fld_lengths[k], 5.0);
      kit::WDialogPutReal(fld_angles[k], 90.0);
    }
    kit::WGridRows(fields::edit_cell::grid, 1);
    kit::WDialogFieldState(fields::edit_cell::grid, kit::field_disabled);
    say(" => Editing the new cell");
  } else {
    say(" => Editing the already loaded cell");
    say(" => Cell(a,b,c) = " + three(cell.lengths));
    say(" => Cell(Alpha,Beta,Gamma) = " + three(cell.angles));
    say(" => Space Group: " + trimmed(spg.hm_symbol));
    for (int k = 0; k < 3; ++k) {
      kit::WDialogPutReal(fld_lengths[k], cell.lengths[k]);
      kit::WDialogPutReal(fld_angles[k], cell.angles[k]);
    }
    kit::WDialogPutString(fields::edit_cell::symbol, vorx::cut(spg.hm_symbol, symbol_length));
    // The range set here is the one vector_count enforces in code.
    kit::WDialogRangeInteger(fields::edit_cell::nkvec, 0, 4);
    kit::WDialogPutInteger(fields::edit_cell::nkvec, nkvec);
    refreshkvecgrid();
    kit::WDialogPutReal(fields::edit_cell::dklim, dklim);
  }
  kit::dialog_loop loop;
  loop.dialog = dlg_edit_cell;
  loop.reselect = true;
  // Any push button ends the loop; which one it was is read from message afterwards.
  loop.push_button = [](const kit::win_message&) { return true; };
  loop.expose = putpaint;
  loop.field_changed = [&](const kit::win_message& message) {
    if (message.value1 == fields::edit_cell::nkvec) {
      kit::WDialogGetInteger(fields::edit_cell::nkvec, nkvec);
      nkvec = vector_count(nkvec);
      refreshkvecgrid();
    } else if (message.value1 == fields::edit_cell::symbol) {
      check_symbol();
    }
    return false;
  };
  kit::run_dialog_loop(loop, itype, message);
  kit::WDialogSelect(dlg_edit_cell);
  bool taken = false;
  if (message.value1 == kit::button_ok)
    taken = take_new_state();
  else
    struc_fact_new = false;
  // take_new_state may have shown a message box, so the editor is selected again before it is
  // hidden.
  kit::WDialogSelect(dlg_edit_cell);
  kit::WDialogHide();
  kit::WDialogUnload(dlg_edit_cell);
  return taken;
}

}  // namespace tessaryne
