"""Endpoint handlers of the messaging API (everything under the base path).

Each handler takes a Request whose session is already checked and returns a
JSON-able dict, a Reply or a StreamReply; application failures raise
ApiError, which becomes {"ok":false,"error":...} with status 200.

Tokens: GET carries "token" / "adminToken" in the query, POST as a body
field.  Unknown tokens get 401, banned students 403.
"""

from http_util import ApiError, Reply, StreamReply, json_reply
from state import (ADMIN_PASSWORD, ADMIN_USER, BAN_REASON, ROBOT, ROBOT_NAME,
                   DataUrlError, Message, parse_data_url)

from routes import ROUTES, route
# Feature endpoints live in modules of their own, each a mixin of Api.
from api_admin import AdminApi
from api_model import ModelApi
from api_rdp import RdpApi
from api_update import UpdateApi


EXPIRED = "登录已失效，请重新登录"
ATTACHMENT_TYPES = ("file", "video", "voice", "audio")


class Api(AdminApi, ModelApi, RdpApi, UpdateApi):
    def __init__(self, world, hub):
        self.world = world
        self.hub = hub

    # -- dispatch ----------------------------------------------------------

    def handle(self, req):
        entry = ROUTES.get((req.method, req.endpoint))
        if entry is None:
            if any(path == req.endpoint for _, path in ROUTES):
                raise ApiError("method not allowed", 405)
            raise ApiError("not found: " + req.endpoint, 404)
        auth, name = entry
        if auth != "none":
            req.session = self._authenticate(req, auth)
        result = getattr(self, name)(req)
        if isinstance(result, (Reply, StreamReply)):
            return result
        return json_reply(result)

    def _token(self, req, key):
        if req.method == "GET":
            return req.arg(key)
        value = req.body.get(key, "")
        return value if isinstance(value, str) else ""

    def _authenticate(self, req, auth):
        kinds = {"user": ["token"], "admin": ["adminToken"],
                 "any": ["token", "adminToken"]}[auth]
        for key in kinds:
            session = self.world.session(self._token(req, key))
            if session and session.admin == (key == "adminToken"):
                if not session.admin:
                    student = self.world.student(session.sid)
                    if student is None:
                        break
                    if student.banned:
                        raise ApiError(student.ban_reason or BAN_REASON, 403)
                return session
        raise ApiError(EXPIRED, 401)

    # -- helpers -----------------------------------------------------------

    def me(self, req):
        return self.world.student(req.session.sid)

    def peer_by_name(self, name, missing="用户不存在"):
        student = self.world.student_by_name(name) if name else None
        if student is None:
            raise ApiError(missing)
        return student

    def announce_online(self, student, online):
        self.hub.broadcast("online", {"sid": student.sid, "name": student.name,
                                      "online": online})

    # -- login -------------------------------------------------------------

    @route("POST", "/login", auth="none")
    def login(self, req):
        sid = req.field("sid")
        if sid == "":
            raise ApiError("请填写学号")
        student = self.world.student(sid)
        if student is None:
            raise ApiError("学号不存在")
        if not (student.accepts(req.field("password")) or student.accepts(req.field("name"))):
            raise ApiError("姓名或密码错误")
        if student.banned:
            raise ApiError(student.ban_reason or BAN_REASON, 403)
        session = self.world.login(sid, req.field("client"), req.field("os"),
                                   req.field("deviceId"), req.field("deviceName"))
        self.announce_online(student, True)
        return {"ok": True, "token": session.token, "admin": False,
                "profile": student.profile()}

    @route("POST", "/admin-login", auth="none")
    def admin_login(self, req):
        if req.field("user") != ADMIN_USER or req.field("pass") != ADMIN_PASSWORD:
            raise ApiError("管理员账号或密码错误")
        session = self.world.admin_login()
        return {"ok": True, "adminToken": session.token, "admin": True,
                "profile": {"sid": ADMIN_USER, "name": ADMIN_USER}}

    @route("GET", "/events")
    def events(self, req):
        return StreamReply(req.session.sid, req.session.token)

    # -- account and devices -----------------------------------------------

    @route("GET", "/account/devices")
    def account_devices(self, req):
        sessions = self.world.sessions_of(req.session.sid)
        return {"ok": True, "devices": [s.device_json(req.session.token) for s in sessions]}

    @route("POST", "/account/logout-device")
    def account_logout_device(self, req):
        target = req.field("targetToken")
        with self.world.lock:
            session = self.world.session(target)
            if session is None or session.admin or session.sid != req.session.sid:
                raise ApiError("设备不存在或已下线")
            self.world.logout(target)
            still_online = bool(self.world.sessions_of(req.session.sid))
        self.hub.close_user(req.session.sid, target)
        if not still_online:
            self.announce_online(self.me(req), False)
        return {"ok": True}

    @route("POST", "/account/password")
    def account_password(self, req):
        old, new = req.field("oldPassword"), req.field("newPassword")
        with self.world.lock:
            student = self.me(req)
            if student.password and old != student.password:
                raise ApiError("原密码错误")
            if not student.password and old not in ("", student.name):
                raise ApiError("原密码错误")
            if not 4 <= len(new.encode("utf-8")) <= 64:
                raise ApiError("新密码长度需为 4–64 位")
            student.password = new
        return {"ok": True}

    @route("GET", "/admin/accounts", auth="admin")
    def admin_accounts(self, req):
        with self.world.lock:
            accounts = []
            for st in sorted(self.world.students.values(), key=lambda s: s.sid):
                devices = [{"deviceName": s.device_name, "client": s.client, "os": s.os,
                            "loginAt": str(s.login_at)} for s in self.world.sessions_of(st.sid)]
                accounts.append({"sid": st.sid, "name": st.name, "password": st.password,
                                 "banned": st.banned, "devices": devices})
        return {"ok": True, "accounts": accounts}

    @route("POST", "/admin/account/reset", auth="admin")
    def admin_account_reset(self, req):
        with self.world.lock:
            student = self.world.student(req.field("sid"))
            if student is None:
                raise ApiError("账号不存在")
            student.password = req.field("password")
        return {"ok": True}

    # -- section lists -----------------------------------------------------

    @route("GET", "/online")
    def online(self, req):
        with self.world.lock:
            online = self.world.online_sids()
            rows = [dict(st.profile(), online=True,
                         unread=str(self.world.unread_count(req.session.sid, st.sid)))
                    for st in sorted(self.world.students.values(), key=lambda s: s.sid)
                    if st.sid in online and not st.banned]
        return {"ok": True, "list": rows}

    @route("GET", "/roster")
    def roster(self, req):
        with self.world.lock:
            online = self.world.online_sids()
            rows = [dict(st.profile(), online=st.sid in online)
                    for st in sorted(self.world.students.values(), key=lambda s: s.sid)]
        return {"ok": True, "list": rows}

    @route("GET", "/ext/list")
    def ext_list(self, req):
        return {"ok": True, "list": [x.to_json() for x in self.world.ext_for(req.session.sid)]}

    @route("GET", "/live/list", auth="any")
    def live_list(self, req):
        with self.world.lock:
            replays = sorted(self.world.replays.values(), key=lambda r: r.ts, reverse=True)
            return {"ok": True, "list": [self.world.replay_json(r) for r in replays]}

    @route("GET", "/live/file", auth="any")
    def live_file(self, req):
        replay = self.world.replay_by_file(req.arg("file"))
        if replay is None:
            raise ApiError("回放文件不存在", 404)
        return Reply(200, replay.data, replay.mime,
                     {"Cache-Control": "no-store"})

    @route("POST", "/live/delete", auth="any")
    def live_delete(self, req):
        with self.world.lock:
            replay = self.world.replays.get(req.field("id"))
            if replay is None:
                raise ApiError("回放不存在")
            if not req.session.admin and req.session.sid != replay.host:
                raise ApiError("仅主播本人或管理员可删除")
            del self.world.replays[replay.id]
        return {"ok": True}

    # -- chat --------------------------------------------------------------

    def build_message(self, req, kind):
        """A Message from the text / attachment fields of a send body."""
        msg_type = req.field("msgType") or "text"
        msg = Message("", kind, self.me(req), msg_type=msg_type, text=req.field("text"))
        if msg_type == "text":
            if msg.text == "":
                raise ApiError("消息内容为空")
        elif msg_type == "image":
            msg.image = req.require("image")
            if msg.image not in self.world.uploads:
                raise ApiError("图片不存在，请重新上传")
        elif msg_type in ATTACHMENT_TYPES:
            msg.file = req.require("file")
            blob = self.world.uploads.get(msg.file)
            if blob is None:
                raise ApiError("文件不存在，请重新上传")
            msg.name = req.field("name") or blob.name
            msg.size = req.int_field("size", len(blob.data))
            msg.mime = req.field("mime") or blob.mime
            msg.duration = req.int_field("duration", blob.duration)
        else:
            raise ApiError("不支持的消息类型：" + msg_type)
        return msg

    def robot_says(self, kind, text, room_id=""):
        msg = self.world.add_message(Message("", kind, ROBOT, text=text, room_id=room_id))
        if kind == "room":
            self.hub.publish_many(self.world.rooms[room_id].members, "room", msg.to_json())
        else:
            self.hub.broadcast("message", msg.to_json())

    @route("POST", "/send")
    def send(self, req):
        kind = req.field("kind") or ("p2p" if req.field("to") else "group")
        if kind not in ("group", "p2p"):
            raise ApiError("不支持的会话类型：" + kind)
        msg = self.build_message(req, kind)
        if kind == "group":
            self.world.add_message(msg)
            self.hub.broadcast("message", msg.to_json())
            if "@ai" in msg.text.lower():
                self.robot_says("group", "%s，你好！我是 AI 助手，已收到你的消息。" % msg.sender.name)
            return {"ok": True, "id": msg.id}
        peer = self.peer_by_name(req.field("to"), "对方不存在")
        if peer.sid == msg.sender.sid:
            raise ApiError("不能给自己发私信")
        if self.world.is_blocked(msg.sender.sid, peer.sid):
            raise ApiError("你已拉黑对方，请先解除拉黑")
        if self.world.is_blocked(peer.sid, msg.sender.sid):
            raise ApiError("对方已将你拉黑，消息未送达")
        msg.to_sid, msg.to_name = peer.sid, peer.name
        self.world.add_message(msg)
        self.hub.publish_many([msg.sender.sid, peer.sid], "message", msg.to_json())
        return {"ok": True, "id": msg.id}

    @route("POST", "/room/send")
    def room_send(self, req):
        room = self.member_room(req, req.require("roomId"))
        msg = self.build_message(req, "room")
        msg.room_id = room.id
        self.world.add_message(msg)
        self.hub.publish_many(room.members, "room", msg.to_json())
        if room.ai and msg.msg_type == "text":
            self.robot_says("room", "AI 已收到：" + msg.text, room.id)
        return {"ok": True, "id": msg.id}

    @route("GET", "/history")
    def history(self, req):
        kind = req.arg("kind")
        if kind not in ("group", "p2p", "room"):
            raise ApiError("kind 必须是 group、p2p 或 room", extra={"list": []})
        peer_sid = ""
        if kind == "p2p":
            peer = self.world.student_by_name(req.arg("peer"))
            if peer is None:
                raise ApiError("对方不存在", extra={"list": []})
            peer_sid = peer.sid
        messages = self.world.history(req.session.sid, kind, peer_sid, req.arg("roomId"))
        limit = int(req.arg("limit")) if req.arg("limit").isdigit() else 200
        return {"ok": True, "list": [m.to_json() for m in messages[-limit:]]}

    @route("POST", "/read")
    def read(self, req):
        me = self.me(req)
        peer = self.peer_by_name(req.field("from"))
        count = self.world.mark_read(me.sid, peer.sid)
        self.hub.publish(peer.sid, "read", {"peer": me.name, "peerSid": me.sid,
                                            "count": str(count)})
        return {"ok": True, "count": count}

    def set_block(self, req, on):
        me = self.me(req)
        peer = self.peer_by_name(req.field("peer"))
        if peer.sid == me.sid:
            raise ApiError("不能拉黑自己")
        self.world.set_block(me.sid, peer.sid, on)
        self.hub.publish(me.sid, "block-update", self.block_view(me, peer))
        self.hub.publish(peer.sid, "block-update", self.block_view(peer, me))
        return {"ok": True, "blocked": on}

    def block_view(self, me, peer):
        return {"peer": peer.name, "peerSid": peer.sid,
                "blockedByMe": self.world.is_blocked(me.sid, peer.sid),
                "blockedByPeer": self.world.is_blocked(peer.sid, me.sid)}

    @route("POST", "/block")
    def block(self, req):
        return self.set_block(req, True)

    @route("POST", "/unblock")
    def unblock(self, req):
        return self.set_block(req, False)

    @route("GET", "/block/status")
    def block_status(self, req):
        peer = self.world.student_by_name(req.arg("peer"))
        if peer is None:
            raise ApiError("用户不存在", extra={"blockedByMe": False, "blockedByPeer": False})
        return dict({"ok": True}, **self.block_view(self.me(req), peer))

    # -- attachments and voice training ------------------------------------

    def store(self, req, table, prefix, kind):
        data_url = req.field("dataUrl")
        if data_url == "":
            raise ApiError("缺少字段：dataUrl")
        try:
            return self.world.store_blob(table, prefix, kind, req.field("name"), data_url,
                                         req.session.sid, req.int_field("duration"))
        except DataUrlError as exc:
            raise ApiError(str(exc)) from None

    @route("POST", "/upload")
    def upload(self, req):
        blob = self.store(req, self.world.uploads, "u", req.field("kind") or "file")
        return {"ok": True, "file": blob.file, "kind": blob.kind, "mime": blob.mime,
                "size": str(len(blob.data))}

    @route("POST", "/train/clip")
    def train_clip(self, req):
        blob = self.store(req, self.world.clips, "clip", "audio")
        return {"ok": True, "clip": {"file": blob.file, "name": blob.name, "mime": blob.mime,
                                     "size": str(len(blob.data)),
                                     "duration": str(blob.duration)}}

    @route("POST", "/train/submit")
    def train_submit(self, req):
        framework = req.field("framework")
        if framework.lower() not in ("sovits", "gpt-sovits"):
            raise ApiError("不支持的训练框架：" + framework)
        clips = req.list_field("clips")
        if not clips:
            raise ApiError("请至少提供一个音频片段")
        files = []
        for clip in clips:
            file = clip.get("file") if isinstance(clip, dict) else None
            blob = self.world.clips.get(file) if isinstance(file, str) else None
            if blob is None or blob.owner != req.session.sid:
                raise ApiError("音频片段不存在：%s" % (file or ""))
            files.append(file)
        with self.world.lock:
            task = {"id": self.world.next_id("task"), "sid": req.session.sid,
                    "framework": framework, "note": req.field("note"),
                    "clips": files, "status": "queued"}
            self.world.train_tasks.append(task)
        return {"ok": True, "taskId": task["id"], "status": "queued"}

    # -- random match ------------------------------------------------------

    @route("POST", "/match")
    def match(self, req):
        me = self.me(req)
        with self.world.lock:
            queue = self.world.match_queue
            partner = next((sid for sid in queue if sid != me.sid), None)
            if partner is None:
                if me.sid not in queue:
                    queue.append(me.sid)
                position = queue.index(me.sid) + 1
            else:
                queue.remove(partner)
                if me.sid in queue:
                    queue.remove(me.sid)
                other = self.world.student(partner)
        if partner is None:
            self.hub.publish(me.sid, "waiting", {"position": str(position)})
            return {"ok": True, "waiting": True, "position": position}
        self.hub.publish(me.sid, "matched", {"peer": self.peer_json(other)})
        self.hub.publish(other.sid, "matched", {"peer": self.peer_json(me)})
        return {"ok": True, "matched": self.peer_json(other)}

    @staticmethod
    def peer_json(student):
        return {"sid": student.sid, "name": student.name, "major": student.major,
                "className": student.class_name}

    @route("POST", "/cancel-match")
    def cancel_match(self, req):
        with self.world.lock:
            queue = self.world.match_queue
            was_waiting = req.session.sid in queue
            if was_waiting:
                queue.remove(req.session.sid)
        return {"ok": True, "cancelled": was_waiting}

    # -- rooms -------------------------------------------------------------

    def member_room(self, req, room_id):
        room = self.world.rooms.get(room_id)
        if room is None:
            raise ApiError("房间不存在")
        if req.session.sid not in room.members:
            raise ApiError("你不在该房间")
        return room

    def resolve_members(self, req):
        """(student sids, robot wanted) of the "members" name list."""
        sids, robot = [], False
        for name in req.list_field("members"):
            if not isinstance(name, str):
                raise ApiError("成员必须是姓名文本")
            if name == ROBOT_NAME:
                robot = True
                continue
            sids.append(self.peer_by_name(name, "找不到成员：" + name).sid)
        return sids, robot

    @route("GET", "/room/list")
    def room_list(self, req):
        with self.world.lock:
            rooms = sorted(self.world.rooms_of(req.session.sid), key=lambda r: r.created_at)
            return {"ok": True, "list": [self.world.room_json(r) for r in rooms]}

    @route("POST", "/room/create")
    def room_create(self, req):
        name = req.field("name")
        if name == "":
            raise ApiError("请填写房间名称")
        sids, robot = self.resolve_members(req)
        room = self.world.create_room(req.session.sid, name, sids, robot)
        info = self.world.room_json(room)
        self.hub.publish_many(room.members, "room-created",
                              {"roomId": room.id, "name": room.name,
                               "hostName": info["hostName"], "members": info["members"]})
        return {"ok": True, "roomId": room.id, "room": info}

    @route("POST", "/room/invite")
    def room_invite(self, req):
        sids, robot = self.resolve_members(req)
        with self.world.lock:
            room = self.member_room(req, req.require("roomId"))
            added = [sid for sid in dict.fromkeys(sids) if sid not in room.members]
            room.members.extend(added)
            added_names = [self.world.student(sid).name for sid in added]
            if robot and not room.ai:
                room.ai = True
                added_names.append(ROBOT_NAME)
            info = self.world.room_json(room)
        self.hub.publish_many(room.members, "room-members",
                              {"roomId": room.id, "name": room.name,
                               "members": info["members"], "added": added_names})
        return {"ok": True, "added": added_names}

    @route("POST", "/room/kick")
    def room_kick(self, req):
        with self.world.lock:
            room = self.member_room(req, req.require("roomId"))
            if room.host != req.session.sid:
                raise ApiError("只有房主可以移出成员")
            target = self.peer_by_name(req.field("member"))
            if target.sid == room.host or target.sid not in room.members:
                raise ApiError("不能移出该成员")
            room.members.remove(target.sid)
            info = self.world.room_json(room)
        self.hub.publish(target.sid, "room-kicked", {"roomId": room.id, "roomName": room.name})
        self.hub.publish_many(room.members, "room-members",
                              {"roomId": room.id, "name": room.name,
                               "members": info["members"], "removed": [target.name]})
        return {"ok": True}

    # -- timetable ---------------------------------------------------------

    def course_values(self, req):
        title = req.field("title")
        if title == "":
            raise ApiError("请填写课程名称")
        day = req.int_field("day", 0)
        if not 0 <= day <= 7:
            raise ApiError("星期必须在 1–7 之间")
        values = {k: req.field(k) for k in ("period", "start", "end", "place", "teacher")}
        return dict(values, title=title, day=day)

    def own_course(self, req):
        course = self.world.find_course(req.session.sid, req.require("courseId"))
        if course is None:
            raise ApiError("课程不存在")
        return course

    @route("GET", "/tt/mine")
    def tt_mine(self, req):
        sid = req.session.sid
        with self.world.lock:
            courses = [c.to_json() for c in self.world.courses(sid)]
            shots = self.world.timetable_shots.get(sid, 0)
        return {"ok": True, "timetable": {"sid": sid, "courses": courses, "shots": str(shots)}}

    @route("POST", "/tt/course/add")
    def tt_course_add(self, req):
        course = self.world.add_course(req.session.sid, self.course_values(req))
        return {"ok": True, "course": course.to_json()}

    @route("POST", "/tt/course/update")
    def tt_course_update(self, req):
        with self.world.lock:
            course = self.own_course(req)
            for key, value in self.course_values(req).items():
                setattr(course, key, value)
            return {"ok": True, "course": course.to_json()}

    @route("POST", "/tt/course/delete")
    def tt_course_delete(self, req):
        with self.world.lock:
            self.world.delete_course(req.session.sid, self.own_course(req).id)
        return {"ok": True}

    def set_muted(self, req, muted):
        with self.world.lock:
            course = self.own_course(req)
            course.muted = muted
            return {"ok": True, "course": course.to_json()}

    @route("POST", "/tt/mute")
    def tt_mute(self, req):
        return self.set_muted(req, True)

    @route("POST", "/tt/unmute")
    def tt_unmute(self, req):
        return self.set_muted(req, False)

    @route("POST", "/tt/clear")
    def tt_clear(self, req):
        self.world.clear_timetable(req.session.sid)
        return {"ok": True}

    @route("POST", "/tt/upload")
    def tt_upload(self, req):
        images = req.list_field("images")
        if not images:
            raise ApiError("请至少上传一张课表图片")
        for i, image in enumerate(images, 1):
            try:
                mime, _ = parse_data_url(image)
            except DataUrlError as exc:
                raise ApiError("第 %d 张图片无效：%s" % (i, exc)) from None
            if not mime.startswith("image/"):
                raise ApiError("第 %d 张图片不是图片类型：%s" % (i, mime))
        added = self.world.recognise_pictures(req.session.sid, len(images),
                                              req.bool_field("append", True))
        return {"ok": True, "added": len(added), "courses": [c.to_json() for c in added]}
