// Replaced by the housekeeping sources.
