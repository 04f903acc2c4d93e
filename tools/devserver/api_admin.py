"""Endpoints of the administration feature (a mixin of Api; state through
state.RESET_HOOKS): the lists of the administrator's sections and the record
actions on students, canteen windows, compute machines and devices.

The administration state lives in world.admin (an AdminState), rebuilt with
its demo data at every reset.  Students themselves stay in world.students;
AdminState only adds the fields the roster shows beyond a Student (class
code and sex).

Answer shapes follow what the console reads: text fields are JSON strings
(ports, load, timestamps), flags are JSON booleans, "priority" is a number.
The console reads keys by their first occurrence, so no element carries a
key that also names one of the answer's arrays.

A failed action can be simulated with the force control:
POST /__test/force {"path": "/admin/ban", "body": {"ok": false, "error": "..."}}.
"""

from dataclasses import dataclass, field

import control
import state
from http_util import ApiError
from routes import route
from state import BAN_REASON, DEMO_EPOCH_MS, Student

DEFAULT_COMPUTE_PORT = "1234"

STUDENT_REQUIRED = "学号 / 姓名 / 专业 / 班级 / 性别 为必填项"
CANTEEN_SID_REQUIRED = "窗口编号为必填项"
CANTEEN_SID_RANGE = "窗口编号需为 10–100 的数字"
CANTEEN_NAME_REQUIRED = "窗口名称 / 窗口号至少填一项"
CANTEEN_PASSWORD = "密码长度需为 4–64 位（留空表示免密）"
COMPUTE_SID_REQUIRED = "节点标识（学号/agentKey）为必填项"
COMPUTE_PORT = "端口需为 1–65535 的数字（留空默认 1234）"


# --------------------------------------------------------------------------
# records

@dataclass
class Canteen:
    sid: str                 # window code, 10-100
    window: str = ""         # window number shown at the counter
    label: str = ""
    password: str = ""       # "" = signs in without a password
    disabled: bool = False   # banned
    online: bool = False
    archived: bool = True    # False: a temporary record of a window that signed in unregistered
    online_at: int = 0
    clients: list = field(default_factory=lambda: ["web"])     # while online
    systems: list = field(default_factory=lambda: ["browser"])

    def to_json(self):
        return {"sid": self.sid, "window": self.window, "label": self.label,
                "password": self.password, "disabled": self.disabled,
                "online": self.online, "archived": self.archived}


@dataclass
class Machine:
    id: str
    name: str = ""
    label: str = ""
    host: str = ""
    port: str = ""
    online: bool = False     # heartbeat seen
    disabled: bool = False   # banned / node switched off
    archived: bool = True    # False: known from its heartbeat only
    priority: int = 0
    kind: str = "llama"
    busy: int = 0
    load: str = "0.00"
    models: list = field(default_factory=list)
    online_at: int = 0

    def display(self):
        return self.label or self.name

    def to_json(self):
        return {"id": self.id, "name": self.name, "label": self.label, "host": self.host,
                "port": self.port, "online": self.online, "disabled": self.disabled,
                "archived": self.archived, "priority": self.priority, "kind": self.kind}

    def provider_json(self):
        # "models" last: its elements are plain texts, but nothing after it is read.
        return {"id": self.id, "name": self.display(), "healthy": self.online,
                "host": self.host, "port": self.port, "busy": str(self.busy),
                "load": self.load, "models": list(self.models)}


@dataclass
class Device:
    device_id: str
    name: str = ""
    authed: bool = False      # the agent has a signed-in Windows session
    agent_online: bool = False
    online_at: int = 0

    def roster_json(self, banned):
        return {"deviceId": self.device_id, "name": self.name, "authed": self.authed,
                "banned": banned}

    def server_json(self):
        return {"deviceId": self.device_id, "name": self.name,
                "agentOnline": self.agent_online, "authed": self.authed,
                "onlineAt": str(self.online_at) if self.online_at else ""}


class AdminState:
    def __init__(self):
        self.student_extra = {}          # sid -> {"classCode": ..., "sex": ...}
        self.canteen = {}                # sid -> Canteen
        self.compute = {}                # id -> Machine, in registration order
        self.devices = {}                # deviceId -> Device, in registration order
        self.banned_device_names = set()

    def extra(self, sid):
        return self.student_extra.setdefault(sid, {"classCode": "", "sex": ""})

    def device_banned(self, device):
        return device.name != "" and device.name in self.banned_device_names


# --------------------------------------------------------------------------
# demo data

DEMO_STUDENT_EXTRA = {
    # sid: (classCode, sex); 陈静 was imported without a sex
    "2024001": ("JK2401", "男"),
    "2024002": ("RG2401", "女"),
    "2024003": ("SJ2401", "女"),
    "2024004": ("DX2402", "男"),
    "2024005": ("ZN2401", ""),
    "2024006": ("WG2401", "男"),
}

DEMO_CANTEEN = [
    # sid, window, label, password, disabled, online, archived
    ("12", "1", "一食堂 早餐", "zc1212", False, False, True),
    ("21", "3", "二食堂 麻辣烫", "mlt2024", False, True, True),
    ("22", "5", "二食堂 黄焖鸡米饭", "", False, False, True),
    ("35", "8", "一食堂 清真窗口", "qz3535", True, False, True),
    ("48", "", "", "", False, True, False),      # signed in, never registered
]

DEMO_COMPUTE = [
    # id, name, label, host, port, online, disabled, archived, priority, kind, busy, load, models
    ("gpu-01", "GPU-01", "图书馆 4090 主机", "10.20.1.8", "1234", True, False, True, 10,
     "llama", 1, "0.42", ["qwen3-4b-instruct", "bge-m3"]),
    ("gpu-02", "GPU-02", "实验楼 3060", "10.20.3.15", "8080", False, False, True, 5,
     "llama", 0, "0.00", ["qwen3-1.7b"]),
    ("gpu-03", "GPU-03", "宿舍楼 2080Ti", "10.20.5.3", "1234", False, True, True, 3,
     "llama", 0, "0.00", ["qwen3-1.7b"]),
    ("hb-lab7", "实验室7号机", "", "lab7.campus.local", "", True, False, False, 0,
     "agent", 0, "0.15", ["qwen3-0.6b"]),
    ("hb-old", "旧服务器", "", "10.20.9.2", "1234", True, True, False, -1,
     "llama", 0, "0.00", []),
]

DEMO_DEVICES = [
    # deviceId, name, authed, agentOnline
    ("dev-lib-01", "图书馆检索机", True, True),
    ("dev-lab-07", "实验室7号机", True, True),
    ("dev-cls-305", "教二-305 讲台电脑", False, False),
    ("dev-x9", "来路不明的设备", False, False),
    ("dev-8f3a", "", False, True),
]
DEMO_BANNED_DEVICE_NAMES = {"来路不明的设备"}

# The banned classmate's phone session was still open when the ban came: the
# online list shows it with the ban mark (and a client kind outside the
# known ones).
DEMO_LINGERING = ("2024006", "miniapp", "harmonyos", "赵磊的手机")


def load_admin_demo(world):
    admin = AdminState()
    base = DEMO_EPOCH_MS
    for sid, (code, sex) in DEMO_STUDENT_EXTRA.items():
        admin.student_extra[sid] = {"classCode": code, "sex": sex}
    for i, (sid, window, label, pw, disabled, online, archived) in enumerate(DEMO_CANTEEN):
        admin.canteen[sid] = Canteen(sid, window, label, pw, disabled, online, archived,
                                     base - (i + 1) * 420_000 if online else 0)
    # The busy window is signed in at its counter and on the owner's phone.
    admin.canteen["21"].clients = ["web", "app"]
    admin.canteen["21"].systems = ["browser", "android"]
    for i, row in enumerate(DEMO_COMPUTE):
        (mid, name, label, host, port, online, disabled, archived, priority, kind,
         busy, load, models) = row
        admin.compute[mid] = Machine(mid, name, label, host, port, online, disabled, archived,
                                     priority, kind, busy, load, list(models),
                                     base - (i + 1) * 900_000 if online else 0)
    for i, (dev_id, name, authed, agent) in enumerate(DEMO_DEVICES):
        admin.devices[dev_id] = Device(dev_id, name, authed, agent,
                                       base - (i + 1) * 300_000 if agent else 0)
    admin.banned_device_names = set(DEMO_BANNED_DEVICE_NAMES)
    world.admin = admin
    sid, client, os_name, device = DEMO_LINGERING
    if sid in world.students:
        world.login(sid, client=client, os_name=os_name, device_id="demo-" + sid,
                    device_name=device)


state.RESET_HOOKS.append(load_admin_demo)


# --------------------------------------------------------------------------
# a campus-sized roster on demand

# devserver.py --students N (kept across resets) or the test control
# POST /__test/roster {"students": N} (until the next reset): N generated
# students besides the demo ones, with three-character names (so never one
# of the demo names), sids from 202500001 on, spread over majors, years
# and classes ("计科2401").
MAX_GENERATED_STUDENTS = 100_000
GENERATED_SURNAMES = ("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹"
                      "彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金")
GENERATED_GIVEN = "伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚英华玉萍红鹏飞宇浩欣怡涵轩晨佳诺博文"
GENERATED_MAJORS = [
    # college, major, class prefix, class code prefix
    ("信息工程学院", "计算机科学与技术", "计科", "JK"),
    ("信息工程学院", "软件工程", "软工", "RG"),
    ("信息工程学院", "人工智能", "智能", "ZN"),
    ("信息工程学院", "网络工程", "网工", "WG"),
    ("电子工程学院", "电子信息工程", "电信", "DX"),
    ("数理学院", "数据科学与大数据技术", "数据", "SJ"),
    ("经济管理学院", "会计学", "会计", "KJ"),
    ("外国语学院", "英语", "英语", "YY"),
]


def generated_student(i):
    s, g = len(GENERATED_SURNAMES), len(GENERATED_GIVEN)
    j = (i * 7919) % (s * g * g)  # a prime stride: every i < s·g·g its own name
    name = (GENERATED_SURNAMES[j % s] + GENERATED_GIVEN[(j // s) % g] +
            GENERATED_GIVEN[(j // (s * g)) % g])
    college, major, prefix, code = GENERATED_MAJORS[i % len(GENERATED_MAJORS)]
    digits = "%d%02d" % (21 + (i // 7) % 4, 1 + (i // 3) % 6)
    sid = "2025%05d" % (i + 1)
    return (Student(sid, name, major, prefix + digits, college=college),
            {"classCode": code + digits, "sex": "男" if (i // 5) % 2 == 0 else "女"})


def set_generated_students(world, count):
    """Replaces the generated students of the roster with `count` new ones."""
    s, g = len(GENERATED_SURNAMES), len(GENERATED_GIVEN)
    if not 0 <= count <= min(MAX_GENERATED_STUDENTS, s * g * g):
        raise ApiError("students must be a number from 0 to %d" % MAX_GENERATED_STUDENTS, 400)
    with world.lock:
        admin = world.admin
        for sid in getattr(admin, "generated", ()):
            world.students.pop(sid, None)
            admin.student_extra.pop(sid, None)
        admin.generated = []
        for i in range(count):
            student, extra = generated_student(i)
            world.students[student.sid] = student
            admin.student_extra[student.sid] = extra
            admin.generated.append(student.sid)


def load_generated_roster(world):
    set_generated_students(world, getattr(world, "roster_students", 0))


state.RESET_HOOKS.append(load_generated_roster)


def control_roster(app, query, body):
    count = body.get("students")
    if not isinstance(count, int) or isinstance(count, bool):
        raise ApiError("students must be a number", 400)
    set_generated_students(app.world, count)
    return {"ok": True, "students": len(app.world.students)}


control.FEATURE_CONTROLS[("POST", "/__test/roster")] = control_roster


# --------------------------------------------------------------------------
# validation shared by add and update

def digits_value(text):
    return int(text) if text != "" and text.isascii() and text.isdigit() else None


def check_student(fields):
    if any(fields[k] == "" for k in ("sid", "name", "major", "className", "sex")):
        raise ApiError(STUDENT_REQUIRED)


def check_canteen(fields):
    sid = fields["sid"]
    if sid == "":
        raise ApiError(CANTEEN_SID_REQUIRED)
    number = digits_value(sid)
    if number is None or not 10 <= number <= 100:
        raise ApiError(CANTEEN_SID_RANGE)
    if fields["window"] == "" and fields["label"] == "":
        raise ApiError(CANTEEN_NAME_REQUIRED)
    size = len(fields["password"].encode("utf-8"))
    if fields["password"] != "" and not 4 <= size <= 64:
        raise ApiError(CANTEEN_PASSWORD)


def compute_port(text):
    if text == "":
        return DEFAULT_COMPUTE_PORT
    number = digits_value(text)
    if number is None or not 1 <= number <= 65535:
        raise ApiError(COMPUTE_PORT)
    return text


# --------------------------------------------------------------------------
# endpoints

class AdminApi:
    """Needs self.world, self.hub and announce_online from Api."""

    @property
    def admin(self):
        return self.world.admin

    def fields(self, req, *keys):
        return {k: req.field(k) for k in keys}

    # -- lists -------------------------------------------------------------

    @route("GET", "/admin/devices", auth="admin")
    def admin_devices(self, req):
        with self.world.lock:
            return {"ok": True,
                    "devices": [d.server_json() for d in self.admin.devices.values()]}

    @route("GET", "/lm/providers", auth="admin")
    def lm_providers(self, req):
        """The compute machines the model gateway may use: every machine that
        is switched on and has an address; healthy while its heartbeat lasts."""
        with self.world.lock:
            machines = [m for m in self.admin.compute.values() if not m.disabled and m.host]
            machines.sort(key=lambda m: -m.priority)
            return {"ok": True, "providers": [m.provider_json() for m in machines]}

    @route("GET", "/admin/online", auth="admin")
    def admin_online(self, req):
        with self.world.lock:
            rows = self.online_students()
            for c in self.admin.canteen.values():
                if c.online:
                    rows.append({"sid": c.sid, "name": c.label or c.sid, "major": "食堂窗口",
                                 "agentOnline": False, "onlineAt": str(c.online_at),
                                 "os": list(c.systems), "clients": list(c.clients)})
            for m in self.admin.compute.values():
                if m.online and not m.disabled:
                    rows.append({"sid": m.id, "name": m.display() or m.id, "major": "算力节点",
                                 "agentOnline": True, "onlineAt": str(m.online_at),
                                 "os": ["linux"], "clients": ["agent"]})
            return {"ok": True, "list": rows, "banned": self.banned_accounts()}

    def online_students(self):
        by_sid = {}
        for s in sorted(self.world.sessions.values(), key=lambda s: s.login_at):
            if not s.admin and s.sid in self.world.students:
                by_sid.setdefault(s.sid, []).append(s)
        rows = []
        for sid in sorted(by_sid):
            sessions = by_sid[sid]
            student = self.world.students[sid]
            clients = list(dict.fromkeys(s.client for s in sessions if s.client))
            systems = list(dict.fromkeys(s.os for s in sessions if s.os))
            rows.append({"sid": sid, "name": student.name, "major": student.major,
                         "agentOnline": "agent" in clients,
                         "onlineAt": str(sessions[0].login_at),
                         "os": systems, "clients": clients})
        return rows

    def banned_accounts(self):
        out = [{"sid": st.sid, "name": st.name, "reason": st.ban_reason or BAN_REASON}
               for st in sorted(self.world.students.values(), key=lambda s: s.sid) if st.banned]
        out += [{"sid": c.sid, "name": c.label or c.sid, "reason": BAN_REASON}
                for c in self.admin.canteen.values() if c.disabled]
        out += [{"sid": m.id, "name": m.display() or m.id, "reason": BAN_REASON}
                for m in self.admin.compute.values() if m.disabled and m.archived]
        return out

    @route("GET", "/admin/accounts-all", auth="admin")
    def admin_accounts_all(self, req):
        with self.world.lock:
            online = self.world.online_sids()
            students = []
            for st in sorted(self.world.students.values(), key=lambda s: s.sid):
                extra = self.admin.extra(st.sid)
                students.append({"sid": st.sid, "name": st.name, "college": st.college,
                                 "major": st.major, "className": st.class_name,
                                 "classCode": extra["classCode"], "sex": extra["sex"],
                                 "online": st.sid in online, "banned": st.banned})
            canteen = [c.to_json() for c in
                       sorted(self.admin.canteen.values(), key=lambda c: int(c.sid))]
            return {"ok": True, "students": students, "canteen": canteen,
                    "compute": [m.to_json() for m in self.admin.compute.values()],
                    "devices": [d.roster_json(self.admin.device_banned(d))
                                for d in self.admin.devices.values()]}

    # -- students ----------------------------------------------------------

    STUDENT_FIELDS = ("sid", "name", "college", "major", "className", "classCode", "sex")

    def apply_student(self, student, f):
        student.name, student.college = f["name"], f["college"]
        student.major, student.class_name = f["major"], f["className"]
        self.admin.student_extra[student.sid] = {"classCode": f["classCode"], "sex": f["sex"]}

    @route("POST", "/admin/roster/add", auth="admin")
    def admin_roster_add(self, req):
        f = self.fields(req, *self.STUDENT_FIELDS)
        check_student(f)
        with self.world.lock:
            if f["sid"] in self.world.students:
                raise ApiError("学号已存在")
            student = Student(f["sid"], f["name"], f["major"], f["className"])
            self.apply_student(student, f)
            self.world.students[student.sid] = student
        return {"ok": True}

    @route("POST", "/admin/roster/update", auth="admin")
    def admin_roster_update(self, req):
        f = self.fields(req, *self.STUDENT_FIELDS)
        check_student(f)
        with self.world.lock:
            student = self.world.student(f["sid"])
            if student is None:
                raise ApiError("成员不存在")
            self.apply_student(student, f)
        return {"ok": True}

    @route("POST", "/admin/roster/delete", auth="admin")
    def admin_roster_delete(self, req):
        sid = req.field("sid")
        with self.world.lock:
            student = self.world.students.pop(sid, None)
            if student is None:
                raise ApiError("成员不存在")
            self.admin.student_extra.pop(sid, None)
            had_session = False
            for token, s in list(self.world.sessions.items()):
                if s.sid == sid and not s.admin:
                    del self.world.sessions[token]
                    had_session = True
            if sid in self.world.match_queue:
                self.world.match_queue.remove(sid)
        self.hub.close_user(sid)
        if had_session:
            self.announce_online(student, False)
        return {"ok": True}

    # -- canteen windows ---------------------------------------------------

    CANTEEN_FIELDS = ("sid", "window", "label", "password")

    @route("POST", "/admin/canteen/add", auth="admin")
    def admin_canteen_add(self, req):
        f = self.fields(req, *self.CANTEEN_FIELDS)
        check_canteen(f)
        with self.world.lock:
            window = self.admin.canteen.get(f["sid"])
            if window is not None and window.archived:
                raise ApiError("窗口编号已存在")
            if window is None:
                window = self.admin.canteen[f["sid"]] = Canteen(f["sid"])
            window.window, window.label, window.password = f["window"], f["label"], f["password"]
            window.archived = True
        return {"ok": True}

    def archived_canteen(self, sid):
        window = self.admin.canteen.get(sid)
        if window is None or not window.archived:
            raise ApiError("窗口不存在或未建档")
        return window

    @route("POST", "/admin/canteen/update", auth="admin")
    def admin_canteen_update(self, req):
        f = self.fields(req, *self.CANTEEN_FIELDS)
        check_canteen(f)
        with self.world.lock:
            window = self.archived_canteen(f["sid"])
            window.window, window.label, window.password = f["window"], f["label"], f["password"]
        return {"ok": True}

    @route("POST", "/admin/canteen/delete", auth="admin")
    def admin_canteen_delete(self, req):
        with self.world.lock:
            window = self.archived_canteen(req.field("sid"))
            if window.online:
                # Still signed in: it stays listed as a temporary window.
                window.archived, window.password = False, ""
            else:
                del self.admin.canteen[window.sid]
        return {"ok": True}

    # -- compute machines --------------------------------------------------

    COMPUTE_FIELDS = ("sid", "label", "host", "port")

    def compute_fields(self, req):
        f = self.fields(req, *self.COMPUTE_FIELDS)
        if f["sid"] == "":
            raise ApiError(COMPUTE_SID_REQUIRED)
        f["port"] = compute_port(f["port"])
        return f

    @route("POST", "/admin/compute/add", auth="admin")
    def admin_compute_add(self, req):
        f = self.compute_fields(req)
        with self.world.lock:
            machine = self.admin.compute.get(f["sid"])
            if machine is not None and machine.archived:
                raise ApiError("节点标识已存在")
            if machine is None:
                machine = self.admin.compute[f["sid"]] = Machine(f["sid"], name=f["sid"])
            machine.label, machine.host, machine.port = f["label"], f["host"], f["port"]
            machine.archived = True
        return {"ok": True}

    def archived_machine(self, mid):
        machine = self.admin.compute.get(mid)
        if machine is None or not machine.archived:
            raise ApiError("算力机不存在或未建档")
        return machine

    @route("POST", "/admin/compute/update", auth="admin")
    def admin_compute_update(self, req):
        f = self.compute_fields(req)
        with self.world.lock:
            machine = self.archived_machine(f["sid"])
            machine.label, machine.host, machine.port = f["label"], f["host"], f["port"]
        return {"ok": True}

    @route("POST", "/admin/compute/delete", auth="admin")
    def admin_compute_delete(self, req):
        with self.world.lock:
            machine = self.archived_machine(req.field("sid"))
            if machine.online:
                # Its heartbeat goes on: it stays listed as a temporary machine.
                machine.archived, machine.label = False, ""
            else:
                del self.admin.compute[machine.id]
        return {"ok": True}

    @route("POST", "/admin/compute/promote", auth="admin")
    def admin_compute_promote(self, req):
        sid = req.field("sid")
        with self.world.lock:
            student = self.world.student(sid)
            if student is None:
                raise ApiError("学号不存在")
            if sid in self.admin.compute:
                raise ApiError("该学号已是算力机账号")
            self.admin.compute[sid] = Machine(sid, name=student.name, kind="student")
        return {"ok": True}

    @route("POST", "/admin/compute/node", auth="admin")
    def admin_compute_node(self, req):
        disabled = req.body.get("disabled")
        if not isinstance(disabled, bool):
            raise ApiError("disabled 必须是布尔值")
        with self.world.lock:
            machine = self.admin.compute.get(req.field("id"))
            if machine is None:
                raise ApiError("算力节点不存在")
            machine.disabled = disabled
        return {"ok": True}

    # -- devices -----------------------------------------------------------

    @route("POST", "/admin/device/kick", auth="admin")
    def admin_device_kick(self, req):
        with self.world.lock:
            device = self.admin.devices.get(req.field("deviceId"))
            if device is None:
                raise ApiError("设备不存在")
            device.agent_online, device.authed = False, False
        return {"ok": True}

    # -- bans --------------------------------------------------------------

    def ban_target(self, req):
        """(category, record) named by the body. Without a category (or with
        "student") the sid names a student, else a canteen window, else a
        compute machine: the online list holds all three."""
        category = req.field("category")
        if category == "device":
            name = req.field("name")
            if name == "":
                raise ApiError("设备名称为空")
            return "device", name
        sid = req.field("sid")
        if category in ("", "student"):
            student = self.world.student(sid)
            if student is not None:
                return "student", student
            if category == "student":
                raise ApiError("账号不存在")
            if sid in self.admin.canteen:
                return "canteen", self.admin.canteen[sid]
            if sid in self.admin.compute:
                return "compute", self.admin.compute[sid]
            raise ApiError("账号不存在")
        table = {"canteen": self.admin.canteen, "compute": self.admin.compute}.get(category)
        if table is None:
            raise ApiError("未知的封禁类别：" + category)
        if sid not in table:
            raise ApiError({"canteen": "窗口不存在", "compute": "算力机不存在"}[category])
        return category, table[sid]

    @route("POST", "/admin/ban", auth="admin")
    def admin_ban(self, req):
        reason = req.field("reason") or BAN_REASON
        with self.world.lock:
            category, target = self.ban_target(req)
            if category == "device":
                matching = [d for d in self.admin.devices.values() if d.name == target]
                if not matching:
                    raise ApiError("设备不存在")
                self.admin.banned_device_names.add(target)
                for device in matching:
                    device.agent_online, device.authed = False, False
            elif category == "student":
                target.banned, target.ban_reason = True, reason
                if target.sid in self.world.match_queue:
                    self.world.match_queue.remove(target.sid)
            else:
                target.disabled, target.online = True, False
        if category == "student":
            self.hub.publish(target.sid, "banned", {"sid": target.sid, "reason": reason})
            self.hub.close_user(target.sid)
        return {"ok": True}

    @route("POST", "/admin/unban", auth="admin")
    def admin_unban(self, req):
        with self.world.lock:
            category, target = self.ban_target(req)
            if category == "device":
                self.admin.banned_device_names.discard(target)
            elif category == "student":
                target.banned, target.ban_reason = False, ""
            else:
                target.disabled = False
        return {"ok": True}

