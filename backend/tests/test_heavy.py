"""Long answers: each travels once in the events, and the service keeps
answering its health probe while it stores, measures and sends them."""
import json
import threading
import time
import uuid

import httpx
import pytest

from app import jsontext
from app.main import app
from app.sessions import SessionStore
from app.strategies.cross_dialogue.service import CrossDialogue
from tests.conftest import completed, run_request

A, B, ANALYST = "gpt-4o", "claude-sonnet-4-6", "gemini-2.5-pro"
LINE = 'Le train de nuit relie les capitales, et "taxer le kérosène" finance le rail.\n'


def long_answer(mib):
    return LINE * int(mib * 2**20 / len(LINE.encode()))


def stream_bytes(client, body):
    """(bytes the event stream carried, its decoded events)."""
    with client.stream("POST", "/orchestrator/run/stream", json=body) as response:
        assert response.status_code == 200
        raw = b"".join(response.iter_bytes())
    lines = [line[6:] for line in raw.decode().split("\n") if line.startswith("data: ")]
    return len(raw), [line if line == "[DONE]" else json.loads(line) for line in lines]


@pytest.mark.parametrize(
    "value",
    [
        {"a": 'é\ud800\n"x', 1: [1.5, True, None, {"": []}], None: "z", 2.5: ("t", 2**70), False: -0.0},
        "y" * jsontext.PIECE,
        ["«" * (jsontext.PIECE + 1), "\ud83d" + "w" * (3 * jsontext.PIECE) + "\ude00"],
        [[[[{}]]]],
    ],
    ids=["mixed", "one-piece", "several-pieces", "nested"],
)
@pytest.mark.parametrize("ensure_ascii", [False, True])
def test_piecewise_json_is_the_text_json_writes(value, ensure_ascii):
    assert jsontext.dumps(value, ensure_ascii) == json.dumps(value, ensure_ascii=ensure_ascii)


@pytest.mark.parametrize(
    "action, answering, travels",
    [
        # As its model_response, and in the turn of the complete event.
        ("continue", (A, B), 2.0),
        # In the complete event alone: the analysis text, its output, the state's list of analyses.
        ("generate_synthesis", (ANALYST,), 3.0),
    ],
)
def test_an_answer_travels_once_in_the_events(client, fake, action, answering, travels):
    sid = str(uuid.uuid4())
    completed(stream_bytes(client, run_request(sid))[1])
    texts = {m: long_answer(1) for m in answering}
    fake.reset({"models": {m: {"text": t} for m, t in texts.items()}})
    body = run_request(sid, action, synthesis_model_id=ANALYST, strategy="cross_dialogue")
    size, events = stream_bytes(client, body)
    completed(events)
    answered = sum(len(t.encode()) for t in texts.values())
    # The rest of the events (metrics, notes, ids) is a few KiB.
    assert size < travels * answered * 1.03 + 64 * 1024, size / answered


@pytest.mark.parametrize(
    "blocked, where",
    [(SessionStore, "add_turn"), (CrossDialogue, "_measures")],
    ids=["store-write", "adaptive-measures"],
)
def test_health_is_answered_while_a_turn_is_stored_or_measured(local, fake, monkeypatch, blocked, where):
    sid = str(uuid.uuid4())
    assert local.post("/api/orchestrator/run/stream", json=run_request(sid, strategy="cross_dialogue_adaptive"))
    entered, release = threading.Event(), threading.Event()
    original = getattr(blocked, where)

    def held(*args, **kwargs):
        entered.set()
        release.wait(30)
        return original(*args, **kwargs)

    monkeypatch.setattr(blocked, where, held)
    body = run_request(sid, "continue", strategy="cross_dialogue_adaptive")
    turn = threading.Thread(target=lambda: local.post("/api/orchestrator/run/stream", json=body))
    turn.start()
    try:
        assert entered.wait(30)
        answered = []
        probe = threading.Thread(target=lambda: answered.append(local.get("/health").json()))
        probe.start()
        probe.join(10)
        assert answered == [{"status": "ok"}]  # served while the turn's step still runs
    finally:
        release.set()
        turn.join(30)
    assert app.state.store.get(sid).next_turn_index == 2


def test_health_stays_within_the_page_probe_time_during_a_large_turn(service, client, fake):
    """Two answers of 8 MiB in an adaptive turn: every probe is answered well
    within the 2 s after which the page counts the service as down."""
    sid = str(uuid.uuid4())
    completed(stream_bytes(client, run_request(sid, strategy="cross_dialogue_adaptive"))[1])
    fake.reset({"models": {m: {"text": long_answer(8)} for m in (A, B)}})
    times, done = [], threading.Event()

    def probe():
        with httpx.Client(base_url=service.base, timeout=30) as http:
            while not done.is_set():
                started = time.monotonic()
                assert http.get("/health").status_code == 200
                times.append(time.monotonic() - started)
                time.sleep(0.05)

    prober = threading.Thread(target=probe)
    prober.start()
    try:
        completed(stream_bytes(client, run_request(sid, "continue", strategy="cross_dialogue_adaptive"))[1])
    finally:
        done.set()
        prober.join(30)
    assert len(times) > 5 and max(times) < 2.0, max(times)
