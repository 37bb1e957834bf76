import uuid

import pytest

from app.providers.base import ProviderError
from tests.conftest import KEYS, completed, outputs, run_request, stream
from tests.fake_provider import DEFAULT_MODEL_LISTS

PROVIDERS = list(KEYS) + ["ollama"]


@pytest.mark.parametrize("provider", PROVIDERS)
def test_model_list_with_a_valid_key(client, fake, provider):
    reply = client.post(f"/llm_router/models/{provider}", json={"api_key": KEYS.get(provider)})
    assert reply.status_code == 200, reply.text
    assert reply.json()["models"] == DEFAULT_MODEL_LISTS[provider]


@pytest.mark.parametrize("provider", list(KEYS))
def test_model_list_refuses_a_bad_or_missing_key(client, fake, provider):
    bad = client.post(f"/llm_router/models/{provider}", json={"api_key": "sk-invalid-123456"})
    assert bad.status_code == 401 and bad.json()["detail"]
    assert client.post(f"/llm_router/models/{provider}", json={"api_key": None}).status_code == 400
    assert client.post(f"/llm_router/models/{provider}", json={"api_key": "clé-collée"}).status_code == 401


def test_unknown_provider_and_strategies(client):
    assert client.post("/llm_router/models/nope", json={"api_key": "x"}).status_code == 404
    ids = [s["id"] for s in client.get("/strategies").json()["strategies"]]
    assert ids == ["cross_dialogue", "cross_dialogue_adaptive", "cross_trilogue", "cross_trilogue_adaptive"]


@pytest.mark.parametrize(
    "models",
    [
        ("claude-sonnet-4-6", "gemini-2.5-flash"),
        ("command-r", "gemma3:4b"),
        ("mistral-large-latest", "deepseek-reasoner"),
        ("grok-4", "qwen-plus"),
        ("kimi-k2.6", "jamba-mini"),
    ],
)
def test_every_protocol_answers_with_tokens_and_reasoning(client, fake, models):
    fake.reset({"default": {"text": "Réponse.", "reasoning": "Je réfléchis.", "tokens_in": 11, "tokens_out": 7}})
    result = completed(stream(client, run_request(str(uuid.uuid4()), models=models)))
    out = outputs(result["turn"])
    for model in models:
        assert out[model]["error"] is None, out[model]["error"]
        assert (out[model]["response_text"], out[model]["tokens_in"], out[model]["tokens_out"]) == ("Réponse.", 11, 7)
    # Cohere's and Ollama's chat replies carry no reasoning text in our fake.
    reasoning = {m: out[m]["reasoning"] for m in models}
    assert reasoning.get("claude-sonnet-4-6", "Je réfléchis.") == "Je réfléchis."
    assert reasoning.get("gemini-2.5-flash", "Je réfléchis.") == "Je réfléchis."
    assert reasoning.get("deepseek-reasoner", "Je réfléchis.") == "Je réfléchis."


def test_generation_settings_reach_the_provider(client, fake):
    sid = str(uuid.uuid4())
    overrides = {"gpt-4o": {"critical": {"temperature": 0.9, "topP": 0.8}}}
    completed(
        stream(
            client,
            run_request(
                sid,
                models=("gpt-4o", "grok-4"),
                strategy="cross_dialogue_adaptive",
                debate_mode="critical",
                model_generation_params=overrides,
            ),
        )
    )
    gpt, grok = fake.requests_for("gpt-4o")[0]["body"], fake.requests_for("grok-4")[0]["body"]
    assert (gpt["temperature"], gpt["top_p"]) == (0.9, 0.8)
    assert grok["temperature"] == 0.7  # fixed by the provider whatever the mode
    body = run_request(sid, "continue", strategy="cross_dialogue_adaptive", debate_mode="convergent")
    completed(stream(client, {**body, "use_web_search": True}))
    assert fake.requests_for("gpt-4o-search-preview")[0]["body"]["web_search_options"] == {}
    # Grok searches through the responses endpoint's web search tool: live search is retired.
    searched = fake.requests_for("grok-4")[-1]
    assert searched["path"] == "/xai/v1/responses" and searched["body"]["tools"] == [{"type": "web_search"}]


@pytest.mark.parametrize(
    "status, message, refused",
    [
        (400, "API key not valid. Please pass a valid API key.", True),
        (400, "API_KEY_INVALID", True),
        (400, "Invalid API key provided", True),
        (400, "max_tokens is too large", False),
        (500, "API key not valid", False),
    ],
)
def test_a_key_refused_with_400_counts_as_refused(status, message, refused):
    error = ProviderError("google", "gemini-2.5-flash", message, status)
    assert (error.error_type == "InvalidApiKey") is refused


@pytest.mark.parametrize(
    "status, message, answered",
    [
        (403, "Your team has either used all available credits or reached its monthly spending limit.", 502),
        (403, "Your API key does not have permission to use the specified resource.", 401),
        (400, "Incorrect API key provided: xa***23.", 401),
    ],
)
def test_the_key_check_calls_only_a_refused_key_refused(local, monkeypatch, status, message, answered):
    async def refusing(http, provider, key):
        raise ProviderError(provider, "", message, status, "HTTPError")

    monkeypatch.setattr("app.providers.list_models", refusing)
    reply = local.post("/api/llm_router/models/xai", json={"api_key": KEYS["xai"]})
    assert reply.status_code == answered, reply.text
