#!/usr/bin/env python3
"""Draws the folder kinds', the task kinds' and the test kinds' 16x16 icons as PNG files beside this script.

Each folder icon is a folder drawn from the pixel map below with a mark of its own on
top; the folder reference's overlay, the personal trash and the task kinds' icons are
whole pixel maps. Run it again after changing a map. Only the standard library is used.
"""

import os
import struct
import zlib

PALETTE = {
    ".": (0, 0, 0, 0),
    "k": (96, 72, 16, 255),     # folder outline
    "y": (244, 200, 72, 255),   # folder body
    "l": (252, 228, 140, 255),  # folder light edge
    "b": (40, 90, 200, 255),    # blue mark
    "r": (200, 40, 40, 255),    # red mark
    "g": (40, 150, 60, 255),    # green mark
    "s": (120, 120, 130, 255),  # grey mark
    "w": (255, 255, 255, 255),  # white
    "o": (230, 120, 20, 255),   # orange mark
    "p": (70, 70, 80, 255),     # paper outline
    "c": (150, 110, 60, 255),   # clipboard
    "m": (200, 200, 205, 255),  # clip metal
    "t": (90, 90, 100, 255),    # text line
    "d": (70, 70, 80, 255),     # dark grey outline
    "n": (170, 170, 180, 255),  # middle grey
    "h": (215, 215, 225, 255),  # light grey
}

FOLDER = [
    "................",
    "................",
    ".kkkkk..........",
    "klllllk.........",
    "klyyyyykkkkkkkk.",
    "klllllllllllllk.",
    "klyyyyyyyyyyyyk.",
    "klyyyyyyyyyyyyk.",
    "klyyyyyyyyyyyyk.",
    "klyyyyyyyyyyyyk.",
    "klyyyyyyyyyyyyk.",
    "klyyyyyyyyyyyyk.",
    "klyyyyyyyyyyyyk.",
    "kkkkkkkkkkkkkkk.",
    "................",
    "................",
]

# Marks drawn over the folder: rows of the same width, "." leaves the folder.
MARKS = {
    "FOLDER_BITMAP": [],
    "PERSONAL_FOLDER_BITMAP": [
        (7, ["..bb..", ".bbbb.", "..bb..", ".bbbb.", "bbbbbb", "bbbbbb"]),
    ],
    "BOOKMARK_FOLDER_BITMAP": [
        (7, ["rrrr", "rrrr", "rrrr", "rrrr", "rr.r", "r..r"]),
    ],
    "COMPANY_FOLDER_BITMAP": [
        (6, ["sssssss", "swswsws", "sssssss", "swswsws", "sssssss", "ssswsss", "ssswsss"]),
    ],
    "XSLT_FOLDER_BITMAP": [
        (7, ["..g..g..", ".g....g.", "g..gg..g", ".g....g.", "..g..g.."]),
    ],
    "SYNC_FOLDER_BITMAP": [
        (6, ["..ggg..", ".g...gg", "g....gg", "gg....g", "gg...g.", "..ggg.."]),
    ],
    "SOURCE_FOLDER_BITMAP": [
        (7, ["..b....b", ".b....b.", "b....b..", ".b....b.", "..b..b.."]),
    ],
    "RELEASE_FOLDER_BITMAP": [
        (7, ["oooo...", "oowoo..", "oooooo.", "ooooooo", ".oooooo", "..oooo."]),
    ],
    # A remote folder: a globe.
    "REMOTE_FOLDER_BITMAP": [
        (6, ["..bbb..", ".bwbwb.", "bbbbbbb", "bwbwbwb", "bbbbbbb", ".bwbwb.", "..bbb.."]),
    ],
    "TEMPLATE_FOLDER_BITMAP": [
        (6, ["wwwww.", "wsssww", "wwwwww", "wssssw", "wwwwww", "wssssw", "wwwwww"]),
    ],
    # A test plan: a tick; a protocol of a run: a tick and a cross.
    "TEST_FOLDER_BITMAP": [
        (6, [".....gg", "....gg.", "g..gg..", "gggg...", ".gg...."]),
    ],
    "TEST_EXEC_FOLDER_BITMAP": [
        (6, ["...gg.r...r", "..gg...r.r.", "ggg.....r..", ".g.....r.r.", "......r...r"]),
    ],
}

# The overlays drawn over another kind's icon: marks in the lower left corner of an
# empty icon, the folder reference's bent arrow and the alias's boxed arrow pointing up
# and away.
OVERLAY = {
    "FOLDER_REF_BITMAP": (9, [
        "wwwww.",
        "wbbbww",
        "wbbwww",
        "wbwbww",
        "wwwwbw",
        "....ww",
    ]),
    "ALIAS_BITMAP": (9, [
        "kkkkkkk",
        "kwwgggk",
        "kwwwggk",
        "kwwgwgk",
        "kwgwwwk",
        "kgwwwwk",
        "kkkkkkk",
    ]),
}


# Whole pictures: a task list is a clipboard with ticked lines, a task one sheet with a
# tick and its lines, the personal trash a waste bin with its lid.
PICTURES = {
    "TASKLIST_BITMAP": [
        ".....pmmmmp.....",
        "..cccpmmmmpccc..",
        "..cpppppppppc...",
        "..cpwwwwwwwpc...",
        "..cpwgwwtttpc...",
        "..cpggwwwwwpc...",
        "..cpwwwwwwwpc...",
        "..cpwgwwtttpc...",
        "..cpggwwwwwpc...",
        "..cpwwwwwwwpc...",
        "..cpwswwtttpc...",
        "..cpwwwwwwwpc...",
        "..cpwwwwwwwpc...",
        "..cpppppppppc...",
        "..ccccccccccc...",
        "................",
    ],
    "TASK_BITMAP": [
        "................",
        "...ppppppppp....",
        "...pwwwwwwwpp...",
        "...pwwwwwwwwpp..",
        "...pwwwwwwwgwp..",
        "...pwwwwwwggwp..",
        "...pwgwwwggwwp..",
        "...pwggwggwwwp..",
        "...pwwgggwwwwp..",
        "...pwwwgwwwwwp..",
        "...pwwwwwwwwwp..",
        "...pwttttttwwp..",
        "...pwwwwwwwwwp..",
        "...pwttttwwwwp..",
        "...ppppppppppp..",
        "................",
    ],
    # The personal trash: a waste bin with its lid.
    "PERSONAL_TRASH_BITMAP": [
        "................",
        "......dddd......",
        "..dddddddddddd..",
        "..dhhhhhhhhhhd..",
        "..dddddddddddd..",
        "...dhnhnhnhnd...",
        "...dhnhnhnhnd...",
        "...dhnhnhnhnd...",
        "...dhnhnhnhnd...",
        "...dhnhnhnhnd...",
        "...dhnhnhnhnd...",
        "...dhnhnhnhnd...",
        "...dhnhnhnhnd...",
        "....dhnhnhnd....",
        "....dddddddd....",
        "................",
    ],
}


def write_png(path, rows):
    raw = b""
    for row in rows:
        raw += b"\x00" + b"".join(bytes(PALETTE[c]) for c in row)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                  chunk(b"IEND", b""))


def with_marks(marks):
    rows = [list(row) for row in FOLDER]
    for top, mark in marks:
        left = 15 - len(mark[0]) - 1
        for y, line in enumerate(mark):
            for x, c in enumerate(line):
                if c != ".":
                    rows[top + y][left + x] = c
    return ["".join(row) for row in rows]


def in_lower_left(top, mark):
    rows = [["."] * 16 for _ in range(16)]
    for y, line in enumerate(mark):
        for x, c in enumerate(line):
            rows[top + y][x] = c
    return ["".join(row) for row in rows]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, marks in MARKS.items():
        write_png(os.path.join(here, name + ".png"), with_marks(marks))
    for name, (top, mark) in OVERLAY.items():
        write_png(os.path.join(here, name + ".png"), in_lower_left(top, mark))
    for name, rows in PICTURES.items():
        write_png(os.path.join(here, name + ".png"), rows)


if __name__ == "__main__":
    main()
