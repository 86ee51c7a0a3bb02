# Type information for drev_core.managers (an attribute of drev_core, not an importable module).
