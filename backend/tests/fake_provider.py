"""Fake model provider on loopback, speaking the OpenAI-compatible, Anthropic,
Google, Cohere and Ollama protocols as their API references and official SDK
types document them: the answer shapes, the usage fields, the refusals and the
errors, and the parameters each provider refuses, so that a request the real
provider would refuse is refused here too.

Standalone (cwd backend/):

    venv/bin/python -m tests.fake_provider [--port N] [--script file.json]

It listens on 127.0.0.1 (port 0 = any free port) and prints its address and
one line per provider, ready to export:

    QUILLASTRO_PROVIDER_BASE_URL_OPENAI=http://127.0.0.1:N/openai/v1
    ...

Every provider lives under its own prefix (/openai/v1, /anthropic/v1,
/google/v1beta, /cohere, /ollama, ...). Keys: any non-empty key is accepted,
except keys starting with "sk-invalid" (and missing keys), which get the
provider's own refusal (401, or 400 for Google and xAI).

Script (JSON), all keys optional:

    {
      "default": {"latency_ms": 0},
      "models": {
        "gpt-4o": {"texts": ["first answer", "answer {n}"], "latency_ms": 300,
                   "tokens_in": 120, "tokens_out": 80, "reasoning": "...", "reasoning_tokens": 40},
        "claude-sonnet-4-6": {"error": {"kind": "overloaded"}, "fail_times": 1},
        "gpt-5": {"refusal": "I can't help with that."}
      },
      "model_lists": {"openai": ["gpt-4o", "gpt-4o-mini"]}
    }

"texts" are used in turn (the last one repeats; "{n}" is the call number and
"{model}" the model id); "text" is a single answer ("" for an answer without
text, as when the whole budget went to reasoning). Without token counts, a
quarter of the characters is counted. "tokens_out" counts the visible answer
and "reasoning_tokens" the reasoning; each provider reports them in its own
usage shape. "refusal" makes the model decline, with that reason. "error" is
either {"kind": "bad_key" | "not_found" | "rate_limit" | "quota" | "overloaded"
| "context_too_long"}, answered as the provider documents it, or {"status",
"message", "type", "code"} in the provider's error shape, or {"raw_text"}: that
text instead of a JSON error, "{key}" replaced by the key received.
"fail_times" limits the error to the first N calls. "raw_body" replaces an
OpenAI-compatible chat reply with the given JSON (a malformed answer). "cut":
true answers the text as stopped at the output-token limit, in each
provider's own finish reason; "finish" gives the finish reason itself
(Cohere's "ERROR").
Control routes: GET /_fake/requests (what was received, with answer times),
POST /_fake/script (replace the script), POST /_fake/reset.
"""
from __future__ import annotations

import argparse
import asyncio
import json
import math
import re
import socket
import sys
import threading
import time
import uuid
from typing import Any, Optional

import uvicorn
from fastapi import FastAPI, Request
from fastapi.responses import JSONResponse, PlainTextResponse

OPENAI_COMPATIBLE = ("openai", "mistral", "xai", "deepseek", "qwen", "moonshot", "ai21")
PROVIDER_PATHS = {
    **{p: f"/{p}/v1" for p in OPENAI_COMPATIBLE},
    "anthropic": "/anthropic/v1",
    "google": "/google/v1beta",
    "cohere": "/cohere",
    "ollama": "/ollama",
}
DEFAULT_MODEL_LISTS = {
    "openai": ["gpt-5.5", "gpt-4-turbo", "gpt-4o", "gpt-4o-mini"],
    "anthropic": ["claude-opus-4-8", "claude-sonnet-4-6", "claude-haiku-4-5-20251001"],
    "google": ["gemini-2.5-flash", "gemini-2.5-pro", "gemini-3-flash-preview"],
    "mistral": ["mistral-large-latest", "mistral-small-latest", "magistral-medium-latest"],
    "xai": ["grok-4", "grok-3-mini"],
    "deepseek": ["deepseek-chat", "deepseek-reasoner"],
    "cohere": ["command-a-03-2025", "command-r-plus", "command-r"],
    "qwen": ["qwen-max", "qwen-plus", "qwen-turbo"],
    "moonshot": ["kimi-k2.6", "kimi-k2.5"],
    "ai21": ["jamba-large", "jamba-mini"],
    "ollama": ["gemma3:4b"],
}
# Prompt-template tokens that Cohere counts in usage.tokens but does not bill.
COHERE_TEMPLATE_TOKENS = 650
PRE_SEARCH_TEXT = "Je vais chercher des informations récentes."


def env_for(base: str) -> dict[str, str]:
    """The service's environment variables that point every provider here."""
    return {f"QUILLASTRO_PROVIDER_BASE_URL_{p.upper()}": base + path for p, path in PROVIDER_PATHS.items()}


def _tokens(text: str) -> int:
    return max(1, math.ceil(len(text) / 4))


def _masked(key: str) -> str:
    return f"{key[:3]}***{key[-4:]}" if len(key) > 8 else "***"


# --- what each provider refuses ------------------------------------------------

Refusal = tuple[int, str, Optional[str], Optional[str]]  # status, message, type, code


def _openai_refuses(model: str, body: dict) -> Optional[Refusal]:
    if model.endswith("-search-preview"):
        for name in ("temperature", "top_p"):
            if name in body:
                return 400, f"Model incompatible request argument supplied: {name}", "invalid_request_error", None
        return None
    if not model.startswith(("o1", "o3", "o4", "gpt-5")) or model.startswith("gpt-5-chat"):
        return None
    if "max_tokens" in body:
        return (
            400,
            "Unsupported parameter: 'max_tokens' is not supported with this model. "
            "Use 'max_completion_tokens' instead.",
            "invalid_request_error",
            "unsupported_parameter",
        )
    for name in ("temperature", "top_p"):
        if name in body and body[name] != 1:
            return (
                400,
                f"Unsupported value: '{name}' does not support {body[name]} with this model. "
                "Only the default (1) value is supported.",
                "invalid_request_error",
                "unsupported_value",
            )
    return None


def _xai_refuses(model: str, body: dict) -> Optional[Refusal]:
    if "search_parameters" in body:
        guide = "https://docs.x.ai/docs/guides/tools/overview"
        message = f"Live search is deprecated. Please switch to the Agent Tools API: {guide}"
        return 410, message, None, None
    return None


def _qwen_refuses(model: str, body: dict) -> Optional[Refusal]:
    open_qwen3 = re.fullmatch(r"qwen3-\d+(?:\.\d+)?b(?:-a\d+(?:\.\d+)?b)?", model)
    if open_qwen3 and not body.get("stream") and body.get("enable_thinking") is not False:
        return (
            400,
            "parameter.enable_thinking must be set to false for non-streaming calls",
            "invalid_request_error",
            "invalid_parameter_error",
        )
    return None


def _moonshot_refuses(model: str, body: dict) -> Optional[Refusal]:
    if not model.startswith(("kimi-k2.5", "kimi-k2.6")):
        return None
    for name, only in (("temperature", 1), ("top_p", 0.95)):
        if name in body and body[name] != only:
            return 400, f"invalid {name}: only {only} is allowed for this model", "invalid_request_error", None
    return None


def _cohere_refuses(model: str, body: dict) -> Optional[Refusal]:
    p = body.get("p")
    if p is not None and not 0.01 <= p <= 0.99:
        return 400, "invalid request: p must be between 0.01 and 0.99, inclusive.", None, None
    return None


def _anthropic_refuses(model: str, body: dict) -> Optional[Refusal]:
    if "max_tokens" not in body:
        return 400, "max_tokens: Field required", "invalid_request_error", None
    if model.startswith(("claude-opus-4-7", "claude-opus-4-8")):
        for name in ("temperature", "top_p", "top_k"):
            if name in body:
                return 400, f"`{name}` is deprecated for this model.", "invalid_request_error", None
    if "temperature" in body and "top_p" in body and re.match(r"claude-(opus|sonnet|haiku)-4", model):
        return (
            400,
            "`temperature` and `top_p` cannot both be specified for this model. Please use only one.",
            "invalid_request_error",
            None,
        )
    if not 0 <= body.get("temperature", 0) <= 1:
        return 400, "temperature: range: 0..1", "invalid_request_error", None
    return None


GEMINI_LEVELS = ("THINKING_LEVEL_UNSPECIFIED", "MINIMAL", "LOW", "MEDIUM", "HIGH")


def _google_refuses(model: str, body: dict) -> Optional[Refusal]:
    config = body.get("generationConfig") or {}
    level = (config.get("thinkingConfig") or {}).get("thinkingLevel")
    if level is not None:
        if level not in GEMINI_LEVELS:
            return (
                400,
                "Invalid value at 'generation_config.thinking_config.thinking_level' "
                f'(type.googleapis.com/google.ai.generativelanguage.v1beta.ThinkingLevel), "{level}"',
                "INVALID_ARGUMENT",
                None,
            )
        if not model.startswith("gemini-3"):
            return 400, "Thinking level is not supported for this model.", "INVALID_ARGUMENT", None
        if model.startswith("gemini-3-pro") and level not in ("LOW", "HIGH"):
            return 400, f"Thinking level {level} is not supported for this model.", "INVALID_ARGUMENT", None
    if not 0 <= config.get("temperature", 0) <= 2:
        return 400, "Invalid value at 'generation_config.temperature'", "INVALID_ARGUMENT", None
    return None


REFUSES = {
    "openai": _openai_refuses,
    "xai": _xai_refuses,
    "qwen": _qwen_refuses,
    "moonshot": _moonshot_refuses,
    "cohere": _cohere_refuses,
    "anthropic": _anthropic_refuses,
    "google": _google_refuses,
}


# --- the providers' documented errors ------------------------------------------

GOOGLE_STATUS = {400: "INVALID_ARGUMENT", 403: "PERMISSION_DENIED", 404: "NOT_FOUND", 429: "RESOURCE_EXHAUSTED"}


def error_body(provider: str, status: int, message: str, kind: Optional[str] = None, code: Any = None) -> Any:
    """An error in the provider's own shape."""
    if provider == "anthropic":
        return {"type": "error", "error": {"type": kind or "api_error", "message": message}}
    if provider == "google":
        error = {"code": status, "message": message, "status": kind or GOOGLE_STATUS.get(status, "INTERNAL")}
        if code:
            error["details"] = [{"@type": "type.googleapis.com/google.rpc.ErrorInfo", "reason": code}]
        return {"error": error}
    if provider == "cohere":
        return {"id": uuid.uuid4().hex, "message": message}
    if provider == "ollama":
        return {"error": message}
    if provider == "xai":
        return {"code": kind or "Client specified an invalid argument", "error": message}
    if provider == "ai21":
        return {"detail": message}
    if provider == "mistral":
        return {"object": "error", "message": message, "type": kind, "param": None, "code": code}
    return {"error": {"message": message, "type": kind, "param": None, "code": code}}


def bad_key(provider: str, key: Optional[str]) -> tuple[int, Any]:
    """How each provider refuses a wrong or missing key."""
    shown = _masked(key or "")
    if provider == "google":
        return 400, error_body(
            "google", 400, "API key not valid. Please pass a valid API key.", "INVALID_ARGUMENT", "API_KEY_INVALID"
        )
    if provider == "xai":
        return 400, error_body(
            "xai", 400, f"Incorrect API key provided: {shown}. You can obtain an API key from https://console.x.ai."
        )
    messages = {
        "openai": ("Incorrect API key provided: " + shown + ".", "invalid_request_error", "invalid_api_key"),
        "anthropic": ("invalid x-api-key", "authentication_error", None),
        "mistral": ("Unauthorized", None, None),
        "deepseek": (f"Authentication Fails, Your api key: {shown} is invalid", "authentication_error", None),
        "cohere": ("invalid api token", None, None),
        "qwen": ("Incorrect API key provided. ", "invalid_request_error", "invalid_api_key"),
        "moonshot": ("Invalid Authentication", "invalid_authentication_error", None),
        "ai21": ("Forbidden: Bad or missing API token.", None, None),
    }
    message, kind, code = messages[provider]
    return 401, error_body(provider, 401, message, kind, code)


def kind_error(provider: str, model: str, kind: str) -> tuple[int, str, Optional[str], Any]:
    """(status, message, type, code) of a documented error of this provider."""
    anthropic = provider == "anthropic"
    google = provider == "google"
    if kind == "not_found":
        if anthropic:
            return 404, f"model: {model}", "not_found_error", None
        if google:
            return 404, f"models/{model} is not found for API version v1beta.", "NOT_FOUND", None
        if provider == "ollama":
            return 404, f'model "{model}" not found, try pulling it first', None, None
        return 404, f"The model `{model}` does not exist or you do not have access to it.", None, "model_not_found"
    if kind == "rate_limit":
        if anthropic:
            return 429, "Number of request tokens has exceeded your per-minute rate limit", "rate_limit_error", None
        if google:
            return 429, "Resource has been exhausted (e.g. check quota).", "RESOURCE_EXHAUSTED", None
        return 429, f"Rate limit reached for {model} on requests per min (RPM).", "requests", "rate_limit_exceeded"
    if kind == "quota":
        if anthropic:
            return 400, "Your credit balance is too low to access the Anthropic API.", "invalid_request_error", None
        if provider == "qwen":  # DashScope: an account in arrears
            return 400, "Access denied, please make sure your account is in good standing.", "Arrearage", "Arrearage"
        return (
            429,
            "You exceeded your current quota, please check your plan and billing details. For more information on "
            "this error, read the docs: https://platform.openai.com/docs/guides/error-codes/api-errors.",
            "insufficient_quota",
            "insufficient_quota",
        )
    if kind == "overloaded":
        if anthropic:
            return 529, "Overloaded", "overloaded_error", None
        if google:
            return 503, "The model is overloaded. Please try again later.", "UNAVAILABLE", None
        return 503, "The server is overloaded or not ready yet.", "server_error", None
    if kind == "context_too_long":
        if anthropic:
            return 400, "prompt is too long: 210000 tokens > 200000 maximum", "invalid_request_error", None
        if google:
            return (
                400,
                "The input token count (1200000) exceeds the maximum number of tokens allowed (1048576).",
                "INVALID_ARGUMENT",
                None,
            )
        return (
            400,
            "This model's maximum context length is 128000 tokens. However, your messages resulted in "
            "130000 tokens. Please reduce the length of the messages.",
            "invalid_request_error",
            "context_length_exceeded",
        )
    raise ValueError(f"unknown error kind {kind!r}")


# --- the fake ---------------------------------------------------------------------


class Answer:
    """A scripted answer: text, reasoning and token counts."""

    def __init__(self, rule: dict, text: str, system: str, prompt: str) -> None:
        self.text = text
        self.reasoning = rule.get("reasoning", "")
        self.reasoning_tokens = int(rule.get("reasoning_tokens", 0))
        self.tokens_in = int(rule.get("tokens_in", _tokens(system + prompt)))
        self.tokens_out = int(rule.get("tokens_out", _tokens(text) if text else 0))
        self.refusal: Optional[str] = rule.get("refusal")
        self.raw_body = rule.get("raw_body")
        self.cut = bool(rule.get("cut"))
        self.finish: Optional[str] = rule.get("finish")

    def stop(self, complete: str, limit: str) -> str:
        """The provider's finish reason: the scripted one, else its token-limit
        value for a cut answer or one without text, else its complete value."""
        return self.finish or (limit if self.cut or not self.text else complete)

    @property
    def billed_out(self) -> int:
        """Output tokens, reasoning included: what every provider bills."""
        return self.tokens_out + self.reasoning_tokens


class FakeProvider:
    def __init__(self, script: Optional[dict] = None) -> None:
        self.script: dict = script or {}
        self.requests: list[dict] = []
        self.calls: dict[str, int] = {}
        self.app = self._build()

    def reset(self, script: Optional[dict] = None) -> None:
        self.script = script or {}
        self.requests.clear()
        self.calls.clear()

    def requests_for(self, model: str) -> list[dict]:
        return [r for r in self.requests if r.get("model") == model]

    def _rule(self, model: str) -> dict:
        return {**self.script.get("default", {}), **self.script.get("models", {}).get(model, {})}

    def model_list(self, provider: str) -> list[str]:
        return self.script.get("model_lists", {}).get(provider, DEFAULT_MODEL_LISTS[provider])

    def record(
        self, provider: str, model: str, key: Optional[str], system: str, prompt: str, body: Any, path: str
    ) -> dict:
        record = {
            "provider": provider,
            "path": path,
            "model": model,
            "system": system,
            "prompt": prompt,
            "body": body,
            "key": key,
            "received_at": time.time(),
        }
        self.requests.append(record)
        return record

    async def answer(
        self, provider: str, model: str, key: Optional[str], system: str, prompt: str, body: Any, path: str
    ) -> tuple[Optional[tuple[int, Any]], Optional[Answer]]:
        """((status, error body) or None, the answer); records the call and waits the scripted latency."""
        record = self.record(provider, model, key, system, prompt, body, path)
        if provider != "ollama" and (not key or key.startswith("sk-invalid")):
            record["answered_at"] = time.time()
            return bad_key(provider, key), None
        refused = REFUSES.get(provider, lambda *_: None)(model, body)
        if refused:
            record["answered_at"] = time.time()
            record["refused"] = refused[1]
            status, message, kind, code = refused
            return (status, error_body(provider, status, message, kind, code)), None
        n = self.calls[model] = self.calls.get(model, 0) + 1
        rule = self._rule(model)
        await asyncio.sleep(float(rule.get("latency_ms", 0)) / 1000)
        record["answered_at"] = time.time()
        error = rule.get("error")
        if error and n <= int(rule.get("fail_times", 1 << 30)):
            return self._scripted_error(provider, model, key, error), None
        texts = rule.get("texts") or [rule["text"] if "text" in rule else "Réponse {n} de {model}."]
        text = texts[min(n, len(texts)) - 1].replace("{n}", str(n)).replace("{model}", model)
        return None, Answer(rule, text, system, prompt)

    @staticmethod
    def _scripted_error(provider: str, model: str, key: Optional[str], error: dict) -> tuple[int, Any]:
        if "raw_text" in error:
            return int(error.get("status", 500)), error["raw_text"].replace("{key}", key or "")
        if error.get("kind") == "bad_key":
            return bad_key(provider, key)
        if "kind" in error:
            status, message, kind, code = kind_error(provider, model, error["kind"])
        else:
            status = int(error.get("status", 500))
            message, kind, code = error.get("message", "error"), error.get("type"), error.get("code")
        return status, error_body(provider, status, message, kind, code)

    def _build(self) -> FastAPI:
        app = FastAPI()
        fake = self

        def bearer(request: Request) -> Optional[str]:
            value = request.headers.get("authorization", "")
            return value[7:] if value.lower().startswith("bearer ") else None

        def failure(error: tuple[int, Any]) -> Any:
            status, body = error
            if isinstance(body, str):  # a non-JSON error page
                return PlainTextResponse(body, status_code=status)
            return JSONResponse(body, status_code=status)

        def joined(messages: list, role: str) -> str:
            return "\n".join(m["content"] for m in messages if m.get("role") == role and isinstance(m["content"], str))

        async def chat_answer(provider: str, request: Request, body: dict, messages: list):
            """The answer to a chat of system and user messages, the key as a bearer token."""
            system, prompt = joined(messages, "system"), joined(messages, "user")
            model = body.get("model")
            return await fake.answer(provider, model, bearer(request), system, prompt, body, request.url.path)

        @app.get("/_fake/requests")
        async def recorded():
            return fake.requests

        @app.post("/_fake/script")
        async def set_script(request: Request):
            fake.reset(await request.json())
            return {"ok": True}

        @app.post("/_fake/reset")
        async def reset():
            fake.reset(fake.script)
            return {"ok": True}

        # OpenAI-compatible providers
        @app.post("/{provider}/v1/chat/completions")
        async def chat_completions(provider: str, request: Request):
            body = await request.json()
            error, ans = await chat_answer(provider, request, body, body.get("messages", []))
            if error:
                return failure(error)
            if ans.raw_body is not None:
                return ans.raw_body
            return chat_completion(provider, body.get("model"), ans)

        @app.post("/{provider}/v1/responses")
        async def responses(provider: str, request: Request):
            if provider != "xai":
                return JSONResponse(error_body(provider, 404, "Not found"), 404)
            body = await request.json()
            error, ans = await chat_answer(provider, request, body, body.get("input") or [])
            return failure(error) if error else responses_answer(body, ans)

        @app.get("/{provider}/v1/models")
        async def openai_models(provider: str, request: Request):
            if provider == "anthropic":
                key = request.headers.get("x-api-key")
                if not key or key.startswith("sk-invalid"):
                    return failure(bad_key("anthropic", key))
                return {"data": [{"id": m, "type": "model"} for m in fake.model_list("anthropic")], "has_more": False}
            if provider == "cohere":
                return await cohere_models(request)
            if provider not in OPENAI_COMPATIBLE:
                return JSONResponse({"error": "not found"}, 404)
            key = bearer(request)
            if not key or key.startswith("sk-invalid"):
                return failure(bad_key(provider, key))
            return {"object": "list", "data": [{"id": m, "object": "model"} for m in fake.model_list(provider)]}

        @app.post("/anthropic/v1/messages")
        async def messages(request: Request):
            body = await request.json()
            prompt = "\n".join(m["content"] for m in body.get("messages", []) if isinstance(m.get("content"), str))
            error, ans = await fake.answer(
                "anthropic",
                body.get("model"),
                request.headers.get("x-api-key"),
                body.get("system", ""),
                prompt,
                body,
                request.url.path,
            )
            return failure(error) if error else anthropic_message(body, ans)

        @app.post("/google/v1beta/models/{target}")
        async def generate_content(target: str, request: Request):
            model = target.split(":")[0]
            body = await request.json()
            system = "".join(p.get("text", "") for p in (body.get("systemInstruction") or {}).get("parts", []))
            prompt = "\n".join(p.get("text", "") for c in body.get("contents", []) for p in c.get("parts", []))
            error, ans = await fake.answer(
                "google", model, request.headers.get("x-goog-api-key"), system, prompt, body, request.url.path
            )
            return failure(error) if error else gemini_answer(body, ans)

        @app.get("/google/v1beta/models")
        async def google_models(request: Request):
            key = request.headers.get("x-goog-api-key")
            if not key or key.startswith("sk-invalid"):
                return failure(bad_key("google", key))
            return {
                "models": [
                    {"name": f"models/{m}", "supportedGenerationMethods": ["generateContent"]}
                    for m in fake.model_list("google")
                ]
            }

        @app.post("/cohere/v2/chat")
        async def cohere_chat(request: Request):
            body = await request.json()
            error, ans = await chat_answer("cohere", request, body, body.get("messages", []))
            return failure(error) if error else cohere_answer(ans)

        async def cohere_models(request: Request):
            key = bearer(request)
            if not key or key.startswith("sk-invalid"):
                return failure(bad_key("cohere", key))
            return {"models": [{"name": m, "endpoints": ["chat"]} for m in fake.model_list("cohere")]}

        @app.post("/ollama/api/chat")
        async def ollama_chat(request: Request):
            body = await request.json()
            msgs = body.get("messages", [])
            model = body.get("model")
            system, prompt = joined(msgs, "system"), joined(msgs, "user")
            # An untagged name is the model's ":latest" tag, as the local server reads it.
            if model not in fake.model_list("ollama") and f"{model}:latest" not in fake.model_list("ollama"):
                fake.record("ollama", model, None, system, prompt, body, request.url.path)["answered_at"] = time.time()
                status, message, _, _ = kind_error("ollama", model, "not_found")
                return JSONResponse(error_body("ollama", status, message), status)
            error, ans = await fake.answer("ollama", model, None, system, prompt, body, request.url.path)
            return failure(error) if error else ollama_answer(model, ans)

        @app.get("/ollama/api/tags")
        async def ollama_tags():
            return {"models": [{"name": m, "model": m} for m in fake.model_list("ollama")]}

        return app


# --- the providers' documented answers ------------------------------------------


def chat_completion(provider: str, model: str, ans: Answer) -> dict:
    message: dict[str, Any] = {"role": "assistant", "content": ans.text if ans.refusal is None else None}
    if provider == "openai":
        message["refusal"] = ans.refusal
    if ans.reasoning:
        message["reasoning_content"] = ans.reasoning
    # xAI reports reasoning tokens beside completion_tokens; the others count them in it.
    completion = ans.tokens_out if provider == "xai" else ans.billed_out
    usage = {
        "prompt_tokens": ans.tokens_in,
        "completion_tokens": completion,
        "total_tokens": ans.tokens_in + ans.billed_out,
        "completion_tokens_details": {"reasoning_tokens": ans.reasoning_tokens},
    }
    return {
        "id": f"chatcmpl-{uuid.uuid4().hex[:8]}",
        "object": "chat.completion",
        "model": model,
        "choices": [{"index": 0, "message": message, "finish_reason": ans.stop("stop", "length")}],
        "usage": usage,
    }


def responses_answer(body: dict, ans: Answer) -> dict:
    output: list[dict] = []
    if any(t.get("type") == "web_search" for t in body.get("tools") or []):
        output.append({"type": "web_search_call", "id": f"ws_{uuid.uuid4().hex[:8]}", "status": "completed"})
    if ans.reasoning:
        output.append({"type": "reasoning", "summary": [{"type": "summary_text", "text": ans.reasoning}]})
    content = (
        [{"type": "refusal", "refusal": ans.refusal}]
        if ans.refusal is not None
        else [{"type": "output_text", "text": ans.text, "annotations": []}]
    )
    status = ans.stop("completed", "incomplete")
    output.append({"type": "message", "role": "assistant", "status": status, "content": content})
    return {
        "id": f"resp_{uuid.uuid4().hex[:8]}",
        "object": "response",
        "model": body.get("model"),
        "status": status,
        "incomplete_details": {"reason": "max_output_tokens"} if status == "incomplete" else None,
        "output": output,
        "usage": {
            "input_tokens": ans.tokens_in,
            "output_tokens": ans.tokens_out,
            "total_tokens": ans.tokens_in + ans.billed_out,
            "output_tokens_details": {"reasoning_tokens": ans.reasoning_tokens},
        },
    }


def anthropic_message(body: dict, ans: Answer) -> dict:
    content: list[dict] = []
    if ans.reasoning:
        content.append({"type": "thinking", "thinking": ans.reasoning, "signature": "sig"})
    searched = any(str(t.get("type", "")).startswith("web_search") for t in body.get("tools") or [])
    if searched and ans.refusal is None:
        # The model says what it will do, searches, then answers in blocks split at a citation.
        tool_id = f"srvtoolu_{uuid.uuid4().hex[:8]}"
        cut = ans.text.find(" ", len(ans.text) // 2)
        cut = len(ans.text) if cut < 0 else cut
        content += [
            {"type": "text", "text": PRE_SEARCH_TEXT},
            {"type": "server_tool_use", "id": tool_id, "name": "web_search", "input": {"query": "recherche"}},
            {
                "type": "web_search_tool_result",
                "tool_use_id": tool_id,
                "content": [{"type": "web_search_result", "url": "https://example.org", "title": "Source"}],
            },
            {"type": "text", "text": ans.text[:cut]},
            {"type": "text", "text": ans.text[cut:], "citations": [{"type": "web_search_result_location"}]},
        ]
    elif ans.refusal is None and ans.text:
        content.append({"type": "text", "text": ans.text})
    usage: dict[str, Any] = {"input_tokens": ans.tokens_in, "output_tokens": ans.billed_out}
    if searched:
        usage["server_tool_use"] = {"web_search_requests": 1}
    stop = "refusal" if ans.refusal is not None else ans.stop("end_turn", "max_tokens")
    message = {
        "id": f"msg_{uuid.uuid4().hex[:8]}",
        "type": "message",
        "role": "assistant",
        "model": body.get("model"),
        "content": content,
        "stop_reason": stop,
        "usage": usage,
    }
    if ans.refusal is not None:
        message["stop_details"] = {"type": "refusal", "category": None, "explanation": ans.refusal or None}
    return message


def gemini_answer(body: dict, ans: Answer) -> dict:
    if ans.refusal is not None:
        # A blocked prompt: no candidate, the reason in promptFeedback.
        return {
            "promptFeedback": {"blockReason": ans.refusal or "OTHER"},
            "usageMetadata": {"promptTokenCount": ans.tokens_in, "totalTokenCount": ans.tokens_in},
        }
    parts = ([{"text": ans.reasoning, "thought": True}] if ans.reasoning else []) + (
        [{"text": ans.text}] if ans.text else []
    )
    usage = {
        "promptTokenCount": ans.tokens_in,
        "candidatesTokenCount": ans.tokens_out,
        "totalTokenCount": ans.tokens_in + ans.billed_out,
    }
    if ans.reasoning_tokens:
        usage["thoughtsTokenCount"] = ans.reasoning_tokens
    candidate = {"content": {"role": "model", "parts": parts}, "finishReason": ans.stop("STOP", "MAX_TOKENS")}
    return {"candidates": [candidate], "usageMetadata": usage, "modelVersion": "fake"}


def cohere_answer(ans: Answer) -> dict:
    content = ([{"type": "thinking", "thinking": ans.reasoning}] if ans.reasoning else []) + (
        [{"type": "text", "text": ans.text}] if ans.text else []
    )
    return {
        "id": uuid.uuid4().hex,
        "finish_reason": ans.stop("COMPLETE", "MAX_TOKENS"),
        "message": {"role": "assistant", "content": content},
        "usage": {
            "billed_units": {"input_tokens": ans.tokens_in, "output_tokens": ans.billed_out},
            "tokens": {"input_tokens": ans.tokens_in + COHERE_TEMPLATE_TOKENS, "output_tokens": ans.billed_out},
        },
    }


def ollama_answer(model: str, ans: Answer) -> dict:
    message = {"role": "assistant", "content": ans.text}
    if ans.reasoning:
        message["thinking"] = ans.reasoning
    return {
        "model": model,
        "created_at": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()),
        "message": message,
        "done": True,
        "done_reason": ans.stop("stop", "length"),
        "prompt_eval_count": ans.tokens_in,
        "eval_count": ans.billed_out,
    }


class RunningServer:
    """A uvicorn server on a loopback socket in a background thread."""

    def __init__(self, app, port: int = 0) -> None:
        # Created with the TCP protocol named, so that asyncio sets TCP_NODELAY on
        # every accepted connection as a real server does: without it, Nagle's
        # algorithm and delayed ACKs hold answers back ~40 ms.
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM, socket.IPPROTO_TCP)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", port))
        # Listening from here on: a client that connects before the server
        # thread runs waits in the backlog instead of being refused.
        self.sock.listen(128)
        self.port = self.sock.getsockname()[1]
        self.base = f"http://127.0.0.1:{self.port}"
        self.server = uvicorn.Server(uvicorn.Config(app, log_level="warning", lifespan="on"))
        self.thread = threading.Thread(target=self.server.run, kwargs={"sockets": [self.sock]}, daemon=True)

    def start(self) -> "RunningServer":
        self.thread.start()
        deadline = time.time() + 10
        while not self.server.started and time.time() < deadline:
            time.sleep(0.01)
        return self

    def stop(self) -> None:
        self.server.should_exit = True
        self.thread.join(timeout=10)
        self.sock.close()


def main(argv: Optional[list[str]] = None) -> int:
    parser = argparse.ArgumentParser(description="Fake model provider for Quillastro tests (loopback only).")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: any free port)")
    parser.add_argument("--script", help="JSON script of answers, latencies, tokens and errors")
    args = parser.parse_args(argv)
    script = json.loads(open(args.script, encoding="utf-8").read()) if args.script else {}
    fake = FakeProvider(script)
    running = RunningServer(fake.app, args.port)
    print(f"fake provider listening on {running.base}", flush=True)
    for name, value in env_for(running.base).items():
        print(f"{name}={value}", flush=True)
    running.thread.run()  # in the foreground until interrupted
    return 0


if __name__ == "__main__":
    sys.exit(main())
