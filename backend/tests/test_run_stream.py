import time
import uuid

import pytest

from app.pricing import cost_eur
from tests.conftest import completed, first_metrics, outputs, run_request, stream

A, B = "gpt-4o", "claude-sonnet-4-6"


def new_id():
    return str(uuid.uuid4())


def launch(client, fake, sid, **params):
    return completed(stream(client, run_request(sid, **params)))


def test_launch_streams_each_answer_then_one_complete_turn(client, fake):
    fake.reset(
        {
            "models": {
                A: {"text": "Position A.", "latency_ms": 50, "tokens_in": 120, "tokens_out": 40},
                B: {"text": "Position B.", "latency_ms": 700, "tokens_in": 130, "tokens_out": 60},
            }
        }
    )
    sid = new_id()
    events = stream(client, run_request(sid))
    kinds = [e if isinstance(e, str) else e["type"] for e in events]
    assert kinds == ["model_response", "model_response", "complete", "[DONE]"]
    assert [e["model_id"] for e in events[:2]] == [A, B]  # the faster model first
    first = events[0]
    assert first["response_text"] == "Position A." and first["tokens_in"] == 120 and first["tokens_out"] == 40
    turn = events[2]["result"]["turn"]
    assert turn["turn_index"] == 0 and turn["user_message"] == "Faut-il taxer le kérosène ?"
    steps = turn["cycles"][0]["steps"]
    assert [s["step_type"] for s in steps] == ["generate", "generate"]
    assert [s["model_ids"] for s in steps] == [[A], [B]]
    out = outputs(turn)
    assert out[B]["response_text"] == "Position B." and out[B]["error"] is None
    assert out[B]["latency_ms"] >= 700
    assert out[B]["cost_eur"] == pytest.approx(cost_eur(B, "anthropic", 130, 60))
    m = first_metrics(turn)
    assert m["tokens_in_total_turn"] == 250 and m["tokens_out_total_turn"] == 100
    assert m["cost_eur_turn"] == pytest.approx(out[A]["cost_eur"] + out[B]["cost_eur"])
    assert m["cost_eur_cumulative"] == pytest.approx(m["cost_eur_turn"])
    assert "api_keys" not in str(turn) and "sk-test-openai" not in str(events)


def test_answers_are_flushed_before_the_slower_model_is_done(client, fake):
    fake.reset({"models": {A: {"latency_ms": 100}, B: {"latency_ms": 1500}}})
    with client.stream("POST", "/orchestrator/run/stream", json=run_request(new_id())) as response:
        lines = response.iter_lines()
        first = next(line for line in lines if line.startswith("data: "))
        assert A in first
        assert all("answered_at" not in r for r in fake.requests_for(B))
        for _ in lines:
            pass


def test_a_client_that_leaves_mid_turn_stops_the_turn_and_nothing_is_kept(client, fake):
    fake.reset({"models": {A: {"latency_ms": 50}, B: {"latency_ms": 800}}})
    sid = new_id()
    with client.stream("POST", "/orchestrator/run/stream", json=run_request(sid)) as response:
        assert A in next(line for line in response.iter_lines() if line.startswith("data: "))
    time.sleep(1.2)  # past the slower model's answer: a turn still running would be stored by now
    events = stream(client, run_request(sid, "continue"))
    assert "Aucun état de dialogue trouvé" in events[-2]["message"]


def test_continue_answers_the_other_model_with_next_index(client, fake):
    fake.reset(
        {
            "models": {
                A: {"texts": ["Alpha dit oui.", "Alpha répond."]},
                B: {"texts": ["Bravo dit non.", "Bravo répond."]},
            }
        }
    )
    sid = new_id()
    launch(client, fake, sid)
    body = run_request(sid, "continue", user_intervention="Parlez du train de nuit.", max_output_tokens_per_model=321)
    result = completed(stream(client, body))
    assert result["turn"]["turn_index"] == 1
    prompt_a, prompt_b = fake.requests_for(A)[1], fake.requests_for(B)[1]
    assert "Bravo dit non." in prompt_a["prompt"] and "Alpha dit oui." in prompt_b["prompt"]
    assert "Parlez du train de nuit." in prompt_a["prompt"]
    assert prompt_a["body"]["max_completion_tokens"] == 321 and prompt_b["body"]["max_tokens"] == 321
    sp = result["turn"]["strategy_params"]
    assert sp["selected_models"] == [A, B] and sp["debate_mode"] == "balanced"
    assert result["turn"]["user_message"] == "Parlez du train de nuit."
    state = result["output_payload"]["strategy_specific_state"]["cross_dialogue"]
    # This turn's answers travel in the turn; its state does not send them again.
    assert state["next_turn_index"] == 2 and outputs(result["turn"])[A]["response_text"] == "Alpha répond."
    assert "last_responses" not in state


def test_input_budget_bounds_the_prompt(client, fake):
    long_answer = "argument " * 4000
    fake.reset({"models": {B: {"texts": [long_answer]}}})
    sid = new_id()
    launch(client, fake, sid)
    completed(stream(client, run_request(sid, "continue", max_input_tokens_per_model=500)))
    sent = fake.requests_for(A)[1]
    assert len(sent["system"]) + len(sent["prompt"]) <= 500 * 4 + 16
    assert "argument" in sent["prompt"]


def test_unknown_session_continue_is_an_error_event(client, fake):
    events = stream(client, run_request(new_id(), "continue"))
    assert events[-1] == "[DONE]" and events[-2]["type"] == "error"
    assert "Aucun état de dialogue trouvé" in events[-2]["message"]
    assert fake.requests == []


@pytest.mark.parametrize(
    "error, quota, marker",
    [
        ({"status": 400, "message": "invalid request"}, False, None),
        ({"status": 429, "message": "You exceeded your current quota", "type": "insufficient_quota"}, True, None),
        (
            {
                "status": 400,
                "message": "You have reached your specified API usage limits. "
                "You will regain access on 2031-07-01 at 00:00 UTC.",
            },
            True,
            "[SPEND_CAP:anthropic:claude-sonnet-4-6:2031-07-01]",
        ),
    ],
)
def test_failed_model_sets_error_and_is_not_kept(client, fake, error, quota, marker):
    sid = new_id()
    launch(client, fake, sid)
    fake.reset({"models": {B: {"error": error}}})
    events = stream(client, run_request(sid, "continue"))
    errors = [e for e in events if isinstance(e, dict) and e["type"] == "model_error"]
    assert len(errors) == 1 and errors[0]["model_id"] == B and errors[0]["is_quota_error"] is quota
    result = completed(events)
    out = outputs(result["turn"])
    assert out[B]["error"] and out[B]["is_quota_error"] is quota and out[A]["error"] is None
    if marker:
        assert out[B]["error"].startswith(marker)
    # The failed turn was not kept: the retry gets the same index.
    fake.reset()
    assert completed(stream(client, run_request(sid, "continue")))["turn"]["turn_index"] == 1


@pytest.mark.parametrize(
    "keys, script, failed, text",
    [
        ({"openai": "sk-test-openai-0001"}, {}, B, "ANTHROPIC_API_KEY not set"),
        ({"openai": "sk-test-openai-0001", "anthropic": "sk-ant-clé-0002"}, {}, B, "clé API invalide"),
        (None, {"models": {A: {"raw_body": {"choices": "nope"}}}}, A, "réponse inattendue"),
    ],
)
def test_a_model_that_cannot_answer_fails_alone(client, fake, keys, script, failed, text):
    fake.reset(script)
    events = stream(client, run_request(new_id(), keys=keys))
    out = outputs(completed(events)["turn"])
    assert text in out[failed]["error"]
    assert [o["error"] for m, o in out.items() if m != failed] == [None]
    assert "sk-ant-clé" not in str(events)


def test_overloaded_model_falls_back_within_its_provider(client, fake):
    fake.reset({"models": {A: {"error": {"status": 503, "message": "overloaded"}}}})
    events = stream(client, run_request(new_id()))
    fallback = next(e for e in events if isinstance(e, dict) and e["type"] == "fallback_in_progress")
    assert fallback["provider"] == "openai" and fallback["from_model"] == A and fallback["to_model"] == "gpt-4o-mini"
    assert fallback["attempt"] == 1
    out = outputs(completed(events)["turn"])[A]
    assert out["error"] is None and out["fallback_model_id"] == "gpt-4o-mini"
    assert out["fallback_reason"] == fallback["reason"] and "overloaded" in out["fallback_reason"]
    assert out["response_text"] == "Réponse 1 de gpt-4o-mini."


def test_analysis_is_a_pseudo_turn_with_the_next_index(client, fake):
    fake.reset(
        {
            "models": {
                "gemini-2.5-pro": {"text": "## Analyse", "tokens_in": 900, "tokens_out": 300},
                A: {"text": "Oui."},
                B: {"text": "Non."},
            }
        }
    )
    sid = new_id()
    first = launch(client, fake, sid)
    completed(stream(client, run_request(sid, "continue")))
    result = completed(
        stream(
            client,
            run_request(
                sid,
                "generate_synthesis",
                synthesis_model_id="gemini-2.5-pro",
                synthesis_mode="disagreements",
                max_synthesis_tokens=4000,
                anonymize_in_synthesis=True,
            ),
        )
    )
    turn = result["turn"]
    sp = turn["strategy_params"]
    assert turn["turn_index"] == 2 and sp["action"] == "generate_synthesis"
    assert sp["synthesis_text"] == "## Analyse" and sp["synthesis_model_id"] == "gemini-2.5-pro"
    assert sp["synthesis_mode"] == "disagreements" and sp["synthesis_number"] == 1
    assert sp["synthesis_turn_index"] == 1 and sp["synthesis_temperature"] == 0.3
    assert sp["synthesis_cost_eur"] == pytest.approx(cost_eur("gemini-2.5-pro", "google", 900, 300))
    sent = fake.requests_for("gemini-2.5-pro")[0]
    assert "Modèle A" in sent["prompt"] and A not in sent["prompt"]
    m = first_metrics(turn)
    assert m["cost_eur_cumulative_syntheses"] == pytest.approx(sp["synthesis_cost_eur"])
    assert m["cost_eur_cumulative"] == pytest.approx(
        m["cost_eur_cumulative_models"] + m["cost_eur_cumulative_summaries"] + m["cost_eur_cumulative_syntheses"]
    )
    state = result["output_payload"]["strategy_specific_state"]["cross_dialogue"]
    assert state["syntheses"][0]["synthesis_text"] == "## Analyse"
    # Debate turns after an analysis keep numbering on: no shared index.
    assert completed(stream(client, run_request(sid, "continue")))["turn"]["turn_index"] == 3
    assert first["turn"]["turn_index"] == 0


def test_summary_is_reported_and_never_counted_twice(client, fake):
    fake.reset({"models": {"gpt-4o-mini": {"text": "Résumé du débat.", "tokens_in": 500, "tokens_out": 100}}})
    sid = new_id()
    launch(client, fake, sid, enable_summary=True, summary_every_n_turns=2, summary_model_id="gpt-4o-mini")
    result = completed(stream(client, run_request(sid, "continue")))
    turn = result["turn"]
    steps = turn["cycles"][0]["steps"]
    summary = steps[-1]["output_payload"]["metrics"]
    assert steps[-1]["step_type"] == "summarize" and summary["context_summary_performed"] is True
    assert summary["context_summary"] == "Résumé du débat." and summary["context_summary_model"] == "gpt-4o-mini"
    summary_cost = cost_eur("gpt-4o-mini", "openai", 500, 100)
    assert summary["context_summary_cost"] == pytest.approx(summary_cost)
    m = first_metrics(turn)
    model_cost = sum(o["cost_eur"] for o in outputs(turn).values())
    assert m["cost_eur_turn"] == pytest.approx(model_cost)
    assert m["tokens_in_total_turn"] == sum(o["tokens_in"] for o in outputs(turn).values()) + 500
    assert m["cost_eur_cumulative_summaries"] == pytest.approx(summary_cost)
    assert m["cost_eur_cumulative"] == pytest.approx(m["cost_eur_cumulative_models"] + summary_cost)
    state = result["output_payload"]["strategy_specific_state"]["cross_dialogue"]
    assert state["global_summary"] == "Résumé du débat."
    completed(stream(client, run_request(sid, "continue")))
    assert "Résumé du débat." in fake.requests_for(A)[-1]["prompt"]


def test_delete_last_turn_then_continue_from_the_turn_before(client, fake):
    fake.reset({"models": {B: {"texts": ["B zéro.", "B un.", "B deux."]}}})
    sid = new_id()
    launch(client, fake, sid)
    completed(stream(client, run_request(sid, "continue")))
    reply = client.delete(f"/orchestrator/sessions/{sid}/last-turn")
    assert reply.status_code == 200 and reply.json()["deleted_turn_index"] == 1
    result = completed(stream(client, run_request(sid, "continue")))
    assert result["turn"]["turn_index"] == 1
    assert "B zéro." in fake.requests_for(A)[-1]["prompt"] and "B un." not in fake.requests_for(A)[-1]["prompt"]
    missing = client.delete(f"/orchestrator/sessions/{new_id()}/last-turn")
    assert missing.status_code == 404 and "detail" in missing.json()


def test_restore_with_turns_and_no_state_rebuilds_it(client, fake):
    sid = new_id()
    fake.reset({"models": {A: {"texts": ["A initial."]}, B: {"texts": ["B initial."]}}})
    turns = [launch(client, fake, sid)["turn"]]
    fake.reset({"models": {A: {"texts": ["A suite."]}, B: {"texts": ["B suite."]}}})
    turns.append(completed(stream(client, run_request(sid, "continue")))["turn"])
    other = new_id()
    reply = client.post(
        "/orchestrator/restore-session", json={"session_id": other, "strategy_id": "cross_dialogue", "turns": turns}
    )
    assert reply.status_code == 200 and reply.json()["has_strategy_specific_state"] is True
    result = completed(stream(client, run_request(other, "continue")))
    assert result["turn"]["turn_index"] == 2
    assert "B suite." in fake.requests_for(A)[-1]["prompt"]
    assert result["turn"]["strategy_params"]["selected_models"] == [A, B]


def test_failed_analysis_is_an_error_event_and_leaves_no_pseudo_turn(client, fake):
    sid = new_id()
    launch(client, fake, sid)
    fake.reset(
        {
            "models": {
                "gemini-2.5-pro": {
                    "error": {"status": 429, "message": "Quota exceeded", "type": "RESOURCE_EXHAUSTED"},
                    "fail_times": 1,
                }
            }
        }
    )
    body = run_request(sid, "generate_synthesis", synthesis_model_id="gemini-2.5-pro", synthesis_mode="meta")
    events = stream(client, body)
    assert events[-1] == "[DONE]" and events[-2]["type"] == "error" and "429" in events[-2]["message"]
    result = completed(stream(client, body))
    assert result["turn"]["turn_index"] == 1 and result["turn"]["strategy_params"]["synthesis_number"] == 1
