"""Routed lookups: the holder's registry first, the chain's answers."""

import pytest

import ardelink
from conftest import SHORT, held


@pytest.mark.parametrize("kind", ["ripe", "lacnic", "arin"])
def test_route_gives_the_chains_answer_asking_the_holder_alone(servers, kind):
    chain = ardelink.lookup(held(kind), servers=servers, timeout=SHORT, all_log=True)
    routed = ardelink.lookup(held(kind), servers=servers, timeout=SHORT, all_log=True,
                             route=True)
    assert routed.status == chain.status == "OK"
    assert (routed.organization, routed.ip_range, routed.country, routed.whois_server) == (
        chain.organization, chain.ip_range, chain.country, chain.whois_server)
    # JPNIC, first in the chain, is not asked: its reply is not in the transcript.
    assert "No match!!" in chain.whois_logs and "No match!!" not in routed.whois_logs


def test_route_is_taken_by_every_entry_point(servers):
    many = list(ardelink.lookup_many([held("ripe")], servers=servers, timeout=SHORT,
                                     all_log=True, route=True))
    assert many[0].status == "OK" and "No match!!" not in many[0].whois_logs
    who = ardelink.Who(servers=servers, timeout=SHORT, route=True)
    assert who.get_ip_info(held("lacnic")) == "OK"
    assert who.exchanges_made == 1
    with pytest.raises(TypeError):
        ardelink.lookup(held("ripe"), servers=servers, route="yes")
