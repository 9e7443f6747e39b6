"""Every field of an Answer, as the registries' captured replies give it."""

import dataclasses
import datetime as dt
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

import ardelink
from conftest import SHORT, held

JPNIC_JA = "社団法人 日本ネットワークインフォメーションセンター"
JPNIC_EN = "Japan Network Information Center"

# kind, organization, organization_en, range_start, range_end, country, code, server
FOUND = [
    ("jpnic", JPNIC_JA, JPNIC_EN, "192.41.192.0", "192.41.192.255", "日本 (JP)", "JP", "127.0.0.2"),
    ("krnic", "KORNET", "KORNET", "211.222.66.128", "211.222.66.255", "韓国 (KR)", "KR", "127.0.0.3"),
    ("ripe", "Avancem amb Voste S.L.", "Avancem amb Voste S.L.", "62.97.102.112",
     "62.97.102.119", "スペイン (ES)", "ES", "127.0.0.6"),
    ("arin_contact", "Example Networks Inc.", "Example Networks Inc.", "198.51.100.0",
     "198.51.100.255", "カナダ (CA)", "CA", "127.0.0.5"),
]


@pytest.mark.parametrize("kind,org,org_en,start,end,country,code,server", FOUND)
def test_every_field_of_an_answer(servers, kind, org, org_en, start, end, country, code, server):
    before = int(time.time())
    a = ardelink.lookup(held(kind), servers=servers, timeout=SHORT)
    assert (a.address, a.status, a.organization, a.organization_en) == (held(kind), "OK", org, org_en)
    assert (a.range_start, a.range_end, a.ip_range) == (start, end, f"{start} ～ {end}")
    assert (a.country, a.country_code, a.whois_server) == (country, code, server)
    assert a.whois_logs.endswith("\n") and "<br>" not in a.whois_logs
    assert a.cached is False and a.ok
    assert a.family == 4
    assert a.prefix == {"192.41.192.0": "192.41.192.0/24", "211.222.66.128": "211.222.66.128/25",
                        "62.97.102.112": "62.97.102.112/29", "198.51.100.0": "198.51.100.0/24"}[start]
    assert a.answered_at.tzinfo == dt.timezone.utc
    assert before <= a.answered_at.timestamp() <= time.time()


def test_english_names_and_the_transcript_of_every_registry(servers):
    last = ardelink.lookup(held("ripe"), servers=servers, timeout=SHORT)
    every = ardelink.lookup(held("ripe"), servers=servers, timeout=SHORT, all_log=True)
    assert last.status == every.status == "OK"
    # JPNIC's reply, asked first, is kept only with all_log.
    assert "No match!!" in every.whois_logs and "No match!!" not in last.whois_logs
    assert "RIPE Database Query Service" in every.whois_logs
    e = ardelink.lookup(held("jpnic"), servers=servers, timeout=SHORT, english=True)
    assert (e.organization, e.organization_en) == (JPNIC_EN, JPNIC_EN)
    assert "日本ネットワークインフォメーションセンター" in e.whois_logs  # the transcript is the reply


def test_not_found_has_no_range_organization_country_or_server(servers):
    a = ardelink.lookup(held("nobody"), servers=servers, timeout=SHORT)
    assert a.status == "NotFound" and not a.ok
    assert (a.organization, a.organization_en, a.ip_range, a.range_start, a.range_end,
            a.country, a.country_code, a.whois_server, a.prefix) == ("",) * 9
    assert a.family == 4
    assert "No entries found" in a.whois_logs  # RADB's, the last one asked


def test_answers_are_frozen_and_read_as_dicts_and_tables(servers):
    a = ardelink.lookup(held("jpnic"), servers=servers, timeout=SHORT)
    with pytest.raises(dataclasses.FrozenInstanceError):
        a.status = "NotFound"
    d = a.as_dict()
    assert list(d) == ["address", "status", "organization", "organization_en", "ip_range",
                       "range_start", "range_end", "country", "country_code", "whois_server",
                       "whois_logs", "cached", "answered_at", "prefix", "family", "skipped",
                       "abuse_email", "origin_as", "as_name", "transport"]
    assert d["organization"] == JPNIC_JA and dataclasses.asdict(a) == d
    assert a == dataclasses.replace(a) and hash(a) == hash(dataclasses.replace(a))
    pandas = pytest.importorskip("pandas")
    frame = pandas.DataFrame([a, a])
    assert list(frame.columns) == list(d) and frame["country_code"].tolist() == ["JP", "JP"]


def test_lookups_from_many_python_threads_keep_their_own_results(servers):
    kinds = [k for k, *_ in FOUND] * 8
    with ThreadPoolExecutor(max_workers=8) as pool:
        answers = list(pool.map(lambda k: ardelink.lookup(held(k), servers=servers, timeout=SHORT),
                                kinds))
    expected = {k: (org, server) for k, org, _, _, _, _, _, server in FOUND}
    assert [(a.organization, a.whois_server) for a in answers] == [expected[k] for k in kinds]
    assert "whois_logs" not in repr(answers[0])
