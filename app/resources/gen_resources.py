#!/usr/bin/env python3
"""Compiles the resource sources (*.res) of app/resources into constant tables.

Usage: gen_resources.py OUTPUT.cpp INPUT.res...
       gen_resources.py --fields OUTPUT.hpp INPUT.res...

The second form writes the header of the named dialog fields instead: for
every dialog, a namespace tessaryne::fields::NAME holding the
dialog's number as `dialog` and each named field's number under its name.

Each source holds one menu, dialog, accelerator table, tool bar, string table,
font table or image set, in a line format ('#' starts a comment; texts in
double or single quotes with backslash escapes). A dialog's source is named
after the dialog, dialog_NAME.res for its name line; the others after what
they serve (menu_main_window.res, toolbar_main_window.res, ...):

  dialog ID "Title"          name NAME / size W H / frame KIND / stretch F / resize N /
                             fields, then one field per line, and at the
                             end optionally layout and its lines (the
                             arrangement of the fields, dialog_layout.py):
  ID TYPE ["caption"] [attributes]
      TYPE: label picture group text integer real double button checkbox
            radio combo listbox progress grid trackbar
      attributes: initially "t", default, picture-button, read-only,
            multi-line, spinner, vertical, checked, group, join, max N,
            range A B, at-least A, format "(F8.1)", track MIN MAX TICK PAGE
            [at POS], progress MIN MAX, options "a" "b"... [selected N],
            font N, colour R G B, shortcut 'c', grid COLS ROWS template D,
            exstyle N, filled, frame, centred, right, sunken,
            name NAME (the field's constant in the fields header)
  menu ID                    items indented two blanks per level:
  ID "text" [mnemonic N] [accel "Ctrl+Q"]   or   separator
  accelerators MENU          rows: COMMAND KEYSYM [ctrl]
  toolbar ID W H             rows: COMMAND or separator
  strings                    rows: ID "text"
  fonts                      rows: N FAMILY STYLE POINTS
  image ID KIND W H [hot X Y]   palette rows "C R G B" or "C transparent",
                             then pixel rows (tile starts the next W-wide
                             block to the right), closed by end

A numeric field without a content starts at "0" (integer) or "0.0000" (real).
Dialog geometry is made by dialog_layout.py from the layout section, or from
the creation order when there is none, in dialog units.
"""

import os
import re
import shlex
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no cache files in the source tree
import dialog_layout  # noqa: E402

FIELD_TYPES = {
    'label': 1, 'picture': 2, 'group': 3, 'text': 4, 'integer': 5, 'real': 6, 'double': 7,
    'button': 8, 'checkbox': 9, 'radio': 10, 'combo': 11, 'listbox': 12, 'progress': 14,
    'grid': 15, 'trackbar': 16,
}
FRAMES = {
    'fixed': 0x80C80084, 'resizable': 0x80CC0004, 'resizable-minmax': 0x82CF0004,
    'no-close': 0x80C00084, 'child': 0x00000004,
}
IMAGE_KINDS = {'bitmap': 1, 'icon': 2, 'cursor': 3}
FAMILIES = {'dialog': 0, 'sans': 1, 'serif': 2, 'mono': 3}
STYLES = {'regular': 0, 'bold': 1, 'italic': 2, 'bold-italic': 3}

WS_CHILD_VISIBLE = 0x50000000
TABSTOP, GROUP, BORDER = 0x00010000, 0x00020000, 0x00800000


class ResError(Exception):
    pass


def keysym(name):
    if len(name) == 1:
        return ord(name)
    if name.startswith('KP_F') and name[4:].isdigit():
        return 0xFF91 + int(name[4:]) - 1
    if name.startswith('F') and name[1:].isdigit():
        return 0xFFBE + int(name[1:]) - 1
    raise ResError('unknown key %r' % name)


def c_text(s):
    out = []
    for b in s.encode('utf-8'):
        ch = chr(b)
        if ch in '\\"':
            out.append('\\' + ch)
        elif 32 <= b < 127:
            out.append(ch)
        else:
            out.append('\\%03o' % b)
    return '"' + ''.join(out) + '"'


def c_double(v):
    r = repr(float(v))
    return r if ('e' in r or '.' in r or 'inf' in r) else r + '.0'


def tokens(line, where):
    try:
        lex = shlex.shlex(line, posix=True)
        lex.whitespace_split = True
        lex.commenters = ''
        return list(lex)
    except ValueError as e:
        raise ResError('%s: %s' % (where, e))


def source_lines(path):
    with open(path, encoding='utf-8') as f:
        for n, raw in enumerate(f, 1):
            line = raw.rstrip('\n')
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            yield n, line


# ---- dialogs -----------------------------------------------------------------

def parse_field(toks, where):
    if len(toks) < 2 or toks[1] not in FIELD_TYPES:
        raise ResError('%s: expected "ID TYPE"' % where)
    f = dict(id=int(toks[0]), kind=toks[1], type=FIELD_TYPES[toks[1]], label='', flags=set(),
             checked=0, max=0, lo=1.0, hi=-1.0, shortcut=0, colours=[256] * 6, track=None,
             options=None, selected=-1, progress=None, grid=None, format='', font=0, exstyle=0)
    i = 2
    if i < len(toks) and toks[i] not in ATTRIBUTE_WORDS:
        f['label'] = toks[i]
        i += 1
    while i < len(toks):
        a = toks[i]
        i += 1
        def take(n):
            nonlocal i
            if i + n > len(toks):
                raise ResError('%s: %s needs %d values' % (where, a, n))
            v = toks[i:i + n]
            i += n
            return v
        if a in ('default', 'picture-button', 'read-only', 'multi-line', 'spinner', 'vertical',
                 'group', 'join', 'filled', 'frame', 'centred', 'right', 'sunken'):
            f['flags'].add(a)
        elif a == 'checked':
            f['checked'] = 1
        elif a == 'initially':
            f['label'] = take(1)[0]
        elif a == 'max':
            f['max'] = int(take(1)[0])
        elif a == 'range':
            lo, hi = take(2)
            f['lo'], f['hi'] = float(lo), float(hi)
        elif a == 'at-least':
            f['lo'], f['hi'] = float(take(1)[0]), 1.0e300
        elif a == 'format':
            f['format'] = take(1)[0]
        elif a == 'track':
            mn, mx, tick, page = (int(v) for v in take(4))
            pos = 0
            if i < len(toks) and toks[i] == 'at':
                i += 1
                pos = int(take(1)[0])
            f['track'] = [pos, mn, mx, tick, page]
        elif a == 'progress':
            mn, mx = (int(v) for v in take(2))
            f['progress'] = [0, mn, mx]
        elif a == 'options':
            opts = []
            while i < len(toks) and toks[i] not in ATTRIBUTE_WORDS:
                opts.append(toks[i])
                i += 1
            f['options'] = opts
            if i < len(toks) and toks[i] == 'selected':
                i += 1
                f['selected'] = int(take(1)[0]) - 1
        elif a == 'font':
            f['font'] = int(take(1)[0])
        elif a == 'colour':
            f['colours'][0:3] = [int(v) for v in take(3)]
        elif a == 'shortcut':
            f['shortcut'] = ord(take(1)[0])
        elif a == 'grid':
            cols, rows, word, tmpl = take(4)
            if word != 'template':
                raise ResError('%s: grid COLS ROWS template D' % where)
            f['grid'] = [int(cols), int(rows), int(tmpl), 0]
        elif a == 'exstyle':
            f['exstyle'] = int(take(1)[0], 0)
        elif a == 'name':
            f['name'] = identifier(take(1)[0], where)
        else:
            raise ResError('%s: unknown attribute %r' % (where, a))
    return f


ATTRIBUTE_WORDS = {
    'default', 'picture-button', 'read-only', 'multi-line', 'spinner', 'vertical', 'group', 'join',
    'filled', 'frame', 'centred', 'right', 'sunken', 'checked', 'initially', 'max', 'range',
    'at-least', 'format', 'track', 'progress', 'options', 'selected', 'font', 'colour', 'shortcut',
    'grid', 'exstyle', 'name',
}

IDENTIFIER = re.compile(r'[a-z][a-z0-9_]*$')
# Words a constant may not take: C++ keywords near the names fields get, and
# the dialog's own number.
RESERVED = {'dialog', 'default', 'delete', 'new', 'auto', 'register', 'export', 'float', 'int', 'char',
            'bool', 'double', 'long', 'short', 'signed', 'unsigned', 'void', 'const', 'static', 'switch',
            'case', 'break', 'continue', 'return', 'if', 'else', 'for', 'while', 'do', 'goto', 'this',
            'true', 'false', 'class', 'struct', 'union', 'enum', 'namespace', 'using', 'template',
            'typename', 'operator', 'private', 'public', 'protected', 'friend', 'virtual', 'inline',
            'and', 'or', 'not', 'xor', 'try', 'catch', 'throw', 'sizeof', 'typedef', 'volatile'}


def identifier(word, where):
    if not IDENTIFIER.match(word) or word in RESERVED:
        raise ResError('%s: %r is no name for a constant (lower case, digits and _)' % (where, word))
    return word


def styles(fields):
    prev_radio = False
    for f in fields:
        t, fl = f['kind'], f['flags']
        s = WS_CHILD_VISIBLE
        if t in ('text', 'integer', 'real', 'double', 'button', 'checkbox', 'combo', 'listbox',
                 'trackbar', 'grid'):
            s |= TABSTOP
        if t in ('text', 'integer', 'real', 'double', 'listbox', 'grid'):
            s |= BORDER
        if t == 'radio':
            # A run of radio buttons is a group; 'group' splits a run and
            # 'join' continues the group of the last radio button.
            starts = 'group' in fl or (not prev_radio and 'join' not in fl)
            s |= 0x9
            if starts:
                s |= GROUP | TABSTOP
        prev_radio = t == 'radio'
        if t == 'button':
            s |= 0x1 if 'default' in fl else 0
            s |= 0x80 if 'picture-button' in fl else 0
        if t == 'checkbox':
            s |= 0x3
        if t == 'group':
            s |= 0x7
        if t == 'label':
            s |= 0x1 if 'centred' in fl else 0x2 if 'right' in fl else 0
            s |= 0x1000 if 'sunken' in fl else 0
        if t in ('text', 'integer', 'real', 'double'):
            s |= 0x800 if 'read-only' in fl else 0
            s |= 0x00B300C4 if 'multi-line' in fl else 0
        if t == 'trackbar':
            s |= 0x1 | (0x2 if 'vertical' in fl else 0)
        if t == 'picture':
            s |= 4 if 'filled' in fl else 7 if 'frame' in fl else 14
        f['style'] = s
        f['kitstyle'] = 0x8000 if 'spinner' in fl else 0


def parse_dialog(path, lines):
    d = None
    in_fields = False
    layout_lines = None
    for n, line in lines:
        where = '%s:%d' % (path, n)
        t = tokens(line, where)
        if layout_lines is not None:
            layout_lines.append(t)
        elif in_fields and t[0] == 'layout':
            layout_lines = []
        elif not in_fields:
            key = t[0]
            if key == 'dialog':
                d = dict(id=int(t[1]), title=t[2] if len(t) > 2 else '', w=0, h=0, style=FRAMES['fixed'],
                         resize=0, font=0, stretch=0, fields=[], name=None)
            elif d is None:
                raise ResError('%s: a dialog source starts with "dialog"' % where)
            elif key == 'size':
                d['w'], d['h'] = int(t[1]), int(t[2])
            elif key == 'frame':
                if t[1] not in FRAMES:
                    raise ResError('%s: unknown frame %r' % (where, t[1]))
                d['style'] = FRAMES[t[1]]
            elif key == 'stretch':
                d['stretch'] = int(t[1])
            elif key == 'resize':
                d['resize'] = int(t[1])
            elif key == 'font':
                d['font'] = int(t[1])
            elif key == 'name':
                d['name'] = identifier(t[1], where)
            elif key == 'fields':
                in_fields = True
            else:
                raise ResError('%s: unknown dialog line %r' % (where, key))
        else:
            d['fields'].append(parse_field(t, where))
    # A numeric field whose source gives no content starts at zero, the way
    # the dialog editor left them.
    for f in d['fields']:
        if not f['label'] and f['kind'] in ('integer', 'real', 'double'):
            f['label'] = '0' if f['kind'] == 'integer' else '0.0000'
    ids = [f['id'] for f in d['fields']]
    if len(ids) != len(set(ids)):
        raise ResError('%s: a field number occurs twice in dialog %d' % (path, d['id']))
    names = [f['name'] for f in d['fields'] if 'name' in f]
    if len(names) != len(set(names)):
        raise ResError('%s: a field name occurs twice in dialog %d' % (path, d['id']))
    # A dialog is found by what it is, not by its number: its source is
    # named after it.
    if d['name'] is None:
        raise ResError('%s: dialog %d has no name line' % (path, d['id']))
    if os.path.basename(path) != 'dialog_%s.res' % d['name']:
        raise ResError('%s: dialog %d is named %s; its source is dialog_%s.res'
                       % (path, d['id'], d['name'], d['name']))
    styles(d['fields'])
    d['layout'] = None
    if layout_lines is not None:
        d['layout'] = dialog_layout.parse_layout(d, layout_lines, path)
    return d


def emit_dialog(d, out):
    did = d['id']
    for f in d['fields']:
        if f['options']:
            out.append('const char* const opts_%d_%d[] = {%s};' % (
                did, f['id'], ', '.join(c_text(o) for o in f['options'])))
    out.append('const res_field fields_%d[] = {' % did)
    for f in d['fields']:
        x, y, w, h = f['rect']
        tr = f['track'] or [0, 0, 0, 0, 0]
        pr = f['progress'] or [0, 0, 0]
        gr = f['grid'] or [0, 0, 0, 0]
        opts = 'std::span<const char* const>(opts_%d_%d)' % (did, f['id']) if f['options'] else '{}'
        out.append(
            '    {%d, %d, %d, %d, %d, %d, 0x%08Xu, 0x%Xu, 0x%Xu, -2, %s, %d, %d, %s, %s, %d, {%s}, %d, {%s}, %d, %s, '
            '%d, {%s}, %d, %d, %d, %d, %s, %d},' % (
                f['id'], f['type'], x, y, w, h, f['style'], f['exstyle'], f['kitstyle'], c_text(f['label']),
                f['checked'], f['max'], c_double(f['lo']), c_double(f['hi']), f['shortcut'],
                ', '.join(str(c) for c in f['colours']), 1 if f['track'] else 0, ', '.join(str(v) for v in tr),
                f['selected'], opts, 1 if f['progress'] else 0, ', '.join(str(v) for v in pr), gr[0], gr[1], gr[2],
                gr[3], c_text(f['format']), f['font']))
    out.append('};')


# ---- menus and the small tables --------------------------------------------------

def parse_menu(path, lines):
    it = iter(lines)
    n, first = next(it)
    t = tokens(first, path)
    menu = dict(id=int(t[1]), items=[])
    stack = [(-1, menu['items'])]  # (indent, children list)
    for n, line in it:
        where = '%s:%d' % (path, n)
        indent = len(line) - len(line.lstrip(' '))
        if indent % 2:
            raise ResError('%s: indent by two blanks per level' % where)
        level = indent // 2
        t = tokens(line, where)
        if t[0] == 'separator':
            item = dict(id=0, kind=1, text='', accel='', mnemonic=-1, children=[])
        else:
            item = dict(id=int(t[0]), kind=0, text=t[1], accel='', mnemonic=-1, children=[])
            i = 2
            while i < len(t):
                if t[i] == 'mnemonic':
                    item['mnemonic'] = int(t[i + 1])
                elif t[i] == 'accel':
                    item['accel'] = t[i + 1]
                else:
                    raise ResError('%s: unknown item attribute %r' % (where, t[i]))
                i += 2
        while len(stack) - 1 > level:
            stack.pop()
        if len(stack) - 1 != level:
            raise ResError('%s: item indented deeper than its submenu' % where)
        stack[-1][1].append(item)
        stack.append((level, item['children']))
    return menu


def flatten(items, rows):
    """Rows in preorder; next and child count from the menu's first row."""
    indices = []
    for item in items:
        idx = len(rows)
        indices.append(idx)
        row = dict(item)
        row['next'] = -1
        row['child'] = -1
        rows.append(row)
        if item['children']:
            row['kind'] = 65536
            row['child'] = len(rows)
            flatten(item['children'], rows)
    for a, b in zip(indices, indices[1:]):
        rows[a]['next'] = b


def emit_menu(m, out):
    rows = []
    flatten(m['items'], rows)
    out.append('const res_menu_item menu_%d[] = {' % m['id'])
    for i, r in enumerate(rows):
        out.append('    {%d, %d, %d, %d, %d, %s, %s},  // %d' % (
            r['id'], r['kind'], r['next'], r['child'], r['mnemonic'], c_text(r['text']), c_text(r['accel']), i))
    out.append('};')


def parse_image(path, lines):
    images = []
    cur = None
    mode = None
    for n, line in lines:
        where = '%s:%d' % (path, n)
        s = line.strip()
        t = s.split()
        if t[0] == 'image':
            cur = dict(id=int(t[1]), kind=IMAGE_KINDS[t[2]], w=int(t[3]), h=int(t[4]), hot=(-1, -1),
                       palette={}, tiles=[[]])
            if len(t) >= 8 and t[5] == 'hot':
                cur['hot'] = (int(t[6]), int(t[7]))
            mode = 'head'
        elif t[0] == 'palette' and mode == 'head':
            mode = 'palette'
        elif mode == 'palette' and len(t[0]) == 1 and len(t) in (2, 4):
            cur['palette'][t[0]] = None if t[1] == 'transparent' else tuple(int(v) for v in t[1:4])
        elif t[0] == 'tile':
            if cur['tiles'][-1]:
                cur['tiles'].append([])
            mode = 'pixels'
        elif t[0] == 'end':
            images.append(finish_image(cur, where))
            cur, mode = None, None
        elif cur is not None and len(t) == 1:
            cur['tiles'][-1].append(t[0])
            mode = 'pixels'
        else:
            raise ResError('%s: unexpected %r' % (where, s))
    return images


def finish_image(img, where):
    tiles = [t for t in img['tiles'] if t]
    th = img['h']
    tw = len(tiles[0][0]) if tiles else 0
    if any(len(t) != th or any(len(r) != tw for r in t) for t in tiles) or tw * len(tiles) != img['w']:
        raise ResError('%s: image %d is not %d x %d' % (where, img['id'], img['w'], img['h']))
    data = []
    for r in range(th):
        for t in tiles:
            for ch in t[r]:
                if ch not in img['palette']:
                    raise ResError('%s: colour %r not in the palette of image %d' % (where, ch, img['id']))
                c = img['palette'][ch]
                data += [0, 0, 0, 255] if c is None else [c[2], c[1], c[0], 0]
    img['data'] = data
    return img


def write_if_changed(output, text):
    try:
        with open(output, encoding='utf-8') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(output, 'w', encoding='utf-8') as f:
        f.write(text)


def fields_header(dialogs):
    out = ['// Generated by app/resources/gen_resources.py from the resource sources',
           '// in app/resources/*.res: edit those, not this file. The numbers of the',
           '// named dialogs and of their named fields.',
           '#ifndef TESSARYNE_APP_RESOURCES_DIALOG_FIELDS_HPP', '#define TESSARYNE_APP_RESOURCES_DIALOG_FIELDS_HPP',
           '', '#include <cstdint>', '', 'namespace tessaryne::fields {', '']
    seen = {}
    for d in sorted(dialogs, key=lambda d: d['id']):
        if d['name'] in seen:
            raise ResError('dialogs %d and %d have one name, %s' % (seen[d['name']], d['id'], d['name']))
        seen[d['name']] = d['id']
        out.append('// %d %s' % (d['id'], c_text(d['title'])))
        out.append('namespace %s {' % d['name'])
        out.append('inline constexpr int32_t dialog = %d;' % d['id'])
        for f in d['fields']:
            if 'name' in f:
                out.append('inline constexpr int32_t %s = %d;' % (f['name'], f['id']))
        out.append('}  // namespace %s' % d['name'])
        out.append('')
    out += ['}  // namespace tessaryne::fields', '', '#endif', '']
    return '\n'.join(out)


def main(argv):
    if len(argv) >= 4 and argv[1] == '--fields':
        dialogs = []
        for path in sorted(argv[3:]):
            lines = list(source_lines(path))
            if lines and tokens(lines[0][1], path)[0] == 'dialog':
                dialogs.append(parse_dialog(path, lines))
        write_if_changed(argv[2], fields_header(dialogs))
        return
    if len(argv) < 3:
        raise SystemExit(__doc__)
    output, inputs = argv[1], sorted(argv[2:])
    dialogs, menus, accels, toolbars, strings, fonts, images = [], [], [], [], [], [], []
    for path in inputs:
        lines = list(source_lines(path))
        if not lines:
            continue
        head = tokens(lines[0][1], path)[0]
        if head == 'dialog':
            dialogs.append(parse_dialog(path, lines))
        elif head == 'menu':
            menus.append(parse_menu(path, lines))
        elif head == 'accelerators':
            rows = []
            for n, l in lines[1:]:
                t = tokens(l, '%s:%d' % (path, n))
                rows.append((int(t[0]), keysym(t[1]), 4 if 'ctrl' in t[2:] else 0))
            accels.append((int(tokens(lines[0][1], path)[1]), rows))
        elif head == 'toolbar':
            t = tokens(lines[0][1], path)
            cmds = [0 if tokens(l, path)[0] == 'separator' else int(tokens(l, path)[0]) for _, l in lines[1:]]
            toolbars.append((int(t[1]), int(t[2]), int(t[3]), cmds))
        elif head == 'strings':
            for n, l in lines[1:]:
                t = tokens(l, '%s:%d' % (path, n))
                strings.append((int(t[0]), t[1]))
        elif head == 'fonts':
            for n, l in lines[1:]:
                t = tokens(l, '%s:%d' % (path, n))
                fonts.append((int(t[0]), 4 * FAMILIES[t[1]] + STYLES[t[2]], int(t[3])))
        elif head == 'image':
            images += parse_image(path, lines)
        else:
            raise ResError('%s: unknown source kind %r' % (path, head))

    out = ['// Generated by app/resources/gen_resources.py from the resource sources', '// in app/resources/*.res: edit those, not this file.',
           '#include <cstdint>', '#include <span>', '', '#include "app/resources/resources.hpp"', '',
           'namespace tessaryne {', '', 'namespace {', '',
           'using kit::res_accel;', 'using kit::res_accel_table;', 'using kit::res_dialog;', 'using kit::res_field;',
           'using kit::res_font;', 'using kit::res_image;', 'using kit::res_menu;', 'using kit::res_menu_item;',
           'using kit::res_string;', 'using kit::res_toolbar;', '']
    for m in sorted(menus, key=lambda m: m['id']):
        emit_menu(m, out)
    out.append('const res_menu menus[] = {')
    for m in sorted(menus, key=lambda m: m['id']):
        out.append('    {%d, std::span<const res_menu_item>(menu_%d)},' % (m['id'], m['id']))
    out.append('};')
    for menu, rows in accels:
        out.append('const res_accel accel_%d[] = {%s};' % (menu, ', '.join('{%d, 0x%X, %d}' % r for r in rows)))
    out.append('const res_accel_table accelerators[] = {%s};' % ', '.join(
        '{%d, std::span<const res_accel>(accel_%d)}' % (m, m) for m, _ in accels))
    for tid, w, h, cmds in toolbars:
        out.append('const int32_t toolbar_%d[] = {%s};' % (tid, ', '.join(str(c) for c in cmds)))
    out.append('const res_toolbar toolbars[] = {%s};' % ', '.join(
        '{%d, %d, %d, std::span<const int32_t>(toolbar_%d)}' % (t, w, h, t) for t, w, h, _ in toolbars))
    out.append('const res_string strings[] = {')
    for sid, text in strings:
        out.append('    {%d, %s},' % (sid, c_text(text)))
    out.append('};')
    out.append('const res_font fonts[] = {%s};' % ', '.join('{%d, %d, %d}' % f for f in fonts))
    for img in images:
        name = 'image_%s_%d' % (str(img['id']).replace('-', 'm'), img['kind'])
        data = zlib.compress(bytes(img['data']), 9)
        img['clen'] = len(data)
        out.append('const uint8_t %s[] = {' % name)
        for k in range(0, len(data), 32):
            out.append('    ' + ', '.join(str(v) for v in data[k:k + 32]) + ',')
        out.append('};')
    out.append('const res_image images[] = {')
    for img in images:
        name = 'image_%s_%d' % (str(img['id']).replace('-', 'm'), img['kind'])
        out.append('    {%d, %d, %d, %d, %d, %d, %d, %s},' % (img['id'], img['kind'], img['w'], img['h'], img['hot'][0],
                                                         img['hot'][1], img['clen'], name))
    if not images:
        out.append('    {0, 0, 0, 0, -1, -1, 0, nullptr},')
    out.append('};')
    for d in sorted(dialogs, key=lambda d: d['id']):
        dialog_layout.place(d, fonts)
        emit_dialog(d, out)
    out.append('const res_dialog dialogs[] = {')
    for d in sorted(dialogs, key=lambda d: d['id']):
        out.append('    {%d, %s, %d, %d, 0x%08Xu, %d, %d, %d, std::span<const res_field>(fields_%d)},' % (
            d['id'], c_text(d['title']), d['w'], d['h'], d['style'], d['resize'], d['font'], d['stretch'], d['id']))
    out.append('};')
    out += ['', '}  // namespace', '',
            'kit::resource_tables resource_tables() {',
            '  kit::resource_tables t;',
            '  t.menus = menus;', '  t.accelerators = accelerators;', '  t.toolbars = toolbars;',
            '  t.strings = strings;',
            '  t.images = std::span<const res_image>(images, %d);' % len(images),
            '  t.fonts = fonts;', '  t.dialogs = dialogs;', '  return t;', '}', '',
            '}  // namespace tessaryne', '']
    write_if_changed(output, '\n'.join(out))


if __name__ == '__main__':
    try:
        main(sys.argv)
    except (ResError, dialog_layout.LayoutError, ValueError, KeyError, IndexError) as e:
        sys.stderr.write('gen_resources: %s\n' % e)
        sys.exit(1)
