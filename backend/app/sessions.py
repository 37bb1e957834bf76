"""Dialogue sessions the service holds: configuration, committed turns and the
state seed of a restore. Kept in memory and, when QUILLASTRO_DATA_DIR is set,
in an SQLite file there so that a restarted service still knows them."""
from __future__ import annotations

import asyncio
import copy
import json
import logging
import os
import sqlite3
import threading
import time
from dataclasses import dataclass, field
from functools import partial
from pathlib import Path
from typing import Any, Callable, Optional, TypeVar

from . import jsontext

log = logging.getLogger("quillastro.sessions")


T = TypeVar("T")


async def off_loop(write: Callable[..., T], *args: Any) -> T:
    """Runs a store write in a worker thread: a turn of several MiB takes its
    encoding and its database commit there, the event loop answering other
    requests meanwhile. A caller cancelled meanwhile still waits for the
    write to end, so that a session lock it holds covers the whole write."""
    done = asyncio.get_running_loop().run_in_executor(None, partial(write, *args))
    try:
        return await asyncio.shield(done)
    except asyncio.CancelledError:
        await asyncio.wait([done])
        raise


def _text(value: Any) -> str:
    # Written as ASCII, as the stored rows have always been: a lone surrogate
    # in an answer stays its escape and the row stays valid text.
    return jsontext.dumps(value, ensure_ascii=True)


class StorageError(Exception):
    """The session store cannot be written; its text is shown to the user."""


_SCHEMA = """
CREATE TABLE IF NOT EXISTS sessions (
    session_id TEXT PRIMARY KEY, strategy_id TEXT NOT NULL,
    config TEXT NOT NULL, seed TEXT NOT NULL, updated_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS turns (
    session_id TEXT NOT NULL, turn_index INTEGER NOT NULL, body TEXT NOT NULL,
    PRIMARY KEY (session_id, turn_index));
CREATE TABLE IF NOT EXISTS snapshots (
    session_id TEXT PRIMARY KEY, body TEXT NOT NULL, updated_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS probe (id INTEGER PRIMARY KEY, at REAL NOT NULL);
"""
STORAGE_FAILED = (
    "Enregistrement impossible : le stockage des sessions du service refuse l'écriture "
    "(disque plein, dossier en lecture seule ?). Rien n'a été modifié."
)


DATABASE = "sessions.sqlite3"
# SQLite gives its journal, WAL and shared-memory files the database file's mode.
DATABASE_COMPANIONS = ("-journal", "-wal", "-shm")


def _private_database(folder: Path) -> Path:
    """The database's path in a folder only this user can enter, the file
    readable by this user only: the sessions are the user's debates. The
    folders made here are 0700, the data folder is tightened to 0700, and a
    database left by an earlier version with looser modes is tightened to 0600."""
    made = [f for f in (folder, *folder.parents) if not f.exists()]
    folder.mkdir(mode=0o700, parents=True, exist_ok=True)
    database = folder / DATABASE
    os.close(os.open(database, os.O_RDWR | os.O_CREAT, 0o600))
    companions = [folder / (DATABASE + suffix) for suffix in DATABASE_COMPANIONS]
    for path, mode in [*((f, 0o700) for f in [folder, *made]), *((f, 0o600) for f in [database, *companions])]:
        # What another user owns is left as it is (chmod would be refused).
        if path.exists() and path.stat().st_uid == os.getuid():
            os.chmod(path, mode)
    return database


def turn_index_of(turn: dict) -> int:
    value = turn.get("turn_index")
    return value if isinstance(value, int) and not isinstance(value, bool) else -1


@dataclass
class Session:
    session_id: str
    strategy_id: str
    config: dict = field(default_factory=dict)
    turns: list = field(default_factory=list)
    seed: dict = field(default_factory=dict)

    @property
    def next_turn_index(self) -> int:
        if self.turns:
            return max(turn_index_of(t) for t in self.turns) + 1
        seeded = self.seed.get("next_turn_index")
        return seeded if isinstance(seeded, int) and seeded > 0 else 0


class SessionStore:
    def __init__(self, data_dir: Optional[str]) -> None:
        self._sessions: dict[str, Session] = {}
        self._locks: dict[str, asyncio.Lock] = {}
        self._db: Optional[sqlite3.Connection] = None
        self._db_lock = threading.Lock()
        self._open_error: Optional[str] = None
        # Why the last write failed, until a write goes through again.
        self._write_error: Optional[str] = None
        if data_dir:
            try:
                self._db = sqlite3.connect(_private_database(Path(data_dir)), check_same_thread=False)
                # WAL with normal sync: a commit per turn without an fsync per commit.
                self._db.execute("PRAGMA journal_mode=WAL")
                self._db.execute("PRAGMA synchronous=NORMAL")
                self._db.executescript(_SCHEMA)
                self._db.commit()
            except (OSError, sqlite3.Error) as exc:
                # Serve on, degraded: the health answer and every write say why.
                self._open_error = f"{type(exc).__name__}: {exc}"
                log.error("stockage des sessions inutilisable (%s)", self._open_error)
                if self._db is not None:
                    self._db.close()
                    self._db = None

    def close(self) -> None:
        if self._db is not None:
            self._db.close()
            self._db = None

    def lock(self, session_id: str) -> asyncio.Lock:
        return self._locks.setdefault(session_id, asyncio.Lock())

    def get(self, session_id: str) -> Optional[Session]:
        """A working copy: changes to it reach the store only through replace,
        add_turn or remove_last_turn, once the database has taken them."""
        session = self._sessions.get(session_id)
        if session is None and self._db is not None:
            session = self._load(session_id)
            if session is not None:
                self._sessions[session_id] = session
        if session is None:
            return None
        return Session(
            session.session_id,
            session.strategy_id,
            copy.deepcopy(session.config),
            list(session.turns),
            copy.deepcopy(session.seed),
        )

    def writable_error(self) -> Optional[str]:
        """None when a write goes through, else why not (checked with a real write)."""
        if self._open_error is not None:
            return self._open_error
        if self._db is None:
            return None
        if not self._db_lock.acquire(blocking=False):
            # A write is under way (a large turn takes a while): its outcome will tell.
            return self._write_error
        try:
            self._execute([("INSERT OR REPLACE INTO probe VALUES (1, ?)", (time.time(),))], probe=True)
        except StorageError as exc:
            return str(exc.__cause__ or exc)
        finally:
            self._db_lock.release()
        return None

    def health_problem(self) -> Optional[str]:
        """Why the store cannot be relied on: it cannot be written now, or the
        last write of a session or snapshot failed (a full disk may still
        take the small probe)."""
        return self.writable_error() or self._write_error

    def _load(self, session_id: str) -> Optional[Session]:
        with self._db_lock:
            row = self._db.execute(
                "SELECT strategy_id, config, seed FROM sessions WHERE session_id = ?", (session_id,)
            ).fetchone()
            if row is None:
                return None
            turns = [
                json.loads(body)
                for (body,) in self._db.execute(
                    "SELECT body FROM turns WHERE session_id = ? ORDER BY turn_index", (session_id,)
                )
            ]
        return Session(session_id, row[0], json.loads(row[1]), turns, json.loads(row[2]))

    def _write(self, statements: list[tuple[str, tuple]]) -> None:
        """All statements in one transaction, or none of them."""
        if self._open_error is not None:
            raise StorageError(STORAGE_FAILED)
        if self._db is None:
            return
        with self._db_lock:
            self._execute(statements)

    def _execute(self, statements: list[tuple[str, tuple]], probe: bool = False) -> None:
        """_write's transaction, the database lock held."""
        try:
            with self._db:
                for sql, args in statements:
                    self._db.execute(sql, args)
        except (sqlite3.Error, OverflowError, UnicodeError, ValueError) as exc:
            log.error("écriture des sessions impossible (%s: %s)", type(exc).__name__, exc)
            if not probe:
                self._write_error = f"{type(exc).__name__}: {exc}"
            raise StorageError(STORAGE_FAILED) from exc
        if not probe:
            self._write_error = None

    def _header(self, session: Session) -> tuple[str, tuple]:
        return (
            "INSERT OR REPLACE INTO sessions VALUES (?, ?, ?, ?, ?)",
            (
                session.session_id,
                session.strategy_id,
                _text(session.config),
                _text(session.seed),
                time.time(),
            ),
        )

    def replace(self, session: Session) -> None:
        """Stores a whole session (new, launched again, or restored)."""
        turns = sorted(session.turns, key=turn_index_of)
        statements = [self._header(session), ("DELETE FROM turns WHERE session_id = ?", (session.session_id,))]
        statements += [
            ("INSERT INTO turns VALUES (?, ?, ?)", (session.session_id, turn_index_of(t), _text(t))) for t in turns
        ]
        self._write(statements)
        session.turns = turns
        self._keep(session)

    def add_turn(self, session: Session, turn: dict) -> None:
        self._write(
            [
                self._header(session),
                (
                    "INSERT OR REPLACE INTO turns VALUES (?, ?, ?)",
                    (session.session_id, turn_index_of(turn), _text(turn)),
                ),
            ]
        )
        session.turns.append(turn)
        self._keep(session)

    def remove_last_turn(self, session: Session) -> int:
        index = max(turn_index_of(t) for t in session.turns)
        self._write(
            [
                self._header(session),
                ("DELETE FROM turns WHERE session_id = ? AND turn_index = ?", (session.session_id, index)),
            ]
        )
        session.turns = [t for t in session.turns if turn_index_of(t) != index]
        self._keep(session)
        return index

    def _keep(self, session: Session) -> None:
        # A private copy, so that later changes to the caller's object stay out.
        self._sessions[session.session_id] = Session(
            session.session_id,
            session.strategy_id,
            copy.deepcopy(session.config),
            list(session.turns),
            copy.deepcopy(session.seed),
        )

    def save_snapshot(self, session_id: str, snapshot: Any) -> bool:
        """Keeps the web interface's snapshot copy; False when the service
        runs without a data folder. A data folder that cannot be written
        raises StorageError, as every other write does."""
        self._write(
            [
                (
                    "INSERT OR REPLACE INTO snapshots VALUES (?, ?, ?)",
                    (session_id, _text(snapshot), time.time()),
                )
            ]
        )
        return self._db is not None

    def save_snapshot_turns(self, session_id: str, snapshot: dict, turns_from: int) -> bool:
        """Keeps a snapshot whose turns are those from position turns_from on,
        after the first turns_from turns of the copy already kept. Raises
        SnapshotBaseMissing when the kept copy has fewer turns than that."""
        if self._open_error is not None:
            raise StorageError(STORAGE_FAILED)
        if self._db is None:
            return False
        with self._db_lock:
            row = self._db.execute("SELECT body FROM snapshots WHERE session_id = ?", (session_id,)).fetchone()
            kept = json.loads(row[0]).get("turns") if row is not None else None
            if not isinstance(kept, list) or len(kept) < turns_from:
                raise SnapshotBaseMissing(session_id)
            whole = {**snapshot, "turns": kept[:turns_from] + list(snapshot.get("turns") or [])}
            self._execute(
                [("INSERT OR REPLACE INTO snapshots VALUES (?, ?, ?)", (session_id, _text(whole), time.time()))]
            )
        return True


class SnapshotBaseMissing(Exception):
    """The service holds fewer turns of a session's snapshot than a partial one builds on."""


def store_from_environment() -> SessionStore:
    data_dir = os.environ.get("QUILLASTRO_DATA_DIR") or None
    if not data_dir:
        log.warning("QUILLASTRO_DATA_DIR absent : les sessions restent en mémoire")
    return SessionStore(data_dir)
