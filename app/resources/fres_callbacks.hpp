// app/resources/fres_callbacks.hpp: the resource tables in their check and
// load form, for a toolkit that asks for each table by identifier: a check
// call gives the sizes the load call will need (-1 when the identifier is not
// in the tables), the load call fills arrays the caller has sized. Offsets
// into text pools count from 0; texts in a pool end with a NUL, and an item's
// accelerator text follows its text after a backspace (8).
#ifndef APP_RESOURCES_FRES_CALLBACKS_HPP
#define APP_RESOURCES_FRES_CALLBACKS_HPP

#include <cstdint>
#include <span>
#include <string>

namespace tessaryne::resource_queries {

void yyrcmenucheck(int32_t menu, int32_t& items, int32_t& text_length);
void yyrcmenuload(int32_t menu, std::span<int32_t> ids, std::span<int32_t> kinds, std::span<int32_t> nexts,
                  std::span<int32_t> children, std::span<int32_t> text_offsets, std::span<int32_t> mnemonics,
                  std::string& texts);
void yyrcaccelcheck(int32_t menu, int32_t& rows);
void yyrcaccelload(int32_t menu, std::span<int32_t> commands, std::span<int32_t> keys, std::span<int32_t> modifiers);
void yyrcpromptcheck(int32_t menu, int32_t& prompts, int32_t& text_length);
void yyrcpromptload(int32_t menu, int32_t& id, std::string& text);
void yyrctoolbarcheck(int32_t toolbar, int32_t& buttons, int32_t& width, int32_t& height);
void yyrctoolbarload(int32_t toolbar, std::span<int32_t> commands);
void yyrcstringcheck(int32_t id, int32_t& length);
void yyrcstringload(int32_t id, std::string& text);
void yyrcimagecheck(int32_t id, int32_t kind, int32_t& width, int32_t& height, int32_t& hot_x, int32_t& hot_y,
                    int32_t& compressed_length);
void yyrcimageload(int32_t id, int32_t kind, const uint8_t*& data);
void yyrcfontcount(int32_t& fonts);
void yyrcfontlist(int32_t font, int32_t& face, int32_t& points);

void yyrcdialogcheck(int32_t dialog, int32_t& fields, int32_t& title_length);
void yyrcdialogload(int32_t dialog, int32_t& width, int32_t& height, int32_t& style, int32_t& resize_options,
                    int32_t& stretch_field, int32_t& font, int32_t& label_length, std::string& title);
// Ten columns of the field rows, the label offsets (-1 for an empty label)
// and the labels.
void yyrcfieldload(int32_t dialog, std::span<int32_t> ids, std::span<int32_t> types, std::span<int32_t> xs,
                   std::span<int32_t> ys, std::span<int32_t> widths, std::span<int32_t> heights,
                   std::span<int32_t> styles, std::span<int32_t> ex_styles, std::span<int32_t> kit_styles,
                   std::span<int32_t> charsets, std::span<int32_t> label_offsets, std::string& labels);
void yyrcfieldcheckbox(int32_t dialog, int32_t field, int32_t& checked);
void yyrcfieldlength(int32_t dialog, int32_t field, int32_t& length);
void yyrcfieldrange(int32_t dialog, int32_t field, double& lower, double& upper);
void yyrcfieldshortcut(int32_t dialog, int32_t field, int32_t& key);
void yyrcfieldcolour(int32_t dialog, int32_t field, std::span<int32_t> colours);    // 6 values
void yyrcfieldtrackbar(int32_t dialog, int32_t field, std::span<int32_t> values);   // 8 values
void yyrcfieldprogressbar(int32_t dialog, int32_t field, std::span<int32_t> values);  // 3 values
void yyrcfieldfont(int32_t dialog, int32_t field, int32_t& font);
void yyrcfieldmenucheck(int32_t dialog, int32_t field, int32_t& options, int32_t& text_length);
void yyrcfieldmenuload(int32_t dialog, int32_t field, int32_t& selected, std::span<int32_t> offsets, std::string& texts);
void yyrcfieldgridcheck(int32_t dialog, int32_t field, int32_t& columns, int32_t& rows, int32_t& template_dialog,
                        int32_t& label_width, int32_t& label_length);
void yyrcfieldgridload(int32_t dialog, int32_t field, std::string& row_labels);
void yyrcfieldformatcheck(int32_t dialog, int32_t field, int32_t& length);
void yyrcfieldformatload(int32_t dialog, int32_t field, std::string& format);
void yyrcfieldtabcheck(int32_t dialog, int32_t field, int32_t& tabs, int32_t& text_length);
void yyrcfieldtabload(int32_t dialog, int32_t field, std::string& texts);
void yyrcfieldtreeview(int32_t dialog, int32_t field, int32_t& items);

}  // namespace tessaryne::resource_queries

#endif
