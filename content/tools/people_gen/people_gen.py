#!/usr/bin/env python3
"""Seeds the campus population: content/people/people.json, police.json, timetables.json.

The JSON files are the source of truth once written; designers edit them directly
(rename a student, change a club, move a timetable point). Run this only to start
over: it refuses to overwrite existing files unless given --force.

Point names used here follow the campus layout written by content/tools/campus_gen;
content/scenes/points.json lists every point the campus provides.
"""
import json
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.normpath(os.path.join(HERE, "..", ".."))

# ActionMode values used in idle pools and lingering.
IDLE, MOVE, TALK, STAY, TELL, ACTION = 0, 1, 2, 4, 6, 8
MALE, FEMALE = 0, 1
CALM, CHEERFUL, FRATERNITY = 0, 1, 2
STUDENT, TEACHER = 0, 1
ATTACK, ESCAPE = 0, 1
TSUMUGI, SATOMI, TAICHI, SURIYUN, KEN = 0, 1, 2, 3, 4

CLASSES = [
    {"key": "1A", "name": "1年A組", "nameEng": "Class 1-A"},
    {"key": "2A", "name": "2年A組", "nameEng": "Class 2-A"},
    {"key": "3A", "name": "3年A組", "nameEng": "Class 3-A"},
]

CLUBS = [
    {"key": "track", "name": "陸上部", "nameEng": "Track and field", "area": "SubState_Ground"},
    {"key": "soccer", "name": "サッカー部", "nameEng": "Football", "area": "SubState_Ground"},
    {"key": "basketball", "name": "バスケットボール部", "nameEng": "Basketball", "area": "SubState_Gym"},
    {"key": "volleyball", "name": "バレーボール部", "nameEng": "Volleyball", "area": "SubState_Gym"},
    {"key": "swimming", "name": "水泳部", "nameEng": "Swimming", "area": "SubState_Pool"},
    {"key": "gardening", "name": "園芸部", "nameEng": "Gardening", "area": ""},
    {"key": "art", "name": "美術部", "nameEng": "Art", "area": ""},
    {"key": "none", "name": "帰宅部", "nameEng": "Straight home", "area": ""},
]

# (family kanji, family romaji, given kanji, given romaji, sex, class, club)
STUDENTS = [
    # Class 1-A, pid 0-14
    ("高橋", "Takahashi", "葵", "Aoi", FEMALE, "swimming"),
    ("水野", "Mizuno", "蓮", "Ren", MALE, "soccer"),
    ("佐々木", "Sasaki", "陽菜", "Hina", FEMALE, "art"),
    ("森田", "Morita", "大翔", "Hiroto", MALE, "track"),
    ("柴田", "Shibata", "結衣", "Yui", FEMALE, "volleyball"),
    ("岡本", "Okamoto", "湊", "Minato", MALE, "none"),
    ("青木", "Aoki", "美咲", "Misaki", FEMALE, "gardening"),
    ("横山", "Yokoyama", "悠真", "Yuma", MALE, "basketball"),
    ("西村", "Nishimura", "凛", "Rin", FEMALE, "track"),
    ("中川", "Nakagawa", "颯太", "Sota", MALE, "swimming"),
    ("小野寺", "Onodera", "芽依", "Mei", FEMALE, "none"),
    ("松田", "Matsuda", "樹", "Itsuki", MALE, "soccer"),
    ("桜井", "Sakurai", "七海", "Nanami", FEMALE, "basketball"),
    ("原田", "Harada", "拓海", "Takumi", MALE, "art"),
    ("矢野", "Yano", "彩花", "Ayaka", FEMALE, "swimming"),
    # Class 2-A, pid 15-29
    ("増田", "Masuda", "翔太", "Shota", MALE, "track"),
    ("菅原", "Sugawara", "優奈", "Yuna", FEMALE, "none"),
    ("今井", "Imai", "健太", "Kenta", MALE, "basketball"),
    ("関口", "Sekiguchi", "莉子", "Riko", FEMALE, "volleyball"),
    ("野口", "Noguchi", "海斗", "Kaito", MALE, "swimming"),
    ("千葉", "Chiba", "美羽", "Miu", FEMALE, "gardening"),
    ("荒木", "Araki", "隼人", "Hayato", MALE, "soccer"),
    ("宮本", "Miyamoto", "千尋", "Chihiro", FEMALE, "art"),
    ("久保", "Kubo", "直樹", "Naoki", MALE, "none"),
    ("大野", "Ono", "杏", "An", FEMALE, "track"),
    ("杉山", "Sugiyama", "涼介", "Ryosuke", MALE, "volleyball"),
    ("北村", "Kitamura", "楓", "Kaede", FEMALE, "swimming"),
    ("平野", "Hirano", "陸", "Riku", MALE, "track"),
    ("内田", "Uchida", "遥", "Haruka", FEMALE, "basketball"),
    ("安藤", "Ando", "航", "Wataru", MALE, "gardening"),
    # Class 3-A, pid 30-44
    ("小島", "Kojima", "真央", "Mao", FEMALE, "volleyball"),
    ("谷口", "Taniguchi", "瑛太", "Eita", MALE, "soccer"),
    ("大塚", "Otsuka", "心春", "Koharu", FEMALE, "none"),
    ("飯田", "Iida", "悠斗", "Yuto", MALE, "swimming"),
    ("三宅", "Miyake", "琴音", "Kotone", FEMALE, "art"),
    ("星野", "Hoshino", "圭", "Kei", MALE, "basketball"),
    ("川口", "Kawaguchi", "紗希", "Saki", FEMALE, "track"),
    ("高野", "Takano", "亮", "Ryo", MALE, "none"),
    ("永井", "Nagai", "夏美", "Natsumi", FEMALE, "swimming"),
    ("松井", "Matsui", "晴", "Haru", MALE, "track"),
    ("吉川", "Yoshikawa", "朱里", "Akari", FEMALE, "gardening"),
    ("堀", "Hori", "蒼", "Sou", MALE, "volleyball"),
    ("浅野", "Asano", "萌", "Moe", FEMALE, "basketball"),
    ("上野", "Ueno", "大和", "Yamato", MALE, "soccer"),
    ("片山", "Katayama", "さくら", "Sakura", FEMALE, "none"),
]

# (family, romaji, given, romaji, sex, body, role, homeroom)
TEACHERS = [
    ("岡田", "Okada", "誠", "Makoto", MALE, KEN, "maths", "1A"),
    ("藤井", "Fujii", "詩織", "Shiori", FEMALE, SATOMI, "music", "2A"),
    ("長谷川", "Hasegawa", "浩二", "Koji", MALE, KEN, "japanese", "3A"),
    ("坂本", "Sakamoto", "達也", "Tatsuya", MALE, KEN, "pe", ""),
    ("和田", "Wada", "恵", "Megumi", FEMALE, TSUMUGI, "nurse", ""),
    ("工藤", "Kudo", "隆", "Takashi", MALE, KEN, "science", ""),
]

POLICE = [
    ("石原", "Ishihara", "剛", "Tsuyoshi", MALE),
    ("中島", "Nakajima", "修", "Osamu", MALE),
    ("福島", "Fukushima", "明美", "Akemi", FEMALE),
    ("竹田", "Takeda", "勇", "Isamu", MALE),
    ("村田", "Murata", "聡", "Satoshi", MALE),
]

# Lesson rooms per class and period (1-6): "home" = the class's own room.
LESSON_ROOMS = {
    "1A": ["home", "home", "Lab", "home", "Ground", "Music"],
    "2A": ["Music", "home", "home", "Gym", "home", "Lab"],
    "3A": ["home", "Lab", "Gym", "home", "Music", "home"],
}
# Which teacher (pid) stands where in each period: (teacher pid, room, class)
PERIODS = [  # start, end (hour, minute)
    ((8, 50), (9, 40)), ((9, 50), (10, 40)), ((10, 50), (11, 40)),
    ((11, 50), (12, 40)), ((13, 30), (14, 20)), ((14, 30), (15, 20)),
]
BREAKS = [((9, 40), (9, 50)), ((10, 40), (10, 50)), ((11, 40), (11, 50)), ((14, 20), (14, 30))]

HOME_COUNT = 12
CAFE_SEATS = 24


class Seats:
    """Hands out numbered seats of one kind, each to one person: a seat is a stay point that
    holds a single character, and a timetable's last point is taken without asking."""

    def __init__(self):
        self.next = {}

    def take(self, prefix):
        n = self.next.get(prefix, 0)
        self.next[prefix] = n + 1
        return "%s_%02d" % (prefix, n)


LUNCH = Seats()    # 12:40-13:25
CLUB = Seats()     # 15:45-18:00
BATH = Seats()     # 18:00-18:30
EVENING = Seats()  # 19:00-22:00


def seat_point(room, cls, seat):
    if room == "home":
        return "Desk_%s_%02d" % (cls, seat)
    if room == "Lab":
        return "Lab_Seat_%02d" % seat
    if room == "Music":
        return "Music_Seat_%02d" % seat
    if room == "Ground":
        return "Ground_PE_%02d" % seat
    if room == "Gym":
        return "Gym_PE_%02d" % seat
    raise ValueError(room)


def teacher_point(room, cls):
    if room == "home":
        return "TeacherDesk_%s" % cls
    return {"Lab": "Lab_TeacherDesk", "Music": "Music_TeacherDesk", "Ground": "Ground_PE_Teacher",
            "Gym": "Gym_PE_Teacher"}[room]


def rb(target, interval=0.0, action=IDLE):
    return {"target": target, "interval": float(interval), "intervalAction": action}


def route(start, end, points, name):
    return {"name": name, "startMinute": start[0], "startSeconds": start[1], "endMinute": end[0],
            "endSeconds": end[1], "routeBase": points}


def corridor_for(cls, seat):
    base = {"1A": 0, "2A": 4, "3A": 8}[cls]
    return "Corridor_2F_%02d" % (base + seat % 4)


def student_timetable(pid, cls, seat, sex, club, rng):
    desk = seat_point("home", cls, seat)
    home = "Home_%02d" % (pid % HOME_COUNT)
    routes = []
    routes.append(route((7, 40), (8, 30), [
        rb("Street_School_Approach", rng.uniform(10, 30)),
        rb("SchoolGate", rng.uniform(5, 20)),
        rb("Entrance_Hall", rng.uniform(5, 15)),
        rb(desk)], "arrival"))
    routes.append(route((8, 30), (8, 50), [rb(desk)], "homeroom"))
    for i, (ps, pe) in enumerate(PERIODS):
        room = LESSON_ROOMS[cls][i]
        routes.append(route(ps, pe, [rb(seat_point(room, cls, seat))], "lesson%d" % (i + 1)))
        brk = [b for b in BREAKS if b[0] == pe]
        if brk:
            choice = rng.random()
            if choice < 0.45:
                spot = corridor_for(cls, seat + i)
            elif choice < 0.75:
                spot = desk
            else:
                spot = "Toilet_Front_2F_%s" % ("L" if sex == FEMALE else "M")
            routes.append(route(brk[0][0], brk[0][1], [rb(spot)], "break%d" % (i + 1)))
        if i == 3:  # lunch after the fourth period
            where = pid % 3
            if where == 0:
                pts = [rb("Corridor_1F_00", 10), rb("Cafeteria_Entrance", 10), rb(LUNCH.take("Caffe_Seat"))]
            elif where == 1:
                pts = [rb("Entrance_Hall", 10), rb(LUNCH.take("Courtyard_Bench"))]
            else:
                pts = [rb(desk)] if pid % 2 else [rb("Stairs_East_3F", 5), rb(LUNCH.take("Rooftop_Bench"))]
            routes.append(route((12, 40), (13, 25), pts, "lunch"))
            routes.append(route((13, 25), (13, 30), [rb(desk)], "afternoon"))
    routes.append(route((15, 20), (15, 40), [rb(desk)], "homeroom_end"))
    # Clubs
    idx = seat
    if club == "track":
        pts = [rb("Entrance_Hall", 5), rb("Ground_Track_%02d" % (idx % 8))]
    elif club == "soccer":
        pts = [rb("Entrance_Hall", 5), rb("Ground_Field_%02d" % (idx % 8))]
    elif club in ("basketball", "volleyball"):
        pts = [rb("Gym_Entrance", 5), rb("Gym_Court_%02d" % ((idx + (4 if club == "volleyball" else 0)) % 8))]
    elif club == "swimming":
        pts = [rb("ChangingRoom_%s" % ("F" if sex == FEMALE else "M"), 10), rb("Pool_Side_%02d" % (idx % 8))]
    elif club == "gardening":
        pts = [rb("Entrance_Hall", 5), rb("FlowerBed_Point_%02d" % (idx % 6))]
    elif club == "art":
        pts = [rb(CLUB.take("Art_Seat"))]
    else:
        pts = [rb("SchoolGate", 5), rb("Town_Shop_Front", 20), rb(CLUB.take("Park_Bench"))]
    routes.append(route((15, 45), (18, 0), pts, "club"))
    if club in ("track", "soccer", "basketball", "volleyball", "swimming"):
        routes.append(route((18, 0), (18, 30), [rb(BATH.take("Bath_%s" % ("F" if sex == FEMALE else "M")))],
                            "bath"))
        routes.append(route((18, 30), (19, 0), [rb("SchoolGate", 10), rb(home)], "going_home"))
    else:
        routes.append(route((18, 0), (19, 0), [rb("SchoolGate", 10), rb(home)], "going_home"))
    evening = pid % 4
    if evening == 0:
        epts = [rb("Town_Shop_Front", 20), rb(home)]
    elif evening == 1:
        epts = [rb(EVENING.take("Park_Bench"))]
    else:
        epts = [rb(home)]
    routes.append(route((19, 0), (22, 0), epts, "evening"))
    routes.append(route((22, 0), (23, 59), [rb(home)], "night"))
    return routes


def teacher_timetable(pid, idx, role, homeroom, rng):
    staff = "Staff_Desk_%02d" % idx
    home = "Home_%02d" % ((pid + 5) % HOME_COUNT)
    routes = [route((7, 30), (8, 30), [rb("SchoolGate", rng.uniform(5, 15)), rb("Entrance_Hall", 5), rb(staff)],
                    "arrival")]
    if role == "nurse":
        routes.append(route((8, 30), (12, 40), [rb("Infirmary_Desk")], "infirmary_morning"))
        routes.append(route((12, 40), (13, 25), [rb("Cafeteria_Entrance", 10), rb(LUNCH.take("Caffe_Seat"))],
                            "lunch"))
        routes.append(route((13, 25), (18, 0), [rb("Infirmary_Desk")], "infirmary_afternoon"))
    else:
        hr = "TeacherDesk_%s" % homeroom if homeroom else staff
        routes.append(route((8, 30), (8, 50), [rb(hr)], "homeroom"))
        for i, (ps, pe) in enumerate(PERIODS):
            where = staff
            for cls, rooms in LESSON_ROOMS.items():
                room = rooms[i]
                if TEACHING.get((i, cls)) == pid:
                    where = teacher_point(room, cls)
            routes.append(route(ps, pe, [rb(where)], "lesson%d" % (i + 1)))
            if i == 3:
                lunch = [rb("Staff_Desk_%02d" % idx)] if idx % 2 else [rb("Cafeteria_Entrance", 10),
                                                                       rb(LUNCH.take("Caffe_Seat"))]
                routes.append(route((12, 40), (13, 25), lunch, "lunch"))
                routes.append(route((13, 25), (13, 30), [rb(staff)], "afternoon"))
        routes.append(route((15, 20), (15, 40), [rb(hr)], "homeroom_end"))
        if role == "pe":
            routes.append(route((15, 45), (18, 0), [rb("Ground_PE_Teacher", 10), rb("Ground_Coach")], "club"))
        elif role == "science":
            routes.append(route((15, 45), (18, 0), [rb("Pool_Side_07", 10), rb("Pool_Coach")], "club"))
        elif role == "music":
            routes.append(route((15, 45), (18, 0), [rb("Gym_Entrance", 10), rb("Gym_Coach")], "club"))
        else:
            routes.append(route((15, 45), (18, 0), [rb(staff)], "paperwork"))
    routes.append(route((18, 0), (19, 30), [rb(staff)], "staff_room"))
    routes.append(route((19, 30), (22, 0), [rb("SchoolGate", 10), rb("Town_Shop_Front", 20), rb(home)], "going_home"))
    routes.append(route((22, 0), (23, 59), [rb(home)], "night"))
    return routes


# Who teaches each class in each period: (period index, class) -> teacher pid
TEACHING = {}


def plan_teaching():
    # Specialist rooms: Lab -> science (50), Music -> music (46), Ground/Gym -> PE (48).
    special = {"Lab": 50, "Music": 46, "Ground": 48, "Gym": 48}
    homeroom_teachers = [45, 47, 46]
    for i in range(6):
        busy = set()
        for cls, rooms in LESSON_ROOMS.items():
            if rooms[i] != "home":
                TEACHING[(i, cls)] = special[rooms[i]]
                busy.add(special[rooms[i]])
        for cls, rooms in LESSON_ROOMS.items():
            if rooms[i] == "home":
                for t in homeroom_teachers[(i + "123".index(cls[0])) % 3:] + homeroom_teachers:
                    if t not in busy:
                        TEACHING[(i, cls)] = t
                        busy.add(t)
                        break


def sub_routes():
    def step(names):
        return {"subRouteBase": [{"target": n} for n in names]}
    return [
        {"name": "SubState_Pool", "loop": True, "subRouteList": [
            step(["ChangingRoom_F", "ChangingRoom_M"]),
            step(["Pool_Side_%02d" % i for i in range(8)]),
            step(["Pool_Swim_%02d" % i for i in range(6)]),
            step(["Pool_Swim_%02d" % i for i in range(6)]),
            step(["Pool_Bench_%02d" % i for i in range(4)]),
        ]},
        {"name": "SubState_Ground", "loop": True, "subRouteList": [
            step(["Ground_Track_%02d" % i for i in range(8)]),
            step(["Ground_Track_%02d" % i for i in range(8)]),
            step(["Ground_Field_%02d" % i for i in range(8)]),
            step(["Ground_Bench_%02d" % i for i in range(4)]),
        ]},
        {"name": "SubState_Gym", "loop": True, "subRouteList": [
            step(["Gym_Court_%02d" % i for i in range(8)]),
            step(["Gym_Court_%02d" % i for i in range(8)]),
            step(["Gym_Stage"]),
            step(["Gym_Bench_%02d" % i for i in range(4)]),
        ]},
        {"name": "SubState_Caffeteria", "loop": False, "subRouteList": [
            step(["Caffe_Counter_%02d" % i for i in range(3)] + ["Vending_%02d" % i for i in range(3)]),
            step(["Caffe_Seat_%02d" % i for i in range(CAFE_SEATS)]),
            step(["Cafeteria_Entrance"]),
        ]},
    ]


def hair_color(rng, natural=True):
    palette = [(0.12, 0.10, 0.10), (0.22, 0.15, 0.11), (0.35, 0.24, 0.16), (0.16, 0.12, 0.12),
               (0.48, 0.33, 0.20), (0.10, 0.10, 0.14)]
    r, g, b = rng.choice(palette)
    return {"r": r, "g": g, "b": b, "a": 1.0}


def idle_pools(personality):
    if personality == CHEERFUL:
        a = [MOVE, MOVE, TALK, TALK, TALK, TELL, IDLE, IDLE]
    elif personality == FRATERNITY:
        a = [MOVE, TALK, TALK, TELL, IDLE, IDLE, IDLE]
    else:
        a = [MOVE, MOVE, TALK, IDLE, IDLE, IDLE, IDLE, TELL]
    return {"randomAction": a, "randomActionB": [MOVE, TALK, TELL, ACTION, ACTION],
            "randomActionC": [ACTION, TALK, MOVE, MOVE]}


def looks(body, sex, rng, adult=False):
    girl = body in (TSUMUGI, SATOMI)
    d = {
        "hair": rng.randrange(6) if girl else rng.randrange(4),
        "uniform": 0,
        "eye": rng.randrange(4),
        "shoes": 0,
        "skin": rng.randrange(3),
        "skirt": 0 if girl else 99,
        "bottoms": 0 if girl else 1,
        "grasses": rng.choice([0, 1]) if rng.random() < 0.2 or (adult and rng.random() < 0.5) else 99,
        "hairOP": 99,
        "eyeMat": rng.randrange(4),
        "mesh": 0 if girl else 2,
        "panty": rng.randrange(3) if girl else 0,
        "uniform_OP": 99,
        "shoes_OP": 99,
        "hat_OP": 99,
        "mesh_OP": 99,
        "skirtLong": 1,
        "face": 0,
        "option": [],
        "hairColor": hair_color(rng),
    }
    if adult:
        d["mesh"] = 3 if girl else 4  # suits
        d["uniform"] = 0
        d["skirt"] = 1 if girl else 99
    return d


def npc_data(pid, name, name_eng, sex, npc_type, action_type, personality, rng, adult=False):
    return {
        "pid": pid, "name": name, "nameEng": name_eng, "sex": sex,
        "hp": 100.0,
        "money": int(rng.randrange(5, 31) * 100) if not adult else int(rng.randrange(30, 80) * 100),
        "mental": round(rng.uniform(55, 90), 1),
        "stress": round(rng.uniform(0, 25), 1),
        "repute": round(rng.uniform(0, 20), 1) if not adult else round(rng.uniform(20, 50), 1),
        "energy": round(rng.uniform(75, 100), 1),
        "toilet": round(rng.uniform(0, 40), 1),
        "hungry": round(rng.uniform(20, 60), 1),
        "desire": round(rng.uniform(0, 15), 1) if not adult else 0.0,
        "jealousy": round(rng.uniform(0, 10), 1) if not adult else 0.0,
        "npcType": npc_type, "actionType": action_type, "personality": personality,
        "likeData": [],
    }


def main():
    force = "--force" in sys.argv
    out_people = os.path.join(CONTENT, "people", "people.json")
    out_police = os.path.join(CONTENT, "people", "police.json")
    out_tt = os.path.join(CONTENT, "people", "timetables.json")
    if not force and any(os.path.exists(p) for p in (out_people, out_police, out_tt)):
        print("people data exists; pass --force to regenerate (edits will be lost)")
        return 1
    rng = random.Random(20240415)
    plan_teaching()
    persons, timetables = [], []
    for pid, (fam, famr, giv, givr, sex, club) in enumerate(STUDENTS):
        cls = CLASSES[pid // 15]["key"]
        seat = pid % 15
        if sex == FEMALE:
            body = TSUMUGI if rng.random() < 0.55 else SATOMI
        else:
            body = TAICHI if rng.random() < 0.55 else SURIYUN
        personality = [CALM, CHEERFUL, FRATERNITY][rng.randrange(3)]
        fights = club in ("soccer", "track", "basketball") and sex == MALE and rng.random() < 0.5
        tt = "student_%02d" % pid
        timetables.append({"name": tt, "routeList": student_timetable(pid, cls, seat, sex, club, rng)})
        persons.append({
            "npcData": npc_data(pid, "%s %s" % (fam, giv), "%s %s" % (givr, famr), sex, STUDENT,
                                ATTACK if fights else ESCAPE, personality, rng),
            "charaType": body,
            "homeroom": cls, "seat": seat, "club": club,
            "timetable": tt,
            "subRoutes": ["SubState_Pool", "SubState_Ground", "SubState_Gym", "SubState_Caffeteria"],
            "npcManager": looks(body, sex, rng),
            "behaviour": {"targetCollisionRadius": 0.5, "moveRadius": round(rng.uniform(8, 16), 1),
                          "searchRadius": round(rng.uniform(6, 12), 1), "attackDistanceThreshold": 1.0,
                          "freeMode": False, "comeStay": 10.0},
            "npcIdle": idle_pools(personality),
            "shoulderItem": "Item/SchoolBag",
        })
    for i, (fam, famr, giv, givr, sex, body, role, homeroom) in enumerate(TEACHERS):
        pid = 45 + i
        personality = [CALM, FRATERNITY, CALM, CHEERFUL, FRATERNITY, CALM][i]
        tt = "teacher_%02d" % pid
        timetables.append({"name": tt, "routeList": teacher_timetable(pid, i, role, homeroom, rng)})
        persons.append({
            "npcData": npc_data(pid, "%s %s" % (fam, giv), "%s %s" % (givr, famr), sex, TEACHER, ATTACK,
                                personality, rng, adult=True),
            "charaType": body,
            "homeroom": homeroom, "seat": -1, "club": "", "role": role,
            "timetable": tt,
            "subRoutes": ["SubState_Pool", "SubState_Ground", "SubState_Gym", "SubState_Caffeteria"],
            "npcManager": looks(body, sex, rng, adult=True),
            "behaviour": {"targetCollisionRadius": 0.5, "moveRadius": 10.0, "searchRadius": 10.0,
                          "attackDistanceThreshold": 1.0, "freeMode": False, "comeStay": 10.0},
            "npcIdle": {"randomAction": [MOVE, TALK, IDLE, IDLE, IDLE, IDLE], "randomActionB": [MOVE, TALK],
                        "randomActionC": [TALK, MOVE]},
            "shoulderItem": "",
        })
    police = []
    for i, (fam, famr, giv, givr, sex) in enumerate(POLICE):
        police.append({
            "unit": i,
            "name": "%s %s" % (fam, giv), "nameEng": "%s %s" % (givr, famr), "sex": sex,
            "hp": 150.0,
            "charaType": KEN if sex == MALE else SATOMI,
            "layer": "Police",
            "spawnPoint": "PoliceSpawn_%02d" % i,
            "patrol": ["Koban_Front", "Street_School_Approach", "SchoolGate", "Town_Shop_Front"][i % 4:] +
                      ["Koban_Front"],
            "weapon": "EnemyWeaponA",
            "hitBoxes": [
                {"name": "HitBox_Head", "tag": "HitBox", "center": [0, 1.6, 0], "size": [0.3, 0.3, 0.3]},
                {"name": "HitBox_Body", "tag": "HitBox", "center": [0, 1.1, 0], "size": [0.5, 0.7, 0.35]},
                {"name": "HitBox_Legs", "tag": "HitBox", "center": [0, 0.45, 0], "size": [0.45, 0.9, 0.3]},
            ],
        })
    people = {
        "classes": CLASSES,
        "clubs": CLUBS,
        "bodyTypes": ["TSUMUGI", "SATOMI", "TAICHI", "SURIYUN", "KEN"],
        "partCounts": {"hair": 8, "uniform": 4, "eye": 4, "shoes": 2, "skin": 3, "skirt": 2, "bottoms": 2,
                       "grasses": 2, "eyeMat": 4, "mesh": 10, "panty": 3},
        "persons": persons,
    }
    with open(out_people, "w", encoding="utf-8") as f:
        json.dump(people, f, ensure_ascii=False, indent=1)
        f.write("\n")
    with open(out_police, "w", encoding="utf-8") as f:
        json.dump({"police": police}, f, ensure_ascii=False, indent=1)
        f.write("\n")
    with open(out_tt, "w", encoding="utf-8") as f:
        json.dump({"timetables": timetables, "subRoutes": sub_routes()}, f, ensure_ascii=False, indent=1)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
