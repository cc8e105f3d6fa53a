#!/usr/bin/env python3
"""Effects and face icons of Brindlewood 2.

Writes, under the content folder (default: the one this script lives in):
  UI/FaceIcon/<name>.png      the emotion icons over the characters' heads (sprite numbers 0-4)
  textures/<name>.png         particle and decal pictures (heart, drop, puddle, smoke puff, spark)
  materials/effects.json      the effects' materials
  materials/face_icons.json   one material per face icon ("Material/" + sprite name)
  templates/Effect/<name>.json  effect templates ("Effect/Piss", "Effect/Heart", ...)

Everything is drawn here from signed distances with a small fixed palette, so the pictures
are reproducible and need nothing but the standard library. Run: python3 effect_gen.py [content]
"""
import json
import math
import os
import struct
import sys
import zlib

# --- palette -------------------------------------------------------------------------------
# One outline colour and soft, saturated fills, matching the toon characters.
INK = (58, 46, 57)          # dark plum outline
BADGE = (255, 252, 244)     # the icons' round backing
YELLOW = (255, 208, 84)
BLUE = (92, 170, 240)
RED = (232, 72, 72)
PINK = (246, 110, 150)
GOLD = (255, 190, 60)
WHITE = (255, 255, 255)

# --- PNG writing ---------------------------------------------------------------------------


def write_png(path, w, h, pixels):
    """pixels: rows top to bottom, each a list of (r, g, b, a) in 0..255."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


# --- shapes as signed distances (negative inside), in a -1..1 square, y up ------------------


def circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def box(x, y, cx, cy, hw, hh, r=0.0):
    dx, dy = abs(x - cx) - hw + r, abs(y - cy) - hh + r
    return math.hypot(max(dx, 0), max(dy, 0)) + min(max(dx, dy), 0) - r


def convex(x, y, verts):
    """A convex polygon (vertices counter-clockwise): the largest distance past any edge."""
    d = -1e9
    for i in range(len(verts)):
        (x1, y1), (x2, y2) = verts[i], verts[(i + 1) % len(verts)]
        ex, ey = x2 - x1, y2 - y1
        n = math.hypot(ex, ey)
        d = max(d, ((x - x1) * ey - (y - y1) * ex) / n)  # outward normal of a CCW edge
    return d


def heart(x, y, s=1.0):
    """A heart of about unit size centred at the origin: two round lobes over a point."""
    x, y = x / s, y / s
    lobes = circle(abs(x), y, 0.38, 0.22, 0.42)
    point = convex(x, y, [(0.0, -0.85), (0.78, 0.12), (0.0, 0.35), (-0.78, 0.12)])
    return min(lobes, point) * s


def drop(x, y, s=1.0):
    """A tear drop: a round body and the point above it, meeting at the tangents."""
    x, y = x / s, y / s
    body = circle(x, y, 0, -0.2, 0.5)
    tip = convex(x, y, [(0.425, 0.063), (0.0, 0.8), (-0.425, 0.063)])
    return min(body, tip) * s


def star(x, y, r_out, r_in, points=5, rot=0.0):
    """A star as a polygon distance approximation: inside test plus distance to edges."""
    verts = []
    for i in range(points * 2):
        a = rot + math.pi / 2 + i * math.pi / points
        r = r_out if i % 2 == 0 else r_in
        verts.append((r * math.cos(a), r * math.sin(a)))
    inside = False
    d = 1e9
    n = len(verts)
    for i in range(n):
        (x1, y1), (x2, y2) = verts[i], verts[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            inside = not inside
        ex, ey = x2 - x1, y2 - y1
        t = max(0.0, min(1.0, ((x - x1) * ex + (y - y1) * ey) / (ex * ex + ey * ey)))
        d = min(d, math.hypot(x - x1 - ex * t, y - y1 - ey * t))
    return -d if inside else d


def cover(d, px):
    """Antialiased coverage of a shape at distance d, with px the size of a pixel."""
    return max(0.0, min(1.0, 0.5 - d / px))


def over(dst, rgb, a):
    """Paint rgb with alpha a over dst (r, g, b, a floats 0..1)."""
    r, g, b, da = dst
    na = a + da * (1 - a)
    if na <= 0:
        return (0, 0, 0, 0)
    mix = lambda s, t: (s / 255.0 * a + t * da * (1 - a)) / na
    return (mix(rgb[0], r), mix(rgb[1], g), mix(rgb[2], b), na)


def render(size, layers):
    """layers: list of (distance function f(x, y), colour); drawn in order."""
    px = 2.0 / size
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            x = (i + 0.5) / size * 2 - 1
            y = 1 - (j + 0.5) / size * 2
            c = (0.0, 0.0, 0.0, 0.0)
            for f, rgb in layers:
                a = cover(f(x, y), px)
                if a > 0:
                    c = over(c, rgb, a)
            row.append(tuple(int(round(v * 255)) for v in c))
        rows.append(row)
    return rows


def outlined(f, fill, width=0.07):
    """A shape with an ink outline around it."""
    return [(lambda x, y: f(x, y) - width, INK), (f, fill)]


def badge(symbol_layers):
    """The round white backing every face icon shares, with its symbol on top."""
    return [(lambda x, y: circle(x, y, 0, 0, 0.94), INK),
            (lambda x, y: circle(x, y, 0, 0, 0.86), BADGE)] + symbol_layers


# --- face icons (sprite numbers 0-4) --------------------------------------------------------


def icon_chat():
    """0: encouragement and small talk: a speech bubble with three dots."""
    def bubble(x, y):
        body = box(x, y, 0, 0.08, 0.6, 0.4, 0.3)
        tail = convex(x, y, [(-0.42, -0.52), (-0.04, -0.22), (-0.36, -0.22)])
        return min(body, tail)
    layers = outlined(bubble, YELLOW)
    for cx in (-0.3, 0.0, 0.3):
        layers.append((lambda x, y, cx=cx: circle(x, y, cx, 0.08, 0.09), INK))
    return badge(layers)


def icon_cry():
    """1: crying and distress: a big blue tear."""
    return badge(outlined(lambda x, y: drop(x, y + 0.05, 0.62), BLUE) +
                 [(lambda x, y: circle(x, y, -0.14, -0.22, 0.1), WHITE)])


def icon_angry():
    """2: anger: the four-cornered vein mark."""
    def vein(x, y):
        # Four arcs, one in each corner, bowing towards the middle.
        d = 1e9
        for sx in (-1, 1):
            for sy in (-1, 1):
                arc = abs(circle(x, y, 0.62 * sx, 0.62 * sy, 0.44)) - 0.075
                # Only the quarter of the ring that faces the middle.
                clip = max(0.1 - x * sx, 0.1 - y * sy, x * sx - 0.62, y * sy - 0.62)
                d = min(d, max(arc, clip))
        return d
    return badge(outlined(vein, RED, 0.06))


def icon_happy():
    """3: praise and an accepted confession: a golden star with a glint."""
    return badge(outlined(lambda x, y: star(x, y + 0.03, 0.68, 0.3), GOLD) +
                 [(lambda x, y: circle(x, y, -0.1, 0.12, 0.08), WHITE)])


def icon_love():
    """4: desire and kissing: a pink heart."""
    return badge(outlined(lambda x, y: heart(x, y - 0.02, 0.66), PINK) +
                 [(lambda x, y: circle(x, y, -0.3, 0.2, 0.09), WHITE)])


FACE_ICONS = [("Chat", icon_chat), ("Cry", icon_cry), ("Angry", icon_angry), ("Happy", icon_happy),
              ("Love", icon_love)]

# --- particle and decal pictures (white, tinted by the particles' colours) -----------------


def render_soft(size, f, feather):
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            x = (i + 0.5) / size * 2 - 1
            y = 1 - (j + 0.5) / size * 2
            d = f(x, y)
            a = max(0.0, min(1.0, 0.5 - d / feather))
            row.append((255, 255, 255, int(round(a * 255))))
        rows.append(row)
    return rows


def puddle(x, y):
    """An irregular flat blob: a circle whose radius wobbles with the angle."""
    a = math.atan2(y, x)
    r = 0.72 + 0.08 * math.sin(3 * a + 0.4) + 0.05 * math.sin(5 * a + 1.3) + 0.03 * math.sin(9 * a)
    main = math.hypot(x, y) - r
    splash = min(circle(x, y, 0.78, 0.35, 0.09), circle(x, y, -0.62, -0.6, 0.07), circle(x, y, 0.1, -0.88, 0.06))
    return min(main, splash)


def smoke(x, y):
    """A puff: three overlapping circles."""
    return min(circle(x, y, -0.25, -0.1, 0.5), circle(x, y, 0.28, -0.05, 0.45), circle(x, y, 0.0, 0.3, 0.48))


def spark(x, y):
    """A four-pointed glint."""
    return min(box(x, y, 0, 0, 0.9, 0.08, 0.08), box(x, y, 0, 0, 0.08, 0.9, 0.08), circle(x, y, 0, 0, 0.22))


TEXTURES = [("Heart", lambda x, y: heart(x, y, 0.9), 0.12), ("Drop", lambda x, y: drop(x, y, 0.85), 0.1),
            ("Puddle", puddle, 0.2), ("Smoke", smoke, 0.6), ("Spark", spark, 0.12)]

# --- materials ------------------------------------------------------------------------------


def rgba(r, g, b, a=1.0):
    return {"r": r, "g": g, "b": b, "a": a}


EFFECT_MATERIALS = [
    {"name": "Material/Effect/Heart", "shader": "Brindlewood/Transparent", "color": rgba(1, 1, 1),
     "textures": {"_MainTex": "../textures/Heart.png"}},
    {"name": "Material/Effect/Drop", "shader": "Brindlewood/Transparent", "color": rgba(1, 1, 1),
     "textures": {"_MainTex": "../textures/Drop.png"}},
    {"name": "Material/Effect/Puddle", "shader": "Brindlewood/Transparent", "color": rgba(0.98, 0.86, 0.3, 0.72),
     "textures": {"_MainTex": "../textures/Puddle.png"}},
    {"name": "Material/Effect/BloodPool", "shader": "Brindlewood/Transparent", "color": rgba(0.55, 0.03, 0.05, 0.9),
     "textures": {"_MainTex": "../textures/Puddle.png"}},
    {"name": "Material/Effect/Smoke", "shader": "Brindlewood/Transparent", "color": rgba(1, 1, 1),
     "textures": {"_MainTex": "../textures/Smoke.png"}},
    {"name": "Material/Effect/Fire", "shader": "Brindlewood/Additive", "color": rgba(1, 0.62, 0.22),
     "textures": {"_MainTex": "Texture/SoftDot"}},
    {"name": "Material/Effect/Spark", "shader": "Brindlewood/Additive", "color": rgba(1, 0.9, 0.6),
     "textures": {"_MainTex": "../textures/Spark.png"}},
    {"name": "Material/Effect/Flash", "shader": "Brindlewood/Additive", "color": rgba(1, 0.85, 0.5),
     "textures": {"_MainTex": "Texture/Flash"}},
    {"name": "Material/Effect/Blood", "shader": "Brindlewood/Transparent", "color": rgba(1, 1, 1),
     "textures": {"_MainTex": "../textures/Drop.png"}},
]


def face_icon_materials():
    # Drawn over the transparent scenery, so an icon behind a window still reads.
    return [{"name": "Material/FaceIcon/" + n, "shader": "Brindlewood/Transparent", "color": rgba(1, 1, 1),
             "textures": {"_MainTex": "../UI/FaceIcon/%s.png" % n}, "renderQueue": 3100} for n, _ in FACE_ICONS]


# --- effect templates -----------------------------------------------------------------------


def particles(**fields):
    c = {"type": "ParticleSystem", "simulationSpace": 1}
    c.update(fields)
    return c


def obj(name, components, position=None, rotation=None, children=None):
    o = {"name": name, "components": components}
    if position:
        o["position"] = position
    if rotation:
        o["rotation"] = rotation
    if children:
        o["children"] = children
    return o


def template(components, children):
    # The root keeps no name: an instantiated effect is named after its resource.
    return {"root": {"components": components, "children": children}}


def col(r, g, b, a=1.0):
    return [r, g, b, a]


EFFECTS = {
    # Wetting oneself: instantiated 1 m above the feet; a short trickle and a puddle that stays
    # (the game removes the effect after 10 s).
    "Piss": template([], [
        obj("Trickle", [particles(
            duration=2.5, looping=False, rateOverTime=30, startLifetimeMin=0.35, startLifetimeMax=0.5,
            startSpeedMin=0.3, startSpeedMax=0.6, startSizeMin=0.04, startSizeMax=0.07,
            startColor=col(1, 0.9, 0.35, 0.8), startColor2=col(0.98, 0.82, 0.25, 0.8), gravityModifier=1.0,
            shape=2, shapeAngle=8, shapeRadius=0.03, maxParticles=60, material="Material/Effect/Drop")],
            [0, -0.3, 0.05], [90, 0, 0]),
        obj("Puddle", [{"type": "Decal", "size": [0.9, 0.9], "color": col(1, 1, 1, 1),
                        "material": "Material/Effect/Puddle"}], [0, -0.985, 0], [90, 0, 0]),
    ]),
    # Love: a few hearts rising over the head while the effect is on.
    "Heart": template([], [
        obj("Hearts", [particles(
            duration=1.0, looping=True, rateOverTime=2.5, startLifetimeMin=1.4, startLifetimeMax=1.8,
            startSpeedMin=0.35, startSpeedMax=0.55, startSizeMin=0.16, startSizeMax=0.24,
            startColor=col(1, 0.45, 0.62), startColor2=col(1, 0.62, 0.75), gravityModifier=-0.02, drag=0.4,
            startRotationMax=0, rotationSpeedMax=25, shape=2, shapeAngle=25, shapeRadius=0.15,
            colorOverLifetimeStart=col(1, 1, 1, 1), colorOverLifetimeEnd=col(1, 1, 1, 0), sizeOverLifetimeEnd=1.3,
            maxParticles=20, material="Material/Effect/Heart")], [0, 0.2, 0], [-90, 0, 0]),
    ]),
    # A hit that draws blood: a spray of drops.
    "Blood": template([], [
        obj("Spray", [particles(
            duration=0.6, looping=False, rateOverTime=0, burstTimes=[0.0], burstCounts=[28],
            startLifetimeMin=0.4, startLifetimeMax=0.8, startSpeedMin=1.5, startSpeedMax=3.2,
            startSizeMin=0.03, startSizeMax=0.07, startColor=col(0.7, 0.02, 0.04), startColor2=col(0.5, 0.0, 0.03),
            gravityModifier=1.0, shape=2, shapeAngle=35, shapeRadius=0.05, sizeOverLifetimeEnd=0.6,
            maxParticles=40, material="Material/Effect/Blood")]),
    ]),
    # Where blood falls: a dark pool on the ground under the effect.
    "BloodPool": template([], [
        obj("Pool", [{"type": "Decal", "size": [1.1, 1.1], "color": col(1, 1, 1, 1),
                      "material": "Material/Effect/BloodPool"}], [0, 0.015, 0], [90, 0, 0]),
    ]),
    # A big explosion (rocket, car): fire ball, sparks and smoke.
    "Explosion": template([], [
        obj("Fire", [particles(
            duration=1.2, looping=False, rateOverTime=0, burstTimes=[0.0, 0.08], burstCounts=[40, 20],
            startLifetimeMin=0.4, startLifetimeMax=0.8, startSpeedMin=2, startSpeedMax=6, startSizeMin=0.8,
            startSizeMax=1.6, startColor=col(1, 0.75, 0.3), startColor2=col(1, 0.45, 0.12), drag=2.5,
            shape=1, shapeRadius=0.5, sizeOverLifetimeEnd=2.0, colorOverLifetimeStart=col(1, 1, 1, 1),
            colorOverLifetimeEnd=col(0.6, 0.2, 0.05, 0), maxParticles=80, material="Material/Effect/Fire")]),
        obj("Sparks", [particles(
            duration=1.0, looping=False, rateOverTime=0, burstTimes=[0.0], burstCounts=[30],
            startLifetimeMin=0.5, startLifetimeMax=1.1, startSpeedMin=6, startSpeedMax=12, startSizeMin=0.1,
            startSizeMax=0.2, startColor=col(1, 0.9, 0.6), startColor2=col(1, 0.7, 0.3), gravityModifier=0.8,
            shape=1, shapeRadius=0.3, stretched=True, lengthScale=0.05, maxParticles=40,
            colorOverLifetimeEnd=col(1, 0.5, 0.2, 0), material="Material/Effect/Spark")]),
        obj("Smoke", [particles(
            duration=2.0, looping=False, rateOverTime=0, burstTimes=[0.1, 0.4], burstCounts=[18, 10],
            startLifetimeMin=2.0, startLifetimeMax=3.2, startSpeedMin=1, startSpeedMax=2.5, startSizeMin=1.2,
            startSizeMax=2.2, startColor=col(0.36, 0.34, 0.33, 0.8), startColor2=col(0.5, 0.48, 0.46, 0.7),
            gravityModifier=-0.06, drag=0.8, rotationSpeedMax=40, startRotationMax=360, shape=1, shapeRadius=1.0,
            sizeOverLifetimeEnd=2.4, colorOverLifetimeEnd=col(1, 1, 1, 0), maxParticles=40,
            material="Material/Effect/Smoke")]),
    ]),
    # A small bang (a grenade-sized hit, a breaking object).
    "ExplosionSmall": template([], [
        obj("Fire", [particles(
            duration=0.6, looping=False, rateOverTime=0, burstTimes=[0.0], burstCounts=[18],
            startLifetimeMin=0.25, startLifetimeMax=0.5, startSpeedMin=1, startSpeedMax=3, startSizeMin=0.3,
            startSizeMax=0.6, startColor=col(1, 0.75, 0.3), startColor2=col(1, 0.5, 0.15), drag=3,
            shape=1, shapeRadius=0.2, sizeOverLifetimeEnd=1.8, colorOverLifetimeEnd=col(0.6, 0.2, 0.05, 0),
            maxParticles=30, material="Material/Effect/Fire")]),
        obj("Smoke", [particles(
            duration=1.5, looping=False, rateOverTime=0, burstTimes=[0.05], burstCounts=[8],
            startLifetimeMin=1.2, startLifetimeMax=2.0, startSpeedMin=0.5, startSpeedMax=1.2, startSizeMin=0.5,
            startSizeMax=0.9, startColor=col(0.4, 0.38, 0.37, 0.7), startColor2=col(0.55, 0.53, 0.5, 0.6),
            gravityModifier=-0.05, drag=1.0, rotationSpeedMax=40, startRotationMax=360, shape=1, shapeRadius=0.3,
            sizeOverLifetimeEnd=2.0, colorOverLifetimeEnd=col(1, 1, 1, 0), maxParticles=16,
            material="Material/Effect/Smoke")]),
    ]),
    # Lasting smoke (a burning car, a chimney): soft puffs drifting up.
    "Smoke": template([], [
        obj("Puffs", [particles(
            duration=5, looping=True, rateOverTime=4, startLifetimeMin=3, startLifetimeMax=4.5,
            startSpeedMin=0.6, startSpeedMax=1.0, startSizeMin=0.6, startSizeMax=1.0,
            startColor=col(0.42, 0.4, 0.4, 0.55), startColor2=col(0.6, 0.58, 0.56, 0.45), gravityModifier=-0.02,
            drag=0.3, force=[0.15, 0, 0.05], rotationSpeedMax=30, startRotationMax=360, shape=2, shapeAngle=12,
            shapeRadius=0.3, sizeOverLifetimeEnd=2.6, colorOverLifetimeEnd=col(1, 1, 1, 0), maxParticles=24,
            material="Material/Effect/Smoke")], None, [-90, 0, 0]),
    ]),
    # A gun's muzzle: one flash and a few sparks along the barrel (+Z).
    "MuzzleFlash": template([], [
        obj("Flash", [particles(
            duration=0.1, looping=False, rateOverTime=0, burstTimes=[0.0], burstCounts=[3], simulationSpace=0,
            startLifetimeMin=0.05, startLifetimeMax=0.08, startSpeedMin=0.5, startSpeedMax=1.5, startSizeMin=0.25,
            startSizeMax=0.4, startColor=col(1, 0.85, 0.5), startColor2=col(1, 0.7, 0.3), startRotationMax=360,
            shape=2, shapeAngle=10, shapeRadius=0.01, maxParticles=6, material="Material/Effect/Flash")]),
    ]),
    # Sweat or tears flying off a character in distress.
    "Tears": template([], [
        obj("Drops", [particles(
            duration=1.0, looping=True, rateOverTime=6, startLifetimeMin=0.4, startLifetimeMax=0.6,
            startSpeedMin=0.8, startSpeedMax=1.2, startSizeMin=0.05, startSizeMax=0.08,
            startColor=col(0.6, 0.85, 1, 0.9), startColor2=col(0.75, 0.9, 1, 0.9), gravityModifier=0.6,
            shape=2, shapeAngle=50, shapeRadius=0.05, maxParticles=12, material="Material/Effect/Drop")],
            None, [-60, 0, 0]),
    ]),
}


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    content = os.path.normpath(content)
    for name, make in FACE_ICONS:
        write_png(os.path.join(content, "UI", "FaceIcon", name + ".png"), 64, 64, render(64, make()))
    for name, f, feather in TEXTURES:
        write_png(os.path.join(content, "textures", name + ".png"), 64, 64, render_soft(64, f, feather))
    with open(os.path.join(content, "materials", "effects.json"), "w") as out:
        json.dump({"materials": EFFECT_MATERIALS}, out, indent=1)
        out.write("\n")
    with open(os.path.join(content, "materials", "face_icons.json"), "w") as out:
        json.dump({"materials": face_icon_materials()}, out, indent=1)
        out.write("\n")
    os.makedirs(os.path.join(content, "templates", "Effect"), exist_ok=True)
    for name, t in EFFECTS.items():
        with open(os.path.join(content, "templates", "Effect", name + ".json"), "w") as out:
            json.dump(t, out, indent=1)
            out.write("\n")
    print("effects: %d templates, %d face icons, %d textures" % (len(EFFECTS), len(FACE_ICONS), len(TEXTURES)))


if __name__ == "__main__":
    main()
