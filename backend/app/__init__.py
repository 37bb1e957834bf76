"""Quillastro's local orchestration service."""
import sys

# httpx imports its command-line client (click, rich, pygments) whenever they
# happen to be installed, a fifth of the service's start; the service never
# runs it, and httpx falls back to a stub when the import fails.
sys.modules.setdefault("httpx._main", None)
