"""Small request/answer types shared by the endpoint and control handlers."""

import json


def dump_json(obj):
    """UTF-8 bytes of compact JSON with non-ASCII text written as is: the
    console reads raw UTF-8 and does not decode \\u escapes."""
    return json.dumps(obj, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


JSON_TYPE = "application/json; charset=utf-8"


class Reply:
    def __init__(self, status=200, body=b"", content_type=JSON_TYPE, headers=None):
        self.status = status
        self.body = body
        self.content_type = content_type
        self.headers = headers or {}


def json_reply(obj, status=200):
    return Reply(status, dump_json(obj))


def error_reply(message, status=200):
    return json_reply({"ok": False, "error": message}, status)


class StreamReply:
    """Tells the HTTP layer to turn the response into an event stream."""

    def __init__(self, user, token):
        self.user = user
        self.token = token


class ApiError(Exception):
    """Ends a handler with {"ok":false,"error":message} and the given status
    (200 for application failures, 4xx for protocol ones)."""

    def __init__(self, message, status=200, extra=None):
        super().__init__(message)
        self.message = message
        self.status = status
        self.extra = extra or {}

    def reply(self):
        body = {"ok": False, "error": self.message}
        body.update(self.extra)
        return json_reply(body, self.status)


class Request:
    """One parsed request: endpoint path (base path removed), first value of
    each query key, JSON body object (empty for GET or no body)."""

    def __init__(self, method, endpoint, query, body, raw_body=b"", headers=None):
        self.method = method
        self.endpoint = endpoint
        self.query = query
        self.body = body
        self.raw_body = raw_body
        self.headers = headers or {}
        self.session = None

    def arg(self, key, default=""):
        value = self.query.get(key, default)
        return value if isinstance(value, str) else default

    def field(self, key, default=""):
        """A text field of the body; numbers are accepted as their text."""
        value = self.body.get(key, default)
        if isinstance(value, bool):
            return default
        if isinstance(value, (int, float)):
            return str(value)
        return value if isinstance(value, str) else default

    def int_field(self, key, default=0):
        value = self.body.get(key)
        if isinstance(value, bool) or value is None:
            return default
        if isinstance(value, int):
            return value
        if isinstance(value, float):
            return int(value)
        if isinstance(value, str):
            digits = value.strip()
            if digits.lstrip("-").isdigit():
                return int(digits)
        return default

    def bool_field(self, key, default=False):
        value = self.body.get(key, default)
        return value if isinstance(value, bool) else default

    def list_field(self, key):
        value = self.body.get(key, [])
        if not isinstance(value, list):
            raise ApiError("字段 %s 必须是数组" % key)
        return value

    def require(self, key):
        value = self.field(key)
        if value == "":
            raise ApiError("缺少字段：" + key)
        return value
