"""Endpoints of the model configuration (a mixin of Api; state through state.RESET_HOOKS).

"/admin/model-config" GET answers the configuration of the five AI
functions with the compute providers; POST stores what the console sends
and keeps it until the next reset.

Test controls:
  POST /__test/model-config  {"refuse": text} refuses the next save with
                             that "error" (null clears it); "providers":
                             [...] replaces the provider list
  GET  /__test/model-config  -> the stored configuration, the saves received
"""

import copy

import state
from control import FEATURE_CONTROLS
from http_util import ApiError
from routes import route

FUNCTIONS = ("plan", "vision", "chat", "notify", "translate")
BAD_BODY = "配置格式无效"

# Key order matters to the console, which reads each key's first occurrence:
# "gpu" comes before "kind", whose value may read "gpu".
DEMO_PROVIDERS = [
    {"id": "gpu-a100", "name": "A100 主节点", "gpu": "NVIDIA A100", "vramMB": 81920,
     "disabled": False, "healthy": True, "busy": 0, "kind": "gpu",
     "models": ["qwen3-32b", "qwen2.5-vl-7b"]},
    {"id": "gpu-4090", "name": "4090 工作站", "gpu": "RTX 4090", "vramMB": 24576,
     "disabled": False, "healthy": True, "busy": 3, "kind": "gpu",
     "models": ["qwen3-8b", "qwen2.5-vl-7b", ""]},
    {"id": "cpu-01", "name": "CPU 节点", "gpu": "", "vramMB": 0,
     "disabled": False, "healthy": True, "busy": 0, "kind": "cpu",
     "models": ["qwen3-4b"]},
    {"id": "gpu-old", "name": "旧 GPU 节点", "gpu": "GTX 1080", "vramMB": 8192,
     "disabled": True, "healthy": False, "busy": 0, "kind": "gpu",
     "models": ["llama3-8b"]},
    {"id": "gpu-anon", "name": "", "gpu": "", "vramMB": 1000,
     "disabled": False, "healthy": True, "busy": 1, "kind": "gpu",
     "models": ["qwen3-4b"]},
    {"name": "未登记节点", "gpu": "", "vramMB": 0,
     "disabled": False, "healthy": True, "busy": 0, "kind": "cpu",
     "models": ["orphan-1b"]},
]

DEMO_MODELS = {
    "plan": {"primary": "qwen3-32b", "fallback": "qwen3-8b"},
    "vision": {"primary": "qwen2.5-vl-7b", "fallback": ""},
    "chat": {"primary": "qwen3-8b", "fallback": "qwen3-4b"},
    "notify": {"primary": "qwen3-4b", "fallback": ""},
    # Offered by no healthy provider: still shown and kept by the console.
    "translate": {"primary": "hy-mt-4b", "fallback": ""},
}
DEMO_PRIORITY = {"gpu-a100": 90, "gpu-4090": 70, "cpu-01": 10, "gpu-old": 0}
DEMO_ASSIGN = {
    "plan": {"mode": "auto", "provider": ""},
    "vision": {"mode": "pin", "provider": "gpu-a100"},
    "chat": {"mode": "auto", "provider": ""},
    # Pinned to a provider that is gone: the console shows "自动分配".
    "notify": {"mode": "pin", "provider": "gpu-retired"},
    "translate": {"mode": "pin", "provider": "cpu-01"},
}


class ModelConfigState:
    def __init__(self):
        self.models = copy.deepcopy(DEMO_MODELS)
        self.priority = dict(DEMO_PRIORITY)
        self.assign = copy.deepcopy(DEMO_ASSIGN)
        self.providers = copy.deepcopy(DEMO_PROVIDERS)
        self.refuse = None  # "error" of the next save, or None
        self.saves = []     # bodies received (without the token), in order

    def answer(self):
        return {"ok": True, "models": copy.deepcopy(self.models),
                "priority": dict(self.priority), "assign": copy.deepcopy(self.assign),
                "providers": copy.deepcopy(self.providers)}

    def provider_ids(self):
        return [p["id"] for p in self.providers if isinstance(p.get("id"), str) and p["id"]]


def _reset(world):
    world.model_config = ModelConfigState()


state.RESET_HOOKS.append(_reset)


def _object(body, key):
    value = body.get(key)
    if not isinstance(value, dict):
        raise ApiError(BAD_BODY + "：缺少 " + key)
    return value


def parse_save(body, known_ids):
    """(models, priority, assign, nodes) of a save body; ApiError when its
    shape is wrong or it pins a provider that is not listed."""
    models, priority = _object(body, "models"), _object(body, "priority")
    assign, nodes = _object(body, "assign"), _object(body, "nodes")
    out_models = {}
    for key in FUNCTIONS:
        entry = models.get(key)
        if not isinstance(entry, dict) or not all(
                isinstance(entry.get(k), str) for k in ("primary", "fallback")):
            raise ApiError(BAD_BODY + "：models." + key)
        out_models[key] = {"primary": entry["primary"], "fallback": entry["fallback"]}
    out_priority = {}
    for pid, value in priority.items():
        if isinstance(value, bool) or not isinstance(value, int):
            raise ApiError(BAD_BODY + "：priority." + pid)
        out_priority[pid] = value
    out_assign = {}
    for key in FUNCTIONS:
        entry = assign.get(key)
        if not isinstance(entry, dict) or entry.get("mode") not in ("auto", "pin") \
                or not isinstance(entry.get("provider"), str):
            raise ApiError(BAD_BODY + "：assign." + key)
        if entry["mode"] == "pin" and entry["provider"] not in known_ids:
            raise ApiError("节点不存在：" + entry["provider"])
        out_assign[key] = {"mode": entry["mode"], "provider": entry["provider"]}
    out_nodes = {}
    for pid, entry in nodes.items():
        if not isinstance(entry, dict) or not isinstance(entry.get("disabled"), bool):
            raise ApiError(BAD_BODY + "：nodes." + pid)
        out_nodes[pid] = entry["disabled"]
    return out_models, out_priority, out_assign, out_nodes


class ModelApi:
    @route("GET", "/admin/model-config", auth="admin")
    def model_config_get(self, req):
        with self.world.lock:
            return self.world.model_config.answer()

    @route("POST", "/admin/model-config", auth="admin")
    def model_config_save(self, req):
        with self.world.lock:
            cfg = self.world.model_config
            body = {k: v for k, v in req.body.items() if k != "adminToken"}
            cfg.saves.append(body)
            if cfg.refuse is not None:
                error, cfg.refuse = cfg.refuse, None
                raise ApiError(error)
            models, priority, assign, nodes = parse_save(req.body, set(cfg.provider_ids()))
            cfg.models = models
            cfg.priority.update(priority)
            cfg.assign = assign
            for provider in cfg.providers:
                if provider.get("id") in nodes:
                    provider["disabled"] = nodes[provider["id"]]
            return {"ok": True}


# --------------------------------------------------------------------------
# test controls

def control_model_set(app, query, body):
    world = app.world
    with world.lock:
        cfg = world.model_config
        if "refuse" in body:
            refuse = body["refuse"]
            if refuse is not None and not isinstance(refuse, str):
                raise ApiError("refuse must be text or null", 400)
            cfg.refuse = refuse
        if "providers" in body:
            providers = body["providers"]
            if not isinstance(providers, list) or not all(isinstance(p, dict) for p in providers):
                raise ApiError("providers must be a list of objects", 400)
            cfg.providers = copy.deepcopy(providers)
        return {"ok": True, "refuse": cfg.refuse}


def control_model_get(app, query, body):
    with app.world.lock:
        cfg = app.world.model_config
        return dict(cfg.answer(), refuse=cfg.refuse, saves=copy.deepcopy(cfg.saves))


FEATURE_CONTROLS[("POST", "/__test/model-config")] = control_model_set
FEATURE_CONTROLS[("GET", "/__test/model-config")] = control_model_get
