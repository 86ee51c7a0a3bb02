from importlib import import_module as _import_module

_extension = _import_module(".drev_core", __name__)
__doc__ = _extension.__doc__
__all__ = [_name for _name in vars(_extension) if not _name.startswith("_")]
globals().update({_name: getattr(_extension, _name) for _name in __all__})
# For the tests that hold the fast log file reader to the general one.
_read_log_file_both = _extension._read_log_file_both
# Pickles of the records name this function to rebuild them.
_restore = _extension._restore

# The import above bound the inner extension module as an attribute; the public
# names are exactly those the extension registers.
del globals()["drev_core"]
del _extension, _import_module
