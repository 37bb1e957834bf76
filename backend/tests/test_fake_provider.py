import os
import socket


def _own_sockets_connected_to(address):
    """This process's sockets whose peer is `address` (the fake provider runs
    in this process, on a thread)."""
    found = []
    for fd in os.listdir("/proc/self/fd"):
        try:
            if not os.readlink(f"/proc/self/fd/{fd}").startswith("socket:"):
                continue
            sock = socket.socket(fileno=os.dup(int(fd)))
        except OSError:
            continue
        try:
            if sock.family == socket.AF_INET and sock.getpeername() == address:
                found.append(sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY))
        except OSError:
            pass
        finally:
            sock.close()
    return found


def test_the_fake_provider_answers_without_nagle_delay(fake_server):
    # Like a real server, so that the turn benchmark measures the service and
    # not ~40 ms stalls of Nagle's algorithm against delayed ACKs.
    _, running = fake_server
    with socket.create_connection(("127.0.0.1", running.port), timeout=5) as client:
        client.sendall(b"GET /_fake/requests HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        assert client.recv(64).startswith(b"HTTP/1.1 200")
        accepted = _own_sockets_connected_to(client.getsockname())
    assert accepted and all(accepted)
