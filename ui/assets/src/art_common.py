"""Shared pieces of the launcher's artwork: palette, emblem and small helpers."""

import math
import random

YELLOW_HI = "#FEC93E"
YELLOW_LO = "#C8A411"
YELLOW = "#FFCC00"
ACCENT = "#FCC21B"
INK = "#141210"

FONT = "Bebas Neue"


def svg(width, height, body, defs=""):
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'viewBox="0 0 {width} {height}">\n<defs>\n{defs}\n</defs>\n{body}\n</svg>\n'
    )


def hexagon(cx, cy, r, start=-90):
    pts = []
    for i in range(6):
        a = math.radians(start + 60 * i)
        pts.append(f"{cx + r * math.cos(a):.2f},{cy + r * math.sin(a):.2f}")
    return " ".join(pts)


def emblem_defs(prefix="em"):
    return f"""
<linearGradient id="{prefix}-gold" x1="0" y1="0" x2="0.35" y2="1">
  <stop offset="0" stop-color="#FFE08A"/>
  <stop offset="0.35" stop-color="{YELLOW_HI}"/>
  <stop offset="1" stop-color="{YELLOW_LO}"/>
</linearGradient>
<linearGradient id="{prefix}-face" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#2A2620"/>
  <stop offset="1" stop-color="#0E0D0B"/>
</linearGradient>
<linearGradient id="{prefix}-shine" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#fff" stop-opacity="0.55"/>
  <stop offset="0.5" stop-color="#fff" stop-opacity="0"/>
</linearGradient>
"""


# The "N" of the emblem as one polygon on a 256 grid, leaning like the launch button.
N_POLY = "78,186 78,70 110,70 146,132 146,70 178,70 178,186 146,186 110,124 110,186"


def emblem(prefix="em", simple=False):
    """Emblem on a 256x256 grid: a gold hexagon, dark face, gold slanted N.

    The simple form (for 16-24 px icons) drops the fine inner ring and bevel so
    the shape stays crisp when it is only a few pixels wide.
    """
    lean = "translate(128 128) skewX(-10) translate(-128 -128)"
    if simple:
        return f"""
<polygon points="{hexagon(128, 128, 124)}" fill="url(#{prefix}-gold)" stroke="url(#{prefix}-gold)" stroke-width="8" stroke-linejoin="round"/>
<polygon points="{N_POLY}" transform="translate(128 128) scale(1.22) skewX(-10) translate(-128 -128)" fill="{INK}"/>
"""
    return f"""
<polygon points="{hexagon(128, 128, 118)}" fill="url(#{prefix}-gold)" stroke="url(#{prefix}-gold)" stroke-width="12" stroke-linejoin="round"/>
<polygon points="{hexagon(128, 128, 98)}" fill="url(#{prefix}-face)" stroke="#0B0A08" stroke-width="4" stroke-linejoin="round"/>
<polygon points="{hexagon(128, 128, 86)}" fill="none" stroke="{YELLOW_HI}" stroke-opacity="0.35" stroke-width="2"/>
<polygon points="{N_POLY}" transform="{lean}" fill="url(#{prefix}-gold)"/>
<polygon points="{N_POLY}" transform="{lean}" fill="url(#{prefix}-shine)"/>
<path d="M33 73 L128 18 L223 73" fill="none" stroke="#fff" stroke-opacity="0.45" stroke-width="4" stroke-linecap="round" stroke-linejoin="round"/>
"""


def stripes(pid, width, opacity, angle=135, color="#fff"):
    """Diagonal stripe pattern in the launcher's hover style."""
    return f"""
<pattern id="{pid}" width="{width * 2}" height="{width * 2}" patternUnits="userSpaceOnUse" patternTransform="rotate({angle})">
  <rect width="{width}" height="{width * 2}" fill="{color}" fill-opacity="{opacity}"/>
</pattern>"""


def rng(seed):
    return random.Random(seed)
