"""Endpoints of the admin feature (a mixin of Api; state through state.RESET_HOOKS)."""

from routes import route  # noqa: F401


class AdminApi:
    pass
