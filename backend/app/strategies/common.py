"""What every strategy shares: its entry in the strategy catalogue and the
error with which it refuses a request."""
from __future__ import annotations

from dataclasses import dataclass

ACTIONS = ("initial", "continue", "generate_synthesis")
_COUNT_WORDS = {1: "un", 2: "deux", 3: "trois", 4: "quatre"}


class OrchestrationError(Exception):
    """A request the strategy refuses; its text is shown to the user."""


@dataclass(frozen=True)
class StrategyInfo:
    """One strategy of the catalogue, as the strategy list shows it and as
    the requests are checked against it."""

    id: str
    name: str
    adaptive: bool
    min_models: int
    max_models: int
    actions: tuple[str, ...] = ACTIONS

    def listing(self) -> dict:
        return {
            "id": self.id,
            "name": self.name,
            "adaptive": self.adaptive,
            "min_models": self.min_models,
            "max_models": self.max_models,
            "actions": list(self.actions),
        }

    def _wanted(self) -> str:
        if self.min_models == self.max_models:
            return _COUNT_WORDS.get(self.min_models, str(self.min_models))
        return f"de {self.min_models} à {self.max_models}"

    def check_model_count(self, count: int) -> None:
        if self.min_models <= count <= self.max_models:
            return
        wanted = self._wanted() if self.min_models != self.max_models else f"exactement {self._wanted()}"
        raise OrchestrationError(f"{self.name} : {wanted} modèles différents sont requis ({count} reçu(s)).")

    def check_restored_model_count(self, count: int) -> None:
        """A session is restored only when its continue would run: with the
        strategy's number of models."""
        if self.min_models <= count <= self.max_models:
            return
        raise OrchestrationError(
            f"Restauration impossible pour la stratégie {self.id} : {self._wanted()} modèles attendus, "
            f"{count} trouvé(s) dans les tours et l'état transmis."
        )
