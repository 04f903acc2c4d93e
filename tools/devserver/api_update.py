"""Endpoints of the update feature (a mixin of Api; state through state.RESET_HOOKS)."""

from routes import route  # noqa: F401


class UpdateApi:
    pass
