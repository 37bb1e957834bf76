import uuid

from app.sessions import Session, SessionStore
from tests.conftest import completed, first_metrics, run_request, stream

A, B = "gpt-4o", "claude-sonnet-4-6"
SAME = "Le train de nuit réduit fortement les émissions tout en reliant les capitales européennes."


def adaptive(sid, action="initial", **params):
    return run_request(sid, action, strategy="cross_dialogue_adaptive", **params)


def test_adaptive_turn_reports_metrics_and_a_recommendation(client, fake):
    fake.reset({"default": {"text": SAME}})
    sid = str(uuid.uuid4())
    completed(stream(client, adaptive(sid)))
    turn = completed(stream(client, adaptive(sid, "continue", debate_mode="balanced")))["turn"]
    m = first_metrics(turn)
    assert m["adaptive_metrics"]["divergence_adjusted"] == 0.5
    depths = m["adaptive_metrics"]["interaction_depths"]
    assert len(depths) == 2 and all(d == 1.0 for d in depths)  # each took up all of the other's words
    rec = m["router_recommendations"][0]
    assert rec["turn_index"] == 1 and rec["previous_level"] == 0.5
    assert rec["recommended_level"] == 0.75  # identical answers: the router asks for more divergence
    assert turn["strategy_params"]["router_recommendations"] == m["router_recommendations"]


def test_auto_adjust_sets_the_next_turn_level_and_prompts_follow_the_mode(client, fake):
    fake.reset({"default": {"text": SAME}})
    sid = str(uuid.uuid4())
    completed(stream(client, adaptive(sid, router_auto_adjust_enabled=True)))
    turn = completed(stream(client, adaptive(sid, "continue", debate_mode="convergent")))["turn"]
    # The launch recommended 0.75: it overrides the requested mode.
    assert turn["strategy_params"]["debate_mode"] == "critical"
    assert turn["cycles"][0]["steps"][0]["input_payload"]["strategy_params"]["divergence_level"] == 0.75
    assert "challenge weak arguments" in fake.requests_for(A)[-1]["prompt"]


def test_focus_only_intervention_replaces_the_debate_instruction(client, fake):
    sid = str(uuid.uuid4())
    completed(stream(client, adaptive(sid)))
    completed(
        stream(
            client,
            adaptive(
                sid,
                "continue",
                debate_mode="refutative",
                user_intervention="Et le fret ?",
                intervention_focus_only=True,
            ),
        )
    )
    prompt = fake.requests_for(B)[-1]["prompt"]
    assert "Et le fret ?" in prompt and "Focus your answer on this intervention only" in prompt
    assert "Refute" not in prompt


def test_aliases_hide_model_names_from_each_other(client, fake):
    fake.reset({"default": {"text": "Oui."}})
    sid = str(uuid.uuid4())
    body = adaptive(sid, model_aliases={A: "Modèle A", B: "Modèle B"})
    turn = completed(stream(client, body))["turn"]
    assert turn["strategy_params"]["anonymization_enabled"] is True
    completed(stream(client, adaptive(sid, "continue")))
    sent = fake.requests_for(A)[-1]
    assert "Modèle B" in sent["prompt"] and B not in sent["prompt"] + sent["system"]


def test_sessions_survive_a_new_store_on_the_same_folder(tmp_path):
    store = SessionStore(str(tmp_path))
    session = Session("s1", "cross_dialogue", {"selected_models": [A, B]})
    store.replace(session)
    store.add_turn(session, {"turn_index": 0, "strategy_params": {"action": "initial"}})
    store.add_turn(session, {"turn_index": 1, "strategy_params": {"action": "continue"}})
    assert store.remove_last_turn(session) == 1
    store.close()
    again = SessionStore(str(tmp_path)).get("s1")
    assert again.config == {"selected_models": [A, B]}
    assert [t["turn_index"] for t in again.turns] == [0] and again.next_turn_index == 1
