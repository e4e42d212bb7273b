#!/usr/bin/env python3
"""Shows a printer stream for reading it against the layouts: one numbered
line per printer line (ended by CR LF), a blank as '·', a form feed as
'<FF>' (it starts a new page, whose line 1 is the rest of that line), other
control bytes in hex, a column ruler at the top of every page (columns
counted from 1), the line number within the page and the line's width.

  tests/golden/show.py FILE [--from N] [--to M]
"""
import sys

RULER_TENS = "".join(str((c // 10) % 10) if c % 10 == 0 else " " for c in range(1, 81))
RULER_ONES = "".join(str(c % 10) for c in range(1, 81))


def main():
    args = sys.argv[1:]
    path = args[0]
    first = int(args[args.index("--from") + 1]) if "--from" in args else 1
    last = int(args[args.index("--to") + 1]) if "--to" in args else 10**9
    lines = open(path, "rb").read().decode("latin-1").split("\r\n")
    page, page_line, ruler_due = 1, 0, True
    for number, text in enumerate(lines, 1):
        for _ in range(text.count("\f")):
            page += 1
            page_line = 0
            ruler_due = True
        page_line += 1
        if not first <= number <= last:
            continue
        if ruler_due:
            print(f"{'page ' + str(page):>9} |{RULER_TENS}")
            print(f"{'':>9} |{RULER_ONES}")
            ruler_due = False
        shown = "".join(
            "\u00b7" if ch == " " else "<FF>" if ch == "\f" else
            f"<{ord(ch):02X}>" if ord(ch) < 32 or ord(ch) > 126 else ch
            for ch in text)
        width = len(text.rsplit("\f", 1)[-1])
        print(f"{number:>5} {page_line:>3} |{shown}| {width}")


if __name__ == "__main__":
    main()
