#!/usr/bin/env python3
"""Writes the character clip library (content/anim/clips/*.json) and the character state
graph (content/anim/graphs/character.json).

Run from anywhere:  python3 content/anim/tools/make_anim.py
The output is committed; edit this file and run it again to change the animations.

Rotation conventions of the rig (Euler degrees relative to the rest pose, which stands
upright facing +Z with the arms hanging down):
  limbs hanging down: -X swings forward, +X swings back; +Z swings towards +X (right)
  spine, neck, head:   +X bends forward, +Y turns right, +Z leans left
  knees bend with +X, elbows with -X, feet point their toes down with +X
Poses are exaggerated on purpose: characters are seen from a distance on a phone.
"""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CLIPS = os.path.join(ROOT, "clips")
GRAPHS = os.path.join(ROOT, "graphs")

BONES = ["Hips", "Spine", "Chest", "Neck", "Head", "LeftEye", "RightEye", "LeftShoulder", "LeftUpperArm",
         "LeftLowerArm", "LeftHand", "RightShoulder", "RightUpperArm", "RightLowerArm", "RightHand", "LeftUpperLeg",
         "LeftLowerLeg", "LeftFoot", "RightUpperLeg", "RightLowerLeg", "RightFoot"]


# --- pose helpers -------------------------------------------------------------------

def arm(side, fwd=0.0, out=8.0, elbow=10.0, twist=0.0, wrist=0.0):
    """An arm: `fwd` raises it forward, `out` raises it sideways, `elbow` bends it."""
    s = "Left" if side == "L" else "Right"
    sign = -1 if side == "L" else 1
    return {s + "UpperArm": [-fwd, twist * sign, out * sign], s + "LowerArm": [-elbow, 0, 0],
            s + "Hand": [wrist, 0, 0]}


def leg(side, fwd=0.0, knee=0.0, foot=0.0, out=0.0):
    """A leg: `fwd` lifts the thigh forward, `knee` bends the knee, `foot` points the toes."""
    s = "Left" if side == "L" else "Right"
    sign = -1 if side == "L" else 1
    return {s + "UpperLeg": [-fwd, 0, out * sign], s + "LowerLeg": [knee, 0, 0], s + "Foot": [foot, 0, 0]}


def body(spine=0.0, chest=0.0, neck=0.0, head=0.0, turn=0.0, lean=0.0, headTurn=0.0, headTilt=0.0, hips=None):
    p = {"Spine": [spine, turn * 0.4, lean * 0.5], "Chest": [chest, turn * 0.6, lean * 0.5],
         "Neck": [neck, headTurn * 0.4, headTilt * 0.4], "Head": [head, headTurn * 0.6, headTilt * 0.6]}
    if hips is not None:
        p["Hips"] = hips
    return p


def pose(*parts):
    out = {}
    for p in parts:
        out.update(p)
    return out


STAND = pose(arm("L"), arm("R"), leg("L"), leg("R"), body())


def full(p):
    """A pose with every animated bone present (missing bones at the standing pose)."""
    out = dict(STAND)
    out.update(p)
    return out


def r(v):
    return [round(x, 2) for x in v]


class Clip:
    def __init__(self, name, length, loop=True, interp="smooth"):
        self.name, self.length, self.loop, self.interp = name, length, loop, interp
        self.keys = []  # (t, pose)
        self.hips = []  # (t, [x, y, z])
        self.root = []
        self.events = []

    def key(self, t, p, hips=None):
        self.keys.append((t, full(p)))
        if hips is not None:
            self.hips.append((t, hips))
        return self

    def event(self, t, name, at_end=False, arg=None):
        e = {"t": round(t, 3), "name": name}
        if at_end:
            e["atEnd"] = True
        if arg is not None:
            e["arg"] = arg
        self.events.append(e)
        return self

    def root_motion(self, distance, yaw=0.0):
        self.root = [{"t": 0, "pos": [0, 0, 0], "yaw": 0},
                     {"t": self.length, "pos": [0, 0, round(distance, 3)], "yaw": yaw}]
        return self

    def json(self):
        tracks = {}
        times = sorted(set(round(t, 4) for t, _ in self.keys))
        for bone in BONES:
            ks = []
            for t, p in sorted(self.keys, key=lambda k: k[0]):
                if bone in p:
                    ks.append({"t": round(t, 4), "rot": r(p[bone])})
            if ks and any(any(abs(v) > 1e-6 for v in k["rot"]) for k in ks):
                tracks[bone] = ks
        out = {"name": self.name, "length": self.length, "loop": self.loop, "interp": self.interp, "tracks": tracks}
        if self.hips:
            out["hips"] = [{"t": round(t, 4), "pos": r(p)} for t, p in sorted(self.hips, key=lambda k: k[0])]
        if self.root:
            out["rootMotion"] = self.root
        if self.events:
            out["events"] = self.events
        del times
        return out


def cycle(name, length, fn, steps=8, hips_fn=None, loop=True):
    """A looping clip sampled from a function of the phase (0..1)."""
    c = Clip(name, length, loop)
    for i in range(steps + 1):
        ph = i / steps
        c.key(ph * length, fn(ph), hips_fn(ph) if hips_fn else None)
    return c


def still(name, p, hips=None, breathe=True, length=3.0):
    """A held pose with a little breathing so that it never looks frozen."""
    c = Clip(name, length, True)
    for i, ph in enumerate([0, 0.5, 1.0]):
        q = dict(full(p))
        if breathe and i == 1:
            ch = list(q.get("Chest", [0, 0, 0]))
            ch[0] += 3
            q["Chest"] = ch
            hd = list(q.get("Head", [0, 0, 0]))
            hd[0] -= 2
            q["Head"] = hd
        c.key(ph * length, q, hips)
    return c


S = math.sin
TAU = 2 * math.pi


def wave(ph, a, k=1, off=0.0):
    return a * S(TAU * (k * ph + off))


# --- the clip library ------------------------------------------------------------------

def library():
    clips = []
    add = clips.append

    # Idle: weight shift and breathing.
    add(cycle("idle", 4.0, lambda ph: pose(
        arm("L", fwd=wave(ph, 2), out=7, elbow=12), arm("R", fwd=wave(ph, -2), out=7, elbow=12),
        leg("L", fwd=wave(ph, 2), knee=3), leg("R", knee=2),
        body(chest=wave(ph, 2, 2), head=wave(ph, 2, 1, 0.25), lean=wave(ph, 2), headTurn=wave(ph, 6, 1, 0.1))),
        hips_fn=lambda ph: [wave(ph, 0.015), wave(ph, 0.004, 2), 0]))

    # Walk: 1 s per two steps, 1.4 m per cycle for a 1.6 m body.
    def walk(ph):
        sw = S(TAU * ph)
        return pose(
            leg("L", fwd=28 * sw, knee=8 + 40 * max(0.0, S(TAU * ph + 1.2)), foot=-8 * sw),
            leg("R", fwd=-28 * sw, knee=8 + 40 * max(0.0, S(TAU * ph + 1.2 + math.pi)), foot=8 * sw),
            arm("L", fwd=-26 * sw, out=8, elbow=15 + 10 * max(0.0, -sw)),
            arm("R", fwd=26 * sw, out=8, elbow=15 + 10 * max(0.0, sw)),
            body(spine=3, chest=2, turn=8 * sw, head=-2, headTurn=-4 * sw))
    add(cycle("walk", 1.0, walk, steps=12, hips_fn=lambda ph: [0, 0.02 * math.cos(2 * TAU * ph) - 0.015, 0])
        .root_motion(1.4))

    # Run: 0.66 s per cycle, big strides, bent elbows, leaning forward.
    def run(ph):
        sw = S(TAU * ph)
        return pose(
            leg("L", fwd=50 * sw + 10, knee=30 + 70 * max(0.0, S(TAU * ph + 1.0)), foot=-10 * sw),
            leg("R", fwd=-50 * sw + 10, knee=30 + 70 * max(0.0, S(TAU * ph + 1.0 + math.pi)), foot=10 * sw),
            arm("L", fwd=-50 * sw + 10, out=12, elbow=85),
            arm("R", fwd=50 * sw + 10, out=12, elbow=85),
            body(spine=10, chest=6, turn=12 * sw, head=-8))
    add(cycle("run", 0.66, run, steps=12, hips_fn=lambda ph: [0, 0.04 * math.cos(2 * TAU * ph) - 0.05, 0])
        .root_motion(2.6))

    # Sprint-like crouch walk and crouch idle.
    crouch = pose(leg("L", fwd=70, knee=110, foot=-30), leg("R", fwd=60, knee=105, foot=-30),
                  arm("L", fwd=30, elbow=50), arm("R", fwd=30, elbow=50), body(spine=25, chest=10, head=-25))
    add(still("crouch_idle", crouch, hips=[0, -0.38, -0.05]))
    add(cycle("crouch_walk", 1.2, lambda ph: pose(
        leg("L", fwd=65 + 20 * S(TAU * ph), knee=105 + 15 * max(0.0, S(TAU * ph + 1)), foot=-30),
        leg("R", fwd=65 - 20 * S(TAU * ph), knee=105 + 15 * max(0.0, -S(TAU * ph + 1)), foot=-30),
        arm("L", fwd=30 - 15 * S(TAU * ph), elbow=50), arm("R", fwd=30 + 15 * S(TAU * ph), elbow=50),
        body(spine=25, chest=10, head=-25, turn=6 * S(TAU * ph))), steps=8,
        hips_fn=lambda ph: [0, -0.38 + 0.015 * math.cos(2 * TAU * ph), -0.05]).root_motion(0.8))

    # Sitting on a chair: thighs level, shins down, hands on the lap.
    sit = pose(leg("L", fwd=90, knee=90, out=4), leg("R", fwd=90, knee=90, out=4),
               arm("L", fwd=35, out=5, elbow=45), arm("R", fwd=35, out=5, elbow=45), body(spine=-5, chest=3, head=5))
    add(still("sit", sit, hips=[0, -0.38, -0.08]))
    # Sitting on the floor: legs stretched out, leaning back on the hands.
    sit_floor = pose(leg("L", fwd=85, knee=15, foot=-20, out=6), leg("R", fwd=85, knee=25, foot=-20, out=3),
                     arm("L", fwd=-40, out=25, elbow=0), arm("R", fwd=-40, out=25, elbow=0),
                     body(spine=-15, chest=-5, head=10))
    add(still("sit_floor", sit_floor, hips=[0, -0.76, 0]))
    # Sleeping on the back, one knee up.
    sleep = pose(body(hips=[-90, 0, 0], spine=0, chest=0, head=-5, headTurn=20),
                 leg("L", fwd=35, knee=60), leg("R", fwd=5, knee=5, foot=20),
                 arm("L", out=35, elbow=30), arm("R", fwd=160, out=20, elbow=120))
    add(still("sleep", sleep, hips=[0, -0.68, -0.1], breathe=True, length=5.0))

    # Talk gestures: each repeats a clear gesture in about 2 s.
    def talk(name, length, fn):
        add(cycle(name, length, fn, steps=8))
    talk("talk_a", 2.0, lambda ph: pose(  # both hands open, explaining
        arm("L", fwd=40 + wave(ph, 15), out=20, elbow=70 + wave(ph, 15)),
        arm("R", fwd=40 - wave(ph, 15), out=20, elbow=70 - wave(ph, 15), twist=20),
        body(chest=wave(ph, 3, 2), head=wave(ph, 6, 2), headTilt=wave(ph, 6))))
    talk("talk_b", 2.0, lambda ph: pose(  # right hand pointing, left on the hip
        arm("R", fwd=70 + wave(ph, 10, 2), out=15, elbow=20), arm("L", out=45, elbow=100, twist=-40),
        body(turn=wave(ph, 8), head=wave(ph, 8, 2))))
    talk("talk_c", 2.4, lambda ph: pose(  # arms crossed, nodding
        arm("L", fwd=50, out=-5, elbow=110, twist=40), arm("R", fwd=55, out=-5, elbow=110, twist=-40),
        body(head=10 + wave(ph, 10, 2), headTilt=8)))
    talk("talk_d", 1.6, lambda ph: pose(  # excited: both hands up and down
        arm("L", fwd=60 + wave(ph, 30, 2), out=30, elbow=60), arm("R", fwd=60 + wave(ph, 30, 2), out=30, elbow=60),
        body(spine=wave(ph, 5, 2), head=-5 + wave(ph, 6, 2))))
    talk("talk_e", 2.0, lambda ph: pose(  # scratching the head
        arm("R", fwd=100, out=50, elbow=140 + wave(ph, 10, 3)), arm("L", out=8, elbow=15),
        body(head=10, headTilt=-15, lean=5)))
    talk("talk_f", 2.2, lambda ph: pose(  # shrug
        arm("L", fwd=20, out=35 + wave(ph, 15, 2), elbow=90), arm("R", fwd=20, out=35 + wave(ph, 15, 2), elbow=90),
        {"LeftShoulder": [0, 0, -10 + wave(ph, 10, 2)], "RightShoulder": [0, 0, 10 - wave(ph, 10, 2)]},
        body(head=wave(ph, 5, 2), headTilt=wave(ph, 10))))

    # Crying: hands to the face, head down, shoulders shaking.
    add(cycle("cry", 1.2, lambda ph: pose(
        arm("L", fwd=75, out=5, elbow=135), arm("R", fwd=75, out=5, elbow=135),
        body(spine=10, chest=10 + wave(ph, 4, 3), head=25 + wave(ph, 3, 3)),
        {"LeftShoulder": [0, 0, wave(ph, 4, 3)], "RightShoulder": [0, 0, -wave(ph, 4, 3)]}), steps=12))

    # Phone call: right hand at the ear, weight on one leg.
    add(cycle("phone", 3.0, lambda ph: pose(
        arm("R", fwd=20, out=40, elbow=150, twist=30), arm("L", fwd=30, out=5, elbow=90),
        leg("L", knee=12, fwd=5), body(headTilt=-12, headTurn=wave(ph, 10), lean=wave(ph, 3)))))

    # Eating: the right hand goes to the mouth three times, then EndEat.
    eat = Clip("eat", 3.0, loop=False)
    for i, t in enumerate([0, 0.4, 0.8, 1.2, 1.6, 2.0, 2.4, 2.9]):
        up = i % 2 == 1
        eat.key(t, pose(arm("R", fwd=60 if up else 35, out=10, elbow=135 if up else 70),
                        arm("L", fwd=30, elbow=60), body(head=-5 if up else 5)))
    eat.event(2.9, "EndEat", at_end=True)
    add(eat)

    # Typing: sitting, hands hovering over the keys.
    add(cycle("typing", 0.8, lambda ph: pose(sit,
        arm("L", fwd=55, out=10, elbow=60, wrist=wave(ph, 15, 2)),
        arm("R", fwd=55, out=10, elbow=60, wrist=-wave(ph, 15, 2)), body(spine=8, head=18)),
        steps=8, hips_fn=lambda ph: [0, -0.38, -0.08]))

    # Teaching: pointing at the board, then turning to the class.
    add(cycle("teach", 4.0, lambda ph: pose(
        arm("R", fwd=110 + wave(ph, 25), out=30, elbow=15), arm("L", fwd=40, out=10, elbow=90),
        body(turn=wave(ph, 30), headTurn=wave(ph, 25), head=-5))))

    # Swimming: face down, crawl strokes, kicking legs.
    def swim(ph):
        return pose(body(hips=[85, 0, 0], head=-40, turn=wave(ph, 10)),
                    arm("L", fwd=180 * ph, out=15, elbow=20), arm("R", fwd=(180 * ph + 180) % 360, out=15, elbow=20),
                    leg("L", fwd=wave(ph, 20, 2), knee=15), leg("R", fwd=-wave(ph, 20, 2), knee=15))
    add(cycle("swim", 1.6, swim, steps=16, hips_fn=lambda ph: [0, -0.55, 0]))
    add(cycle("swim_idle", 2.0, lambda ph: pose(
        arm("L", fwd=30, out=50 + wave(ph, 20), elbow=30), arm("R", fwd=30, out=50 + wave(ph, 20), elbow=30),
        leg("L", fwd=20 + wave(ph, 15), knee=40), leg("R", fwd=20 - wave(ph, 15), knee=40)),
        hips_fn=lambda ph: [0, -0.8 + wave(ph, 0.03), 0]))

    # Kiss: lean in, head tilted, arms around the partner.
    add(still("kiss", pose(body(spine=10, chest=8, head=5, headTilt=20),
                           arm("L", fwd=80, out=30, elbow=70), arm("R", fwd=80, out=30, elbow=70),
                           leg("R", fwd=-10, knee=15, foot=25))))

    # Attack (punishment, punches): AttackCheck at the hit, AttackCheckEnd after it.
    attack = Clip("attack", 0.9, loop=True)
    attack.key(0.0, pose(arm("R", fwd=40, out=20, elbow=120), arm("L", fwd=50, elbow=110), body(turn=-25),
                         leg("L", fwd=20, knee=15)))
    attack.key(0.3, pose(arm("R", fwd=-10, out=25, elbow=130), arm("L", fwd=60, elbow=110), body(turn=-40),
                         leg("L", fwd=20, knee=15)))
    attack.key(0.45, pose(arm("R", fwd=90, out=5, elbow=0), arm("L", fwd=20, elbow=110), body(turn=35, spine=10),
                          leg("L", fwd=30, knee=20)))
    attack.key(0.9, pose(arm("R", fwd=40, out=20, elbow=120), arm("L", fwd=50, elbow=110), body(turn=-25),
                         leg("L", fwd=20, knee=15)))
    attack.event(0.35, "AttackCheck").event(0.6, "AttackCheckEnd", at_end=True)
    add(attack)
    # Swing with a held weapon (both hands, overhead to low).
    swing = Clip("attack_swing", 1.0, loop=True)
    swing.key(0.0, pose(arm("R", fwd=150, out=10, elbow=40), arm("L", fwd=150, out=-10, elbow=40), body(chest=-10)))
    swing.key(0.35, pose(arm("R", fwd=170, out=10, elbow=60), arm("L", fwd=170, out=-10, elbow=60),
                         body(chest=-20, spine=-5)))
    swing.key(0.55, pose(arm("R", fwd=30, out=0, elbow=5), arm("L", fwd=30, out=0, elbow=5), body(chest=25, spine=15),
                         leg("L", fwd=30, knee=25)))
    swing.key(1.0, pose(arm("R", fwd=150, out=10, elbow=40), arm("L", fwd=150, out=-10, elbow=40), body(chest=-10)))
    swing.event(0.45, "AttackCheck").event(0.7, "AttackCheckEnd", at_end=True)
    add(swing)
    # Kick.
    kick = Clip("attack_kick", 1.0, loop=True)
    kick.key(0.0, pose(leg("R"), arm("L", out=30, elbow=60), arm("R", out=30, elbow=60)))
    kick.key(0.3, pose(leg("R", fwd=40, knee=100), arm("L", out=40, elbow=60), arm("R", out=40, elbow=60),
                       body(spine=-10)))
    kick.key(0.45, pose(leg("R", fwd=95, knee=5, foot=30), arm("L", out=50, elbow=40), arm("R", out=50, elbow=40),
                        body(spine=-20)))
    kick.key(1.0, pose(leg("R"), arm("L", out=30, elbow=60), arm("R", out=30, elbow=60)))
    kick.event(0.4, "AttackCheck").event(0.65, "AttackCheckEnd", at_end=True)
    add(kick)
    # Weapon stance and gun aim (held while a weapon is ready).
    add(still("stance", pose(arm("R", fwd=60, out=15, elbow=80), arm("L", fwd=55, out=-5, elbow=90),
                             leg("L", fwd=20, knee=20), leg("R", fwd=-15, knee=15), body(turn=-15, spine=5)),
              hips=[0, -0.04, 0]))
    add(still("aim", pose(arm("R", fwd=90, out=0, elbow=5), arm("L", fwd=85, out=-25, elbow=40),
                          body(turn=-20, headTurn=20, head=5), leg("L", fwd=15, knee=10))))

    # Ducking under blows: crouched, arms over the head.
    add(cycle("duck", 1.0, lambda ph: pose(crouch,
        arm("L", fwd=150, out=-20, elbow=120), arm("R", fwd=150, out=-20, elbow=120),
        body(spine=35 + wave(ph, 4, 2), chest=15, head=35)), hips_fn=lambda ph: [0, -0.42, -0.08]))

    # Carried in the arms (the carrier holds the character at its spine).
    add(still("dakko", pose(leg("L", fwd=80, knee=80), leg("R", fwd=75, knee=90),
                            arm("L", fwd=70, out=30, elbow=90), arm("R", fwd=70, out=30, elbow=90),
                            body(spine=-10, head=-10, headTilt=15)), hips=[0, -0.3, 0]))
    # Passenger, driver, rider.
    add(still("passenger", pose(sit, arm("L", fwd=30, out=5, elbow=50), body(head=0, headTurn=15)),
              hips=[0, -0.38, -0.08]))
    add(still("drive", pose(sit, arm("L", fwd=60, out=15, elbow=50), arm("R", fwd=60, out=15, elbow=50),
                            body(spine=-8, head=8)), hips=[0, -0.38, -0.08]))
    add(still("ride", pose(leg("L", fwd=60, knee=80, out=8), leg("R", fwd=60, knee=80, out=8),
                           arm("L", fwd=70, out=10, elbow=30), arm("R", fwd=70, out=10, elbow=30),
                           body(spine=20, chest=10, head=-25)), hips=[0, -0.2, -0.05]))

    # Confession: hands together in front, bowing and swaying shyly.
    add(cycle("tell", 3.0, lambda ph: pose(
        arm("L", fwd=25, out=-15, elbow=60), arm("R", fwd=25, out=-15, elbow=60),
        leg("L", knee=10, out=-3), leg("R", knee=10, out=-3),
        body(spine=10 + wave(ph, 10), head=20 + wave(ph, 8), lean=wave(ph, 5)))))

    # The player's gestures: call (wave above the head), bye, talk; each ends with EndCall.
    call = Clip("call", 1.6, loop=False)
    for i, t in enumerate([0, 0.2, 0.45, 0.7, 0.95, 1.2, 1.6]):
        side = 25 if i % 2 else 55
        call.key(t, pose(arm("R", fwd=160 if 0 < i < 6 else 10, out=side, elbow=30), body(lean=-5)))
    call.event(1.55, "EndCall", at_end=True)
    add(call)
    bye = Clip("bye", 1.6, loop=False)
    for i, t in enumerate([0, 0.25, 0.5, 0.75, 1.0, 1.25, 1.6]):
        bye.key(t, pose(arm("R", fwd=20 if 0 < i < 6 else 5, out=75 if 0 < i < 6 else 8,
                            elbow=80 + (30 if i % 2 else -20) if 0 < i < 6 else 10), body(headTilt=10)))
    bye.event(1.55, "EndCall", at_end=True)
    add(bye)
    tk = Clip("talk", 2.0, loop=False)
    for i, t in enumerate([0, 0.4, 0.8, 1.2, 1.6, 2.0]):
        tk.key(t, pose(arm("R", fwd=45 if 0 < i < 5 else 5, out=20, elbow=80 + (15 if i % 2 else -15)),
                       arm("L", fwd=35 if 0 < i < 5 else 5, out=15, elbow=70), body(head=8 if i % 2 else -4)))
    tk.event(1.95, "EndCall", at_end=True)
    add(tk)

    # Wetting accident: knees together, hands pressed down, trembling; EndMorasu at the end.
    mor = Clip("morasu", 3.0, loop=False)
    for i, t in enumerate([0, 0.3, 0.6, 0.9, 1.2, 1.5, 1.8, 2.1, 2.4, 3.0]):
        sh = 3 if i % 2 else -3
        mor.key(t, pose(leg("L", fwd=25, knee=40, out=-8), leg("R", fwd=25, knee=40, out=-8),
                        arm("L", fwd=25, out=-20, elbow=10), arm("R", fwd=25, out=-20, elbow=10),
                        body(spine=25 + sh, head=25, headTilt=sh)), [0, -0.12, 0])
    mor.event(2.95, "EndMorasu", at_end=True)
    add(mor)

    # Throws: wind-up, release (ThrowIn), follow-through, ThrowEnd at the end.
    def throw(name, frames, release, length):
        c = Clip(name, length, loop=False)
        for t, p in frames:
            c.key(t, p)
        c.event(release, "ThrowIn").event(length - 0.05, "ThrowEnd", at_end=True)
        add(c)
    throw("throw_one_hand", [
        (0.0, pose(arm("R", fwd=10, elbow=20))),
        (0.35, pose(arm("R", fwd=-30, out=60, elbow=100, twist=-40), arm("L", fwd=70, out=10, elbow=20),
                    body(turn=-35, lean=-10), leg("L", fwd=35, knee=20))),
        (0.55, pose(arm("R", fwd=120, out=20, elbow=10), arm("L", fwd=10, elbow=30), body(turn=30, spine=15),
                    leg("L", fwd=30, knee=25))),
        (1.0, pose(arm("R", fwd=20, elbow=20)))], 0.5, 1.0)
    throw("throw_two_hand", [
        (0.0, pose(arm("R", fwd=30, elbow=40), arm("L", fwd=30, elbow=40))),
        (0.4, pose(arm("R", fwd=175, out=10, elbow=80), arm("L", fwd=175, out=10, elbow=80), body(chest=-20, spine=-10))),
        (0.6, pose(arm("R", fwd=100, out=10, elbow=10), arm("L", fwd=100, out=10, elbow=10), body(chest=15, spine=10),
                   leg("L", fwd=30, knee=20))),
        (1.1, pose(arm("R", fwd=20, elbow=20), arm("L", fwd=20, elbow=20)))], 0.55, 1.1)
    throw("soccer_kick", [
        (0.0, pose(leg("R"))),
        (0.35, pose(leg("R", fwd=-45, knee=90), arm("L", out=50, elbow=30), arm("R", fwd=30, out=30), body(spine=-5))),
        (0.5, pose(leg("R", fwd=80, knee=10, foot=30), arm("L", fwd=40, out=40), arm("R", fwd=-20, out=40),
                   body(spine=-15))),
        (1.0, pose(leg("R")))], 0.47, 1.0)
    throw("volley_throw", [
        (0.0, pose(arm("R", fwd=40, elbow=60), arm("L", fwd=40, elbow=60))),
        (0.3, pose(arm("R", fwd=150, out=30, elbow=100), arm("L", fwd=140, out=10, elbow=30), body(chest=-15),
                   leg("L", knee=30), leg("R", knee=30))),
        (0.5, pose(arm("R", fwd=170, out=10, elbow=0), arm("L", fwd=60, elbow=40), body(chest=15, spine=10))),
        (1.0, pose(arm("R", fwd=20, elbow=20), arm("L", fwd=20, elbow=20)))], 0.48, 1.0)

    # Jumps (started with a cross-fade by the player's controller), flight.
    jump = Clip("jump", 0.9, loop=False)
    jump.key(0.0, pose(leg("L", fwd=30, knee=60), leg("R", fwd=30, knee=60), arm("L", fwd=-20), arm("R", fwd=-20),
                       body(spine=15)), [0, -0.12, 0])
    jump.key(0.25, pose(leg("L", fwd=10, knee=10, foot=30), leg("R", fwd=5, knee=10, foot=30),
                        arm("L", fwd=150, out=20), arm("R", fwd=150, out=20), body(spine=-5, head=-10)), [0, 0, 0])
    jump.key(0.55, pose(leg("L", fwd=40, knee=70), leg("R", fwd=20, knee=60), arm("L", fwd=90, out=40),
                        arm("R", fwd=90, out=40)), [0, 0, 0])
    jump.key(0.9, pose(leg("L", fwd=30, knee=50), leg("R", fwd=30, knee=50), arm("L", fwd=20), arm("R", fwd=20),
                       body(spine=10)), [0, -0.1, 0])
    add(jump)
    jm = Clip("jump_move", 0.8, loop=False)
    jm.key(0.0, pose(leg("L", fwd=60, knee=30), leg("R", fwd=-20, knee=40), arm("L", fwd=-40), arm("R", fwd=60),
                     body(spine=10)))
    jm.key(0.4, pose(leg("L", fwd=70, knee=20), leg("R", fwd=-35, knee=60), arm("L", fwd=-50, out=20),
                     arm("R", fwd=90, out=20), body(spine=5)))
    jm.key(0.8, pose(leg("L", fwd=30, knee=40), leg("R", fwd=10, knee=30), arm("L", fwd=10), arm("R", fwd=20),
                     body(spine=10)))
    add(jm)
    add(cycle("fly", 2.0, lambda ph: pose(body(hips=[70, 0, 0], head=-50, lean=wave(ph, 5)),
                                          arm("R", fwd=175, out=5, elbow=0), arm("L", fwd=20, out=30, elbow=20),
                                          leg("L", fwd=wave(ph, 5), knee=10), leg("R", fwd=-wave(ph, 5), knee=30)),
                  hips_fn=lambda ph: [0, -0.3 + wave(ph, 0.03), 0]))

    # Dances: 8 beats per cycle, big and readable.
    add(cycle("dance_a", 2.0, lambda ph: pose(  # arms pumping over the head, bouncing
        arm("L", fwd=150 + wave(ph, 25, 4), out=30, elbow=40), arm("R", fwd=150 - wave(ph, 25, 4), out=30, elbow=40),
        leg("L", knee=20 + wave(ph, 15, 4)), leg("R", knee=20 - wave(ph, 15, 4)), body(turn=wave(ph, 20, 2))),
        steps=16, hips_fn=lambda ph: [wave(ph, 0.05, 2), -0.05 + 0.04 * abs(S(TAU * 4 * ph)), 0]))
    add(cycle("dance_b", 2.0, lambda ph: pose(  # side steps with clapping
        arm("L", fwd=70, out=-10 + 25 * abs(S(TAU * 4 * ph)), elbow=60),
        arm("R", fwd=70, out=-10 + 25 * abs(S(TAU * 4 * ph)), elbow=60),
        leg("L", out=wave(ph, 15, 2), knee=10), leg("R", out=-wave(ph, 15, 2), knee=10),
        body(lean=wave(ph, 12, 2), headTilt=wave(ph, 15, 2))), steps=16,
        hips_fn=lambda ph: [wave(ph, 0.12, 2), 0, 0]))
    add(cycle("dance_c", 2.4, lambda ph: pose(  # a full spin of the upper body and pointing
        arm("R", fwd=130 + wave(ph, 30, 2), out=45, elbow=10), arm("L", out=60 + wave(ph, 20, 2), elbow=70),
        leg("L", fwd=wave(ph, 25, 2), knee=25), leg("R", fwd=-wave(ph, 25, 2), knee=25),
        body(turn=wave(ph, 45), spine=wave(ph, 8, 2))), steps=16))
    add(cycle("dance_d", 1.6, lambda ph: pose(  # robot: sharp right angles
        arm("L", fwd=90 if ph < 0.5 else 0, out=10, elbow=90), arm("R", fwd=0 if ph < 0.5 else 90, out=10, elbow=90),
        body(turn=25 if ph < 0.5 else -25, headTurn=-30 if ph < 0.5 else 30),
        leg("L", knee=15), leg("R", knee=15)), steps=8))
    add(cycle("dance_e", 2.0, lambda ph: pose(  # hip sway with waving arms
        arm("L", fwd=100 + wave(ph, 40, 2), out=60, elbow=30 + wave(ph, 20, 4)),
        arm("R", fwd=100 - wave(ph, 40, 2), out=60, elbow=30 - wave(ph, 20, 4)),
        body(lean=wave(ph, 15, 2), headTilt=-wave(ph, 10, 2)), leg("L", knee=15 + wave(ph, 15, 2)),
        leg("R", knee=15 - wave(ph, 15, 2))), steps=16, hips_fn=lambda ph: [wave(ph, 0.08, 2), 0, 0]))

    # Photo and action poses.
    add(still("pose_a", pose(arm("R", fwd=110, out=40, elbow=120, twist=30), arm("L", out=40, elbow=100, twist=-40),
                             body(headTilt=15, lean=-5), leg("L", fwd=10, knee=15, out=5))))  # peace sign, hand on hip
    add(still("pose_b", pose(arm("L", fwd=170, out=30, elbow=10), arm("R", fwd=170, out=30, elbow=10),
                             leg("L", out=20), leg("R", out=20), body(head=-15))))  # arms up in a V
    add(still("pose_c", pose(arm("L", out=45, elbow=110, twist=-45), arm("R", out=45, elbow=110, twist=45),
                             leg("R", fwd=20, knee=10, out=10), body(turn=-15, headTurn=15))))  # hands on hips
    add(still("pose_d", pose(arm("R", fwd=90, out=0, elbow=0), arm("L", fwd=90, out=0, elbow=0),
                             {"RightHand": [-60, 0, 0], "LeftHand": [-60, 0, 0]},
                             leg("L", fwd=35, knee=50), leg("R", fwd=-25, knee=20), body(spine=10, head=-10))))
    add(still("pose_e", pose(arm("R", fwd=60, out=60, elbow=150, twist=40), arm("L", fwd=30, out=20, elbow=100),
                             leg("L", fwd=-30, knee=90), body(lean=-8, headTilt=-15))))  # cute pose on one leg
    add(still("pose_m", pose(arm("L", fwd=150, out=60, elbow=150), arm("R", fwd=150, out=60, elbow=150),
                             leg("R", fwd=5, knee=10, out=5), body(spine=-5, head=-10))))  # hands behind the head
    return clips


# --- the state graph ------------------------------------------------------------------

def graph(clips):
    params = []

    def param(name, kind="bool", default=None):
        p = {"name": name, "type": kind}
        if default is not None:
            p["default"] = default
        params.append(p)

    # The characters' animation names (in value order), then poses, dances, carrying and vehicles.
    npc = ["IsTalkA", "IsTalkB", "IsTalkC", "IsTalkD", "IsTalkE", "IsTalkF", "IsCry", "IsKiss", "IsAttack",
           "IsDucking", "IsSit", "IsSleep", "IsSwim", "IsSitB", "IsPassenger", "IsEat", "IsTyping", "IsTeach",
           "IsPoseM", "IsPhone", "IsTell"]
    extra = ["IsPoseA", "IsPoseB", "IsPoseC", "IsPoseD", "IsPoseE", "IsDanceA", "IsDanceB", "IsDanceC", "IsDanceD",
             "IsDanceE", "IsDakko", "IsDrive", "IsVehicle"]
    player = ["IsGrounded", "IsSliding", "IsJumping", "IsCrouching", "IsStrafing", "IsSprinting", "IsDefaultAttack",
              "IsAttackA", "IsAttackB", "IsAttackB_A", "IsAttackC", "IsAttackC_A", "IsAttackD", "IsAttackE",
              "IsAttackF", "IsAttackG", "IsFly", "IsCall", "IsBye", "IsTalk", "IsMorasu"]
    throws = ["IsThrow", "IsOneHandThrow", "IsTowHandThrow", "IsSoccerKick", "IsVolleyThrow"]
    for n in npc + extra + player + throws:
        param(n, default=True if n == "IsGrounded" else None)
    param("InputVertical", "float", 0)
    param("InputTalkValue", "float", 0)
    param("InputHorizontal", "float", 0)

    states = [{"name": "Locomotion", "blend": {"param": "InputVertical", "motions": [
        {"clip": "idle", "threshold": 0}, {"clip": "walk", "threshold": 1.5}, {"clip": "run", "threshold": 4}]}}]
    transitions = []
    any_state = []

    def state(name, clip, **kw):
        s = {"name": name, "clip": clip}
        s.update(kw)
        states.append(s)

    def on(flag, cond_extra=None):
        c = [{"param": flag, "mode": "true"}]
        return c + (cond_extra or [])

    def simple(flag, clip, fade_in=0.25, fade_out=0.3, extra_cond=None):
        state(flag, clip)
        transitions.append({"from": "Locomotion", "to": flag, "conditions": on(flag, extra_cond), "duration": fade_in})
        transitions.append({"from": flag, "to": "Locomotion", "conditions": [{"param": flag, "mode": "false"}],
                            "duration": fade_out})

    # Carried and seated bodies leave whatever they did (any state), in this priority.
    for flag, clip, guard in [("IsDakko", "dakko", []),
                              ("IsPassenger", "passenger", [{"param": "IsDakko", "mode": "false"}]),
                              ("IsDrive", "drive", [{"param": "IsDakko", "mode": "false"},
                                                    {"param": "IsPassenger", "mode": "false"}]),
                              ("IsVehicle", "ride", [{"param": "IsDakko", "mode": "false"},
                                                     {"param": "IsPassenger", "mode": "false"},
                                                     {"param": "IsDrive", "mode": "false"}])]:
        state(flag, clip)
        any_state.append({"to": flag, "conditions": on(flag, guard), "duration": 0.2})
        transitions.append({"from": flag, "to": "Locomotion", "conditions": [{"param": flag, "mode": "false"}],
                            "duration": 0.3})

    # Fights first: a blow interrupts anything standing.
    simple("IsAttack", "attack", 0.1, 0.2)
    simple("IsDefaultAttack", "attack", 0.1, 0.2)
    simple("IsAttackA", "attack_swing", 0.1, 0.2)
    simple("IsAttackE", "attack_kick", 0.1, 0.2)
    simple("IsAttackF", "attack", 0.1, 0.2)
    simple("IsAttackG", "attack_swing", 0.1, 0.2)
    for stance, hit, hit_clip in [("IsAttackB", "IsAttackB_A", "attack_swing"),
                                  ("IsAttackC", "IsAttackC_A", "attack_swing")]:
        simple(hit, hit_clip, 0.1, 0.2)
        simple(stance, "stance", 0.2, 0.25)
        transitions.append({"from": stance, "to": hit, "conditions": on(hit), "duration": 0.1})
        transitions.append({"from": hit, "to": stance, "conditions": [{"param": hit, "mode": "false"}] + on(stance),
                            "duration": 0.15})
    simple("IsAttackD", "aim", 0.2, 0.25)
    simple("IsDucking", "duck", 0.1, 0.3)
    simple("IsKiss", "kiss", 0.4, 0.4)
    # Throws play while IsThrow is on and the kind's bool names the motion.
    for flag, clip in [("IsOneHandThrow", "throw_one_hand"), ("IsTowHandThrow", "throw_two_hand"),
                       ("IsSoccerKick", "soccer_kick"), ("IsVolleyThrow", "volley_throw")]:
        state(flag, clip)
        transitions.append({"from": "Locomotion", "to": flag, "conditions": on("IsThrow", on(flag)), "duration": 0.1})
        transitions.append({"from": flag, "to": "Locomotion", "conditions": [{"param": "IsThrow", "mode": "false"}],
                            "duration": 0.2})
    simple("IsEat", "eat", 0.2, 0.3)
    simple("IsCall", "call", 0.15, 0.3)
    simple("IsBye", "bye", 0.15, 0.3)
    simple("IsTalk", "talk", 0.15, 0.3)
    simple("IsMorasu", "morasu", 0.2, 0.3)
    for flag, clip in [("IsTalkA", "talk_a"), ("IsTalkB", "talk_b"), ("IsTalkC", "talk_c"), ("IsTalkD", "talk_d"),
                       ("IsTalkE", "talk_e"), ("IsTalkF", "talk_f"), ("IsCry", "cry")]:
        simple(flag, clip, 0.3, 0.3)
    simple("IsTell", "tell", 0.3, 0.3)
    simple("IsPhone", "phone", 0.3, 0.3)
    simple("IsSit", "sit", 0.35, 0.35)
    simple("IsSitB", "sit_floor", 0.5, 0.5)
    simple("IsSleep", "sleep", 0.6, 0.6)
    simple("IsTyping", "typing", 0.35, 0.35)
    simple("IsTeach", "teach", 0.3, 0.3)
    simple("IsPoseM", "pose_m", 0.3, 0.3)
    for k in "ABCDE":
        simple("IsPose" + k, "pose_" + k.lower(), 0.3, 0.3)
    for k in "ABCDE":
        simple("IsDance" + k, "dance_" + k.lower(), 0.3, 0.3)
    # Swimming, flight and crouching are locomotion of their own.
    states.append({"name": "IsSwim", "blend": {"param": "InputVertical", "motions": [
        {"clip": "swim_idle", "threshold": 0}, {"clip": "swim", "threshold": 1.5}]}})
    transitions.append({"from": "Locomotion", "to": "IsSwim", "conditions": on("IsSwim"), "duration": 0.4})
    transitions.append({"from": "IsSwim", "to": "Locomotion", "conditions": [{"param": "IsSwim", "mode": "false"}],
                        "duration": 0.4})
    simple("IsFly", "fly", 0.4, 0.4)
    states.append({"name": "IsCrouching", "blend": {"param": "InputVertical", "motions": [
        {"clip": "crouch_idle", "threshold": 0}, {"clip": "crouch_walk", "threshold": 1.0}]}})
    transitions.append({"from": "Locomotion", "to": "IsCrouching", "conditions": on("IsCrouching"), "duration": 0.25})
    transitions.append({"from": "IsCrouching", "to": "Locomotion",
                        "conditions": [{"param": "IsCrouching", "mode": "false"}], "duration": 0.25})
    # Jumps: started by cross-fades from code, back to locomotion when they end.
    state("Jump", "jump")
    state("JumpMove", "jump_move")
    transitions.append({"from": "Jump", "to": "Locomotion", "exitTime": 0.95, "duration": 0.15})
    transitions.append({"from": "JumpMove", "to": "Locomotion", "exitTime": 0.95, "duration": 0.15})

    return {"name": "character", "parameters": params, "states": states, "defaultState": "Locomotion",
            "transitions": transitions, "anyState": any_state}


def write(path, obj):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(obj, f, indent=1, ensure_ascii=False)
        f.write("\n")


def main():
    os.makedirs(CLIPS, exist_ok=True)
    os.makedirs(GRAPHS, exist_ok=True)
    clips = library()
    names = set()
    for c in clips:
        assert c.name not in names, c.name
        names.add(c.name)
        write(os.path.join(CLIPS, c.name + ".json"), c.json())
    g = graph(clips)
    used = set()
    for s in g["states"]:
        if "clip" in s:
            used.add(s["clip"])
        else:
            used.update(m["clip"] for m in s["blend"]["motions"])
    missing = used - names
    assert not missing, missing
    write(os.path.join(GRAPHS, "character.json"), g)
    print("%d clips, %d states, %d transitions" % (len(clips), len(g["states"]),
                                                   len(g["transitions"]) + len(g["anyState"])))


if __name__ == "__main__":
    main()
