#!/usr/bin/python3
"""gen_wyckoff_table.py: writes the Wyckoff position table of vorx_symmetry_tables.

The table holds, for 273 space-group settings, the first coordinate triplet of
every special position, in Wyckoff-letter order (general position left out).
Source of the published numbers: the Wyckoff tables of International Tables
for Crystallography, Volume A, as the cctbx package (Debian: python3-cctbx)
holds them for the reference setting of each of the 230 groups (unique axis b
cell choice 1, origin choice 2, hexagonal axes). From those:

  - reference rows: cctbx's first triplet per letter, constants brought into
    [0,1) ("-1/4" is written "3/4", "2*x" is written "2x");
  - monoclinic cell choices 2 and 3: the cell-choice-1 texts carried into the
    other cell (x' = -z, y' = y, z' = x - z and x' = z - x, y' = y, z' = -x),
    constants into [0,1), the mirror plane kept as "x,c,z";
  - origin choice 1 and rhombohedral axes: cctbx only carries the reference
    triplets over, which are not the triplets the Tables print in those
    settings, so those rows are held below as printed.

Every row is checked before anything is written: the count equals cctbx's, each
text is in the coordinate grammar, and each text lies on the position of its
letter (same multiplicity, same locus up to a symmetry operation) in the group
of its own setting. The rows in PINNED must come out exactly as held there.

Output (committed, never edited by hand):
  vorx/symmetry/tables/wyckoff_table.cpp
  tests/vorx/symmetry/tables/wyckoff_orbits.txt  (test fixture: the operators
      of each setting, and per letter its multiplicity and cctbx's locus)

Run with the system interpreter: /usr/bin/python3 tools/gen_wyckoff_table.py
"""

import itertools
import os
import re
import sys
from fractions import Fraction as F

from cctbx import sgtbx

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TABLE_CPP = os.path.join(ROOT, "vorx", "symmetry", "tables", "wyckoff_table.cpp")
FIXTURE = os.path.join(ROOT, "tests", "vorx", "symmetry", "tables", "wyckoff_orbits.txt")
SCRIPT = "tools/gen_wyckoff_table.py"

KEY_LENGTH = 12
TEXT_LENGTH = 15
MAX_TEXTS = 26

# ---------------------------------------------------------------------------
# The rows in table order: key (Hermann-Mauguin symbol of the setting), number,
# number of special positions. Several settings of one number stand together:
# cell choices 1, 2, 3; origin choice 1 (":1") before 2; hexagonal before
# rhombohedral axes (":R").
ROWS = [
    ('P 1',             1,  0),  # 1
    ('P -1',            2,  8),  # 2
    ('P 2',             3,  4),  # 3
    ('P 21',            4,  0),  # 4
    ('C 2',             5,  2),  # 5
    ('A 2',             5,  2),  # 6
    ('I 2',             5,  2),  # 7
    ('P M',             6,  2),  # 8
    ('P C',             7,  0),  # 9
    ('C M',             8,  1),  # 10
    ('A M',             8,  1),  # 11
    ('I M',             8,  1),  # 12
    ('C C',             9,  0),  # 13
    ('P 2/M',          10, 14),  # 14
    ('P 21/M',         11,  5),  # 15
    ('C 2/M',          12,  9),  # 16
    ('A 2/M',          12,  9),  # 17
    ('I 2/M',          12,  9),  # 18
    ('P 2/C',          13,  6),  # 19
    ('P 2/N',          13,  6),  # 20
    ('P 2/A',          13,  6),  # 21
    ('P 21/C',         14,  4),  # 22
    ('P 21/N',         14,  4),  # 23
    ('P 21/A',         14,  4),  # 24
    ('C 2/C',          15,  5),  # 25
    ('A 2/N',          15,  5),  # 26
    ('I 2/A',          15,  5),  # 27
    ('P 2 2 2',        16, 20),  # 28
    ('P 2 2 21',       17,  4),  # 29
    ('P 21 21 2',      18,  2),  # 30
    ('P 21 21 21',     19,  0),  # 31
    ('C 2 2 21',       20,  2),  # 32
    ('C 2 2 2',        21, 11),  # 33
    ('F 2 2 2',        22, 10),  # 34
    ('I 2 2 2',        23, 10),  # 35
    ('I 21 21 21',     24,  3),  # 36
    ('P M M 2',        25,  8),  # 37
    ('P M C 21',       26,  2),  # 38
    ('P C C 2',        27,  4),  # 39
    ('P M A 2',        28,  3),  # 40
    ('P C A 21',       29,  0),  # 41
    ('P N C 2',        30,  2),  # 42
    ('P M N 21',       31,  1),  # 43
    ('P B A 2',        32,  2),  # 44
    ('P N A 21',       33,  0),  # 45
    ('P N N 2',        34,  2),  # 46
    ('C M M 2',        35,  5),  # 47
    ('C M C 21',       36,  1),  # 48
    ('C C C 2',        37,  3),  # 49
    ('A M M 2',        38,  5),  # 50
    ('A B M 2',        39,  3),  # 51
    ('A M A 2',        40,  2),  # 52
    ('A B A 2',        41,  1),  # 53
    ('F M M 2',        42,  4),  # 54
    ('F D D 2',        43,  1),  # 55
    ('I M M 2',        44,  4),  # 56
    ('I B A 2',        45,  2),  # 57
    ('I M A 2',        46,  2),  # 58
    ('P M M M',        47, 26),  # 59
    ('P N N N:1',      48, 12),  # 60
    ('P N N N',        48, 12),  # 61
    ('P C C M',        49, 17),  # 62
    ('P B A N:1',      50, 12),  # 63
    ('P B A N',        50, 12),  # 64
    ('P M M A',        51, 11),  # 65
    ('P N N A',        52,  4),  # 66
    ('P M N A',        53,  8),  # 67
    ('P C C A',        54,  5),  # 68
    ('P B A M',        55,  8),  # 69
    ('P C C N',        56,  4),  # 70
    ('P B C M',        57,  4),  # 71
    ('P N N M',        58,  7),  # 72
    ('P M M N:1',      59,  6),  # 73
    ('P M M N',        59,  6),  # 74
    ('P B C N',        60,  3),  # 75
    ('P B C A',        61,  2),  # 76
    ('P N M A',        62,  3),  # 77
    ('C M C M',        63,  7),  # 78
    ('C M C A',        64,  6),  # 79
    ('C M M M',        65, 17),  # 80
    ('C C C M',        66, 12),  # 81
    ('C M M A',        67, 14),  # 82
    ('C C C A:1',      68,  8),  # 83
    ('C C C A',        68,  8),  # 84
    ('F M M M',        69, 15),  # 85
    ('F D D D:1',      70,  7),  # 86
    ('F D D D',        70,  7),  # 87
    ('I M M M',        71, 14),  # 88
    ('I B A M',        72, 10),  # 89
    ('I B C A',        73,  5),  # 90
    ('I M M A',        74,  9),  # 91
    ('P 4',            75,  3),  # 92
    ('P 41',           76,  0),  # 93
    ('P 42',           77,  3),  # 94
    ('P 43',           78,  0),  # 95
    ('I 4',            79,  2),  # 96
    ('I 41',           80,  1),  # 97
    ('P -4',           81,  7),  # 98
    ('I -4',           82,  6),  # 99
    ('P 4/M',          83, 11),  # 100
    ('P 42/M',         84, 10),  # 101
    ('P 4/N:1',        85,  6),  # 102
    ('P 4/N',          85,  6),  # 103
    ('P 42/N:1',       86,  6),  # 104
    ('P 42/N',         86,  6),  # 105
    ('I 4/M',          87,  8),  # 106
    ('I 41/A:1',       88,  5),  # 107
    ('I 41/A',         88,  5),  # 108
    ('P 4 2 2',        89, 15),  # 109
    ('P 4 21 2',       90,  6),  # 110
    ('P 41 2 2',       91,  3),  # 111
    ('P 41 21 2',      92,  1),  # 112
    ('P 42 2 2',       93, 15),  # 113
    ('P 42 21 2',      94,  6),  # 114
    ('P 43 2 2',       95,  3),  # 115
    ('P 43 21 2',      96,  1),  # 116
    ('I 4 2 2',        97, 10),  # 117
    ('I 41 2 2',       98,  6),  # 118
    ('P 4 M M',        99,  6),  # 119
    ('P 4 B M',       100,  3),  # 120
    ('P 42 C M',      101,  4),  # 121
    ('P 42 N M',      102,  3),  # 122
    ('P 4 C C',       103,  3),  # 123
    ('P 4 N C',       104,  2),  # 124
    ('P 42 M C',      105,  5),  # 125
    ('P 42 B C',      106,  2),  # 126
    ('I 4 M M',       107,  4),  # 127
    ('I 4 C M',       108,  3),  # 128
    ('I 41 M D',      109,  2),  # 129
    ('I 41 C D',      110,  1),  # 130
    ('P -4 2 M',      111, 14),  # 131
    ('P -4 2 C',      112, 13),  # 132
    ('P -4 21 M',     113,  5),  # 133
    ('P -4 21 C',     114,  4),  # 134
    ('P -4 M 2',      115, 11),  # 135
    ('P -4 C 2',      116,  9),  # 136
    ('P -4 B 2',      117,  8),  # 137
    ('P -4 N 2',      118,  8),  # 138
    ('I -4 M 2',      119,  9),  # 139
    ('I -4 C 2',      120,  8),  # 140
    ('I -4 2 M',      121,  9),  # 141
    ('I -4 2 D',      122,  4),  # 142
    ('P 4/M M M',     123, 20),  # 143
    ('P 4/M C C',     124, 13),  # 144
    ('P 4/N B M:1',   125, 13),  # 145
    ('P 4/N B M',     125, 13),  # 146
    ('P 4/N N C:1',   126, 10),  # 147
    ('P 4/N N C',     126, 10),  # 148
    ('P 4/M B M',     127, 11),  # 149
    ('P 4/M N C',     128,  8),  # 150
    ('P 4/N M M:1',   129, 10),  # 151
    ('P 4/N M M',     129, 10),  # 152
    ('P 4/N C C:1',   130,  6),  # 153
    ('P 4/N C C',     130,  6),  # 154
    ('P 42/M M C',    131, 17),  # 155
    ('P 42/M C M',    132, 15),  # 156
    ('P 42/N B C:1',  133, 10),  # 157
    ('P 42/N B C',    133, 10),  # 158
    ('P 42/N N M:1',  134, 13),  # 159
    ('P 42/N N M',    134, 13),  # 160
    ('P 42/M B C',    135,  8),  # 161
    ('P 42/M N M',    136, 10),  # 162
    ('P 42/N M C:1',  137,  7),  # 163
    ('P 42/N M C',    137,  7),  # 164
    ('P 42/N C M:1',  138,  9),  # 165
    ('P 42/N C M',    138,  9),  # 166
    ('I 4/M M M',     139, 14),  # 167
    ('I 4/M C M',     140, 12),  # 168
    ('I 41/A M D:1',  141,  8),  # 169
    ('I 41/A M D',    141,  8),  # 170
    ('I 41/A C D:1',  142,  6),  # 171
    ('I 41/A C D',    142,  6),  # 172
    ('P 3',           143,  3),  # 173
    ('P 31',          144,  0),  # 174
    ('P 32',          145,  0),  # 175
    ('R 3',           146,  1),  # 176
    ('R 3:R',         146,  1),  # 177
    ('P -3',          147,  6),  # 178
    ('R -3',          148,  5),  # 179
    ('R -3:R',        148,  5),  # 180
    ('P 3 1 2',       149, 11),  # 181
    ('P 3 2 1',       150,  6),  # 182
    ('P 31 1 2',      151,  2),  # 183
    ('P 31 2 1',      152,  2),  # 184
    ('P 32 1 2',      153,  2),  # 185
    ('P 32 2 1',      154,  2),  # 186
    ('R 3 2',         155,  5),  # 187
    ('R 3 2:R',       155,  5),  # 188
    ('P 3 M 1',       156,  4),  # 189
    ('P 3 1 M',       157,  3),  # 190
    ('P 3 C 1',       158,  3),  # 191
    ('P 3 1 C',       159,  2),  # 192
    ('R 3 M',         160,  2),  # 193
    ('R 3 M:R',       160,  2),  # 194
    ('R 3 C',         161,  1),  # 195
    ('R 3 C:R',       161,  1),  # 196
    ('P -3 1 M',      162, 11),  # 197
    ('P -3 1 C',      163,  8),  # 198
    ('P -3 M 1',      164,  9),  # 199
    ('P -3 C 1',      165,  6),  # 200
    ('R -3 M',        166,  8),  # 201
    ('R -3 M:R',      166,  8),  # 202
    ('R -3 C',        167,  5),  # 203
    ('R -3 C:R',      167,  5),  # 204
    ('P 6',           168,  3),  # 205
    ('P 61',          169,  0),  # 206
    ('P 65',          170,  0),  # 207
    ('P 62',          171,  2),  # 208
    ('P 64',          172,  2),  # 209
    ('P 63',          173,  2),  # 210
    ('P -6',          174, 11),  # 211
    ('P 6/M',         175, 11),  # 212
    ('P 63/M',        176,  8),  # 213
    ('P 6 2 2',       177, 13),  # 214
    ('P 61 2 2',      178,  2),  # 215
    ('P 65 2 2',      179,  2),  # 216
    ('P 62 2 2',      180, 10),  # 217
    ('P 64 2 2',      181, 10),  # 218
    ('P 63 2 2',      182,  8),  # 219
    ('P 6 M M',       183,  5),  # 220
    ('P 6 C C',       184,  3),  # 221
    ('P 63 C M',      185,  3),  # 222
    ('P 63 M C',      186,  3),  # 223
    ('P -6 M 2',      187, 14),  # 224
    ('P -6 C 2',      188, 11),  # 225
    ('P -6 2 M',      189, 11),  # 226
    ('P -6 2 C',      190,  8),  # 227
    ('P 6/M M M',     191, 17),  # 228
    ('P 6/M C C',     192, 12),  # 229
    ('P 63/M C M',    193, 11),  # 230
    ('P 63/M M C',    194, 11),  # 231
    ('P 2 3',         195,  9),  # 232
    ('F 2 3',         196,  7),  # 233
    ('I 2 3',         197,  5),  # 234
    ('P 21 3',        198,  1),  # 235
    ('I 21 3',        199,  2),  # 236
    ('P M -3',        200, 11),  # 237
    ('P N -3:1',      201,  7),  # 238
    ('P N -3',        201,  7),  # 239
    ('F M -3',        202,  8),  # 240
    ('F D -3:1',      203,  6),  # 241
    ('F D -3',        203,  6),  # 242
    ('I M -3',        204,  7),  # 243
    ('P A -3',        205,  3),  # 244
    ('I A -3',        206,  4),  # 245
    ('P 4 3 2',       207, 10),  # 246
    ('P 42 3 2',      208, 12),  # 247
    ('F 4 3 2',       209,  9),  # 248
    ('F 41 3 2',      210,  7),  # 249
    ('I 4 3 2',       211,  9),  # 250
    ('P 43 3 2',      212,  4),  # 251
    ('P 41 3 2',      213,  4),  # 252
    ('I 41 3 2',      214,  8),  # 253
    ('P -4 3 M',      215,  9),  # 254
    ('F -4 3 M',      216,  8),  # 255
    ('I -4 3 M',      217,  7),  # 256
    ('P -4 3 N',      218,  8),  # 257
    ('F -4 3 C',      219,  7),  # 258
    ('I -4 3 D',      220,  4),  # 259
    ('P M -3 M',      221, 13),  # 260
    ('P N -3 N:1',    222,  8),  # 261
    ('P N -3 N',      222,  8),  # 262
    ('P M -3 N',      223, 11),  # 263
    ('P N -3 M:1',    224, 11),  # 264
    ('P N -3 M',      224, 11),  # 265
    ('F M -3 M',      225, 11),  # 266
    ('F M -3 C',      226,  9),  # 267
    ('F D -3 M:1',    227,  8),  # 268
    ('F D -3 M',      227,  8),  # 269
    ('F D -3 C:1',    228,  7),  # 270
    ('F D -3 C',      228,  7),  # 271
    ('I M -3 M',      229, 11),  # 272
    ('I A -3 D',      230,  7),  # 273
]

ORIGIN_CHOICE_NUMBERS = {48, 50, 59, 68, 70, 85, 86, 88, 125, 126, 129, 130, 133, 134,
                         137, 138, 141, 142, 201, 203, 222, 224, 227, 228}
RHOMBOHEDRAL_NUMBERS = {146, 148, 155, 160, 161, 166, 167}
CELL_CHOICE_NUMBERS = {5, 7, 8, 9, 12, 13, 14, 15}

# cctbx symbols of the monoclinic cell choices 2 and 3 (unique axis b).
CELL_CHOICE_SYMBOLS = {
    "A 2": "A 1 2 1", "I 2": "I 1 2 1", "A M": "A 1 m 1", "I M": "I 1 m 1",
    "A 2/M": "A 1 2/m 1", "I 2/M": "I 1 2/m 1", "P 2/N": "P 1 2/n 1", "P 2/A": "P 1 2/a 1",
    "P 21/N": "P 1 21/n 1", "P 21/A": "P 1 21/a 1", "A 2/N": "A 1 2/n 1", "I 2/A": "I 1 2/a 1",
}

# Cell choice 1 -> 2 and 1 -> 3, acting on the coordinates as columns.
CELL_CHOICE_MATRIX = {
    2: ((0, 0, -1), (0, 1, 0), (1, 0, -1)),
    3: ((-1, 0, 1), (0, 1, 0), (-1, 0, 0)),
}

# Origin choice 2 lies at s in origin-choice-1 coordinates: a point p1 of
# origin choice 1 is p1 - s in origin choice 2. cctbx's own origin shift may
# differ from these by a translation of the Euclidean normaliser, which would
# relabel the letters, so the letters of origin choice 1 are carried over with
# the Tables' shifts. No. 48 has inversion centres of two kinds at +-1/4 from
# the 222 origin; origin choice 2 sits on the one that keeps letters e and f.
ORIGIN_SHIFTS = {
    48: (F(-1, 4), F(-1, 4), F(-1, 4)), 50: (F(1, 4), F(1, 4), 0), 59: (F(1, 4), F(1, 4), 0),
    68: (0, F(1, 4), F(1, 4)), 70: (F(1, 8), F(1, 8), F(1, 8)),
    85: (F(1, 4), F(-1, 4), 0), 86: (F(1, 4), F(1, 4), F(1, 4)), 88: (0, F(1, 4), F(1, 8)),
    125: (F(1, 4), F(1, 4), 0), 126: (F(1, 4), F(1, 4), F(1, 4)),
    129: (F(1, 4), F(-1, 4), 0), 130: (F(1, 4), F(-1, 4), 0),
    133: (F(1, 4), F(-1, 4), F(1, 4)), 134: (F(1, 4), F(-1, 4), F(1, 4)),
    137: (F(1, 4), F(-1, 4), F(1, 4)), 138: (F(1, 4), F(-1, 4), F(1, 4)),
    141: (0, F(-1, 4), F(1, 8)), 142: (0, F(-1, 4), F(1, 8)),
    201: (F(1, 4), F(1, 4), F(1, 4)), 222: (F(1, 4), F(1, 4), F(1, 4)), 224: (F(1, 4), F(1, 4), F(1, 4)),
    203: (F(1, 8), F(1, 8), F(1, 8)), 227: (F(1, 8), F(1, 8), F(1, 8)), 228: (F(3, 8), F(3, 8), F(3, 8)),
}

# Where cctbx's reference table starts from another triplet than the one the
# Tables print. Each replacement is a triplet of the same position (the check
# below proves it).
#
# In No. 224 cctbx lists the two ..2 positions of 24 points as i and j the
# other way round; only the letters change, and the swap goes into the table,
# into the fixture and, through the origin shift, into origin choice 1, whose
# held row pairs with the Tables' order.
REFERENCE_FIXES = {
    "I 41 2 2": {"e": "-x,x,0"},
    "P 4 B M": {"b": "0,1/2,z"},
}
LETTER_SWAPS = {224: ("i", "j")}

# Rows held exactly as below. For origin choice 1 and rhombohedral axes these
# are the published triplets themselves; the other rows must come out of the
# derivation unchanged. Texts in letter order, separated by blanks.
PINNED = {
    'P 1':           '',  # 1
    'P -1':          '0,0,0 0,0,1/2 0,1/2,0 1/2,0,0 1/2,1/2,0 1/2,0,1/2 0,1/2,1/2 1/2,1/2,1/2',  # 2
    'P 21':          '',  # 4
    'A 2':           '0,y,0 1/2,y,1/2',  # 6
    'I 2':           '0,y,0 1/2,y,0',  # 7
    'P C':           '',  # 9
    'A M':           'x,0,z',  # 11
    'I M':           'x,0,z',  # 12
    'C C':           '',  # 13
    'P 2/M':         '0,0,0 0,1/2,0 0,0,1/2 1/2,0,0 1/2,1/2,0 0,1/2,1/2 1/2,0,1/2 1/2,1/2,1/2 0,y,0 1/2,y,0 0,y,1/2 1/2,y,1/2 x,0,z x,1/2,z',  # 14
    'C 2/M':         '0,0,0 0,1/2,0 0,0,1/2 0,1/2,1/2 1/4,1/4,0 1/4,1/4,1/2 0,y,0 0,y,1/2 x,0,z',  # 16
    'A 2/M':         '0,0,0 0,1/2,0 1/2,0,1/2 1/2,1/2,1/2 0,1/4,1/4 1/2,1/4,3/4 0,y,0 1/2,y,1/2 x,0,z',  # 17
    'I 2/M':         '0,0,0 0,1/2,0 1/2,0,0 1/2,1/2,0 3/4,1/4,3/4 1/4,1/4,3/4 0,y,0 1/2,y,0 x,0,z',  # 18
    'P 2/C':         '0,0,0 1/2,1/2,0 0,1/2,0 1/2,0,0 0,y,1/4 1/2,y,1/4',  # 19
    'P 2/N':         '0,0,0 0,1/2,1/2 0,1/2,0 0,0,1/2 3/4,y,3/4 3/4,y,1/4',  # 20
    'P 2/A':         '0,0,0 1/2,1/2,1/2 0,1/2,0 1/2,0,1/2 1/4,y,0 3/4,y,1/2',  # 21
    'P 21/N':        '0,0,0 0,0,1/2 1/2,0,1/2 1/2,0,0',  # 23
    'P 21/A':        '0,0,0 1/2,0,1/2 1/2,0,0 0,0,1/2',  # 24
    'A 2/N':         '0,0,0 0,1/2,0 0,1/4,1/4 1/2,1/4,3/4 3/4,y,3/4',  # 26
    'I 2/A':         '0,0,0 0,1/2,0 3/4,1/4,3/4 1/4,1/4,3/4 1/4,y,0',  # 27
    'P 2 2 2':       '0,0,0 1/2,0,0 0,1/2,0 0,0,1/2 1/2,1/2,0 1/2,0,1/2 0,1/2,1/2 1/2,1/2,1/2 x,0,0 x,0,1/2 x,1/2,0 x,1/2,1/2 0,y,0 0,y,1/2 1/2,y,0 1/2,y,1/2 0,0,z 1/2,0,z 0,1/2,z 1/2,1/2,z',  # 28
    'P 21 21 21':    '',  # 31
    'C 2 2 2':       '0,0,0 0,1/2,0 1/2,0,1/2 0,0,1/2 x,0,0 x,0,1/2 0,y,0 0,y,1/2 0,0,z 0,1/2,z 1/4,1/4,z',  # 33
    'I 2 2 2':       '0,0,0 1/2,0,0 0,0,1/2 0,1/2,0 x,0,0 x,0,1/2 0,y,0 1/2,y,0 0,0,z 0,1/2,z',  # 35
    'P C A 21':      '',  # 41
    'P N A 21':      '',  # 45
    'I B A 2':       '0,0,z 0,1/2,z',  # 57
    'P M M M':       '0,0,0 1/2,0,0 0,0,1/2 1/2,0,1/2 0,1/2,0 1/2,1/2,0 0,1/2,1/2 1/2,1/2,1/2 x,0,0 x,0,1/2 x,1/2,0 x,1/2,1/2 0,y,0 0,y,1/2 1/2,y,0 1/2,y,1/2 0,0,z 0,1/2,z 1/2,0,z 1/2,1/2,z 0,y,z 1/2,y,z x,0,z x,1/2,z x,y,0 x,y,1/2',  # 59
    'P N N N:1':     '0,0,0 1/2,0,0 0,0,1/2 0,1/2,0 1/4,1/4,1/4 3/4,3/4,3/4 x,0,0 x,0,1/2 0,y,0 1/2,y,0 0,0,z 0,1/2,z',  # 60
    'P N N N':       '1/4,1/4,1/4 3/4,1/4,1/4 1/4,1/4,3/4 1/4,3/4,1/4 1/2,1/2,1/2 0,0,0 x,1/4,1/4 x,1/4,3/4 1/4,y,1/4 3/4,y,1/4 1/4,1/4,z 1/4,3/4,z',  # 61
    'P C C M':       '0,0,0 1/2,1/2,0 0,1/2,0 1/2,0,0 0,0,1/4 1/2,0,1/4 0,1/2,1/4 1/2,1/2,1/4 x,0,1/4 x,1/2,1/4 0,y,1/4 1/2,y,1/4 0,0,z 1/2,1/2,z 0,1/2,z 1/2,0,z x,y,0',  # 62
    'C C C M':       '0,0,1/4 0,1/2,1/4 0,0,0 0,1/2,0 1/4,1/4,0 1/4,3/4,0 x,0,1/4 0,y,1/4 0,0,z 0,1/2,z 1/4,1/4,z x,y,0',  # 81
    'C C C A:1':     '0,0,0 0,0,1/2 1/4,0,1/4 0,1/4,1/4 x,0,0 0,y,0 0,0,z 1/4,1/4,z',  # 83
    'C C C A':       '0,1/4,1/4 0,1/4,3/4 1/4,3/4,0 0,0,0 x,1/4,1/4 0,y,1/4 0,1/4,z 1/4,0,z',  # 84
    'P 41':          '',  # 93
    'P 43':          '',  # 95
    'P 4/N:1':       '0,0,0 0,0,1/2 0,1/2,z 1/4,1/4,0 1/4,1/4,1/2 0,0,z',  # 102
    'P 4/N':         '1/4,3/4,0 1/4,3/4,1/2 1/4,1/4,z 0,0,0 0,0,1/2 1/4,3/4,z',  # 103
    'P 42/N:1':      '0,0,0 0,0,1/2 1/4,1/4,1/4 1/4,1/4,3/4 0,1/2,z 0,0,z',  # 104
    'P 42/N':        '1/4,1/4,1/4 1/4,1/4,3/4 0,0,0 0,0,1/2 3/4,1/4,z 1/4,1/4,z',  # 105
    'I 41/A:1':      '0,0,0 0,0,1/2 0,1/4,1/8 0,1/4,5/8 0,0,z',  # 107
    'I 41/A':        '0,1/4,1/8 0,1/4,5/8 0,0,0 0,0,1/2 0,1/4,z',  # 108
    'P 4 2 2':       '0,0,0 0,0,1/2 1/2,1/2,0 1/2,1/2,1/2 1/2,0,0 1/2,0,1/2 0,0,z 1/2,1/2,z 0,1/2,z x,x,0 x,x,1/2 x,0,0 x,1/2,1/2 x,0,1/2 x,1/2,0',  # 109
    'P 42 2 2':      '0,0,0 1/2,1/2,0 0,1/2,0 0,1/2,1/2 0,0,1/4 1/2,1/2,1/4 0,0,z 1/2,1/2,z 0,1/2,z x,0,0 x,1/2,1/2 x,0,1/2 x,1/2,0 x,x,1/4 x,x,3/4',  # 113
    'I 4 2 2':       '0,0,0 0,0,1/2 0,1/2,0 0,1/2,1/4 0,0,z 0,1/2,z x,x,0 x,0,0 x,0,1/2 x,x+1/2,1/4',  # 117
    'I 41 2 2':      '0,0,0 0,0,1/2 0,0,z x,x,0 -x,x,0 x,1/4,1/8',  # 118
    'P 4 M M':       '0,0,z 1/2,1/2,z 1/2,0,z x,x,z x,0,z x,1/2,z',  # 119
    'P 4 B M':       '0,0,z 0,1/2,z x,x+1/2,z',  # 120
    'I 4 C M':       '0,0,z 1/2,0,z x,x+1/2,z',  # 128
    'P -4 2 M':      '0,0,0 1/2,1/2,1/2 0,0,1/2 1/2,1/2,0 1/2,0,0 1/2,0,1/2 0,0,z 1/2,1/2,z x,0,0 x,1/2,1/2 x,0,1/2 x,1/2,0 0,1/2,z x,x,z',  # 131
    'P -4 2 C':      '0,0,1/4 1/2,0,1/4 1/2,1/2,1/4 0,1/2,1/4 0,0,0 1/2,1/2,0 x,0,1/4 1/2,y,1/4 x,1/2,1/4 0,y,1/4 0,0,z 1/2,1/2,z 0,1/2,z',  # 132
    'P -4 21 M':     '0,0,0 0,0,1/2 0,1/2,z 0,0,z x,x+1/2,z',  # 133
    'P -4 M 2':      '0,0,0 1/2,1/2,0 1/2,1/2,1/2 0,0,1/2 0,0,z 1/2,1/2,z 0,1/2,z x,x,0 x,x,1/2 x,0,z x,1/2,z',  # 135
    'P -4 C 2':      '0,0,1/4 1/2,1/2,1/4 0,0,0 1/2,1/2,0 x,x,1/4 x,x,3/4 0,0,z 1/2,1/2,z 0,1/2,z',  # 136
    'P -4 B 2':      '0,0,0 0,0,1/2 0,1/2,0 0,1/2,1/2 0,0,z 0,1/2,z x,x+1/2,0 x,x+1/2,1/2',  # 137
    'P -4 N 2':      '0,0,0 0,0,1/2 0,1/2,1/4 0,1/2,3/4 0,0,z x,-x+1/2,1/4 x,x+1/2,1/4 0,1/2,z',  # 138
    'I -4 M 2':      '0,0,0 0,0,1/2 0,1/2,1/4 0,1/2,3/4 0,0,z 0,1/2,z x,x,0 x,x+1/2,1/4 x,0,z',  # 139
    'I -4 C 2':      '0,0,1/4 0,0,0 0,1/2,1/4 0,1/2,0 x,x,1/4 0,0,z 0,1/2,z x,x+1/2,0',  # 140
    'I -4 2 M':      '0,0,0 0,0,1/2 0,1/2,0 0,1/2,1/4 0,0,z x,0,0 x,0,1/2 0,1/2,z x,x,z',  # 141
    'P 4/M M M':     '0,0,0 0,0,1/2 1/2,1/2,0 1/2,1/2,1/2 0,1/2,1/2 0,1/2,0 0,0,z 1/2,1/2,z 0,1/2,z x,x,0 x,x,1/2 x,0,0 x,0,1/2 x,1/2,0 x,1/2,1/2 x,y,0 x,y,1/2 x,x,z x,0,z x,1/2,z',  # 143
    'P 4/M C C':     '0,0,1/4 0,0,0 1/2,1/2,1/4 1/2,1/2,0 0,1/2,0 0,1/2,1/4 0,0,z 1/2,1/2,z 0,1/2,z x,x,1/4 x,0,1/4 x,1/2,1/4 x,y,0',  # 144
    'P 4/N B M:1':   '0,0,0 0,0,1/2 0,1/2,0 0,1/2,1/2 1/4,1/4,0 1/4,1/4,1/2 0,0,z 0,1/2,z x,x,0 x,x,1/2 x,0,0 x,0,1/2 x,x+1/2,z',  # 145
    'P 4/N B M':     '1/4,1/4,0 1/4,1/4,1/2 3/4,1/4,0 3/4,1/4,1/2 0,0,0 0,0,1/2 1/4,1/4,z 3/4,1/4,z x,x,0 x,x,1/2 x,1/4,0 x,1/4,1/2 x,-x,z',  # 146
    'P 4/N N C:1':   '0,0,0 0,0,1/2 1/2,0,0 1/2,0,1/4 0,0,z 1/4,1/4,1/4 1/2,0,z x,x,0 x,0,0 x,0,1/2',  # 147
    'P 4/N N C':     '1/4,1/4,1/4 1/4,1/4,3/4 1/4,3/4,3/4 1/4,3/4,0 1/4,1/4,z 0,0,0 1/4,3/4,z x,x,1/4 x,1/4,1/4 x,3/4,1/4',  # 148
    'P 4/M B M':     '0,0,0 0,0,1/2 0,1/2,1/2 0,1/2,0 0,0,z 0,1/2,z x,x+1/2,0 x,x+1/2,1/2 x,y,0 x,y,1/2 x,x+1/2,z',  # 149
    'P 4/M N C':     '0,0,0 0,0,1/2 0,1/2,0 0,1/2,1/4 0,0,z 0,1/2,z x,x+1/2,1/4 x,y,0',  # 150
    'P 4/N M M:1':   '0,0,0 0,0,1/2 0,1/2,z 1/4,1/4,0 1/4,1/4,1/2 0,0,z x,x,0 x,x,1/2 0,y,z x,x+1/2,z',  # 151
    'P 4/N M M':     '3/4,1/4,0 3/4,1/4,1/2 1/4,1/4,z 0,0,0 0,0,1/2 3/4,1/4,z x,-x,0 x,-x,1/2 1/4,y,z x,x,z',  # 152
    'P 4/N C C:1':   '0,0,1/4 0,0,0 0,1/2,z 1/4,1/4,0 0,0,z x,x,1/4',  # 153
    'P 4/N C C':     '3/4,1/4,1/4 3/4,1/4,0 1/4,1/4,z 0,0,0 3/4,1/4,z x,-x,1/4',  # 154
    'P 42/M M C':    '0,0,0 1/2,1/2,0 0,1/2,0 0,1/2,1/2 0,0,1/4 1/2,1/2,1/4 0,0,z 1/2,1/2,z 0,1/2,z x,0,0 x,1/2,1/2 x,0,1/2 x,1/2,0 x,x,1/4 0,y,z 1/2,y,z x,y,0',  # 155
    'P 42/M C M':    '0,0,0 0,0,1/4 1/2,1/2,0 1/2,1/2,1/4 0,1/2,1/4 0,1/2,0 0,0,z 1/2,1/2,z x,x,0 x,x,1/2 0,1/2,z x,0,1/4 x,1/2,1/4 x,y,0 x,x,z',  # 156
    'P 42/N B C:1':  '0,1/2,1/4 0,0,1/4 0,1/2,0 0,0,0 1/4,1/4,1/4 0,1/2,z 0,0,z x,0,1/4 x,0,3/4 x,x+1/2,0',  # 157
    'P 42/N B C':    '1/4,1/4,0 3/4,1/4,0 1/4,1/4,1/4 3/4,1/4,3/4 0,0,0 1/4,1/4,z 3/4,1/4,z x,1/4,0 x,1/4,1/2 x,x,1/4',  # 158
    'P 42/N N M:1':  '0,0,0 0,0,1/2 0,1/2,0 0,1/2,1/4 1/4,1/4,1/4 3/4,3/4,3/4 0,0,z 0,1/2,z x,0,0 x,0,1/2 x,x+1/2,1/4 x,x+1/2,3/4 x,x,z',  # 159
    'P 42/N N M':    '1/4,3/4,1/4 3/4,1/4,1/4 1/4,1/4,1/4 1/4,1/4,0 0,0,1/2 0,0,0 3/4,1/4,z 1/4,1/4,z x,1/4,3/4 x,1/4,1/4 x,x,0 x,x,1/2 x,-x,z',  # 160
    'P 42/M B C':    '0,0,0 0,0,1/4 0,1/2,0 0,1/2,1/4 0,0,z 0,1/2,z x,x+1/2,1/4 x,y,0',  # 161
    'P 42/N M C:1':  '0,0,0 0,0,1/2 0,0,z 0,1/2,z 1/4,1/4,1/4 x,x,0 0,y,z',  # 163
    'P 42/N M C':    '3/4,1/4,3/4 3/4,1/4,1/4 3/4,1/4,z 1/4,1/4,z 0,0,0 x,-x,1/4 1/4,y,z',  # 164
    'P 42/N C M:1':  '0,0,1/4 0,0,0 1/4,1/4,1/4 1/4,1/4,3/4 0,1/2,z 0,0,z x,x,1/4 x,x,3/4 x,x+1/2,z',  # 165
    'P 42/N C M':    '3/4,1/4,0 3/4,1/4,3/4 0,0,1/2 0,0,0 1/4,1/4,z 3/4,1/4,z x,-x,1/2 x,-x,0 x,x,z',  # 166
    'I 41/A C D:1':  '0,0,0 0,0,1/4 0,1/4,1/8 0,0,z 1/4,y,1/8 x,x,1/4',  # 171
    'I 41/A C D':    '0,1/4,3/8 0,1/4,1/8 0,0,0 0,1/4,z x,0,1/4 x,x+1/4,1/8',  # 172
    'P 31':          '',  # 174
    'P 32':          '',  # 175
    'R 3':           '0,0,z',  # 176
    'R 3:R':         'x,x,x',  # 177
    'R -3':          '0,0,0 0,0,1/2 0,0,z 1/2,0,1/2 1/2,0,0',  # 179
    'R -3:R':        '0,0,0 1/2,1/2,1/2 x,x,x 1/2,0,0 0,1/2,1/2',  # 180
    'P 3 1 2':       '0,0,0 0,0,1/2 1/3,2/3,0 1/3,2/3,1/2 2/3,1/3,0 2/3,1/3,1/2 0,0,z 1/3,2/3,z 2/3,1/3,z x,-x,0 x,-x,1/2',  # 181
    'R 3 2':         '0,0,0 0,0,1/2 0,0,z x,0,0 x,0,1/2',  # 187
    'R 3 2:R':       '0,0,0 1/2,1/2,1/2 x,x,x 0,y,-y 1/2,y,-y',  # 188
    'R 3 M':         '0,0,z x,-x,z',  # 193
    'R 3 M:R':       'x,x,x x,x,z',  # 194
    'R 3 C':         '0,0,z',  # 195
    'R 3 C:R':       'x,x,x',  # 196
    'P -3 1 M':      '0,0,0 0,0,1/2 1/3,2/3,0 1/3,2/3,1/2 0,0,z 1/2,0,0 1/2,0,1/2 1/3,2/3,z x,-x,0 x,-x,1/2 x,0,z',  # 197
    'R -3 M':        '0,0,0 0,0,1/2 0,0,z 1/2,0,1/2 1/2,0,0 x,0,0 x,0,1/2 x,-x,z',  # 201
    'R -3 M:R':      '0,0,0 1/2,1/2,1/2 x,x,x 1/2,0,0 0,1/2,1/2 x,-x,0 x,-x,1/2 x,x,z',  # 202
    'R -3 C':        '0,0,1/4 0,0,0 0,0,z 1/2,0,0 x,0,1/4',  # 203
    'R -3 C:R':      '1/4,1/4,1/4 0,0,0 x,x,x 1/2,0,0 x,-x+1/2,1/4',  # 204
    'P 61':          '',  # 206
    'P 65':          '',  # 207
    'P 6 2 2':       '0,0,0 0,0,1/2 1/3,2/3,0 1/3,2/3,1/2 0,0,z 1/2,0,0 1/2,0,1/2 1/3,2/3,z 1/2,0,z x,0,0 x,0,1/2 x,-x,0 x,-x,1/2',  # 214
    'P 61 2 2':      'x,0,0 x,2x,1/4',  # 215
    'P 65 2 2':      'x,0,0 x,2x,3/4',  # 216
    'P 62 2 2':      '0,0,0 0,0,1/2 1/2,0,0 1/2,0,1/2 0,0,z 1/2,0,z x,0,0 x,0,1/2 x,2x,0 x,2x,1/2',  # 217
    'P 64 2 2':      '0,0,0 0,0,1/2 1/2,0,0 1/2,0,1/2 0,0,z 1/2,0,z x,0,0 x,0,1/2 x,2x,0 x,2x,1/2',  # 218
    'P 6/M M M':     '0,0,0 0,0,1/2 1/3,2/3,0 1/3,2/3,1/2 0,0,z 1/2,0,0 1/2,0,1/2 1/3,2/3,z 1/2,0,z x,0,0 x,0,1/2 x,2x,0 x,2x,1/2 x,0,z x,2x,z x,y,0 x,y,1/2',  # 228
    'P 21 3':        'x,x,x',  # 235
    'P N -3':        '1/4,1/4,1/4 0,0,0 1/2,1/2,1/2 1/4,3/4,3/4 x,x,x x,1/4,1/4 x,3/4,1/4',  # 239
    'F D -3':        '1/8,1/8,1/8 5/8,5/8,5/8 0,0,0 1/2,1/2,1/2 x,x,x x,1/8,1/8',  # 242
    'P 42 3 2':      '0,0,0 1/4,1/4,1/4 3/4,3/4,3/4 0,1/2,1/2 1/4,0,1/2 1/4,1/2,0 x,x,x x,0,0 x,0,1/2 x,1/2,0 1/4,y,-y+1/2 1/4,y,y+1/2',  # 247
    'F 4 3 2':       '0,0,0 1/2,1/2,1/2 1/4,1/4,1/4 0,1/4,1/4 x,0,0 x,x,x 0,y,y 1/2,y,y x,1/4,1/4',  # 248
    'I 4 3 2':       '0,0,0 0,1/2,1/2 1/4,1/4,1/4 1/4,1/2,0 x,0,0 x,x,x x,1/2,0 0,y,y 1/4,y,-y+1/2',  # 250
    'I 41 3 2':      '1/8,1/8,1/8 7/8,7/8,7/8 1/8,0,1/4 5/8,0,1/4 x,x,x x,0,1/4 1/8,y,y+1/4 1/8,y,-y+1/4',  # 253
    'P -4 3 N':      '0,0,0 0,1/2,1/2 1/4,1/2,0 1/4,0,1/2 x,x,x x,0,0 x,1/2,0 x,0,1/2',  # 257
    'F -4 3 C':      '0,0,0 1/4,1/4,1/4 0,1/4,1/4 1/4,0,0 x,x,x x,0,0 x,1/4,1/4',  # 258
    'P M -3 M':      '0,0,0 1/2,1/2,1/2 0,1/2,1/2 1/2,0,0 x,0,0 x,1/2,1/2 x,x,x x,1/2,0 0,y,y 1/2,y,y 0,y,z 1/2,y,z x,x,z',  # 260
    'P N -3 N':      '1/4,1/4,1/4 3/4,1/4,1/4 0,0,0 0,3/4,1/4 x,1/4,1/4 x,x,x x,3/4,1/4 1/4,y,y',  # 262
    'P M -3 N':      '0,0,0 0,1/2,1/2 1/4,0,1/2 1/4,1/2,0 1/4,1/4,1/4 x,0,0 x,0,1/2 x,1/2,0 x,x,x 1/4,y,y+1/2 0,y,z',  # 263
    'P N -3 M:1':    '0,0,0 1/4,1/4,1/4 3/4,3/4,3/4 0,1/2,1/2 x,x,x 1/4,0,1/2 x,0,0 x,0,1/2 1/4,y,-y+1/2 1/4,y,y+1/2 x,x,z',  # 264
    'P N -3 M':      '1/4,1/4,1/4 0,0,0 1/2,1/2,1/2 1/4,3/4,3/4 x,x,x 1/2,1/4,3/4 x,1/4,1/4 x,1/4,3/4 1/2,y,y+1/2 1/2,y,-y x,x,z',  # 265
    'F M -3 C':      '1/4,1/4,1/4 0,0,0 1/4,0,0 0,1/4,1/4 x,0,0 x,1/4,1/4 x,x,x 1/4,y,y 0,y,z',  # 267
    'F D -3 M:1':    '0,0,0 1/2,1/2,1/2 1/8,1/8,1/8 5/8,5/8,5/8 x,x,x x,0,0 x,x,z 1/8,y,-y+1/4',  # 268
    'F D -3 M':      '1/8,1/8,1/8 3/8,3/8,3/8 0,0,0 1/2,1/2,1/2 x,x,x x,1/8,1/8 x,x,z 0,y,-y',  # 269
    'F D -3 C:1':    '0,0,0 1/8,1/8,1/8 3/8,3/8,3/8 1/4,0,0 x,x,x x,0,0 1/8,y,-y+1/4',  # 270
    'F D -3 C':      '1/8,1/8,1/8 1/4,1/4,1/4 0,0,0 7/8,1/8,1/8 x,x,x x,1/8,1/8 1/4,y,-y',  # 271
}

# The origin-choice-1 rows that PINNED does not hold, as the Tables print
# them; the check below proves that each text lies on its letter's position.
ORIGIN_CHOICE_1 = {
    "P B A N:1": "0,0,0 1/2,0,0 1/2,0,1/2 0,0,1/2 1/4,1/4,0 1/4,1/4,1/2 x,0,0 x,0,1/2 0,y,0 0,y,1/2 0,0,z 0,1/2,z",
    "P M M N:1": "0,0,z 0,1/2,z 1/4,1/4,0 1/4,1/4,1/2 0,y,z x,0,z",
    "F D D D:1": "0,0,0 0,0,1/2 1/8,1/8,1/8 5/8,5/8,5/8 x,0,0 0,y,0 0,0,z",
    "I 41/A M D:1": "0,0,0 0,0,1/2 0,1/4,1/8 0,1/4,5/8 0,0,z x,1/4,1/8 x,x,0 0,y,z",
    "P N -3:1": "0,0,0 1/4,1/4,1/4 3/4,3/4,3/4 0,1/2,1/2 x,x,x x,0,0 x,0,1/2",
    "F D -3:1": "0,0,0 1/2,1/2,1/2 1/8,1/8,1/8 5/8,5/8,5/8 x,x,x x,0,0",
    "P N -3 N:1": "0,0,0 0,1/2,1/2 1/4,1/4,1/4 1/4,0,1/2 x,0,0 x,x,x x,0,1/2 0,y,y",
}

# ---------------------------------------------------------------------------
# Coordinate texts as exact affine maps: point = A (x,y,z) + b.

CONSTANTS = {"0", "1/2", "1/4", "3/4", "1/3", "2/3", "1/8", "3/8", "5/8", "7/8", "1/6", "5/6"}
VARIABLE_TERMS = {"x", "y", "z", "-x", "-y", "2x", "x+1/2", "x+1/4", "-x+1/2",
                  "y+1/2", "y+1/4", "-y+1/2", "-y+1/4"}


def parse(text):
    """Affine map of a triplet such as "x,2x,1/4" or cctbx's "x-y,x,z+1/6"."""
    comps = text.replace("*", "").replace(" ", "").split(",")
    if len(comps) != 3:
        raise ValueError("not a triplet: %r" % text)
    A = [[F(0)] * 3 for _ in range(3)]
    b = [F(0)] * 3
    for i, comp in enumerate(comps):
        for sign, term in re.findall(r"([+-]?)([^+-]+)", comp):
            s = -1 if sign == "-" else 1
            m = re.fullmatch(r"(\d+(?:/\d+)?)?([xyz])", term)
            if m:
                A[i]["xyz".index(m.group(2))] += s * (F(m.group(1)) if m.group(1) else 1)
            else:
                b[i] += s * F(term)
    return A, b


def format_component(coefs, const):
    out = ""
    for v, k in zip("xyz", coefs):
        if k == 0:
            continue
        t = v if k == 1 else "-" + v if k == -1 else str(k) + v
        out += ("+" if out and not t.startswith("-") else "") + t
    c = const % 1
    if c != 0 or not out:
        out += ("+" if out else "") + str(c)
    return out


def format_text(A, b):
    return ",".join(format_component(A[i], b[i]) for i in range(3))


def normalise(text):
    return format_text(*parse(text))


def check_grammar(key, text):
    comps = text.split(",")
    ok = len(comps) == 3 and len(text) <= TEXT_LENGTH and all(
        c in CONSTANTS or c in VARIABLE_TERMS for c in comps)
    if not ok:
        sys.exit("%s: text %r is outside the coordinate grammar" % (key, text))


# Generic parameters: no special value and no relation between them, so a
# generic point of a locus has exactly the site symmetry of its position.
GENERIC = (F(3, 41), F(5, 43), F(7, 47))


def point(locus):
    A, b = locus
    return [sum(A[i][j] * GENERIC[j] for j in range(3)) + b[i] for i in range(3)]


def apply(op, p):
    R, t = op
    return [sum(R[i][j] * p[j] for j in range(3)) + t[i] for i in range(3)]


def rank(A):
    m = [row[:] for row in A]
    r = 0
    for c in range(3):
        piv = next((i for i in range(r, 3) if m[i][c] != 0), None)
        if piv is None:
            continue
        m[r], m[piv] = m[piv], m[r]
        for i in range(3):
            if i != r and m[i][c] != 0:
                f = m[i][c] / m[r][c]
                m[i] = [m[i][j] - f * m[r][j] for j in range(3)]
        r += 1
    return r


SMALL_VECTORS = [w for w in itertools.product(range(-4, 5), repeat=3) if any(w)]


def on_locus(q, locus):
    """q lies on the locus modulo whole cell translations: every integer vector
    normal to the locus directions gives an integer product with q - b."""
    A, b = locus
    for w in SMALL_VECTORS:
        if all(sum(w[i] * A[i][j] for i in range(3)) == 0 for j in range(3)):
            if sum(w[i] * (q[i] - b[i]) for i in range(3)).denominator != 1:
                return False
    return True


def multiplicity(locus, ops):
    p = point(locus)
    return len({tuple(c % 1 for c in apply(op, p)) for op in ops})


def same_position(locus, other, ops):
    if rank(locus[0]) != rank(other[0]):
        return False
    p = point(locus)
    return any(on_locus(apply(op, p), other) for op in ops)


# ---------------------------------------------------------------------------
# cctbx access.

def cctbx_symbol(key, number):
    if key in CELL_CHOICE_SYMBOLS:
        return CELL_CHOICE_SYMBOLS[key]
    if key.endswith(":1"):
        return "%d:1" % number
    if key.endswith(":R"):
        return "%d:R" % number
    return str(number)


def setting_code(key, number, seen):
    if key.endswith(":1"):
        return "1"
    if key.endswith(":R"):
        return "R"
    if number in RHOMBOHEDRAL_NUMBERS:
        return "H"
    if number in ORIGIN_CHOICE_NUMBERS:
        return "2"
    if number in CELL_CHOICE_NUMBERS:
        return "b%d" % seen
    if 3 <= number <= 15:
        return "b"
    return ""


class Setting:
    """The group of one setting from cctbx, with the published locus and
    multiplicity of each letter. Loci of cell choices 2 and 3 and of origin
    choice 1 are the reference loci carried over by the Tables' relations."""

    def __init__(self, symbol, number, reference=None, carry=None):
        info = sgtbx.space_group_info(symbol)
        group = info.group()
        self.symbol = str(info)
        self.centring = [str(t) for t in group.ltr()]
        # representatives modulo the centring: the rotation parts with and
        # without the inversion
        self.cosets = [group(0, i_inv, i_smx).mod_positive().as_xyz()
                       for i_inv in range(group.f_inv()) for i_smx in range(group.n_smx())]
        self.ops = [parse(op.as_xyz()) for op in group.all_ops()]
        self.order = group.order_z()
        table = info.wyckoff_table()
        # cctbx lists the general position first and letter a last.
        positions = [table.position(i) for i in range(table.size() - 1, 0, -1)]
        self.letters = [p.letter() for p in positions]
        self.mult = [p.multiplicity() for p in positions]
        self.loci = [normalise(str(p.special_op_simplified())) for p in positions]
        if self.letters != [chr(ord("a") + i) for i in range(len(self.letters))]:
            sys.exit("%s: unexpected letters %s" % (symbol, self.letters))
        if number in LETTER_SWAPS:
            i, j = (ord(c) - ord("a") for c in LETTER_SWAPS[number])
            self.loci[i], self.loci[j] = self.loci[j], self.loci[i]
            self.mult[i], self.mult[j] = self.mult[j], self.mult[i]
        if reference is not None:
            self.loci = [carry(t) for t in reference.loci]
            self.mult = reference.mult[:]


def shift_origin(text, s):
    A, b = parse(text)
    return format_text(A, [b[i] + s[i] for i in range(3)])


def carry_cell_choice(text, choice):
    M = CELL_CHOICE_MATRIX[choice]
    A, b = parse(text)
    A2 = [[sum(M[i][k] * A[k][j] for k in range(3)) for j in range(3)] for i in range(3)]
    b2 = [sum(M[i][k] * b[k] for k in range(3)) for i in range(3)]
    if any(A2[0]) and any(A2[2]):
        # the mirror plane normal to the unique axis keeps its usual parameters
        return "x,%s,z" % format_component([0, 0, 0], b2[1])
    return format_text(A2, b2)


# ---------------------------------------------------------------------------

def build():
    rows = []
    standard = {}
    reference = {}
    seen = {}
    for index, (key, number, count) in enumerate(ROWS, 1):
        seen[number] = seen.get(number, 0) + 1
        code = setting_code(key, number, seen[number])
        if code in ("b2", "b3"):
            setting = Setting(cctbx_symbol(key, number), number, reference[number],
                              lambda t, c=int(code[1]): carry_cell_choice(t, c))
        elif code == "1":
            setting = Setting(cctbx_symbol(key, number), number, Setting(str(number), number),
                              lambda t, s=ORIGIN_SHIFTS[number]: shift_origin(t, s))
        else:
            setting = Setting(cctbx_symbol(key, number), number)
        if code in ("", "b", "b1", "2", "H"):
            reference[number] = setting
        if key in PINNED and (key.endswith(":1") or key.endswith(":R")):
            texts = PINNED[key].split()
        elif key in ORIGIN_CHOICE_1:
            texts = ORIGIN_CHOICE_1[key].split()
        elif code in ("b2", "b3"):
            texts = [carry_cell_choice(t, int(code[1])) for t in standard[number]]
        else:
            texts = setting.loci[:]
            for letter, text in REFERENCE_FIXES.get(key, {}).items():
                texts[ord(letter) - ord("a")] = text
            standard[number] = texts
        if len(texts) != count or len(setting.loci) != count:
            sys.exit("%s: %d texts, cctbx %d, table count %d" % (key, len(texts), len(setting.loci), count))
        for k, text in enumerate(texts):
            check_grammar(key, text)
            locus = parse(text)
            m = multiplicity(locus, setting.ops)
            if m != setting.mult[k] or m >= setting.order:
                sys.exit("%s %s: %r has multiplicity %d, published %d" % (key, chr(97 + k), text, m, setting.mult[k]))
            if not same_position(locus, parse(setting.loci[k]), setting.ops):
                sys.exit("%s %s: %r is not on the position of %r" % (key, chr(97 + k), text, setting.loci[k]))
        if key in PINNED and PINNED[key].split() != texts:
            sys.exit("%s: derived %s, pinned %s" % (key, texts, PINNED[key].split()))
        if any(b < a for a, b in zip(setting.mult, setting.mult[1:])):
            sys.exit("%s: multiplicities fall" % key)
        rows.append((index, key, number, code, texts, setting))
    check_totals(rows)
    return rows


def check_totals(rows):
    if len(rows) != 273 or len({r[1] for r in rows}) != 273:
        sys.exit("expected 273 distinct keys")
    if sum(len(r[4]) for r in rows) != 1783:
        sys.exit("expected 1783 texts")
    std = [r for r in rows if r[3] in ("", "b", "b1", "2", "H")]
    if len(std) != 230 or sum(len(r[4]) for r in std) != 1501:
        sys.exit("expected 230 standard rows with 1501 special positions")
    numbers = [r[2] for r in rows]
    if numbers != sorted(numbers) or set(numbers) != set(range(1, 231)):
        sys.exit("rows are not in number order")


def c_text(s):
    return '"' + s + '"'


def write_table(rows):
    out = [
        "// Generated by %s from the Wyckoff tables of International Tables for Crystallography," % SCRIPT,
        "// Volume A (as cctbx holds them, with the settings cctbx does not tabulate held in the",
        "// script). Do not edit: change the script and run it again.",
        "//",
        "// vorx/symmetry/tables/wyckoff_table.cpp: the 273 rows of the Wyckoff position table,",
        "// one per setting, with the first triplet of every special position in letter order.",
        '#include "vorx/symmetry/tables/wyckoff_table.hpp"',
        "",
        "namespace vorx {",
        "",
        "// {number, setting code, key, count, {texts of letters a, b, ...}}",
        "const wyckoff_table_row wyckoff_table[wyckoff_info_rows] = {",
    ]
    for index, key, number, code, texts, _ in rows:
        body = ", ".join(c_text(t) for t in texts)
        out.append("    /* %3d */ {%d, %s, %s, %d, {%s}}," % (index, number, c_text(code), c_text(key), len(texts), body))
    out += ["};", "", "}  // namespace vorx"]
    with open(TABLE_CPP, "w") as f:
        f.write("\n".join(out) + "\n")
    print("wrote", TABLE_CPP)


def write_fixture(rows):
    out = [
        "# Generated by %s from cctbx; read by wyckoff_orbit_test.cpp." % SCRIPT,
        "# R|row|key|number|cctbx setting|group order",
        "# L|centring translations...   S|coset representatives (operators)...",
        "# W|multiplicity|published locus of the letter, one line per letter in order",
    ]
    for index, key, number, code, texts, s in rows:
        out.append("R|%d|%s|%d|%s|%d" % (index, key, number, s.symbol, s.order))
        out.append("L|" + "|".join(s.centring))
        out.append("S|" + "|".join(s.cosets))
        for m, locus in zip(s.mult, s.loci):
            out.append("W|%d|%s" % (m, locus))
    with open(FIXTURE, "w") as f:
        f.write("\n".join(out) + "\n")
    print("wrote", FIXTURE)


if __name__ == "__main__":
    table_rows = build()
    write_table(table_rows)
    write_fixture(table_rows)
