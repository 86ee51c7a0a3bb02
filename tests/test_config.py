import datetime as dt
import zoneinfo

import pytest

import drev_core

Config = drev_core.models.Config
Role = drev_core.models.Role


def test_from_dict_reads_zone_and_roles_ignoring_unknown_keys():
    config = Config.from_dict(
        {
            "timezone": "Asia/Tokyo",
            "role": [{"name": "dev", "colour": None}],
            "roles": [{"name": "ignored"}],
        }
    )
    assert config.timezone == zoneinfo.ZoneInfo("Asia/Tokyo")
    assert [role.name for role in config.roles] == ["dev"]
    assert repr(config) == "Config(timezone=Asia/Tokyo, roles=1)"
    assert repr(config.roles[0]) == "Role(name=dev)"


def test_roles_keep_their_order_and_settings():
    settings = {"rate": 12.5, "billable": True, "tags": ["a", "b"], "limits": {"daily": 8}}
    config = Config.from_dict(
        {
            "timezone": "America/New_York",
            "role": [{"name": "dev", "config": settings}, {"name": "ops"}, {"name": "qa"}],
        }
    )
    assert [role.name for role in config.roles] == ["dev", "ops", "qa"]
    assert config.roles[0].config == settings
    assert config.roles[1].config == {}
    assert repr(config) == "Config(timezone=America/New_York, roles=3)"


def test_returned_objects_are_fresh_copies():
    config = Config.from_dict({"timezone": "UTC", "role": [{"name": "dev", "config": {"k": [1]}}]})
    config.roles[0].config["k"].append(2)
    config.roles.clear()
    assert config.roles[0].config == {"k": [1]}


@pytest.mark.parametrize(
    "document, message",
    [
        ({"role": []}, "missing field 'timezone'"),
        ({"timezone": "Mars/Base"}, "'Mars/Base' is not a valid timezone"),
        ({"timezone": "UTC+01:00"}, "'UTC+01:00' is not a valid timezone"),
        ({"timezone": 5}, "invalid type for 'timezone': expected a string"),
        ({"timezone": "UTC", "role": [{"config": {}}]}, "missing field 'name' in role 1"),
        ({"timezone": "UTC", "role": {"name": "x"}}, "invalid type for 'role': expected an array of tables"),
        ({"timezone": "UTC", "role": ["dev"]}, "invalid type for role 1: expected a table"),
        ({"timezone": "UTC", "role": [{"name": "x", "config": {"k": None}}]}, "unsupported value of type NoneType"),
        ({"timezone": "UTC", "role": [{"name": "x", "config": {1: 2}}]}, "dict keys must be str, got int"),
        ({"timezone": "UTC", "role": [{"name": "x", "config": {"k": 2**64}}]}, "integer does not fit in 64 bits"),
    ],
)
def test_from_dict_failures_raise_value_error(document, message):
    with pytest.raises(ValueError) as raised:
        Config.from_dict(document)
    assert str(raised.value) == message


def test_from_dict_wants_a_dict():
    with pytest.raises(TypeError, match="argument 'dict'"):
        Config.from_dict([("timezone", "UTC")])


@pytest.mark.parametrize("cls", [Config, Role])
def test_config_classes_have_no_constructor(cls):
    with pytest.raises(TypeError):
        cls()


def test_from_dict_signature():
    assert Config.from_dict.__text_signature__ == "($cls, dict)"


def nested_lists(depth):
    value = []
    for _ in range(depth):
        value = [value]
    return value


def self_containing_dict():
    value = {}
    value["self"] = value
    return value


@pytest.mark.parametrize("settings", [
    {"deep": nested_lists(100_000)},
    self_containing_dict(),
])
def test_from_dict_refuses_settings_nested_without_end(settings):
    with pytest.raises(ValueError) as raised:
        Config.from_dict({"timezone": "UTC", "role": [{"name": "x", "config": settings}]})
    assert str(raised.value) == "value nested more than 256 levels deep"


def test_from_dict_keeps_settings_nested_within_the_bound():
    settings = {"deep": nested_lists(200)}
    config = Config.from_dict({"timezone": "UTC", "role": [{"name": "x", "config": settings}]})
    assert config.roles[0].config == settings


def test_role_settings_from_the_file_give_dates_and_times_as_datetime_objects(ledger_dir):
    (ledger_dir / "config.toml").write_text(
        'timezone = "UTC"\n[[role]]\nname = "dev"\n[role.config]\n'
        "since = 1979-05-27T07:32:00+01:00\nday = 2025-01-02\nat = [07:30:00]\n")
    settings = drev_core.Workspace().config().roles[0].config
    assert settings == {
        "since": dt.datetime(1979, 5, 27, 7, 32, tzinfo=dt.timezone(dt.timedelta(hours=1))),
        "day": dt.date(2025, 1, 2),
        "at": [dt.time(7, 30)],
    }
