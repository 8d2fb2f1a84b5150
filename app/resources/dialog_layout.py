"""Field geometry of the dialogs, in dialog units, for gen_resources.py.

A dialog source may end with a layout section that arranges its fields:

  layout
  1006                     a row of fields, left to right
  1007 1352 1008 1351      (a cell ID:W fixes a width, ID:WxH a size, ID:xH a
                           height; A/B puts fields shown one at a time in one
                           place; _ is an empty cell)
  group 1019 ... end       the group box 1019 framing the rows inside it
  side ... end             blocks (groups, or box ... end) side by side
  break                    starts a new set of aligned columns
  tight                    the rows of this block one unit apart

Consecutive rows of one block share their columns: each column is as wide as
its widest caption or field, and the room left goes to the columns of input
fields (texts, numbers, option lists, track bars, pictures). A row with fewer
cells than its neighbours lets its last cell span the rest. Labels too long
for their column wrap onto more lines. A row of push buttons alone is
centred with buttons of one width, and the last such row of a dialog sits at
its bottom. Pictures, grids, list boxes and multi-line texts share the
height that is left over.

Without a layout section (the column templates of a grid, dialog 126) the
fields go in rows in their creation order, in columns of one width.

Widths come from an estimate of the dialog font (8 points at 96 dots per
inch, 11 pixels; a dialog unit is 3/2 pixels across and 13/8 down), made
generous so that a caption never needs more than its rectangle.
"""

import math


class LayoutError(Exception):
    pass


MARGIN = 6     # dialog edge to the fields
CELL_GAP = 4   # between cells of a row
ROW_GAP = 3    # between rows
CONTROL_H = 12
GROUP_PAD_X = 5
GROUP_PAD_TOP = 11  # room for the caption in the frame's top edge
GROUP_PAD_BOTTOM = 5
SIDE_GAP = 6

INPUTS = {'text', 'integer', 'real', 'double', 'combo', 'listbox', 'trackbar', 'progress', 'picture', 'grid'}
NUMBERS = {'integer', 'real', 'double'}
NUMBER_GROWTH = 1.5  # a number field grows to at most this much its width

# Advance widths in em of the sans dialog face, by character class: an upper
# estimate, so that captions fit.
NARROW = set("ijl'")
SLIM = set('.,:;!|I[]ft/')
HALF = set('r()"*{}-^')
WIDE = set('mwMWGOQ%@')


def char_em(c):
    if c == ' ':
        return 0.28
    if c in NARROW:
        return 0.2
    if c in SLIM:
        return 0.28
    if c in HALF:
        return 0.37
    if c in WIDE:
        return 0.9
    if c.isupper():
        return 0.73
    return 0.55


def font_metrics(number, fonts):
    """(family, style, pixel size) of a font number; 0 is the dialog font."""
    for n, face, points in fonts:
        if n == number:
            return face // 4, face % 4, max(6, (points * 96 + 36) // 72)
    return 0, 0, 11


def text_px(text, font):
    family, style, px = font
    widest = 0.0
    for line in text.replace('\r\n', '\n').replace('\r', '\n').split('\n'):
        em = 0.62 * len(line) if family == 3 else sum(char_em(c) for c in line)
        widest = max(widest, em)
    if style & 1:
        widest *= 1.08
    return widest * px * 1.04 + 2


def px_to_du_x(px):
    return int(math.ceil(px * 2.0 / 3.0))


def line_du(font):
    return int(math.ceil(math.ceil(font[2] * 1.18) * 8.0 / 13.0))


def wrap_lines(text, font, width_du):
    """Lines of a caption broken at blanks to fit width_du."""
    limit = width_du * 1.5
    count = 0
    for para in text.replace('\r\n', '\n').replace('\r', '\n').split('\n'):
        words = para.split(' ')
        line = ''
        lines = 1
        for w in words:
            trial = w if not line else line + ' ' + w
            if line and text_px(trial, font) > limit:
                lines += 1
                line = w
            else:
                line = trial
        count += lines
    return count


class Cell:
    def __init__(self, field, w=None, h=None, also=()):
        self.f = field      # None: an empty cell
        self.w_hint = w
        self.h_hint = h
        self.also = list(also)  # fields shown one at a time in the same place


def is_tall(f):
    return f is not None and (f['kind'] in ('picture', 'grid', 'listbox') or 'multi-line' in f['flags'] or
                              (f['kind'] == 'trackbar' and 'vertical' in f['flags']))


def is_input(f):
    return f is not None and f['kind'] in INPUTS


class Engine:
    def __init__(self, d, fonts):
        self.d = d
        self.fonts = fonts
        self.flex = 0  # extra height of each tall row

    def font(self, f):
        return font_metrics(f['font'] or self.d['font'], self.fonts)

    # ---- natural sizes ----------------------------------------------------

    def natural_w(self, cell):
        if cell.w_hint is not None:
            return cell.w_hint
        f = cell.f
        if f is None:
            return 0
        k = f['kind']
        font = self.font(f)
        if k == 'label':
            return px_to_du_x(text_px(f['label'], font))
        if k == 'button':
            if 'picture-button' in f['flags']:
                return 20
            return max(30, px_to_du_x(text_px(f['label'], font) + 10))
        if k in ('checkbox', 'radio'):
            return px_to_du_x(text_px(f['label'], font) + 26)
        if k == 'text':
            return 60
        if k in ('integer',):
            return 34 + (10 if 'spinner' in f['flags'] else 0)
        if k in ('real', 'double'):
            w = 50
            fmt = f['format'].strip('()').lower().lstrip('1p')
            digits = ''.join(ch for ch in fmt[1:].split('.')[0] if ch.isdigit())
            if fmt[:1] in ('f', 'e', 'g') and digits:
                w = max(30, min(80, px_to_du_x(int(digits) * 6.5 + 8)))
            return w + (10 if 'spinner' in f['flags'] else 0)
        if k == 'combo':
            longest = max([text_px(o, font) for o in f['options'] or []] + [0])
            return max(50, px_to_du_x(longest + 30))
        if k == 'trackbar':
            return 20 if 'vertical' in f['flags'] else 80
        if k == 'progress':
            return 80
        if k == 'grid':
            return 40 * f['grid'][0]
        return 60  # pictures, list boxes, multi-line texts

    def min_w(self, cell):
        if cell.w_hint is not None or cell.f is None:
            return self.natural_w(cell)
        k = cell.f['kind']
        if k == 'label':
            # A caption wraps at blanks: its longest word is as narrow as it goes.
            words = cell.f['label'].replace('\r', ' ').replace('\n', ' ').split(' ')
            return max([px_to_du_x(text_px(w, self.font(cell.f))) for w in words] + [1])
        if k in ('text', 'real', 'double', 'combo', 'trackbar', 'progress', 'picture', 'listbox', 'grid'):
            return min(self.natural_w(cell), 30 if k != 'grid' else 20 * cell.f['grid'][0])
        if k == 'integer':
            return min(self.natural_w(cell), 24 + (10 if 'spinner' in cell.f['flags'] else 0))
        return self.natural_w(cell)

    def min_h(self, cell):
        if cell.h_hint is not None:
            return cell.h_hint
        f = cell.f
        if f is None:
            return 0
        if f['kind'] == 'grid':
            return 12 + 11 * f['grid'][1]
        if is_tall(f):
            return 30
        if f['kind'] == 'label':
            return line_du(self.font(f))
        return max(CONTROL_H, line_du(self.font(f)) + 2)

    # ---- rows ---------------------------------------------------------------

    def columns(self, rows, width):
        """Column widths of a run of rows within `width`."""
        n = max(len(r) for r in rows)
        nat = [0] * n
        low = [0] * n
        grow = [False] * n
        wide = [False] * n  # holds an input that may take any width
        for r in rows:
            for c, cell in enumerate(r):
                spans = c == len(r) - 1 and len(r) < n
                if spans:
                    continue
                nat[c] = max(nat[c], self.natural_w(cell))
                low[c] = max(low[c], self.min_w(cell))
                takes = is_input(cell.f) and cell.w_hint is None
                grow[c] = grow[c] or takes
                wide[c] = wide[c] or (takes and cell.f['kind'] not in NUMBERS)
        room = width - CELL_GAP * (n - 1)
        widths = list(nat)
        extra = room - sum(widths)
        if extra >= 0:
            # Texts, lists and sliders take the room; numbers only a little
            # of it when there is nothing else, and the rest stays free.
            takers = [c for c in range(n) if wide[c]]
            if takers:
                for i, c in enumerate(takers):
                    widths[c] += extra // len(takers) + (1 if i < extra % len(takers) else 0)
            else:
                takers = [c for c in range(n) if grow[c]]
                for c in takers:
                    widths[c] += min(extra // len(takers), int(nat[c] * (NUMBER_GROWTH - 1)))
            return widths
        # Too wide: the inputs give a quarter of their width, then long
        # captions wrap onto up to three lines (a number cut short is worse
        # than a caption on one more line), then the inputs go down to their
        # least width, and the captions wrap further.
        roomy = [max(low[c], nat[c] * 3 // 4) for c in range(n)]
        floor = [max(low[c], nat[c] // 3) for c in range(n)]
        for pass_grow, bound in ((True, roomy), (False, floor), (True, low), (False, low)):
            need = sum(widths) - room
            if need <= 0:
                break
            can = [(c, widths[c] - bound[c]) for c in range(n) if grow[c] == pass_grow and widths[c] > bound[c]]
            total = sum(v for _, v in can)
            if total <= 0:
                continue
            take = min(need, total)
            for c, v in can:
                widths[c] -= int(math.ceil(take * v / total))
        if sum(widths) > room:
            raise LayoutError('dialog %d: a row of %s does not fit in %d units' % (
                self.d['id'], [cell.f['id'] if cell.f else '_' for cell in rows[0]], width))
        return widths

    def cell_height(self, cell, width):
        f = cell.f
        if f is None:
            return 0
        if cell.h_hint is not None:
            return cell.h_hint
        if f['kind'] == 'label':
            lines = wrap_lines(f['label'], self.font(f), width) if f['label'] else 1
            return lines * line_du(self.font(f))
        h = self.min_h(cell)
        if is_tall(f):
            h += self.flex
        return h

    @staticmethod
    def put(out, cell, rect):
        for f in [cell.f] + cell.also:
            out[f['id']] = rect

    def place_run(self, rows, x, y, width, out, gap=ROW_GAP):
        button_bar = len(rows) == 1 and all(c.f is not None and c.f['kind'] == 'button' for c in rows[0])
        if button_bar:
            cells = rows[0]
            gaps = CELL_GAP * (len(cells) - 1)
            nat = [self.natural_w(c) for c in cells]
            # Buttons of one width when they fit so, else each its own.
            widths = [max(nat)] * len(cells)
            if sum(widths) + gaps > width:
                widths = nat
            if sum(widths) + gaps > width:
                raise LayoutError('dialog %d: the buttons %s do not fit in %d units' % (
                    self.d['id'], [c.f['id'] for c in cells], width))
            left = x + (width - sum(widths) - gaps) // 2
            for c, w in zip(cells, widths):
                self.put(out, c, (left, y, w, CONTROL_H))
                left += w + CELL_GAP
            return CONTROL_H
        widths = self.columns(rows, width)
        n = len(widths)
        starts = [x]
        for w in widths[:-1]:
            starts.append(starts[-1] + w + CELL_GAP)
        used = 0
        for ri, r in enumerate(rows):
            spans = []
            for c, cell in enumerate(r):
                if c == len(r) - 1 and len(r) < n:
                    # The last cell of a short row runs to the block's edge.
                    spans.append((starts[c], x + width - starts[c]))
                else:
                    spans.append((starts[c], widths[c]))
            heights = [self.cell_height(cell, w) for cell, (_, w) in zip(r, spans)]
            tall_row = any(is_tall(cell.f) for cell in r)
            controls = any(cell.f is not None and cell.f['kind'] != 'label' for cell in r)
            row_h = max(heights + [CONTROL_H if controls and not tall_row else 0])
            for cell, (cx, cw), h in zip(r, spans, heights):
                if cell.f is None:
                    continue
                if tall_row:
                    self.put(out, cell, (cx, y + used, cw, h))
                elif cell.f['kind'] == 'label':
                    # The whole row: the caption is centred on its height.
                    self.put(out, cell, (cx, y + used, cw, row_h))
                else:
                    # A control keeps its height, centred on a row that a
                    # wrapped caption made higher.
                    self.put(out, cell, (cx, y + used + (row_h - h) // 2, cw, h))
            used += row_h + (gap if ri < len(rows) - 1 else 0)
        return used

    # ---- blocks -------------------------------------------------------------

    def block_w(self, block, measure):
        """Width a block needs with its cells at `measure` (natural_w or
        min_w)."""
        if block['kind'] == 'side':
            kids = [b for _, b in block['items']]
            return sum(self.block_w(b, measure) for b in kids) + SIDE_GAP * (len(kids) - 1)
        best = 0
        for kind, item in block['items']:
            if kind == 'rows':
                n = max(len(r) for r in item)
                nat = [0] * n
                for r in item:
                    for c, cell in enumerate(r):
                        if c == len(r) - 1 and len(r) < n:
                            continue
                        nat[c] = max(nat[c], measure(cell))
                best = max(best, sum(nat) + CELL_GAP * (n - 1))
            else:
                best = max(best, self.block_w(item, measure))
        if block['kind'] == 'group':
            best += 2 * GROUP_PAD_X
            # The caption in the frame's top edge does not wrap: the box is
            # at least as wide as it, with the frame's corners beside it.
            caption = next((f for f in self.d['fields'] if f['id'] == block['id']), None)
            if caption is not None:
                best = max(best, px_to_du_x(text_px(caption['label'], self.font(caption)) + 12))
        return best

    def place_block(self, block, x, y, width, out, height=None):
        """Places a block at (x, y) in `width`; returns its height."""
        if block['kind'] == 'side':
            kids = [b for _, b in block['items']]
            nat = [max(1, self.block_w(b, self.natural_w)) for b in kids]
            low = [min(n, self.block_w(b, self.min_w)) for b, n in zip(kids, nat)]
            room = width - SIDE_GAP * (len(kids) - 1)
            if sum(nat) <= room:
                # Room to spare goes to the blocks in proportion to their needs.
                widths = [room * n // sum(nat) for n in nat]
            else:
                # Short of room: each gives way in proportion to what it can spare.
                slack = [n - m for n, m in zip(nat, low)]
                short = sum(nat) - room
                widths = [n - (short * sl // sum(slack) if sum(slack) else short // len(nat))
                          for n, sl in zip(nat, slack)]
            widths[-1] = room - sum(widths[:-1])
            heights = []
            scratch = {}
            for b, w in zip(kids, widths):
                heights.append(self.place_block(b, 0, 0, w, scratch))
            tallest = max(heights)
            cx = x
            for b, w in zip(kids, widths):
                self.place_block(b, cx, y, w, out, tallest)
                cx += w + SIDE_GAP
            return tallest
        inner_x, inner_y, inner_w = x, y, width
        if block['kind'] == 'group':
            inner_x, inner_y, inner_w = x + GROUP_PAD_X, y + GROUP_PAD_TOP, width - 2 * GROUP_PAD_X
        used = 0
        items = block['items']
        for i, (kind, item) in enumerate(items):
            if kind == 'rows':
                h = self.place_run(item, inner_x, inner_y + used, inner_w, out, block.get('gap', ROW_GAP))
            else:
                h = self.place_block(item, inner_x, inner_y + used, inner_w, out)
            used += h + (ROW_GAP + 1 if i < len(items) - 1 else 0)
        if block['kind'] == 'group':
            total = used + GROUP_PAD_TOP + GROUP_PAD_BOTTOM
            if height is not None:
                total = max(total, height)
            out[block['id']] = (x, y, width, total)
            return total
        return used if height is None else max(used, height)

    def tall_rows(self, block):
        """Rows of flexible height one above the other in a block (blocks side
        by side count as the taller of them)."""
        if block['kind'] == 'side':
            return max([self.tall_rows(b) for _, b in block['items']] + [0])
        n = 0
        for kind, item in block['items']:
            if kind == 'rows':
                n += sum(1 for r in item if any(is_tall(c.f) and c.h_hint is None for c in r))
            else:
                n += self.tall_rows(item)
        return n

    def run(self, root):
        """The rectangles of the dialog's fields by identifier (the closing
        row of buttons is taken out of `root` to stand at the bottom)."""
        d = self.d
        width = d['w'] - 2 * MARGIN
        avail = d['h'] - 2 * MARGIN
        # The last row of push buttons alone goes to the bottom edge.
        bar = None
        items = root['items']
        if items and items[-1][0] == 'rows':
            last = items[-1][1][-1]
            if all(c.f is not None and c.f['kind'] == 'button' for c in last):
                bar = last
                if len(items[-1][1]) > 1:
                    items[-1] = ('rows', items[-1][1][:-1])
                else:
                    items.pop()
        bar_h = CONTROL_H + ROW_GAP + 2 if bar else 0
        out = {}
        self.flex = 0
        used = self.place_block(root, MARGIN, MARGIN, width, out)
        spare = avail - bar_h - used
        tall = self.tall_rows(root)
        if spare > 0 and tall:
            self.flex = spare // tall
            out = {}
            used = self.place_block(root, MARGIN, MARGIN, width, out)
        if used + bar_h > avail:
            raise LayoutError('dialog %d: the layout needs %d units of height, the dialog has %d' % (
                d['id'], used + bar_h + 2 * MARGIN, d['h']))
        if bar:
            self.place_run([bar], MARGIN, d['h'] - MARGIN - CONTROL_H, width, out)
        return out


# ---- sources --------------------------------------------------------------------

def parse_layout(d, lines, where):
    """The layout section's lines (token lists) as a block tree."""
    by_id = {f['id']: f for f in d['fields']}
    seen = set()
    root = {'kind': 'box', 'id': 0, 'items': []}
    stack = [root]

    def field(tok):
        if tok == '_':
            return Cell(None)
        if tok.startswith('_:'):
            return Cell(None, int(tok[2:]))
        w = h = None
        if ':' in tok:
            tok, size = tok.split(':', 1)
            if 'x' in size:
                ws, hs = size.split('x')
                w, h = (int(ws) if ws else None), int(hs)
            else:
                w = int(size)
        fields = []
        for part in tok.split('/'):
            fid = int(part)
            if fid not in by_id:
                raise LayoutError('%s: dialog %d has no field %d' % (where, d['id'], fid))
            if fid in seen:
                raise LayoutError('%s: field %d placed twice' % (where, fid))
            seen.add(fid)
            fields.append(by_id[fid])
        return Cell(fields[0], w, h, fields[1:])

    def add_row(row):
        items = stack[-1]['items']
        if items and items[-1][0] == 'rows':
            items[-1][1].append(row)
        else:
            items.append(('rows', [row]))

    for t in lines:
        key = t[0]
        top = stack[-1]
        if key in ('group', 'box', 'side'):
            b = {'kind': key, 'id': 0, 'items': []}
            if key == 'group':
                gid = int(t[1])
                if by_id.get(gid, {}).get('kind') != 'group':
                    raise LayoutError('%s: %d is not a group box of dialog %d' % (where, gid, d['id']))
                if gid in seen:
                    raise LayoutError('%s: field %d placed twice' % (where, gid))
                seen.add(gid)
                b['id'] = gid
            if top['kind'] == 'side' and key == 'side':
                raise LayoutError('%s: side inside side' % where)
            top['items'].append(('block', b))
            stack.append(b)
        elif key == 'end':
            if len(stack) == 1:
                raise LayoutError('%s: end without a block' % where)
            stack.pop()
        elif key == 'break':
            top['items'].append(('break', None))
        elif key == 'tight':
            top['gap'] = 1
        else:
            if top['kind'] == 'side':
                raise LayoutError('%s: a side holds blocks, not rows' % where)
            add_row([field(tok) for tok in t])
    if len(stack) != 1:
        raise LayoutError('%s: a block of dialog %d has no end' % (where, d['id']))
    missing = [f['id'] for f in d['fields'] if f['id'] not in seen]
    if missing:
        raise LayoutError('%s: the layout of dialog %d leaves out fields %s' % (where, d['id'], missing))
    clean(root)
    return root


def clean(block):
    """Drops the break markers: they only kept runs of rows apart."""
    block['items'] = [(k, i) for k, i in block['items'] if k != 'break']
    for k, i in block['items']:
        if k == 'block':
            clean(i)


def grid_pass(d, ncols, pitch, pic_h):
    """One layout; pic_h is the height of each picture and multi-line text.
    Returns the bottom of the last row."""
    margin, w = 6, d['w']
    inner = max(20, w - 2 * margin)
    colw = inner // ncols
    y, col = margin, 0
    for f in d['fields']:
        t = f['kind']
        full = t in ('group', 'grid', 'picture') or 'multi-line' in f['flags']
        if full:
            if col:
                y, col = y + pitch, 0
            h = 10 if t == 'group' else pic_h
            if t == 'grid':
                h = 12 + 10 * f['grid'][1]
            f['rect'] = (margin, y, inner, h)
            y += h + 2
        else:
            f['rect'] = (margin + col * colw, y, colw - 4, pitch - 2)
            col += 1
            if col == ncols:
                y, col = y + pitch, 0
    return y + (pitch if col else 0)


def creation_order(d):
    """Without a layout section: rows in creation order inside the dialog,
    in columns of equal width, the fewest columns (of at least 40 units) and
    the roomiest rows that fit its height; pictures and multi-line texts
    share the height that is left."""
    inner = max(20, d['w'] - 12)
    npics = sum(1 for f in d['fields'] if f['kind'] == 'picture' or 'multi-line' in f['flags'])
    best = None
    for ncols in range(max(1, min(4, inner // 80)), max(2, min(8, inner // 40)) + 1):
        for pitch in (14, 12):
            need = grid_pass(d, ncols, pitch, 0) - 2 * npics
            pic_h = min(120, max(16, (d['h'] - need) // npics - 2)) if npics else 0
            bottom = grid_pass(d, ncols, pitch, pic_h)
            if bottom <= d['h']:
                return
            if best is None or bottom < best[0]:
                best = (bottom, ncols, pitch, pic_h)
    grid_pass(d, best[1], best[2], best[3])


def place(d, fonts):
    """Sets f['rect'] = (x, y, w, h) for every field of the dialog."""
    if d.get('layout') is None:
        creation_order(d)
        return
    out = Engine(d, fonts).run(d['layout'])
    for f in d['fields']:
        f['rect'] = out[f['id']]
