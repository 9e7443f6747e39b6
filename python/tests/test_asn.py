"""AS numbers are looked up as autonomous systems: "AS2497" always, bare
digits with asn=True; special-purpose numbers are answered here."""

import os
import pathlib

import ardelink
import pytest

import _fake_registries
from conftest import SHORT

MADE_UP = pathlib.Path(os.environ["ARDELINK_SOURCE_DIR"]) / "tests" / "data" / "made-up"


@pytest.fixture
def jpnic_holds_as2497(registries):
    reply = (MADE_UP / "jpnic-AS2497-ja.txt").read_text(encoding="utf-8")
    registries.hold("jpnic", "AS2497", _fake_registries.iso2022jp(reply))
    return registries


@pytest.mark.parametrize("text,asn", [("AS2497", False), ("as2497", False), ("2497", True)])
def test_an_as_is_answered_by_its_holder(jpnic_holds_as2497, text, asn):
    a = ardelink.lookup(text, servers=jpnic_holds_as2497.servers, timeout=SHORT, asn=asn)
    assert (a.address, a.status) == (text, "OK")
    assert a.organization == "株式会社インターネットイニシアティブ"
    assert (a.organization_en, a.country_code) == ("Internet Initiative Japan Inc.", "JP")
    assert jpnic_holds_as2497.queries("jpnic") == ["AS2497"]


def test_bare_digits_are_no_address_without_asn(registries):
    a = ardelink.lookup("2497", servers=registries.servers, timeout=SHORT)
    assert a.status == "Invalid Address"
    assert registries.exchange_count() == 0


@pytest.mark.parametrize("text,name", [("AS64512", "Private-Use"), ("AS4294967294", "Private-Use"),
                                       ("AS64500", "Documentation"), ("AS23456", "AS_TRANS")])
def test_a_special_purpose_as_is_sent_nowhere(registries, text, name):
    a = ardelink.lookup(text, servers=registries.servers, timeout=SHORT, ask_special=False)
    assert (a.status, a.organization) == ("Special-Purpose", name)
    assert registries.exchange_count() == 0


def test_a_batch_takes_as_numbers_beside_addresses(jpnic_holds_as2497):
    answers = list(ardelink.lookup_many(["AS2497", "192.41.192.7", "2497"], asn=True,
                                        servers=jpnic_holds_as2497.servers, timeout=SHORT))
    assert [a.status for a in answers] == ["OK", "OK", "OK"]
    assert jpnic_holds_as2497.queries("jpnic") == ["AS2497", "192.41.192.7"]


def test_who_looks_an_as_up(jpnic_holds_as2497):
    who = ardelink.Who(servers=jpnic_holds_as2497.servers, timeout=SHORT)
    assert who.get_as_info("AS2497") == "OK"
    assert (who.organization, who.as_name) == ("株式会社インターネットイニシアティブ", "IIJ")
    assert who.whois_server == jpnic_holds_as2497.servers["jpnic"].split(":")[0]
    assert who.get_as_info("AS-1") == "Invalid Request String"
