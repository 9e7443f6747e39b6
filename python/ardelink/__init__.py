"""Who holds an IP address: its network range, organisation and country.

Asks the chain of WHOIS registries (JPNIC, KRNIC, APNIC, ARIN, RIPE NCC,
LACNIC, RADB) through the ardelink C++ library, and stops at the first reply
it can read, for IPv4 and IPv6 addresses alike::

    import ardelink
    answer = ardelink.lookup("192.41.192.1")
    print(answer.status, answer.organization, answer.ip_range, answer.country)

A lookup never raises for what the registries said or did not say: its
outcome is ``Answer.status`` ("OK", "NotFound", "Unreachable", "Refused",
"Invalid Address", "Special-Purpose", or an error text). Bad arguments raise ``TypeError`` or ``ValueError``; a cache that
cannot serve raises ``CacheError``. Lookups run through the library's lookup
service, the one the tool uses: the same address check, cache and keep rule.
"""

from __future__ import annotations

import dataclasses
import datetime as _dt
import numbers
import os
from typing import Any, Dict, Iterable, Iterator, Mapping, Optional, Tuple, Union

from . import _ardelink
from ._ardelink import CacheError

__all__ = [
    "Answer",
    "AnswerCache",
    "CacheError",
    "Config",
    "REGISTRIES",
    "TRANSPORTS",
    "Who",
    "lookup",
    "lookup_many",
]

#: The names of the registries that ``servers=`` takes, as the library
#: gives them ("jpnic", "krnic", "apnic", "arin", "ripe", "lacnic", "radb",
#: and "afrinic", asked after ARIN when ARIN names it).
REGISTRIES: Tuple[str, ...] = tuple(_ardelink.REGISTRIES)

#: How ``transport=`` asks: "whois" (port 43, the default), "rdap" (the
#: registries' RDAP services over HTTPS), or "auto" (port 43, and RDAP for
#: a registry that cannot be reached there).
TRANSPORTS: Tuple[str, ...] = ("whois", "rdap", "auto")

_MIN_TIMEOUT = 0.1
_MAX_TIMEOUT = 600.0
_MAX_ATTEMPTS = 10
_MAX_REFUSAL_PAUSE = 86400
_MAX_JOBS = 256

ServerAddress = Union[str, Tuple[str, int]]


@dataclasses.dataclass(frozen=True)
class Answer:
    """What one lookup found. Frozen; ``as_dict()`` gives the fields in order.

    ``organization`` is in the language the lookup chose (Japanese unless
    ``english=True``), ``organization_en`` always the English name.
    ``country`` is the Japanese country name and code ("日本 (JP)"), or
    "Unknown Country". For "NotFound" and "Unreachable" the range,
    organisation, country and server are empty. ``cached`` tells whether the
    answer came from an ``AnswerCache``; ``answered_at`` is when a registry
    gave it (UTC, whole seconds). ``prefix`` is the range as the one prefix
    it is ("192.0.2.0/24", "2001:db8::/32"), or "" when it is none or there
    is no range; ``family`` is 4 or 6, the family of the address asked (an
    IPv4-mapped IPv6 address is IPv4), or None when ``address`` is no
    address. "Refused" is a registry's refusal to answer (a rate limit,
    access denied) that no later registry made good. ``skipped`` names the
    servers an "OK" answer came past that could not be asked or refused: a
    registry that may hold a closer answer went unheard. ``abuse_email`` is
    the answering object's abuse mailbox as the registry wrote it (whom to
    tell of abuse from the address), ``origin_as`` the AS that routes the
    range ("AS2497", several blank-separated in the reply's order), and
    ``as_name`` the name of an AS looked up; each "" when the answer gave
    none. ``transport`` is how the answer came: "whois" (port 43) or
    "rdap".
    """

    address: str
    status: str
    organization: str
    organization_en: str
    ip_range: str
    range_start: str
    range_end: str
    country: str
    country_code: str
    whois_server: str
    whois_logs: str = dataclasses.field(repr=False)  # long; read it by name
    cached: bool
    answered_at: _dt.datetime
    prefix: str
    family: Optional[int]
    skipped: Tuple[str, ...]
    abuse_email: str
    origin_as: str
    as_name: str
    transport: str

    @property
    def ok(self) -> bool:
        """True when a registry answered ("OK")."""
        return self.status == "OK"

    def as_dict(self) -> Dict[str, Any]:
        """The fields by name, in declaration order."""
        return {f.name: getattr(self, f.name) for f in dataclasses.fields(self)}

    @classmethod
    def _from_record(cls, record: tuple) -> "Answer":
        fields = list(record)
        fields[_ANSWERED_AT] = _dt.datetime.fromtimestamp(fields[_ANSWERED_AT],
                                                          tz=_dt.timezone.utc)
        fields[_SKIPPED] = tuple(fields[_SKIPPED])
        return cls(*fields)


_ANSWERED_AT = [f.name for f in dataclasses.fields(Answer)].index("answered_at")
_SKIPPED = [f.name for f in dataclasses.fields(Answer)].index("skipped")


class AnswerCache:
    """Answers kept in an SQLite file, shared with the ``ardelink`` tool.

    ``path`` None is the tool's default file
    (``$XDG_CACHE_HOME/ardelink/answers.sqlite``). An answer younger than
    ``max_age`` (seconds or a ``datetime.timedelta``; default 7 days) is
    reused; an "OK" answer also answers every later address inside its
    range. Raises ``CacheError`` when the file cannot be used (another
    program's file, another version, damaged, not writable), ``ValueError``
    for a path with a NUL character.
    """

    def __init__(self, path: Optional[str] = None,
                 max_age: Union[float, _dt.timedelta] = _ardelink.DEFAULT_MAX_AGE) -> None:
        if path is None:
            path = _ardelink.AnswerCache.default_path()
        elif not isinstance(path, str):
            path = _text_path(path)
        self._max_age = _max_age_seconds(max_age)
        self._cache = _ardelink.AnswerCache(path, self._max_age)

    @property
    def path(self) -> str:
        return self._cache.path

    @property
    def max_age(self) -> _dt.timedelta:
        return _dt.timedelta(seconds=self._max_age)

    def __repr__(self) -> str:
        return f"AnswerCache({self.path!r}, max_age={self.max_age!r})"

    def stats(self) -> Dict[str, Any]:
        """What the file holds: ``answers``, ``networks`` (distinct ranges),
        ``file_bytes`` (with its write-ahead log), ``oldest`` and ``newest``
        (UTC datetimes, None with no answer), and ``by_status`` and
        ``by_registry`` (the answering registry's name, or its server's host
        where several registries share it; "" for none) as dicts of
        counts."""
        stats = self._cache.stats()
        for key in ("oldest", "newest"):
            stats[key] = _utc(stats[key]) if stats["answers"] else None
        return stats

    def list(self, *, older_than: Any = None, younger_than: Any = None,
             status: Union[None, str, Iterable[str]] = None, failed: bool = False,
             registry: Optional[str] = None, within: Optional[str] = None) -> list:
        """The kept answers that meet every condition given, oldest first,
        as dicts (without transcripts). ``older_than`` and ``younger_than``
        are ages (seconds or a ``timedelta``); ``status`` one status text or
        several, and ``failed`` any status but "OK" and "NotFound" (with
        ``status``: any of them); ``registry`` a registry name ("ripe") or a
        server's host; ``within`` an address, "FIRST-LAST" or
        "ADDRESS/PREFIX"."""
        answers = self._cache.list(*_filter(older_than, younger_than, status, failed, registry,
                                            within))
        for answer in answers:
            answer["answered_at"] = _utc(answer["answered_at"])
        return answers

    def prune(self, *, older_than: Any = None, younger_than: Any = None,
              status: Union[None, str, Iterable[str]] = None, failed: bool = False,
              registry: Optional[str] = None, within: Optional[str] = None) -> int:
        """Drops the answers ``list`` would give for the same conditions (at
        least one is needed: ``clear`` drops all), then makes the file small
        again. Gives how many were dropped."""
        if (older_than is None and younger_than is None and status is None and not failed
                and registry is None and within is None):
            raise ValueError("prune wants a condition; clear() drops every answer")
        return self._cache.prune(*_filter(older_than, younger_than, status, failed, registry,
                                          within))

    def clear(self) -> int:
        """Drops every answer and makes the file small again; gives how many."""
        return self._cache.clear()


class Config:
    """The settings of the ``ardelink`` tool's configuration file, read and
    checked as the tool reads them: ``path``, or with None the file
    ``ARDELINK_CONFIG`` names, else ``$XDG_CONFIG_HOME/ardelink/config.toml``
    (``~/.config/...``), which may be missing. ``ARDELINK_CACHE`` counts as
    the tool counts it. A file that does not read or holds a bad key raises
    ``ValueError`` naming its line.
    """

    def __init__(self, path: Optional[str] = None) -> None:
        if path is not None and not isinstance(path, str):
            path = _text_path(path)
        read = _ardelink.read_config(path)
        #: The file read, or None when there was none.
        self.file: Optional[str] = read["file"]
        #: Every registry's (HOST, PORT), the file's or the public one.
        self.servers: Dict[str, Tuple[str, int]] = dict(read["servers"])
        self.timeout: float = read["timeout"]
        self.attempts: int = read["attempts"]
        self.english: bool = read["english"]
        self.lang: str = read["lang"]
        self.per_server: int = read["per_server"]
        self.jobs: int = read["jobs"]
        self.use_cache: bool = read["use_cache"]
        #: The cache file the file (or ARDELINK_CACHE) names, or None.
        self.cache_file: Optional[str] = read["cache"]
        self.max_age = _dt.timedelta(seconds=read["max_age"])
        self.route: bool = read["route"]
        self.ask_special: bool = read["ask_special"]
        #: Seconds a registry that refused is left unasked.
        self.refusal_pause: float = read["refusal_pause"]
        self.asn: bool = read["asn"]
        #: "whois", "rdap" or "auto".
        self.transport: str = read["transport"]
        self.rdap_bootstrap: Optional[str] = read["rdap_bootstrap"]
        self.rdap_ca_file: Optional[str] = read["rdap_ca_file"]

    def cache(self) -> Optional[AnswerCache]:
        """The answer cache the settings name, or None when they name none
        or say ``no-cache``."""
        if not self.use_cache or self.cache_file is None:
            return None
        return AnswerCache(self.cache_file, self.max_age)

    def __repr__(self) -> str:
        return f"Config({self.file!r})"


def _configured(config: Any, cache: Any, given: Dict[str, Any]) -> Tuple[Any, Any]:
    # The options of a call (the keyword arguments of _options) and its
    # cache: the file's settings where the call left an argument at its
    # default; a server the call names wins over the file's for that registry.
    if config is None or config is False:
        return _options(**given), cache
    if config is True:
        config = Config()
    elif not isinstance(config, Config):
        raise TypeError(f"config must be True or an ardelink.Config, not {type(config).__name__}")
    chosen: Dict[str, Any] = dict(config.servers)
    servers = given["servers"]
    if servers is not None:
        if not isinstance(servers, Mapping):
            raise TypeError(f"servers must be a mapping of registry names, not {type(servers).__name__}")
        chosen.update(servers)
    given["servers"] = chosen
    timeout, attempts = given["timeout"], given["attempts"]
    if isinstance(timeout, numbers.Real) and not isinstance(timeout, bool) and timeout == 10.0:
        given["timeout"] = config.timeout
    if isinstance(attempts, int) and not isinstance(attempts, bool) and attempts == 10:
        given["attempts"] = config.attempts
    if cache is None:
        cache = config.cache()
    # The other keys, where the call left them at their defaults.
    defaults = {"english": False, "ask_special": False, "route": False, "refusal_pause": 600.0,
                "asn": False, "transport": "whois", "rdap_bootstrap": None,
                "rdap_ca_file": None}
    for key, default in defaults.items():
        value = given[key]
        if value is default or (type(value) is type(default) and value == default):
            given[key] = getattr(config, key)
    return _options(**given), cache


def lookup(address: str, *, english: bool = False, all_log: bool = False,
           servers: Optional[Mapping[str, ServerAddress]] = None, timeout: float = 10.0,
           attempts: int = 10, cache: Optional[AnswerCache] = None,
           ask_special: bool = False, route: bool = False,
           refusal_pause: float = 600.0,
           config: Union[bool, Config, None] = None, asn: bool = False,
           transport: str = "whois", rdap_bootstrap: Optional[str] = None,
           rdap_ca_file: Optional[str] = None) -> Answer:
    """Looks one address up through the registry chain; blocks until it ends.

    ``english`` gives the English organisation name; ``all_log`` keeps the
    transcript of every registry asked, not only the last. ``servers`` maps
    registry names (see ``REGISTRIES``) to "HOST", "HOST:PORT" or
    (HOST, PORT) to ask instead of the public server. ``timeout`` is the
    limit of each wait in seconds (0.1 to 600); ``attempts`` the connection
    attempts a registry's turn makes (1 to 10). With ``route``, the registry
    that holds the address's block (by IANA's tables and the registries'
    delegated statistics) is asked first and the chain only when it gives no
    answer: fewer registries asked, the same answers. With ``cache``, a kept answer
    is reused and a new one kept, as the tool keeps them: not an
    "Unreachable" lookup, nor one in which some registry could not be asked
    (its answer may not be the chain's). A cache that cannot serve raises
    ``CacheError`` with the library's warning, after the lookup ran without
    it. A registry that refused to answer is not asked again for
    ``refusal_pause`` seconds (or a ``datetime.timedelta``) by the lookups of
    one call; 0 asks it every time. The GIL is released while the lookup waits, and Ctrl-C raises
    KeyboardInterrupt within a second: the lookup is left to end on its own.
    The address is IPv4 (four decimal numbers from 0 to 255 joined by dots)
    or IPv6 in any text form (full, compressed, with a dotted IPv4 tail;
    either case), the ASCII space around it aside; it is asked in its
    canonical form, and an IPv4-mapped IPv6 address as its IPv4 address. Any
    other text (an IPv6 zone id or a prefix too) is sent nowhere: its status
    is "Invalid Address", as in the tool. An address of a special-purpose
    block (private use, loopback, documentation, multicast, ...) is sent
    nowhere either unless ``ask_special``: its status is "Special-Purpose",
    its organisation the block's name and its range the block. ``config``
    True reads the tool's configuration file (a ``Config`` is one read
    already): its servers under those ``servers`` names, and its timeout,
    attempts, English name and cache file where the call leaves them at
    their defaults. An AS number ("AS2497", "as2497", and "2497" with
    ``asn``) is looked up as one: the registries in the same order, each in
    its own query form, until one gives the AS's record; the answer carries
    its holder and country and no range. Private-use, documentation and the
    other special-purpose AS numbers are answered as "Special-Purpose".
    ``transport`` is one of ``TRANSPORTS``; ``rdap_bootstrap`` names a
    bootstrap file of IANA's format to find the RDAP services in (the
    built-in copies otherwise), ``rdap_ca_file`` PEM certificates to trust
    for RDAP besides the system's.
    """
    _check_address(address)
    options, cache = _configured(config, cache, dict(
        english=english, all_log=all_log, servers=servers, timeout=timeout, attempts=attempts,
        ask_special=ask_special, route=route, refusal_pause=refusal_pause, asn=asn,
        transport=transport, rdap_bootstrap=rdap_bootstrap, rdap_ca_file=rdap_ca_file))
    raw, max_age = _cache_parts(cache)
    return Answer._from_record(_ardelink.lookup(address, options, raw, max_age))


def lookup_many(addresses: Iterable[str], *, jobs: int = 1, per_server: int = 4,
                english: bool = False, all_log: bool = False,
                servers: Optional[Mapping[str, ServerAddress]] = None, timeout: float = 10.0,
                attempts: int = 10, cache: Optional[AnswerCache] = None,
                ask_special: bool = False, route: bool = False,
                refusal_pause: float = 600.0,
                config: Union[bool, Config, None] = None,
                asn: bool = False, transport: str = "whois",
                rdap_bootstrap: Optional[str] = None,
                rdap_ca_file: Optional[str] = None) -> Iterator[Answer]:
    """Looks many addresses up, up to ``jobs`` (1 to 256) at once.

    Yields the answers in input order, each as soon as it and every one
    before it are done. The lookups run on threads of the C++ library's
    lookup service, as the tool's do; the GIL is released while the iterator
    waits. An address given again in one call is asked once (its later
    answers are the first one's); with ``cache``, one address of a network
    is asked at a time, so that the others are answered from its kept
    answer. ``per_server`` (1 to 256) bounds the exchanges with any one
    registry server at the same time, across all jobs; the library's bound
    is 64, and more counts as 64. ``addresses`` is read as the lookups go, a
    few per job ahead. The other arguments are those of ``lookup``; a cache
    that cannot serve raises ``CacheError`` in place of the next answer.
    Leaving the loop early waits for the lookups under way; Ctrl-C raises
    KeyboardInterrupt within a second and leaves them to end on their own.
    """
    options, cache = _configured(config, cache, dict(
        english=english, all_log=all_log, servers=servers, timeout=timeout, attempts=attempts,
        ask_special=ask_special, route=route, refusal_pause=refusal_pause, asn=asn,
        transport=transport, rdap_bootstrap=rdap_bootstrap, rdap_ca_file=rdap_ca_file))
    jobs = _bounded_int("jobs", jobs, 1, _MAX_JOBS)
    per_server = _bounded_int("per_server", per_server, 1, _MAX_JOBS)
    raw, max_age = _cache_parts(cache)
    source = iter(addresses)
    batch = _ardelink.Batch(options, jobs, per_server, raw, max_age)
    return _answers_in_order(source, batch, jobs * 4)


def _answers_in_order(source: Iterator[Any], batch: Any, ahead: int) -> Iterator[Answer]:
    # What reading the input raised (a bad address, the input's own error)
    # is raised in its place, after the answers before it.
    failure: Optional[BaseException] = None
    try:
        exhausted = False
        while True:
            while not exhausted and batch.pending() < ahead:
                try:
                    address = next(source)
                    _check_address(address)
                except StopIteration:
                    exhausted = True
                    break
                except Exception as error:  # noqa: BLE001 - raised below, in order
                    failure, exhausted = error, True
                    break
                batch.submit(address)
            if batch.pending() == 0:
                if failure is not None:
                    raise failure
                return
            yield Answer._from_record(batch.next())
    except (KeyboardInterrupt, SystemExit):
        # Stop now: the lookups under way end on their own (batch.next does
        # the same when a signal stops its wait).
        batch.abandon()
        raise
    finally:
        batch.close()


def _result(name: str, doc: str) -> property:
    """A result property of Who, read from the thread's last lookup."""
    return property(lambda self: getattr(self._core, name)(), doc=doc)


def _option(name: str, doc: str) -> property:
    """A Boolean option of Who: True/False or an automation Boolean."""

    def get(self: "Who") -> Union[bool, int]:
        return self._options[name]

    def put(self: "Who", value: Union[bool, int]) -> None:
        getattr(self._core, "set_" + name)(_automation_bool(name, value))
        self._options[name] = value

    return property(get, put, doc=doc)


class Who:
    """The lookup object itself, with the members of the C++ ``Who``.

    ``get_ip_info(address)`` returns the status text; the properties
    ``organization``, ``ip_range``, ``country``, ``whois_server`` and
    ``whois_logs`` then give the rest. The options ``feed_char`` (default
    "<br>"), ``all_log``, ``org_japan`` (default True), ``file_log`` and
    ``log_append`` are properties too; a Boolean option takes True/False or
    an automation Boolean (-1 true, 0 false; ``all_log`` counts as on only
    for -1 or True). ``servers``, ``timeout``, ``attempts``, ``route``,
    ``transport``, ``rdap_bootstrap`` and ``rdap_ca_file`` are those of
    ``lookup``; ``answered_over`` tells how the last answer came. Its
    results are its own; it may be used from any
    thread, one call at a time (a call while another is under way raises
    RuntimeError). Ctrl-C during ``get_ip_info`` raises KeyboardInterrupt
    within a second; the lookup goes on by itself, and the Who's next call
    waits for it to end.
    """

    def __init__(self, *, servers: Optional[Mapping[str, ServerAddress]] = None,
                 timeout: float = 10.0, attempts: int = 10, route: bool = False,
                 refusal_pause: float = 600.0, transport: str = "whois",
                 rdap_bootstrap: Optional[str] = None,
                 rdap_ca_file: Optional[str] = None) -> None:
        # The object remembers the registries that refused it for
        # ``refusal_pause`` seconds, across its lookups.
        self._core = _ardelink.Who(_options(False, False, servers, timeout, attempts,
                                            route=route, refusal_pause=refusal_pause,
                                            transport=transport,
                                            rdap_bootstrap=rdap_bootstrap,
                                            rdap_ca_file=rdap_ca_file))
        self._feed_char = "<br>"
        self._options: Dict[str, Union[bool, int]] = {
            "all_log": False, "org_japan": True, "file_log": False, "log_append": False}

    def get_ip_info(self, address: str) -> str:
        """Looks the address up; returns "OK", "NotFound" or an error text."""
        _check_address(address)
        return self._core.get_ip_info(address)

    def get_as_info(self, as_number: str) -> str:
        """Looks an AS number ("AS2497") up; returns the texts of get_ip_info.

        ``organization``, ``country``, ``whois_server`` and ``as_name`` then
        give its record."""
        _check_address(as_number)
        return self._core.get_as_info(as_number)

    organization = _result("organization", "Japanese name with org_japan on, else the English one")
    ip_range = _result("ip_range", "first and last address joined by ' ～ '")
    country = _result("country", "Japanese country name and code, or 'Unknown Country'")
    whois_server = _result("whois_server", "server whose reply answered the last lookup")
    whois_logs = _result("whois_logs", "transcript of the last lookup, entries ended by feed_char")
    # Beyond the members of the original interface.
    range_start = _result("range_start", "first address of the range found")
    range_end = _result("range_end", "last address of the range found")
    country_code = _result("country_code", "two-letter code of the country found")
    abuse_email = _result("abuse_email", "abuse mailbox of the answering object, or ''")
    origin_as = _result("origin_as", "origin AS of the range found ('AS2497 AS4713'), or ''")
    as_name = _result("as_name", "name of the AS looked up, or ''")
    answered_over = _result("answered_over", "how the last lookup's answer came: 'whois' or 'rdap'")
    exchanges_made = _result("exchanges_made", "connection attempts of this object's last lookup")
    exchanges_answered = _result(
        "exchanges_answered",
        "exchanges of the last lookup that got an answer; none after NotFound: no registry asked")
    first_failure = _result("first_failure", "text of the last lookup's first failed exchange, or ''")
    skipped = _result("skipped", "servers of the last lookup that could not be asked or refused")
    as_name = _result("as_name", "name of the AS an AS lookup found")

    @property
    def feed_char(self) -> str:
        """Separator after every transcript entry (default "<br>")."""
        return self._feed_char

    @feed_char.setter
    def feed_char(self, value: str) -> None:
        if not isinstance(value, str):
            raise TypeError(f"feed_char must be a str, not {type(value).__name__}")
        self._core.set_feed_char(value)
        self._feed_char = value

    all_log = _option("all_log", "keep every registry's transcript, with banners (on only for True/-1)")
    org_japan = _option("org_japan", "organization gives the Japanese name (default True)")
    file_log = _option("file_log", "trace each lookup to WhoisTrace.txt in the current folder")
    log_append = _option("log_append", "append to the trace file instead of starting it anew")

    def get_krnic(self) -> bool:
        """Runs the KRNIC parser over this thread's last reply lines."""
        return self._core.get_krnic() != 0

    def get_krorg(self) -> str:
        """The KRNIC organisation name of this thread's last reply lines."""
        return self._core.get_krorg()

    def get_apnic(self) -> bool:
        """Runs the APNIC parser over this thread's last reply lines."""
        return self._core.get_apnic() != 0


# --- argument checks ---------------------------------------------------

def _check_address(address: Any) -> None:
    if not isinstance(address, str):
        raise TypeError(f"an address must be a str, not {type(address).__name__}")


def _check_bool(name: str, value: Any) -> bool:
    if not isinstance(value, bool):
        raise TypeError(f"{name} must be a bool, not {type(value).__name__}")
    return value


def _automation_bool(name: str, value: Any) -> int:
    if isinstance(value, bool):
        return -1 if value else 0
    if isinstance(value, numbers.Integral):
        if not -32768 <= value <= 32767:
            raise ValueError(f"{name} must be a bool or a 16-bit automation Boolean")
        return int(value)
    raise TypeError(f"{name} must be a bool or an int, not {type(value).__name__}")


def _bounded_int(name: str, value: Any, low: int, high: int) -> int:
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{name} must be from {low} to {high}, not {value}")
    return int(value)


def _seconds(name: str, value: Any) -> float:
    if isinstance(value, _dt.timedelta):
        return value.total_seconds()
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number of seconds, not {type(value).__name__}")
    return float(value)


def _utc(seconds: int) -> _dt.datetime:
    return _dt.datetime.fromtimestamp(seconds, tz=_dt.timezone.utc)


def _age_seconds(name: str, value: Any) -> int:
    if value is None:
        return -1
    seconds = _seconds(name, value)
    if not 0 <= seconds <= 100 * 365 * 86400:  # NaN fails too
        raise ValueError(f"{name} must be from 0 seconds to 100 years, not {value!r}")
    return int(seconds)


def _filter(older_than: Any, younger_than: Any, status: Any, failed: Any, registry: Any,
            within: Any) -> Tuple[int, int, list, bool, str, str]:
    if status is None:
        statuses = []
    elif isinstance(status, str):
        statuses = [status]
    else:
        statuses = list(status)
    if not all(isinstance(s, str) for s in statuses):
        raise TypeError("status must be a str or an iterable of str")
    for name, value in (("registry", registry), ("within", within)):
        if value is not None and not isinstance(value, str):
            raise TypeError(f"{name} must be a str, not {type(value).__name__}")
    return (_age_seconds("older_than", older_than), _age_seconds("younger_than", younger_than),
            statuses, _check_bool("failed", failed), registry or "", within or "")


def _max_age_seconds(value: Any) -> int:
    seconds = _seconds("max_age", value)
    if not 0 <= seconds <= 100 * 365 * 86400:  # NaN fails too
        raise ValueError(f"max_age must be from 0 seconds to 100 years, not {value!r}")
    return int(seconds)


def _text_path(path: Any) -> str:
    import os
    try:
        text = os.fspath(path)
    except TypeError:
        raise TypeError(f"path must be a str or a path, not {type(path).__name__}") from None
    return os.fsdecode(text)


def _server(name: Any, given: Any) -> Tuple[str, str, int]:
    if not isinstance(name, str):
        raise TypeError(f"a registry name must be a str, not {type(name).__name__}")
    if name not in REGISTRIES:
        raise ValueError(f"unknown registry name {name!r}; the names are {', '.join(REGISTRIES)}")
    if isinstance(given, tuple) and len(given) == 2:
        host, port = given
    elif isinstance(given, str):
        host, sep, port_text = given.rpartition(":")
        if not sep:
            host, port = given, 43
        else:
            if not port_text.isdigit():
                raise ValueError(f"bad port in {given!r} for {name}")
            port = int(port_text)
    else:
        raise TypeError(f"the server of {name} must be 'HOST', 'HOST:PORT' or (HOST, PORT)")
    if not isinstance(host, str):
        raise TypeError(f"the host of {name} must be a str")
    if not host or any(c.isspace() or ord(c) < 0x20 for c in host):
        raise ValueError(f"bad host {host!r} for {name}")
    port = _bounded_int(f"the port of {name}", port, 1, 65535)
    return name, host, port


def _options(english: Any, all_log: Any, servers: Any, timeout: Any, attempts: Any,
             ask_special: Any = False, route: Any = False,
             refusal_pause: Any = 600.0, asn: Any = False, transport: Any = "whois",
             rdap_bootstrap: Any = None, rdap_ca_file: Any = None) -> Any:
    english = _check_bool("english", english)
    asn = _check_bool("asn", asn)
    route = _check_bool("route", route)
    all_log = _check_bool("all_log", all_log)
    ask_special = _check_bool("ask_special", ask_special)
    if servers is None:
        chosen = []
    elif isinstance(servers, Mapping):
        chosen = [_server(name, given) for name, given in servers.items()]
    else:
        raise TypeError(f"servers must be a mapping of registry names, not {type(servers).__name__}")
    wait = _seconds("timeout", timeout)
    if not _MIN_TIMEOUT <= wait <= _MAX_TIMEOUT:  # NaN fails too
        raise ValueError(f"timeout must be from {_MIN_TIMEOUT} to {_MAX_TIMEOUT:g} seconds, not {timeout!r}")
    attempts = _bounded_int("attempts", attempts, 1, _MAX_ATTEMPTS)
    pause = _seconds("refusal_pause", refusal_pause)
    if not 0 <= pause <= _MAX_REFUSAL_PAUSE:  # NaN fails too
        raise ValueError(f"refusal_pause must be from 0 to {_MAX_REFUSAL_PAUSE} seconds, not {refusal_pause!r}")
    if transport not in TRANSPORTS:
        raise ValueError(f"transport must be one of {', '.join(TRANSPORTS)}, not {transport!r}")
    bootstrap = _optional_path("rdap_bootstrap", rdap_bootstrap)
    ca_file = _optional_path("rdap_ca_file", rdap_ca_file)
    if ca_file and not os.access(ca_file, os.R_OK):
        raise ValueError(f"rdap_ca_file {ca_file!r} cannot be read")
    return _ardelink.Options(chosen, wait, attempts, english, all_log, ask_special, route,
                             pause, asn, transport, bootstrap, ca_file)


def _optional_path(name: str, path: Any) -> str:
    if path is None:
        return ""
    if not isinstance(path, (str, os.PathLike)):
        raise TypeError(f"{name} must be a path, not {type(path).__name__}")
    text = os.fspath(path)
    if not text or "\0" in text:
        raise ValueError(f"{name} must be a file name")
    return text


def _cache_parts(cache: Any) -> Tuple[Any, int]:
    if cache is None:
        return None, 0
    if not isinstance(cache, AnswerCache):
        raise TypeError(f"cache must be an ardelink.AnswerCache, not {type(cache).__name__}")
    return cache._cache, cache._max_age
