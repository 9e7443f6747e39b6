"""Answers over RDAP where port 43 is closed, and how an Answer says so."""

import pytest

import ardelink
import _fake_registries
from conftest import SHORT

ADDRESS = "62.239.237.1"


@pytest.fixture
def closed():
    # Every registry's port 43 refuses the connection.
    port = _fake_registries.refusing_port()
    return {name: ("127.0.0.1", port) for name in ardelink.REGISTRIES}


@pytest.fixture
def rdap(tmp_path):
    return _fake_registries.RdapService(str(tmp_path))


def test_auto_answers_over_rdap_where_port_43_is_closed(closed, rdap):
    over = dict(rdap_bootstrap=rdap.bootstrap, rdap_ca_file=rdap.ca_file)
    answer = ardelink.lookup(ADDRESS, servers=closed, timeout=SHORT, attempts=1,
                             transport="auto", **over)
    assert (answer.status, answer.range_start, answer.range_end) == (
        "OK", "62.239.237.0", "62.239.237.255")
    assert (answer.organization_en, answer.country_code, answer.abuse_email) == (
        "UDC", "GB", "zzdnsr@bt.com")
    assert answer.transport == "rdap"
    assert list(answer.as_dict())[-1] == "transport"
    (batch,) = ardelink.lookup_many([ADDRESS], servers=closed, timeout=SHORT, attempts=1,
                                    transport="rdap", **over)
    assert (batch.status, batch.transport) == ("OK", "rdap")

    whois = ardelink.lookup(ADDRESS, servers=closed, timeout=SHORT, attempts=1)
    assert (whois.status, whois.transport) == ("Unreachable", "whois")

    who = ardelink.Who(servers=closed, timeout=SHORT, attempts=1, transport="rdap", **over)
    assert who.get_ip_info(ADDRESS) == "OK"
    assert (who.range_start, who.answered_over) == ("62.239.237.0", "rdap")


def test_unusable_transport_arguments_are_refused_before_any_request(tmp_path, closed, rdap):
    not_bootstrap = tmp_path / "page.html"
    not_bootstrap.write_text("<html>a mirror's error page</html>")
    cases = [
        (dict(transport="https"), ValueError, "transport must be one of"),
        (dict(transport="rdap", rdap_bootstrap=str(not_bootstrap)), ValueError, "page.html"),
        (dict(transport="rdap", rdap_ca_file=str(tmp_path / "missing.pem")), ValueError,
         "missing.pem"),
        (dict(transport="rdap", rdap_ca_file=3), TypeError, "rdap_ca_file"),
    ]
    for arguments, error, text in cases:
        with pytest.raises(error, match=text):
            ardelink.lookup(ADDRESS, servers=closed, timeout=SHORT, **arguments)
    assert rdap.request_count() == 0
