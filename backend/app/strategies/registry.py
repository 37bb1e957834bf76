"""Every strategy the service runs, registered here once. Each brings its
own catalogue entries (name, model counts, actions), which the strategy list
shows and against which requests are checked; a request reaches the strategy
registered under its id."""
from __future__ import annotations

from ..providers import HttpClient
from ..sessions import SessionStore
from .cross_dialogue.service import CrossDialogue
from .cross_trilogue.service import CrossTrilogue

# In the order the strategy list shows them.
STRATEGIES: tuple[type[CrossDialogue], ...] = (CrossDialogue, CrossTrilogue)
# The strategy of a restore that names none (sessions of earlier versions).
DEFAULT_RESTORE = "cross_dialogue_adaptive"

Registry = dict[str, CrossDialogue]


def build(client: HttpClient, store: SessionStore) -> Registry:
    """{strategy id: strategy}, one strategy per catalogue entry."""
    return {info.id: kind(info, client, store) for kind in STRATEGIES for info in kind.catalogue}
