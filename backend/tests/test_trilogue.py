import uuid

import pytest

from tests.conftest import completed, first_metrics, outputs, run_request, stream

A, B, C = "gpt-4o", "claude-sonnet-4-6", "gemini-2.5-pro"
ANALYST = "mistral-large-latest"
BOTH = ("cross_trilogue", "cross_trilogue_adaptive")


def new_id():
    return str(uuid.uuid4())


def trilogue(sid, action="initial", strategy="cross_trilogue", models=(A, B, C), **params):
    return run_request(sid, action, models=models, strategy=strategy, **params)


def run(client, body):
    return completed(stream(client, body))


def notes(turn):
    """model id -> the target note on its step."""
    return {
        s["model_ids"][0]: s["output_payload"]["meta"]["trilogue"]
        for s in turn["cycles"][0]["steps"]
        if s["step_type"] == "generate"
    }


def trilogue_state(result):
    return result["output_payload"]["strategy_specific_state"]["cross_trilogue"]


def errors_of(events):
    return [e for e in events if isinstance(e, dict) and e["type"] == "error"]


@pytest.mark.parametrize("strategy", BOTH)
def test_launch_streams_three_answers_then_one_turn(client, fake, strategy):
    fake.reset({"models": {A: {"latency_ms": 50}, B: {"latency_ms": 400}, C: {"latency_ms": 200}}})
    events = stream(client, trilogue(new_id(), strategy=strategy))
    kinds = [e if isinstance(e, str) else e["type"] for e in events]
    assert kinds == ["model_response"] * 3 + ["complete", "[DONE]"]
    assert [e["model_id"] for e in events[:3]] == [A, C, B]  # each as soon as it has answered
    result = events[3]["result"]
    turn = result["turn"]
    assert turn["turn_index"] == 0 and turn["strategy_id"] == strategy
    steps = turn["cycles"][0]["steps"]
    assert [s["model_ids"] for s in steps] == [[A], [B], [C]]
    for model, note in notes(turn).items():
        assert note["for_model_id"] == model and note["targets"] == [] and note["order"] == []
        assert note["recent_window"] == 2
        assert note["budgets_applied"] == {"max_input_tokens": 8000, "max_output_tokens": 1000}
        assert [n["for_model_id"] for n in note["targets_used"]] == [A, B, C]
    assert steps[-1]["output_payload"]["strategy_specific_state"][strategy]["turn_count"] == 1
    assert trilogue_state(result)["model_ids"] == [A, B, C]
    own = turn["output_payload"]["strategy_specific_state"]["cross_trilogue"]
    assert own["model_ids"] == [A, B, C] and own["next_turn_index"] == 1
    assert "last_responses" not in own and "syntheses" not in own


def test_each_model_answers_the_two_others_the_furthest_first(client, fake):
    fake.reset(
        {
            "models": {
                A: {"texts": ["Le train de nuit relie les capitales européennes.", "A répond."]},
                B: {"texts": ["Le train de nuit relie les capitales européennes rapidement.", "B répond."]},
                C: {"texts": ["Taxer le kérosène finance les infrastructures ferroviaires.", "C répond."]},
            }
        }
    )
    sid = new_id()
    run(client, trilogue(sid))
    result = run(client, trilogue(sid, "continue"))
    turn = result["turn"]
    assert turn["turn_index"] == 1 and turn["user_message"] is None
    note = notes(turn)
    assert note[A]["targets"] == [B, C] and note[A]["order"] == [C, B]
    assert note[B]["targets"] == [C, A] and note[B]["order"] == [C, A]
    assert note[C]["targets"] == [A, B]
    budgets = note[A]["budgets_applied"]
    assert budgets["max_input_tokens"] == 8000 and budgets["clipped_replies"] == []
    prompt = fake.requests_for(A)[1]["prompt"]
    assert prompt.index("Taxer le kérosène") < prompt.index("capitales européennes rapidement")
    assert f"Answer {C} and {B}, starting with {C}." in prompt
    assert "Your previous reply:\nLe train de nuit relie les capitales européennes." in prompt
    # This turn's answers travel in the turn; its state does not send them again.
    assert {m: o["response_text"] for m, o in outputs(turn).items()} == {A: "A répond.", B: "B répond.", C: "C répond."}
    assert "last_responses" not in trilogue_state(result)


def test_the_input_budget_is_shared_between_the_two_replies(client, fake):
    fake.reset(
        {
            "models": {
                A: {"texts": ["propre " * 4000]},
                B: {"texts": ["argument " * 4000]},
                C: {"texts": ["objectif " * 4000]},
            }
        }
    )
    sid = new_id()
    run(client, trilogue(sid))
    turn = run(client, trilogue(sid, "continue", max_input_tokens_per_model=600))["turn"]
    sent = fake.requests_for(A)[1]
    assert len(sent["system"]) + len(sent["prompt"]) <= 600 * 4 + 16
    assert "argument" in sent["prompt"] and "objectif" in sent["prompt"]
    budgets = notes(turn)[A]["budgets_applied"]
    assert sorted(budgets["clipped_replies"]) == sorted([B, C]) and 100 <= budgets["reply_tokens_each"] < 300
    assert sent["prompt"].count("argument") == sent["prompt"].count("objectif")  # an equal share each


@pytest.mark.parametrize(
    "target, focus, seeing, focused",
    [
        (None, False, {A, B, C}, set()),
        (B, False, {B}, set()),
        (B, True, {B}, {B}),
        (None, True, {A, B, C}, {A, B, C}),
    ],
)
def test_intervention_reaches_its_target_and_focus_drops_the_targets(client, fake, target, focus, seeing, focused):
    sid = new_id()
    run(client, trilogue(sid, strategy="cross_trilogue_adaptive"))
    params = {
        "user_intervention": "Et le fret ?",
        "intervention_focus_only": focus or None,
        "user_intervention_target_model_id": target,
    }
    turn = run(
        client,
        trilogue(
            sid, "continue", strategy="cross_trilogue_adaptive", **{k: v for k, v in params.items() if v is not None}
        ),
    )["turn"]
    assert turn["user_message"] == "Et le fret ?"
    note = notes(turn)
    for model in (A, B, C):
        prompt = fake.requests_for(model)[-1]["prompt"]
        assert ("Et le fret ?" in prompt) is (model in seeing)
        assert ("Answer this intervention only" in prompt) is (model in focused)
        assert all(f"Last reply of {o}" in prompt for o in {A, B, C} - {model})  # the replies stay in view
        assert len(note[model]["targets"]) == (0 if model in focused else 2)


def test_aliases_hide_the_three_names_from_one_another(client, fake):
    fake.reset({"default": {"text": "Une position."}})
    sid = new_id()
    aliases = {A: "Model A", B: "Model B", C: "Model C"}
    run(client, trilogue(sid, strategy="cross_trilogue_adaptive"))
    run(client, trilogue(sid, "continue", strategy="cross_trilogue_adaptive", model_aliases=aliases))
    sent = fake.requests_for(A)[-1]
    assert "Last reply of Model B" in sent["prompt"] and "Last reply of Model C" in sent["prompt"]
    assert not any(m in sent["system"] + sent["prompt"] for m in (B, C))


def test_an_intervention_for_a_model_outside_the_trilogue_is_refused(client, fake):
    sid = new_id()
    run(client, trilogue(sid))
    fake.requests.clear()
    events = stream(
        client, trilogue(sid, "continue", user_intervention="Et le fret ?", user_intervention_target_model_id="grok-4")
    )
    assert "grok-4" in errors_of(events)[0]["message"] and fake.requests == []


def test_summary_every_two_turns_reaches_the_next_prompts(client, fake):
    fake.reset({"models": {"gpt-4o-mini": {"text": "Résumé à trois voix.", "tokens_in": 500, "tokens_out": 90}}})
    sid = new_id()
    run(client, trilogue(sid, enable_summary=True, summary_every_n_turns=2, summary_model_id="gpt-4o-mini"))
    result = run(client, trilogue(sid, "continue"))
    steps = result["turn"]["cycles"][0]["steps"]
    assert [s["step_type"] for s in steps] == ["generate"] * 3 + ["summarize"]
    assert [s["model_ids"] for s in steps] == [[A], [B], [C], []]  # no fourth model named by a step
    summary = steps[-1]["output_payload"]["metrics"]
    assert summary["context_summary_performed"] is True and summary["context_summary_model"] == "gpt-4o-mini"
    assert "Modèle" not in fake.requests_for("gpt-4o-mini")[0]["prompt"]  # no aliases asked for
    assert all(m in fake.requests_for("gpt-4o-mini")[0]["prompt"] for m in (A, B, C))
    assert trilogue_state(result)["global_summary"] == "Résumé à trois voix."
    m = first_metrics(result["turn"])
    assert m["tokens_in_cumulative_summaries"] == 500 and m["tokens_out_cumulative_summaries"] == 90
    run(client, trilogue(sid, "continue"))
    assert all("Résumé à trois voix." in fake.requests_for(x)[-1]["prompt"] for x in (A, B, C))


def test_adaptive_metrics_recommendation_and_auto_adjust(client, fake):
    same = "Le train de nuit réduit fortement les émissions tout en reliant les capitales européennes."
    fake.reset({"default": {"text": same}})
    sid = new_id()
    first = run(client, trilogue(sid, strategy="cross_trilogue_adaptive"))["turn"]
    assert first_metrics(first)["adaptive_metrics"] == {
        "interaction_depths": [0.0, 0.0, 0.0],
        "divergence_adjusted": 0.5,
    }
    assert first_metrics(first)["router_recommendations"][0]["recommended_level"] == 0.75
    result = run(
        client,
        trilogue(
            sid,
            "continue",
            strategy="cross_trilogue_adaptive",
            debate_mode="convergent",
            router_auto_adjust_enabled=True,
        ),
    )
    turn = result["turn"]
    # Three identical answers: the launch asked for more divergence, auto-adjust applies it.
    assert turn["strategy_params"]["debate_mode"] == "critical"
    m = first_metrics(turn)
    assert m["adaptive_metrics"] == {"interaction_depths": [1.0, 1.0, 1.0], "divergence_adjusted": 0.75}
    rec = m["router_recommendations"][0]
    assert rec["turn_index"] == 1 and rec["previous_level"] == 0.75 and rec["recommended_level"] == 1.0
    assert "hold your own position firmly" in fake.requests_for(C)[-1]["prompt"]
    assert trilogue_state(result)["router_recommendations"] == [rec]


def test_analysis_reads_all_three_and_takes_the_next_index(client, fake):
    fake.reset(
        {
            "default": {"text": "Une position."},
            "models": {ANALYST: {"text": "## Analyse", "tokens_in": 900, "tokens_out": 300}},
        }
    )
    sid = new_id()
    run(client, trilogue(sid))
    run(client, trilogue(sid, "continue"))
    result = run(
        client,
        trilogue(
            sid,
            "generate_synthesis",
            synthesis_model_id=ANALYST,
            synthesis_mode="emergent",
            anonymize_in_synthesis=True,
        ),
    )
    turn = result["turn"]
    sp = turn["strategy_params"]
    assert turn["turn_index"] == 2 and sp["action"] == "generate_synthesis"
    assert sp["synthesis_text"] == "## Analyse" and sp["synthesis_number"] == 1 and sp["synthesis_turn_index"] == 1
    sent = fake.requests_for(ANALYST)[0]["prompt"]
    assert all(f"Modèle {x}" in sent for x in "ABC") and not any(m in sent for m in (A, B, C))
    assert trilogue_state(result)["syntheses"][0]["synthesis_text"] == "## Analyse"
    assert turn["output_payload"]["strategy_specific_state"]["cross_trilogue"]["next_turn_index"] == 3
    assert run(client, trilogue(sid, "continue"))["turn"]["turn_index"] == 3


def restore(client, sid, turns, strategy="cross_trilogue", state=None):
    body = {"session_id": sid, "strategy_id": strategy, "turns": turns}
    if state is not None:
        body["strategy_specific_state"] = state
    return client.post("/orchestrator/restore-session", json=body)


@pytest.mark.parametrize("with_state", [False, True])
def test_restore_from_turns_keeps_a_model_id_with_a_colon(client, fake, with_state):
    local = "gemma3:4b"
    fake.reset({"models": {local: {"texts": ["Local zéro.", "Local un.", "Local deux."]}}})
    sid = new_id()
    turns = [run(client, trilogue(sid, models=(A, B, local)))["turn"]]
    turns.append(run(client, trilogue(sid, "continue"))["turn"])
    state = turns[-1]["output_payload"]["strategy_specific_state"] if with_state else None
    other = new_id()
    reply = restore(client, other, turns, "cross_trilogue_adaptive", state)
    assert reply.status_code == 200, reply.text
    assert reply.json()["model_ids"] == [A, B, local] and reply.json()["next_turn_index"] == 2
    result = run(client, trilogue(other, "continue", strategy="cross_trilogue_adaptive"))
    assert result["turn"]["turn_index"] == 2 and trilogue_state(result)["model_ids"] == [A, B, local]
    assert "Local un." in fake.requests_for(A)[-1]["prompt"]
    assert notes(result["turn"])[local]["targets"] == [A, B]


def test_an_analysis_sharing_an_index_never_replaces_the_debate_turn(client, fake):
    fake.reset({"models": {B: {"texts": ["B zéro.", "B un.", "B deux."]}}})
    sid = new_id()
    turns = [run(client, trilogue(sid))["turn"], run(client, trilogue(sid, "continue"))["turn"]]
    analysis = run(client, trilogue(sid, "generate_synthesis", synthesis_model_id=ANALYST))["turn"]
    other = new_id()
    reply = restore(client, other, turns + [{**analysis, "turn_index": 1}]).json()
    assert reply["turn_count"] == 2 and reply["next_turn_index"] == 3  # the analysis moved to index 2
    assert run(client, trilogue(other, "continue"))["turn"]["turn_index"] == 3
    assert "B un." in fake.requests_for(A)[-1]["prompt"]
    # Each cancel removes one record: the new turn, the analysis, then the debate turn 1.
    for expected in (3, 2, 1):
        deleted = client.delete(f"/orchestrator/sessions/{other}/last-turn").json()
        assert deleted["deleted_turn_index"] == expected and deleted["remaining_turns"] == expected


def test_a_restore_with_debate_turns_only_keeps_the_analysis_index_taken(client, fake):
    sid = new_id()
    turns = [run(client, trilogue(sid))["turn"], run(client, trilogue(sid, "continue"))["turn"]]
    run(client, trilogue(sid, "generate_synthesis", synthesis_model_id=ANALYST))
    # The views resend their debate turns only before a continue.
    assert (
        restore(client, sid, turns, state=turns[-1]["output_payload"]["strategy_specific_state"]).json()[
            "next_turn_index"
        ]
        == 3
    )
    assert run(client, trilogue(sid, "continue"))["turn"]["turn_index"] == 3
    assert [
        client.delete(f"/orchestrator/sessions/{sid}/last-turn").json()["deleted_turn_index"] for _ in range(2)
    ] == [3, 2]


def test_a_restore_from_the_state_alone_goes_on_from_its_last_answers(client, fake):
    fake.reset({"models": {B: {"texts": ["B zéro.", "B un.", "B deux."]}}})
    sid = new_id()
    run(client, trilogue(sid))
    run(client, trilogue(sid, "continue"))
    full = run(client, trilogue(sid, "generate_synthesis", synthesis_model_id=ANALYST))["output_payload"][
        "strategy_specific_state"
    ]
    assert restore(client, sid, [], state=full).json()["restored"] is True
    assert run(client, trilogue(sid, "continue"))["turn"]["turn_index"] == 3
    assert "B un." in fake.requests_for(A)[-1]["prompt"]


def test_a_fallback_keeps_the_three_model_ids(client, fake):
    fake.reset({"models": {C: {"error": {"status": 503, "message": "overloaded"}}}})
    sid = new_id()
    events = stream(client, trilogue(sid))
    fallback = next(e for e in events if isinstance(e, dict) and e["type"] == "fallback_in_progress")
    assert fallback["from_model"] == C and fallback["to_model"] == "gemini-2.5-flash"
    result = completed(events)
    turn = result["turn"]
    assert [s["model_ids"] for s in turn["cycles"][0]["steps"]] == [[A], [B], [C]]
    assert outputs(turn)[C]["fallback_model_id"] == "gemini-2.5-flash"
    assert outputs(turn)[C]["fallback_reason"] == fallback["reason"]
    assert trilogue_state(result)["model_ids"] == [A, B, C]


def test_a_session_whose_turn_names_the_stand_in_model_can_be_restored(client, fake):
    fake.reset({"models": {C: {"texts": ["C zéro.", "C un."]}}})
    sid = new_id()
    turns = [run(client, trilogue(sid))["turn"], run(client, trilogue(sid, "continue"))["turn"]]
    # As older versions stored it: the stand-in's id on the step and answer,
    # and no list of the requested models.
    step = next(s for s in turns[1]["cycles"][0]["steps"] if s["model_ids"] == [C])
    step["model_ids"] = ["gemini-2.5-flash"]
    step["output_payload"]["outputs"][0]["model_id"] = "gemini-2.5-flash"
    for turn in turns:
        turn["strategy_params"].pop("selected_models")
    other = new_id()
    reply = restore(client, other, turns)
    assert reply.status_code == 200 and reply.json()["model_ids"] == [A, B, C]
    result = run(client, trilogue(other, "continue"))
    assert "C un." in fake.requests_for(A)[-1]["prompt"]
    assert trilogue_state(result)["model_ids"] == [A, B, C]


def test_a_failing_model_fails_alone_and_its_turn_is_not_kept(client, fake):
    sid = new_id()
    run(client, trilogue(sid))
    fake.reset({"models": {B: {"error": {"status": 400, "message": "invalid request"}}}})
    events = stream(client, trilogue(sid, "continue"))
    assert [e["model_id"] for e in events if isinstance(e, dict) and e["type"] == "model_error"] == [B]
    assert [e["model_id"] for e in events if isinstance(e, dict) and e["type"] == "model_response"] != []
    out = outputs(completed(events)["turn"])
    assert out[B]["error"] and out[A]["error"] is None and out[C]["error"] is None
    fake.reset()
    assert run(client, trilogue(sid, "continue"))["turn"]["turn_index"] == 1


def test_delete_last_turn_then_continue_from_the_turn_before(client, fake):
    fake.reset({"models": {C: {"texts": ["C zéro.", "C un.", "C deux."]}}})
    sid = new_id()
    run(client, trilogue(sid))
    run(client, trilogue(sid, "continue"))
    assert client.delete(f"/orchestrator/sessions/{sid}/last-turn").json()["deleted_turn_index"] == 1
    result = run(client, trilogue(sid, "continue"))
    assert result["turn"]["turn_index"] == 1
    prompt = fake.requests_for(A)[-1]["prompt"]
    assert "C zéro." in prompt and "C un." not in prompt


def test_two_models_are_no_trilogue(client, fake):
    events = stream(client, trilogue(new_id(), models=(A, B)))
    assert "exactement trois" in errors_of(events)[0]["message"] and fake.requests == []
    sid = new_id()
    turns = [run(client, run_request(sid))["turn"]]  # a two-model cross dialogue
    refused = restore(client, new_id(), turns)
    assert refused.status_code == 400 and "cross_trilogue" in refused.json()["detail"]
    # Nor does a trilogue continue a cross dialogue session.
    assert errors_of(stream(client, trilogue(sid, "continue")))
