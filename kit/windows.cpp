// kit/windows.cpp: main and child windows, their menus, tool bars and status
// bars, the cursor, and the screen and system queries.
#include <algorithm>

#include "kit/detail.hpp"
#include "kit/menus.hpp"
#include "kit/windows.hpp"

namespace kit {

namespace detail {

// Keeps a model of each window in mstate().windows, keyed by handle, and tells the backend, be(),
// about changes once the model holds them. Calls on the current window look up current_window
// through this function, which gives null for a handle that is unknown or not open; they then
// record an error with fail() and change nothing. Menus are trees of nodes copied from resource
// rows, tool bars are flat lists of buttons, and the item calls search the windows for a command
// id instead of using the current window.
window_model* window(int32_t handle) {
  auto it = mstate().windows.find(handle);
  return it != mstate().windows.end() && it->second.open ? &it->second : nullptr;
}

namespace {

// Copies one level of the menu, starting at row first and following next until an index falls
// outside the table; a submenu row recurses from its child row.
void add_items(const res_menu& m, int32_t first, std::vector<menu_node>& out) {
  // Rows link forward only; the guard stops a malformed table from looping.
  int32_t guard = static_cast<int32_t>(m.items.size());
  for (int32_t i = first; i >= 0 && i < static_cast<int32_t>(m.items.size()) && guard-- > 0; i = m.items[i].next) {
    const res_menu_item& r = m.items[i];
    menu_node n;
    n.id = r.id;
    n.kind = r.kind;
    // The resource may hold null here, and a std::string must not be built from a null pointer.
    n.text = r.text ? r.text : "";
    n.accel_text = r.accel_text ? r.accel_text : "";
    n.mnemonic = r.mnemonic;
    if (r.kind == menu_kind_submenu) add_items(m, r.child, n.children);
    out.push_back(std::move(n));
  }
}

// Searches depth first and erases the first match together with its whole subtree. It returns
// straight after the erase, which invalidates the iterator. Id 0 matches nothing, because
// separators carry it.
bool remove_node(std::vector<menu_node>& nodes, int32_t id) {
  for (auto it = nodes.begin(); it != nodes.end(); ++it) {
    if (it->id == id && id != 0) {
      nodes.erase(it);
      return true;
    }
    if (remove_node(it->children, id)) return true;
  }
  return false;
}

bool insert_node(std::vector<menu_node>& nodes, int32_t id, int32_t position, menu_node&& n) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].id == id && id != 0) {
      // Any position other than menu_insert_before means after: for a match at index 2 the new
      // node goes to index 2 or index 3.
      std::size_t at = position == menu_insert_before ? i : i + 1;
      nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(at), std::move(n));
      return true;
    }
    // std::move is only a cast here, so n keeps its contents through searches that fail and is
    // emptied only by the insert that succeeds.
    if (insert_node(nodes[i].children, id, position, std::move(n))) return true;
  }
  return false;
}

// Finds the monitor that holds a point and its number, counted from 1. A point on no monitor gives
// the first one, with number 1.
monitor_rect monitor_of(int32_t x, int32_t y, int32_t& number) {
  std::vector<monitor_rect> ms = be().monitors();
  if (ms.empty()) ms.push_back({0, 0, 1920, 1080});
  number = 1;
  for (std::size_t i = 0; i < ms.size(); ++i) {
    const monitor_rect& m = ms[i];
    // The right and bottom edges are exclusive, so with two monitors 1920 wide side by side, x =
    // 1920 belongs to the second alone.
    if (x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height) {
      number = static_cast<int32_t>(i) + 1;
      return m;
    }
  }
  return ms.front();
}

void open_window(int32_t handle, const window_options& o) {
  kit_state& s = mstate();
  window_model& w = s.windows[handle];
  // Starts from a blank model, so nothing set under this handle before carries over.
  w = window_model{};
  w.handle = handle;
  w.open = true;
  w.flags = o.flags;
  // Width and height are judged as a pair: if the check fails, both fall back, giving 640 by 480
  // and never a mix.
  w.width = raster_size_ok(o.width, o.height) ? o.width : 640;
  w.height = raster_size_ok(o.width, o.height) ? o.height : 480;
  int32_t mon = 1;
  monitor_rect m = monitor_of(0, 0, mon);
  // Centres on the monitor holding the point (0, 0): a width of 640 on 1920 gives an offset of
  // 640. The max keeps a window larger than the monitor at its left or top edge.
  w.x = o.x == default_position ? m.x + std::max(0, (m.width - w.width) / 2) : o.x;
  w.y = o.y == default_position ? m.y + std::max(0, (m.height - w.height) / 2) : o.y;
  w.client_x = w.x;
  w.client_y = w.y;
  w.title = std::string(o.title);
  w.colour = o.colour >= 0 ? o.colour : 0xC0C0C0;
  w.canvas.pixels.resize(w.width, w.height, opaque | static_cast<uint32_t>(w.colour));
  // A menu or tool bar that is not found records an error, but the window still opens without it.
  if (o.menu) build_menu(w, o.menu);
  if (o.toolbar) build_toolbar(w, o.toolbar);
  s.current_window = handle;
  // Told last, when the model is complete and already current.
  be().window_opened(handle);
}

// GL resources go first, while the model still exists. The erase ends the life of the
// window_model, so pointers to it must not be used afterwards.
void close_window(int32_t handle) {
  release_gl_of(target_window, handle, 0);
  mstate().windows.erase(handle);
  be().window_closed(handle);
}

}  // namespace

// The pointer leads into the menu's own vectors; inserting or removing nodes can invalidate it, so
// use it at once.
menu_node* find_menu_node(std::vector<menu_node>& nodes, int32_t id) {
  for (menu_node& n : nodes) {
    if (n.id == id && id != 0) return &n;
    if (menu_node* c = find_menu_node(n.children, id)) return c;
  }
  return nullptr;
}

void build_menu(window_model& w, int32_t menu_id) {
  // Cleared before the lookup, so an unknown resource leaves an empty menu with menu_id 0, not the
  // former menu.
  w.menu.clear();
  w.menu_id = 0;
  const res_menu* m = find_menu(menu_id);
  if (!m) {
    fail(err_no_resource);
    return;
  }
  w.menu_id = menu_id;
  if (!m->items.empty()) add_items(*m, 0, w.menu);
}

void build_toolbar(window_model& w, int32_t toolbar_id) {
  w.toolbar.clear();
  w.toolbar_id = 0;
  const res_toolbar* t = find_toolbar(toolbar_id);
  if (!t) {
    fail(err_no_resource);
    return;
  }
  w.toolbar_id = toolbar_id;
  for (int32_t c : t->commands) {
    toolbar_button b;
    b.command = c;
    // Command 0 is not looked up, and a command without a string keeps the default tooltip; its
    // button is added either way.
    if (const char* tip = c ? find_string(c) : nullptr) b.tooltip = tip;
    w.toolbar.push_back(std::move(b));
  }
}

}  // namespace detail

using detail::mstate;

void WindowOpen(const window_options& options) {
  // Opening again closes the earlier main window and its children first.
  if (mstate().windows.count(main_window)) WindowClose();
  detail::open_window(main_window, options);
}

void WindowClose() {
  // The handles are copied because close_window erases from the map, which must not happen while
  // it is being iterated.
  std::vector<int32_t> handles;
  for (auto& [h, w] : mstate().windows) handles.push_back(h);
  // Children first, the main window last.
  std::sort(handles.rbegin(), handles.rend());
  // The handles are now in descending order: 0, 1 and 2 close as 2, 1, 0.
  for (int32_t h : handles) detail::close_window(h);
  mstate().current_window = main_window;
}

void WindowOpenChild(int32_t& handle, const window_options& options) {
  // Closing a child does not wind the counter back, so a stale handle does not come to mean a
  // newer child.
  handle = mstate().next_child++;
  detail::open_window(handle, options);
}

void WindowCloseChild(int32_t handle) {
  // The main window is refused here, since closing it has to take the children along; WindowClose
  // does that.
  if (handle == main_window || !detail::window(handle)) {
    detail::fail(detail::err_no_window);
    return;
  }
  detail::close_window(handle);
  // Without this the current handle would name an erased window and the calls that follow would
  // fail.
  if (mstate().current_window == handle) mstate().current_window = main_window;
}

void WindowSelect(int32_t handle) {
  if (!detail::window(handle)) {
    detail::fail(detail::err_no_window);
    return;
  }
  mstate().current_window = handle;
}

// Each part stands alone: default_position keeps that coordinate, and a size that is unchanged or
// fails the check is ignored while the move still applies.
void WindowSizePos(int32_t width, int32_t height, int32_t x, int32_t y) {
  window_model* w = detail::window(mstate().current_window);
  if (!w) {
    detail::fail(detail::err_no_window);
    return;
  }
  // The drawing area moves with the window.
  if (x != default_position) w->client_x += x - w->x, w->x = x;
  // The client offset must be taken before y is overwritten: moving y from 100 to 150 takes a
  // client_y of 130 to 180.
  if (y != default_position) w->client_y += y - w->y, w->y = y;
  if (raster_size_ok(width, height) && (width != w->width || height != w->height)) {
    w->width = width;
    w->height = height;
    w->canvas.pixels.resize(width, height, opaque | static_cast<uint32_t>(w->colour));
    detail::resize_gl_of_window(w->handle);
    // A window the program resizes is reported resized like one the user
    // drags larger: the program lays out and draws its view from the notice.
    win_message m;
    m.win = w->handle;
    m.value1 = width;
    m.value2 = height;
    detail::post(msg_resize, m);
  }
  detail::be().window_updated(w->handle);
}

void WindowStatusBarParts(std::span<const int32_t> widths) {
  window_model* w = detail::window(mstate().current_window);
  if (!w) {
    detail::fail(detail::err_no_window);
    return;
  }
  w->status_widths.assign(widths.begin(), widths.end());
  // Parts that remain keep their text, and added parts start empty.
  w->status_texts.resize(widths.size());
  detail::be().window_updated(w->handle);
}

void WindowOutStatusBar(int32_t part, std::string_view text) {
  window_model* w = detail::window(mstate().current_window);
  if (!w || part < 1) {
    detail::fail(w ? detail::err_bad_argument : detail::err_no_window);
    return;
  }
  // Text may be written to a part not yet laid out: the list of texts grows to reach it, and the
  // widths stay as they are.
  if (static_cast<std::size_t>(part) > w->status_texts.size()) w->status_texts.resize(part);
  w->status_texts[part - 1] = std::string(text);
  detail::be().window_updated(w->handle);
}

void WindowTitle(int32_t handle, std::string_view title) {
  window_model* w = detail::window(handle);
  if (!w) {
    detail::fail(detail::err_no_window);
    return;
  }
  // An unchanged title costs no backend update.
  if (w->title == title) return;
  w->title = std::string(title);
  detail::be().window_updated(w->handle);
}

void WMenu(int32_t menu) {
  window_model* w = detail::window(mstate().current_window);
  if (!w) {
    detail::fail(detail::err_no_window);
    return;
  }
  detail::build_menu(*w, menu);
  // Sent even when the resource was not found, because build_menu has emptied the menu by then.
  detail::be().menu_updated(w->handle);
}

void WCursorShape(int32_t shape) {
  window_model* w = detail::window(mstate().current_window);
  // Falls back to the main window when the current handle has no open window.
  if (!w) w = detail::window(main_window);
  if (!w) {
    detail::fail(detail::err_no_window);
    return;
  }
  w->cursor = shape;
  detail::be().window_updated(w->handle);
}

void WFlushBuffer() { detail::be().flush(); }

int32_t WInfoWindow(int32_t item) {
  window_model* w = detail::window(mstate().current_window);
  if (!w) {
    detail::fail(detail::err_no_window);
    return 0;
  }
  switch (item) {
    case info_window_width: return w->width;
    case info_window_height: return w->height;
    case info_window_x: return w->x;
    case info_client_x: return w->client_x;
    case info_window_y: return w->y;
    case info_client_y: return w->client_y;
    case info_window_monitor: {
      int32_t n = 1;
      // Only the number is wanted; it follows the window's top left corner, even when most of the
      // window lies on another monitor.
      detail::monitor_of(w->x, w->y, n);
      return n;
    }
    default: return 0;
  }
}

int32_t WInfoScreen(int32_t item) {
  std::vector<monitor_rect> ms = detail::be().monitors();
  // One assumed monitor keeps front() valid when the backend lists none.
  if (ms.empty()) ms.push_back({0, 0, 1920, 1080});
  switch (item) {
    case info_screen_width: return ms.front().width;
    case info_screen_height: return ms.front().height;
    case info_screen_depth: return detail::be().screen_depth();
    case info_screen_monitors: return static_cast<int32_t>(ms.size());
    default: return 0;
  }
}

int32_t WInfoMonitor(int32_t monitor, int32_t item) {
  std::vector<monitor_rect> ms = detail::be().monitors();
  // Monitors count from 1, as info_window_monitor reports them, so monitor 2 is ms[1].
  if (monitor < 1 || monitor > static_cast<int32_t>(ms.size())) {
    detail::fail(detail::err_bad_argument);
    return 0;
  }
  const monitor_rect& m = ms[monitor - 1];
  switch (item) {
    case info_monitor_x: return m.x;
    case info_monitor_y: return m.y;
    case info_monitor_width: return m.width;
    case info_monitor_height: return m.height;
    default: return 0;
  }
}

int32_t WInfoSystem(int32_t item) {
  switch (item) {
#if defined(_WIN32)
    case sys_os_family: return os_windows;
    case sys_os_variant: return 0;
    case sys_path_separator: return '\\';
#else
    case sys_os_family: return os_unix_x11;
#if defined(__APPLE__)
    case sys_os_variant: return os_macos;
#else
    // Every build that is neither Windows nor Apple answers os_linux.
    case sys_os_variant: return os_linux;
#endif
    case sys_path_separator: return '/';
#endif
    default: return 0;
  }
}

void WEditFile(std::string_view file) {
  window_model* w = detail::window(mstate().current_window);
  if (!w) {
    detail::fail(detail::err_no_window);
    return;
  }
  // A window waits for its editor's close only while one shows the file.
  if (!detail::be().edit_file(w->handle, file)) {
    detail::fail(detail::err_file);
    return;
  }
  // Set only after the backend has accepted the file, so a failed call leaves the earlier name in
  // place.
  w->edited_file = std::string(file);
}

void WHelpFile(std::string_view file) { detail::be().help_file(file); }

// ---- menus -----------------------------------------------------------------

int32_t menu_letter_choice(const std::vector<menu_node>& items, char letter) {
  // Folds ASCII letters only, whatever the locale; other bytes compare as they are.
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const char want = fold(letter);
  // The first pass tries marked mnemonics over the whole list, the second the first nonblank
  // letter of items without one. So a marked S in a later item wins over an earlier unmarked
  // "Save".
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const menu_node& n = items[i];
      if (n.kind == menu_kind_separator || !n.enabled) continue;
      char c = 0;
      // A mnemonic is an index into the text. One past its end gives no letter here, and none in
      // the second pass either, which takes negative ones only.
      if (pass == 0 && n.mnemonic >= 0 && static_cast<std::size_t>(n.mnemonic) < n.text.size()) c = n.text[n.mnemonic];
      if (pass == 1 && n.mnemonic < 0) {
        std::size_t b = n.text.find_first_not_of(' ');
        if (b != std::string::npos) c = n.text[b];
      }
      if (c && fold(c) == want) return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// Applies to the windows' menus and tool bars alike, so a button and a menu item with the same
// command stay in step. Any property other than menu_checked sets enabled.
void WMenuSetState(int32_t item, int32_t property, int32_t value) {
  bool found = false;
  for (auto& [h, w] : mstate().windows) {
    bool here = false;
    if (menu_node* n = detail::find_menu_node(w.menu, item)) {
      (property == menu_checked ? n->checked : n->enabled) = value != 0;
      here = true;
    }
    for (toolbar_button& b : w.toolbar) {
      if (b.command == item && item != 0) {
        (property == menu_checked ? b.checked : b.enabled) = value != 0;
        here = true;
      }
    }
    // One notice per window, however many of its entries changed.
    if (here) detail::be().menu_updated(h);
    found = found || here;
  }
  if (!found) detail::fail(detail::err_no_menu_item);
}

int32_t WMenuGetState(int32_t item, int32_t property) {
  for (auto& [h, w] : mstate().windows) {
    // The first match answers, and within a window the menu is asked before the tool bar.
    if (menu_node* n = detail::find_menu_node(w.menu, item))
      return (property == menu_checked ? n->checked : n->enabled) ? 1 : 0;
    for (const toolbar_button& b : w.toolbar)
      if (b.command == item && item != 0) return (property == menu_checked ? b.checked : b.enabled) ? 1 : 0;
  }
  detail::fail(detail::err_no_menu_item);
  return 0;
}

// Changes menu text in each window that has the item; tool-bar buttons do not count as a match.
void WMenuSetString(int32_t item, std::string_view text) {
  bool found = false;
  for (auto& [h, w] : mstate().windows) {
    if (menu_node* n = detail::find_menu_node(w.menu, item)) {
      n->text = std::string(text);
      found = true;
      detail::be().menu_updated(h);
    }
  }
  if (!found) detail::fail(detail::err_no_menu_item);
}

void WMenuItemInsert(int32_t item, int32_t position, int32_t new_item, std::string_view text) {
  for (auto& [h, w] : mstate().windows) {
    // Built afresh for each window, and the search stops at the first window whose menu holds the
    // item.
    menu_node n;
    n.id = new_item;
    // A new id of 0 makes a separator, and its text is dropped.
    n.kind = new_item == 0 ? menu_kind_separator : menu_kind_command;
    n.text = new_item == 0 ? std::string() : std::string(text);
    if (detail::insert_node(w.menu, item, position, std::move(n))) {
      detail::be().menu_updated(h);
      return;
    }
  }
  detail::fail(detail::err_no_menu_item);
}

void WMenuItemDelete(int32_t item) {
  for (auto& [h, w] : mstate().windows) {
    // Removes the item from one window only, the first found to hold it; a submenu goes with all
    // its children.
    if (detail::remove_node(w.menu, item)) {
      detail::be().menu_updated(h);
      return;
    }
  }
  detail::fail(detail::err_no_menu_item);
}

}  // namespace kit
