"""The abuse contact, the origin AS and the AS name of an Answer and of
the Who object."""

import ardelink
from conftest import SHORT

FIRST, LAST = "193.0.0.0", "193.0.7.255"
ADDRESS = "193.0.6.139"


def test_an_answer_carries_them_trimmed_and_in_order(registries, tmp_path):
    path = str(tmp_path / "answers.sqlite")
    registries.keep(path, ADDRESS, FIRST, LAST, " Reseaux IP Europeens\r",
                    abuse_email=" abuse@ripe.net\r", origin_as="AS3333 AS2121\t",
                    as_name="\fRIPE-NCC-AS\n")
    cache = ardelink.AnswerCache(path)
    answer = ardelink.lookup(ADDRESS, servers=registries.servers, timeout=SHORT, cache=cache)
    assert answer.cached and answer.status == "OK"
    assert answer.organization == answer.organization_en == "Reseaux IP Europeens"
    assert (answer.abuse_email, answer.origin_as, answer.as_name) == (
        "abuse@ripe.net", "AS3333 AS2121", "RIPE-NCC-AS")
    assert list(answer.as_dict())[-5:] == ["skipped", "abuse_email", "origin_as", "as_name",
                                           "transport"]
    (batch,) = ardelink.lookup_many([ADDRESS], servers=registries.servers, timeout=SHORT,
                                    cache=cache)
    assert batch == answer


def test_an_answer_without_them_and_no_answer_have_empty_ones(registries):
    for address in ("192.41.192.7", "192.0.2.7"):
        answer = ardelink.lookup(address, servers=registries.servers, timeout=SHORT)
        assert (answer.abuse_email, answer.origin_as, answer.as_name) == ("", "", "")


def test_the_who_object_gives_them_beside_the_range(registries):
    who = ardelink.Who(servers=registries.servers, timeout=SHORT)
    assert who.get_ip_info("192.41.192.7") == "OK"
    assert who.range_start == "192.41.192.0"
    assert (who.abuse_email, who.origin_as, who.as_name) == ("", "", "")
