import json
import unittest

from api_model import DEMO_PROVIDERS, FUNCTIONS
from harness import BASE, ServerCase


def save_body(**overrides):
    body = {"models": {k: {"primary": "m-" + k, "fallback": ""} for k in FUNCTIONS},
            "priority": {"gpu-a100": 250, "cpu-01": -5},
            "assign": {k: {"mode": "auto", "provider": ""} for k in FUNCTIONS},
            "nodes": {"gpu-a100": {"disabled": True}, "gpu-old": {"disabled": False}}}
    body.update(overrides)
    return body


class ModelConfigTest(ServerCase):
    def setUp(self):
        super().setUp()
        self.admin = self.admin_token()

    def config(self):
        return self.api("GET", "/admin/model-config", admin=self.admin)

    def test_demo_configuration(self):
        status, _, raw = self.raw("GET", BASE + "/admin/model-config?adminToken=" + self.admin)
        self.assertEqual(status, 200)
        text = raw.decode("utf-8")
        # Read by first occurrence: the top-level keys come before the providers'.
        self.assertLess(text.index('"models"'), text.index('"providers"'))
        for key in ("priority", "assign"):
            self.assertLess(text.index('"%s"' % key), text.index('"providers"'))
        cfg = json.loads(raw)
        self.assertEqual(list(cfg)[:5], ["ok", "models", "priority", "assign", "providers"])
        providers = cfg["providers"]
        kinds = {(p["kind"], p["healthy"], p["busy"] > 0) for p in providers}
        self.assertIn(("gpu", True, False), kinds)
        self.assertIn(("gpu", True, True), kinds)
        self.assertIn(("cpu", True, False), kinds)
        self.assertIn(("gpu", False, False), kinds)
        self.assertTrue(any(p.get("name") == "" for p in providers))
        self.assertTrue(any("id" not in p for p in providers))
        for p in providers:
            keys = list(p)
            self.assertLess(keys.index("gpu"), keys.index("kind"))
        self.assertEqual(cfg["assign"]["notify"], {"mode": "pin", "provider": "gpu-retired"})

    def test_save_is_kept(self):
        self.assertEqual(self.api("POST", "/admin/model-config", save_body(), admin=self.admin),
                         {"ok": True})
        cfg = self.config()
        self.assertEqual(cfg["models"]["plan"], {"primary": "m-plan", "fallback": ""})
        self.assertEqual(cfg["priority"]["gpu-a100"], 250)
        self.assertEqual(cfg["priority"]["cpu-01"], -5)
        self.assertEqual(cfg["priority"]["gpu-4090"], 70)  # not in the save: kept
        disabled = {p.get("id"): p["disabled"] for p in cfg["providers"]}
        self.assertTrue(disabled["gpu-a100"])
        self.assertFalse(disabled["gpu-old"])
        self.assertTrue(all(v == {"mode": "auto", "provider": ""} for v in cfg["assign"].values()))
        saves = self.control("GET", "model-config")["saves"]
        self.assertEqual(saves, [save_body()])
        self.control("POST", "reset")
        self.admin = self.admin_token()
        self.assertEqual(self.config()["models"]["plan"]["primary"], "qwen3-32b")

    def test_refused_saves(self):
        self.control("POST", "model-config", {"refuse": "配置被锁定"})
        self.assertEqual(self.api("POST", "/admin/model-config", save_body(), admin=self.admin),
                         {"ok": False, "error": "配置被锁定"})
        self.assertEqual(self.config()["models"]["plan"]["primary"], "qwen3-32b")
        # Only the next save is refused.
        self.assertTrue(self.api("POST", "/admin/model-config", save_body(),
                                 admin=self.admin)["ok"])
        pin_gone = save_body(assign=dict(save_body()["assign"],
                                         chat={"mode": "pin", "provider": "gpu-retired"}))
        bad = [pin_gone, save_body(priority={"cpu-01": "10"}), save_body(nodes=[]),
               {k: v for k, v in save_body().items() if k != "models"},
               save_body(assign=dict(save_body()["assign"], plan={"mode": "manual",
                                                                  "provider": ""}))]
        for body in bad:
            with self.subTest(body=body):
                reply = self.api("POST", "/admin/model-config", body, admin=self.admin)
                self.assertFalse(reply["ok"])
                self.assertTrue(reply["error"])
        self.assertEqual(self.api("POST", "/admin/model-config", pin_gone,
                                  admin=self.admin)["error"], "节点不存在：gpu-retired")

    def test_pin_and_provider_list_by_control(self):
        body = save_body(assign=dict(save_body()["assign"],
                                     vision={"mode": "pin", "provider": "gpu-4090"}))
        self.assertTrue(self.api("POST", "/admin/model-config", body, admin=self.admin)["ok"])
        self.assertEqual(self.config()["assign"]["vision"], {"mode": "pin", "provider": "gpu-4090"})
        self.control("POST", "model-config", {"providers": DEMO_PROVIDERS[:1]})
        self.assertEqual([p["id"] for p in self.config()["providers"]], ["gpu-a100"])

    def test_admin_token_required(self):
        self.api("GET", "/admin/model-config", token=self.token("2024001"), expect=401)
        self.api("POST", "/admin/model-config", save_body(), admin="nope", expect=401)


if __name__ == "__main__":
    unittest.main()
