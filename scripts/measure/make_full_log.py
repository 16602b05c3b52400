#!/usr/bin/env python3
"""Writes a full activity log: every slot of the 91 days ending today (26,208 records), then
3,000 records of slots seen before (repeated keys), CR LF, states drawn from a fixed seed.
STATES "today-zero": every slot of today "0", every earlier slot "1", no repeated keys.

usage: make_full_log.py OUT [DAYS] [REPEATS] [STATES]
"""
import datetime
import random
import sys


def main() -> None:
    out = sys.argv[1]
    days = int(sys.argv[2]) if len(sys.argv) > 2 else 91
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 3000
    today_zero = len(sys.argv) > 4 and sys.argv[4] == "today-zero"
    if today_zero:
        repeats = 0
    rng = random.Random(42)
    today = datetime.date.today()
    keys = []
    lines = []
    for offset in range(-(days - 1), 1):
        day = (today + datetime.timedelta(days=offset)).strftime("%Y%m%d")
        for slot in range(288):
            key = "%s%02d%02d" % (day, slot // 12, slot % 12 * 5)
            keys.append(key)
            state = (0 if offset == 0 else 1) if today_zero else rng.randrange(2)
            lines.append("%s%d\r\n" % (key, state))
    for _ in range(repeats):
        lines.append("%s%d\r\n" % (rng.choice(keys), rng.randrange(2)))
    with open(out, "w", newline="") as f:
        f.write("".join(lines))


if __name__ == "__main__":
    main()
