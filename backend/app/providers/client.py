"""The HTTP library's side of the provider calls, imported on the first call:
httpx and its URL parser take longer to import than the rest of the service
together, and /health needs none of it."""
from __future__ import annotations

import ssl

import httpx

TIMEOUT = httpx.Timeout(connect=15.0, read=600.0, write=60.0, pool=60.0)
LIMITS = httpx.Limits(max_connections=100, max_keepalive_connections=20)


class _TransportPerScheme(httpx.AsyncBaseTransport):
    """Builds each scheme's connection pool on its first request, so that the
    certificate store is loaded when a provider is first reached over https,
    never for plain http (a local model server)."""

    def __init__(self) -> None:
        self._pools: dict[bool, httpx.AsyncHTTPTransport] = {}

    async def handle_async_request(self, request: httpx.Request) -> httpx.Response:
        tls = request.url.scheme == "https"
        pool = self._pools.get(tls)
        if pool is None:
            # Plain http never uses its TLS context: one that trusts no
            # certificate costs nothing to build and would fail closed.
            verify = True if tls else ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
            pool = self._pools[tls] = httpx.AsyncHTTPTransport(verify=verify, limits=LIMITS)
        return await pool.handle_async_request(request)

    async def aclose(self) -> None:
        pools, self._pools = list(self._pools.values()), {}
        for pool in pools:
            await pool.aclose()


def build_client() -> httpx.AsyncClient:
    return httpx.AsyncClient(transport=_TransportPerScheme())
