"""The service under faults and hostile input: storage that never runs ahead
of the database, keys never echoed, bodies checked as schemas."""
import asyncio
import base64
import json
import os
import sqlite3
import stat
import uuid

import httpx
import pytest
from fastapi.testclient import TestClient

from app.api.event_stream import event_line
from app.main import app
from app.providers import ChatRequest, ProviderError, google
from app.providers.http import call_json
from app.sessions import Session, SessionStore, StorageError
from tests.conftest import KEYS, completed, outputs, run_request, stream

A, B = "gpt-4o", "claude-sonnet-4-6"


def new_id():
    return str(uuid.uuid4())


def turn(i, text="t"):
    """A turn of a two-model cross dialogue (a session of another count is not restored)."""
    return {
        "turn_index": i,
        "strategy_params": {"action": "continue"},
        "cycles": [
            {
                "index": 0,
                "steps": [
                    {
                        "step_type": "generate",
                        "output_payload": {"outputs": [{"model_id": model, "response_text": f"{text}{i}"}]},
                    }
                    for model in (A, B)
                ],
            }
        ],
    }


def deny_writes(db: sqlite3.Connection) -> None:
    # A write the database refuses, like a full disk: every insert, update and delete fails.
    denied = {sqlite3.SQLITE_INSERT, sqlite3.SQLITE_UPDATE, sqlite3.SQLITE_DELETE}
    db.set_authorizer(lambda action, *_: sqlite3.SQLITE_DENY if action in denied else sqlite3.SQLITE_OK)


def stored(data_dir, sid):
    """The session as a freshly started service reads it from the database."""
    fresh = SessionStore(str(data_dir))
    try:
        session = fresh.get(sid)
        return None if session is None else (session.config, [t["turn_index"] for t in session.turns], session.seed)
    finally:
        fresh.close()


@pytest.mark.parametrize(
    "operation",
    [
        lambda store, s: store.add_turn(s, turn(2)),
        lambda store, s: store.replace(
            Session(s.session_id, s.strategy_id, {"selected_models": [B, A]}, [turn(0, "x")])
        ),
        lambda store, s: store.remove_last_turn(s),
    ],
    ids=["add_turn", "replace", "remove_last_turn"],
)
def test_a_failed_write_leaves_memory_and_database_equal(tmp_path, operation):
    store = SessionStore(str(tmp_path))
    sid = new_id()
    store.replace(
        Session(sid, "cross_dialogue", {"selected_models": [A, B]}, [turn(0), turn(1)], {"next_turn_index": 2})
    )
    before = stored(tmp_path, sid)
    session = store.get(sid)
    session.config["debate_mode"] = "critical"  # a change in progress, made before the write
    deny_writes(store._db)
    with pytest.raises(StorageError) as refused:
        operation(store, session)
    assert "Enregistrement impossible" in str(refused.value)
    kept = store.get(sid)
    assert (kept.config, [t["turn_index"] for t in kept.turns], kept.seed) == before == stored(tmp_path, sid)
    assert kept.next_turn_index == 2
    store.close()


def test_a_data_folder_that_cannot_be_opened_degrades_the_store(tmp_path):
    blocker = tmp_path / "data"
    blocker.write_text("a file where the folder should be")
    store = SessionStore(str(blocker))
    assert "FileExistsError" in store.writable_error()
    with pytest.raises(StorageError):
        store.replace(Session(new_id(), "cross_dialogue", {}, [turn(0)]))
    assert SessionStore(None).writable_error() is None


def run(client, body):
    with client.stream("POST", "/api/orchestrator/run/stream", json=body) as reply:
        if reply.status_code != 200:
            reply.read()
            return reply.status_code, reply.json()
        lines = [line.rstrip("\r\n")[6:] for line in reply.iter_lines() if line.startswith("data: ")]
    return 200, [data if data == "[DONE]" else json.loads(data) for data in lines]


def test_a_turn_whose_write_fails_is_not_kept_and_the_next_takes_its_index(local, fake, tmp_path):
    sid = new_id()
    completed(run(local, run_request(sid))[1])
    store = app.state.store
    deny_writes(store._db)
    store.writable_error = lambda: None  # the store looked writable when the turn began
    status, events = run(local, run_request(sid, "continue"))
    assert status == 200 and events[-2]["type"] == "error" and "Enregistrement impossible" in events[-2]["message"]
    store._db.set_authorizer(None)
    del store.writable_error
    assert completed(run(local, run_request(sid, "continue"))[1])["turn"]["turn_index"] == 1
    assert stored(tmp_path, sid)[1] == [0, 1]


def test_a_read_only_store_refuses_before_any_provider_call(local, fake):
    sid = new_id()
    assert local.get("/health").json() == {"status": "ok"}
    store = app.state.store
    store._db.execute("PRAGMA query_only = ON")  # the database refuses every write, as a read-only file does
    health = local.get("/health").json()
    assert health["status"] == "degraded" and "readonly" in health["reason"]
    status, answer = run(local, run_request(sid))
    assert status == 503 and "Aucun fournisseur n'a été appelé" in answer["detail"]
    assert fake.requests == []
    restored = local.post("/api/orchestrator/restore-session", json={"session_id": sid, "turns": [turn(0)]})
    assert restored.status_code == 503 and "Enregistrement impossible" in restored.json()["detail"]
    assert local.post("/api/orchestrator/restore-session", json={"session_id": sid}).json()["restored"] is False


def test_an_unwritable_data_folder_refuses_snapshots_and_health_says_degraded(fake_server, tmp_path, monkeypatch):
    blocker = tmp_path / "data"
    blocker.write_text("a file where the folder should be")
    monkeypatch.setenv("QUILLASTRO_DATA_DIR", str(blocker))
    with TestClient(app, base_url="http://127.0.0.1:8000") as client:
        health = client.get("/health").json()
        assert health["status"] == "degraded" and "FileExistsError" in health["reason"]
        saved = client.post(f"/api/sessions/{new_id()}/snapshot", json={"id": "s", "turns": []})
        assert saved.status_code == 503 and "Enregistrement impossible" in saved.json()["detail"]


def test_a_failed_write_makes_health_degraded_until_a_write_goes_through(local):
    sid = new_id()
    store = app.state.store
    # Only snapshots are refused, as a full disk refuses a large write and still takes the small probe.
    store._db.set_authorizer(
        lambda action, table, *_: sqlite3.SQLITE_DENY
        if action == sqlite3.SQLITE_INSERT and table == "snapshots"
        else sqlite3.SQLITE_OK
    )
    assert local.post(f"/api/sessions/{sid}/snapshot", json={"id": sid}).status_code == 503
    health = local.get("/health").json()
    assert health["status"] == "degraded" and "DatabaseError" in health["reason"]
    store._db.set_authorizer(None)
    assert local.post(f"/api/sessions/{sid}/snapshot", json={"id": sid}).json()["stored"] is True
    assert local.get("/health").json() == {"status": "ok"}


def test_a_snapshot_sent_from_a_position_builds_on_the_copy_kept(local):
    sid = new_id()
    url = f"/api/sessions/{sid}/snapshot"

    def kept():
        row = app.state.store._db.execute("SELECT body FROM snapshots WHERE session_id = ?", (sid,)).fetchone()
        return json.loads(row[0])

    def send(turns_from, title, turns):
        return local.post(f"{url}?turns_from={turns_from}", json={"id": sid, "title": title, "turns": turns})

    assert send(1, "a", [turn(1)]).status_code == 409  # nothing kept yet to build on
    assert local.post(url, json={"id": sid, "title": "a", "turns": [turn(0), turn(1)]}).json()["stored"] is True
    assert send(2, "b", [turn(2)]).json() == {"status": "ok", "session_id": sid, "stored": True}
    assert kept() == {"id": sid, "title": "b", "turns": [turn(0), turn(1), turn(2)]}
    # The last turns cancelled and another one in their place.
    assert send(1, "c", [turn(5)]).status_code == 200
    assert kept() == {"id": sid, "title": "c", "turns": [turn(0), turn(5)]}
    assert send(3, "d", [turn(6)]).status_code == 409  # more turns than kept: the copy stays as it was
    assert kept()["title"] == "c"
    for query, body in (("-1", {"turns": []}), ("x", {"turns": []}), ("0", {"turns": {"0": turn(0)}})):
        assert local.post(f"{url}?turns_from={query}", json=body).status_code == 422


def test_an_unexpected_failure_answers_500_with_its_detail_and_cors(local, monkeypatch):
    def broken(_):
        raise RuntimeError("boom")

    monkeypatch.setattr(app.state.store, "get", broken)
    origin = "app://quillastro.localhost"
    reply = local.delete(f"/api/orchestrator/sessions/{new_id()}/last-turn", headers={"Origin": origin})
    assert reply.status_code == 500 and reply.json()["detail"] == "Erreur interne du service d'orchestration."
    assert reply.headers["access-control-allow-origin"] == origin


def fragments(key):
    return {key[i : i + 8] for i in range(len(key) - 7)}


def masked(key):
    return key[:10] + "*" * 20 + key[-4:]


@pytest.mark.parametrize(
    "key, error",
    [
        # A long non-JSON error page with the key right where a cut at 500 characters falls.
        ("sk-" + uuid.uuid4().hex, {"status": 401, "raw_text": "<html>" + "x" * 480 + "{key} refusée</html>"}),
        # A key with a control character: the HTTP library would quote the header.
        ("sk-" + uuid.uuid4().hex[:16] + "\n" + uuid.uuid4().hex[:16], None),
        # The provider masks the key itself, without a prefix we know.
        ("zq" + uuid.uuid4().hex, "masked"),
    ],
    ids=["cut", "control-character", "masked"],
)
def test_provider_errors_carry_no_fragment_of_the_key(client, fake, key, error):
    if error == "masked":
        error = {"status": 401, "message": f"Incorrect API key provided: {masked(key)}. Find yours at ..."}
    fake.reset({"models": {A: {"error": error}}} if error else None)
    events = stream(client, run_request(new_id(), keys={**KEYS, "openai": key}))
    out = outputs(completed(events)["turn"])[A]
    assert out["error"]
    text = json.dumps(events, ensure_ascii=False)
    assert not [f for f in fragments(key) if f in text]
    assert "*" * 4 not in text
    assert all("\n" not in (r["key"] or "") for r in fake.requests)


@pytest.mark.parametrize(
    "body, field",
    [
        ({"turns": [{"turn_index": 2**63}]}, "turn_index"),
        ({"turns": [{"turn_index": 1, "cycles": "abc"}]}, "cycles"),
        ({"turns": [{"turn_index": "3"}]}, "turn_index"),
        (
            {"turns": [{"turn_index": 0, "cycles": [{"steps": [{"output_payload": {"outputs": [{"model_id": 7}]}}]}]}]},
            "model_id",
        ),
        ({"strategy_specific_state": {"cross_dialogue": {"next_turn_index": 2**70}}}, "next_turn_index"),
        (
            {"strategy_specific_state": {"cross_dialogue": {"config": {"max_input_tokens_per_model": "8000"}}}},
            "max_input_tokens_per_model",
        ),
        ({"turns": [{"turn_index": 0, "user_message": "sujet \ud800"}]}, "user_message"),
        ({"session_id": "a\ud800b"}, "session_id"),
        ({"session_id": "line\nforged"}, "session_id"),
        ({"turns": "none"}, "turns"),
    ],
)
def test_bad_restore_bodies_are_refused_naming_the_field(client, body, field):
    payload = json.dumps({"session_id": new_id(), "strategy_id": "cross_dialogue", **body}).encode()
    reply = client.post("/orchestrator/restore-session", content=payload, headers={"content-type": "application/json"})
    assert reply.status_code == 422 and field in reply.json()["detail"], reply.text


@pytest.mark.parametrize(
    "params, top, field",
    [
        ({"max_output_tokens_per_model": 2**70}, {}, "max_output_tokens_per_model"),
        ({"max_output_tokens_per_model": 0}, {}, "max_output_tokens_per_model"),
        ({"summary_every_n_turns": "2"}, {}, "summary_every_n_turns"),
        ({"selected_models": [A, 3]}, {}, "selected_models"),
        ({"selected_models": [f"gpt-{i}" for i in range(9)]}, {}, "selected_models"),
        ({"user_intervention": "oui \udc00"}, {}, "user_intervention"),
        ({}, {"user_message": "sujet \ud83d"}, "user_message"),
        ({}, {"max_cycles": 2**64}, "max_cycles"),
        ({}, {"extra": {"deep": [1.5, float("inf")]}}, "extra.deep[1]"),
        ({}, {"use_web_search": "yes"}, "use_web_search"),
    ],
)
def test_bad_run_bodies_are_refused_before_any_provider_call(client, fake, params, top, field):
    body = run_request(new_id(), **params)
    body.update(top)
    reply = client.post(
        "/orchestrator/run/stream", content=json.dumps(body).encode(), headers={"content-type": "application/json"}
    )
    assert reply.status_code == 422 and field in reply.json()["detail"], reply.text
    assert fake.requests == []


def test_a_three_model_request_is_accepted(client, fake):
    body = run_request(new_id(), models=(A, B, "gemini-2.5-pro"), strategy="cross_trilogue")
    reply = client.post("/orchestrator/run/stream", json=body)
    assert reply.status_code == 200


def test_a_model_id_stays_one_segment_of_the_provider_path(monkeypatch):
    monkeypatch.setenv("QUILLASTRO_PROVIDER_BASE_URL_GOOGLE", "http://provider.test/v1beta")
    paths = []

    def answer(request):
        paths.append(request.url.raw_path)
        return httpx.Response(200, json={"candidates": [{"content": {"parts": [{"text": "ok"}]}}]})

    async def call():
        async with httpx.AsyncClient(transport=httpx.MockTransport(answer)) as http:
            return await google.chat(
                http,
                "google",
                ChatRequest(model="gemini-2.5-pro/../x?k=1#", system="", prompt="p", api_key="AIza-test"),
            )

    assert asyncio.run(call()).text == "ok"
    assert paths == [b"/v1beta/models/gemini-2.5-pro%2F..%2Fx%3Fk%3D1%23:generateContent"]


def test_a_lone_surrogate_in_an_answer_becomes_its_json_escape():
    line = event_line({"type": "model_response", "response_text": "moitié \ud800 de paire"})
    assert json.loads(line.decode("utf-8")[6:])["response_text"] == "moitié \ud800 de paire"


@pytest.mark.parametrize("sid", ["line%0Aforged", "x" * 257, "tab%09"], ids=["newline", "too-long", "tab"])
@pytest.mark.parametrize(
    "method, path",
    [("DELETE", "/orchestrator/sessions/{}/last-turn"), ("POST", "/sessions/{}/snapshot")],
    ids=["delete", "snapshot"],
)
def test_session_ids_in_paths_are_checked_like_those_in_bodies(client, sid, method, path):
    reply = client.request(method, path.format(sid), json={"id": "x", "turns": []})
    assert reply.status_code == 422 and "session_id" in reply.json()["detail"], reply.text


KEY_SPELLINGS = {
    "upper": str.upper,
    "html-decimal": lambda k: "".join(f"&#{ord(c)};" for c in k),
    "html-hex": lambda k: "".join(f"&#X{ord(c):02X};" for c in k),
    "html-named": lambda k: k.replace("_", "&lowbar;").replace(".", "&period;"),
    "base64-in-credentials": lambda k: base64.b64encode(f"user:{k}".encode()).decode(),
    "base64-url": lambda k: base64.urlsafe_b64encode(f"x{k}".encode()).decode().rstrip("="),
    "hex": lambda k: k.encode().hex(),
    "hex-upper": lambda k: k.encode().hex().upper(),
    "u-escapes": lambda k: "".join(f"\\u{ord(c):04x}" for c in k),
    "url-encoded": lambda k: "".join(f"%{ord(c):02X}" for c in k),
}


@pytest.mark.parametrize("spell", KEY_SPELLINGS.values(), ids=KEY_SPELLINGS.keys())
def test_a_key_quoted_back_in_any_spelling_is_scrubbed(spell):
    key = "zq." + uuid.uuid4().hex[:12] + "_" + uuid.uuid4().hex[:12]
    spelled = spell(key)
    body = {"error": {"message": f"Incorrect API key provided: {spelled}. See the documentation."}}

    async def call():
        reply = httpx.MockTransport(lambda request: httpx.Response(401, json=body))
        async with httpx.AsyncClient(transport=reply) as http:
            await call_json(
                http, "POST", "http://provider.test/chat", provider="openai", model=A, headers={}, secret=key
            )

    with pytest.raises(ProviderError) as refused:
        asyncio.run(call())
    text = str(refused.value)
    assert "Incorrect API key provided" in text and "See the documentation." in text
    assert not [spelled[i : i + 8] for i in range(len(spelled) - 7) if spelled[i : i + 8] in text], text


@pytest.mark.parametrize("earlier", [False, True], ids=["new", "left-by-an-earlier-version"])
def test_the_session_store_keeps_its_files_to_this_user(tmp_path, earlier):
    data = tmp_path / "share" / "data"
    if earlier:  # as an earlier version left them
        data.mkdir(parents=True, mode=0o755)
        os.chmod(data, 0o755)
        SessionStore(str(data)).close()
        for path in data.iterdir():
            os.chmod(path, 0o644)
    store = SessionStore(str(data))
    sid = new_id()
    store.replace(Session(sid, "cross_dialogue", {"selected_models": [A, B]}, [turn(0)]))
    store.save_snapshot(sid, {"id": sid})
    files = {p.name: stat.S_IMODE(p.stat().st_mode) for p in data.iterdir()}
    assert {"sessions.sqlite3", "sessions.sqlite3-wal", "sessions.sqlite3-shm"} <= set(files)
    assert set(files.values()) == {0o600}, files
    folders = [data] if earlier else [data, data.parent]
    assert [stat.S_IMODE(f.stat().st_mode) for f in folders] == [0o700] * len(folders)
    store.close()
