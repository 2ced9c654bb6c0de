"""Watching a bot: its log records and its metrics.

Every record a bot logs through the ``parleybot`` logger carries the
bot's name and SID as record fields (``record.bot``, ``record.sid``), and
its message starts with the name, so 500 bots' lines say which is which.

``Bot(metrics="HOST:PORT")`` serves the bot's numbers there, on a thread of
its own: ``/metrics`` in Prometheus' text format (Debian's
python3-prometheus-client writes it) and ``/healthz``, 200 while logged in
and 503 otherwise. The series are those of the C++ Runner's:
parleybot_connected, parleybot_logins_total, parleybot_reconnects_total,
parleybot_send_queue_depth, parleybot_throttled_total,
parleybot_dropped_total, parleybot_events_total{event},
parleybot_frames_total{direction}, parleybot_bytes_total{direction} and
parleybot_handler_seconds. The control counts the events, frames and
handler time; the counters below count the rest, on the bot's loop.
"""

from __future__ import annotations

import http.server
import logging
import threading
from typing import Any, Callable, Iterable, List, Optional, Tuple

logger = logging.getLogger("parleybot")

#: How long a summary of dropped calls may grow before the rest is counted.
SUMMARY_LENGTH = 160


def calls_summary(calls: Iterable[str], limit: int = SUMMARY_LENGTH) -> str:
    """Each call name once with its count, in the order first seen
    ("actTalk x998, rmgotoURL x2"), cut at `limit` characters with how many
    names were left out."""
    counts: dict = {}
    for call in calls:
        counts[call] = counts.get(call, 0) + 1
    out = ""
    items = list(counts.items())
    for i, (name, count) in enumerate(items):
        piece = (", " if out else "") + f"{name[:limit]} x{count}"
        if len(out) + len(piece) > limit:
            return out + (", " if out else "") + f"and {len(items) - i} more names"
        out += piece
    return out


class BotLog(logging.LoggerAdapter):
    """The ``parleybot`` logger for one bot: the bot's name and SID on every
    record, the name at the start of the message."""

    def __init__(self, name: Callable[[], str], sid: Callable[[], str]) -> None:
        super().__init__(logger, {})
        self._name = name
        self._sid = sid

    def process(self, msg: Any, kwargs: Any) -> Tuple[Any, Any]:
        name = self._name()
        extra = dict(kwargs.get("extra") or {})
        extra.setdefault("bot", name)
        extra.setdefault("sid", self._sid())
        kwargs["extra"] = extra
        return (f"{name}: {msg}" if name else msg), kwargs


class Counters:
    """What the bot's Python side counts (its loop's thread writes them)."""

    def __init__(self) -> None:
        self.online = False
        self.logins = 0
        self.reconnects = 0
        self.throttled = 0
        self.dropped = 0
        self.queued: Callable[[], int] = lambda: 0  # the policy's, while run() is active
        self.socket_open: Callable[[], bool] = lambda: True

    def logged_in(self) -> bool:
        # A Disconnect of the program's closes quietly: the socket says so.
        return self.online and self.socket_open()


def _families(counters: Counters, counts: dict) -> List[Any]:
    from prometheus_client.core import (CounterMetricFamily, GaugeMetricFamily,
                                        HistogramMetricFamily)

    def counter(name: str, doc: str, value: float) -> Any:
        return CounterMetricFamily(name, doc, value=value)

    events = CounterMetricFamily("parleybot_events", "Events raised, by name", labels=["event"])
    for name, value in counts["events"].items():
        events.add_metric([name], value)
    out = [
        GaugeMetricFamily("parleybot_connected", "1 while the bot is logged in",
                          value=1 if counters.logged_in() else 0),
        counter("parleybot_logins", "Completed logins", counters.logins),
        counter("parleybot_reconnects", "Logins again after a drop", counters.reconnects),
        GaugeMetricFamily("parleybot_send_queue_depth", "Commands waiting for the pacing bucket",
                          value=counters.queued()),
        counter("parleybot_throttled", "Sends that waited for the pacing bucket while online",
                counters.throttled),
        counter("parleybot_dropped", "Sends that will never go out", counters.dropped),
        events,
    ]
    for family, doc in (("frames", "Chat frames"), ("bytes", "Bytes of the chat frames")):
        metric = CounterMetricFamily("parleybot_" + family, doc, labels=["direction"])
        received, sent = counts[family]
        metric.add_metric(["in"], received)
        metric.add_metric(["out"], sent)
        out.append(metric)
    cumulative, buckets = 0, []
    for bound, count in counts["handler_buckets"]:
        cumulative += count
        buckets.append((repr(bound), cumulative))
    buckets.append(("+Inf", counts["handler_count"]))
    out.append(HistogramMetricFamily("parleybot_handler_seconds",
                                     "Time in the program's event handlers, in seconds",
                                     buckets=buckets, sum_value=counts["handler_seconds"]))
    return out


class MetricsServer:
    """/metrics and /healthz of one bot, on a thread of its own. The GIL
    orders its reads with the bot's loop: the control's code runs holding it."""

    def __init__(self, address: str, counters: Counters, counts: Callable[[], dict]) -> None:
        from prometheus_client import CONTENT_TYPE_LATEST, CollectorRegistry, generate_latest

        host, _, port = address.rpartition(":")
        if not host or not port.isdigit():
            raise ValueError(f"metrics address {address!r}: give HOST:PORT")
        registry = CollectorRegistry(auto_describe=False)

        class Collector:
            def collect(self) -> List[Any]:
                return _families(counters, counts())

        registry.register(Collector())

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self) -> None:  # noqa: N802 (the server's name)
                path = self.path.split("?", 1)[0]
                if path == "/metrics":
                    self._answer(200, CONTENT_TYPE_LATEST, generate_latest(registry))
                elif path == "/healthz":
                    ok = counters.logged_in()
                    self._answer(200 if ok else 503, "text/plain",
                                 b"ok\n" if ok else b"not logged in\n")
                else:
                    self._answer(404, "text/plain", b"not found\n")

            def _answer(self, status: int, kind: str, body: bytes) -> None:
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args: Any) -> None:
                pass  # a scrape a second is no news

        self._server = http.server.ThreadingHTTPServer((host.strip("[]"), int(port)), Handler)
        self._server.daemon_threads = True
        self._thread = threading.Thread(target=self._server.serve_forever, name="parleybot-metrics",
                                        daemon=True)
        self._thread.start()

    @property
    def port(self) -> int:
        return self._server.server_address[1]

    def close(self) -> None:
        self._server.shutdown()
        self._server.server_close()


def serve_metrics(address: Optional[str], counters: Counters,
                  counts: Callable[[], dict]) -> Optional[MetricsServer]:
    return MetricsServer(address, counters, counts) if address else None
