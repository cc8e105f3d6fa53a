#!/usr/bin/env python3
"""Writes the character, item and vehicle templates under content/templates/.

    python3 content/tools/chara_gen/chara_gen.py          (rewrites the three folders)

Characters: one template per avatar model, "Character/<model>" (the player's avatar: tag
"Player") and "Character/NPC/<model>" (the same body as a campus character: tag "NPC").
Every template carries the humanoid rig of its body type, laid out exactly as the game's rig
builder lays it out, and every interchangeable part: hair pieces with spring-bone locks,
body meshes with their material lists, faces, eyes, glasses, skirts with skirt bones, leg
wear, shoes, option pieces and accessories. The shapes and colours themselves are named
meshes and materials that the game registers at start (game/avatar/chara_meshes.cpp);
this script only places them on the bones and lists them in the parts configuration.

Items: foods, melee weapons, guns with muzzle and fire points, tools, balls, bags and plain
objects, each with both names, a price, calories or favour, and hold poses per body slot.
Vehicles: bicycles, motorbikes, cars with seats, traffic cars, the police car, horses and the
helicopter, as bodies, wheels and seats.
"""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(CONTENT, "templates")

TYPES = ["TSUMUGI", "SATOMI", "TAICHI", "SURIYUN", "KEN"]


# --- body proportions and the rig (as the game's rig builder makes them) ---------------------

def proportions(t):
    p = dict(height=1.6, head=0.13, neck=0.04, torso=0.30, shoulderWidth=0.23, hipWidth=0.11,
             upperArm=0.17, forearm=0.15, hand=0.10, upperLeg=0.245, lowerLeg=0.235,
             footHeight=0.04, footLength=0.15, limbThickness=0.05)
    if t == 0:
        p.update(height=1.52, head=0.14, shoulderWidth=0.21, hipWidth=0.115, upperLeg=0.24, lowerLeg=0.23,
                 limbThickness=0.045)
    elif t == 1:
        p.update(height=1.60, head=0.13, shoulderWidth=0.215, hipWidth=0.115, upperLeg=0.25, lowerLeg=0.24,
                 limbThickness=0.045)
    elif t == 2:
        p.update(height=1.66, head=0.13, shoulderWidth=0.25, hipWidth=0.105, limbThickness=0.055)
    elif t == 3:
        p.update(height=1.74, head=0.125, shoulderWidth=0.24, hipWidth=0.10, upperLeg=0.25, lowerLeg=0.245,
                 limbThickness=0.05)
    elif t == 4:
        p.update(height=1.80, head=0.12, neck=0.045, torso=0.31, shoulderWidth=0.26, hipWidth=0.11,
                 limbThickness=0.06)
    return p


BONES = ["Hips", "Spine", "Chest", "Neck", "Head", "LeftEye", "RightEye", "LeftShoulder", "LeftUpperArm",
         "LeftLowerArm", "LeftHand", "RightShoulder", "RightUpperArm", "RightLowerArm", "RightHand",
         "LeftUpperLeg", "LeftLowerLeg", "LeftFoot", "RightUpperLeg", "RightLowerLeg", "RightFoot"]
POINTS = ["HeadPoint", "HandLPoint", "HandRPoint", "SpinePoint", "FootLPoint", "FootRPoint"]


def r4(v):
    return [round(x, 5) + 0.0 for x in v]


def rig_layout(p):
    """bone -> (parent, local position); attachment point -> (bone, local position)."""
    h = p["height"]
    spine = p["torso"] * 0.32 * h
    chest = p["torso"] * 0.32 * h
    neck_base = p["torso"] * h - spine - chest
    hip_height = (p["upperLeg"] + p["lowerLeg"] + p["footHeight"]) * h
    L = {"Hips": (None, [0, hip_height, 0]), "Spine": ("Hips", [0, 0.04 * h * 0.5, 0]),
         "Chest": ("Spine", [0, spine, 0]), "Neck": ("Chest", [0, chest + neck_base - 0.02 * h, 0]),
         "Head": ("Neck", [0, p["neck"] * h, 0])}
    ey, ez, ex = p["head"] * 0.45 * h, p["head"] * 0.40 * h, p["head"] * 0.22 * h
    L["LeftEye"] = ("Head", [-ex, ey, ez])
    L["RightEye"] = ("Head", [ex, ey, ez])
    sy = chest + neck_base - 0.04 * h
    cl = 0.025 * h
    for side, s in (("Left", -1), ("Right", 1)):
        L[side + "Shoulder"] = ("Chest", [s * cl, sy, 0])
        L[side + "UpperArm"] = (side + "Shoulder", [s * (p["shoulderWidth"] * 0.5 * h - cl), 0, 0])
        L[side + "LowerArm"] = (side + "UpperArm", [0, -p["upperArm"] * h, 0])
        L[side + "Hand"] = (side + "LowerArm", [0, -p["forearm"] * h, 0])
        L[side + "UpperLeg"] = ("Hips", [s * p["hipWidth"] * 0.5 * h, 0, 0])
        L[side + "LowerLeg"] = (side + "UpperLeg", [0, -p["upperLeg"] * h, 0])
        L[side + "Foot"] = (side + "LowerLeg", [0, -p["lowerLeg"] * h, 0])
    P = {"HeadPoint": ("Head", [0, p["head"] * 0.5 * h, 0]),
         "HandLPoint": ("LeftHand", [0, -p["hand"] * 0.5 * h, 0]),
         "HandRPoint": ("RightHand", [0, -p["hand"] * 0.5 * h, 0]),
         "SpinePoint": ("Chest", [0, chest * 0.5, -0.09 * h * 0.6]),
         "FootLPoint": ("LeftFoot", [0, -p["footHeight"] * h, p["footLength"] * 0.35 * h]),
         "FootRPoint": ("RightFoot", [0, -p["footHeight"] * h, p["footLength"] * 0.35 * h])}
    return L, P


# --- outfits, hair styles (the game's mesh registry names them the same way) ------------------

# (sleeves 0 none / 1 short / 2 long, pelvis 0 none / 1 main / 2 accent, swimwear, material family)
GIRL_OUTFITS = [(2, 0, 0, "GirlBlazer"), (1, 0, 0, "GirlSummer"), (1, 2, 0, "Gym"), (2, 0, 0, "WomanSuit"),
                (2, 0, 0, "Cardigan"), (1, 0, 0, "SailorSummer"), (1, 0, 0, "SailorSummerB"),
                (2, 0, 0, "SailorWinter"), (0, 1, 1, "SwimSchool"), (2, 0, 0, "SailorWinterB")]
BOY_OUTFITS = [(2, 0, 0, "BoySweater"), (1, 0, 0, "BoySummer"), (2, 0, 0, "BoyBlazer"), (1, 2, 0, "Gym"),
               (2, 0, 0, "ManSuit"), (2, 0, 0, "Gakuran"), (1, 0, 0, "WhiteShirt"), (2, 0, 0, "Jersey"),
               (0, 2, 1, "SwimTrunks"), (2, 0, 0, "Hoodie")]
MAN_OUTFITS = [(2, 0, 0, "ManSuit"), (1, 0, 0, "TeacherShirt"), (2, 0, 0, "Jersey"), (2, 0, 0, "LabCoat"),
               (2, 0, 0, "ManSuitGrey"), (2, 0, 0, "ManSuitDark"), (1, 0, 0, "TeacherShirtB"),
               (2, 0, 0, "JerseyB"), (0, 2, 1, "SwimTrunks"), (1, 0, 0, "Police")]
GIRL_OPTIONS = [(1, 0, 0, "Maid"), (0, 2, 0, "Cheer"), (2, 0, 0, "Yukata")]
BOY_OPTIONS = [(2, 0, 0, "Tailcoat"), (0, 2, 0, "Tank"), (2, 0, 0, "Yukata")]

# Hair styles: (name, [chain start (Head space, in head radii from the head centre), len0, len1]).
GIRL_HAIR = [("Long", [((0, -0.35, -0.62), 1.1, 0.9)]), ("Bob", []),
             ("TwinTails", [((-0.92, 0.38, -0.3), 0.9, 0.8), ((0.92, 0.38, -0.3), 0.9, 0.8)]),
             ("Ponytail", [((0, 0.3, -1.05), 0.9, 0.8)]), ("Short", []),
             ("SidePony", [((0.88, 0.15, -0.45), 0.85, 0.7)]), ("LowPolyLong", []), ("LowPolyBob", [])]
BOY_HAIR = [("Short", []), ("Spiky", []), ("SidePart", []), ("Buzz", []), ("Medium", []), ("Pompadour", []),
            ("TiedBack", [((0, -0.2, -1.0), 0.6, 0.5)]), ("Bowl", [])]
GIRL_HAIR_OP = [("Buns", []), ("Drills", [((-0.95, 0.1, -0.2), 0.8, 0.7), ((0.95, 0.1, -0.2), 0.8, 0.7)])]
BOY_HAIR_OP = [("Mohawk", []), ("Afro", [])]

# Accessories: (bone, piece) in option order: ribbon, mask, headphones, muffler, watch, hair clip.
OPTION_BONES = ["Head", "Head", "Head", "Neck", "LeftLowerArm", "Head"]
OPTION_NAMES = ["Ribbon", "Mask", "Headphones", "Muffler", "Watch", "HairClip"]


def outfits(t):
    return GIRL_OUTFITS if t <= 1 else MAN_OUTFITS if t == 4 else BOY_OUTFITS


def option_outfits(t):
    return GIRL_OPTIONS if t <= 1 else BOY_OPTIONS


def hair_styles(t, option=False):
    if option:
        return GIRL_HAIR_OP if t <= 1 else BOY_HAIR_OP
    return GIRL_HAIR if t <= 1 else BOY_HAIR


def outfit_mat(family, v):
    return "Material/Chara/Outfit/%s_%d" % (family, v)


def variants(family):
    return 1 if family in ("Maid", "Cheer", "Yukata", "Tailcoat", "Tank") else 4


# --- models -----------------------------------------------------------------------------------

# name, body type, look: the selection the model starts with (editor and campus character).
MODELS = [
    ("f02_blazer_010_h", 0, dict(hair=0, mesh=0, uniform=0, eye=0, skin=0, skirt=0, bottoms=0, shoes=0, grasses=0)),
    ("f02_sailor_020_h", 0, dict(hair=2, mesh=9, uniform=0, eye=2, skin=1, skirt=0, bottoms=0, shoes=0, grasses=0)),
    ("f02_gym_030_h", 0, dict(hair=3, mesh=2, uniform=0, eye=1, skin=0, skirt=0, bottoms=0, shoes=2, grasses=0)),
    ("f03_blazer_010_h", 1, dict(hair=1, mesh=0, uniform=1, eye=3, skin=0, skirt=1, bottoms=2, shoes=0, grasses=0)),
    ("f03_sailor_020_h", 1, dict(hair=5, mesh=7, uniform=0, eye=0, skin=1, skirt=3, bottoms=0, shoes=0, grasses=2)),
    ("f03_summer_030_h", 1, dict(hair=4, mesh=1, uniform=0, eye=2, skin=2, skirt=2, bottoms=0, shoes=1, grasses=0)),
    ("m01_blazer_010_h", 2, dict(hair=0, mesh=2, uniform=0, eye=0, skin=0, skirt=99, bottoms=1, shoes=0, grasses=0)),
    ("m01_gakuran_020_h", 2, dict(hair=1, mesh=5, uniform=0, eye=1, skin=1, skirt=99, bottoms=1, shoes=0, grasses=0)),
    ("m02_blazer_010_h", 3, dict(hair=2, mesh=2, uniform=1, eye=3, skin=0, skirt=99, bottoms=1, shoes=0, grasses=1)),
    ("m02_jersey_020_h", 3, dict(hair=4, mesh=7, uniform=0, eye=2, skin=2, skirt=99, bottoms=3, shoes=2, grasses=0)),
    ("m05_suit_010_h", 4, dict(hair=2, mesh=4, uniform=0, eye=1, skin=1, skirt=99, bottoms=1, shoes=0, grasses=1)),
    ("m05_jersey_020_h", 4, dict(hair=3, mesh=2, uniform=0, eye=0, skin=0, skirt=99, bottoms=3, shoes=2, grasses=0)),
]

COUNTS = dict(hair=8, hair_OP=2, eye=4, shoes=3, shoes_OP=2, skin=3, grasses=4, skirt=4, bottoms=4, hat_OP=4,
              option=6, uniform_OP=2, eyeMat=4, pantyMat=3, mesh=10, mesh_OP=3)


def obj(name, pos=None, comps=None, children=None, active=True, layer=None, tag=None, rot=None, scale=None):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if layer:
        o["layer"] = layer
    if not active:
        o["active"] = False
    if pos is not None and any(abs(x) > 1e-9 for x in pos):
        o["position"] = r4(pos)
    if rot is not None and any(abs(x) > 1e-9 for x in rot):
        o["rotation"] = r4(rot)
    if scale is not None:
        o["scale"] = r4(scale)
    if comps:
        o["components"] = comps
    if children:
        o["children"] = children
    return o


def renderer(mesh, material, shadows=True):
    c = {"type": "MeshRenderer", "mesh": mesh, "materials": [material]}
    if not shadows:
        c["castShadows"] = False
    return c


class CharacterBuilder:
    def __init__(self, model, t, look, avatar):
        self.model, self.t, self.look, self.avatar = model, t, look, avatar
        self.p = proportions(t)
        self.layer = "Player" if avatar else "NPC"
        self.bone_children = {b: [] for b in BONES}
        self.root_children = []
        self.m = lambda piece: "Mesh/Chara/%s/%s" % (TYPES[t], piece)
        h = self.p["height"]
        self.R = self.p["head"] * h * 0.5 * (1.0 if t == 4 else 1.1)
        self.C = (0, self.p["head"] * h * 0.46, 0.006 * h)
        L, _ = rig_layout(self.p)
        self.path = {}
        for b in BONES:
            parent = L[b][0]
            self.path[b] = (self.path[parent] if parent else "/%s/RagdollRig" % model) + "/" + b

    def piece(self, bone, name, mesh, material, active=True, pos=None, children=None, comps=None):
        c = [renderer(mesh, material)] + (comps or [])
        o = obj(name, pos, c, children, active, self.layer)
        self.bone_children[bone].append(o)
        return name

    def marker(self, name, active, comps):
        self.root_children.append(obj(name, None, comps, None, active, self.layer))
        return name

    def build(self):
        t, look, p, h = self.t, self.look, self.p, self.p["height"]
        lay = self.layer
        pc = {"type": "PartsConfig"}
        # Skin pieces; each skin part colours them (the head's skin is the normal face's first entry).
        skin_targets = []
        face_base = "FaceBase"
        base_face_path = self.path["Head"] + "/FaceBase/FaceRender"
        zombie_face_path = self.path["Head"] + "/ZombieHead/FaceRender"
        skin_mat = "Material/Chara/Skin%d" % look["skin"]
        eyes = []
        for i in range(COUNTS["eye"]):
            eyes.append(obj("eye_%d" % i, None, [renderer(self.m("Eyes%d" % i), "Material/Chara/Eye", False)], None,
                            i == look["eye"], lay))
        face_render = obj("FaceRender", None,
                          [renderer(self.m("Face"), "Material/Chara/Face%d" % look["eye"], False)], eyes, True, lay)
        self.bone_children["Head"].append(
            obj(face_base, None, [renderer(self.m("Head"), skin_mat)], [face_render], True, lay))
        zombie_render = obj("FaceRender", None, [renderer(self.m("Face"), "Material/Chara/FaceZombie", False)],
                            None, True, lay)
        self.bone_children["Head"].append(
            obj("ZombieHead", None, [renderer(self.m("Head"), "Material/Chara/SkinZombie")], [zombie_render], False,
                lay))
        skin_targets.append(face_base)
        for bone, mesh in (("Neck", "Neck"), ("Chest", "ChestCore"), ("Hips", "PelvisCore")):
            skin_targets.append(self.piece(bone, "Skin_" + bone, self.m(mesh), skin_mat))
        for side in ("Left", "Right"):
            for bone, mesh in (("UpperArm", "UpperArm"), ("LowerArm", "LowerArm"), ("Hand", "Hand"),
                               ("UpperLeg", "Thigh"), ("LowerLeg", "Shin")):
                skin_targets.append(self.piece(side + bone, "Skin_" + side + bone, self.m(mesh), skin_mat))
        pc["skin"] = [self.marker("skin_%d" % i, i == look["skin"],
                                  [{"type": "PartLink", "material": "Material/Chara/Skin%d" % i,
                                    "targets": skin_targets}]) for i in range(COUNTS["skin"])]
        pc["baseFace"] = [face_base, base_face_path]
        pc["zombieFace"] = ["ZombieHead", zombie_face_path]
        pc["eye"] = ["eye_%d" % i for i in range(COUNTS["eye"])]
        pc["eyeMat"] = ["Material/Chara/Face%d" % i for i in range(COUNTS["eyeMat"])]
        pc["meshRenderFace"] = base_face_path
        # Hair pieces (and option hair), with spring-bone locks.
        for key, option in (("hair", False), ("hair_OP", True)):
            names = []
            for i, (style, chains) in enumerate(hair_styles(t, option)):
                base = ("HairOP" if option else "Hair") + str(i)
                name = "%s_%d" % (key, i)
                kids = []
                for c, (start, len0, len1) in enumerate(chains):
                    sp = [self.C[0] + start[0] * self.R, self.C[1] + start[1] * self.R,
                          self.C[2] + start[2] * self.R]
                    spring = {"type": "SpringBone", "stiffness": 0.05, "drag": 0.4}
                    tip = obj("%s_Lock%d_1" % (name, c), [0, -len0 * self.R, 0],
                              [renderer(self.m("%s_Chain%d_1" % (base, c)), "Material/Chara/Hair"), dict(spring)],
                              None, True, lay)
                    kids.append(obj("%s_Lock%d_0" % (name, c), sp,
                                    [renderer(self.m("%s_Chain%d_0" % (base, c)), "Material/Chara/Hair"),
                                     dict(spring)], [tip], True, lay))
                active = (not option) and i == look["hair"]
                self.piece("Head", name, self.m(base), "Material/Chara/Hair", active, None, kids)
                names.append(name)
            pc[key] = names
        # Glasses (entry 0 wears none), hats, accessories.
        gl = [self.marker("grasses_0", look["grasses"] == 0, [])]
        for i in range(1, COUNTS["grasses"]):
            gl.append(self.piece("Head", "grasses_%d" % i, self.m("Glasses%d" % (i - 1)), "Material/Chara/Vertex",
                                 look["grasses"] == i))
        pc["grasses"] = gl
        pc["hat_OP"] = [self.piece("Head", "hat_OP_%d" % i, self.m("Hat%d" % i), "Material/Chara/Vertex", False)
                        for i in range(COUNTS["hat_OP"])]
        pc["option"] = [self.piece(OPTION_BONES[i], "option_%d_%s" % (i, OPTION_NAMES[i]), self.m("Option%d" % i),
                                   "Material/Chara/Vertex", False) for i in range(COUNTS["option"])]
        # The body: outfit meshes with their colour variants, pieces that follow the outfit.
        table = outfits(t)
        fam = table[look["mesh"]][3]
        body_mat = outfit_mat(fam, look["uniform"])
        self.piece("Chest", "Body", self.m("Body%d" % look["mesh"]), body_mat)
        pc["meshRender"] = "Body"
        pc["mesh"] = [self.m("Body%d" % i) for i in range(len(table))]
        pc["matList"] = [",".join(outfit_mat(o[3], v) for v in range(variants(o[3]))) for o in table]
        opts = option_outfits(t)
        pc["mesh_OP"] = [self.m("BodyOP%d" % i) for i in range(len(opts))]
        pc["matList_OP"] = [outfit_mat(o[3], 0) for o in opts]
        sleeves, pelvis = table[look["mesh"]][0], table[look["mesh"]][1]
        sync = {"type": "OutfitSync", "body": "Body",
                "outfitMeshes": pc["mesh"] + pc["mesh_OP"],
                "sleeveModes": [o[0] for o in table + opts], "pelvisModes": [o[1] for o in table + opts],
                "swimOutfits": [o[2] for o in table + opts],
                "sleeveShort": [], "sleeveLong": [], "pelvisMain": [], "pelvisAccent": [], "legwear": []}
        for side, s in (("Left", "L"), ("Right", "R")):
            sync["sleeveShort"].append(self.piece(side + "UpperArm", "SleeveShort" + s, self.m("SleeveShort"),
                                                  body_mat, sleeves == 1))
            sync["sleeveLong"].append(self.piece(side + "UpperArm", "SleeveUpper" + s, self.m("SleeveUpper"),
                                                 body_mat, sleeves == 2))
            sync["sleeveLong"].append(self.piece(side + "LowerArm", "SleeveLower" + s, self.m("SleeveLower"),
                                                 body_mat, sleeves == 2))
        sync["pelvisMain"].append(self.piece("Hips", "PelvisMain", self.m("PelvisMain"), body_mat, pelvis == 1))
        sync["pelvisAccent"].append(self.piece("Hips", "PelvisAccent", self.m("PelvisAccent"), body_mat, pelvis == 2))
        pc["meshRenderPanty"] = self.piece("Hips", "Panty", self.m("Panty"), "Material/Chara/Panty0")
        pc["pantyMat"] = ["Material/Chara/Panty%d" % i for i in range(COUNTS["pantyMat"])]
        # Uniform options: an apron and a winter coat over the outfit.
        pc["uniform_OP"] = [self.piece("Chest", "uniform_OP_%d" % i, self.m(n), "Material/Chara/Vertex", False)
                            for i, n in enumerate(["ApronOP", "CoatOP"])]
        pc["uniform"] = []
        # Skirts: each skirt is a skirt-bone root; its bone and tip below take the length.
        skirt_len = p["upperLeg"] * h * (0.7 if t == 4 else 0.5)
        skirts = []
        for i in range(COUNTS["skirt"]):
            name = "skirt_%d" % i
            tip = obj(name + "_Tip", [0, -skirt_len, 0], None, None, True, lay)
            bone = obj(name + "_Bone", None, [renderer(self.m("Skirt"), "Material/Chara/Skirt%d" % i)], [tip], True,
                       lay)
            self.bone_children["Hips"].append(obj(name, [0, 0.03 * h, 0], None, [bone], i == look["skirt"], lay))
            skirts.append(name)
        pc["skirt"] = skirts
        pc["skirtBone"] = list(skirts)
        # Leg wear and shoes: parts whose pieces hang on both legs.
        bottoms = []
        kinds = [("Socks",), ("TrouserPelvis", "TrouserThigh", "TrouserShin"),
                 ("TightsPelvis", "TightsThigh", "TightsShin"), ("TrouserPelvis", "TrouserThigh", "TrouserShin")]
        for i, meshes in enumerate(kinds):
            on = i == look["bottoms"]
            mat = "Material/Chara/Legwear%d" % i
            pieces = []
            for mesh in meshes:
                if "Pelvis" in mesh:
                    pieces.append(self.piece("Hips", "bottoms_%d_%s" % (i, mesh), self.m(mesh), mat, on))
                    continue
                for side in ("Left", "Right"):
                    bone = side + ("UpperLeg" if "Thigh" in mesh else "LowerLeg")
                    pieces.append(self.piece(bone, "bottoms_%d_%s%s" % (i, mesh, side[0]), self.m(mesh), mat, on))
            bottoms.append(self.marker("bottoms_%d" % i, on, [{"type": "PartLink", "pieces": pieces}]))
        pc["bottoms"] = bottoms
        for key, count, meshes in (("shoes", COUNTS["shoes"], lambda i: [("Foot", "Shoe%d" % i)]),
                                   ("shoes_OP", COUNTS["shoes_OP"],
                                    lambda i: [("Foot", "ShoeOP%d" % i)] + ([("LowerLeg", "BootShaft")] if i == 0 else []))):
            names = []
            for i in range(count):
                on = key == "shoes" and i == look["shoes"]
                pieces = []
                for bone, mesh in meshes(i):
                    for side in ("Left", "Right"):
                        pieces.append(self.piece(side + bone, "%s_%d_%s%s" % (key, i, mesh, side[0]), self.m(mesh),
                                                 "Material/Chara/Vertex", on))
                names.append(self.marker("%s_%d" % (key, i), on, [{"type": "PartLink", "pieces": pieces}]))
            pc[key] = names
        sync["legwear"] = pc["skirt"] + pc["bottoms"] + pc["shoes"]
        # The current selection (the editor starts from it).
        pc.update(hairNum=look["hair"], uniformNum=look["uniform"], eyeNum=look["eye"], shoesNum=look["shoes"],
                  skinNum=look["skin"], bottomsNum=look["bottoms"], grassesNum=look["grasses"], pantyNum=0,
                  skirtNum=0 if look["skirt"] == 99 else look["skirt"], meshNum=look["mesh"])
        order = ["hair", "uniform", "eye", "shoes", "skin", "grasses", "skirt", "bottoms", "hair_OP", "uniform_OP",
                 "shoes_OP", "hat_OP", "option", "pantyMat", "eyeMat", "mesh", "matList", "mesh_OP", "matList_OP",
                 "meshRender", "meshRenderFace", "meshRenderPanty", "skirtBone", "baseFace", "zombieFace",
                 "hairNum", "uniformNum", "eyeNum", "shoesNum", "skinNum", "bottomsNum", "grassesNum", "pantyNum",
                 "skirtNum", "meshNum"]
        parts = {"type": "PartsConfig"}
        for k in order:
            parts[k] = pc[k]
        if self.avatar:
            self.player_feet()
        # The rig.
        L, P = rig_layout(p)
        point_children = {b: [] for b in BONES}
        for name, (bone, pos) in P.items():
            point_children[bone].append(obj(name, pos, None, None, True, lay))

        def bone_obj(b):
            kids = [bone_obj(c) for c in BONES if L[c][0] == b]
            return obj(b, L[b][1], None, kids + point_children[b] + self.bone_children[b], True, lay)

        rig = obj("RagdollRig", None, None, [bone_obj("Hips")], True, lay)
        comps = [{"type": "NetworkPlayer", "charaType": t},
                 {"type": "HumanRig", "bones": BONES, "attachPoints": POINTS, "height": h},
                 {"type": "Animator", "controller": "graphs/character.json"},
                 parts, sync]
        girl = t <= 1
        sel = {"hair": look["hair"], "uniform": look["uniform"], "eye": look["eye"], "shoes": look["shoes"],
               "skin": look["skin"], "skirt": look["skirt"], "bottoms": look["bottoms"], "grasses": look["grasses"],
               "eyeMat": look["eye"], "mesh": look["mesh"], "panty": 0, "uniform_OP": 99, "shoes_OP": 99,
               "hat_OP": 99, "mesh_OP": 99, "hairOP": 99, "skirtLong": 1, "face": 0}
        if self.avatar:
            # The player's starting record: a saved record (name, money, repute) takes over when there is one.
            comps.append({"type": "PlayerManager", "npcData.pid": 256, "npcData.name": "あなた",
                          "npcData.nameEng": "You", "npcData.sex": 1 if girl else 0, "npcData.hp": 100.0,
                          "npcData.money": 1000, "npcData.mental": 80.0, "npcData.energy": 100.0,
                          "npcData.personality": 1})
            comps += self.player_stack()
            kids = [rig, obj("NameText", None, [{"type": "Label3D", "text": "", "offset": [0, h + 0.25, 0],
                                                   "size": 0.18, "maxPixels": 26}], None, True, lay)]
            root = obj(self.model, None, comps, kids + self.root_children, True, lay, "Player")
        else:
            nm = {"type": "NpcManager"}
            nm.update(sel)
            nm["npcData.sex"] = 1 if girl else 0
            nm["npcData.npcType"] = 1 if t == 4 else 0
            comps.append(nm)
            comps += self.behaviour_stack(P)
            kids = [rig] + self.behaviour_children()
            root = obj(self.model, None, comps, kids + self.root_children, True, lay, "NPC")
        del root["name"]
        return {"root": root}


    # --- the player's own components --------------------------------------------------------

    def player_feet(self):
        """The two foot volumes of the player's melee component: off until a giant player walks."""
        for side, s in (("Left", "L"), ("Right", "R")):
            vol = {"type": "SphereCollider", "isTrigger": True, "radius": 0.12, "center": [0, 0, 0.05],
                   "enabled": False}
            self.bone_children[side + "Foot"].append(obj("ColliderToe" + s, None, [vol], None, True, self.layer))

    def player_stack(self):
        """The player's body and controls: the capsule mover and the third-person controller on
        it, the input component with its footsteps, and the melee component with the feet."""
        h = self.p["height"]
        return [
            {"type": "CharacterMover", "radius": 0.28, "height": round(h, 3), "center": [0, round(h * 0.5, 3), 0],
             "stepOffset": 0.3, "slopeLimit": 45.0},
            {"type": "ThirdPersonController", "walkSpeed": 1.5, "sprintSpeed": 4.0, "crouchSpeed": 1.0,
             "jumpHeight": 1.0, "jumpForward": 2.0},
            {"type": "AudioSource", "label": "Footsteps", "volume": 0.6},
            {"type": "AttackHandler", "colliderToeL": self.path["LeftFoot"] + "/ColliderToeL",
             "colliderToeR": self.path["RightFoot"] + "/ColliderToeR"},
            {"type": "vThirdPersonInput",
             "walkSE": ["Sounds/FOOTSTEP1", "Sounds/FOOTSTEP2", "Sounds/FOOTSTEP3", "Sounds/FOOTSTEP4"],
             "pitchRange": 0.1, "stepSpan": 0.5},
        ]

    # --- the campus character's behaviour -------------------------------------------------

    def point_path(self, P, name):
        bone = P[name][0]
        return self.path[bone] + "/" + name

    def behaviour_stack(self, P):
        """Behaviour core, activities, needs, gaze, poses, the walk on the navigation mesh and
        the body: a kinematic capsule that the agent carries and the contact sphere of chats."""
        h = self.p["height"]
        me = "/" + self.model
        return [
            {"type": "NavMeshAgent", "speed": 1.2, "angularSpeed": 360.0, "acceleration": 8.0,
             "stoppingDistance": 0.3, "radius": 0.3, "height": round(h, 3), "baseOffset": 0.0,
             "updatePosition": True, "updateRotation": True},
            {"type": "Rigidbody", "mass": 50.0, "useGravity": False, "isKinematic": True},
            {"type": "CapsuleCollider", "radius": 0.28, "height": round(h, 3), "direction": 1,
             "center": [0, round(h * 0.5, 3), 0]},
            {"type": "SphereCollider", "isTrigger": True, "radius": 0.9, "center": [0, round(h * 0.5, 3), 0]},
            {"type": "NpcIdle"},
            {"type": "NpcTalk"},
            {"type": "NpcMove", "comeStay": 10.0},
            {"type": "NpcAction"},
            {"type": "NpcPatrol"},
            {"type": "NpcSubPatrol"},
            {"type": "NpcPose"},
            {"type": "Pose", "animator": me},
            {"type": "NpcAttack"},
            {"type": "NpcTell"},
            {"type": "VitalHungry"},
            {"type": "VitalToilet"},
            {"type": "VitalDesire"},
            {"type": "VitalJealousy"},
            {"type": "NpcVital"},
            {"type": "CrisisHandler"},
            {"type": "LookAtController", "animator": me, "nb": me, "lookRadius": 5.0, "viewAngle": 80.0},
            {"type": "AttackHandler"},
            {"type": "NpcBehaviour", "agent": me, "rg": me, "animator": me, "triggerCollider": me,
             "attackDistanceThreshold": 1.0, "myCollisionRadius": 0.5, "targetCollisionRadius": 0.5,
             "moveRadius": 10.0, "searchRadius": 10.0,
             "actionText": me + "/ActionText", "faceIcon": me + "/FaceIcon",
             "head": self.point_path(P, "HeadPoint"), "handL": self.point_path(P, "HandLPoint"),
             "handR": self.point_path(P, "HandRPoint"), "spine": self.point_path(P, "SpinePoint"),
             "foot": self.point_path(P, "FootRPoint"), "rootObj": me + "/RagdollRig/Hips",
             "particle": [me + "/Heart"]},
        ]

    def behaviour_children(self):
        """The line over the head and the emotion icon above it."""
        h, lay = self.p["height"], self.layer
        label = obj("ActionLabel", None, [{"type": "Label3D", "text": "", "color": [1, 1, 0.85, 1],
                                           "offset": [0, round(h + 0.45, 3), 0], "sizeMode": 0, "size": 0.18,
                                           "plate": True, "plateColor": [0.15, 0.1, 0.05, 0.6],
                                           "maxDistance": 20, "maxPixels": 24}], None, True, lay)
        text = obj("ActionText", None, [{"type": "OperationName", "nameText": "/%s/ActionText/ActionLabel" % self.model,
                                         "exitTime": 0}], [label], True, lay)
        icon = obj("FaceIcon", [0, round(h + 0.7, 3), 0],
                   [{"type": "FaceIcon", "exitTime": 3.0, "rect": "/%s/FaceIcon" % self.model}], None, True, lay)
        # The effect a character in love shows (NpcBehaviour.particle): hearts, off until played.
        heart = obj("Heart", [0, round(h * 0.85, 3), 0], None, None, False, lay)
        heart["template"] = "Effect/Heart"
        return [text, icon, heart]


# --- items ------------------------------------------------------------------------------------

# Hold poses: right hand (pos, rot) and left hand per body slot; the hands of the four body
# slots differ in size, so the grip moves with the hand.
def slot_vectors(v, k=(1.0, 1.02, 1.06, 1.1)):
    return [r4([x * s for x in v]) for s in k]


def shape(name, mesh, mat, pos=(0, 0, 0), rot=(0, 0, 0), scale=(1, 1, 1), layer="Item"):
    return obj(name, list(pos), [{"type": "MeshFilter", "mesh": mesh}, renderer(mesh, "Material/Prop/" + mat)], None,
               True, layer, None, list(rot), list(scale))


ITEM_TYPE = dict(MELEE_WEAPON=0, GUN=1, CONSUMABLE=2, TOOL=3, OBJECT=4, FOOD=5)
HAND = dict(ONE_HAND=0, TWO_HAND=1, SHOULDER_L=2, SHOULDER_R=3, BACKPACK=4, FOOT=5)
MOTION = dict(DEFAULT=0, ATTACK_A=1, ATTACK_B=2, ATTACK_C=3, ATTACK_D=4, ATTACK_E=5, ATTACK_F=6, EAT=7, ATTACK_G=8)
THROW = dict(IsOneHandThrow=0, IsTowHandThrow=1, IsSoccerKick=2, IsVolleyThrow=3)


def item(name, jpn, eng, price, kind, hand, motion, throw, shapes, size, calorie=0.0, favo=0.0, mass=0.5,
         sphere=None, tag="Item", extra_children=None, extra_comps=None, hold=(0, -0.02, 0.02), rot=(0, 0, 0),
         holdL=None, use_ik=False):
    cols = []
    if sphere:
        cols.append({"type": "SphereCollider", "radius": sphere})
    else:
        cols.append({"type": "BoxCollider", "size": r4(size), "center": [0, 0, 0]})
    comp = {"type": "Item", "itemName": jpn, "itemNameEng": eng, "itemText": name, "price": price,
            "itemType": ITEM_TYPE[kind], "handType": HAND[hand], "motionType": MOTION[motion],
            "throwType": THROW[throw], "calorie": calorie, "favoRating": favo,
            "pos": slot_vectors(hold), "rot": [r4(rot)] * 4,
            "posL": slot_vectors(holdL if holdL else (-hold[0], hold[1], hold[2])), "rotL": [r4(rot)] * 4,
            "scale": [1, 1, 1], "useIK": use_ik,
            "inventoryPos": slot_vectors((0.0, 0.05, -0.12)), "inventoryRot": [[0, 0, 0]] * 4,
            "rg": name}
    if sphere:
        comp["sphereCollider"] = name
    else:
        comp["boxCollider"] = name
    label = {"type": "Label3D", "text": eng + "(B)", "offset": [0, 0.35, 0], "size": 0.12, "maxDistance": 6.0}
    comps = [{"type": "Rigidbody", "mass": mass}] + cols + [label, comp] + (extra_comps or [])
    root = obj(name, None, comps, shapes + (extra_children or []), True, "Item", tag)
    del root["name"]
    return {"root": root}


def items():
    out = {}
    # Foods.
    out["Cola"] = item("Cola", "コーラ", "Cola", 120, "FOOD", "ONE_HAND", "EAT", "IsOneHandThrow",
                       [shape("Can", "Mesh/Cylinder", "Red", scale=(0.066, 0.12, 0.066)),
                        shape("Top", "Mesh/Cylinder", "Steel", (0, 0.062, 0), scale=(0.06, 0.006, 0.06)),
                        shape("Band", "Mesh/Cylinder", "White", (0, 0.01, 0), scale=(0.067, 0.03, 0.067))],
                       (0.07, 0.125, 0.07), calorie=10, favo=3, mass=0.35)
    out["Bread"] = item("Bread", "メロンパン", "Melon bread", 150, "FOOD", "ONE_HAND", "EAT", "IsOneHandThrow",
                        [shape("Bun", "Mesh/Sphere", "Bread", scale=(0.11, 0.06, 0.11)),
                         shape("Crust", "Mesh/Sphere", "Yellow", (0, 0.012, 0), scale=(0.105, 0.045, 0.105))],
                        (0.11, 0.06, 0.11), calorie=30, favo=5, mass=0.1)
    out["Onigiri"] = item("Onigiri", "おにぎり", "Rice ball", 130, "FOOD", "ONE_HAND", "EAT", "IsOneHandThrow",
                          [shape("Rice", "Mesh/Cone", "Rice", scale=(0.09, 0.08, 0.04)),
                           shape("Nori", "Mesh/Cube", "Nori", (0, -0.025, 0), scale=(0.05, 0.04, 0.045))],
                          (0.09, 0.08, 0.045), calorie=35, favo=4, mass=0.12)
    out["Bento"] = item("Bento", "お弁当", "Lunch box", 500, "FOOD", "TWO_HAND", "EAT", "IsTowHandThrow",
                        [shape("Box", "Mesh/Cube", "Black", scale=(0.2, 0.05, 0.14)),
                         shape("Lid", "Mesh/Cube", "Red", (0, 0.03, 0), scale=(0.205, 0.012, 0.145)),
                         shape("Cloth", "Mesh/Cube", "Pink", (0, 0.04, 0), scale=(0.06, 0.02, 0.15))],
                        (0.21, 0.07, 0.15), calorie=60, favo=8, mass=0.4, hold=(0.1, -0.05, 0.12))
    out["Juice"] = item("Juice", "オレンジジュース", "Orange juice", 110, "FOOD", "ONE_HAND", "EAT", "IsOneHandThrow",
                        [shape("Pack", "Mesh/Cube", "Orange", scale=(0.06, 0.1, 0.04)),
                         shape("Straw", "Mesh/Cylinder", "White", (0.015, 0.07, 0), scale=(0.006, 0.05, 0.006))],
                        (0.06, 0.12, 0.04), calorie=12, favo=3, mass=0.25)
    out["Chocolate"] = item("Chocolate", "チョコレート", "Chocolate", 100, "FOOD", "ONE_HAND", "EAT", "IsOneHandThrow",
                            [shape("Bar", "Mesh/Cube", "Brown", scale=(0.12, 0.015, 0.05)),
                             shape("Wrap", "Mesh/Cube", "Red", (0.03, 0, 0), scale=(0.062, 0.017, 0.052))],
                            (0.12, 0.02, 0.05), calorie=15, favo=12, mass=0.05)
    # Melee weapons.
    out["Bat"] = item("Bat", "金属バット", "Metal bat", 2000, "MELEE_WEAPON", "TWO_HAND", "ATTACK_B", "IsTowHandThrow",
                      [shape("Barrel", "Mesh/Capsule", "Steel", (0, 0.25, 0), scale=(0.065, 0.26, 0.065)),
                       shape("Grip", "Mesh/Cylinder", "Black", (0, -0.18, 0), scale=(0.035, 0.25, 0.035))],
                      (0.07, 0.85, 0.07), mass=0.9, tag="MeleeWeapon", hold=(0, -0.04, 0.02), rot=(90, 0, 0))
    out["Knife"] = item("Knife", "ナイフ", "Knife", 1500, "MELEE_WEAPON", "ONE_HAND", "ATTACK_A", "IsOneHandThrow",
                        [shape("Blade", "Mesh/Cube", "Chrome", (0, 0.08, 0), scale=(0.02, 0.12, 0.004)),
                         shape("Handle", "Mesh/Cube", "Black", (0, -0.03, 0), scale=(0.025, 0.09, 0.02))],
                        (0.03, 0.24, 0.02), mass=0.2, tag="MeleeWeapon", rot=(90, 0, 0))
    out["Katana"] = item("Katana", "日本刀", "Katana", 8000, "MELEE_WEAPON", "TWO_HAND", "ATTACK_C", "IsTowHandThrow",
                         [shape("Blade", "Mesh/Cube", "Chrome", (0, 0.42, 0), scale=(0.03, 0.72, 0.006)),
                          shape("Guard", "Mesh/Cylinder", "Gold", (0, 0.05, 0), scale=(0.07, 0.01, 0.07)),
                          shape("Hilt", "Mesh/Cylinder", "Black", (0, -0.08, 0), scale=(0.03, 0.25, 0.03))],
                         (0.07, 1.0, 0.07), mass=1.1, tag="MeleeWeapon", rot=(90, 0, 0))
    out["Broom"] = item("Broom", "ほうき", "Broom", 800, "MELEE_WEAPON", "TWO_HAND", "ATTACK_D", "IsTowHandThrow",
                        [shape("Stick", "Mesh/Cylinder", "LightWood", (0, 0.2, 0), scale=(0.025, 1.0, 0.025)),
                         shape("Head", "Mesh/Cone", "Yellow", (0, -0.38, 0), rot=(180, 0, 0),
                               scale=(0.16, 0.22, 0.06))],
                        (0.16, 1.25, 0.06), mass=0.6, tag="MeleeWeapon", rot=(90, 0, 0))
    out["Pipe"] = item("Pipe", "鉄パイプ", "Steel pipe", 1200, "MELEE_WEAPON", "ONE_HAND", "ATTACK_E", "IsOneHandThrow",
                       [shape("Pipe", "Mesh/Cylinder", "Grey", (0, 0.2, 0), scale=(0.035, 0.7, 0.035))],
                       (0.04, 0.7, 0.04), mass=1.0, tag="MeleeWeapon", rot=(90, 0, 0))
    # Guns: muzzle and fire point children on the barrel's end.

    def gun(name, jpn, eng, price, shapes, length, hand="TWO_HAND", motion="ATTACK_F"):
        tip = [0, 0.02, length]
        kids = [obj("Muzzle", tip, None, None, True, "Item"), obj("FirePoint", tip, None, None, True, "Item"),
                obj("IK_HandL", [-0.02, -0.03, length * 0.45], None, None, True, "Item")]
        return item(name, jpn, eng, price, "GUN", hand, motion, "IsOneHandThrow", shapes,
                    (0.08, 0.16, length + 0.1), mass=2.5 if hand == "TWO_HAND" else 0.9, tag="Gun",
                    extra_children=kids, hold=(0, -0.05, 0.06), use_ik=hand == "TWO_HAND")

    out["Rifle"] = gun("Rifle", "ライフル", "Rifle", 30000,
                       [shape("Barrel", "Mesh/Cylinder", "Black", (0, 0.02, 0.35), (90, 0, 0), (0.025, 0.55, 0.025)),
                        shape("Body", "Mesh/Cube", "DarkGrey", (0, 0, 0.05), scale=(0.05, 0.09, 0.4)),
                        shape("Stock", "Mesh/Cube", "Wood", (0, -0.02, -0.25), scale=(0.045, 0.1, 0.25)),
                        shape("Mag", "Mesh/Cube", "Black", (0, -0.08, 0.08), (15, 0, 0), (0.03, 0.12, 0.05)),
                        shape("Scope", "Mesh/Cylinder", "Black", (0, 0.07, 0.05), (90, 0, 0), (0.03, 0.16, 0.03))],
                       0.62)
    out["RocketLauncher"] = gun("RocketLauncher", "ロケットランチャー", "Rocket launcher", 80000,
                                [shape("Tube", "Mesh/Cylinder", "Olive", (0, 0.02, 0.2), (90, 0, 0), (0.1, 1.0, 0.1)),
                                 shape("Cone", "Mesh/Cone", "Olive", (0, 0.02, 0.72), (90, 0, 0), (0.12, 0.08, 0.12)),
                                 shape("Grip", "Mesh/Cube", "Black", (0, -0.09, 0.05), scale=(0.04, 0.12, 0.05)),
                                 shape("Sight", "Mesh/Cube", "Black", (-0.06, 0.08, 0.25), scale=(0.02, 0.06, 0.06))],
                                0.75)
    out["ShotGun"] = gun("ShotGun", "ショットガン", "Shotgun", 25000,
                         [shape("Barrel", "Mesh/Cylinder", "DarkGrey", (0, 0.02, 0.3), (90, 0, 0), (0.03, 0.5, 0.03)),
                          shape("Pump", "Mesh/Cylinder", "Wood", (0, -0.02, 0.3), (90, 0, 0), (0.04, 0.16, 0.04)),
                          shape("Body", "Mesh/Cube", "Black", (0, 0, 0.0), scale=(0.05, 0.08, 0.2)),
                          shape("Stock", "Mesh/Cube", "Wood", (0, -0.03, -0.22), (-8, 0, 0), (0.045, 0.1, 0.26))],
                         0.56)
    out["HandGun"] = gun("HandGun", "ハンドガン", "Handgun", 12000,
                         [shape("Slide", "Mesh/Cube", "Black", (0, 0.03, 0.05), scale=(0.03, 0.035, 0.17)),
                          shape("Grip", "Mesh/Cube", "DarkGrey", (0, -0.04, -0.01), (-12, 0, 0), (0.028, 0.1, 0.045))],
                         0.14, hand="ONE_HAND", motion="ATTACK_F")
    out["MachineGun"] = gun("MachineGun", "マシンガン", "Machine gun", 40000,
                            [shape("Barrel", "Mesh/Cylinder", "Black", (0, 0.02, 0.3), (90, 0, 0), (0.03, 0.45, 0.03)),
                             shape("Body", "Mesh/Cube", "DarkGrey", (0, 0, 0.02), scale=(0.06, 0.1, 0.36)),
                             shape("Mag", "Mesh/Cube", "Black", (0, -0.1, 0.05), scale=(0.03, 0.16, 0.05)),
                             shape("Stock", "Mesh/Cube", "Black", (0, -0.01, -0.22), scale=(0.04, 0.08, 0.16))],
                            0.52)
    out["BeamGun"] = gun("BeamGun", "ビームガン", "Beam gun", 50000,
                         [shape("Body", "Mesh/Capsule", "White", (0, 0, 0.08), (90, 0, 0), (0.08, 0.2, 0.08)),
                          shape("Emitter", "Mesh/Cylinder", "Beam", (0, 0.0, 0.3), (90, 0, 0), (0.05, 0.1, 0.05)),
                          shape("Fin", "Mesh/Cube", "Blue", (0, 0.07, 0.05), scale=(0.01, 0.06, 0.2)),
                          shape("Grip", "Mesh/Cube", "Grey", (0, -0.09, -0.02), (-12, 0, 0), (0.035, 0.12, 0.05))],
                         0.36)
    # Tools.
    out["Shovel"] = item("Shovel", "ショベル", "Shovel", 1800, "TOOL", "TWO_HAND", "DEFAULT", "IsTowHandThrow",
                         [shape("Shaft", "Mesh/Cylinder", "LightWood", (0, 0.25, 0), scale=(0.03, 0.8, 0.03)),
                          shape("Handle", "Mesh/Cube", "Black", (0, 0.68, 0), scale=(0.14, 0.03, 0.03)),
                          shape("Blade", "Mesh/Cube", "Steel", (0, -0.25, 0.01), (8, 0, 0), (0.2, 0.26, 0.015))],
                         (0.2, 1.1, 0.06), mass=1.5, hold=(0, -0.03, 0.02), rot=(90, 0, 0))
    out["WateringCan"] = item("WateringCan", "じょうろ", "Watering can", 900, "TOOL", "ONE_HAND", "DEFAULT",
                              "IsOneHandThrow",
                              [shape("Can", "Mesh/Cylinder", "Green", scale=(0.16, 0.18, 0.12)),
                               shape("Spout", "Mesh/Cylinder", "Green", (0, 0.05, 0.14), (55, 0, 0),
                                     (0.025, 0.22, 0.025)),
                               shape("Handle", "Mesh/Cube", "Green", (0, 0.14, -0.02), scale=(0.02, 0.04, 0.14))],
                              (0.17, 0.2, 0.3), mass=0.8)
    # Balls.
    out["SoccerBall"] = item("SoccerBall", "サッカーボール", "Football", 2500, "OBJECT", "FOOT", "DEFAULT", "IsSoccerKick",
                             [shape("Ball", "Mesh/Sphere", "White", scale=(0.22, 0.22, 0.22)),
                              shape("Patch", "Mesh/Sphere", "Black", (0, 0.0, 0), scale=(0.16, 0.225, 0.16))],
                             None, mass=0.43, sphere=0.11, hold=(0, 0.11, 0.3))
    out["Volleyball"] = item("Volleyball", "バレーボール", "Volleyball", 2200, "OBJECT", "TWO_HAND", "DEFAULT",
                             "IsVolleyThrow",
                             [shape("Ball", "Mesh/Sphere", "White", scale=(0.21, 0.21, 0.21)),
                              shape("Band", "Mesh/Sphere", "Blue", scale=(0.215, 0.07, 0.215)),
                              shape("Band2", "Mesh/Sphere", "Yellow", scale=(0.07, 0.215, 0.215))],
                             None, mass=0.27, sphere=0.105, hold=(0.1, -0.02, 0.15))
    out["Basketball"] = item("Basketball", "バスケットボール", "Basketball", 2800, "OBJECT", "TWO_HAND", "DEFAULT",
                             "IsTowHandThrow",
                             [shape("Ball", "Mesh/Sphere", "Orange", scale=(0.24, 0.24, 0.24)),
                              shape("Seam", "Mesh/Sphere", "Black", scale=(0.245, 0.012, 0.245))],
                             None, mass=0.6, sphere=0.12, hold=(0.12, -0.02, 0.16))
    # Bags and shoulder things.
    out["SchoolBag"] = item("SchoolBag", "学生カバン", "School bag", 3000, "OBJECT", "SHOULDER_R", "DEFAULT",
                            "IsOneHandThrow",
                            [shape("Bag", "Mesh/Cube", "Navy", scale=(0.38, 0.28, 0.1)),
                             shape("Flap", "Mesh/Cube", "Navy", (0, 0.06, 0.053), scale=(0.36, 0.16, 0.01)),
                             shape("Clasp", "Mesh/Cube", "Gold", (0, 0.0, 0.06), scale=(0.04, 0.03, 0.01)),
                             shape("Strap", "Mesh/Cube", "Black", (0, 0.3, 0), scale=(0.03, 0.34, 0.01))],
                            (0.38, 0.3, 0.1), favo=2, mass=1.2, hold=(0.18, -0.25, -0.02))
    out["Backpack"] = item("Backpack", "リュック", "Backpack", 4500, "OBJECT", "BACKPACK", "DEFAULT", "IsTowHandThrow",
                           [shape("Pack", "Mesh/Cube", "Red", scale=(0.3, 0.4, 0.16)),
                            shape("Pocket", "Mesh/Cube", "DarkGrey", (0, -0.08, 0.09), scale=(0.24, 0.16, 0.04)),
                            shape("Top", "Mesh/Cylinder", "Red", (0, 0.2, 0), (0, 0, 90), (0.16, 0.3, 0.16))],
                           (0.3, 0.44, 0.2), favo=4, mass=1.0, hold=(0, -0.15, -0.16))
    out["Guitar"] = item("Guitar", "ギター", "Guitar", 15000, "OBJECT", "SHOULDER_L", "DEFAULT", "IsTowHandThrow",
                         [shape("Body", "Mesh/Sphere", "Wood", (0, -0.22, 0), scale=(0.36, 0.44, 0.1)),
                          shape("Neck", "Mesh/Cube", "Brown", (0, 0.25, 0), scale=(0.05, 0.55, 0.03)),
                          shape("Hole", "Mesh/Cylinder", "Black", (0, -0.15, 0.045), (90, 0, 0), (0.08, 0.01, 0.08))],
                         (0.36, 1.0, 0.1), favo=10, mass=2.0, hold=(-0.1, -0.2, -0.14))
    # Plain objects and presents.
    out["Flower"] = item("Flower", "花束", "Bouquet", 1500, "OBJECT", "ONE_HAND", "DEFAULT", "IsOneHandThrow",
                         [shape("Stems", "Mesh/Cylinder", "Green", (0, -0.08, 0), scale=(0.03, 0.2, 0.03)),
                          shape("Wrap", "Mesh/Cone", "Cream", (0, 0.02, 0), (180, 0, 0), (0.12, 0.18, 0.12)),
                          shape("Bloom", "Mesh/Sphere", "Pink", (0, 0.12, 0), scale=(0.14, 0.08, 0.14)),
                          shape("Bloom2", "Mesh/Sphere", "Red", (0.03, 0.14, 0.02), scale=(0.06, 0.06, 0.06))],
                         (0.14, 0.4, 0.14), favo=20, mass=0.2)
    out["Book"] = item("Book", "教科書", "Textbook", 800, "OBJECT", "ONE_HAND", "DEFAULT", "IsOneHandThrow",
                       [shape("Cover", "Mesh/Cube", "Blue", scale=(0.18, 0.025, 0.25)),
                        shape("Pages", "Mesh/Cube", "Cream", (0.005, 0, 0), scale=(0.175, 0.02, 0.24))],
                       (0.18, 0.03, 0.25), favo=1, mass=0.5)
    out["Smartphone"] = item("Smartphone", "スマホ", "Smartphone", 60000, "OBJECT", "ONE_HAND", "DEFAULT",
                             "IsOneHandThrow",
                             [shape("Case", "Mesh/Cube", "Black", scale=(0.07, 0.14, 0.008)),
                              shape("Screen", "Mesh/Cube", "Sky", (0, 0, 0.0045), scale=(0.062, 0.128, 0.001))],
                             (0.07, 0.14, 0.01), favo=6, mass=0.2)
    out["Chair"] = item("Chair", "椅子", "Chair", 3000, "OBJECT", "TWO_HAND", "ATTACK_B", "IsTowHandThrow",
                        [shape("Seat", "Mesh/Cube", "LightWood", (0, 0.0, 0), scale=(0.4, 0.03, 0.4)),
                         shape("Back", "Mesh/Cube", "LightWood", (0, 0.22, -0.19), scale=(0.4, 0.3, 0.02))]
                        + [shape("Leg%d" % i, "Mesh/Cylinder", "Steel", (x, -0.22, z), scale=(0.025, 0.44, 0.025))
                           for i, (x, z) in enumerate([(-0.18, -0.18), (0.18, -0.18), (-0.18, 0.18), (0.18, 0.18)])],
                        (0.4, 0.8, 0.4), mass=4.0, hold=(0.0, -0.1, 0.25))
    out["Box"] = item("Box", "段ボール", "Cardboard box", 200, "OBJECT", "TWO_HAND", "DEFAULT", "IsTowHandThrow",
                      [shape("Box", "Mesh/Cube", "Tan", scale=(0.4, 0.3, 0.3)),
                       shape("Tape", "Mesh/Cube", "Cream", (0, 0.151, 0), scale=(0.1, 0.002, 0.3))],
                      (0.4, 0.3, 0.3), mass=1.5, hold=(0.0, -0.1, 0.25))
    out["Bucket"] = item("Bucket", "バケツ", "Bucket", 600, "CONSUMABLE", "ONE_HAND", "DEFAULT", "IsOneHandThrow",
                         [shape("Pail", "Mesh/Cylinder", "Blue", scale=(0.26, 0.26, 0.26)),
                          shape("Handle", "Mesh/Cube", "Steel", (0, 0.17, 0), scale=(0.26, 0.01, 0.01))],
                         (0.27, 0.3, 0.27), mass=0.8)
    out["FireExtinguisher"] = item("FireExtinguisher", "消火器", "Fire extinguisher", 5000, "CONSUMABLE", "TWO_HAND",
                                   "ATTACK_G", "IsTowHandThrow",
                                   [shape("Tank", "Mesh/Capsule", "Red", scale=(0.14, 0.22, 0.14)),
                                    shape("Head", "Mesh/Cube", "Black", (0, 0.25, 0), scale=(0.05, 0.06, 0.08))],
                                   (0.15, 0.6, 0.15), mass=4.0)
    return out


# --- vehicles ---------------------------------------------------------------------------------

def vshape(name, mesh, mat, pos=(0, 0, 0), rot=(0, 0, 0), scale=(1, 1, 1), layer=None, comps=None, kids=None):
    c = [{"type": "MeshFilter", "mesh": mesh}, renderer(mesh, "Material/Prop/" + mat)] + (comps or [])
    return obj(name, list(pos), c, kids, True, layer, None, list(rot), list(scale))


def wheel(name, pos, radius, mat="Rubber", width=0.18, layer=None, comps=None):
    tyre = vshape(name + "_Tyre", "Mesh/Cylinder", mat, (0, 0, 0), (0, 0, 90), (radius * 2, width, radius * 2), layer)
    hub = vshape(name + "_Hub", "Mesh/Cylinder", "Chrome", (0, 0, 0), (0, 0, 90),
                 (radius * 1.1, width * 1.05, radius * 1.1), layer)
    wc = {"type": "WheelCollider", "radius": radius, "suspensionDistance": 0.2}
    return obj(name, list(pos), [wc] + (comps or []), [tyre, hub], True, layer)


def car(body_mat, tag=None, police=False, taxi=False, seats=4):
    L = "CarBody"
    kids = [
        vshape("Chassis", "Mesh/Cube", body_mat, (0, 0.55, 0), scale=(1.7, 0.55, 4.1), layer=L),
        vshape("Cabin", "Mesh/Cube", "White" if police else body_mat, (0, 1.05, -0.25), scale=(1.55, 0.5, 2.2),
               layer=L),
        vshape("Windshield", "Mesh/Cube", "Glass", (0, 1.05, 0.87), (-25, 0, 0), (1.45, 0.45, 0.05), layer=L),
        vshape("RearWindow", "Mesh/Cube", "Glass", (0, 1.05, -1.37), (25, 0, 0), (1.45, 0.42, 0.05), layer=L),
        vshape("SideWindows", "Mesh/Cube", "Glass", (0, 1.08, -0.25), scale=(1.57, 0.32, 1.9), layer=L),
        vshape("Bumper_F", "Mesh/Cube", "DarkGrey", (0, 0.38, 2.07), scale=(1.72, 0.18, 0.12), layer=L),
        vshape("Bumper_R", "Mesh/Cube", "DarkGrey", (0, 0.38, -2.07), scale=(1.72, 0.18, 0.12), layer=L),
        vshape("Light_L", "Mesh/Cube", "Light", (-0.6, 0.62, 2.06), scale=(0.3, 0.12, 0.04), layer=L),
        vshape("Light_R", "Mesh/Cube", "Light", (0.6, 0.62, 2.06), scale=(0.3, 0.12, 0.04), layer=L),
        vshape("Tail_L", "Mesh/Cube", "RedLight", (-0.65, 0.62, -2.06), scale=(0.25, 0.1, 0.04), layer=L),
        vshape("Tail_R", "Mesh/Cube", "RedLight", (0.65, 0.62, -2.06), scale=(0.25, 0.1, 0.04), layer=L),
    ]
    if police:
        kids += [vshape("Door_L", "Mesh/Cube", "White", (-0.86, 0.6, -0.2), scale=(0.02, 0.4, 1.6), layer=L),
                 vshape("Door_R", "Mesh/Cube", "White", (0.86, 0.6, -0.2), scale=(0.02, 0.4, 1.6), layer=L),
                 vshape("Siren_R", "Mesh/Cube", "RedLight", (-0.25, 1.36, -0.2), scale=(0.45, 0.12, 0.25), layer=L),
                 vshape("Siren_B", "Mesh/Cube", "RedLight", (0.25, 1.36, -0.2), scale=(0.45, 0.12, 0.25), layer=L)]
    if taxi:
        kids.append(vshape("TaxiSign", "Mesh/Cube", "Light", (0, 1.36, -0.3), scale=(0.5, 0.14, 0.18), layer=L))
    kids += [wheel("Wheel_FL", (-0.78, 0.35, 1.3), 0.34, layer=L), wheel("Wheel_FR", (0.78, 0.35, 1.3), 0.34, layer=L),
             wheel("Wheel_RL", (-0.78, 0.35, -1.3), 0.34, layer=L), wheel("Wheel_RR", (0.78, 0.35, -1.3), 0.34, layer=L)]
    seat_pos = [(-0.4, 0.75, 0.1), (0.4, 0.75, 0.1), (-0.4, 0.75, -0.8), (0.4, 0.75, -0.8)][:seats]
    seat_objs = [obj("DrivingSeat", list(seat_pos[0]), None, None, True, L)]
    seat_objs += [obj("PassengerSeat_%d" % i, list(p), None, None, True, L) for i, p in enumerate(seat_pos[1:])]
    kids[0]["children"] = seat_objs  # the seats hang under the chassis
    kids.append(obj("ExitPoint", [-1.5, 0.1, 0.1], None, None, True, L))
    comps = [{"type": "Rigidbody", "mass": 1200, "drag": 0.05, "angularDrag": 0.5},
             {"type": "BoxCollider", "size": [1.75, 1.1, 4.2], "center": [0, 0.75, 0]}]
    root = obj("Car", None, comps, kids, True, L, tag)
    del root["name"]
    return {"root": root}


def bicycle():
    L = "Object"
    frame = "Blue"
    kids = [
        vshape("Frame_Top", "Mesh/Cylinder", frame, (0, 0.78, 0.05), (80, 0, 0), (0.04, 0.62, 0.04), L),
        vshape("Frame_Down", "Mesh/Cylinder", frame, (0, 0.6, 0.18), (50, 0, 0), (0.045, 0.66, 0.045), L),
        vshape("Frame_Seat", "Mesh/Cylinder", frame, (0, 0.62, -0.22), (-15, 0, 0), (0.04, 0.55, 0.04), L),
        vshape("Fork", "Mesh/Cylinder", "Chrome", (0, 0.58, 0.5), (-15, 0, 0), (0.035, 0.6, 0.035), L),
        vshape("Saddle", "Mesh/Cube", "Black", (0, 0.92, -0.28), scale=(0.14, 0.05, 0.26), layer=L),
        vshape("Handlebar", "Mesh/Cylinder", "Chrome", (0, 0.98, 0.45), (0, 0, 90), (0.03, 0.55, 0.03), L),
        vshape("Basket", "Mesh/Cube", "Chrome", (0, 0.9, 0.65), scale=(0.34, 0.22, 0.26), layer=L),
        obj("handleL", [-0.25, 0.98, 0.45], None, None, True, L), obj("handleR", [0.25, 0.98, 0.45], None, None, True, L),
        obj("crank", [0, 0.32, 0.0], None, [obj("pedalL", [-0.12, 0, 0.0], None, None, True, L),
                                             obj("pedalR", [0.12, 0, 0.0], None, None, True, L)], True, L),
        wheel("taiyaF", (0, 0.34, 0.62), 0.34, width=0.05, layer=L),
        wheel("taiyaR", (0, 0.34, -0.45), 0.34, width=0.05, layer=L),
    ]
    comps = [{"type": "Rigidbody", "mass": 15}, {"type": "BoxCollider", "size": [0.5, 1.0, 1.6], "center": [0, 0.5, 0.08]}]
    root = obj("Bicycle", None, comps, kids, True, L, "RoadBike")
    del root["name"]
    return {"root": root}


def motorbike(colour="Red"):
    L = "Object"
    kids = [
        vshape("Tank", "Mesh/Capsule", colour, (0, 0.82, 0.15), (80, 0, 0), (0.32, 0.3, 0.28), L),
        vshape("Engine", "Mesh/Cube", "DarkGrey", (0, 0.45, 0.05), scale=(0.32, 0.32, 0.5), layer=L),
        vshape("Seat", "Mesh/Cube", "Black", (0, 0.82, -0.35), scale=(0.3, 0.1, 0.6), layer=L),
        vshape("Cowl", "Mesh/Cube", colour, (0, 0.95, 0.62), (-20, 0, 0), (0.36, 0.3, 0.12), L),
        vshape("Fork", "Mesh/Cylinder", "Chrome", (0, 0.65, 0.7), (-25, 0, 0), (0.06, 0.7, 0.06), L),
        vshape("Handlebar", "Mesh/Cylinder", "Chrome", (0, 1.02, 0.55), (0, 0, 90), (0.035, 0.7, 0.035), L),
        vshape("Exhaust", "Mesh/Cylinder", "Chrome", (0.18, 0.38, -0.4), (80, 0, 0), (0.08, 0.6, 0.08), L),
        vshape("HeadLight", "Mesh/Cylinder", "Light", (0, 0.98, 0.7), (90, 0, 0), (0.14, 0.04, 0.14), L),
        obj("handleL", [-0.33, 1.02, 0.55], None, None, True, L), obj("handleR", [0.33, 1.02, 0.55], None, None, True, L),
        obj("footL", [-0.2, 0.35, -0.05], None, None, True, L), obj("footR", [0.2, 0.35, -0.05], None, None, True, L),
        obj("DrivingSeat", [0, 0.88, -0.3], None, None, True, L),
        wheel("Wheel_F", (0, 0.32, 0.85), 0.32, width=0.12, layer=L),
        wheel("Wheel_R", (0, 0.32, -0.7), 0.32, width=0.15, layer=L),
    ]
    comps = [{"type": "Rigidbody", "mass": 180}, {"type": "BoxCollider", "size": [0.6, 1.1, 2.0], "center": [0, 0.55, 0.07]}]
    root = obj("Motorbike", None, comps, kids, True, L, "AutoBike")
    del root["name"]
    return {"root": root}


def horse(coat="Horse"):
    L = "Object"
    legs = []
    for i, (x, z) in enumerate([(-0.22, 0.7), (0.22, 0.7), (-0.22, -0.7), (0.22, -0.7)]):
        legs.append(vshape("Leg_%d" % i, "Mesh/Capsule", coat, (x, 0.5, z), scale=(0.16, 0.5, 0.16), layer=L))
        legs.append(vshape("Hoof_%d" % i, "Mesh/Cylinder", "HorseDark", (x, 0.05, z), scale=(0.17, 0.1, 0.17), layer=L))
    kids = [
        vshape("Body", "Mesh/Capsule", coat, (0, 1.25, 0), (90, 0, 0), (0.7, 0.95, 0.8), L),
        vshape("Neck", "Mesh/Capsule", coat, (0, 1.7, 0.95), (-40, 0, 0), (0.34, 0.5, 0.42), L),
        vshape("Head", "Mesh/Capsule", coat, (0, 2.02, 1.3), (-110, 0, 0), (0.26, 0.32, 0.3), L),
        vshape("Mane", "Mesh/Cube", "Mane", (0, 1.85, 0.85), (-40, 0, 0), (0.08, 0.8, 0.18), L),
        vshape("Tail", "Mesh/Cone", "Mane", (0, 1.1, -1.05), (-150, 0, 0), (0.2, 0.75, 0.2), L),
        vshape("Saddle", "Mesh/Cube", "Leather", (0, 1.62, -0.05), scale=(0.74, 0.1, 0.6), layer=L),
        obj("RidePoint", [0, 1.72, -0.05], None, None, True, L),
        obj("MountTrigger", [0, 1.0, 0], [{"type": "BoxCollider", "isTrigger": True, "size": [2.2, 2.0, 2.8]}], None,
            True, "Trigger"),
    ] + legs
    comps = [{"type": "Rigidbody", "mass": 450, "constraints": 80},
             {"type": "CapsuleCollider", "radius": 0.45, "height": 2.4, "direction": 2, "center": [0, 1.25, 0]}]
    root = obj("Horse", None, comps, kids, True, L)
    del root["name"]
    return {"root": root}


def helicopter():
    L = "Object"
    blades = [vshape("Blade_%d" % i, "Mesh/Cube", "DarkGrey", (0, 0, 0), (0, i * 90, 0), (0.25, 0.03, 8.0), L)
              for i in range(2)]
    kids = [
        vshape("Cabin", "Mesh/Sphere", "Navy", (0, 1.3, 0.4), scale=(2.0, 1.9, 3.4), layer=L),
        vshape("Canopy", "Mesh/Sphere", "Glass", (0, 1.45, 1.35), scale=(1.6, 1.3, 1.6), layer=L),
        vshape("TailBoom", "Mesh/Cylinder", "Navy", (0, 1.55, -3.0), (90, 0, 0), (0.4, 4.0, 0.4), L),
        vshape("TailFin", "Mesh/Cube", "White", (0, 2.1, -4.9), scale=(0.08, 1.0, 0.6), layer=L),
        vshape("Skid_L", "Mesh/Cylinder", "Steel", (-0.85, 0.1, 0.4), (90, 0, 0), (0.08, 3.0, 0.08), L),
        vshape("Skid_R", "Mesh/Cylinder", "Steel", (0.85, 0.1, 0.4), (90, 0, 0), (0.08, 3.0, 0.08), L),
        vshape("Mast", "Mesh/Cylinder", "DarkGrey", (0, 2.35, 0.3), scale=(0.2, 0.4, 0.2), layer=L),
        obj("MainRotor", [0, 2.58, 0.3], None, blades, True, L),
        obj("TailRotor", [0.22, 2.1, -4.9], None,
            [vshape("TailBlade", "Mesh/Cube", "DarkGrey", (0, 0, 0), (0, 0, 0), (0.03, 1.2, 0.12), L)], True, L),
        obj("DrivingSeat", [-0.4, 1.0, 0.9], None, None, True, L),
        obj("PassengerSeat_0", [0.4, 1.0, 0.9], None, None, True, L),
    ]
    comps = [{"type": "Rigidbody", "mass": 1500, "useGravity": False, "isKinematic": True},
             {"type": "BoxCollider", "size": [2.0, 2.4, 5.0], "center": [0, 1.3, -0.5]}]
    root = obj("Helicopter", None, comps, kids, True, L)
    del root["name"]
    return {"root": root}


def vehicles():
    return {
        "Bicycle": bicycle(),
        "Motorbike": motorbike("Red"),
        "MotorbikeBlue": motorbike("Blue"),
        "Car": car("Red"),
        "CarWhite": car("White"),
        "Kei": car("Lime", seats=2),
        "PoliceCar": car("Black", police=True),
        "TrafficCar": car("Blue", tag="AICar"),
        "TrafficTaxi": car("TaxiYellow", tag="AICar", taxi=True),
        "TrafficVan": car("White", tag="AICar"),
        "Horse": horse("Horse"),
        "HorseDark": horse("HorseDark"),
        "Helicopter": helicopter(),
    }


def write(folder, name, doc):
    path = os.path.join(OUT, folder, name + ".json")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=1)
        f.write("\n")


def main():
    for folder in ("Character", "Item", "Vehicle"):
        d = os.path.join(OUT, folder)
        if os.path.isdir(d):
            for dirpath, _, files in os.walk(d):
                for fn in files:
                    if fn.endswith(".json"):
                        os.remove(os.path.join(dirpath, fn))
    for model, t, look in MODELS:
        write("Character", model, CharacterBuilder(model, t, look, True).build())
        write("Character/NPC", model, CharacterBuilder(model, t, look, False).build())
    for name, doc in items().items():
        write("Item", name, doc)
    for name, doc in vehicles().items():
        write("Vehicle", name, doc)
    print("wrote %d models, %d items, %d vehicles" % (len(MODELS), len(items()), len(vehicles())))


if __name__ == "__main__":
    main()
