"""Endpoints of the remote desktop (a mixin of Api; state through state.RESET_HOOKS).

A student's own computer: "/rdp/status", "/rdp/auth", "/rdp/input" with the
user token. A managed device: "/admin/device/rdp/status|auth|input" and the
device's own event stream "/admin/dev-events" with the administrator token.
The agents behind them are the synthetic ones of rdp_agent.py.

Test controls:
  POST /__test/rdp   {"sid": ...} or {"deviceId": ...} and any of
                     agentOnline, authed, accept, winUser, winPwd, reason,
                     verdict ("reply" | "event"), width, height, fps, frames
                     (the cycle of pictures), announce ([w, h] sent as the
                     screen size, 0 allowed; null = the pictures' size),
                     wrap (Base64 in lines of 76), paused (signed in but
                     sending no frames), clearInputs, listed (a device: the
                     name under which it joins the administrator's device
                     list, online and signed in there) -> the target
  GET  /__test/rdp   ?sid= or ?deviceId= -> one target with its inputs
                     (&sends=1: also the frames sent, [frame number in the
                     cycle, wall time in seconds]); without either, every
                     target without inputs
"""

import threading
import time

import state
from api_admin import Device
from control import FEATURE_CONTROLS
from events import DEVICE_PREFIX
from http_util import ApiError, StreamReply
from rdp_agent import (EVENT_VERDICT_DELAY_S, MAX_CYCLE, MAX_FPS, MAX_SIDE, PENDING,
                       RdpAgent)
from routes import route

INPUT_TYPES = ("down", "up", "move")
INPUT_BUTTONS = ("left", "right")
NOT_AUTHED = "未鉴权"
NO_DEVICE = "设备不存在"


def _reset(world):
    old = getattr(world, "rdp", None)
    if old is not None:
        old.stop_all()
    world.rdp = RdpAgent()


state.RESET_HOOKS.append(_reset)


def _int_value(body, key):
    value = body.get(key)
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise ApiError("%s 必须是整数" % key)
    if isinstance(value, float) and not value.is_integer():
        raise ApiError("%s 必须是整数" % key)
    return int(value)


class RdpApi:
    def rdp_agent(self):
        agent = self.world.rdp
        if agent.hub is None:
            agent.hub = self.hub
        return agent

    # -- shared parts --------------------------------------------------------

    def _rdp_sign_in(self, target, req):
        agent = self.rdp_agent()
        win_user, win_pwd = req.field("winUser"), req.field("winPwd")
        if win_user == "" or win_pwd == "":
            return {"ok": False, "reason": "请输入用户名和密码"}
        if target.verdict == "event" and target.agent_online:
            def later():
                ok, reason = agent.sign_in(target, win_user, win_pwd)
                result = {"ok": ok, "reason": reason}
                if target.device_id is not None:
                    result["deviceId"] = target.device_id
                agent.publish(target, "rdp-auth-result", result)
            timer = threading.Timer(EVENT_VERDICT_DELAY_S, later)
            timer.daemon = True
            timer.start()
            return {"ok": False, "pending": True, "reason": PENDING}
        ok, reason = agent.sign_in(target, win_user, win_pwd)
        return {"ok": True} if ok else {"ok": False, "reason": reason}

    def _rdp_input(self, target, req):
        kind, button = req.field("type"), req.field("button")
        if kind not in INPUT_TYPES or button not in INPUT_BUTTONS:
            raise ApiError("无效的输入事件")
        x, y = _int_value(req.body, "x"), _int_value(req.body, "y")
        agent = self.rdp_agent()
        with agent.lock:
            if not (target.agent_online and target.authed):
                raise ApiError(NOT_AUTHED)
            seq = agent.record_input(target, kind, x, y, button)
        agent.ensure_streaming(target)
        return {"ok": True, "seq": seq}

    def _rdp_device(self, device_id):
        if device_id == "":
            raise ApiError("缺少 deviceId", 400)
        return self.rdp_agent().device(device_id)

    # -- the user's own computer ---------------------------------------------

    @route("GET", "/rdp/status")
    def rdp_status(self, req):
        agent = self.rdp_agent()
        return agent.status(agent.user(req.session.sid))

    @route("POST", "/rdp/auth")
    def rdp_auth(self, req):
        return self._rdp_sign_in(self.rdp_agent().user(req.session.sid), req)

    @route("POST", "/rdp/input")
    def rdp_input(self, req):
        return self._rdp_input(self.rdp_agent().user(req.session.sid), req)

    # -- managed devices -----------------------------------------------------

    @route("GET", "/admin/device/rdp/status", auth="admin")
    def device_rdp_status(self, req):
        return self.rdp_agent().status(self._rdp_device(req.arg("deviceId")))

    @route("POST", "/admin/device/rdp/auth", auth="admin")
    def device_rdp_auth(self, req):
        target = self._rdp_device(req.field("deviceId"))
        if target is None:
            return {"ok": False, "reason": NO_DEVICE}
        return self._rdp_sign_in(target, req)

    @route("POST", "/admin/device/rdp/input", auth="admin")
    def device_rdp_input(self, req):
        target = self._rdp_device(req.field("deviceId"))
        if target is None:
            raise ApiError(NO_DEVICE)
        return self._rdp_input(target, req)

    @route("GET", "/admin/dev-events", auth="admin")
    def device_events(self, req):
        device_id = req.arg("deviceId")
        target = self._rdp_device(device_id)
        if target is not None:
            self.rdp_agent().ensure_streaming(target)
        return StreamReply(DEVICE_PREFIX + device_id, req.session.token)


# --------------------------------------------------------------------------
# test controls

def _control_target(app, values, create):
    agent = app.world.rdp
    if agent.hub is None:
        agent.hub = app.hub
    sid, device_id = values.get("sid"), values.get("deviceId")
    if isinstance(sid, str) and sid:
        if app.world.student(sid) is None:
            raise ApiError("unknown sid", 400)
        return agent, agent.user(sid)
    if isinstance(device_id, str) and device_id:
        target = agent.device(device_id, create=create)
        if target is None:
            raise ApiError("unknown deviceId", 400)
        return agent, target
    raise ApiError("sid or deviceId required", 400)


def _check(cond, message):
    if not cond:
        raise ApiError(message, 400)


def control_rdp_set(app, query, body):
    agent, target = _control_target(app, body, create=True)
    restart = False
    with agent.lock:
        for key, attr in (("accept", "accept"), ("wrap", "wrap"), ("paused", "paused")):
            if key in body:
                _check(isinstance(body[key], bool), key + " must be true or false")
                setattr(target, attr, body[key])
        for key, attr in (("winUser", "win_user"), ("winPwd", "win_pwd"), ("reason", "reason")):
            if key in body:
                _check(isinstance(body[key], str), key + " must be text")
                setattr(target, attr, body[key])
        if "verdict" in body:
            _check(body["verdict"] in ("reply", "event"), "verdict must be reply or event")
            target.verdict = body["verdict"]
        for key, attr, lo, hi in (("width", "width", 8, MAX_SIDE), ("height", "height", 8, MAX_SIDE),
                                  ("frames", "cycle", 1, MAX_CYCLE)):
            if key in body:
                value = body[key]
                _check(isinstance(value, int) and not isinstance(value, bool) and lo <= value <= hi,
                       "%s must be a whole number from %d to %d" % (key, lo, hi))
                restart = restart or getattr(target, attr) != value
                setattr(target, attr, value)
        if "fps" in body:
            fps = body["fps"]
            _check(isinstance(fps, (int, float)) and not isinstance(fps, bool)
                   and 0 < fps <= MAX_FPS, "fps must be above 0 and at most %g" % MAX_FPS)
            target.fps = float(fps)
        if "announce" in body:
            size = body["announce"]
            _check(size is None or (isinstance(size, list) and len(size) == 2 and all(
                isinstance(v, int) and not isinstance(v, bool) for v in size)),
                "announce must be null or [width, height]")
            target.screen = tuple(size) if size is not None else None
        if body.get("clearInputs") is True:
            target.inputs.clear()
    for key in ("agentOnline", "authed"):
        if key in body:
            _check(isinstance(body[key], bool), key + " must be true or false")
    if "listed" in body:
        name = body["listed"]
        _check(isinstance(name, str), "listed must be text")
        _check(target.device_id is not None, "listed needs a deviceId")
        with app.world.lock:
            app.world.admin.devices[target.device_id] = Device(
                target.device_id, name, authed=True, agent_online=True,
                online_at=int(time.time() * 1000))
    agent.set_flags(target, online=body.get("agentOnline"), authed=body.get("authed"))
    if restart:
        agent.restart_streaming(target)
    with agent.lock:
        return dict(target.describe(inputs=False), ok=True)


def control_rdp_get(app, query, body):
    agent = app.world.rdp
    if query.get("sid") or query.get("deviceId"):
        agent, target = _control_target(app, query, create=False)
        with agent.lock:
            out = dict(target.describe(), ok=True)
            if query.get("sends"):
                out["sends"] = [[i, t] for i, t in target.sends]
            return out
    with agent.lock:
        return {"ok": True, "targets": [t.describe(inputs=False) for t in agent.targets.values()]}


FEATURE_CONTROLS[("POST", "/__test/rdp")] = control_rdp_set
FEATURE_CONTROLS[("GET", "/__test/rdp")] = control_rdp_get
