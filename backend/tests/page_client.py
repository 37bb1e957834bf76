"""The page's side of the run's secret, written out as its Web Crypto code
computes it: the challenge that proves the service and names its start, and
a fresh credential for every request, made for that start."""
import hashlib
import hmac
import secrets
import time
import uuid

import httpx

SECRET = uuid.uuid4().hex + uuid.uuid4().hex
SHELL_ORIGIN = "app://quillastro.localhost"


def hkdf(secret: bytes, label: bytes) -> bytes:
    """HKDF-SHA256, empty salt, one block."""
    prk = hmac.new(bytes(32), secret, hashlib.sha256).digest()
    return hmac.new(prk, label + b"\x01", hashlib.sha256).digest()


PROOF_KEY = hkdf(SECRET.encode(), b"quillastro service proof")
REQUEST_KEY = hkdf(SECRET.encode(), b"quillastro request credential")


def challenge():
    """A fresh nonce and the check of an answer to it: the service's start when it proves the secret, else None."""
    nonce = secrets.token_hex(32)

    def start_proved_by(answer: dict):
        start = answer.get("start")
        expected = hmac.new(PROOF_KEY, f"{nonce}\n{start}".encode(), hashlib.sha256).hexdigest()
        return start if hmac.compare_digest(str(answer.get("proof")), expected) else None

    return nonce, start_proved_by


def proven_start(base):
    """What the page learns with its challenge: the service's start, checked against its proof."""
    nonce, start_proved_by = challenge()
    start = start_proved_by(httpx.get(base + "/health", params={"nonce": nonce}).json())
    assert start
    return start


def credential(method, target, body=b"", *, start, key=REQUEST_KEY, stamp=None, nonce=None):
    stamp = str(int(time.time() * 1000)) if stamp is None else stamp
    nonce = nonce or secrets.token_hex(32)
    signed = "\n".join([method, target, stamp, nonce, hashlib.sha256(body).hexdigest(), start])
    return f"Quillastro {stamp}.{nonce}.{hmac.new(key, signed.encode(), hashlib.sha256).hexdigest()}"


class Signed(httpx.Auth):
    """A fresh credential for every request, made for the service's start `start`."""

    requires_request_body = True

    def __init__(self, start: str) -> None:
        self.start = start

    def auth_flow(self, request):
        target = request.url.raw_path.decode()
        request.headers["Authorization"] = credential(request.method, target, request.content, start=self.start)
        yield request
