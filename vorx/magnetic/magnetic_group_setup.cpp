// vorx/magnetic/magnetic_group_setup.cpp: a magnetic space group of the
// database, built from the general position of the group (its first Wyckoff
// site) and the lattice vectors listed with it, then moved to the setting
// asked for.
#include <cmath>

#include "vorx/text_math/error_pair.hpp"

#include "vorx/formats/file_list.hpp"
#include "vorx/magnetic/magnetic_groups.hpp"
#include "vorx/magnetic/magnetic_structures.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

[[gnu::cold]] void form_fail(std::string_view why) { raise_error(err_form, err_form_mess, why); }

std::string remove_blanks(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ') r += c;
  return r;
}

// One integer by list-directed input; the whole text must not be needed.
bool read_integer(std::string_view text, int32_t& v) {
  int32_t n = 0;
  if (read_list(text, {n}) != read_ok) return false;
  v = n;
  return true;
}

// Lattice letters and glide letters become the point-group symbol:
// a glide plane is a mirror, a screw subscript is dropped.
std::string magnetic_point_group(std::string_view bns, int32_t type) {
  const std::size_t skip = type == 4 ? 3 : 1;
  if (type < 1 || type > 4) return {};
  std::string b(trim_right(bns));
  if (b.size() <= skip) return type == 4 ? std::string("1'") : std::string();
  std::string w = b.substr(skip);
  for (std::size_t i = skip; i < b.size(); ++i) {
    const std::size_t j = i - skip;
    const char c = b[i];
    if (c == 'a' || c == 'b' || c == 'c' || c == 'd' || c == 'e' || c == 'g' || c == 'n') {
      w[j] = 'm';
    } else if (c == '_') {
      w[j] = ' ';
      if (j + 1 < w.size()) w[j + 1] = ' ';
    }
  }
  if (type == 4) w += "1'";
  return remove_blanks(w);
}

std::string_view crystal_system_of(int32_t num) {
  if (num >= 1 && num <= 7) return "Triclinic";
  if (num >= 8 && num <= 98) return "Monoclinic";
  if (num >= 99 && num <= 660) return "Orthorhombic";
  if (num >= 661 && num <= 1230) return "Tetragonal";
  if (num >= 1231 && num <= 1338) return "Trigonal";
  if (num >= 1339 && num <= 1502) return "Hexagonal";
  if (num >= 1503 && num <= 1651) return "Cubic";
  return "Unknown";
}

// The integer before the "." of a number label such as "14.77".
int32_t label_head(std::string_view label) {
  int32_t v = 0;
  const std::string head(label.substr(0, label.find('.')));
  return read_integer(head, v) ? v : 0;
}

void parent_from_text(std::string_view parent, magnetic_space_group_type& g) {
  std::string line(trim_both(parent));
  auto first_word = [](std::string& l) {
    const std::size_t b = l.find(' ');
    std::string w = l.substr(0, b);
    l = b == std::string::npos ? std::string() : std::string(trim_both(l.substr(b)));
    return w;
  };
  g.parent_symbol = cut(first_word(line), 20);
  std::string word = first_word(line);
  int32_t number = 0;
  if (!word.empty() && read_integer(word, number)) {
    g.parent_number = number;
    g.transform_from_parent = cut(first_word(line), transform_text_length);
  } else {
    g.parent_number = 0;
    g.transform_from_parent = cut(word, transform_text_length);
  }
}

void parent_from_labels(magnetic_space_group_type& g) {
  std::string symbol;
  if (g.group_type < 4) {
    g.parent_number = label_head(g.bns_number);
    symbol = cut(g.bns_symbol, 20);
    // a grey group's symbol ends in "1'"
    const std::size_t t = len_trim(symbol);
    if (g.group_type == 2) symbol = symbol.substr(0, t >= 2 ? t - 2 : 0);
  } else {
    g.parent_number = label_head(g.og_number);
    symbol = fixed(cut(g.og_symbol, 20), 20);
    // the subscript of the OG lattice symbol goes
    const std::size_t last = symbol[2] == '2' ? 4 : 3;
    for (std::size_t i = 1; i < last; ++i) symbol[i] = ' ';
  }
  for (char& c : symbol)
    if (c == '\'') c = ' ';
  g.parent_symbol = remove_blanks(symbol);
}

// The coordinate and moment texts of one operator.
void operator_texts(const mat3i& r, const mat3i& m, const vec3f& t, bool mcif, std::string& xyz, std::string& mom) {
  std::string text;
  get_shubnikov_operator_symbol(r, m, t, text, mcif, nullptr, 256);
  if (mcif) {
    // "x,y,z mx,my,mz +1"
    const std::size_t b1 = text.find(' ');
    const std::size_t b2 = text.find(' ', b1 + 1);
    xyz = cut(text.substr(0, b1), magnetic_operator_text_length);
    mom = cut(text.substr(b1 + 1, b2 - b1 - 1), moment_text_length);
    return;
  }
  // "(x,y,z;u,v,w)"
  const std::size_t semi = text.find(';');
  const std::size_t end = len_trim(text);
  xyz = cut(text.substr(1, semi - 1), magnetic_operator_text_length);
  mom = cut(text.substr(semi + 1, end - semi - 2), moment_text_length);
}

void build_from_entry(int32_t num, magnetic_space_group_type& g, const magnetic_group_request& request) {
  const magnetic_group_entry& e = magnetic_group(num);
  g.shubnikov_number = num;
  g.bns_number = cut(e.nlabel_bns, 15);
  g.og_number = cut(e.nlabel_og, 15);
  g.bns_symbol = cut(e.spacegroup_label_bns, 34);
  g.og_symbol = cut(e.spacegroup_label_og, 34);
  g.group_type = e.magtype;
  g.magnetic_point_group = magnetic_point_group(g.bns_symbol, g.group_type);
  g.mxmymz_notation = request.mcif_flag.value_or(false);
  g.cell_given = true;
  g.constraints_given = false;
  g.transform_from_parent.clear();
  g.transform_to_standard = "a,b,c;0,0,0";
  g.transform_from_standard = "a,b,c;0,0,0";
  if (request.parent)
    parent_from_text(*request.parent, g);
  else
    parent_from_labels(g);
  g.standard_setting = true;
  g.crystal_system = std::string(crystal_system_of(num));

  const std::size_t lat_chars = g.group_type == 4 ? 3 : 1;
  g.lattice_type = g.bns_symbol.substr(0, std::min(lat_chars, g.bns_symbol.size()));
  g.lattice_type_symbol = g.lattice_type;
  // The first three vectors listed are the basis; the centrings follow.
  const int32_t c = e.lattice_bns_vectors_count;
  g.centring_count = std::max(c - 2, 1);
  g.centring_vectors.assign(static_cast<std::size_t>(g.centring_count), vec3f{});
  for (int32_t v = 4; v <= c; ++v) {
    const auto& l = e.lattice_bns[static_cast<std::size_t>(v - 1)];
    for (int i = 0; i < 3; ++i)
      g.centring_vectors[static_cast<std::size_t>(v - 3)][i] =
          static_cast<float>(static_cast<double>(l.vector[static_cast<std::size_t>(i)]) / l.denom);
  }

  // The operators come from the general position, the group's first site,
  // which lists the coset representatives without their centring copies.
  // A grey group's position carries no moment: 1' leaves x,y,z where it is
  // and reverses the moment, so the site lists each point once with a zero
  // moment matrix. Each point then stands for two operators, without and
  // with time inversion, in the order of the group's operator list.
  const wyckoff_site_entry empty_site;
  const wyckoff_site_entry& site = e.wyckoff.empty() ? empty_site : e.wyckoff.front();
  struct point_op {
    mat3i rotation;
    vec3f translation;
  };
  std::vector<point_op> points;
  std::vector<mat3i> moments;
  for (const auto& p : site.bns) {
    point_op op{p.xyz, {}};
    for (int i = 0; i < 3; ++i)
      op.translation[i] = static_cast<float>(static_cast<double>(p.fract[static_cast<std::size_t>(i)]) / p.fract_denom);
    points.push_back(op);
    moments.push_back(p.mag);
  }
  if (g.group_type == 2) {
    const std::size_t unique = points.size();
    points.reserve(2 * unique);
    moments.resize(2 * unique);
    for (std::size_t k = 0; k < unique; ++k) {
      points.push_back(points[k]);
      mat3i even = points[k].rotation;
      if (determ_a_i(even) < 0)
        for (int32_t& v : even.a) v = -v;
      moments[k] = even;
      for (int32_t& v : even.a) v = -v;
      moments[unique + k] = even;
    }
  }
  const auto n = static_cast<int32_t>(points.size());
  g.multiplicity = n * g.centring_count;
  const auto total = static_cast<std::size_t>(g.multiplicity);
  g.operators.assign(total, {});
  g.magnetic_operators.assign(total, {});
  g.operator_texts.assign(total, {});
  g.moment_texts.assign(total, {});
  int32_t anti = 0;
  const mat3i identity = mat3i::identity();
  for (int32_t k = 0; k < n; ++k) {
    auto& op = g.operators[static_cast<std::size_t>(k)];
    auto& mop = g.magnetic_operators[static_cast<std::size_t>(k)];
    op.rotation = points[static_cast<std::size_t>(k)].rotation;
    op.translation = points[static_cast<std::size_t>(k)].translation;
    mop.rotation = moments[static_cast<std::size_t>(k)];
    const int32_t d = determ_a_i(op.rotation);
    mat3i signed_rotation = op.rotation;
    if (d <= 0)
      for (int32_t& v : signed_rotation.a) v = -v;
    mop.time_inversion = mop.rotation == signed_rotation ? 1.0f : -1.0f;
    operator_texts(op.rotation, mop.rotation, op.translation, g.mxmymz_notation,
                   g.operator_texts[static_cast<std::size_t>(k)], g.moment_texts[static_cast<std::size_t>(k)]);
    if (g.group_type != 2 && op.rotation == identity && mop.time_inversion < 0) ++anti;
  }
  if (g.centring_count > 1) anti *= g.centring_count;
  for (int32_t l = 1; l < g.centring_count; ++l) {
    for (int32_t k = 0; k < n; ++k) {
      const auto src = static_cast<std::size_t>(k);
      const auto dst = static_cast<std::size_t>(k + l * n);
      g.operators[dst].rotation = g.operators[src].rotation;
      // Reduced to the exact 24ths as a space group's translations are:
      // 1/3 + 1/3 in single precision is not the 2/3 the table means.
      g.operators[dst].translation =
          reduce_translation(g.operators[src].translation + g.centring_vectors[static_cast<std::size_t>(l)]);
      g.magnetic_operators[dst] = g.magnetic_operators[src];
      g.moment_texts[dst] = g.moment_texts[src];
      std::string ignored;
      operator_texts(g.operators[dst].rotation, g.magnetic_operators[dst].rotation, g.operators[dst].translation,
                     g.mxmymz_notation, g.operator_texts[dst], ignored);
    }
  }
  g.anticentring_count = anti;
  g.anticentring_vectors.clear();
  if (g.group_type != 2) {
    for (std::size_t k = 0; k < total; ++k)
      if (g.operators[k].rotation == identity && g.magnetic_operators[k].time_inversion < 0)
        g.anticentring_vectors.push_back(g.operators[k].translation);
    g.anticentring_count = static_cast<int32_t>(g.anticentring_vectors.size());
  }

  g.centred = 0;
  g.centre_coords = {};
  int32_t centre_op = -1;
  mat3i minus_identity = identity;
  for (int32_t& v : minus_identity.a) v = -v;
  for (int32_t k = 0; k < n; ++k) {
    const auto& op = g.operators[static_cast<std::size_t>(k)];
    if (op.rotation != minus_identity || g.magnetic_operators[static_cast<std::size_t>(k)].time_inversion <= 0) continue;
    if (g.centred == 0) g.centred = 1;
    centre_op = k;
    const vec3f& t = op.translation;
    if (std::fabs(t[0]) + std::fabs(t[1]) + std::fabs(t[2]) < 0.001f) {
      g.centred = 2;
      break;
    }
  }
  g.reduced_op_count = n;
  g.centre_text = "Non-Centrosymmetric";
  if (g.centred == 1) {
    g.centre_text = "Centrosymmetric, -1 not @the origin ";
    g.centre_coords = 0.5f * g.operators[static_cast<std::size_t>(centre_op)].translation;
  } else if (g.centred == 2) {
    g.centre_text = "Centrosymmetric, -1@the origin ";
    g.reduced_op_count = n / 2;
  }
}

}  // namespace

int32_t magnetic_group_number(std::string_view symbol) {
  int32_t num = 0;
  if (read_integer(symbol, num)) {
    if (num >= 1 && num <= magnetic_group_total) return num;
    form_fail(" => The number of the Shubnikov group: " + write_i(num, 4) + " is illegal!");
    return 0;
  }
  const std::string_view wanted = trim_right(symbol);
  for (int32_t i = 1; i <= magnetic_group_total; ++i) {
    const auto& e = magnetic_group(i);
    if (wanted == e.spacegroup_label_bns || wanted == e.spacegroup_label_og) return i;
  }
  form_fail(" => The BNS symbol: " + std::string(wanted) + " is illegal! ");
  return 0;
}

std::string other_convention_match(std::string_view symbol, int32_t num) {
  const std::string_view wanted = trim_right(symbol);
  const auto& found = magnetic_group(num);
  const bool as_bns = wanted == found.spacegroup_label_bns;
  for (int32_t i = 1; i <= magnetic_group_total; ++i) {
    if (i == num) continue;
    const auto& e = magnetic_group(i);
    // The convention the symbol was not matched in.
    if (wanted != (as_bns ? e.spacegroup_label_og : e.spacegroup_label_bns)) continue;
    return " => " + std::string(wanted) + " is taken as the " + (as_bns ? "BNS" : "OG") + " symbol of group " +
           std::to_string(num) + " (BNS " + found.nlabel_bns + " " + found.spacegroup_label_bns + "); it is also the " +
           (as_bns ? "OG" : "BNS") + " symbol of group " + std::to_string(i) + " (BNS " + e.nlabel_bns + " " +
           e.spacegroup_label_bns + "): give that group by its number";
  }
  return {};
}

void magnetic_group_from_table(int32_t num, magnetic_space_group_type& group, const magnetic_group_request& request) {
  group = magnetic_space_group_type{};
  build_from_entry(num, group, request);
}

void set_magnetic_space_group(std::string_view symbol, std::string_view setting, magnetic_space_group_type& group,
                              const magnetic_group_request& request) {
  group = magnetic_space_group_type{};
  init_err_form();
  clear_error(warn_form, warn_form_mess);
  auto finish = [&] {
    if (!request.keep_database) deallocate_database();
  };
  allocate_database();
  read_magnetic_data();
  if (err_magg) {
    // Without its table no group can be looked up: say why.
    form_fail(err_magg_mess);
    finish();
    return;
  }
  const int32_t num = magnetic_group_number(symbol);
  if (num == 0) {
    finish();
    return;
  }
  // The first group in table order whose BNS or OG symbol it is, as the
  // look-up has always taken; a symbol that names another group in the
  // other convention is said, or the user would get the other group
  // without knowing (P_C2, BNS 3.6, is the OG symbol of C_a2, BNS 5.17).
  if (const std::string other = other_convention_match(symbol, num); !other.empty())
    raise_error(warn_form, warn_form_mess, other);
  // Leading blanks too: the database form of the keyword lines passes the
  // setting with the blanks that follow its key.
  const std::string_view set = trim_both(setting);
  const bool change = !set.empty() && set != "a,b,c;0,0,0";

  magnetic_space_group_type work;
  magnetic_group_from_table(num, work, request);
  if (change)
    setting_change_maggroup(setting, work, group, request.inverse_setting);
  else
    group = std::move(work);
  finish();
}

}  // namespace vorx
