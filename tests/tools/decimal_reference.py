#!/usr/bin/env python3
"""Decimal reference of the system's rounding helpers, for the number tests.

Reads one number a line, written as a C hexadecimal float ("%a"), takes its shortest decimal
form (Python's repr) and writes one line of tab-separated results, worked out with the decimal
module alone:

  Round(v, 2)  Round(v, 0)  DOSDEC(v, 2)  DOSDEC(v, 0)  DOSDEC(v, 4)  ROUNDHALFEVEN(v)
  Str(v, 20, 2)  Transform(v, "999999999999.99")

Numbers are written as Python's repr of the nearest double, texts between vertical bars.
"""

import sys
from decimal import ROUND_DOWN, ROUND_HALF_UP, Decimal, getcontext

getcontext().prec = 800


def places(d):
    return Decimal(1).scaleb(-d)


def rounded(x, d):  # half away from zero
    return x.quantize(places(d), rounding=ROUND_HALF_UP)


def dosdec(x, d):
    six = rounded(x, 6)
    whole = len(str(abs(six).to_integral_value(rounding=ROUND_DOWN)))
    if whole + (1 if six < 0 else 0) > 16:
        return Decimal(0).quantize(places(d))
    return six.quantize(places(d), rounding=ROUND_DOWN)


def half_even(x):
    def stage(v, d):
        digits = format(dosdec(v, d + 1), "f")
        following, last = int(digits[-1]), int(digits[-2])
        up = following > 5 or (following == 5 and last % 2 == 1)
        return rounded(v, d) if up else dosdec(v, d)

    r = stage(stage(abs(x), 3), 2)
    return -r if x < 0 and r != 0 else r


def fixed(x, d):
    r = rounded(x, d)
    return format(abs(r) if r == 0 else r, "f")


def number(x):
    return repr(float(x))


def main():
    for line in sys.stdin:
        x = Decimal(repr(float.fromhex(line.strip())))
        s = fixed(x, 2)
        whole, cents = s.split(".")
        transform = "************.**" if len(whole) > 12 else whole.rjust(12) + "." + cents
        text = "*" * 20 if len(s) > 20 else s.rjust(20)
        results = [number(rounded(x, 2)), number(rounded(x, 0)), number(dosdec(x, 2)), number(dosdec(x, 0)),
                   number(dosdec(x, 4)), number(half_even(x)), "|" + text + "|", "|" + transform + "|"]
        print("\t".join(results))


if __name__ == "__main__":
    main()
