"""PluginManager.instantiate_plugin with names and settings from JSON
documents {"plugin", "instance", "config", "defaults"}; the instance must get
the settings it was given."""
import json
import shutil

from .common import accepted, check, json_of, new_ledger, workspace

PLUGIN = '''from drev_core.plugins import PlanSource

class Recording(PlanSource):
    def fetch_plan(self, date):
        return None
'''

root = new_ledger()
(root / "plugins" / "p" / "plugin").mkdir(parents=True)
(root / "plugins" / "p" / "plugin" / "plugin.py").write_text(PLUGIN)
plugins = workspace(root).plugins


def same(first, second):
    return json.dumps(first, sort_keys=True) == json.dumps(second, sort_keys=True)


def fuzz_one(data):
    document = json_of(data)
    if not isinstance(document, dict):
        return False
    config, defaults = document.get("config"), document.get("defaults")
    made = accepted(plugins.instantiate_plugin, document.get("plugin"),
                    document.get("instance"), config, defaults)
    # Each instance makes a state directory; fuzzed names would pile them up.
    shutil.rmtree(root / "plugin_state", ignore_errors=True)
    if made is None:
        return False
    check(same(made.config, config) and same(made.defaults, defaults),
          "a plugin instance got other settings than it was given")
    return True
