"""The route table of the API: (method, endpoint) -> (auth, handler name).

Handlers are methods of Api or of one of its feature mixins; the decorator
registers them by name, so names must be unique across the mixins."""

ROUTES = {}


def route(method, path, auth="user"):
    """auth: "none", "user" (token), "admin" (adminToken) or "any"."""
    def register(fn):
        key = (method, path)
        if key in ROUTES:
            raise ValueError("route registered twice: %s %s" % key)
        ROUTES[key] = (auth, fn.__name__)
        return fn
    return register
