// Replaced by the auto-start sources.
