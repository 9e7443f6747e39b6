"""ardelink.Who: the members of the C++ Who as Python properties and methods."""

import threading

import pytest

import _fake_registries
import ardelink
from conftest import SHORT, held


def in_new_thread(work):
    out = {}

    def run():
        try:
            out["value"] = work()
        except BaseException as error:  # noqa: BLE001 - handed to the caller
            out["error"] = error

    thread = threading.Thread(target=run)
    thread.start()
    thread.join(60)
    if "error" in out:
        raise out["error"]
    return out["value"]


def test_a_new_object_before_any_lookup_of_its_thread():
    def fresh():
        who = ardelink.Who()
        return (who.organization, who.ip_range, who.country, who.whois_server, who.whois_logs,
                who.feed_char, who.org_japan, who.all_log, who.file_log, who.log_append)
    assert in_new_thread(fresh) == ("", " ～ ", "Unknown Country", "", "", "<br>", True,
                                    False, False, False)


def test_a_lookup_and_its_properties(servers):
    who = ardelink.Who(servers=servers, timeout=SHORT)
    assert who.get_ip_info(held("jpnic")) == "OK"
    assert who.organization == "社団法人 日本ネットワークインフォメーションセンター"
    assert (who.ip_range, who.country, who.whois_server) == (
        "192.41.192.0 ～ 192.41.192.255", "日本 (JP)", "127.0.0.2")
    assert (who.range_start, who.range_end, who.country_code) == ("192.41.192.0", "192.41.192.255", "JP")
    assert who.whois_logs.endswith("<br>") and "Japan Network Information Center<br>" in who.whois_logs
    assert (who.exchanges_made, who.exchanges_answered, who.first_failure) == (1, 1, "")
    who.org_japan = False
    assert who.organization == "Japan Network Information Center"
    who.feed_char = "|"
    assert who.get_ip_info(held("jpnic")) == "OK" and "<br>" not in who.whois_logs


@pytest.mark.parametrize("value,keeps_every_registry", [(True, True), (-1, True), (1, False),
                                                        (False, False)])
def test_all_log_counts_as_on_only_for_true(servers, value, keeps_every_registry):
    who = ardelink.Who(servers=servers, timeout=SHORT)
    who.all_log = value
    assert who.get_ip_info(held("ripe")) == "OK"
    assert ("No match!!" in who.whois_logs) == keeps_every_registry
    assert who.all_log == value


def test_objects_of_a_thread_share_no_results_server_or_transcript(servers):
    a = ardelink.Who(servers=servers, timeout=SHORT)
    b = ardelink.Who(servers=servers, timeout=SHORT)
    assert a.get_ip_info(held("jpnic")) == "OK"
    a_seen = (a.organization, a.country, a.whois_server, a.whois_logs)
    assert b.get_ip_info(held("krnic")) == "OK"
    assert (a.organization, a.country, a.whois_server, a.whois_logs) == a_seen
    assert a_seen[1] == "日本 (JP)"
    assert (b.organization, b.country, b.whois_server) == ("KORNET", "韓国 (KR)", "127.0.0.3")


def test_an_object_serves_any_thread_one_call_at_a_time(registries):
    servers = registries.servers
    who = ardelink.Who(servers=servers, timeout=SHORT)
    assert in_new_thread(lambda: who.get_ip_info(held("jpnic"))) == "OK"
    assert who.country == "日本 (JP)"
    registries.answer("jpnic", "silent")
    slow = ardelink.Who(servers=servers, timeout=2.0, attempts=1)
    started = threading.Event()

    def ask():
        started.set()
        return slow.get_ip_info(held("nobody"))

    thread = threading.Thread(target=ask)
    thread.start()
    started.wait(5)
    try:
        # The other call is under way (its wait gives up the GIL): a second
        # one is refused rather than run beside it.
        for _ in range(100):
            try:
                slow.organization
            except RuntimeError:
                break
            threading.Event().wait(0.01)
        else:
            pytest.fail("a second call ran beside the first")
    finally:
        thread.join(30)


@pytest.mark.parametrize("attempts", [1, 3])
def test_refusing_registries_end_at_once_with_the_attempts_asked(attempts):
    refusing = f"127.0.0.1:{_fake_registries.refusing_port()}"
    servers = {name: refusing for name in ardelink.REGISTRIES}
    who = ardelink.Who(servers=servers, attempts=attempts)  # the default 10 s wait
    assert who.get_ip_info("192.0.2.1") == "NotFound"
    # The seven of the chain; AFRINIC only when ARIN names it.
    assert (who.exchanges_made, who.exchanges_answered) == (7 * attempts, 0)
    assert who.first_failure.startswith("connect:")
    # The package's own answer says what the tool says.
    answer = ardelink.lookup("192.0.2.1", servers=servers, attempts=attempts)
    assert answer.status == "Unreachable"
    assert (answer.organization, answer.ip_range, answer.country, answer.whois_server) == ("",) * 4


@pytest.mark.parametrize("error,change", [
    (TypeError, lambda w: setattr(w, "feed_char", 3)),
    (TypeError, lambda w: setattr(w, "org_japan", "no")),
    (ValueError, lambda w: setattr(w, "file_log", 1 << 20)),
    (TypeError, lambda w: w.get_ip_info(None)),
    (ValueError, lambda w: ardelink.Who(servers={"nic": "x"})),
])
def test_bad_options(error, change):
    with pytest.raises(error):
        change(ardelink.Who())
