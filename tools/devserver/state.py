"""In-memory model of the campus messaging service, with its demo data.

Everything lives in one World guarded by one re-entrant lock.  The World
knows nothing about HTTP or event streams: it changes state and returns the
records the endpoint handlers turn into answers and events.

Private conversations are keyed by user *names* on the wire (the console
identifies peers by name), so demo names are unique.
"""

import base64
import binascii
import itertools
import secrets
import threading
import time
from dataclasses import dataclass, field

import media

ADMIN_USER = "admin"
ADMIN_PASSWORD = "admin123"
ROBOT_NAME = "AI"
ROBOT_SID = "robot"
BAN_REASON = "账号已被管理员封禁"


def now_ms():
    return int(time.time() * 1000)


# Demo timestamps are relative to the start of the process, so a reset
# brings back exactly the same records.
DEMO_EPOCH_MS = now_ms()


def new_token():
    return secrets.token_hex(16)


# --------------------------------------------------------------------------
# records

@dataclass
class Student:
    sid: str
    name: str
    major: str
    class_name: str
    password: str = ""
    college: str = ""
    banned: bool = False
    ban_reason: str = ""

    def profile(self):
        return {"sid": self.sid, "name": self.name, "major": self.major,
                "className": self.class_name, "college": self.college}

    def accepts(self, secret):
        """Students sign in with their name or their password; an empty
        secret never matches (an empty password means "not set")."""
        return secret != "" and secret in (self.name, self.password)


ROBOT = Student(ROBOT_SID, ROBOT_NAME, "", "", college="")


@dataclass
class Session:
    token: str
    sid: str
    admin: bool = False
    client: str = ""
    os: str = ""
    device_id: str = ""
    device_name: str = ""
    login_at: int = field(default_factory=now_ms)

    def device_json(self, current_token=""):
        return {"token": self.token, "deviceName": self.device_name,
                "client": self.client, "os": self.os,
                "current": self.token == current_token,
                "deviceId": self.device_id, "loginAt": str(self.login_at)}


@dataclass
class Message:
    id: str
    kind: str               # "group", "p2p" or "room"
    sender: Student
    msg_type: str = "text"
    text: str = ""
    ts: int = field(default_factory=now_ms)
    to_sid: str = ""        # p2p only
    to_name: str = ""       # p2p only
    room_id: str = ""       # room only
    image: str = ""
    file: str = ""
    name: str = ""
    size: int = 0
    mime: str = ""
    duration: int = 0

    def to_json(self):
        # The console reads keys by their first occurrence in the text, so
        # the sender object (which has its own "name") comes last, and the
        # "text", "image" and "file" keys come before "msgType", whose values
        # spell the same words.
        out = {"id": self.id, "kind": self.kind}
        if self.kind == "room":
            out["roomId"] = self.room_id
        out.update({
            "text": self.text, "image": self.image, "file": self.file,
            "msgType": self.msg_type, "name": self.name,
            "size": str(self.size), "mime": self.mime,
            "duration": str(self.duration),
            "to": self.to_name, "toSid": self.to_sid,
            "fromName": self.sender.name, "fromSid": self.sender.sid,
            "ts": str(self.ts), "ai": self.sender is ROBOT or self.sender.sid == ROBOT_SID,
            "from": {"sid": self.sender.sid, "name": self.sender.name,
                     "major": self.sender.major, "className": self.sender.class_name},
        })
        return out


@dataclass
class Room:
    id: str
    name: str
    host: str                      # sid of the creator
    members: list                  # sids, creator first
    ai: bool = False
    created_at: int = field(default_factory=now_ms)


@dataclass
class Course:
    id: str
    title: str
    day: int = 0
    period: str = ""
    start: str = ""
    end: str = ""
    place: str = ""
    teacher: str = ""
    muted: bool = False

    def to_json(self):
        return {"id": self.id, "title": self.title, "day": str(self.day),
                "period": self.period, "start": self.start, "end": self.end,
                "place": self.place, "teacher": self.teacher, "muted": self.muted}


@dataclass
class Replay:
    id: str
    name: str
    host: str        # sid
    file: str
    mime: str
    ts: int
    duration: int
    data: bytes


@dataclass
class ExtMessage:
    id: str
    channel: str
    sender: str
    title: str
    text: str
    ts: int
    to: str = ""     # sid, or "" for every student

    def to_json(self):
        return {"id": self.id, "channel": self.channel, "sender": self.sender,
                "title": self.title, "text": self.text, "ts": str(self.ts)}


@dataclass
class Blob:
    """An uploaded data URL (chat attachment or voice clip)."""
    file: str
    kind: str
    name: str
    mime: str
    data: bytes
    owner: str
    duration: int = 0
    ts: int = field(default_factory=now_ms)

    def summary(self):
        return {"file": self.file, "kind": self.kind, "name": self.name,
                "mime": self.mime, "size": len(self.data), "owner": self.owner,
                "duration": self.duration}


class DataUrlError(ValueError):
    pass


def parse_data_url(text):
    """(mime, bytes) of a "data:MIME;base64,PAYLOAD" text."""
    if not isinstance(text, str) or not text.startswith("data:"):
        raise DataUrlError("dataUrl 必须是 data: URL")
    head, sep, payload = text[5:].partition(",")
    if not sep or not head.endswith(";base64"):
        raise DataUrlError("dataUrl 必须是 base64 编码")
    try:
        data = base64.b64decode(payload, validate=True)
    except (binascii.Error, ValueError):
        raise DataUrlError("dataUrl 的 base64 内容无效") from None
    if not data:
        raise DataUrlError("文件内容为空")
    return head[:-len(";base64")] or "application/octet-stream", data


# --------------------------------------------------------------------------
# demo data

DEMO_STUDENTS = [
    # sid, name, major, className, password
    ("2024001", "张伟", "计算机科学与技术", "计科2401", ""),
    ("2024002", "李娜", "软件工程", "软工2401", "lina1234"),
    ("2024003", "王芳", "数据科学与大数据技术", "数据2401", ""),
    ("2024004", "刘洋", "电子信息工程", "电信2402", "liuyang"),
    ("2024005", "陈静", "人工智能", "智能2401", ""),
    ("2024006", "赵磊", "网络工程", "网工2401", "zhaolei"),
]
DEMO_BANNED = {"2024006"}
# Demo classmates that look signed in from a phone or a browser.
DEMO_PRESENCE = [("2024002", "app", "android", "李娜的手机"),
                 ("2024003", "web", "windows", "Chrome")]

COURSE_POOL = {
    "ds": dict(title="数据结构", day=1, period="第1-2节", start="08:00", end="09:35",
               place="教一-101", teacher="王建国"),
    "math": dict(title="高等数学", day=2, period="第3-4节", start="10:00", end="11:35",
                 place="教二-305", teacher="李明"),
    "en": dict(title="大学英语", day=3, period="第5-6节", start="14:00", end="15:35",
               place="外语楼-204", teacher="Smith"),
    "os": dict(title="操作系统", day=4, period="第1-2节", start="08:00", end="09:35",
               place="教一-203", teacher="陈红"),
    "pe": dict(title="体育（篮球）", day=5, period="第7-8节", start="16:00", end="17:35",
               place="东区体育馆", teacher="赵强"),
    "ml": dict(title="机器学习导论", day=3, period="第1-2节", start="08:00", end="09:35",
               place="信息楼-402", teacher="周敏"),
}
DEMO_TIMETABLE = {
    "2024001": ["ds", "math", "en", "pe"],
    "2024002": ["ds", "os", "en"],
    "2024003": ["math", "ml"],
    "2024004": ["math", "pe"],
    "2024005": ["ml", "en"],
    "2024006": ["os"],
}
# Courses "recognised" from uploaded timetable pictures, one per picture.
RECOGNISED_COURSES = [
    dict(title="形势与政策", day=5, period="第9-10节", start="18:30", end="20:05",
         place="教三-105", teacher="孙丽"),
    dict(title="计算机网络", day=2, period="第5-6节", start="14:00", end="15:35",
         place="信息楼-301", teacher="吴刚"),
    dict(title="概率论与数理统计", day=4, period="第3-4节", start="10:00", end="11:35",
         place="教二-210", teacher="郑华"),
]

DEMO_EXT = [
    ("dingtalk", "辅导员 王老师", "班会通知", "本周五晚 19:00 在教三-105 召开班会，请准时参加。"),
    ("chaoxing", "学习通", "作业提醒", "《数据结构》第 5 章作业将于明天 23:59 截止。"),
    ("wechat", "校园服务号", "", "图书馆本周六开放时间调整为 9:00-17:00。"),
    ("sms", "教务处", "选课提醒", "第二轮选课将于下周一 10:00 开始。"),
]

DEMO_REPLAYS = [
    # id, name, host sid, file, mime, duration (s), age (s)
    ("lv1", "数据结构期末串讲", "2024002", "lv1-ds-review.mp4", "video/mp4", 3725, 86400 * 2),
    ("lv2", "篮球赛决赛直播", "2024004", "lv2 篮球赛 决赛.mp4", "video/mp4", 5400, 86400),
    ("lv3", "英语角第三期", "2024001", "lv3-english-corner.webm", "video/webm", 1830, 3600),
]


# Feature modules add their state and demo data here: hook(world) runs at
# every reset, under the world's lock, after the student demo data.
RESET_HOOKS = []


class World:
    """All server state.  Callers take `lock` for multi-step changes; every
    public method takes it itself."""

    def __init__(self):
        self.lock = threading.RLock()
        self.reset()

    # -- construction ------------------------------------------------------

    def reset(self):
        with self.lock:
            self._ids = itertools.count(1)
            self.students = {}
            self.sessions = {}
            self.blocks = set()           # (blocker sid, blocked sid)
            self.unread = {}              # (reader sid, sender sid) -> count
            self.messages = []            # group, p2p and room messages in order
            self.rooms = {}
            self.timetables = {}          # sid -> [Course]
            self.timetable_shots = {}     # sid -> number of pictures received
            self.replays = {}
            self.ext = []
            self.uploads = {}
            self.clips = {}
            self.train_tasks = []
            self.match_queue = []
            self._load_demo()
            for hook in RESET_HOOKS:
                hook(self)

    def next_id(self, prefix):
        return "%s%d" % (prefix, next(self._ids))

    def _load_demo(self):
        for sid, name, major, class_name, password in DEMO_STUDENTS:
            self.students[sid] = Student(sid, name, major, class_name, password,
                                         college="信息工程学院")
        for sid in DEMO_BANNED:
            self.students[sid].banned = True
            self.students[sid].ban_reason = BAN_REASON
        for sid, client, os_name, device in DEMO_PRESENCE:
            self.login(sid, client=client, os_name=os_name,
                       device_id="demo-" + sid, device_name=device)
        for sid, keys in DEMO_TIMETABLE.items():
            self.timetables[sid] = [self._course(COURSE_POOL[k]) for k in keys]
        self._load_demo_chat()
        self._load_demo_rooms()
        base = DEMO_EPOCH_MS
        for i, (channel, sender, title, text) in enumerate(DEMO_EXT):
            self.ext.append(ExtMessage(self.next_id("x"), channel, sender, title, text,
                                       base - (len(DEMO_EXT) - i) * 600_000))
        for rid, name, host, file, mime, duration, age in DEMO_REPLAYS:
            data = (media.tiny_webm(name) if mime == "video/webm"
                    else media.tiny_mp4(name, duration))
            self.replays[rid] = Replay(rid, name, host, file, mime,
                                       base - age * 1000, duration, data)

    def _load_demo_chat(self):
        s = self.students
        t0 = DEMO_EPOCH_MS - 3_600_000
        script = [
            ("group", s["2024002"], None, "大家好，今晚自习室见！"),
            ("group", ROBOT, None, "同学们好，我是 AI 助手，在群里 @AI 就能和我聊天。"),
            ("group", s["2024003"], None, "收到，数据结构作业有人做完了吗？"),
            ("p2p", s["2024002"], s["2024001"], "明天的实验报告你写完了吗？"),
            ("p2p", s["2024001"], s["2024002"], "还差最后一部分，晚上发你。"),
            ("p2p", s["2024003"], s["2024001"], "周末一起去图书馆吗？"),
        ]
        for i, (kind, sender, peer, text) in enumerate(script):
            self.messages.append(Message(
                self.next_id("m"), kind, sender, text=text, ts=t0 + i * 60_000,
                to_sid=peer.sid if peer else "", to_name=peer.name if peer else ""))
        self.unread[("2024001", "2024003")] = 1

    def _load_demo_rooms(self):
        t0 = DEMO_EPOCH_MS - 1_800_000
        rooms = [
            Room(self.next_id("r"), "算法学习小组", "2024001",
                 ["2024001", "2024002", "2024003"], ai=False, created_at=t0),
            Room(self.next_id("r"), "篮球约球群", "2024004",
                 ["2024004", "2024005", "2024001"], ai=True, created_at=t0),
        ]
        for room in rooms:
            self.rooms[room.id] = room
        s = self.students
        script = [(rooms[0], s["2024001"], "今晚八点讨论动态规划。"),
                  (rooms[0], s["2024002"], "好的，我准备两道例题。"),
                  (rooms[1], s["2024004"], "周六下午东区球场，来的扣 1。"),
                  (rooms[1], ROBOT, "天气预报显示周六晴，适合打球。")]
        for i, (room, sender, text) in enumerate(script):
            self.messages.append(Message(self.next_id("m"), "room", sender, text=text,
                                         ts=t0 + (i + 1) * 60_000, room_id=room.id))

    def _course(self, values):
        return Course(self.next_id("c"), **values)

    # -- lookups -----------------------------------------------------------

    def student(self, sid):
        return self.students.get(sid)

    def student_by_name(self, name):
        with self.lock:
            for st in self.students.values():
                if st.name == name:
                    return st
        return None

    def session(self, token):
        with self.lock:
            return self.sessions.get(token) if token else None

    def sessions_of(self, sid):
        with self.lock:
            return sorted((s for s in self.sessions.values() if s.sid == sid and not s.admin),
                          key=lambda s: s.login_at)

    def online_sids(self):
        with self.lock:
            return {s.sid for s in self.sessions.values() if not s.admin}

    # -- sessions ----------------------------------------------------------

    def login(self, sid, client="", os_name="", device_id="", device_name=""):
        with self.lock:
            sess = Session(new_token(), sid, False, client, os_name, device_id, device_name)
            self.sessions[sess.token] = sess
            return sess

    def admin_login(self):
        with self.lock:
            sess = Session(new_token(), ADMIN_USER, True, client="desktop")
            self.sessions[sess.token] = sess
            return sess

    def logout(self, token):
        with self.lock:
            return self.sessions.pop(token, None)

    # -- blocks and unread -------------------------------------------------

    def is_blocked(self, blocker, blocked):
        with self.lock:
            return (blocker, blocked) in self.blocks

    def set_block(self, blocker, blocked, on):
        with self.lock:
            if on:
                self.blocks.add((blocker, blocked))
            else:
                self.blocks.discard((blocker, blocked))

    def mark_read(self, reader, sender):
        with self.lock:
            return self.unread.pop((reader, sender), 0)

    def unread_count(self, reader, sender):
        with self.lock:
            return self.unread.get((reader, sender), 0)

    # -- messages ----------------------------------------------------------

    def add_message(self, msg):
        with self.lock:
            msg.id = msg.id or self.next_id("m")
            self.messages.append(msg)
            if msg.kind == "p2p":
                key = (msg.to_sid, msg.sender.sid)
                self.unread[key] = self.unread.get(key, 0) + 1
            return msg

    def history(self, sid, kind, peer_sid="", room_id=""):
        with self.lock:
            if kind == "group":
                return [m for m in self.messages if m.kind == "group"]
            if kind == "p2p":
                pair = {sid, peer_sid}
                return [m for m in self.messages if m.kind == "p2p"
                        and {m.sender.sid, m.to_sid} == pair]
            if kind == "room":
                mine = {r.id for r in self.rooms.values() if sid in r.members}
                wanted = {room_id} & mine if room_id else mine
                return [m for m in self.messages if m.kind == "room" and m.room_id in wanted]
            return []

    # -- rooms -------------------------------------------------------------

    def rooms_of(self, sid):
        with self.lock:
            return [r for r in self.rooms.values() if sid in r.members]

    def room_json(self, room):
        with self.lock:
            names = [self.students[m].name for m in room.members if m in self.students]
            if room.ai:
                names.append(ROBOT_NAME)
            host = self.students.get(room.host)
            return {"id": room.id, "name": room.name, "host": room.host,
                    "hostName": host.name if host else "", "members": names,
                    "memberSids": list(room.members), "ai": room.ai,
                    "createdAt": str(room.created_at)}

    def create_room(self, host, name, member_sids, ai):
        with self.lock:
            members = [host] + [m for m in dict.fromkeys(member_sids) if m != host]
            room = Room(self.next_id("r"), name, host, members, ai)
            self.rooms[room.id] = room
            return room

    # -- timetable ---------------------------------------------------------

    def courses(self, sid):
        with self.lock:
            return self.timetables.setdefault(sid, [])

    def find_course(self, sid, course_id):
        with self.lock:
            for c in self.courses(sid):
                if c.id == course_id:
                    return c
        return None

    def add_course(self, sid, values):
        with self.lock:
            course = self._course(values)
            self.courses(sid).append(course)
            return course

    def delete_course(self, sid, course_id):
        with self.lock:
            course = self.find_course(sid, course_id)
            if course:
                self.courses(sid).remove(course)
            return course

    def recognise_pictures(self, sid, count, append):
        with self.lock:
            if not append:
                self.timetables[sid] = []
            added = []
            for i in range(count):
                shot = self.timetable_shots.get(sid, 0) + i
                added.append(self.add_course(sid, RECOGNISED_COURSES[shot % len(RECOGNISED_COURSES)]))
            self.timetable_shots[sid] = self.timetable_shots.get(sid, 0) + count
            return added

    def clear_timetable(self, sid):
        with self.lock:
            self.timetables[sid] = []
            self.timetable_shots[sid] = 0

    # -- external messages, replays, uploads -------------------------------

    def ext_for(self, sid):
        with self.lock:
            items = [x for x in self.ext if x.to in ("", sid)]
            return sorted(items, key=lambda x: x.ts, reverse=True)

    def add_ext(self, channel, sender, title, text, to=""):
        with self.lock:
            item = ExtMessage(self.next_id("x"), channel, sender, title, text, now_ms(), to)
            self.ext.append(item)
            return item

    def replay_json(self, replay):
        host = self.students.get(replay.host)
        return {"id": replay.id, "name": replay.name, "host": replay.host,
                "hostName": host.name if host else "", "file": replay.file,
                "mime": replay.mime, "ts": str(replay.ts), "size": str(len(replay.data)),
                "duration": str(replay.duration)}

    def replay_by_file(self, file):
        with self.lock:
            for r in self.replays.values():
                if r.file == file:
                    return r
        return None

    def store_blob(self, table, prefix, kind, name, data_url, owner, duration=0):
        mime, data = parse_data_url(data_url)
        with self.lock:
            ext = ""
            if "." in name:
                ext = "." + "".join(ch for ch in name.rsplit(".", 1)[1] if ch.isalnum())[:8]
            file_id = "%s%s%s" % (self.next_id(prefix), secrets.token_hex(3), ext)
            blob = Blob(file_id, kind, name, mime, data, owner, duration)
            table[file_id] = blob
            return blob

    # -- dump --------------------------------------------------------------

    def dump(self):
        with self.lock:
            name = lambda sid: self.students[sid].name if sid in self.students else sid
            return {
                "students": [dict(st.profile(), password=st.password, banned=st.banned)
                             for st in self.students.values()],
                "sessions": [{"token": s.token, "sid": s.sid, "admin": s.admin,
                              "client": s.client, "os": s.os, "deviceId": s.device_id,
                              "deviceName": s.device_name} for s in self.sessions.values()],
                "online": sorted(self.online_sids()),
                "blocks": [{"by": a, "byName": name(a), "peer": b, "peerName": name(b)}
                           for a, b in sorted(self.blocks)],
                "unread": [{"reader": r, "from": f, "count": n}
                           for (r, f), n in sorted(self.unread.items())],
                "rooms": [self.room_json(r) for r in self.rooms.values()],
                "timetable": {sid: [c.to_json() for c in courses]
                              for sid, courses in self.timetables.items()},
                "timetableShots": dict(self.timetable_shots),
                "uploads": [b.summary() for b in self.uploads.values()],
                "clips": [b.summary() for b in self.clips.values()],
                "trainTasks": list(self.train_tasks),
                "matchQueue": list(self.match_queue),
                "replays": [self.replay_json(r) for r in self.replays.values()],
                "ext": [dict(x.to_json(), to=x.to) for x in self.ext],
                "messages": len(self.messages),
            }
