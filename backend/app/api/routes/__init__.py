"""One router per resource: health, orchestrator runs, sessions, providers and their models."""
from . import health, orchestrator, providers, sessions

__all__ = ["health", "orchestrator", "providers", "sessions"]
