"""Base classes for drev plugins.

A plugin is a Python class in the ledger's ``plugins/`` directory. Plan sources
publish plans of roles, impacts, modes, subjects, trackers and session
templates; audiences compile a day's log into a timesheet and submit it. One
plugin class may be both.
"""

from __future__ import annotations

from abc import ABC, abstractmethod
from typing import TYPE_CHECKING

if TYPE_CHECKING:  # names for the annotations only
    import datetime
    import pathlib
    from typing import Any

    from drev_core import models


class _Plugin(ABC):
    """State every plugin instance is created with.

    ``plugin_name`` names the plugin (its directory), ``instance_name`` the
    configured instance (also its ``id``), ``config`` the instance's settings,
    ``defaults`` the remote's default values and ``state_dir`` a private
    directory the instance may keep files in.
    """

    def __init__(self, plugin_name: str, instance_name: str, config: dict[str, Any],
                 defaults: dict[str, list[str]], state_dir: pathlib.Path) -> None:
        self.plugin_name = plugin_name
        self.instance_name = instance_name
        self.config = config
        self.defaults = defaults
        self.state_dir = state_dir
        self.id = instance_name


class PlanSource(_Plugin):
    """A source of plans: subclasses fetch the plan published for a day."""

    @abstractmethod
    def fetch_plan(self, date: datetime.date) -> models.Plan:
        """Return the ``drev_core.models.Plan`` valid on ``date`` (a ``datetime.date``)."""


class Audience(_Plugin):
    """A party timesheets are compiled for and submitted to."""

    @abstractmethod
    def compile_time_sheet(self, log: models.Log) -> models.Timesheet:
        """Return the timesheet compiled from ``log`` (a ``drev_core.models.Log``)."""

    @abstractmethod
    def submit_timesheet(self, timesheet: models.Timesheet) -> None:
        """Submit ``timesheet``; raise an exception when the submission fails."""
