"""ardelink.AnswerCache with lookup and lookup_many, and shared with the tool."""

import contextlib
import json
import os
import sqlite3
import subprocess

import pytest

import _fake_registries
import ardelink
from conftest import SHORT, held


@pytest.fixture
def cache(tmp_path):
    return ardelink.AnswerCache(str(tmp_path / "answers.sqlite"))


def test_a_kept_answer_answers_its_whole_range_without_a_query(registries, cache):
    servers = registries.servers
    first = ardelink.lookup("192.41.192.7", servers=servers, timeout=SHORT, cache=cache)
    asked = registries.exchange_count()
    again = ardelink.lookup("192.41.192.7", servers=servers, timeout=SHORT, cache=cache)
    inside = ardelink.lookup("192.41.192.200", servers=servers, timeout=SHORT, cache=cache,
                             english=True)
    assert registries.exchange_count() == asked == 1
    assert (first.cached, again.cached, inside.cached) == (False, True, True)
    fields = dict(first.as_dict(), cached=True)
    assert again.as_dict() == fields
    assert inside.as_dict() == dict(fields, address="192.41.192.200",
                                    organization="Japan Network Information Center")


def test_max_age_bounds_what_is_reused(registries, tmp_path):
    path = str(tmp_path / "answers.sqlite")
    servers = registries.servers
    ardelink.lookup(held("ripe"), servers=servers, timeout=SHORT, cache=ardelink.AnswerCache(path))
    asked = registries.exchange_count()
    fresh = ardelink.lookup(held("ripe"), servers=servers, timeout=SHORT,
                            cache=ardelink.AnswerCache(path, max_age=0))
    assert not fresh.cached and registries.exchange_count() == 2 * asked


def test_not_found_is_kept_for_its_address_and_unreachable_not_at_all(registries, cache):
    servers = registries.servers
    ardelink.lookup("192.0.2.7", servers=servers, timeout=SHORT, cache=cache)
    asked = registries.exchange_count()
    missed = ardelink.lookup("192.0.2.7", servers=servers, timeout=SHORT, cache=cache)
    other = ardelink.lookup("192.0.2.8", servers=servers, timeout=SHORT, cache=cache)
    assert (missed.status, missed.cached, other.cached) == ("NotFound", True, False)
    assert registries.exchange_count() == 2 * asked

    refusing = f"127.0.0.1:{_fake_registries.refusing_port()}"
    nobody = {name: refusing for name in ardelink.REGISTRIES}
    down = ardelink.lookup("198.51.100.1", servers=nobody, attempts=1, cache=cache)
    assert down.status == "Unreachable"
    later = ardelink.lookup("198.51.100.1", servers=servers, timeout=SHORT, cache=cache)
    assert (later.status, later.cached) == ("OK", False)


def test_a_batch_shares_the_cache_across_its_threads(registries, cache):
    servers = registries.servers
    ardelink.lookup("192.41.192.1", servers=servers, timeout=SHORT, cache=cache)
    asked = registries.exchange_count()
    addresses = [f"192.41.192.{n}" for n in range(2, 40)]
    answers = list(ardelink.lookup_many(addresses, jobs=8, servers=servers, timeout=SHORT,
                                        cache=cache))
    assert [a.address for a in answers] == addresses
    assert all(a.cached and a.status == "OK" for a in answers)
    assert registries.exchange_count() == asked


def test_a_file_of_another_kind_is_a_cache_error(tmp_path):
    path = tmp_path / "answers.sqlite"
    path.write_bytes(b"not a database at all\n" * 100)
    with pytest.raises(ardelink.CacheError):
        ardelink.AnswerCache(str(path))
    assert issubclass(ardelink.CacheError, RuntimeError)


def test_the_tool_reads_what_the_package_kept_and_the_package_what_the_tool_kept(registries,
                                                                                  tmp_path):
    tool = os.environ.get("ARDELINK_TOOL")
    if not tool:
        pytest.skip("this build has no tool")
    path = str(tmp_path / "answers.sqlite")
    servers = registries.servers
    # Kept answers serve the lookups that ask the same servers.
    server_options = [f"--server={name}={address}" for name, address in servers.items()]
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    kept = ardelink.lookup(held("jpnic"), servers=servers, timeout=SHORT,
                           cache=ardelink.AnswerCache(path))
    asked = registries.exchange_count()
    shown = subprocess.run([tool, "--cache", path, "-f", "json", *server_options, held("jpnic")],
                           capture_output=True, text=True, timeout=60, env=env)
    record = json.loads(shown.stdout.splitlines()[0])
    assert record["cached"] is True
    assert (record["organization"], record["whois_server"]) == (kept.organization, kept.whois_server)
    assert registries.exchange_count() == asked

    subprocess.run([tool, "--cache", path, "-f", "json", *server_options, held("krnic")],
                   capture_output=True, text=True, timeout=60, env=env, check=False)
    asked = registries.exchange_count()
    from_tool = ardelink.lookup(held("krnic"), servers=servers, timeout=SHORT,
                                cache=ardelink.AnswerCache(path))
    assert (from_tool.status, from_tool.cached, from_tool.organization) == ("OK", True, "KORNET")
    assert registries.exchange_count() == asked


@pytest.mark.parametrize("answered_at", [-2**63, 2**63 - 1, -1])
def test_a_kept_time_out_of_reason_is_no_answer_and_stops_no_batch(registries, tmp_path,
                                                                   answered_at):
    path = str(tmp_path / "answers.sqlite")
    servers = registries.servers
    addresses = [f"192.41.192.{n}" for n in range(1, 6)]
    ardelink.lookup(addresses[0], servers=servers, timeout=SHORT, cache=ardelink.AnswerCache(path))
    with contextlib.closing(sqlite3.connect(path)) as db:
        db.execute("UPDATE ranges SET answered_at = ?", (answered_at,))
        db.commit()
    cache = ardelink.AnswerCache(path)
    single = ardelink.lookup(addresses[0], servers=servers, timeout=SHORT, cache=cache)
    assert (single.status, single.cached) == ("OK", False)
    answers = list(ardelink.lookup_many(addresses, jobs=2, servers=servers, timeout=SHORT,
                                        cache=cache))
    assert [a.status for a in answers] == ["OK"] * len(addresses)


def test_a_kept_answer_serves_only_the_servers_that_gave_it(registries, cache):
    ardelink.lookup(held("jpnic"), servers=registries.servers, timeout=SHORT, cache=cache)
    refusing = f"127.0.0.1:{_fake_registries.refusing_port()}"
    elsewhere = ardelink.lookup(held("jpnic"), servers={n: refusing for n in ardelink.REGISTRIES},
                                attempts=1, cache=cache)
    assert (elsewhere.status, elsewhere.cached) == ("Unreachable", False)


def test_a_lookup_in_which_a_registry_could_not_be_asked_is_kept_by_neither_package_nor_tool(
        registries, cache):
    # JPNIC, asked first, refuses: RIPE's answer may not be the chain's.
    refusing = f"127.0.0.1:{_fake_registries.refusing_port()}"
    servers = dict(registries.servers, jpnic=refusing)
    first = ardelink.lookup(held("ripe"), servers=servers, attempts=1, timeout=SHORT, cache=cache)
    again = ardelink.lookup(held("ripe"), servers=servers, attempts=1, timeout=SHORT, cache=cache)
    many = list(ardelink.lookup_many([held("ripe")], servers=servers, attempts=1, timeout=SHORT,
                                     cache=cache))
    assert [(a.status, a.cached) for a in (first, again, *many)] == [("OK", False)] * 3

    tool = os.environ.get("ARDELINK_TOOL")
    if not tool:
        return
    server_options = [f"--server={name}={address}" for name, address in servers.items()]
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    for _ in range(2):
        shown = subprocess.run([tool, "--cache", cache.path, "-f", "json", "--attempts", "1",
                                *server_options, held("ripe")],
                               capture_output=True, text=True, timeout=60, env=env)
        record = json.loads(shown.stdout.splitlines()[0])
        assert (record["status"], record["cached"]) == ("OK", False)
    after = ardelink.lookup(held("ripe"), servers=servers, attempts=1, timeout=SHORT, cache=cache)
    assert (after.status, after.cached) == ("OK", False)


def _damage_all_but_the_first_page(path):
    # The header still reads, so the file opens; its tables do not.
    size = os.path.getsize(path)
    assert size > 4096
    with open(path, "r+b") as file:
        file.seek(4096)
        file.write(b"\x5a" * (size - 4096))


@pytest.mark.parametrize("way", ["lookup", "lookup_many"])
def test_a_cache_damaged_while_in_use_raises_cache_error(registries, tmp_path, way):
    path = str(tmp_path / "answers.sqlite")
    servers = registries.servers
    kept = ardelink.AnswerCache(path)
    ardelink.lookup(held("jpnic"), servers=servers, timeout=SHORT, cache=kept)
    del kept
    # Every answer into the file itself, out of the write-ahead log.
    with contextlib.closing(sqlite3.connect(path)) as db:
        db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    opened = ardelink.AnswerCache(path)
    _damage_all_but_the_first_page(path)
    with pytest.raises(ardelink.CacheError, match="answer cache"):
        if way == "lookup":
            ardelink.lookup(held("ripe"), servers=servers, timeout=SHORT, cache=opened)
        else:
            list(ardelink.lookup_many([held("ripe"), held("krnic")], jobs=2, servers=servers,
                                      timeout=SHORT, cache=opened))


def test_stats_list_prune_and_clear_look_after_what_is_kept(registries, cache):
    servers = registries.servers
    for address in (held("jpnic"), held("ripe"), held("nobody")):
        ardelink.lookup(address, servers=servers, timeout=SHORT, cache=cache)
    stats = cache.stats()
    assert (stats["answers"], stats["networks"]) == (3, 2)
    assert stats["by_status"] == {"NotFound": 1, "OK": 2}
    assert sum(stats["by_registry"].values()) == 3 and stats["by_registry"][""] == 1
    assert stats["oldest"] <= stats["newest"] and stats["file_bytes"] > 0

    assert [a["address"] for a in cache.list(status="NotFound")] == [held("nobody")]
    assert [a["address"] for a in cache.list(registry="jpnic")] == [held("jpnic")]
    assert [a["address"] for a in cache.list(within=held("ripe") + "/24")] == [held("ripe")]
    assert cache.list(younger_than=3600, failed=True) == []
    with pytest.raises(ValueError):
        cache.list(within="not a range")
    with pytest.raises(ValueError):
        cache.prune()

    before = stats["file_bytes"]
    assert cache.prune(status="NotFound") == 1
    assert cache.prune(older_than=0) == 2
    after = cache.stats()
    assert after["answers"] == 0 and after["oldest"] is None and after["file_bytes"] < before
    again = ardelink.lookup(held("jpnic"), servers=servers, timeout=SHORT, cache=cache)
    assert not again.cached
    assert cache.clear() == 1 and cache.stats()["answers"] == 0
