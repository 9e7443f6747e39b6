"""A registry that refuses to answer: "Refused", its text as the first
failure, left alone for the pause; and the servers an answer came past."""

import ardelink
from conftest import SHORT, held

DENIED = b"% This is the RIPE Database query service.\n\n%ERROR:201: access denied for 127.0.0.1\n"
RIPE_ADDRESSES = ["151.99.187.1", "151.99.187.2", "151.99.187.3"]


def test_a_refusing_registry_is_asked_once_in_a_call(registries):
    registries.answer("ripe", "send", DENIED)
    answers = list(ardelink.lookup_many(RIPE_ADDRESSES, servers=registries.servers, timeout=SHORT))
    assert [a.status for a in answers] == ["Refused"] * len(RIPE_ADDRESSES)
    assert all(a.skipped == () and a.organization == "" for a in answers)
    assert len(registries.queries("ripe")) == 1


def test_the_refusal_pause_is_a_keyword(registries):
    registries.answer("ripe", "send", DENIED)
    answers = list(ardelink.lookup_many(RIPE_ADDRESSES, servers=registries.servers,
                                        timeout=SHORT, refusal_pause=0))
    assert [a.status for a in answers] == ["Refused"] * len(RIPE_ADDRESSES)
    assert len(registries.queries("ripe")) == len(RIPE_ADDRESSES)


def test_a_who_names_the_refusing_server(registries):
    registries.answer("ripe", "send", DENIED)
    who = ardelink.Who(servers=registries.servers, timeout=SHORT)
    assert who.get_ip_info(RIPE_ADDRESSES[0]) == "Refused"
    ripe = registries.servers["ripe"].rpartition(":")[0]
    assert who.first_failure == ripe + ": %ERROR:201: access denied for 127.0.0.1"
    assert who.skipped == [ripe]


def test_a_whole_chains_answer_skipped_nothing(registries):
    answer = ardelink.lookup(held("ripe"), servers=registries.servers, timeout=SHORT)
    assert answer.status == "OK" and answer.skipped == ()
