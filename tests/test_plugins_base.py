import pytest

from drev_core.plugins import Audience, PlanSource


class Source(PlanSource):
    def fetch_plan(self, date):
        return date


def test_base_stores_constructor_arguments():
    source = Source("jira", "work", {"url": "x"}, {"role": "dev"}, "/state")
    assert (source.plugin_name, source.instance_name, source.config, source.defaults,
            source.state_dir, source.id) == ("jira", "work", {"url": "x"}, {"role": "dev"},
                                             "/state", "work")


@pytest.mark.parametrize("base", [PlanSource, Audience])
def test_abstract_methods_must_be_implemented(base):
    class Incomplete(base):
        pass

    with pytest.raises(TypeError):
        Incomplete("p", "i", {}, {}, "/s")
