"""The smallest inputs behind what the fuzz harnesses (fuzz/) found."""
import pytest

import drev_core


def read_log_file(date):
    text = f'version = "1.2"\ndate = "{date}"\ntimezone = "UTC"\n'
    general = drev_core._read_log_file_both(text)[1]
    if isinstance(general, str):
        raise ValueError(general)
    return general


def log_from_dict(date):
    return drev_core.models.Log.from_dict({"date": date, "timezone": "UTC"})


@pytest.mark.parametrize("read", [read_log_file, log_from_dict])
@pytest.mark.parametrize("date", ["0-06-02", "-1-06-02", "+10000-06-02"])
def test_log_dates_outside_python_years_are_refused_when_read(read, date):
    # A Log whose date Python cannot hold would fail on every access.
    with pytest.raises(ValueError, match="input is out of range"):
        read(date)
