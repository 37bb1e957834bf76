"""Fake model provider on loopback, speaking the OpenAI-compatible, Anthropic,
Google, Cohere and Ollama protocols, with scripted answers, latency, token
counts and errors per model.

Standalone (cwd backend/):

    venv/bin/python -m tests.fake_provider [--port N] [--script file.json]

It listens on 127.0.0.1 (port 0 = any free port) and prints its address and
one line per provider, ready to export:

    QUILLASTRO_PROVIDER_BASE_URL_OPENAI=http://127.0.0.1:N/openai/v1
    ...

Every provider lives under its own prefix (/openai/v1, /anthropic/v1,
/google/v1beta, /cohere, /ollama, ...). Keys: any non-empty key is accepted,
except keys starting with "sk-invalid" (and missing keys), which get 401.

Script (JSON), all keys optional:

    {
      "default": {"latency_ms": 0},
      "models": {
        "gpt-4o": {"texts": ["first answer", "answer {n}"], "latency_ms": 300,
                   "tokens_in": 120, "tokens_out": 80, "reasoning": "..."},
        "claude-sonnet-4-6": {"error": {"status": 429, "message": "quota", "type": "rate_limit_error"},
                              "fail_times": 1}
      },
      "model_lists": {"openai": ["gpt-4o", "gpt-4o-mini"]}
    }

"texts" are used in turn (the last one repeats; "{n}" is the call number and
"{model}" the model id); "text" is a single answer. Without token counts, a
quarter of the characters is counted. "fail_times" limits the error to the
first N calls. "raw_body" replaces an OpenAI-compatible chat reply with the
given JSON (a malformed answer); an "error" with "raw_text" answers that text
instead of a JSON error, "{key}" replaced by the key received. Control routes: GET /_fake/requests (what
was received, with answer times), POST /_fake/script (replace the script),
POST /_fake/reset.
"""
from __future__ import annotations

import argparse
import asyncio
import json
import math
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


def env_for(base: str) -> dict[str, str]:
    """The service's environment variables that point every provider here."""
    return {f"QUILLASTRO_PROVIDER_BASE_URL_{p.upper()}": base + path for p, path in PROVIDER_PATHS.items()}


def _tokens(text: str) -> int:
    return max(1, math.ceil(len(text) / 4))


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

    async def _answer(
        self, provider: str, model: str, key: Optional[str], system: str, prompt: str, body: Any, path: str
    ) -> tuple[Optional[dict], dict]:
        """(error or None, answer fields); records the call and waits the scripted latency."""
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
        if provider != "ollama" and (not key or key.startswith("sk-invalid")):
            record["answered_at"] = time.time()
            return {"status": 401, "message": "Invalid API key", "type": "authentication_error"}, {}
        n = self.calls[model] = self.calls.get(model, 0) + 1
        rule = self._rule(model)
        await asyncio.sleep(float(rule.get("latency_ms", 0)) / 1000)
        record["answered_at"] = time.time()
        error = rule.get("error")
        if error and n <= int(rule.get("fail_times", 1 << 30)):
            return error, {}
        texts = rule.get("texts") or [rule.get("text") or "Réponse {n} de {model}."]
        text = texts[min(n, len(texts)) - 1].replace("{n}", str(n)).replace("{model}", model)
        return None, {
            "text": text,
            "reasoning": rule.get("reasoning", ""),
            "tokens_in": int(rule.get("tokens_in", _tokens(system + prompt))),
            "tokens_out": int(rule.get("tokens_out", _tokens(text))),
            "raw_body": rule.get("raw_body"),
        }

    def _build(self) -> FastAPI:
        app = FastAPI()
        fake = self

        def bearer(request: Request) -> Optional[str]:
            value = request.headers.get("authorization", "")
            return value[7:] if value.lower().startswith("bearer ") else None

        def openai_error(err: dict) -> JSONResponse:
            return JSONResponse(
                {"error": {"message": err.get("message", "error"), "type": err.get("type"), "code": err.get("code")}},
                status_code=int(err.get("status", 500)),
            )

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

        def model_list(provider: str) -> list[str]:
            return fake.script.get("model_lists", {}).get(provider, DEFAULT_MODEL_LISTS[provider])

        # OpenAI-compatible providers
        @app.post("/{provider}/v1/chat/completions")
        async def chat_completions(provider: str, request: Request):
            body = await request.json()
            msgs = body.get("messages", [])
            system = "\n".join(m["content"] for m in msgs if m.get("role") == "system")
            prompt = "\n".join(m["content"] for m in msgs if m.get("role") == "user")
            err, ans = await fake._answer(
                provider, body.get("model"), bearer(request), system, prompt, body, request.url.path
            )
            if err and "raw_text" in err:  # a non-JSON error page; "{key}" is the key received
                return PlainTextResponse(
                    err["raw_text"].replace("{key}", bearer(request) or ""), status_code=int(err.get("status", 500))
                )
            if err:
                return openai_error(err)
            if ans["raw_body"] is not None:
                return ans["raw_body"]
            message = {"role": "assistant", "content": ans["text"]}
            if ans["reasoning"]:
                message["reasoning_content"] = ans["reasoning"]
            return {
                "id": f"chatcmpl-{uuid.uuid4().hex[:8]}",
                "object": "chat.completion",
                "model": body.get("model"),
                "choices": [{"index": 0, "message": message, "finish_reason": "stop"}],
                "usage": {
                    "prompt_tokens": ans["tokens_in"],
                    "completion_tokens": ans["tokens_out"],
                    "total_tokens": ans["tokens_in"] + ans["tokens_out"],
                },
            }

        @app.get("/{provider}/v1/models")
        async def openai_models(provider: str, request: Request):
            if provider == "anthropic":
                key = request.headers.get("x-api-key")
                if not key or key.startswith("sk-invalid"):
                    return JSONResponse(
                        {"type": "error", "error": {"type": "authentication_error", "message": "invalid x-api-key"}},
                        401,
                    )
                return {"data": [{"id": m, "type": "model"} for m in model_list("anthropic")], "has_more": False}
            if provider == "cohere":
                return await cohere_models(request)
            if provider not in OPENAI_COMPATIBLE:
                return JSONResponse({"error": "not found"}, 404)
            key = bearer(request)
            if not key or key.startswith("sk-invalid"):
                return openai_error(
                    {
                        "status": 401,
                        "message": "Incorrect API key provided: " + (key or ""),
                        "type": "invalid_request_error",
                        "code": "invalid_api_key",
                    }
                )
            return {"object": "list", "data": [{"id": m, "object": "model"} for m in model_list(provider)]}

        @app.post("/anthropic/v1/messages")
        async def messages(request: Request):
            body = await request.json()
            prompt = "\n".join(m["content"] for m in body.get("messages", []) if isinstance(m.get("content"), str))
            err, ans = await fake._answer(
                "anthropic",
                body.get("model"),
                request.headers.get("x-api-key"),
                body.get("system", ""),
                prompt,
                body,
                request.url.path,
            )
            if err:
                return JSONResponse(
                    {
                        "type": "error",
                        "error": {"type": err.get("type", "api_error"), "message": err.get("message", "error")},
                    },
                    status_code=int(err.get("status", 500)),
                )
            content = ([{"type": "thinking", "thinking": ans["reasoning"]}] if ans["reasoning"] else []) + [
                {"type": "text", "text": ans["text"]}
            ]
            return {
                "id": f"msg_{uuid.uuid4().hex[:8]}",
                "type": "message",
                "role": "assistant",
                "model": body.get("model"),
                "content": content,
                "stop_reason": "end_turn",
                "usage": {"input_tokens": ans["tokens_in"], "output_tokens": ans["tokens_out"]},
            }

        @app.post("/google/v1beta/models/{target}")
        async def generate_content(target: str, request: Request):
            model = target.split(":")[0]
            body = await request.json()
            system = "".join(p.get("text", "") for p in (body.get("systemInstruction") or {}).get("parts", []))
            prompt = "\n".join(p.get("text", "") for c in body.get("contents", []) for p in c.get("parts", []))
            err, ans = await fake._answer(
                "google", model, request.headers.get("x-goog-api-key"), system, prompt, body, request.url.path
            )
            if err:
                return JSONResponse(
                    {
                        "error": {
                            "code": int(err.get("status", 500)),
                            "message": err.get("message"),
                            "status": err.get("type", "INTERNAL"),
                        }
                    },
                    status_code=int(err.get("status", 500)),
                )
            parts = ([{"text": ans["reasoning"], "thought": True}] if ans["reasoning"] else []) + [
                {"text": ans["text"]}
            ]
            return {
                "candidates": [{"content": {"role": "model", "parts": parts}, "finishReason": "STOP"}],
                "usageMetadata": {
                    "promptTokenCount": ans["tokens_in"],
                    "candidatesTokenCount": ans["tokens_out"],
                    "totalTokenCount": ans["tokens_in"] + ans["tokens_out"],
                },
            }

        @app.get("/google/v1beta/models")
        async def google_models(request: Request):
            key = request.headers.get("x-goog-api-key")
            if not key or key.startswith("sk-invalid"):
                return JSONResponse(
                    {"error": {"code": 400, "message": "API key not valid.", "status": "INVALID_ARGUMENT"}}, 401
                )
            return {
                "models": [
                    {"name": f"models/{m}", "supportedGenerationMethods": ["generateContent"]}
                    for m in model_list("google")
                ]
            }

        @app.post("/cohere/v2/chat")
        async def cohere_chat(request: Request):
            body = await request.json()
            msgs = body.get("messages", [])
            system = "\n".join(m["content"] for m in msgs if m.get("role") == "system")
            prompt = "\n".join(m["content"] for m in msgs if m.get("role") == "user")
            err, ans = await fake._answer(
                "cohere", body.get("model"), bearer(request), system, prompt, body, request.url.path
            )
            if err:
                return JSONResponse({"message": err.get("message", "error")}, status_code=int(err.get("status", 500)))
            return {
                "id": uuid.uuid4().hex,
                "finish_reason": "COMPLETE",
                "message": {"role": "assistant", "content": [{"type": "text", "text": ans["text"]}]},
                "usage": {"tokens": {"input_tokens": ans["tokens_in"], "output_tokens": ans["tokens_out"]}},
            }

        async def cohere_models(request: Request):
            key = bearer(request)
            if not key or key.startswith("sk-invalid"):
                return JSONResponse({"message": "invalid api token"}, 401)
            return {"models": [{"name": m, "endpoints": ["chat"]} for m in model_list("cohere")]}

        @app.post("/ollama/api/chat")
        async def ollama_chat(request: Request):
            body = await request.json()
            msgs = body.get("messages", [])
            system = "\n".join(m["content"] for m in msgs if m.get("role") == "system")
            prompt = "\n".join(m["content"] for m in msgs if m.get("role") == "user")
            err, ans = await fake._answer("ollama", body.get("model"), None, system, prompt, body, request.url.path)
            if err:
                return JSONResponse({"error": err.get("message", "error")}, status_code=int(err.get("status", 500)))
            return {
                "model": body.get("model"),
                "message": {"role": "assistant", "content": ans["text"]},
                "done": True,
                "prompt_eval_count": ans["tokens_in"],
                "eval_count": ans["tokens_out"],
            }

        @app.get("/ollama/api/tags")
        async def ollama_tags():
            return {"models": [{"name": m} for m in model_list("ollama")]}

        return app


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
