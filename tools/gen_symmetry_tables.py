#!/usr/bin/python3
"""gen_symmetry_tables.py: writes the constant tables of vorx_symmetry_tables.

Sources, all held below or beside this script:
  - the 612 space-group settings rows (number, Hermann-Mauguin and Hall
    symbols, setting code) in their fixed order;
  - the International Tables generators of the 230 standard settings;
  - the static tables (Laue classes, point groups, crystal systems, lattices,
    centring vectors, the operations of m-3m and 6/mmm in their notations);
  - the asymmetric-unit limits in tools/spgr_asu_limits.txt, written by
    tools/gen_spgr_asu.py.

Output (committed, never edited by hand):
  vorx/symmetry/tables/spgr_info_rows.cpp
  vorx/symmetry/tables/spg_gen_rows.cpp
  vorx/symmetry/tables/static_symmetry_tables.cpp

Run from anywhere with the system interpreter: /usr/bin/python3 tools/gen_symmetry_tables.py
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
OUT_DIR = os.path.join(ROOT, "vorx", "symmetry", "tables")
ASU_FILE = os.path.join(HERE, "spgr_asu_limits.txt")
SCRIPT = "tools/gen_symmetry_tables.py"

# ---------------------------------------------------------------------------
# Settings rows, in table order: row | number | Hermann-Mauguin | Hall | code.
# The order and every row are part of the interface: later code addresses
# rows by position, and row 113 repeats row 111 on purpose.
SETTINGS_ROWS = r"""
  1 |   1 | P 1          | P 1              |
  2 |   1 | A 1          | A 1              |
  3 |   1 | B 1          | B 1              |
  4 |   1 | C 1          | C 1              |
  5 |   1 | I 1          | I 1              |
  6 |   1 | R 1          | R 1              |
  7 |   1 | F 1          | F 1              |
  8 |   2 | P -1         | -P 1             |
  9 |   2 | A -1         | -A 1             |
 10 |   2 | B -1         | -B 1             |
 11 |   2 | C -1         | -C 1             |
 12 |   2 | I -1         | -I 1             |
 13 |   2 | R -1         | -R 1             |
 14 |   2 | F -1         | -F 1             |
 15 |   3 | P 1 2 1      | P 2y             | b
 16 |   3 | P 2          | P 2y             | b
 17 |   3 | P 1 1 2      | P 2              | c
 18 |   3 | P 2 1 1      | P 2x             | a
 19 |   4 | P 1 21 1     | P 2yb            | b
 20 |   4 | P 21         | P 2yb            | b
 21 |   4 | P 1 1 21     | P 2c             | c
 22 |   4 | P 21 1 1     | P 2xa            | a
 23 |   5 | C 1 2 1      | C 2y             | b1
 24 |   5 | C 2          | C 2y             | b1
 25 |   5 | A 1 2 1      | A 2y             | b2
 26 |   5 | A 2          | A 2y             | b2
 27 |   5 | I 1 2 1      | I 2y             | b3
 28 |   5 | I 2          | I 2y             | b3
 29 |   5 | A 1 1 2      | A 2              | c1
 30 |   5 | B 1 1 2      | B 2              | c2
 31 |   5 | I 1 1 2      | I 2              | c3
 32 |   5 | B 2 1 1      | B 2x             | a1
 33 |   5 | C 2 1 1      | C 2x             | a2
 34 |   5 | I 2 1 1      | I 2x             | a3
 35 |   6 | P 1 M 1      | P -2y            | b
 36 |   6 | P M          | P -2y            | b
 37 |   6 | P 1 1 M      | P -2             | c
 38 |   6 | P M 1 1      | P -2x            | a
 39 |   7 | P 1 C 1      | P -2yc           | b1
 40 |   7 | P C          | P -2yc           | b1
 41 |   7 | P 1 N 1      | P -2yac          | b2
 42 |   7 | P N          | P -2yac          | b2
 43 |   7 | P 1 A 1      | P -2ya           | b3
 44 |   7 | P A          | P -2ya           | b3
 45 |   7 | P 1 1 A      | P -2a            | c1
 46 |   7 | P 1 1 N      | P -2ab           | c2
 47 |   7 | P 1 1 B      | P -2b            | c3
 48 |   7 | P B 1 1      | P -2xb           | a1
 49 |   7 | P N 1 1      | P -2xbc          | a2
 50 |   7 | P C 1 1      | P -2xc           | a3
 51 |   8 | C 1 M 1      | C -2y            | b1
 52 |   8 | C M          | C -2y            | b1
 53 |   8 | A 1 M 1      | A -2y            | b2
 54 |   8 | A M          | A -2y            | b2
 55 |   8 | I 1 M 1      | I -2y            | b3
 56 |   8 | I M          | I -2y            | b3
 57 |   8 | A 1 1 M      | A -2             | c1
 58 |   8 | B 1 1 M      | B -2             | c2
 59 |   8 | I 1 1 M      | I -2             | c3
 60 |   8 | B M 1 1      | B -2x            | a1
 61 |   8 | C M 1 1      | C -2x            | a2
 62 |   8 | I M 1 1      | I -2x            | a3
 63 |   9 | C 1 C 1      | C -2yc           | b1
 64 |   9 | C C          | C -2yc           | b1
 65 |   9 | A 1 N 1      | A -2yac          | b2
 66 |   9 | A N          | A -2yac          | b2
 67 |   9 | I 1 A 1      | I -2ya           | b3
 68 |   9 | I A          | I -2ya           | b3
 69 |   9 | A 1 A 1      | A -2ya           | -b1
 70 |   9 | A A          | A -2ya           | -b1
 71 |   9 | C 1 N 1      | C -2ybc          | -b2
 72 |   9 | C N          | C -2ybc          | -b2
 73 |   9 | I 1 C 1      | I -2yc           | -b3
 74 |   9 | I C          | I -2yc           | -b3
 75 |   9 | A 1 1 A      | A -2a            | c1
 76 |   9 | B 1 1 N      | B -2bc           | c2
 77 |   9 | I 1 1 B      | I -2b            | c3
 78 |   9 | B 1 1 B      | B -2b            | -c1
 79 |   9 | A 1 1 N      | A -2ac           | -c2
 80 |   9 | I 1 1 A      | I -2a            | -c3
 81 |   9 | B B 1 1      | B -2xb           | a1
 82 |   9 | C N 1 1      | C -2xbc          | a2
 83 |   9 | I C 1 1      | I -2xc           | a3
 84 |   9 | C C 1 1      | C -2xc           | -a1
 85 |   9 | B N 1 1      | B -2xbc          | -a2
 86 |   9 | I B 1 1      | I -2xb           | -a3
 87 |  10 | P 1 2/M 1    | -P 2y            | b
 88 |  10 | P 2/M        | -P 2y            | b
 89 |  10 | P 1 1 2/M    | -P 2             | c
 90 |  10 | P 2/M 1 1    | -P 2x            | a
 91 |  11 | P 1 21/M 1   | -P 2yb           | b
 92 |  11 | P 21/M       | -P 2yb           | b
 93 |  11 | P 1 1 21/M   | -P 2c            | c
 94 |  11 | P 21/M 1 1   | -P 2xa           | a
 95 |  11 | B 1 21/M 1   | -B 2yb           | b
 96 |  11 | B 21/M       | -B 2yb           | b
 97 |  12 | C 1 2/M 1    | -C 2y            | b1
 98 |  12 | C 2/M        | -C 2y            | b1
 99 |  12 | A 1 2/M 1    | -A 2y            | b2
100 |  12 | A 2/M        | -A 2y            | b2
101 |  12 | I 1 2/M 1    | -I 2y            | b3
102 |  12 | I 2/M        | -I 2y            | b3
103 |  12 | A 1 1 2/M    | -A 2             | c1
104 |  12 | B 1 1 2/M    | -B 2             | c2
105 |  12 | I 1 1 2/M    | -I 2             | c3
106 |  12 | B 2/M 1 1    | -B 2x            | a1
107 |  12 | C 2/M 1 1    | -C 2x            | a2
108 |  12 | I 2/M 1 1    | -I 2x            | a3
109 |  12 | F 1 2/M 1    | -F 2y            | b1
110 |  12 | F 2/M        | -F 2y            | b1
111 |  13 | P 1 2/C 1    | -P 2yc           | b1
112 |  13 | P 2/C        | -P 2yc           | b1
113 |  13 | P 1 2/C 1    | -P 2yc           | b1
114 |  13 | P 1 2/N 1    | -P 2yac          | b2
115 |  13 | P 2/N        | -P 2yac          | b2
116 |  13 | P 1 2/A 1    | -P 2ya           | b3
117 |  13 | P 2/A        | -P 2ya           | b3
118 |  13 | P 1 1 2/A    | -P 2a            | c1
119 |  13 | C 1 1 2/A    | -C 2a            | c1
120 |  13 | P 1 1 2/N    | -P 2ab           | c2
121 |  13 | P 1 1 2/B    | -P 2b            | c3
122 |  13 | P 2/B 1 1    | -P 2xb           | a1
123 |  13 | P 2/N 1 1    | -P 2xbc          | a2
124 |  13 | P 2/C 1 1    | -P 2xc           | a3
125 |  14 | P 1 21/C 1   | -P 2ybc          | b1
126 |  14 | P 21/C       | -P 2ybc          | b1
127 |  14 | B 1 21/C 1   | -B 2ybc          | b1
128 |  14 | B 21/C       | -B 2ybc          | b1
129 |  14 | P 1 21/N 1   | -P 2yn           | b2
130 |  14 | P 21/N       | -P 2yn           | b2
131 |  14 | P 1 21/A 1   | -P 2yab          | b3
132 |  14 | P 21/A       | -P 2yab          | b3
133 |  14 | P 1 1 21/A   | -P 2ac           | c1
134 |  14 | P 1 1 21/N   | -P 2n            | c2
135 |  14 | P 1 1 21/B   | -P 2bc           | c3
136 |  14 | P 21/B 1 1   | -P 2xab          | a1
137 |  14 | P 21/N 1 1   | -P 2xn           | a2
138 |  14 | P 21/C 1 1   | -P 2xac          | a3
139 |  15 | C 1 2/C 1    | -C 2yc           | b1
140 |  15 | C 2/C        | -C 2yc           | b1
141 |  15 | A 1 2/N 1    | -A 2yac          | b2
142 |  15 | A 2/N        | -A 2yac          | b2
143 |  15 | I 1 2/A 1    | -I 2ya           | b3
144 |  15 | I 2/A        | -I 2ya           | b3
145 |  15 | A 1 2/A 1    | -A 2ya           | -b1
146 |  15 | A 2/A        | -A 2ya           | -b1
147 |  15 | C 1 2/N 1    | -C 2ybc          | -b2
148 |  15 | C 2/N        | -C 2ybc          | -b2
149 |  15 | I 1 2/C 1    | -I 2yc           | -b3
150 |  15 | I 2/C        | -I 2yc           | -b3
151 |  15 | A 1 1 2/A    | -A 2a            | c1
152 |  15 | B 1 1 2/N    | -B 2bc           | c2
153 |  15 | I 1 1 2/B    | -I 2b            | c3
154 |  15 | B 1 1 2/B    | -B 2b            | -c1
155 |  15 | A 1 1 2/N    | -A 2ac           | -c2
156 |  15 | I 1 1 2/A    | -I 2a            | -c3
157 |  15 | B 2/B 1 1    | -B 2xb           | a1
158 |  15 | C 2/N 1 1    | -C 2xbc          | a2
159 |  15 | I 2/C 1 1    | -I 2xc           | a3
160 |  15 | C 2/C 1 1    | -C 2xc           | -a1
161 |  15 | B 2/N 1 1    | -B 2xbc          | -a2
162 |  15 | I 2/B 1 1    | -I 2xb           | -a3
163 |  16 | P 2 2 2      | P 2 2            |
164 |  17 | P 2 2 21     | P 2c 2           |
165 |  17 | P 21 2 2     | P 2a 2a          | cab
166 |  17 | P 2 21 2     | P 2 2b           | bca
167 |  18 | P 21 21 2    | P 2 2ab          |
168 |  18 | P 2 21 21    | P 2bc 2          | cab
169 |  18 | P 21 2 21    | P 2ac 2ac        | bca
170 |  19 | P 21 21 21   | P 2ac 2ab        |
171 |  20 | C 2 2 21     | C 2c 2           |
172 |  20 | A 21 2 2     | A 2a 2a          | cab
173 |  20 | B 2 21 2     | B 2 2b           | bca
174 |  21 | C 2 2 2      | C 2 2            |
175 |  21 | A 2 2 2      | A 2 2            | cab
176 |  21 | B 2 2 2      | B 2 2            | bca
177 |  22 | F 2 2 2      | F 2 2            |
178 |  23 | I 2 2 2      | I 2 2            |
179 |  24 | I 21 21 21   | I 2b 2c          |
180 |  25 | P M M 2      | P 2 -2           |
181 |  25 | P 2 M M      | P -2 2           | cab
182 |  25 | P M 2 M      | P -2 -2          | bca
183 |  26 | P M C 21     | P 2c -2          |
184 |  26 | P C M 21     | P 2c -2c         | ba-c
185 |  26 | P 21 M A     | P -2a 2a         | cab
186 |  26 | P 21 A M     | P -2 2a          | -cba
187 |  26 | P B 21 M     | P -2 -2b         | bca
188 |  26 | P M 21 B     | P -2b -2         | a-cb
189 |  27 | P C C 2      | P 2 -2c          |
190 |  27 | P 2 A A      | P -2a 2          | cab
191 |  27 | P B 2 B      | P -2b -2b        | bca
192 |  28 | P M A 2      | P 2 -2a          |
193 |  28 | P B M 2      | P 2 -2b          | ba-c
194 |  28 | P 2 M B      | P -2b 2          | cab
195 |  28 | P 2 C M      | P -2c 2          | -cba
196 |  28 | P C 2 M      | P -2c -2c        | bca
197 |  28 | P M 2 A      | P -2a -2a        | a-cb
198 |  29 | P C A 21     | P 2c -2ac        |
199 |  29 | P B C 21     | P 2c -2b         | ba-c
200 |  29 | P 21 A B     | P -2b 2a         | cab
201 |  29 | P 21 C A     | P -2ac 2a        | -cba
202 |  29 | P C 21 B     | P -2bc -2c       | bca
203 |  29 | P B 21 A     | P -2a -2ab       | a-cb
204 |  30 | P N C 2      | P 2 -2bc         |
205 |  30 | P C N 2      | P 2 -2ac         | ba-c
206 |  30 | P 2 N A      | P -2ac 2         | cab
207 |  30 | P 2 A N      | P -2ab 2         | -cba
208 |  30 | P B 2 N      | P -2ab -2ab      | bca
209 |  30 | P N 2 B      | P -2bc -2bc      | a-cb
210 |  31 | P M N 21     | P 2ac -2         |
211 |  31 | P N M 21     | P 2bc -2bc       | ba-c
212 |  31 | P 21 M N     | P -2ab 2ab       | cab
213 |  31 | P 21 N M     | P -2 2ac         | -cba
214 |  31 | P N 21 M     | P -2 -2bc        | bca
215 |  31 | P M 21 N     | P -2ab -2        | a-cb
216 |  32 | P B A 2      | P 2 -2ab         |
217 |  32 | P 2 C B      | P -2bc 2         | cab
218 |  32 | P C 2 A      | P -2ac -2ac      | bca
219 |  33 | P N A 21     | P 2c -2n         |
220 |  33 | P B N 21     | P 2c -2ab        | ba-c
221 |  33 | P 21 N B     | P -2bc 2a        | cab
222 |  33 | P 21 C N     | P -2n 2a         | -cba
223 |  33 | P C 21 N     | P -2n -2ac       | bca
224 |  33 | P N 21 A     | P -2ac -2n       | a-cb
225 |  34 | P N N 2      | P 2 -2n          |
226 |  34 | P 2 N N      | P -2n 2          | cab
227 |  34 | P N 2 N      | P -2n -2n        | bca
228 |  35 | C M M 2      | C 2 -2           |
229 |  35 | A 2 M M      | A -2 2           | cab
230 |  35 | B M 2 M      | B -2 -2          | bca
231 |  36 | C M C 21     | C 2c -2          |
232 |  36 | C C M 21     | C 2c -2c         | ba-c
233 |  36 | A 21 M A     | A -2a 2a         | cab
234 |  36 | A 21 A M     | A -2 2a          | -cba
235 |  36 | B B 21 M     | B -2 -2b         | bca
236 |  36 | B M 21 B     | B -2b -2         | a-cb
237 |  37 | C C C 2      | C 2 -2c          |
238 |  37 | A 2 A A      | A -2a 2          | cab
239 |  37 | B B 2 B      | B -2b -2b        | bca
240 |  38 | A M M 2      | A 2 -2           |
241 |  38 | B M M 2      | B 2 -2           | ba-c
242 |  38 | B 2 M M      | B -2 2           | cab
243 |  38 | C 2 M M      | C -2 2           | -cba
244 |  38 | C M 2 M      | C -2 -2          | bca
245 |  38 | A M 2 M      | A -2 -2          | a-cb
246 |  39 | A B M 2      | A 2 -2c          |
247 |  39 | B M A 2      | B 2 -2c          | ba-c
248 |  39 | B 2 C M      | B -2c 2          | cab
249 |  39 | C 2 M B      | C -2b 2          | -cba
250 |  39 | C M 2 A      | C -2b -2b        | bca
251 |  39 | A C 2 M      | A -2c -2c        | a-cb
252 |  40 | A M A 2      | A 2 -2a          |
253 |  40 | B B M 2      | B 2 -2b          | ba-c
254 |  40 | B 2 M B      | B -2b 2          | cab
255 |  40 | C 2 C M      | C -2c 2          | -cba
256 |  40 | C C 2 M      | C -2c -2c        | bca
257 |  40 | A M 2 A      | A -2a -2a        | a-cb
258 |  41 | A B A 2      | A 2 -2ac         |
259 |  41 | B B A 2      | B 2 -2bc         | ba-c
260 |  41 | B 2 C B      | B -2bc 2         | cab
261 |  41 | C 2 C B      | C -2bc 2         | -cba
262 |  41 | C C 2 A      | C -2bc -2bc      | bca
263 |  41 | A C 2 A      | A -2ac -2ac      | a-cb
264 |  42 | F M M 2      | F 2 -2           |
265 |  42 | F 2 M M      | F -2 2           | cab
266 |  42 | F M 2 M      | F -2 -2          | bca
267 |  43 | F D D 2      | F 2 -2d          |
268 |  43 | F 2 D D      | F -2d 2          | cab
269 |  43 | F D 2 D      | F -2d -2d        | bca
270 |  44 | I M M 2      | I 2 -2           |
271 |  44 | I 2 M M      | I -2 2           | cab
272 |  44 | I M 2 M      | I -2 -2          | bca
273 |  45 | I B A 2      | I 2 -2c          |
274 |  45 | I 2 C B      | I -2a 2          | cab
275 |  45 | I C 2 A      | I -2b -2b        | bca
276 |  46 | I M A 2      | I 2 -2a          |
277 |  46 | I B M 2      | I 2 -2b          | ba-c
278 |  46 | I 2 M B      | I -2b 2          | cab
279 |  46 | I 2 C M      | I -2c 2          | -cba
280 |  46 | I C 2 M      | I -2c -2c        | bca
281 |  46 | I M 2 A      | I -2a -2a        | a-cb
282 |  47 | P M M M      | -P 2 2           |
283 |  48 | P N N N:1    | P 2 2 -1n        | 1
284 |  48 | P N N N      | -P 2ab 2bc       | 2
285 |  49 | P C C M      | -P 2 2c          |
286 |  49 | P M A A      | -P 2a 2          | cab
287 |  49 | P B M B      | -P 2b 2b         | bca
288 |  50 | P B A N:1    | P 2 2 -1ab       | 1
289 |  50 | P B A N      | -P 2ab 2b        | 2
290 |  50 | P N C B:1    | P 2 2 -1bc       | 1cab
291 |  50 | P N C B      | -P 2b 2bc        | 2cab
292 |  50 | P C N A:1    | P 2 2 -1ac       | 1bca
293 |  50 | P C N A      | -P 2a 2c         | 2bca
294 |  51 | P M M A      | -P 2a 2a         |
295 |  51 | P M M B      | -P 2b 2          | ba-c
296 |  51 | P B M M      | -P 2 2b          | cab
297 |  51 | P C M M      | -P 2c 2c         | -cba
298 |  51 | P M C M      | -P 2c 2          | bca
299 |  51 | P M A M      | -P 2 2a          | a-cb
300 |  52 | P N N A      | -P 2a 2bc        |
301 |  52 | P N N B      | -P 2b 2n         | ba-c
302 |  52 | P B N N      | -P 2n 2b         | cab
303 |  52 | P C N N      | -P 2ab 2c        | -cba
304 |  52 | P N C N      | -P 2ab 2n        | bca
305 |  52 | P N A N      | -P 2n 2bc        | a-cb
306 |  53 | P M N A      | -P 2ac 2         |
307 |  53 | P N M B      | -P 2bc 2bc       | ba-c
308 |  53 | P B M N      | -P 2ab 2ab       | cab
309 |  53 | P C N M      | -P 2 2ac         | -cba
310 |  53 | P N C M      | -P 2 2bc         | bca
311 |  53 | P M A N      | -P 2ab 2         | a-cb
312 |  54 | P C C A      | -P 2a 2ac        |
313 |  54 | P C C B      | -P 2b 2c         | ba-c
314 |  54 | P B A A      | -P 2a 2b         | cab
315 |  54 | P C A A      | -P 2ac 2c        | -cba
316 |  54 | P B C B      | -P 2bc 2b        | bca
317 |  54 | P B A B      | -P 2b 2ab        | a-cb
318 |  55 | P B A M      | -P 2 2ab         |
319 |  55 | P M C B      | -P 2bc 2         | cab
320 |  55 | P C M A      | -P 2ac 2ac       | bca
321 |  56 | P C C N      | -P 2ab 2ac       |
322 |  56 | P N A A      | -P 2ac 2bc       | cab
323 |  56 | P B N B      | -P 2bc 2ab       | bca
324 |  57 | P B C M      | -P 2c 2b         |
325 |  57 | P C A M      | -P 2c 2ac        | ba-c
326 |  57 | P M C A      | -P 2ac 2a        | cab
327 |  57 | P M A B      | -P 2b 2a         | -cba
328 |  57 | P B M A      | -P 2a 2ab        | bca
329 |  57 | P C M B      | -P 2bc 2c        | a-cb
330 |  58 | P N N M      | -P 2 2n          |
331 |  58 | P M N N      | -P 2n 2          | cab
332 |  58 | P N M N      | -P 2n 2n         | bca
333 |  59 | P M M N:1    | P 2 2ab -1ab     | 1
334 |  59 | P M M N      | -P 2ab 2a        | 2
335 |  59 | P N M M:1    | P 2bc 2 -1bc     | 1cab
336 |  59 | P N M M      | -P 2c 2bc        | 2cab
337 |  59 | P M N M:1    | P 2ac 2ac -1ac   | 1bca
338 |  59 | P M N M      | -P 2c 2a         | 2bca
339 |  60 | P B C N      | -P 2n 2ab        |
340 |  60 | P C A N      | -P 2n 2c         | ba-c
341 |  60 | P N C A      | -P 2a 2n         | cab
342 |  60 | P N A B      | -P 2bc 2n        | -cba
343 |  60 | P B N A      | -P 2ac 2b        | bca
344 |  60 | P C N B      | -P 2b 2ac        | a-cb
345 |  61 | P B C A      | -P 2ac 2ab       |
346 |  61 | P C A B      | -P 2bc 2ac       | ba-c
347 |  62 | P N M A      | -P 2ac 2n        |
348 |  62 | P M N B      | -P 2bc 2a        | ba-c
349 |  62 | P M N B:1    | P 2ac 2ab -1ab   |
350 |  62 | P B N M      | -P 2c 2ab        | cab
351 |  62 | P B N M:1    | P 2c 2n -1c      |
352 |  62 | P C M N      | -P 2n 2ac        | -cba
353 |  62 | P M C N      | -P 2n 2a         | bca
354 |  62 | P M C N:1    | P 2bc 2a -1a     |
355 |  62 | P N A M      | -P 2c 2n         | a-cb
356 |  63 | C M C M      | -C 2c 2          |
357 |  63 | C C M M      | -C 2c 2c         | ba-c
358 |  63 | A M M A      | -A 2a 2a         | cab
359 |  63 | A M A M      | -A 2 2a          | -cba
360 |  63 | B B M M      | -B 2 2b          | bca
361 |  63 | B M M B      | -B 2b 2          | a-cb
362 |  63 | B M M B:1    | B 2ab 2c -1ac    |
363 |  64 | C M C A      | -C 2bc 2         |
364 |  64 | C C M B      | -C 2bc 2bc       | ba-c
365 |  64 | C C M B:1    | C 2bc 2n -1ab    |
366 |  64 | A B M A      | -A 2ac 2ac       | cab
367 |  64 | A C A M      | -A 2 2ac         | -cba
368 |  64 | B B C M      | -B 2 2bc         | bca
369 |  64 | B M A B      | -B 2bc 2         | a-cb
370 |  65 | C M M M      | -C 2 2           |
371 |  65 | A M M M      | -A 2 2           | cab
372 |  65 | B M M M      | -B 2 2           | bca
373 |  66 | C C C M      | -C 2 2c          |
374 |  66 | A M A A      | -A 2a 2          | cab
375 |  66 | B A M B      | -B 2b 2b         | bca
376 |  67 | C M M A      | -C 2b 2          |
377 |  67 | C M M B      | -C 2b 2b         | ba-c
378 |  67 | A B M M      | -A 2c 2c         | cab
379 |  67 | A C M M      | -A 2 2c          | -cba
380 |  67 | B M C M      | -B 2 2c          | bca
381 |  67 | B M A M      | -B 2c 2          | a-cb
382 |  68 | C C C A:1    | C 2 2 -1bc       | 1
383 |  68 | C C C A      | -C 2b 2bc        | 2
384 |  68 | C C C B:1    | C 2 2 -1bc       | 1ba-c
385 |  68 | C C C B      | -C 2b 2c         | 2ba-c
386 |  68 | A B A A:1    | A 2 2 -1ac       | 1cab
387 |  68 | A B A A      | -A 2a 2c         | 2cab
388 |  68 | A C A A:1    | A 2 2 -1ac       | 1-cba
389 |  68 | A C A A      | -A 2ac 2c        | 2-cba
390 |  68 | B B C B:1    | B 2 2 -1bc       | 1bca
391 |  68 | B B C B      | -B 2bc 2b        | 2bca
392 |  68 | B B A B:1    | B 2 2 -1bc       | 1a-cb
393 |  68 | B B A B      | -B 2b 2bc        | 2a-cb
394 |  69 | F M M M      | -F 2 2           |
395 |  70 | F D D D:1    | F 2 2 -1d        | 1
396 |  70 | F D D D      | -F 2uv 2vw       | 2
397 |  71 | I M M M      | -I 2 2           |
398 |  72 | I B A M      | -I 2 2c          |
399 |  72 | I M C B      | -I 2a 2          | cab
400 |  72 | I C M A:1    | I 2 2 -1b        |
401 |  72 | I C M A      | -I 2b 2b         | bca
402 |  73 | I B C A      | -I 2b 2c         |
403 |  73 | I C A B      | -I 2a 2b         | ba-c
404 |  74 | I M M A      | -I 2b 2          |
405 |  74 | I M M B      | -I 2a 2a         | ba-c
406 |  74 | I B M M      | -I 2c 2c         | cab
407 |  74 | I C M M      | -I 2 2b          | -cba
408 |  74 | I M C M      | -I 2 2a          | bca
409 |  74 | I M A M      | -I 2c 2          | a-cb
410 |  75 | P 4          | P 4              |
411 |  76 | P 41         | P 4w             |
412 |  77 | P 42         | P 4c             |
413 |  78 | P 43         | P 4cw            |
414 |  79 | I 4          | I 4              |
415 |  80 | I 41         | I 4bw            |
416 |  81 | P -4         | P -4             |
417 |  82 | I -4         | I -4             |
418 |  83 | P 4/M        | -P 4             |
419 |  84 | P 42/M       | -P 4c            |
420 |  85 | P 4/N:1      | P 4ab -1ab       | 1
421 |  85 | P 4/N        | -P 4a            | 2
422 |  86 | P 42/N:1     | P 4n -1n         | 1
423 |  86 | P 42/N       | -P 4bc           | 2
424 |  87 | I 4/M        | -I 4             |
425 |  88 | I 41/A:1     | I 4bw -1bw       | 1
426 |  88 | I 41/A       | -I 4ad           | 2
427 |  89 | P 4 2 2      | P 4 2            |
428 |  90 | P 4 21 2     | P 4ab 2ab        |
429 |  90 | C 4 2 21     | C 4b 2           |
430 |  91 | P 41 2 2     | P 4w 2c          |
431 |  92 | P 41 21 2    | P 4abw 2nw       |
432 |  93 | P 42 2 2     | P 4c 2           |
433 |  94 | P 42 21 2    | P 4n 2n          |
434 |  95 | P 43 2 2     | P 4cw 2c         |
435 |  96 | P 43 21 2    | P 4nw 2abw       |
436 |  97 | I 4 2 2      | I 4 2            |
437 |  98 | I 41 2 2     | I 4bw 2bw        |
438 |  99 | P 4 M M      | P 4 -2           |
439 | 100 | P 4 B M      | P 4 -2ab         |
440 | 101 | P 42 C M     | P 4c -2c         |
441 | 102 | P 42 N M     | P 4n -2n         |
442 | 103 | P 4 C C      | P 4 -2c          |
443 | 104 | P 4 N C      | P 4 -2n          |
444 | 105 | P 42 M C     | P 4c -2          |
445 | 106 | P 42 B C     | P 4c -2ab        |
446 | 107 | I 4 M M      | I 4 -2           |
447 | 108 | I 4 C M      | I 4 -2c          |
448 | 109 | I 41 M D     | I 4bw -2         |
449 | 110 | I 41 C D     | I 4bw -2c        |
450 | 111 | P -4 2 M     | P -4 2           |
451 | 112 | P -4 2 C     | P -4 2c          |
452 | 113 | P -4 21 M    | P -4 2ab         |
453 | 114 | P -4 21 C    | P -4 2n          |
454 | 115 | P -4 M 2     | P -4 -2          |
455 | 116 | P -4 C 2     | P -4 -2c         |
456 | 117 | P -4 B 2     | P -4 -2ab        |
457 | 117 | C -4 B 2     | C -4 2b          |
458 | 118 | P -4 N 2     | P -4 -2n         |
459 | 119 | I -4 M 2     | I -4 -2          |
460 | 120 | I -4 C 2     | I -4 -2c         |
461 | 121 | I -4 2 M     | I -4 2           |
462 | 122 | I -4 2 D     | I -4 2bw         |
463 | 122 | F -4 D 2     | F -4 -2cd        |
464 | 123 | P 4/M M M    | -P 4 2           |
465 | 124 | P 4/M C C    | -P 4 2c          |
466 | 125 | P 4/N B M:1  | P 4 2 -1ab       | 1
467 | 125 | P 4/N B M    | -P 4a 2b         | 2
468 | 126 | P 4/N N C:1  | P 4 2 -1n        | 1
469 | 126 | P 4/N N C    | -P 4a 2bc        | 2
470 | 127 | P 4/M B M    | -P 4 2ab         |
471 | 128 | P 4/M N C    | -P 4 2n          |
472 | 129 | P 4/N M M:1  | P 4ab 2ab -1ab   | 1
473 | 129 | P 4/N M M    | -P 4a 2a         | 2
474 | 130 | P 4/N C C:1  | P 4ab 2n -1ab    | 1
475 | 130 | P 4/N C C    | -P 4a 2ac        | 2
476 | 131 | P 42/M M C   | -P 4c 2          |
477 | 132 | P 42/M C M   | -P 4c 2c         |
478 | 133 | P 42/N B C:1 | P 4n 2c -1n      | 1
479 | 133 | P 42/N B C   | -P 4ac 2b        | 2
480 | 134 | P 42/N N M:1 | P 4n 2 -1n       | 1
481 | 134 | P 42/N N M   | -P 4ac 2bc       | 2
482 | 135 | P 42/M B C   | -P 4c 2ab        |
483 | 136 | P 42/M N M   | -P 4n 2n         |
484 | 137 | P 42/N M C:1 | P 4n 2n -1n      | 1
485 | 137 | P 42/N M C   | -P 4ac 2a        | 2
486 | 138 | P 42/N C M:1 | P 4n 2ab -1n     | 1
487 | 138 | P 42/N C M   | -P 4ac 2ac       | 2
488 | 139 | I 4/M M M    | -I 4 2           |
489 | 139 | F 4/M M M    | -F 4 2           |
490 | 140 | I 4/M C M    | -I 4 2c          |
491 | 141 | I 41/A M D:1 | I 4bw 2bw -1bw   | 1
492 | 141 | I 41/A M D   | -I 4bd 2         | 2
493 | 142 | I 41/A C D:1 | I 4bw 2aw -1bw   | 1
494 | 142 | I 41/A C D   | -I 4bd 2c        | 2
495 | 143 | P 3          | P 3              |
496 | 144 | P 31         | P 31             |
497 | 145 | P 32         | P 32             |
498 | 146 | R 3          | R 3              | H
499 | 146 | R 3:R        | P 3*             | R
500 | 147 | P -3         | -P 3             |
501 | 148 | R -3         | -R 3             | H
502 | 148 | R -3:R       | -P 3*            | R
503 | 149 | P 3 1 2      | P 3 2            |
504 | 150 | P 3 2 1      | P 3 2"           |
505 | 151 | P 31 1 2     | P 31 2c (0 0 1)  |
506 | 152 | P 31 2 1     | P 31 2"          |
507 | 153 | P 32 1 2     | P 32 2c (0 0 -1) |
508 | 154 | P 32 2 1     | P 32 2"          |
509 | 155 | R 3 2        | R 3 2"           | H
510 | 155 | R 3 2:R      | P 3* 2           | R
511 | 156 | P 3 M 1      | P 3 -2"          |
512 | 157 | P 3 1 M      | P 3 -2           |
513 | 158 | P 3 C 1      | P 3 -2"c         |
514 | 159 | P 3 1 C      | P 3 -2c          |
515 | 160 | R 3 M        | R 3 -2"          | H
516 | 160 | R 3 M:R      | P 3* -2          | R
517 | 161 | R 3 C        | R 3 -2"c         | H
518 | 161 | R 3 C:R      | P 3* -2n         | R
519 | 162 | P -3 1 M     | -P 3 2           |
520 | 163 | P -3 1 C     | -P 3 2c          |
521 | 164 | P -3 M 1     | -P 3 2"          |
522 | 165 | P -3 C 1     | -P 3 2"c         |
523 | 166 | R -3 M       | -R 3 2"          | H
524 | 166 | R -3 M:R     | -P 3* 2          | R
525 | 167 | R -3 C       | -R 3 2"c         | H
526 | 167 | R -3 C:R     | -P 3* 2n         | R
527 | 168 | P 6          | P 6              |
528 | 169 | P 61         | P 61             |
529 | 170 | P 65         | P 65             |
530 | 171 | P 62         | P 62             |
531 | 172 | P 64         | P 64             |
532 | 173 | P 63         | P 6c             |
533 | 174 | P -6         | P -6             |
534 | 175 | P 6/M        | -P 6             |
535 | 176 | P 63/M       | -P 6c            |
536 | 177 | P 6 2 2      | P 6 2            |
537 | 178 | P 61 2 2     | P 61 2 (0 0 -1)  |
538 | 179 | P 65 2 2     | P 65 2 (0 0 1)   |
539 | 180 | P 62 2 2     | P 62 2c (0 0 1)  |
540 | 181 | P 64 2 2     | P 64 2c (0 0 -1) |
541 | 182 | P 63 2 2     | P 6c 2c          |
542 | 183 | P 6 M M      | P 6 -2           |
543 | 184 | P 6 C C      | P 6 -2c          |
544 | 185 | P 63 C M     | P 6c -2          |
545 | 186 | P 63 M C     | P 6c -2c         |
546 | 187 | P -6 M 2     | P -6 2           |
547 | 188 | P -6 C 2     | P -6c 2          |
548 | 189 | P -6 2 M     | P -6 -2          |
549 | 190 | P -6 2 C     | P -6c -2c        |
550 | 191 | P 6/M M M    | -P 6 2           |
551 | 192 | P 6/M C C    | -P 6 2c          |
552 | 193 | P 63/M C M   | -P 6c 2          |
553 | 194 | P 63/M M C   | -P 6c 2c         |
554 | 195 | P 2 3        | P 2 2 3          |
555 | 196 | F 2 3        | F 2 2 3          |
556 | 197 | I 2 3        | I 2 2 3          |
557 | 198 | P 21 3       | P 2ac 2ab 3      |
558 | 199 | I 21 3       | I 2b 2c 3        |
559 | 200 | P M -3       | -P 2 2 3         |
560 | 200 | P M 3        | -P 2 2 3         |
561 | 201 | P N -3:1     | P 2 2 3 -1n      | 1
562 | 201 | P N -3       | -P 2ab 2bc 3     | 2
563 | 201 | P N 3        | -P 2ab 2bc 3     | 2
564 | 202 | F M -3       | -F 2 2 3         |
565 | 202 | F M 3        | -F 2 2 3         |
566 | 203 | F D -3:1     | F 2 2 3 -1d      | 1
567 | 203 | F D -3       | -F 2uv 2vw 3     | 2
568 | 203 | F D 3        | -F 2uv 2vw 3     | 2
569 | 204 | I M -3       | -I 2 2 3         |
570 | 204 | I M 3        | -I 2 2 3         |
571 | 205 | P A -3       | -P 2ac 2ab 3     |
572 | 205 | P A 3        | -P 2ac 2ab 3     |
573 | 206 | I A -3       | -I 2b 2c 3       |
574 | 206 | I A 3        | -I 2b 2c 3       |
575 | 207 | P 4 3 2      | P 4 2 3          |
576 | 208 | P 42 3 2     | P 4n 2 3         |
577 | 209 | F 4 3 2      | F 4 2 3          |
578 | 210 | F 41 3 2     | F 4d 2 3         |
579 | 211 | I 4 3 2      | I 4 2 3          |
580 | 212 | P 43 3 2     | P 4acd 2ab 3     |
581 | 213 | P 41 3 2     | P 4bd 2ab 3      |
582 | 214 | I 41 3 2     | I 4bd 2c 3       |
583 | 215 | P -4 3 M     | P -4 2 3         |
584 | 216 | F -4 3 M     | F -4 2 3         |
585 | 217 | I -4 3 M     | I -4 2 3         |
586 | 218 | P -4 3 N     | P -4n 2 3        |
587 | 219 | F -4 3 C     | F -4c 2 3        |
588 | 220 | I -4 3 D     | I -4bd 2c 3      |
589 | 221 | P M -3 M     | -P 4 2 3         |
590 | 221 | P M 3 M      | -P 4 2 3         |
591 | 222 | P N -3 N:1   | P 4 2 3 -1n      | 1
592 | 222 | P N -3 N     | -P 4a 2bc 3      | 2
593 | 222 | P N 3 N      | -P 4a 2bc 3      | 2
594 | 223 | P M -3 N     | -P 4n 2 3        |
595 | 223 | P M 3 N      | -P 4n 2 3        |
596 | 224 | P N -3 M:1   | P 4n 2 3 -1n     | 1
597 | 224 | P N -3 M     | -P 4bc 2bc 3     | 2
598 | 224 | P N 3 M      | -P 4bc 2bc 3     | 2
599 | 225 | F M -3 M     | -F 4 2 3         |
600 | 225 | F M 3 M      | -F 4 2 3         |
601 | 226 | F M -3 C     | -F 4c 2 3        |
602 | 226 | F M 3 C      | -F 4c 2 3        |
603 | 227 | F D -3 M:1   | F 4d 2 3 -1d     | 1
604 | 227 | F D -3 M     | -F 4vw 2vw 3     | 2
605 | 227 | F D 3 M      | -F 4vw 2vw 3     | 2
606 | 228 | F D -3 C:1   | F 4d 2 3 -1cd    | 1
607 | 228 | F D -3 C     | -F 4cvw 2vw 3    | 2
608 | 228 | F D 3 C      | -F 4cvw 2vw 3    | 2
609 | 229 | I M -3 M     | -I 4 2 3         |
610 | 229 | I M 3 M      | -I 4 2 3         |
611 | 230 | I A -3 D     | -I 4bd 2c 3      |
612 | 230 | I A 3 D      | -I 4bd 2c 3      |
"""

# ---------------------------------------------------------------------------
# International Tables generators of the standard settings: number, then the
# row text between double quotes (its final blank included), before padding.
GENERATOR_ROWS = r"""
  1 "P 1       : x,y,z "
  2 "P -1      : -x,-y,-z "
  3 "P 2       : -x,y,-z "
  4 "P 21      : -x,y+1/2,-z "
  5 "C 2       : x+1/2,y+1/2,z; -x,y,-z "
  6 "P m       : x,-y,z "
  7 "P c       : x,-y,z+1/2 "
  8 "C m       : x+1/2,y+1/2,z; x,-y,z "
  9 "C c       : x+1/2,y+1/2,z; x,-y,z+1/2 "
 10 "P 2/m     : -x,y,-z; -x,-y,-z "
 11 "P 21/m    : -x,y+1/2,-z; -x,-y,-z "
 12 "C 2/m     : x+1/2,y+1/2,z; -x,y,-z; -x,-y,-z "
 13 "P 2/c     : -x,y,-z+1/2; -x,-y,-z "
 14 "P 21/c    : -x,y+1/2,-z+1/2; -x,-y,-z "
 15 "C 2/c     : x+1/2,y+1/2,z; -x,y,-z+1/2; -x,-y,-z "
 16 "P 2 2 2   : -x,-y,z; -x,y,-z "
 17 "P 2 2 21  : -x,-y,z+1/2; -x,y,-z+1/2 "
 18 "P 21 21 2 : -x,-y,z; -x+1/2,y+1/2,-z "
 19 "P 21 21 21: -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2 "
 20 "C 2 2 21  : x+1/2,y+1/2,z; -x,-y,z+1/2; -x,y,-z+1/2 "
 21 "C 2 2 2   : x+1/2,y+1/2,z; -x,-y,z; -x,y,-z "
 22 "F 2 2 2   : x+1/2,y+1/2,z; x+1/2,y,z+1/2; -x,-y,z; -x,y,-z "
 23 "I 2 2 2   : x+1/2,y+1/2,z+1/2; -x,-y,z; -x,y,-z "
 24 "I 21 21 21: x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2 "
 25 "P m m 2   : -x,-y,z; x,-y,z "
 26 "P m c 21  : -x,-y,z+1/2; x,-y,z+1/2 "
 27 "P c c 2   : -x,-y,z; x,-y,z+1/2 "
 28 "P m a 2   : -x,-y,z; x+1/2,-y,z "
 29 "P c a 21  : -x,-y,z+1/2; x+1/2,-y,z "
 30 "P n c 2   : -x,-y,z; x,-y+1/2,z+1/2 "
 31 "P m n 21  : -x+1/2,-y,z+1/2; x+1/2,-y,z+1/2 "
 32 "P b a 2   : -x,-y,z; x+1/2,-y+1/2,z "
 33 "P n a 21  : -x,-y,z+1/2; x+1/2,-y+1/2,z "
 34 "P n n 2   : -x,-y,z; x+1/2,-y+1/2,z+1/2 "
 35 "C m m 2   : x+1/2,y+1/2,z; -x,-y,z; x,-y,z "
 36 "C m c 21  : x+1/2,y+1/2,z; -x,-y,z+1/2; x,-y,z+1/2 "
 37 "C c c 2   : x+1/2,y+1/2,z; -x,-y,z; x,-y,z+1/2 "
 38 "A m m 2   : x,y+1/2,z+1/2; -x,-y,z; x,-y,z "
 39 "A b m 2   : x,y+1/2,z+1/2; -x,-y,z; x,-y+1/2,z "
 40 "A m a 2   : x,y+1/2,z+1/2; -x,-y,z; x+1/2,-y,z "
 41 "A b a 2   : x,y+1/2,z+1/2; -x,-y,z; x+1/2,-y+1/2,z "
 42 "F m m 2   : x+1/2,y+1/2,z; x+1/2,y,z+1/2; -x,-y,z; x,-y,z "
 43 "F d d 2   : x+1/2,y+1/2,z; x+1/2,y,z+1/2; -x,-y,z; x+1/4,-y+1/4,z+1/4 "
 44 "I m m 2   : x+1/2,y+1/2,z+1/2; -x,-y,z; x,-y,z "
 45 "I b a 2   : x+1/2,y+1/2,z+1/2; -x,-y,z; x+1/2,-y+1/2,z "
 46 "I m a 2   : x+1/2,y+1/2,z+1/2; -x,-y,z; x+1/2,-y,z "
 47 "P m m m   : -x,-y,z; -x,y,-z; -x,-y,-z "
 48 "P n n n   : -x+1/2,-y+1/2,z; -x+1/2,y,-z+1/2; -x,-y,-z "
 49 "P c c m   : -x,-y,z; -x,y,-z+1/2; -x,-y,-z "
 50 "P b a n   : -x+1/2,-y+1/2,z; -x+1/2,y,-z; -x,-y,-z "
 51 "P m m a   : -x+1/2,-y,z; -x,y,-z; -x,-y,-z "
 52 "P n n a   : -x+1/2,-y,z; -x+1/2,y+1/2,-z+1/2; -x,-y,-z "
 53 "P m n a   : -x+1/2,-y,z+1/2; -x+1/2,y,-z+1/2; -x,-y,-z "
 54 "P c c a   : -x+1/2,-y,z; -x,y,-z+1/2; -x,-y,-z "
 55 "P b a m   : -x,-y,z; -x+1/2,y+1/2,-z; -x,-y,-z "
 56 "P c c n   : -x+1/2,-y+1/2,z; -x,y+1/2,-z+1/2; -x,-y,-z "
 57 "P b c m   : -x,-y,z+1/2; -x,y+1/2,-z+1/2; -x,-y,-z "
 58 "P n n m   : -x,-y,z; -x+1/2,y+1/2,-z+1/2; -x,-y,-z "
 59 "P m m n   : -x+1/2,-y+1/2,z; -x,y+1/2,-z; -x,-y,-z "
 60 "P b c n   : -x+1/2,-y+1/2,z+1/2; -x,y,-z+1/2; -x,-y,-z "
 61 "P b c a   : -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; -x,-y,-z "
 62 "P n m a   : -x+1/2,-y,z+1/2; -x,y+1/2,-z; -x,-y,-z "
 63 "C m c m   : x+1/2,y+1/2,z; -x,-y,z+1/2; -x,y,-z+1/2; -x,-y,-z "
 64 "C m c a   : x+1/2,y+1/2,z; -x,-y+1/2,z+1/2; -x,y+1/2,-z+1/2; -x,-y,-z "
 65 "C m m m   : x+1/2,y+1/2,z; -x,-y,z; -x,y,-z; -x,-y,-z "
 66 "C c c m   : x+1/2,y+1/2,z; -x,-y,z; -x,y,-z+1/2; -x,-y,-z "
 67 "C m m a   : x+1/2,y+1/2,z; -x,-y+1/2,z; -x,y+1/2,-z; -x,-y,-z "
 68 "C c c a   : x+1/2,y+1/2,z; -x+1/2,-y,z; -x,y,-z+1/2; -x,-y,-z "
 69 "F m m m   : x+1/2,y+1/2,z; x+1/2,y,z+1/2; -x,-y,z; -x,y,-z; -x,-y,-z "
 70 "F d d d   : x+1/2,y+1/2,z; x+1/2,y,z+1/2; -x+3/4,-y+3/4,z; -x+3/4,y,-z+3/4; -x,-y,-z "
 71 "I m m m   : x+1/2,y+1/2,z+1/2; -x,-y,z; -x,y,-z; -x,-y,-z "
 72 "I b a m   : x+1/2,y+1/2,z+1/2; -x,-y,z; -x+1/2,y+1/2,-z; -x,-y,-z "
 73 "I b c a   : x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; -x,-y,-z "
 74 "I m m a   : x+1/2,y+1/2,z+1/2; -x,-y+1/2,z; -x,y+1/2,-z; -x,-y,-z "
 75 "P 4       : -x,-y,z; -y,x,z "
 76 "P 41      : -x,-y,z+1/2; -y,x,z+1/4 "
 77 "P 42      : -x,-y,z; -y,x,z+1/2 "
 78 "P 43      : -x,-y,z+1/2; -y,x,z+3/4 "
 79 "I 4       : x+1/2,y+1/2,z+1/2; -x,-y,z; -y,x,z "
 80 "I 41      : x+1/2,y+1/2,z+1/2; -x+1/2,-y+1/2,z+1/2; -y,x+1/2,z+1/4 "
 81 "P -4      : -x,-y,z; y,-x,-z "
 82 "I -4      : x+1/2,y+1/2,z+1/2; -x,-y,z; y,-x,-z "
 83 "P 4/m     : -x,-y,z; -y,x,z; -x,-y,-z "
 84 "P 42/m    : -x,-y,z; -y,x,z+1/2; -x,-y,-z "
 85 "P 4/n     : -x+1/2,-y+1/2,z; -y+1/2,x,z; -x,-y,-z "
 86 "P 42/n    : -x+1/2,-y+1/2,z; -y,x+1/2,z+1/2; -x,-y,-z "
 87 "I 4/m     : x+1/2,y+1/2,z+1/2; -x,-y,z; -y,x,z; -x,-y,-z "
 88 "I 41/a    : x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -y+3/4,x+1/4,z+1/4; -x,-y,-z "
 89 "P 4 2 2   : -x,-y,z; -y,x,z; -x,y,-z "
 90 "P 4 21 2  : -x,-y,z; -y+1/2,x+1/2,z; -x+1/2,y+1/2,-z "
 91 "P 41 2 2  : -x,-y,z+1/2; -y,x,z+1/4; -x,y,-z "
 92 "P 41 21 2 : -x,-y,z+1/2; -y+1/2,x+1/2,z+1/4; -x+1/2,y+1/2,-z+1/4 "
 93 "P 42 2 2  : -x,-y,z; -y,x,z+1/2; -x,y,-z "
 94 "P 42 21 2 : -x,-y,z; -y+1/2,x+1/2,z+1/2; -x+1/2,y+1/2,-z+1/2 "
 95 "P 43 2 2  : -x,-y,z+1/2; -y,x,z+3/4; -x,y,-z "
 96 "P 43 21 2 : -x,-y,z+1/2; -y+1/2,x+1/2,z+3/4; -x+1/2,y+1/2,-z+3/4 "
 97 "I 4 2 2   : x+1/2,y+1/2,z+1/2; -x,-y,z; -y,x,z; -x,y,-z "
 98 "I 41 2 2  : x+1/2,y+1/2,z+1/2; -x+1/2,-y+1/2,z+1/2; -y,x+1/2,z+1/4; -x+1/2,y,-z+3/4 "
 99 "P 4 m m   : -x,-y,z; -y,x,z; x,-y,z "
100 "P 4 b m   : -x,-y,z; -y,x,z; x+1/2,-y+1/2,z "
101 "P 42 c m  : -x,-y,z; -y,x,z+1/2; x,-y,z+1/2 "
102 "P 42 n m  : -x,-y,z; -y+1/2,x+1/2,z+1/2; x+1/2,-y+1/2,z+1/2 "
103 "P 4 c c   : -x,-y,z; -y,x,z; x,-y,z+1/2 "
104 "P 4 n c   : -x,-y,z; -y,x,z; x+1/2,-y+1/2,z+1/2 "
105 "P 42 m c  : -x,-y,z; -y,x,z+1/2; x,-y,z "
106 "P 42 b c  : -x,-y,z; -y,x,z+1/2; x+1/2,-y+1/2,z "
107 "I 4 m m   : x+1/2,y+1/2,z+1/2; -x,-y,z; -y,x,z; x,-y,z "
108 "I 4 c m   : x+1/2,y+1/2,z+1/2; -x,-y,z; -y,x,z; x,-y,z+1/2 "
109 "I 41 m d  : x+1/2,y+1/2,z+1/2; -x+1/2,-y+1/2,z+1/2; -y,x+1/2,z+1/4; x,-y,z "
110 "I 41 c d  : x+1/2,y+1/2,z+1/2; -x+1/2,-y+1/2,z+1/2; -y,x+1/2,z+1/4; x,-y,z+1/2 "
111 "P -4 2 m  : -x,-y,z; y,-x,-z; -x,y,-z "
112 "P -4 2 c  : -x,-y,z; y,-x,-z; -x,y,-z+1/2 "
113 "P -4 21 m : -x,-y,z; y,-x,-z; -x+1/2,y+1/2,-z "
114 "P -4 21 c : -x,-y,z; y,-x,-z; -x+1/2,y+1/2,-z+1/2 "
115 "P -4 m 2  : -x,-y,z; y,-x,-z; x,-y,z "
116 "P -4 c 2  : -x,-y,z; y,-x,-z; x,-y,z+1/2 "
117 "P -4 b 2  : -x,-y,z; y,-x,-z; x+1/2,-y+1/2,z "
118 "P -4 n 2  : -x,-y,z; y,-x,-z; x+1/2,-y+1/2,z+1/2 "
119 "I -4 m 2  : x+1/2,y+1/2,z+1/2; -x,-y,z; y,-x,-z; x,-y,z "
120 "I -4 c 2  : x+1/2,y+1/2,z+1/2; -x,-y,z; y,-x,-z; x,-y,z+1/2 "
121 "I -4 2 m  : x+1/2,y+1/2,z+1/2; -x,-y,z; y,-x,-z; -x,y,-z "
122 "I -4 2 d  : x+1/2,y+1/2,z+1/2; -x,-y,z; y,-x,-z; -x+1/2,y,-z+3/4 "
123 "P 4/m m m : -x,-y,z; -y,x,z; -x,y,-z; -x,-y,-z "
124 "P 4/m c c : -x,-y,z; -y,x,z; -x,y,-z+1/2; -x,-y,-z "
125 "P 4/n b m : -x+1/2,-y+1/2,z; -y+1/2,x,z; -x+1/2,y,-z; -x,-y,-z "
126 "P 4/n n c : -x+1/2,-y+1/2,z; -y+1/2,x,z; -x+1/2,y,-z+1/2; -x,-y,-z "
127 "P 4/m b m : -x,-y,z; -y,x,z; -x+1/2,y+1/2,-z; -x,-y,-z "
128 "P 4/m n c : -x,-y,z; -y,x,z; -x+1/2,y+1/2,-z+1/2; -x,-y,-z "
129 "P 4/n m m : -x+1/2,-y+1/2,z; -y+1/2,x,z; -x,y+1/2,-z; -x,-y,-z "
130 "P 4/n c c : -x+1/2,-y+1/2,z; -y+1/2,x,z; -x,y+1/2,-z+1/2; -x,-y,-z "
131 "P 42/m m c: -x,-y,z; -y,x,z+1/2; -x,y,-z; -x,-y,-z "
132 "P 42/m c m: -x,-y,z; -y,x,z+1/2; -x,y,-z+1/2; -x,-y,-z "
133 "P 42/n b c: -x+1/2,-y+1/2,z; -y+1/2,x,z+1/2; -x+1/2,y,-z; -x,-y,-z "
134 "P 42/n n m: -x+1/2,-y+1/2,z; -y+1/2,x,z+1/2; -x+1/2,y,-z+1/2; -x,-y,-z "
135 "P 42/m b c: -x,-y,z; -y,x,z+1/2; -x+1/2,y+1/2,-z; -x,-y,-z "
136 "P 42/m n m: -x,-y,z; -y+1/2,x+1/2,z+1/2; -x+1/2,y+1/2,-z+1/2; -x,-y,-z "
137 "P 42/n m c: -x+1/2,-y+1/2,z; -y+1/2,x,z+1/2; -x,y+1/2,-z; -x,-y,-z "
138 "P 42/n c m: -x+1/2,-y+1/2,z; -y+1/2,x,z+1/2; -x,y+1/2,-z+1/2; -x,-y,-z "
139 "I 4/m m m : x+1/2,y+1/2,z+1/2; -x,-y,z; -y,x,z; -x,y,-z; -x,-y,-z "
140 "I 4/m c m : x+1/2,y+1/2,z+1/2; -x,-y,z; -y,x,z; -x,y,-z+1/2; -x,-y,-z "
141 "I 41/a m d: x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -y+1/4,x+3/4,z+1/4; -x+1/2,y,-z+1/2; -x,-y,-z "
142 "I 41/a c d: x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -y+1/4,x+3/4,z+1/4; -x+1/2,y,-z; -x,-y,-z "
143 "P 3       : -y,x-y,z "
144 "P 31      : -y,x-y,z+1/3 "
145 "P 32      : -y,x-y,z+2/3 "
146 "R 3       : x+1/3,y+2/3,z+2/3; -y,x-y,z "
147 "P -3      : -y,x-y,z; -x,-y,-z "
148 "R -3      : x+1/3,y+2/3,z+2/3; -y,x-y,z; -x,-y,-z "
149 "P 3 1 2   : -y,x-y,z; -y,-x,-z "
150 "P 3 2 1   : -y,x-y,z; y,x,-z "
151 "P 31 1 2  : -y,x-y,z+1/3; -y,-x,-z+2/3 "
152 "P 31 2 1  : -y,x-y,z+1/3; y,x,-z "
153 "P 32 1 2  : -y,x-y,z+2/3; -y,-x,-z+1/3 "
154 "P 32 2 1  : -y,x-y,z+2/3; y,x,-z "
155 "R 3 2     : x+1/3,y+2/3,z+2/3; -y,x-y,z; y,x,-z "
156 "P 3 m 1   : -y,x-y,z; -y,-x,z "
157 "P 3 1 m   : -y,x-y,z; y,x,z "
158 "P 3 c 1   : -y,x-y,z; -y,-x,z+1/2 "
159 "P 3 1 c   : -y,x-y,z; y,x,z+1/2 "
160 "R 3 m     : x+1/3,y+2/3,z+2/3; -y,x-y,z; -y,-x,z "
161 "R 3 c     : x+1/3,y+2/3,z+2/3; -y,x-y,z; -y,-x,z+1/2 "
162 "P -3 1 m  : -y,x-y,z; -y,-x,-z; -x,-y,-z "
163 "P -3 1 c  : -y,x-y,z; -y,-x,-z+1/2; -x,-y,-z "
164 "P -3 m 1  : -y,x-y,z; y,x,-z; -x,-y,-z "
165 "P -3 c 1  : -y,x-y,z; y,x,-z+1/2; -x,-y,-z "
166 "R -3 m    : x+1/3,y+2/3,z+2/3; -y,x-y,z; y,x,-z; -x,-y,-z "
167 "R -3 c    : x+1/3,y+2/3,z+2/3; -y,x-y,z; y,x,-z+1/2; -x,-y,-z "
168 "P 6       : -y,x-y,z; -x,-y,z "
169 "P 61      : -y,x-y,z+1/3; -x,-y,z+1/2 "
170 "P 65      : -y,x-y,z+2/3; -x,-y,z+1/2 "
171 "P 62      : -y,x-y,z+2/3; -x,-y,z "
172 "P 64      : -y,x-y,z+1/3; -x,-y,z "
173 "P 63      : -y,x-y,z; -x,-y,z+1/2 "
174 "P -6      : -y,x-y,z; x,y,-z "
175 "P 6/m     : -y,x-y,z; -x,-y,z; -x,-y,-z "
176 "P 63/m    : -y,x-y,z; -x,-y,z+1/2; -x,-y,-z "
177 "P 6 2 2   : -y,x-y,z; -x,-y,z; y,x,-z "
178 "P 61 2 2  : -y,x-y,z+1/3; -x,-y,z+1/2; y,x,-z+1/3 "
179 "P 65 2 2  : -y,x-y,z+2/3; -x,-y,z+1/2; y,x,-z+2/3 "
180 "P 62 2 2  : -y,x-y,z+2/3; -x,-y,z; y,x,-z+2/3 "
181 "P 64 2 2  : -y,x-y,z+1/3; -x,-y,z; y,x,-z+1/3 "
182 "P 63 2 2  : -y,x-y,z; -x,-y,z+1/2; y,x,-z "
183 "P 6 m m   : -y,x-y,z; -x,-y,z; -y,-x,z "
184 "P 6 c c   : -y,x-y,z; -x,-y,z; -y,-x,z+1/2 "
185 "P 63 c m  : -y,x-y,z; -x,-y,z+1/2; -y,-x,z+1/2 "
186 "P 63 m c  : -y,x-y,z; -x,-y,z+1/2; -y,-x,z "
187 "P -6 m 2  : -y,x-y,z; x,y,-z; -y,-x,z "
188 "P -6 c 2  : -y,x-y,z; x,y,-z+1/2; -y,-x,z+1/2 "
189 "P -6 2 m  : -y,x-y,z; x,y,-z; y,x,-z "
190 "P -6 2 c  : -y,x-y,z; x,y,-z+1/2; y,x,-z "
191 "P 6/m m m : -y,x-y,z; -x,-y,z; y,x,-z; -x,-y,-z "
192 "P 6/m c c : -y,x-y,z; -x,-y,z; y,x,-z+1/2; -x,-y,-z "
193 "P 63/m c m: -y,x-y,z; -x,-y,z+1/2; y,x,-z+1/2; -x,-y,-z "
194 "P 63/m m c: -y,x-y,z; -x,-y,z+1/2; y,x,-z; -x,-y,-z "
195 "P 2 3     : -x,-y,z; -x,y,-z; z,x,y "
196 "F 2 3     : x+1/2,y+1/2,z; x+1/2,y,z+1/2; -x,-y,z; -x,y,-z; z,x,y "
197 "I 2 3     : x+1/2,y+1/2,z+1/2; -x,-y,z; -x,y,-z; z,x,y "
198 "P 21 3    : -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y "
199 "I 21 3    : x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y "
200 "P m -3    : -x,-y,z; -x,y,-z; z,x,y; -x,-y,-z "
201 "P n -3    : -x+1/2,-y+1/2,z; -x+1/2,y,-z+1/2; z,x,y; -x,-y,-z "
202 "F m -3    : x+1/2,y+1/2,z; x+1/2,y,z+1/2; -x,-y,z; -x,y,-z; z,x,y; -x,-y,-z "
203 "F d -3    : x+1/2,y+1/2,z; x+1/2,y,z+1/2; -x+1/4,-y+1/4,z; -x+1/4,y,-z+1/4; z,x,y; -x,-y,-z "
204 "I m -3    : x+1/2,y+1/2,z+1/2; -x,-y,z; -x,y,-z; z,x,y; -x,-y,-z "
205 "P a -3    : -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y; -x,-y,-z "
206 "I a -3    : x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y; -x,-y,-z "
207 "P 4 3 2   : -x,-y,z; -x,y,-z; z,x,y; y,x,-z "
208 "P 42 3 2  : -x,-y,z; -x,y,-z; z,x,y; y+1/2,x+1/2,-z+1/2 "
209 "F 4 3 2   : x+1/2,y+1/2,z; x+1/2,y,z+1/2; -x,-y,z; -x,y,-z; z,x,y; y,x,-z "
210 "F 41 3 2  : x+1/2,y+1/2,z; x+1/2,y,z+1/2; -x,-y+1/2,z+1/2; -x+1/2,y+1/2,-z; z,x,y; y+3/4,x+1/4,-z+3/4 "
211 "I 4 3 2   : x+1/2,y+1/2,z+1/2; -x,-y,z; -x,y,-z; z,x,y; y,x,-z "
212 "P 43 3 2  : -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y; y+1/4,x+3/4,-z+3/4 "
213 "P 41 3 2  : -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y; y+3/4,x+1/4,-z+1/4 "
214 "I 41 3 2  : x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y; y+3/4,x+1/4,-z+1/4 "
215 "P -4 3 m  : -x,-y,z; -x,y,-z; z,x,y; y,x,z "
216 "F -4 3 m  : x+1/2,y+1/2,z; x+1/2,y,z+1/2; -x,-y,z; -x,y,-z; z,x,y; y,x,z "
217 "I -4 3 m  : x+1/2,y+1/2,z+1/2; -x,-y,z; -x,y,-z; z,x,y; y,x,z "
218 "P -4 3 n  : -x,-y,z; -x,y,-z; z,x,y; y+1/2,x+1/2,z+1/2 "
219 "F -4 3 c  : x+1/2,y+1/2,z; x+1/2,y,z+1/2; -x,-y,z; -x,y,-z; z,x,y; y+1/2,x+1/2,z+1/2 "
220 "I -4 3 d  : x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y; y+1/4,x+1/4,z+1/4 "
221 "P m -3 m  : -x,-y,z; -x,y,-z; z,x,y; y,x,-z; -x,-y,-z "
222 "P n -3 n  : -x+1/2,-y+1/2,z; -x+1/2,y,-z+1/2; z,x,y; y,x,-z+1/2; -x,-y,-z "
223 "P m -3 n  : -x,-y,z; -x,y,-z; z,x,y; y+1/2,x+1/2,-z+1/2; -x,-y,-z "
224 "P n -3 m  : -x+1/2,-y+1/2,z; -x+1/2,y,-z+1/2; z,x,y; y+1/2,x+1/2,-z; -x,-y,-z "
225 "F m -3 m  : x+1/2,y+1/2,z; x+1/2,y,z+1/2; -x,-y,z; -x,y,-z; z,x,y; y,x,-z; -x,-y,-z "
226 "F m -3 c  : x+1/2,y+1/2,z; x+1/2,y,z+1/2; -x,-y,z; -x,y,-z; z,x,y; y+1/2,x+1/2,-z+1/2; -x,-y,-z "
227 "F d -3 m  : x+1/2,y+1/2,z; x+1/2,y,z+1/2;-x+3/4,-y+1/4,z+1/2;-x+1/4,y+1/2,-z+3/4;z,x,y;y+3/4,x+1/4,-z+1/2;-x,-y,-z"
228 "F d -3 c  : x+1/2,y+1/2,z; x+1/2,y,z+1/2;-x+1/4,-y+3/4,z+1/2;-x+3/4,y+1/2,-z+1/4;z,x,y;y+3/4,x+1/4,-z;-x,-y,-z"
229 "I m -3 m  : x+1/2,y+1/2,z+1/2; -x,-y,z; -x,y,-z; z,x,y; y,x,-z; -x,-y,-z "
230 "I a -3 d  : x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y; y+3/4,x+1/4,-z+1/4; -x,-y,-z "
"""

# ---------------------------------------------------------------------------
# The operations of m-3m (48) and 6/mmm (24) in reference order. Columns:
# k, coordinate text, International Tables element symbol, Kovalev label,
# Miller-Love number, Bradley-Cracknell label, Zak label, the Litvin label
# held at this operation's Litvin number, and the action on magnetic moments.
OPS_OH = r"""
 1 "( x, y, z)" "  1           " " h1" " 1" "  E  " "     E     " "1       " "( Mx, My, Mz)      "
 2 "(-x,-y, z)" "  2 ( 0, 0, z)" " h4" " 4" " C_2z" "    U(z)   " "2z      " "(-Mx,-My, Mz)      "
 3 "(-x, y,-z)" "  2 ( 0, y, 0)" " h3" " 3" " C_2y" "    U(y)   " "2y      " "(-Mx, My,-Mz)      "
 4 "( x,-y,-z)" "  2 ( x, 0, 0)" " h2" " 2" " C_2x" "    U(x)   " "2x      " "( Mx,-My,-Mz)      "
 5 "( z, x, y)" " 3+ ( x, x, x)" " h9" " 9" "C+_31" "  C(xyz)_3 " "3xyz    " "( Mz, Mx, My)      "
 6 "( z,-x,-y)" " 3+ (-x, x,-x)" "h10" "10" "C+_34" " C(-xy-z)_3" "3x-yz-1 " "( Mz,-Mx,-My)      "
 7 "(-z,-x, y)" " 3+ ( x,-x,-x)" "h12" "12" "C+_33" " C(x-y-z)_3" "3-xyz-1 " "(-Mz,-Mx, My)      "
 8 "(-z, x,-y)" " 3+ (-x,-x, x)" "h11" "11" "C+_32" " C(-x-yz)_3" "3xy-z-1 " "(-Mz, Mx,-My)      "
 9 "( y, z, x)" " 3- ( x, x, x)" " h5" " 5" "C-_31" " C(2xyz)_3 " "3xyz-1  " "( My, Mz, Mx)      "
10 "(-y, z,-x)" " 3- ( x,-x,-x)" " h7" " 7" "C-_33" "C(2x-y-z)_3" "3-xyz   " "(-My, Mz,-Mx)      "
11 "( y,-z,-x)" " 3- (-x,-x, x)" " h6" " 6" "C-_32" " C(2x-yz)_3" "3xy-z   " "( My,-Mz,-Mx)      "
12 "(-y,-z, x)" " 3- (-x, x,-x)" " h8" " 8" "C-_34" "C(-2xy-z)_3" "3x-yz   " "(-My,-Mz, Mx)      "
13 "( y, x,-z)" "  2 ( x, x, 0)" "h16" "16" " C_2a" "    U(xy)  " "2xy     " "( My, Mx,-Mz)      "
14 "(-y,-x,-z)" "  2 ( x,-x, 0)" "h13" "13" " C_2b" "   U(-xy)  " "2-xy    " "(-My,-Mx,-Mz)      "
15 "( y,-x, z)" " 4- ( 0, 0, z)" "h15" "15" "C-_4z" "   C(3z)_4 " "4z-1    " "( My,-Mx, Mz)      "
16 "(-y, x, z)" " 4+ ( 0, 0, z)" "h14" "14" "C+_4z" "   C(z)_4  " "4z      " "(-My, Mx, Mz)      "
17 "( x, z,-y)" " 4- ( x, 0, 0)" "h20" "20" "C-_4x" "   C(3x)_4 " "4x-1    " "( Mx, Mz,-My)      "
18 "(-x, z, y)" "  2 ( 0, y, y)" "h18" "18" " C_2d" "    U(yz)  " "2yz     " "(-Mx, Mz, My)      "
19 "(-x,-z,-y)" "  2 ( 0, y,-y)" "h17" "17" " C_2f" "   U(y-z)  " "2-yz    " "(-Mx,-Mz,-My)      "
20 "( x,-z, y)" " 4+ ( x, 0, 0)" "h19" "19" "C+_4x" "   C(x)_4  " "4x      " "( Mx,-Mz, My)      "
21 "( z, y,-x)" " 4+ ( 0, y, 0)" "h24" "24" "C+_4y" "   C(y)_4  " "4y      " "( Mz, My,-Mx)      "
22 "( z,-y, x)" "  2 ( x, 0, x)" "h23" "23" " C_2c" "    U(xz)  " "2xz     " "( Mz,-My, Mx)      "
23 "(-z, y, x)" " 4- ( 0, y, 0)" "h22" "22" "C-_4y" "   C(3y)_4 " "4y-1    " "(-Mz, My, Mx)      "
24 "(-z,-y,-x)" "  2 (-x, 0, x)" "h21" "21" " C_2e" "   U(x-z)  " "2-xz    " "(-Mz,-My,-Mx)      "
25 "(-x,-y,-z)" " -1           " "h25" "25" "  I  " "      I    " "-1      " "(-Mx,-My,-Mz)      "
26 "( x, y,-z)" "  m ( x, y, 0)" "h28" "28" " s_z " "    s(z)   " "mz      " "( Mx, My,-Mz)      "
27 "( x,-y, z)" "  m ( x, 0, z)" "h27" "27" " s_y " "    s(y)   " "my      " "( Mx,-My, Mz)      "
28 "(-x, y, z)" "  m ( 0, y, z)" "h26" "26" " s_x " "    s(x)   " "mx      " "(-Mx, My, Mz)      "
29 "(-z,-x,-y)" "-3+ ( x, x, x)" "h33" "33" "S-_61" " S(5xyz)_6 " "-3xyz   " "(-Mz,-Mx,-My)      "
30 "(-z, x, y)" "-3+ (-x, x,-x)" "h34" "34" "S-_64" "S(-5xy-z)_6" "-3x-yz-1" "(-Mz, Mx, My)      "
31 "( z, x,-y)" "-3+ ( x,-x,-x)" "h36" "36" "S-_63" "S(5x-y-z)_6" "-3-xyz-1" "( Mz, Mx,-My)      "
32 "( z,-x, y)" "-3+ (-x,-x, x)" "h35" "35" "S-_62" "S(-5x-yz)_6" "-3xy-z-1" "( Mz,-Mx, My)      "
33 "(-y,-z,-x)" "-3- ( x, x, x)" "h29" "29" "S+_61" "  S(xyz)_6 " "-3xyz-1 " "(-My,-Mz,-Mx)      "
34 "( y,-z, x)" "-3- ( x,-x,-x)" "h31" "31" "S+_63" " S(x-y-z)_6" "-3-xyz  " "( My,-Mz, Mx)      "
35 "(-y, z, x)" "-3- (-x,-x, x)" "h30" "30" "S+_62" " S(-x-yz)_6" "-3xy-z  " "(-My, Mz, Mx)      "
36 "( y, z,-x)" "-3- (-x, x,-x)" "h32" "32" "S+_64" " S(-xy-z)_6" "-3x-yz  " "( My, Mz,-Mx)      "
37 "(-y,-x, z)" "  m ( x,-x, z)" "h40" "40" " s_da" "    s(xy)  " "mxy     " "(-My,-Mx, Mz)      "
38 "( y, x, z)" "  m ( x, x, z)" "h37" "37" " s_db" "   s(-xy)  " "m-xy    " "( My, Mx, Mz)      "
39 "(-y, x,-z)" "-4- ( 0, 0, z)" "h39" "39" "S+_4z" "   S(z)_4  " "-4z-1   " "(-My, Mx,-Mz)      "
40 "( y,-x,-z)" "-4+ ( 0, 0, z)" "h38" "38" "S-_4z" "  S(3z)_4  " "-4z     " "( My,-Mx,-Mz)      "
41 "(-x,-z, y)" "-4- ( x, 0, 0)" "h44" "44" "S+_4x" "   S(x)_4  " "-4x-1   " "(-Mx,-Mz, My)      "
42 "( x,-z,-y)" "  m ( x, y,-y)" "h42" "42" " s_dd" "    s(yz)  " "myz     " "( Mx,-Mz,-My)      "
43 "( x, z, y)" "  m ( x, y, y)" "h41" "41" " s_df" "   s(y-z)  " "m-yz    " "( Mx, Mz, My)      "
44 "(-x, z,-y)" "-4+ ( x, 0, 0)" "h43" "43" "S-_4x" "  S(3x)_4  " "-4x     " "(-Mx, Mz,-My)      "
45 "(-z,-y, x)" "-4+ ( 0, y, 0)" "h48" "48" "S-_4y" "  S(3y)_4  " "-4y     " "(-Mz,-My, Mx)      "
46 "(-z, y,-x)" "  m (-x, y, x)" "h47" "47" " s_dc" "    s(xz)  " "mxz     " "(-Mz, My,-Mx)      "
47 "( z,-y,-x)" "-4- ( 0, y, 0)" "h46" "46" "S+_4y" "   S(y)_4  " "-4y-1   " "( Mz,-My,-Mx)      "
48 "( z, y, x)" "  m ( x, y, x)" "h45" "45" " s_de" "   s(x-z)  " "m-xz    " "( Mz, My, Mx)      "
"""

OPS_D6H = r"""
 1 "( x  ,   y, z)" "  1           " " h1" " 1" "  E  " "   E   " "1    " "( Mx   ,    My, Mz)"
 2 "(  -y, x-y, z)" " 3+ ( 0, 0, z)" " h3" " 3" " C+_3" " C(z)_3" "3z   " "(   -My, Mx-My, Mz)"
 3 "(-x+y,-x  , z)" " 3- ( 0, 0, z)" " h5" " 5" " C-_3" "C(2z)_3" "3z-1 " "(-Mx+My,-Mx   , Mz)"
 4 "(-x  ,  -y, z)" "  2 ( 0, 0, z)" " h4" " 4" " C_2 " "  C_2  " "2z   " "(-Mx   ,   -My, Mz)"
 5 "(   y,-x+y, z)" " 6- ( 0, 0, z)" " h6" " 6" " C-_6" "C(5z)_6" "6z-1 " "(    My,-Mx+My, Mz)"
 6 "( x-y, x  , z)" " 6+ ( 0, 0, z)" " h2" " 2" " C+_6" " C(z)_6" "6z   " "( Mx-My, Mx   , Mz)"
 7 "(   y, x  ,-z)" "  2 ( x, x, 0)" "h11" " 9" "C'_23" "  U(xy)" "2xy  " "(    My, Mx   ,-Mz)"
 8 "( x-y,  -y,-z)" "  2 ( x, 0, 0)" " h9" " 7" "C'_21" "  U(x) " "2x   " "( Mx-My,   -My,-Mz)"
 9 "(-x  ,-x+y,-z)" "  2 ( 0, y, 0)" " h7" "11" "C'_22" "  U(y) " "2y   " "(-Mx   ,-Mx+My,-Mz)"
10 "(  -y,-x  ,-z)" "  2 ( x,-x, 0)" " h8" "12" "C`_23" "  U(3) " "23   " "(   -My,-Mx   ,-Mz)"
11 "(-x+y,   y,-z)" "  2 ( x,2x, 0)" "h12" "10" "C`_21" "  U(2) " "22   " "(-Mx+My,    My,-Mz)"
12 "( x  , x-y,-z)" "  2 (2x, x, 0)" "h10" " 8" "C`_22" "  U(1) " "21   " "( Mx   , Mx-My,-Mz)"
13 "(-x  ,  -y,-z)" " -1           " "h13" "13" "  I  " "   I   " "-1   " "(-Mx   ,   -My,-Mz)"
14 "(   y,-x+y,-z)" "-3+ ( 0, 0, z)" "h15" "15" " S-_6" "S(5z)_6" "-3z  " "(    My,-Mx+My,-Mz)"
15 "( x-y, x  ,-z)" "-3- ( 0, 0, z)" "h17" "17" " S+_6" " S(z)_6" "-3z-1" "( Mx-My, Mx   ,-Mz)"
16 "( x  ,   y,-z)" "  m ( x, y, 0)" "h16" "16" " s_h " "  s(z) " "mz   " "( Mx   ,    My,-Mz)"
17 "(  -y, x-y,-z)" "-6- ( 0, 0, z)" "h18" "18" " S+_3" " S(z)_3" "-6z-1" "(   -My, Mx-My,-Mz)"
18 "(-x+y,-x  ,-z)" "-6+ ( 0, 0, z)" "h14" "14" " S-_3" "S(2z)_3" "-6z  " "(-Mx+My,-Mx   ,-Mz)"
19 "(  -y,-x  , z)" "  m ( x,-x, z)" "h23" "21" " s_v3" " s(xy) " "mxy  " "(   -My,-Mx   , Mz)"
20 "(-x+y,   y, z)" "  m ( x,2x, z)" "h21" "19" " s_v1" "  s(x) " "mx   " "(-Mx+My,    My, Mz)"
21 "( x  , x-y, z)" "  m (2x, x, z)" "h19" "23" " s_v2" "  s(y) " "my   " "( Mx   , Mx-My, Mz)"
22 "(   y, x  , z)" "  m ( x, x, z)" "h20" "24" " s_d3" "  s(3) " "m3   " "(    My, Mx   , Mz)"
23 "( x-y,  -y, z)" "  m ( x, 0, z)" "h24" "22" " s_d1" "  s(2) " "m2   " "( Mx-My,   -My, Mz)"
24 "(-x  ,-x+y, z)" "  m ( 0, y, z)" "h22" "20" " s_d2" "  s(1) " "m1   " "(-Mx   ,-Mx+My, Mz)"
"""

# ---------------------------------------------------------------------------
# Small static tables.

LAUE_CLASS = ["-1", "2/m", "mmm", "4/m", "4/mmm", "-3 R", "-3m R", "-3", "-3m1", "-31m",
              "6/m", "6/mmm", "m-3", "m-3m", "m3", "m3m"]

POINT_GROUP = ["1", "-1", "2", "m", "2/m", "222", "mm2", "m2m", "2mm", "mmm",
               "4", "-4", "4/m", "422", "4mm", "-42m", "-4m2", "4/mmm", "3", "-3",
               "32", "3m", "-3m", "312", "31m", "-31m", "6", "-6", "6/m", "622",
               "6mm", "-62m", "-6m2", "6/mmm", "23", "m-3", "432", "-43m", "m-3m", "m3",
               "m3m", "-3m1"]

SYS_CRY = ["Triclinic", "Monoclinic", "Orthorhombic", "Tetragonal", "Trigonal", "Hexagonal", "Cubic"]

LATT = [
    "  P: { 000 }",
    "  A: { 000;  0  1/2 1/2 }+",
    "  B: { 000; 1/2  0  1/2 }+",
    "  C: { 000; 1/2 1/2  0  }+",
    "  I: { 000; 1/2 1/2 1/2 }+",
    "  R: { 000; 2/3 1/3 1/3; 1/3 2/3 2/3   }+",
    "  F: { 000;  0  1/2 1/2; 1/2  0  1/2; 1/2 1/2  0 }+",
    "  Z: { 000;  Unconventional Z-centering vectors  }+",
]

# Centring translations after the null vector, as C++ float expressions, so
# that 1/3 and 2/3 are the nearest single-precision values.
H, T1, T2 = "0.5f", "1.0f / 3.0f", "2.0f / 3.0f"
LTR = {
    "a": [("0.0f", H, H)],
    "b": [(H, "0.0f", H)],
    "c": [(H, H, "0.0f")],
    "i": [(H, H, H)],
    "r": [(T2, T1, T1), (T1, T2, T2)],
    "f": [("0.0f", H, H), (H, "0.0f", H), (H, H, "0.0f")],
}

# The 36 rotations, each written as the images of x, y, z (text i = row i).
MOD6 = ["x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z", "z,x,y", "z,-x,-y", "-z,-x,y", "-z,x,-y",
        "y,z,x", "-y,z,-x", "y,-z,-x", "-y,-z,x", "y,x,-z", "-y,-x,-z", "y,-x,z", "-y,x,z",
        "x,z,-y", "-x,z,y", "-x,-z,-y", "x,-z,y", "z,y,-x", "z,-y,x", "-z,y,x", "-z,-y,-x",
        "x,y,z", "-y,x-y,z", "-x+y,-x,z", "-x,-y,z", "y,-x+y,z", "x-y,x,z", "y,x,-z", "x-y,-y,-z",
        "-x,-x+y,-z", "-y,-x,-z", "-x+y,y,-z", "x,x-y,-z"]

# Reference operation of each Litvin number, cubic 1-48 and hexagonal 1-24.
LITVIN_OH = [1, 4, 3, 2, 9, 11, 10, 12, 5, 6, 8, 7, 14, 16, 15, 13, 19, 18, 20, 17, 24, 23, 22, 21,
             25, 28, 27, 26, 33, 35, 34, 36, 29, 30, 32, 31, 38, 40, 39, 37, 43, 42, 44, 41, 48, 47, 46, 45]
LITVIN_HEX = [1, 6, 2, 4, 3, 5, 8, 12, 7, 11, 9, 10, 13, 18, 14, 16, 15, 17, 20, 24, 19, 23, 21, 22]


# ---------------------------------------------------------------------------
# Parsing of the blocks above.

def parse_settings():
    rows = []
    for line in SETTINGS_ROWS.strip("\n").split("\n"):
        cells = [c.strip() for c in line.split("|")]
        assert len(cells) == 5, line
        rows.append((int(cells[0]), int(cells[1]), cells[2], cells[3], cells[4]))
    assert [r[0] for r in rows] == list(range(1, 613))
    return rows


def parse_generators():
    texts = []
    for line in GENERATOR_ROWS.strip("\n").split("\n"):
        m = re.match(r'^\s*(\d+) "(.*)"$', line)
        assert m, line
        assert int(m.group(1)) == len(texts) + 1
        texts.append(m.group(2))
    assert len(texts) == 230
    return texts


def parse_ops(block, count):
    ops = []
    for line in block.strip("\n").split("\n"):
        k = int(line.split()[0])
        cells = re.findall(r'"([^"]*)"', line)
        assert k == len(ops) + 1 and len(cells) == 8, line
        ops.append(cells)
    assert len(ops) == count
    return ops


def triplet_matrix(text):
    """Rows of the rotation written as a coordinate triplet such as -x+y,-x,z."""
    rows = []
    for comp in text.replace(" ", "").split(","):
        row = [0, 0, 0]
        for sign, var in re.findall(r"([+-]?)([xyz])", comp):
            row["xyz".index(var)] += -1 if sign == "-" else 1
        rows.append(tuple(row))
    assert len(rows) == 3, text
    return tuple(rows)


def compact(text):
    return text.replace("(", "").replace(")", "").replace(" ", "")


# ---------------------------------------------------------------------------
# Laue-class and point-group indices of a settings row.

def laue_index(n, hm):
    rhomb = hm.endswith(":R")
    if n <= 2: return 1
    if n <= 15: return 2
    if n <= 74: return 3
    if n <= 88: return 4
    if n <= 142: return 5
    if n <= 148: return 6 if rhomb else 8
    if n in (149, 151, 153, 157, 159, 162, 163): return 10
    if n <= 167: return 7 if rhomb else 9
    if n <= 176: return 11
    if n <= 194: return 12
    if n <= 206: return 13
    return 14


PG_RANGES = [  # (first, last, index), except 25-46 which depend on the code
    (1, 1, 1), (2, 2, 2), (3, 5, 3), (6, 9, 4), (10, 15, 5), (16, 24, 6), (47, 74, 10),
    (75, 80, 11), (81, 82, 12), (83, 88, 13), (89, 98, 14), (99, 110, 15), (111, 114, 16),
    (121, 122, 16), (115, 120, 17), (123, 142, 18), (143, 146, 19), (147, 148, 20),
    (164, 167, 23), (162, 163, 26), (168, 173, 27), (174, 174, 28), (175, 176, 29),
    (177, 182, 30), (183, 186, 31), (189, 190, 32), (187, 188, 33), (191, 194, 34),
    (195, 199, 35), (200, 206, 36), (207, 214, 37), (215, 220, 38), (221, 230, 39)]
PG_SINGLE = {150: 21, 152: 21, 154: 21, 155: 21, 156: 22, 158: 22, 160: 22, 161: 22,
             149: 24, 151: 24, 153: 24, 157: 25, 159: 25}


def pg_index(n, code):
    if 25 <= n <= 46:
        if code in ("", "ba-c"): return 7
        if code in ("bca", "a-cb"): return 8
        if code in ("cab", "-cba"): return 9
        raise AssertionError((n, code))
    if n in PG_SINGLE:
        return PG_SINGLE[n]
    hits = [i for a, b, i in PG_RANGES if a <= n <= b]
    assert len(hits) == 1, n
    return hits[0]


# ---------------------------------------------------------------------------
# Asymmetric-unit limits, written by tools/gen_spgr_asu.py.

def read_asu_limits():
    limits = {}
    with open(ASU_FILE) as f:
        for line in f:
            line = line.split("#")[0].split()
            if not line:
                continue
            row, vals = int(line[0]), [int(v) for v in line[1:7]]
            limits[row] = vals
    assert sorted(limits) == list(range(1, 613)), "asu file incomplete"
    for row, v in limits.items():
        assert all(-12 <= x <= 30 for x in v) and all(v[i] < v[i + 3] for i in range(3)), row
    return limits


# ---------------------------------------------------------------------------
# Writers.

def c_text(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def banner(what):
    return ("// Generated by %s: %s.\n"
            "// Do not edit; change the script's data and run it again.\n" % (SCRIPT, what))


def text_array(name, texts, width, note=""):
    out = ["const char* const %s[%d] = {%s" % (name, len(texts), note)]
    for k, t in enumerate(texts, 1):
        assert len(t) <= width, (name, k, t)
        out.append("    %s,  // %d" % (c_text(t.ljust(width)), k))
    out.append("};")
    return "\n".join(out) + "\n"


def write_file(name, body):
    path = os.path.join(OUT_DIR, name)
    with open(path, "w") as f:
        f.write(body)
    print("wrote", os.path.relpath(path, ROOT))


def settings_source(rows, limits):
    out = [banner("the 612 space-group settings rows, in their fixed order"),
           "// Fields: number, Hermann-Mauguin (12), Hall (16), Laue-class entry,",
           "// point-group entry, asymmetric unit in 24ths (lower x y z, upper x y z),",
           "// setting code (5). The comment is the row's position, counted from 1.",
           "#include \"vorx/symmetry/tables/symmetry_tables_data.hpp\"",
           "",
           "namespace vorx::symtab_data {",
           "",
           "const spgr_row spgr_rows[spgr_info_rows] = {"]
    for row, n, hm, hall, code in rows:
        assert len(hm) <= 12 and len(hall) <= 16 and len(code) <= 5, row
        lim = ", ".join("%3d" % v for v in limits[row])
        out.append("    {%3d, %s, %s, %2d, %2d, {%s}, %s},  // %d" % (
            n, c_text(hm.ljust(12)), c_text(hall.ljust(16)), laue_index(n, hm), pg_index(n, code),
            lim, c_text(code.ljust(5)), row))
    out += ["};", "", "}  // namespace vorx::symtab_data", ""]
    return "\n".join(out)


def generators_source(gens):
    out = [banner("the International Tables generators of the 230 standard settings"),
           "// Monoclinic groups with unique axis b and cell choice 1, two-origin groups",
           "// in origin choice 2, rhombohedral groups on hexagonal axes; each row is",
           "// blank-padded to 120 characters when spg_gen is set.",
           "#include \"vorx/symmetry/tables/symmetry_tables_data.hpp\"",
           "",
           "namespace vorx::symtab_data {",
           "",
           "const char* const spg_gen_texts[spg_gen_rows] = {"]
    for n, t in enumerate(gens, 1):
        assert len(t) <= 120 and t[10] == ":" and t[11] == " ", n
        out.append("    %s,  // %d" % (c_text(t), n))
    out += ["};", "", "}  // namespace vorx::symtab_data", ""]
    return "\n".join(out)


def static_source(oh, d6h):
    # The operation tables must agree with one another before anything is written.
    mats = [triplet_matrix(t) for t in MOD6]
    neg = lambda m: tuple(tuple(-v for v in r) for r in m)
    for k in range(24):
        assert triplet_matrix(oh[k][0]) == mats[k]
        assert triplet_matrix(oh[24 + k][0]) == neg(mats[k])
    for k in range(12):
        assert triplet_matrix(d6h[k][0]) == mats[24 + k]
        assert triplet_matrix(d6h[12 + k][0]) == neg(mats[24 + k])
    for table, order in ((oh, LITVIN_OH), (d6h, LITVIN_HEX)):
        assert sorted(order) == list(range(1, len(table) + 1))
        for n, ref in enumerate(order, 1):
            assert int(table[ref - 1][3]) == n, (n, ref)  # Litvin number = Miller-Love number
    lit_op = [compact(oh[r - 1][0]) for r in LITVIN_OH]
    lit_label = [oh[r - 1][6] for r in LITVIN_OH]
    lit_hex = [compact(d6h[r - 1][0]) for r in LITVIN_HEX]
    lit_hex_label = [d6h[r - 1][6] for r in LITVIN_HEX]
    magmat = [o[7] for o in oh] + [o[7] for o in d6h]
    depmat = [m.replace("M", "D") for m in magmat]

    out = [banner("the static symmetry tables"),
           "// Laue classes, point groups, crystal systems, lattice descriptions and",
           "// centring vectors; the operations of m-3m and 6/mmm as rotations and in",
           "// the notations of International Tables, Kovalev, Miller-Love,",
           "// Bradley-Cracknell, Zak and Litvin, and acting on moment components.",
           "#include \"vorx/symmetry/tables/symmetry_tables_data.hpp\"",
           "",
           "namespace vorx::symtab_data {",
           ""]
    out.append(text_array("laue_class_texts", LAUE_CLASS, 5))
    out.append(text_array("point_group_texts", POINT_GROUP, 5))
    out.append(text_array("sys_cry_texts", SYS_CRY, 12))
    out.append(text_array("latt_texts", LATT, 51))
    for letter in "abcirf":
        cols = [("0.0f", "0.0f", "0.0f")] + LTR[letter]
        out.append("const float ltr_%s_cols[%d][3] = {%s};\n" % (
            letter, len(cols), ", ".join("{%s}" % ", ".join(c) for c in cols)))
    out.append("// Rotation k as rows (x', y', z') = R (x, y, z); the comment is k and its triplet.")
    out.append("const int32_t mod6_rows[mod6_count][3][3] = {")
    for k, (t, m) in enumerate(zip(MOD6, mats), 1):
        out.append("    {%s},  // %d %s" % (", ".join("{%2d, %2d, %2d}" % r for r in m), k, t))
    out.append("};\n")
    families = [("x", 0, 10, 14), ("intsym", 1, 14, 14), ("kov", 2, 3, 3), ("ml", 3, 2, 2),
                ("bc", 4, 5, 5), ("zak", 5, 11, 7)]
    for stem, col, w_oh, w_hex in families:
        sep = "_" if stem != "intsym" else ""
        out.append(text_array("%s%soh_texts" % (stem, sep), [o[col] for o in oh], w_oh))
        out.append(text_array("%s%sd6h_texts" % (stem, sep), [o[col] for o in d6h], w_hex))
    out.append(text_array("litvin_point_op_texts", lit_op, 8))
    out.append(text_array("litvin_point_op_label_texts", lit_label, 8))
    out.append(text_array("litvin_point_op_hex_texts", lit_hex, 10))
    out.append(text_array("litvin_point_op_hex_label_texts", lit_hex_label, 5))
    out.append(text_array("magmat_texts", magmat, 19))
    out.append(text_array("depmat_texts", depmat, 19))
    out.append("}  // namespace vorx::symtab_data\n")
    return "\n".join(out)


def main():
    print("gen_symmetry_tables.py: constant tables of vorx_symmetry_tables")
    rows = parse_settings()
    gens = parse_generators()
    oh = parse_ops(OPS_OH, 48)
    d6h = parse_ops(OPS_D6H, 24)
    limits = read_asu_limits()
    write_file("spgr_info_rows.cpp", settings_source(rows, limits))
    write_file("spg_gen_rows.cpp", generators_source(gens))
    write_file("static_symmetry_tables.cpp", static_source(oh, d6h))
    return 0


if __name__ == "__main__":
    sys.exit(main())
