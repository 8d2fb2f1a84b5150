// kit/settings_store.cpp: the per-user settings store, a text file of typed
// values keyed by key path and name. Every change rewrites the whole file
// through a temporary file in the same directory, flushed to disk and then
// renamed over the old one, so a crash leaves either the old or the new file,
// never a torn one.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "kit/detail.hpp"
#include "kit/os.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace kit {

namespace {

void (*crash_hook)() = nullptr;

struct entry {
  std::string key, name;
  int32_t type = 0;
  std::string value;  // the text, or the integer in decimal
};

// Tabs, newlines and backslashes inside a text are escaped so that each entry
// stays one line of four tab-separated columns.
std::string escape(std::string_view s) {
  std::string r;
  for (char c : s) {
    if (c == '\\') r += "\\\\";
    else if (c == '\t') r += "\\t";
    else if (c == '\n') r += "\\n";
    else if (c == '\r') r += "\\r";
    else r.push_back(c);
  }
  return r;
}

std::string unescape(std::string_view s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      r.push_back(s[i]);
      continue;
    }
    char n = s[++i];
    r.push_back(n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n);
  }
  return r;
}

std::vector<entry> load() {
  std::vector<entry> out;
  std::ifstream in(settings_file_path());
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1),
                c = b == std::string::npos ? b : line.find('\t', b + 1);
    if (c == std::string::npos) continue;  // a damaged line is skipped, the others still count
    entry e;
    e.key = unescape(std::string_view(line).substr(0, a));
    e.name = unescape(std::string_view(line).substr(a + 1, b - a - 1));
    std::string_view t = std::string_view(line).substr(b + 1, c - b - 1);
    if (std::from_chars(t.data(), t.data() + t.size(), e.type).ec != std::errc()) continue;
    e.value = unescape(std::string_view(line).substr(c + 1));
    out.push_back(std::move(e));
  }
  return out;
}

bool make_dirs(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;  // a file where the folder should be
    return false;
  }
  std::size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !make_dirs(dir.substr(0, slash))) return false;
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool save(const std::vector<entry>& entries) {
  std::string path = settings_file_path();
  std::size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  if (!make_dirs(dir)) {
    detail::fail_os(errno);
    return false;
  }
  std::string data = "# Tessaryne settings: key, name, type (1 text, 4 integer), value\n";
  for (const entry& e : entries)
    data += escape(e.key) + '\t' + escape(e.name) + '\t' + std::to_string(e.type) + '\t' + escape(e.value) + '\n';
  // The store's file is replaced only by a whole one: a crash or a full
  // disk leaves the older settings.
  vorx::whole_file_writer out(path, vorx::unit_form::stream);
  if (out.is_open()) {
    vorx::write_bytes(out.unit(), data.data(), data.size());
    if (crash_hook && vorx::flush_unit(out.unit()) == 0) crash_hook();
  }
  const vorx::file_write_status st = out.commit();
  if (!st.ok()) {
    detail::fail_os(st.code);
    return false;
  }
  return true;
}

const entry* find(const std::vector<entry>& es, std::string_view key, std::string_view name) {
  for (const entry& e : es)
    if (e.key == key && e.name == name) return &e;
  return nullptr;
}

void put(std::string_view key, std::string_view name, int32_t type, std::string value) {
  std::vector<entry> es = load();
  bool replaced = false;
  for (entry& e : es)
    if (e.key == key && e.name == name) {
      e.type = type;
      e.value = std::move(value);
      replaced = true;
      break;
    }
  if (!replaced) es.push_back({std::string(key), std::string(name), type, std::move(value)});
  save(es);
}

}  // namespace

std::string settings_file_path() {
  if (const char* p = std::getenv("TESSARYNE_SETTINGS"); p && *p) return p;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/tessaryne/settings";
  const char* h = std::getenv("HOME");
  return std::string(h && *h ? h : ".") + "/.config/tessaryne/settings";
}

void set_settings_crash_hook(void (*hook)()) { crash_hook = hook; }

void IOsRegistryGet(std::string_view key, std::string& buffer, std::string_view name, int32_t* type,
                    int32_t* length) {
  std::vector<entry> es = load();
  const entry* e = find(es, key, name);
  if (!e) {
    if (type) *type = 0;
    if (length) *length = 0;
    return;
  }
  if (type) *type = e->type;
  if (e->type == reg_integer) {
    int32_t v = 0;
    std::from_chars(e->value.data(), e->value.data() + e->value.size(), v);
    if (buffer.size() < 4) buffer.resize(4, ' ');
    std::memcpy(buffer.data(), &v, 4);
    if (length) *length = 4;
    return;
  }
  std::size_t cap = buffer.empty() ? e->value.size() : buffer.size();
  std::string t = e->value.substr(0, cap);
  if (length) *length = static_cast<int32_t>(t.size());
  // An empty text has nothing to give: the buffer keeps what it holds, as
  // for an absent name, and only the type tells the two apart.
  if (t.empty()) return;
  t.resize(cap, ' ');
  buffer = std::move(t);
}

void IOsRegistryGet(std::string_view key, int32_t& value, std::string_view name, int32_t* type) {
  std::vector<entry> es = load();
  const entry* e = find(es, key, name);
  if (type) *type = e ? e->type : 0;
  if (!e || e->type != reg_integer) return;
  int32_t v = 0;
  if (std::from_chars(e->value.data(), e->value.data() + e->value.size(), v).ec == std::errc()) value = v;
}

void IOsRegistryPut(std::string_view key, std::string_view text, std::string_view name, int32_t type) {
  if (type != reg_text) {
    detail::fail(detail::err_bad_argument);
    return;
  }
  put(key, name, reg_text, std::string(text));
}

void IOsRegistryPut(std::string_view key, int32_t value, std::string_view name, int32_t type) {
  if (type != reg_integer) {
    detail::fail(detail::err_bad_argument);
    return;
  }
  put(key, name, reg_integer, std::to_string(value));
}

}  // namespace kit
