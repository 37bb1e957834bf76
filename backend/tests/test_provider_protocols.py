"""Each provider's protocol as its API reference and official SDK document it:
the fake provider refuses what the provider refuses and answers in the
provider's own usage, refusal and error shapes, so these tests fail where the
service misreads a protocol."""
import asyncio
import uuid

import httpx
import pytest

from app.providers import provider_for_model
from app.providers.base import ProviderError, redact
from app.providers.local import LocalNames
from app.providers.families import (
    CHAT_USAGE,
    COHERE_USAGE,
    GOOGLE_USAGE,
    RESPONSES_USAGE,
    XAI_CHAT_USAGE,
    family_of,
)
from tests.conftest import KEYS, completed, first_metrics, outputs, run_request, stream
from tests.fake_provider import PRE_SEARCH_TEXT

ABSENT = object()
PARTNER = "mistral-small-latest"
LOCAL_MODELS = ["gemma3:4b", "qwen3:8b", "deepseek-r1:8b", "gpt-oss:20b", "mistral-nemo:12b", "command-r7b:latest"]
EUR = 0.92  # the price table's dollars to euros


def new_id():
    return str(uuid.uuid4())


def at(body, path):
    for part in path.split("."):
        if not isinstance(body, dict) or part not in body:
            return ABSENT
        body = body[part]
    return body


def model_errors(events):
    return {e["model_id"]: e for e in events if isinstance(e, dict) and e["type"] == "model_error"}


def debate(client, models, keys=None, web_search=False, **params):
    body = run_request(new_id(), models=models, keys=keys, strategy="cross_dialogue_adaptive", **params)
    return stream(client, {**body, "use_web_search": web_search})


# One row per family: the body its provider accepts, in the critical debate mode.
@pytest.mark.parametrize(
    "model, overrides, expected",
    [
        ("gpt-5", None, {"temperature": ABSENT, "top_p": ABSENT, "max_tokens": ABSENT, "max_completion_tokens": 1000}),
        ("gpt-5-mini", None, {"temperature": ABSENT, "top_p": ABSENT}),
        ("gpt-5-nano", None, {"temperature": ABSENT}),
        ("o3", None, {"temperature": ABSENT}),
        ("o4-mini", {"critical": {"temperature": 0.5, "topP": 0.9}}, {"temperature": ABSENT, "top_p": ABSENT}),
        ("gpt-5.5", None, {"temperature": 1.0}),
        ("gpt-4o", None, {"temperature": 0.3, "max_completion_tokens": 1000}),
        ("claude-opus-4-8", None, {"temperature": ABSENT, "top_p": ABSENT, "max_tokens": 1000}),
        ("claude-sonnet-4-6", {"critical": {"temperature": 0.3, "topP": 0.9}}, {"temperature": 0.3, "top_p": ABSENT}),
        (
            "gemini-3-flash-preview",
            None,
            {
                "generationConfig.thinkingConfig.thinkingLevel": "HIGH",
                "generationConfig.temperature": 1.0,
                "generationConfig.topP": 0.95,
            },
        ),
        ("gemini-2.5-pro", None, {"generationConfig.thinkingConfig": {"includeThoughts": True}}),
        ("qwen3-32b", None, {"enable_thinking": False, "temperature": 0.3}),
        ("qwen-plus", None, {"enable_thinking": ABSENT}),
        ("kimi-k2.6", None, {"temperature": ABSENT, "top_p": ABSENT}),
        ("command-a-03-2025", {"critical": {"temperature": 0.2, "topP": 1.0}}, {"temperature": 0.7, "p": 0.99}),
        ("command-r", {"critical": {"temperature": 0.2, "topP": 0.0}}, {"p": 0.01}),
        ("grok-4", None, {"temperature": 0.7, "search_parameters": ABSENT}),
        ("deepseek-reasoner", None, {"temperature": ABSENT}),
        ("jamba-mini", None, {"temperature": 0.35, "top_p": 1.0}),
        ("qwen3:8b", None, {"options.temperature": 0.3, "options.num_predict": 1000}),
    ],
)
def test_each_family_gets_a_request_its_provider_accepts(client, fake, model, overrides, expected):
    fake.reset({"model_lists": {"ollama": LOCAL_MODELS}})
    params = {"model_generation_params": {model: overrides}} if overrides else {}
    events = debate(client, (model, PARTNER), debate_mode="critical", **params)
    out = outputs(completed(events)["turn"])
    assert out[model]["error"] is None, out[model]["error"]
    body = fake.requests_for(model)[0]["body"]
    assert {path: at(body, path) for path in expected} == expected


def test_local_names_reach_the_local_server_only(client, fake):
    fake.reset({"model_lists": {"ollama": ["deepseek-r1:latest", *LOCAL_MODELS]}})
    # The interface asks the local server for its list first, as it does before a debate.
    assert "deepseek-r1:latest" in client.post("/llm_router/models/ollama", json={"api_key": None}).json()["models"]
    # Tagged names, a name the local server lists without its tag, and a tagged name it lacks.
    pairs = [LOCAL_MODELS[1:3], LOCAL_MODELS[3:5], [LOCAL_MODELS[5], "deepseek-r1"], ["qwen2.5:7b", "gemma3:4b"]]
    errors = {}
    for pair in pairs:
        out = outputs(completed(debate(client, pair, keys=KEYS))["turn"])
        errors.update({m: out[m]["error"] for m in pair})
    assert {m for m, e in errors.items() if e} == {"qwen2.5:7b"}
    assert "Ollama API error 404" in errors["qwen2.5:7b"]
    assert {r["model"]: r["provider"] for r in fake.requests} == {m: "ollama" for m in errors}
    assert {r["path"] for r in fake.requests} == {"/ollama/api/chat"}


@pytest.mark.parametrize(
    "model, provider",
    [
        ("qwen3:8b", "ollama"),
        ("gpt-oss:20b", "ollama"),
        ("command-r7b:latest", "ollama"),
        ("qwen3-32b", "qwen"),
        ("gpt-oss-120b", "openai"),
        ("command-r7b", "cohere"),
        ("o4-mini", "openai"),
    ],
)
def test_a_tagged_name_is_local_whatever_its_prefix(model, provider):
    assert provider_for_model(model) == provider


def test_the_local_list_is_asked_once_per_refresh_whatever_the_event_loop(monkeypatch):
    monkeypatch.setenv("QUILLASTRO_PROVIDER_BASE_URL_OLLAMA", "http://local.test")
    asked = []

    def answer(request):
        asked.append(request.url.path)
        return httpx.Response(200, json={"models": [{"name": "mistral-nemo:latest"}]})

    names = LocalNames()

    async def turn():  # two models of one turn ask at once
        async with httpx.AsyncClient(transport=httpx.MockTransport(answer)) as http:
            await asyncio.gather(names.refresh(http), names.refresh(http))

    for _ in range(2):
        asyncio.run(turn())
    assert asked == ["/api/tags", "/api/tags"]
    assert names.serves("mistral-nemo") and not names.serves("mistral-large-latest")


# The providers' usage shapes, on documented samples: what each bills.
@pytest.mark.parametrize(
    "shape, usage, billed",
    [
        # OpenAI: reasoning tokens are inside completion_tokens.
        (
            CHAT_USAGE,
            {
                "prompt_tokens": 19,
                "completion_tokens": 1027,
                "total_tokens": 1046,
                "completion_tokens_details": {"reasoning_tokens": 960},
            },
            (19, 1027),
        ),
        # xAI: reasoning tokens beside completion_tokens, billed as output.
        (
            XAI_CHAT_USAGE,
            {
                "prompt_tokens": 10120,
                "completion_tokens": 1499,
                "total_tokens": 14428,
                "completion_tokens_details": {"reasoning_tokens": 2809},
            },
            (10120, 4308),
        ),
        # A responses usage whose output already holds the reasoning is not counted twice.
        (
            RESPONSES_USAGE,
            {
                "input_tokens": 100,
                "output_tokens": 900,
                "total_tokens": 1000,
                "output_tokens_details": {"reasoning_tokens": 700},
            },
            (100, 900),
        ),
        # Gemini: thoughts and tool results apart from the prompt and the candidates.
        (
            GOOGLE_USAGE,
            {
                "promptTokenCount": 40,
                "toolUsePromptTokenCount": 300,
                "candidatesTokenCount": 120,
                "thoughtsTokenCount": 900,
                "totalTokenCount": 1360,
            },
            (340, 1020),
        ),
        # Cohere (the SDK's own fixture): the bill is billed_units, not tokens.
        (
            COHERE_USAGE,
            {
                "billed_units": {"input_tokens": 682, "output_tokens": 143},
                "tokens": {"input_tokens": 1380, "output_tokens": 434},
            },
            (682, 143),
        ),
        (COHERE_USAGE, {"tokens": {"input_tokens": 71, "output_tokens": 26}}, (71, 26)),
        # A budget spent on reasoning alone still bills its tokens.
        (CHAT_USAGE, {"prompt_tokens": 50, "completion_tokens": 1000, "total_tokens": 1050}, (50, 1000)),
    ],
    ids=["openai", "xai", "responses", "gemini", "cohere", "cohere-tokens-only", "reasoning-only"],
)
def test_billed_tokens_per_usage_shape(shape, usage, billed):
    assert shape.billed(usage) == billed


# One row per provider usage shape, through the service: the answer's tokens
# (input, visible output, reasoning), the billed output, the table's prices.
@pytest.mark.parametrize(
    "model, web_search, tokens, billed_out, price",
    [
        ("gpt-5-mini", False, (1000, 200, 800), 1000, (0.00025, 0.002)),
        ("grok-4", False, (1000, 200, 3000), 3200, (0.003, 0.015)),
        ("grok-4", True, (1000, 200, 3000), 3200, (0.003, 0.015)),
        ("claude-sonnet-4-6", False, (900, 100, 400), 500, (0.003, 0.015)),
        ("gemini-2.5-flash", False, (800, 100, 700), 800, (0.0003, 0.0025)),
        ("command-a-03-2025", False, (682, 143, 0), 143, (0.0025, 0.01)),
        ("deepseek-reasoner", False, (500, 100, 900), 1000, (0.00055, 0.0022)),
        ("gemma3:4b", False, (500, 100, 300), 400, (0, 0)),
    ],
)
def test_recorded_tokens_and_cost_are_the_bill(client, fake, model, web_search, tokens, billed_out, price):
    fake.reset({"models": {model: dict(zip(("tokens_in", "tokens_out", "reasoning_tokens"), tokens))}})
    out = outputs(completed(debate(client, (model, PARTNER), web_search=web_search))["turn"])[model]
    assert out["error"] is None
    assert (out["tokens_in"], out["tokens_out"]) == (tokens[0], billed_out)
    assert out["cost_eur"] == pytest.approx((tokens[0] * price[0] + billed_out * price[1]) / 1000 * EUR, abs=1e-9)


def test_an_answer_that_spent_its_budget_on_reasoning_is_billed(client, fake):
    model = "gpt-5-nano"
    fake.reset({"models": {model: {"text": "", "tokens_in": 1200, "tokens_out": 0, "reasoning_tokens": 1000}}})
    events = debate(client, (model, PARTNER))
    assert model_errors(events)[model]["error_type"] == "EmptyResponse"
    turn = completed(events)["turn"]
    out = outputs(turn)[model]
    assert (out["tokens_in"], out["tokens_out"]) == (1200, 1000)
    assert out["cost_eur"] == pytest.approx((1200 * 0.00005 + 1000 * 0.0004) / 1000 * EUR, abs=1e-9)
    assert first_metrics(turn)["cost_eur_turn"] == pytest.approx(out["cost_eur"] + outputs(turn)[PARTNER]["cost_eur"])


@pytest.mark.parametrize(
    "model",
    [
        "gpt-4o",
        "claude-sonnet-4-6",
        "gemini-2.5-flash",
        "mistral-large-latest",
        "grok-4",
        "deepseek-chat",
        "command-r",
        "qwen-plus",
        "kimi-k2.5",
        "jamba-mini",
    ],
)
def test_a_refused_key_is_reported_as_refused(client, fake, model):
    provider = provider_for_model(model)
    keys = {**KEYS, provider: "sk-invalid-" + uuid.uuid4().hex[:12]}
    events = debate(client, (model, "gemma3:4b"), keys=keys)
    error = model_errors(events)[model]
    assert error["error_type"] == "InvalidApiKey", error
    listed = client.post(f"/llm_router/models/{provider}", json={"api_key": keys[provider]})
    assert listed.status_code == 401, listed.text
    assert keys[provider][-8:] not in str(events) + listed.text


@pytest.mark.parametrize(
    "model, web_search, reason",
    [
        ("gpt-4o", False, "I'm sorry, I can't help with that."),
        ("claude-sonnet-4-6", False, "The request falls under a restricted category."),
        ("gemini-2.5-flash", False, "PROHIBITED_CONTENT"),
        ("grok-4", True, "I cannot answer that."),
    ],
)
def test_a_refusal_is_reported_as_a_refusal_with_its_reason(client, fake, model, web_search, reason):
    fake.reset({"models": {model: {"refusal": reason, "tokens_in": 300, "tokens_out": 12}}})
    events = debate(client, (model, PARTNER), web_search=web_search)
    error = model_errors(events)[model]
    assert error["error_type"] == "ModelRefusal"
    assert "refus" in error["error_message"] and reason in error["error_message"]
    assert "vide" not in error["error_message"] and "tokens de sortie" not in error["error_message"]
    assert outputs(completed(events)["turn"])[model]["tokens_in"] == 300


def test_when_the_fallback_fails_too_the_error_names_both_models(client, fake):
    overloaded = {"error": {"kind": "overloaded"}}
    fake.reset({"models": {"gpt-4o": overloaded, "gpt-4o-mini": {"error": {"kind": "not_found"}}}})
    events = debate(client, ("gpt-4o", PARTNER))
    message = model_errors(events)["gpt-4o"]["error_message"]
    assert "gpt-4o :" in message and "gpt-4o-mini" in message
    assert "503" in message and "404" in message


def test_a_claude_answer_after_a_web_search_keeps_its_paragraphs(client, fake):
    answer = "Les trains de nuit reviennent en Europe depuis 2021, portés par la demande."
    fake.reset({"models": {"claude-sonnet-4-6": {"text": answer}}})
    out = outputs(completed(debate(client, ("claude-sonnet-4-6", PARTNER), web_search=True))["turn"])
    assert out["claude-sonnet-4-6"]["response_text"] == f"{PRE_SEARCH_TEXT}\n\n{answer}"
    assert out["claude-sonnet-4-6"]["web_search"] == "used"
    # Mistral's chat route has no web search: the answer says it ran without.
    assert out[PARTNER]["web_search"] == "unavailable"


@pytest.mark.parametrize(
    "text, key, kept",
    [
        (
            "You exceeded your current quota. Read https://platform.openai.com/docs/guides/error-codes/api-errors.",
            "sk-test-openai-0001",
            "error-codes/api-errors",
        ),
        ("Incorrect API key provided: sk-abc1234567890xyz.", "", "Incorrect API key provided: [clé masquée]."),
        ("key_2f9a8b7c6d quoted back", "", "[clé masquée] quoted back"),
    ],
)
def test_key_masking_keeps_ordinary_words(text, key, kept):
    assert kept in redact(text, (key,))


# As the HTTP layer raises them: each provider's status and message for a refused key.
@pytest.mark.parametrize(
    "provider, status, message, refused",
    [
        ("xai", 400, "Incorrect API key provided: xa***23. You can obtain an API key from https://console.x.ai.", True),
        ("google", 400, "API key expired. Please renew the API key. (API_KEY_INVALID)", True),
        ("anthropic", 401, "invalid x-api-key", True),
        ("anthropic", 403, "Your API key does not have permission to use the specified resource.", True),
        ("xai", 403, "Your team has either used all available credits or reached its monthly spending limit.", False),
        ("xai", 400, "max_tokens is too large", False),
        ("openai", 429, "You exceeded your current quota", False),
    ],
)
def test_each_providers_key_refusal_is_a_refused_key(provider, status, message, refused):
    error = ProviderError(provider, "m", message, status, "HTTPError")
    assert (error.error_type == "InvalidApiKey") is refused


def test_the_families_are_found_for_released_ids():
    assert family_of("google", "gemini-3-flash-preview").levels == ("MINIMAL", "LOW", "MEDIUM", "HIGH")
    assert family_of("openai", "gpt-5-chat-latest").temperature.only is None
    assert family_of("qwen", "qwen3-235b-a22b").thinking == "off"
    assert family_of("qwen", "qwen3-max").thinking is None


def test_a_whole_debate_with_a_reasoning_a_local_and_a_cohere_model_costs_its_bill(client, fake):
    reasoner, local, cohere = "gpt-5-mini", "qwen3:8b", "command-a-03-2025"
    fake.reset(
        {
            "models": {
                reasoner: {"tokens_in": 1500, "tokens_out": 300, "reasoning_tokens": 1200},
                local: {"tokens_in": 1400, "tokens_out": 350, "reasoning_tokens": 500, "reasoning": "Je pèse."},
                cohere: {"tokens_in": 1300, "tokens_out": 280},
            },
            "model_lists": {"ollama": LOCAL_MODELS},
        }
    )
    sid = new_id()
    models = (reasoner, local, cohere)
    turns = [
        completed(stream(client, run_request(sid, models=models, strategy="cross_trilogue_adaptive"))),
        completed(stream(client, run_request(sid, "continue", strategy="cross_trilogue_adaptive"))),
        completed(
            stream(
                client,
                run_request(
                    sid,
                    "generate_synthesis",
                    strategy="cross_trilogue_adaptive",
                    synthesis_model_id=reasoner,
                    synthesis_mode="balanced",
                ),
            )
        ),
    ]
    for result in turns[:2]:
        assert all(o["error"] is None and o["response_text"] for o in outputs(result["turn"]).values())
    assert turns[2]["turn"]["strategy_params"]["synthesis_text"]
    # The documented bill: every call, billed input and output (reasoning included) at the table's prices.
    calls = {m: len(fake.requests_for(m)) for m in models}
    assert calls == {reasoner: 3, local: 2, cohere: 2}
    bill = (
        (calls[reasoner] * (1500 * 0.00025 + (300 + 1200) * 0.002) + calls[cohere] * (1300 * 0.0025 + 280 * 0.01))
        / 1000
        * EUR
    )
    assert turns[2]["metrics"]["cost_eur_cumulative"] == pytest.approx(bill, abs=1e-8)
    assert all("temperature" not in r["body"] for r in fake.requests_for(reasoner))
    assert {r["path"] for r in fake.requests_for(local)} == {"/ollama/api/chat"}
    assert outputs(turns[0]["turn"])[local]["reasoning"] == "Je pèse."


def answered(events, model):
    return next(e for e in events if isinstance(e, dict) and e["type"] == "model_response" and e["model_id"] == model)


# Each provider's own word for an answer stopped at the output-token limit:
# finish_reason "length", stop_reason "max_tokens", finishReason "MAX_TOKENS",
# Cohere's "MAX_TOKENS", done_reason "length", a responses status "incomplete".
@pytest.mark.parametrize(
    "model, web_search",
    [
        ("gpt-4o", False),
        ("mistral-large-latest", False),
        ("claude-sonnet-4-6", False),
        ("gemini-2.5-flash", False),
        ("command-a-03-2025", False),
        ("qwen3:8b", False),
        ("grok-4", True),
    ],
)
def test_a_cut_answer_says_so_and_keeps_its_text_and_cost(client, fake, model, web_search):
    rule = {"text": "Premier argument : la taxe du kérosène", "tokens_in": 800, "tokens_out": 1000}
    seen = {}
    for cut in (False, True):
        fake.reset({"models": {model: {**rule, "cut": cut}}, "model_lists": {"ollama": LOCAL_MODELS}})
        events = debate(client, (model, PARTNER), web_search=web_search)
        out = outputs(completed(events)["turn"])[model]
        assert out["error"] is None, out["error"]
        marks = (answered(events, model).get("output_limit_reached"), out.get("output_limit_reached"))
        seen[cut] = marks, (out["response_text"], out["tokens_in"], out["tokens_out"], out["cost_eur"])
    assert seen[False][0] == (None, None) and seen[True][0] == (True, True)
    assert seen[True][1] == seen[False][1] and rule["text"] in seen[True][1][0]


def test_a_cut_analysis_says_so(client, fake):
    sid = new_id()
    completed(stream(client, run_request(sid, models=("gpt-4o", PARTNER))))
    fake.reset({"models": {"claude-sonnet-4-6": {"text": "Synthèse : d'abord", "cut": True}}})
    body = run_request(sid, "generate_synthesis", synthesis_model_id="claude-sonnet-4-6", synthesis_mode="balanced")
    params = completed(stream(client, body))["turn"]["strategy_params"]
    assert params["synthesis_text"] == "Synthèse : d'abord" and params["synthesis_output_limit_reached"] is True


# Cohere's ERROR ("internal error") and TIMEOUT, Mistral's "error", DeepSeek's
# "insufficient_system_resource": the generation failed, whatever text came.
@pytest.mark.parametrize(
    "model, finish, text",
    [
        ("command-a-03-2025", "ERROR", ""),
        ("command-a-03-2025", "TIMEOUT", ""),
        ("command-a-03-2025", "ERROR", "Début d'une répo"),
        ("mistral-large-latest", "error", ""),
        ("deepseek-chat", "insufficient_system_resource", "Début"),
    ],
)
def test_a_generation_the_provider_reports_failed_is_its_failure(client, fake, model, finish, text):
    fake.reset({"models": {model: {"text": text, "finish": finish, "tokens_in": 300, "tokens_out": 20}}})
    events = debate(client, (model, PARTNER))
    error = model_errors(events)[model]
    assert error["error_type"] == "ProviderFailure" and finish in error["error_message"]
    assert "tokens de sortie" not in error["error_message"] and "vide" not in error["error_message"]
    assert model not in {e["model_id"] for e in events if isinstance(e, dict) and e["type"] == "model_response"}
    assert outputs(completed(events)["turn"])[model]["tokens_in"] == 300  # billed all the same


@pytest.mark.parametrize("status", [400, 403])
def test_an_account_in_arrears_is_a_quota_refusal_and_the_key_is_fine(client, fake, status):
    model = "qwen-plus"
    arrears = {"message": "Access denied, please make sure your account is in good standing."}
    fake.reset({"models": {model: {"error": {"status": status, **arrears, "type": "Arrearage", "code": "Arrearage"}}}})
    error = model_errors(debate(client, (model, PARTNER)))[model]
    assert error["is_quota_error"] is True and error["error_type"] != "InvalidApiKey", error
    assert "Arrearage" in error["error_message"]
    assert [r["model"] for r in fake.requests if r["provider"] == "qwen"] == [model]


# A 404 naming a model the catalogue does not hold (a local name sent to the
# cloud) is that model's failure; a 404 for an address names no model.
@pytest.mark.parametrize(
    "model, error, error_type, substitute",
    [
        ("gpt-oss", {"kind": "not_found"}, "ModelNotFound", None),
        ("qwen3", {"kind": "not_found"}, "ModelNotFound", None),
        (
            "gpt-4o",
            {"status": 404, "message": "Invalid URL (POST /v1/chat/completions)", "type": "invalid_request_error"},
            "HTTPError",
            None,
        ),
        ("gpt-4-turbo", {"kind": "not_found"}, None, "gpt-4o"),
    ],
)
def test_a_cloud_404_buys_no_other_model_unless_a_catalogue_model_is_gone(
    client, fake, model, error, error_type, substitute
):
    fake.reset({"models": {model: {"error": error}}, "model_lists": {"ollama": []}})
    events = debate(client, (model, PARTNER))
    cloud = [r["model"] for r in fake.requests if r["model"] != PARTNER and r["provider"] != "ollama"]
    fallbacks = [e for e in events if isinstance(e, dict) and e["type"] == "fallback_in_progress"]
    if substitute is None:
        assert model_errors(events)[model]["error_type"] == error_type
        assert cloud == [model] and fallbacks == []
    else:
        assert cloud == [model, substitute] and fallbacks[0]["to_model"] == substitute
