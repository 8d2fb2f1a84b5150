// vorx/magnetic/magnetic_db_listing.cpp: listings of one group of the
// magnetic space-group table: the readable description (optionally with
// the Wyckoff positions in another setting), a compact text with one item
// per line, and the same items as unformatted records.
#include <cmath>

#include "vorx/magnetic/magnetic_groups.hpp"
#include "vorx/symmetry/magnetic_symmetry.hpp"
#include "vorx/symmetry/setting_changes.hpp"
#include "vorx/symmetry/symmetry_labels.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Lines written piecewise: a packed list leaves its last line open, and the
// next text written continues it.
class listing_lines {
 public:
  explicit listing_lines(int32_t unit) : unit_(unit) {}
  // Without this, the last entries of a packed list would be lost: of six operators set four to a
  // line, two are still waiting in open_.
  ~listing_lines() {
    if (!open_.empty()) put_line(unit_, open_);
  }
  void add(std::string_view text) { open_ += text; }
  // The text is joined to whatever add() left open. A call with two blanks therefore closes an
  // unfinished packed line, or gives a blank line of its own if nothing was open.
  void line(std::string_view text = {}) {
    open_ += text;
    put_line(unit_, open_);
    open_.clear();
  }

 private:
  int32_t unit_;
  std::string open_;
};

// [text:w]: right-aligned in w characters, or its first w characters.
std::string right(std::string_view text, std::size_t w) {
  // Trailing blanks go first, so that the visible text is what lines up at the right edge.
  const std::string_view t = trim_right(text);
  if (t.size() >= w) return std::string(t.substr(0, w));
  return std::string(w - t.size(), ' ') + std::string(t);
}

// The result is n characters wide, 3 blanks, n - 4 dashes and 1 blank: dashes(39) holds 35 dashes.
// n must be at least 4, or the subtraction wraps to a huge length.
std::string dashes(int n) { return "   " + std::string(static_cast<std::size_t>(n - 4), '-') + " "; }

// Turns numerators over a common denominator into fractions, (1, 0, 1) over 2 into (0.5, 0, 0.5).
// denom must not be 0, as the float division would give infinity or NaN without any error.
vec3f ratio(const std::array<int32_t, 3>& num, int32_t denom) {
  const float d = static_cast<float>(denom);
  return vec3f{{static_cast<float>(num[0]) / d, static_cast<float>(num[1]) / d, static_cast<float>(num[2]) / d}};
}

// The groups of the trigonal and hexagonal families number their point
// operators in the hexagonal table.
bool hexagonal_group(const magnetic_group_entry& g) {
  // Space-group numbers 143 to 167 are trigonal and 168 to 194 hexagonal. Both ends belong to the
  // range.
  return g.nlabelparts_bns[0] >= 143 && g.nlabelparts_bns[0] <= 194;
}

std::string seitz_text(const magnetic_op_entry& o, bool hexa) {
  std::string s(30, ' ');
  get_seitz_symbol(hexa, o.point_op, o.timeinv, ratio(o.trans, o.trans_denom), s);
  return cut(s, 30);
}

std::string translation_text(const vec3f& t) {
  std::string s;
  get_transl_symbol(t, s, 30);
  return s;
}

std::string position_text(const mat3i& x, const mat3i& r, const vec3f& t, bool notation) {
  std::string s;
  get_shubnikov_operator_symbol(x, r, t, s, notation, nullptr, 35);
  return s;
}

// With padded the number label fills its full field, so that the group symbols behind it line up;
// otherwise it is cut to at most 12 characters. Either way the result is 34 characters, the width
// the unformatted records count on.
std::string bns_symbol_text(const magnetic_group_entry& g, bool padded) {
  const std::string label = padded ? fixed(g.nlabel_bns, magnetic_nlabel_length) : cut(g.nlabel_bns, 12);
  return fixed("BNS:" + label + " " + std::string(trim_right(g.spacegroup_label_bns)), 34);
}

std::string og_symbol_text(const magnetic_group_entry& g, bool padded) {
  const std::string label = padded ? fixed(g.nlabel_og, magnetic_nlabel_length) : cut(g.nlabel_og, 12);
  return fixed(" OG:" + label + " " + std::string(trim_right(g.spacegroup_label_og)), 34);
}

// For groups with magtype 4 only: the readers fill the transformation fields for no other type.
std::string og_bns_transformation(const magnetic_group_entry& g) {
  std::string s;
  get_trasfm_symbol(g.bnsog_point_op, ratio(g.bnsog_origin, g.bnsog_origin_denom), s, false, 30);
  return s;
}

// Rounds instead of truncating, because a product with a computed inverse may give 0.9999999 where
// 1 is meant, and a plain cast would make that 0.
mat3i rounded(const mat3f& m) {
  mat3i r;
  for (int k = 0; k < 9; ++k) r.a[k] = static_cast<int32_t>(std::lround(m.a[k]));
  return r;
}

// Operators, four to a line.
void packed_operators(listing_lines& out, const std::vector<magnetic_op_entry>& ops, bool hexa) {
  // An entry takes 4 + 3 + 2 + 25 = 34 characters. The line is closed after each fourth entry;
  // with any other total the last line stays open for the caller to end.
  int n = 0;
  for (const auto& o : ops) {
    out.add("   #" + write_i(++n, 3) + ": " + fixed(right(seitz_text(o, hexa), 25), 25));
    if (n % 4 == 0) out.line("  ");
  }
}

void lattice_list(listing_lines& out, const std::vector<magnetic_lattice_entry>& lat, bool long_form) {
  int n = 0;
  for (const auto& l : lat) {
    const vec3f t = ratio(l.vector, l.denom);
    const std::string entry = "   #" + write_i(++n, 3) + ": " + right(translation_text(t), 20);
    // The long form adds the decimal values and needs a line for each vector; the short form packs
    // four to a line and may leave the last one open.
    if (long_form) {
      out.line(entry + "    " + fmt("(3f8.4)", {t[0], t[1], t[2]}));
    } else {
      out.add(entry);
      if (n % 4 == 0) out.line("  ");
    }
  }
}

// How to carry operators into another setting. u is the inverse of t, and forward tells in which
// direction the pair is applied, so one frame serves both ways.
struct setting_frame {
  mat3f t, u;  // the transpose of the matrix and its inverse
  vec3f origin;
  bool forward;
};

void wyckoff_list(listing_lines& out, const magnetic_group_entry& g, bool og, bool long_form,
                  const std::optional<setting_frame>& frame, bool mcif) {
  for (int32_t l = 0; l < g.wyckoff_site_count; ++l) {
    const auto& site = g.wyckoff[static_cast<std::size_t>(l)];
    // Ends the packed line that the previous site may have left open, so that the heading starts
    // on a line of its own.
    out.line("  ");
    out.line("   Wyckoff site #" + write_i(l + 1, 3) + ": " + write_i(site.pos_count, 4) + write_i(site.mult, 4) +
             std::string(1, site.label));
    int m = 0;
    for (const auto& p : og ? site.og : site.bns) {
      // Worked on as copies, so that the change of setting does not touch the table. Without a
      // frame they are printed as tabulated.
      mat3i x = p.xyz, r = p.mag;
      vec3f t = ratio(p.fract, p.fract_denom);
      if (frame) {
        const mat3f& tt = frame->t;
        const mat3f& u = frame->u;
        if (frame->forward) {
          // With old coordinates equal to t times the new ones plus the origin, a matrix R becomes
          // u * R * t. The moment matrix is changed in the same way; the other branch swaps t and
          // u to go back.
          x = rounded(u * p.xyz.as<float>() * tt);
          r = rounded(u * p.mag.as<float>() * tt);
          const mat3f ix = mat3f::identity() - x.as<float>();
          t = u * (t - ix * frame->origin);
        } else {
          x = rounded(tt * p.xyz.as<float>() * u);
          r = rounded(tt * p.mag.as<float>() * u);
          const mat3f ix = mat3f::identity() - x.as<float>();
          t = tt * (t + ix * frame->origin);
        }
        // og translations keep their whole-cell part: in that description a full cell translation
        // can carry time reversal, so dropping it could change the meaning of the moment part.
        if (!og) t = modulo_lat(t);
      }
      const std::string text = position_text(x, r, t, mcif);
      ++m;
      if (long_form && !og) {
        out.line("   #" + write_i(m, 3) + ": " + std::string(trim_right(text)));
      } else if (long_form) {
        out.line("   #" + write_i(m, 3) + ": " + right(text, 35));
      } else {
        // Three to a line, as an entry is 4 + 3 + 2 + 35 = 44 characters wide. m starts again at
        // each site, so the packing does too.
        out.add("   #" + write_i(m, 3) + ": " + right(text, 35));
        if (m % 3 == 0) out.line("  ");
      }
    }
  }
}

}  // namespace

void write_magnetic_data(int32_t num, std::optional<int32_t> lun, const std::optional<magnetic_listing_setting>& setting,
                         std::optional<std::string_view> og_or_bns, bool mcif) {
  const int32_t unit = lun.value_or(stdout_unit);
  // Giving a unit also selects the long form, with lattice vectors and positions on separate
  // lines; without one, the packed form goes to standard output.
  const bool long_form = lun.has_value();
  const magnetic_group_entry& g = magnetic_group(num);

  std::optional<setting_frame> frame;
  std::string setting_text;
  if (setting) {
    setting_frame f;
    f.t = transpose(setting->setting_mat);
    int ifail = 0;
    matrix_inverse(f.t, f.u, ifail);
    // A matrix without an inverse ends the listing before anything is written to unit. The message
    // goes to standard output, even when a unit was given.
    if (ifail != 0) {
      put_line(stdout_unit, " => Inversion Matrix Failed in: write_magnetic_data!");
      return;
    }
    f.origin = setting->orig;
    f.forward = setting->forward_setting;
    // The inverse of a transpose is the transpose of the inverse, so transpose(f.u) is the inverse
    // of setting_mat, the matrix to show when going backward.
    if (f.forward)
      get_trasfm_symbol(rounded(setting->setting_mat), f.origin, setting_text, true, 30);
    else
      get_trasfm_symbol(rounded(transpose(f.u)), -f.origin, setting_text, true, 30);
    frame = f;
  }
  std::string choice = "BNS";
  // The choice counts for type 4 groups alone; others are listed as BNS whatever is asked. The
  // text is brought to three characters, so OG becomes "OG " with a blank, the form compared with
  // below. A text that matches neither leaves out the Wyckoff positions.
  if (g.magtype == 4 && og_or_bns) choice = fixed(og_or_bns->substr(0, std::min<std::size_t>(3, og_or_bns->size())), 3);
  const bool type4 = g.magtype == 4;

  listing_lines out(unit);
  out.line(" ");
  out.line();
  out.line(" Group Ordering Number (BNS): " + write_i(num, 4));
  out.line("         Magnetic Group type: " + write_i(g.magtype, 4));
  out.line("      Magnetic Group Symbols: " + bns_symbol_text(g, true) + og_symbol_text(g, true));

  // Without another setting, the operators and lattice translations are listed, for a type 4 group
  // in both descriptions. With one, these lists are left out and only the heading of the chosen
  // description is written.
  if (!frame) {
    if (type4) out.line("       OG-BNS transformation: " + std::string(trim_right(og_bns_transformation(g))));
    out.line();
    if (type4) {
      out.line(dashes(39));
      out.line("   Belov-Neronova-Smirnova Description ");
      out.line(dashes(39));
      out.line();
      out.line("   Number of BNS operators: " + write_i(g.ops_count, 3));
    } else {
      out.line(dashes(29));
      out.line("   Common BNS-OG Description ");
      out.line(dashes(29));
      out.line();
      out.line("   Number of operators: " + write_i(g.ops_count, 3));
    }
    packed_operators(out, g.ops_bns, hexagonal_group(g));
    // Ends the last line of packed operators, so that the count does not continue it.
    out.line("  ");
    out.line((type4 ? "  Number of BNS lattice translations: " : "  Number of lattice translations: ") +
             write_i(g.lattice_bns_vectors_count, 3));
    lattice_list(out, g.lattice_bns, long_form);
  } else if (choice == "BNS") {
    out.line();
    out.line(dashes(63));
    out.line(type4 ? "   Belov-Neronova-Smirnova Description in non-standard setting "
                   : "   Common BNS/OG Description in non-standard setting ");
    out.line(dashes(63));
    out.line();
    out.line("   The operators are transformed from the standard setting to: " + std::string(trim_right(setting_text)));
  }

  if (choice == "BNS") {
    out.line("  ");
    out.line((type4 ? "  Number of BNS Wyckoff positions: " : "  Number of Wyckoff positions: ") +
             write_i(g.wyckoff_site_count, 3));
    wyckoff_list(out, g, false, long_form, frame, mcif);
  }
  // Other types have a single description. Positions still waiting in an open line are written by
  // the destructor of out.
  if (!type4) return;

  if (!frame) {
    out.line("  ");
    out.line();
    out.line(dashes(35));
    out.line("   Opechowski-Guccione Description ");
    out.line(dashes(35));
    out.line();
    out.line("   Number of OG operators: " + write_i(g.ops_count, 3));
    packed_operators(out, g.ops_og, hexagonal_group(g));
    out.line("  ");
    out.line("  Number of OG lattice translations: " + write_i(g.lattice_og_vectors_count, 3));
    lattice_list(out, g.lattice_og, long_form);
  } else if (choice == "OG ") {
    out.line();
    out.line(dashes(61));
    out.line("   Opechowski-Guccione Description in a non-standard setting ");
    out.line(dashes(61));
    out.line();
    out.line("   The operators are transformed from the standard setting to: " + std::string(trim_right(setting_text)));
  }
  if (choice == "OG ") {
    out.line("  ");
    out.line("  Number of OG Wyckoff positions: " + write_i(g.wyckoff_site_count, 3));
    wyckoff_list(out, g, true, long_form, frame, mcif);
  }
  // Ends a last line of packed positions that is still open.
  out.line("  ");
}

void write_magnetic_data_ascii(int32_t num, int32_t lun) {
  const magnetic_group_entry& g = magnetic_group(num);
  // Trailing blanks are dropped, so the fixed 34-character symbols do not leave lines padded at
  // the end.
  auto line = [&](std::string_view text) { put_line(lun, trim_right(text)); };
  line("Group Number:" + write_i(num, 5) + " " + bns_symbol_text(g, false) + " " + og_symbol_text(g, false));
  line("Group Type:" + write_i(g.magtype, 5));
  // This line is present for type 4 only; whoever reads the text has to look at the group type in
  // the line before it.
  if (g.magtype == 4) line(og_bns_transformation(g));
  // Writes one setting in full, counts ahead of their items. The site count and the letters are
  // shared by both settings, while the positions are taken from the chosen one.
  auto description = [&](bool og) {
    const auto& ops = og ? g.ops_og : g.ops_bns;
    const auto& lat = og ? g.lattice_og : g.lattice_bns;
    line((og ? "# Operators (OG) :" : "# Operators:") + write_i(static_cast<long long>(ops.size()), 4));
    for (const auto& o : ops) line(seitz_text(o, hexagonal_group(g)));
    line((og ? "# Lattice vectors (OG):" : "# Lattice vectors:") + write_i(static_cast<long long>(lat.size()), 4));
    for (const auto& l : lat) line(translation_text(ratio(l.vector, l.denom)));
    line((og ? "# Wyckoff sites (OG):" : "# Wyckoff sites:") + write_i(g.wyckoff_site_count, 4));
    for (int32_t l = 0; l < g.wyckoff_site_count; ++l) {
      const auto& site = g.wyckoff[static_cast<std::size_t>(l)];
      line("Wyckoff site #" + write_i(l + 1, 3) + ": " + write_i(site.pos_count, 4) + write_i(site.mult, 4) +
           std::string(1, site.label));
      for (const auto& p : og ? site.og : site.bns)
        line(position_text(p.xyz, p.mag, ratio(p.fract, p.fract_denom), false));
    }
  };
  description(false);
  if (g.magtype == 4) description(true);
}

void write_magnetic_data_binary(int32_t num, int32_t lun) {
  const magnetic_group_entry& g = magnetic_group(num);
  std::vector<unsigned char> rec;
  // Appends the bytes of the integer in the machine's own order to the record being built; nothing
  // reaches the unit until end_record.
  auto put_int = [&](int32_t v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    rec.insert(rec.end(), p, p + sizeof v);
  };
  auto put_text = [&](std::string_view s, std::size_t width) {
    const std::string f = fixed(s, width);
    rec.insert(rec.end(), f.begin(), f.end());
  };
  // Clearing rec after the write is what separates the records: left as it is, the next one would
  // repeat all the bytes before it.
  auto end_record = [&] {
    write_unformatted(lun, rec);
    rec.clear();
  };
  put_int(num);
  end_record();
  put_int(g.magtype);
  end_record();
  put_text(bns_symbol_text(g, true), 34);
  end_record();
  put_text(og_symbol_text(g, true), 34);
  end_record();
  if (g.magtype == 4) {
    const std::string t(trim_right(og_bns_transformation(g)));
    // The width is the text's own length, so this record varies in size, unlike the symbols with
    // their fixed 34 bytes.
    put_text(t, t.size());
    end_record();
  }
  auto description = [&](bool og) {
    const auto& ops = og ? g.ops_og : g.ops_bns;
    const auto& lat = og ? g.lattice_og : g.lattice_bns;
    // Counts come from the lists themselves, so they agree with the number of records that follow.
    put_int(static_cast<int32_t>(ops.size()));
    end_record();
    for (const auto& o : ops) {
      put_text(seitz_text(o, hexagonal_group(g)), 30);
      end_record();
    }
    put_int(static_cast<int32_t>(lat.size()));
    end_record();
    for (const auto& l : lat) {
      put_text(translation_text(ratio(l.vector, l.denom)), 30);
      end_record();
    }
    put_int(g.wyckoff_site_count);
    end_record();
    for (int32_t l = 0; l < g.wyckoff_site_count; ++l) {
      const auto& site = g.wyckoff[static_cast<std::size_t>(l)];
      // A site heading is one record of 4 + 4 + 1 = 9 bytes, followed by one record of 35 bytes
      // for each position.
      put_int(site.pos_count);
      put_int(site.mult);
      put_text(std::string(1, site.label), 1);
      end_record();
      for (const auto& p : og ? site.og : site.bns) {
        put_text(position_text(p.xyz, p.mag, ratio(p.fract, p.fract_denom), false), 35);
        end_record();
      }
    }
  };
  description(false);
  // The second description has no heading to announce it; the type record near the start is what
  // tells that it follows.
  if (g.magtype == 4) description(true);
}

}  // namespace vorx
