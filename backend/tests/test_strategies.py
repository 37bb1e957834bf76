"""Every registered strategy: listed as its catalogue entry says, restored
from its turns alone (an analysis never taking a debate turn's index), held
to its model counts."""
import copy
import uuid

import pytest

from app.strategies import registry
from tests.conftest import completed, run_request, stream

MODELS = ("gpt-4o", "claude-sonnet-4-6", "gemini-2.5-pro", "mistral-large-latest")
ANALYST = "deepseek-chat"
ENTRIES = [info for kind in registry.STRATEGIES for info in kind.catalogue]


def new_id():
    return str(uuid.uuid4())


def with_models(turns, models):
    """The debate turns as a session of `models` would have stored them: each asked
    for them and answered by each."""
    changed = copy.deepcopy(turns)
    for turn in changed:
        turn["strategy_params"]["selected_models"] = list(models)
        step = turn["cycles"][0]["steps"][0]
        turn["cycles"][0]["steps"] = []
        for model in models:
            own = copy.deepcopy(step)
            own["model_ids"] = [model]
            own["output_payload"]["outputs"] = [{**step["output_payload"]["outputs"][0], "model_id": model}]
            turn["cycles"][0]["steps"].append(own)
    return changed


@pytest.mark.parametrize("info", ENTRIES, ids=[info.id for info in ENTRIES])
def test_a_registered_strategy_is_listed_restored_from_its_turns_and_bounded(client, fake, info):
    listed = {s["id"]: s for s in client.get("/strategies").json()["strategies"]}
    assert (listed[info.id]["min_models"], listed[info.id]["max_models"]) == (info.min_models, info.max_models)

    fake.reset({"default": {"texts": ["Réponse {n} de {model}."]}})
    models = MODELS[: info.min_models]
    sid = new_id()
    turns = [completed(stream(client, run_request(sid, models=models, strategy=info.id)))["turn"]]
    turns.append(completed(stream(client, run_request(sid, "continue", strategy=info.id)))["turn"])
    analysis = run_request(sid, "generate_synthesis", strategy=info.id, synthesis_model_id=ANALYST)
    turns.append({**completed(stream(client, analysis))["turn"], "turn_index": 1})
    other = new_id()
    reply = client.post(
        "/orchestrator/restore-session", json={"session_id": other, "strategy_id": info.id, "turns": turns}
    )
    assert reply.status_code == 200, reply.text
    assert (reply.json()["turn_count"], reply.json()["next_turn_index"]) == (2, 3)  # the analysis moved to 2
    result = completed(stream(client, run_request(other, "continue", strategy=info.id)))
    assert result["turn"]["turn_index"] == 3 and result["turn"]["strategy_params"]["selected_models"] == list(models)
    assert f"Réponse 2 de {models[1]}." in fake.requests_for(models[0])[-1]["prompt"]

    for count in (info.min_models - 1, info.max_models + 1):
        fake.reset()
        events = stream(client, run_request(new_id(), models=MODELS[:count], strategy=info.id))
        assert events[-2]["type"] == "error" and f"({count} reçu(s))" in events[-2]["message"]
        assert fake.requests == []
        # A stored session of that many models is refused at its restore, as its continue would be.
        refused = client.post(
            "/orchestrator/restore-session",
            json={"session_id": new_id(), "strategy_id": info.id, "turns": with_models(turns[:2], MODELS[:count])},
        )
        assert refused.status_code == 400 and f"{count} trouvé(s)" in refused.json()["detail"], refused.text
