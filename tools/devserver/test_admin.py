import json
import unittest

from harness import BASE, ServerCase
from state import DEMO_STUDENTS


def first_key_is_array(raw, key):
    """The console finds an array by the first occurrence of its quoted key."""
    return raw.find('"%s"' % key) == raw.find('"%s":[' % key) != -1


class AdminCase(ServerCase):
    def setUp(self):
        super().setUp()
        self.admin = self.admin_token()

    def get(self, path):
        return self.api("GET", path, admin=self.admin)

    def raw_get(self, path):
        status, _, data = self.raw("GET", "%s%s?adminToken=%s" % (BASE, path, self.admin))
        self.assertEqual(status, 200)
        return data.decode("utf-8")

    def post(self, path, body, ok=True):
        res = self.api("POST", path, body, admin=self.admin)
        self.assertIs(res["ok"], ok, res)
        if not ok:
            self.assertTrue(res["error"])
        return res

    def roster(self):
        res = self.get("/admin/accounts-all")
        return {kind: {r.get("sid", r.get("id", r.get("deviceId"))): r for r in res[kind]}
                for kind in ("students", "canteen", "compute", "devices")}

    def online(self):
        res = self.get("/admin/online")
        return {r["sid"]: r for r in res["list"]}, {b["sid"] for b in res["banned"]}


class ListsTest(AdminCase):
    def test_every_list_needs_the_admin_token(self):
        tok = self.token("2024001")
        for path in ("/admin/devices", "/lm/providers", "/admin/online", "/admin/accounts-all"):
            with self.subTest(path=path):
                self.api("GET", path, token=tok, expect=401)
                self.api("GET", path, admin="bad", expect=401)
        self.api("POST", "/admin/ban", {"sid": "2024001"}, token=tok, expect=401)

    def test_roster_field_types_and_every_kind_of_record(self):
        raw = self.raw_get("/admin/accounts-all")
        for key in ("students", "canteen", "compute", "devices"):
            self.assertTrue(first_key_is_array(raw, key), key)
        r = self.roster()
        self.assertEqual(set(r["students"]), {s[0] for s in DEMO_STUDENTS})
        for st in r["students"].values():
            for key in ("sid", "name", "college", "major", "className", "classCode", "sex"):
                self.assertIsInstance(st[key], str, key)
            self.assertIsInstance(st["online"], bool)
            self.assertIsInstance(st["banned"], bool)
        self.assertEqual(r["students"]["2024001"]["sex"], "男")
        self.assertEqual(r["students"]["2024005"]["sex"], "")      # imported without a sex
        self.assertIs(r["students"]["2024006"]["banned"], True)
        self.assertIs(r["students"]["2024002"]["online"], True)

        canteen = r["canteen"]
        self.assertEqual(list(canteen), sorted(canteen, key=int))
        for c in canteen.values():
            for key in ("sid", "window", "label", "password"):
                self.assertIsInstance(c[key], str)
            for key in ("disabled", "online", "archived"):
                self.assertIsInstance(c[key], bool)
        self.assertEqual(canteen["21"]["label"], "二食堂 麻辣烫")
        self.assertIs(canteen["35"]["disabled"], True)
        temporary = canteen["48"]
        self.assertEqual((temporary["label"], temporary["window"], temporary["archived"]),
                         ("", "", False))

        compute = r["compute"]
        for m in compute.values():
            self.assertIsInstance(m["priority"], int)
            self.assertIsInstance(m["port"], str)
        self.assertEqual(compute["hb-lab7"]["port"], "")           # host without a port
        self.assertIs(compute["hb-lab7"]["archived"], False)
        self.assertEqual((compute["hb-old"]["disabled"], compute["hb-old"]["archived"]),
                         (True, False))                           # switched-off node
        self.assertEqual((compute["gpu-03"]["disabled"], compute["gpu-03"]["archived"]),
                         (True, True))                            # banned machine

        devices = r["devices"]
        self.assertIs(devices["dev-x9"]["banned"], True)
        self.assertEqual(devices["dev-8f3a"]["name"], "")
        self.assertIs(devices["dev-lib-01"]["authed"], True)

    def test_servers_lists(self):
        raw = self.raw_get("/admin/devices")
        self.assertTrue(first_key_is_array(raw, "devices"))
        devices = {d["deviceId"]: d for d in json.loads(raw)["devices"]}
        self.assertRegex(devices["dev-lib-01"]["onlineAt"], r"^\d+$")
        self.assertIs(devices["dev-lib-01"]["agentOnline"], True)
        self.assertEqual(devices["dev-cls-305"]["onlineAt"], "")

        providers = {p["id"]: p for p in self.get("/lm/providers")["providers"]}
        self.assertEqual(set(providers), {"gpu-01", "gpu-02", "hb-lab7"})  # switched on, with a host
        p = providers["gpu-01"]
        self.assertEqual((p["name"], p["host"], p["port"]), ("图书馆 4090 主机", "10.20.1.8", "1234"))
        self.assertIs(p["healthy"], True)
        self.assertIs(providers["gpu-02"]["healthy"], False)
        self.assertIsInstance(p["busy"], str)
        self.assertIsInstance(p["load"], str)
        self.assertEqual(p["models"], ["qwen3-4b-instruct", "bge-m3"])

    def test_online_list_and_banned_set(self):
        raw = self.raw_get("/admin/online")
        self.assertTrue(first_key_is_array(raw, "list"))
        self.assertTrue(first_key_is_array(raw, "banned"))
        rows, banned = self.online()
        self.assertEqual(rows["2024002"]["clients"], ["app"])
        self.assertEqual(rows["2024002"]["os"], ["android"])
        self.assertRegex(rows["2024002"]["onlineAt"], r"^\d+$")
        # A banned account still listed, with a client kind outside the known ones.
        self.assertIn("2024006", rows)
        self.assertIn("2024006", banned)
        self.assertEqual(rows["2024006"]["clients"], ["miniapp"])
        # A banned account that is not online.
        self.assertIn("35", banned)
        self.assertNotIn("35", rows)
        # Canteen windows and compute machines that are signed in.
        self.assertEqual(rows["21"]["name"], "二食堂 麻辣烫")
        self.assertEqual((rows["21"]["clients"], rows["21"]["os"]),
                         (["web", "app"], ["browser", "android"]))
        self.assertIs(rows["gpu-01"]["agentOnline"], True)
        self.assertNotIn("hb-old", rows)                           # switched off

    def test_online_follows_logins(self):
        tok = self.control("POST", "token", {"sid": "2024004", "client": "desktop",
                                             "os": "windows"})["token"]
        self.control("POST", "token", {"sid": "2024004", "client": "agent", "os": "windows"})
        row = self.online()[0]["2024004"]
        self.assertEqual((row["clients"], row["os"], row["agentOnline"]),
                         (["desktop", "agent"], ["windows"], True))
        self.api("POST", "/account/logout-device", {"targetToken": tok}, token=tok)
        self.assertEqual(self.online()[0]["2024004"]["clients"], ["agent"])

    def test_replays_for_the_administrator(self):
        replays = self.get("/live/list")["list"]
        self.assertTrue(replays)
        self.post("/live/delete", {"id": replays[0]["id"]})
        self.assertNotIn(replays[0]["id"], [r["id"] for r in self.get("/live/list")["list"]])


class StudentActionsTest(AdminCase):
    BODY = {"sid": "2024101", "name": "孙悦", "college": "信息工程学院", "major": "物联网工程",
            "className": "物联2401", "classCode": "WL2401", "sex": "女"}

    def test_add_update_delete(self):
        self.post("/admin/roster/add", self.BODY)
        self.assertEqual({k: self.roster()["students"]["2024101"][k] for k in self.BODY},
                         self.BODY)
        self.post("/admin/roster/add", self.BODY, ok=False)        # sid taken
        self.post("/admin/roster/update", dict(self.BODY, name='孙"悦', sex="男", classCode=""))
        st = self.roster()["students"]["2024101"]
        self.assertEqual((st["name"], st["sex"], st["classCode"]), ('孙"悦', "男", ""))
        self.post("/admin/roster/delete", {"sid": "2024101"})
        self.assertNotIn("2024101", self.roster()["students"])
        self.post("/admin/roster/delete", {"sid": "2024101"}, ok=False)
        self.post("/admin/roster/update", self.BODY, ok=False)

    def test_required_fields(self):
        for key in ("sid", "name", "major", "className", "sex"):
            with self.subTest(key=key):
                res = self.post("/admin/roster/add", dict(self.BODY, **{key: ""}), ok=False)
                self.assertEqual(res["error"], "学号 / 姓名 / 专业 / 班级 / 性别 为必填项")
        self.post("/admin/roster/add", dict(self.BODY, college="", classCode=""))

    def test_deleting_a_signed_in_student_ends_the_session(self):
        tok = self.token("2024001")
        reader = self.stream(tok)
        self.post("/admin/roster/delete", {"sid": "2024001"})
        self.assertTrue(reader.closed.wait(3))
        self.api("GET", "/online", token=tok, expect=401)
        self.assertNotIn("2024001", self.online()[0])

    def test_ban_and_unban_keep_the_event_and_show_in_the_lists(self):
        tok = self.token("2024003")
        reader = self.stream(tok)
        self.post("/admin/ban", {"sid": "2024003"})
        self.assertEqual(reader.next_json("banned")["sid"], "2024003")
        self.assertTrue(reader.closed.wait(3))
        self.assertIs(self.roster()["students"]["2024003"]["banned"], True)
        self.assertIn("2024003", self.online()[1])
        self.post("/admin/unban", {"category": "student", "sid": "2024003"})
        self.assertIs(self.roster()["students"]["2024003"]["banned"], False)
        self.assertNotIn("2024003", self.online()[1])
        self.post("/admin/ban", {"sid": "nobody"}, ok=False)

    def test_promote_to_compute(self):
        self.post("/admin/compute/promote", {"sid": "2024004"})
        machine = self.roster()["compute"]["2024004"]
        self.assertEqual((machine["name"], machine["archived"], machine["kind"]),
                         ("刘洋", True, "student"))
        self.assertIn("2024004", self.roster()["students"])         # still a student
        self.post("/admin/compute/promote", {"sid": "2024004"}, ok=False)
        self.post("/admin/compute/promote", {"sid": "nobody"}, ok=False)


class CanteenActionsTest(AdminCase):
    def test_add_update_delete(self):
        body = {"sid": "66", "window": "", "label": "三食堂 兰州拉面", "password": ""}
        self.post("/admin/canteen/add", body)
        c = self.roster()["canteen"]["66"]
        self.assertEqual((c["label"], c["archived"], c["online"]), ("三食堂 兰州拉面", True, False))
        self.post("/admin/canteen/add", body, ok=False)
        self.post("/admin/canteen/update", dict(body, window="7", password="lm6666"))
        c = self.roster()["canteen"]["66"]
        self.assertEqual((c["window"], c["password"]), ("7", "lm6666"))
        self.post("/admin/canteen/delete", {"sid": "66"})
        self.assertNotIn("66", self.roster()["canteen"])
        self.post("/admin/canteen/update", body, ok=False)

    def test_a_temporary_window_is_archived_and_unarchived(self):
        self.post("/admin/canteen/update", {"sid": "48", "window": "9", "label": "",
                                            "password": ""}, ok=False)
        self.post("/admin/canteen/add", {"sid": "48", "window": "9", "label": "三食堂 饺子",
                                         "password": "jz4848"})
        c = self.roster()["canteen"]["48"]
        self.assertEqual((c["archived"], c["online"], c["label"]), (True, True, "三食堂 饺子"))
        self.post("/admin/canteen/delete", {"sid": "48"})           # still signed in
        c = self.roster()["canteen"]["48"]
        self.assertEqual((c["archived"], c["password"]), (False, ""))

    def test_validation(self):
        cases = [("9", "1", "", "", "窗口编号需为 10–100 的数字"),
                 ("101", "1", "", "", "窗口编号需为 10–100 的数字"),
                 ("1a", "1", "", "", "窗口编号需为 10–100 的数字"),
                 ("", "1", "", "", "窗口编号为必填项"),
                 ("70", "", "", "", "窗口名称 / 窗口号至少填一项"),
                 ("70", "1", "", "abc", "密码长度需为 4–64 位（留空表示免密）"),
                 ("70", "1", "", "麻" * 22, "密码长度需为 4–64 位（留空表示免密）"),
                 ("010", "1", "", "a" * 64, None)]
        for sid, window, label, password, error in cases:
            with self.subTest(sid=sid, password=password):
                res = self.post("/admin/canteen/add", {"sid": sid, "window": window,
                                                       "label": label, "password": password},
                                ok=error is None)
                if error:
                    self.assertEqual(res["error"], error)

    def test_ban_by_category_or_from_the_online_list(self):
        self.post("/admin/ban", {"category": "canteen", "sid": "21"})
        c = self.roster()["canteen"]["21"]
        self.assertEqual((c["disabled"], c["online"]), (True, False))     # kicked
        rows, banned = self.online()
        self.assertIn("21", banned)
        self.assertNotIn("21", rows)
        self.post("/admin/unban", {"category": "canteen", "sid": "21"})
        self.assertIs(self.roster()["canteen"]["21"]["disabled"], False)
        # The online list bans by sid alone.
        self.post("/admin/ban", {"sid": "48"})
        self.assertIs(self.roster()["canteen"]["48"]["disabled"], True)
        self.post("/admin/unban", {"sid": "48"})
        self.assertIs(self.roster()["canteen"]["48"]["disabled"], False)
        self.post("/admin/ban", {"category": "canteen", "sid": "99"}, ok=False)
        self.post("/admin/ban", {"category": "shop", "sid": "21"}, ok=False)


class ComputeActionsTest(AdminCase):
    def test_add_update_delete(self):
        self.post("/admin/compute/add", {"sid": "gpu-09", "label": "新机房", "host": "10.20.7.1",
                                         "port": ""})
        m = self.roster()["compute"]["gpu-09"]
        self.assertEqual((m["label"], m["port"], m["archived"]), ("新机房", "1234", True))
        self.post("/admin/compute/add", {"sid": "gpu-09", "label": "", "host": "", "port": ""},
                  ok=False)
        self.post("/admin/compute/update", {"sid": "gpu-09", "label": "新机房 A100",
                                            "host": "10.20.7.2", "port": "8081"})
        m = self.roster()["compute"]["gpu-09"]
        self.assertEqual((m["label"], m["host"], m["port"]), ("新机房 A100", "10.20.7.2", "8081"))
        self.post("/admin/compute/delete", {"sid": "gpu-09"})
        self.assertNotIn("gpu-09", self.roster()["compute"])
        # An online machine keeps beating: it stays as a temporary record.
        self.post("/admin/compute/delete", {"sid": "gpu-01"})
        self.assertIs(self.roster()["compute"]["gpu-01"]["archived"], False)
        self.post("/admin/compute/delete", {"sid": "gpu-01"}, ok=False)

    def test_validation(self):
        for port in ("0", "65536", "12a", "-1"):
            with self.subTest(port=port):
                res = self.post("/admin/compute/add", {"sid": "x1", "label": "", "host": "h",
                                                       "port": port}, ok=False)
                self.assertEqual(res["error"], "端口需为 1–65535 的数字（留空默认 1234）")
        res = self.post("/admin/compute/add", {"sid": "", "label": "", "host": "", "port": ""},
                        ok=False)
        self.assertEqual(res["error"], "节点标识（学号/agentKey）为必填项")
        self.post("/admin/compute/add", {"sid": "x1", "label": "", "host": "h", "port": "65535"})

    def test_node_state_and_the_provider_list(self):
        providers = lambda: {p["id"] for p in self.get("/lm/providers")["providers"]}
        self.post("/admin/compute/node", {"id": "hb-lab7", "disabled": True})
        self.assertIs(self.roster()["compute"]["hb-lab7"]["disabled"], True)
        self.assertNotIn("hb-lab7", providers())
        self.post("/admin/compute/node", {"id": "hb-old", "disabled": False})
        self.assertIn("hb-old", providers())
        self.post("/admin/compute/node", {"id": "hb-old", "disabled": "false"}, ok=False)
        self.post("/admin/compute/node", {"id": "nothing", "disabled": True}, ok=False)
        # With every machine switched off the provider list is empty.
        for mid in list(self.roster()["compute"]):
            self.post("/admin/compute/node", {"id": mid, "disabled": True})
        self.assertEqual(self.get("/lm/providers")["providers"], [])

    def test_ban_and_unban(self):
        self.post("/admin/ban", {"category": "compute", "sid": "gpu-01"})
        m = self.roster()["compute"]["gpu-01"]
        self.assertEqual((m["disabled"], m["online"]), (True, False))
        self.assertIn("gpu-01", self.online()[1])
        self.post("/admin/unban", {"category": "compute", "sid": "gpu-01"})
        self.assertIs(self.roster()["compute"]["gpu-01"]["disabled"], False)


class DeviceActionsTest(AdminCase):
    def test_kick(self):
        self.post("/admin/device/kick", {"deviceId": "dev-lib-01"})
        devices = {d["deviceId"]: d for d in self.get("/admin/devices")["devices"]}
        self.assertIs(devices["dev-lib-01"]["agentOnline"], False)
        self.post("/admin/device/kick", {"deviceId": "nothing"}, ok=False)

    def test_ban_and_unban_by_name(self):
        self.post("/admin/ban", {"category": "device", "name": "实验室7号机"})
        d = self.roster()["devices"]["dev-lab-07"]
        self.assertIs(d["banned"], True)
        self.post("/admin/unban", {"category": "device", "name": "实验室7号机"})
        self.assertIs(self.roster()["devices"]["dev-lab-07"]["banned"], False)
        self.post("/admin/unban", {"category": "device", "name": "来路不明的设备"})
        self.assertIs(self.roster()["devices"]["dev-x9"]["banned"], False)
        self.post("/admin/ban", {"category": "device", "name": ""}, ok=False)
        self.post("/admin/ban", {"category": "device", "name": "无此设备"}, ok=False)


class ForcedErrorTest(AdminCase):
    def test_an_action_can_answer_with_an_error_text(self):
        self.control("POST", "force", {"path": "/admin/ban",
                                       "body": {"ok": False, "error": "服务器维护中"}})
        res = self.post("/admin/ban", {"sid": "2024001"}, ok=False)
        self.assertEqual(res["error"], "服务器维护中")
        self.assertIs(self.roster()["students"]["2024001"]["banned"], False)
        self.post("/admin/ban", {"sid": "2024001"})                 # only once
        self.assertIs(self.roster()["students"]["2024001"]["banned"], True)

    def test_reset_restores_the_demo(self):
        self.post("/admin/roster/delete", {"sid": "2024002"})
        self.post("/admin/canteen/delete", {"sid": "12"})
        self.control("POST", "reset")
        self.admin = self.admin_token()
        r = self.roster()
        self.assertIn("2024002", r["students"])
        self.assertIn("12", r["canteen"])


class LargeRosterTest(AdminCase):
    def test_twenty_thousand_students_on_demand_until_the_next_reset(self):
        res = self.control("POST", "roster", {"students": 20000})
        self.assertEqual(res["students"], 20000 + len(DEMO_STUDENTS))
        roster = self.roster()["students"]
        self.assertEqual(len(roster), 20000 + len(DEMO_STUDENTS))
        for sid, *_ in DEMO_STUDENTS:
            self.assertIn(sid, roster)  # the demo students stay
        made = [r for sid, r in roster.items() if sid.startswith("2025")]
        self.assertEqual(len(made), 20000)
        # Names stay unique (the console names peers by name), every field filled.
        self.assertEqual(len({r["name"] for r in made}), 20000)
        self.assertEqual(len({r["name"] for r in roster.values()}), len(roster))
        for r in made[:50]:
            for key in ("name", "college", "major", "className", "classCode", "sex"):
                self.assertTrue(r[key], (key, r))
            self.assertTrue(r["classCode"].endswith(r["className"][-4:]), r)
        self.assertTrue(any(r["className"] == "计科2401" for r in made))
        # Asking again replaces them; a reset brings the demo roster back.
        self.control("POST", "roster", {"students": 3})
        self.assertEqual(len(self.roster()["students"]), 3 + len(DEMO_STUDENTS))
        self.control("POST", "reset")
        self.admin = self.admin_token()
        self.assertEqual(len(self.roster()["students"]), len(DEMO_STUDENTS))

    def test_a_count_out_of_range_is_refused(self):
        for bad in (-1, 100001, "20000", True, None):
            status, _, _ = self.raw("POST", "/__test/roster", {"students": bad})
            self.assertEqual(status, 400, bad)
        self.assertEqual(len(self.roster()["students"]), len(DEMO_STUDENTS))


if __name__ == "__main__":
    unittest.main()
