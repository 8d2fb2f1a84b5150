// kit/dialogs.hpp: dialogs loaded from the resource tables and their fields.
// Field calls act on the current dialog (the one last loaded or selected).
// Calls on a dialog that is not loaded, or on a field it does not have, do
// nothing (outputs keep their values) and leave an error for WInfoError.
#ifndef KIT_DIALOGS_HPP
#define KIT_DIALOGS_HPP

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kit/codes.hpp"

namespace kit {

// Loads a dialog (a fresh copy of its resources when it is loaded already)
// and makes it current.
void WDialogLoad(int32_t dialog);
// Shows the current dialog at x, y (dialog_centred for the middle) with the
// keyboard focus in `focus` (0: the first field that takes it). dialog_modal
// returns when one of its push buttons is pressed, leaving the dialog loaded
// but hidden; the other types return at once.
// A modeless dialog asked for at dialog_centred (both) goes where the user
// last moved it in this run of the program (WDialogKeptPlace), when that
// place is still on a monitor.
void WDialogShow(int32_t x, int32_t y, int32_t focus, int32_t type);
// Where the user last moved the dialog in this run of the program, kept
// over its unloading and a start of the kit again; false when it was
// never moved, or the place is on no monitor now.
bool WDialogKeptPlace(int32_t dialog, int32_t& x, int32_t& y);
void WDialogSelect(int32_t dialog);
void WDialogHide();
// Unloads a dialog (0: the current one).
void WDialogUnload(int32_t dialog = 0);

// Numbers: a range-limited field accepts only values inside its range; the
// user's text that is not a finite number, or lies outside, is put back to
// the last valid value when the field is left, and a note beside the field
// says what was refused and what was kept (a button press that left the field
// waits: the dialog stays for the note to be read). Reals show in the
// field's format (Fortran edit descriptor, the resources' or "(G15.5E2)")
// unless a format is passed here; a value too wide for a fixed format shows in
// exponent form of the same width rather than as stars.
void WDialogGetReal(int32_t field, float& value);
void WDialogGetReal(int32_t field, double& value);
void WDialogPutReal(int32_t field, double value, std::string_view format = {});
void WDialogGetInteger(int32_t field, int32_t& value);
void WDialogPutInteger(int32_t field, int32_t value);
void WDialogRangeInteger(int32_t field, int32_t lower, int32_t upper);
void WDialogRangeReal(int32_t field, double lower, double upper);
// Texts: text fields, and the caption of labels, buttons and boxes.
void WDialogGetString(int32_t field, std::string& text);
void WDialogPutString(int32_t field, std::string_view text);
void WDialogGetCheckBox(int32_t field, int32_t& state);
void WDialogPutCheckBox(int32_t field, int32_t state);
// On any button of a radio group: position of the selected one (1 the first
// of the group, 0 none).
void WDialogGetRadioButton(int32_t field, int32_t& position);
// Selects this button of its group.
void WDialogPutRadioButton(int32_t field);
void WDialogGetTrackbar(int32_t field, int32_t& position);
void WDialogPutTrackbar(int32_t field, int32_t position);
void WDialogRangeTrackbar(int32_t field, int32_t minimum, int32_t maximum);
// Option lists of combo boxes and list boxes; options count from 1, 0 none.
void WDialogPutOption(int32_t field, int32_t option);
void WDialogPutMenu(int32_t field, std::span<const std::string> options, int32_t selected);
void WDialogGetMenu(int32_t field, int32_t& option);
void WDialogGetMenu(int32_t field, int32_t& option, std::string& text);
void WDialogPutProgressBar(int32_t field, int32_t value);
void WDialogRangeProgressBar(int32_t field, int32_t minimum, int32_t maximum);
void WDialogFieldState(int32_t field, int32_t state);
// Puts the keyboard focus into a field.
void WDialogSetField(int32_t field);
// A note beside a field, saying what the program refused or changed of what
// the user gave it (the same note the kit puts for a refused number); ""
// takes the field's note away. A dialog shows one note at a time: a new one
// replaces the last. It goes when the user edits the field, the program puts
// another value into it, or the dialog is hidden.
void WDialogPutNote(int32_t field, std::string_view text);

int32_t WInfoDialog(int32_t item);

// Grids: columns and rows from 1.
void WGridRows(int32_t field, int32_t rows);
void WGridGetReal(int32_t field, int32_t column, int32_t row, float& value);
void WGridPutReal(int32_t field, int32_t column, int32_t row, double value);
void WGridGetInteger(int32_t field, int32_t column, int32_t row, int32_t& value);
void WGridPutInteger(int32_t field, int32_t column, int32_t row, int32_t value);
void WGridGetCheckBox(int32_t field, int32_t column, int32_t row, int32_t& state);
void WGridPutCheckBox(int32_t field, int32_t column, int32_t row, int32_t state);

}  // namespace kit

#endif
