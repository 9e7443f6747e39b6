"""Bad arguments raise TypeError or ValueError before anything is asked; a
lookup's own outcome, however bad, is its status."""

import pytest

import ardelink
from conftest import held

BAD_LOOKUP_ARGUMENTS = [
    (TypeError, dict(address=b"192.41.192.1")),
    (TypeError, dict(address=None)),
    (TypeError, dict(english=1)),
    (TypeError, dict(all_log="yes")),
    (ValueError, dict(servers={"nic": "127.0.0.1"})),
    (TypeError, dict(servers={1: "127.0.0.1"})),
    (TypeError, dict(servers=["jpnic"])),
    (TypeError, dict(servers={"jpnic": 7})),
    (ValueError, dict(servers={"jpnic": "127.0.0.1:http"})),
    (ValueError, dict(servers={"jpnic": "127.0.0.1:70000"})),
    (ValueError, dict(servers={"jpnic": ("127.0.0.1", 0)})),
    (ValueError, dict(servers={"jpnic": ""})),
    (ValueError, dict(timeout=0.05)),
    (ValueError, dict(timeout=601)),
    (ValueError, dict(timeout=float("nan"))),
    (TypeError, dict(timeout="10")),
    (TypeError, dict(timeout=True)),
    (ValueError, dict(attempts=0)),
    (ValueError, dict(attempts=11)),
    (TypeError, dict(attempts=2.5)),
    (TypeError, dict(cache="answers.sqlite")),
]


@pytest.mark.parametrize("error,arguments", BAD_LOOKUP_ARGUMENTS)
def test_bad_arguments_of_lookup_and_lookup_many(registries, error, arguments):
    arguments = dict(arguments)
    address = arguments.pop("address", "192.41.192.1")
    arguments.setdefault("servers", registries.servers)
    with pytest.raises(error):
        ardelink.lookup(address, **arguments)
    with pytest.raises(error):
        list(ardelink.lookup_many([address], **arguments))
    assert registries.exchange_count() == 0


@pytest.mark.parametrize("error,arguments", [
    (ValueError, dict(jobs=0)), (ValueError, dict(jobs=257)), (TypeError, dict(jobs="4")),
    (ValueError, dict(per_server=0)), (ValueError, dict(per_server=257)),
    (TypeError, dict(per_server=None)),
])
def test_bad_batch_arguments_raise_at_the_call(error, arguments):
    with pytest.raises(error):
        ardelink.lookup_many(["192.41.192.1"], **arguments)


def test_an_address_that_is_no_str_stops_a_batch_where_it_stands(servers):
    answers = ardelink.lookup_many([held("jpnic"), held("ripe"), 42, held("krnic")],
                                   servers=servers, timeout=0.5, jobs=4)
    assert [next(answers).status for _ in range(2)] == ["OK", "OK"]
    with pytest.raises(TypeError):
        next(answers)
    with pytest.raises(StopIteration):
        next(answers)


@pytest.mark.parametrize("error,arguments", [
    (ValueError, dict(max_age=-1)), (TypeError, dict(max_age="7d")), (TypeError, dict(path=3)),
])
def test_bad_cache_arguments(tmp_path, error, arguments):
    arguments.setdefault("path", str(tmp_path / "answers.sqlite"))
    with pytest.raises(error):
        ardelink.AnswerCache(**arguments)


@pytest.mark.parametrize("path", ["cache\x00b", b"cache\x00b", "\x00"])
def test_a_path_with_a_nul_is_no_file_name(tmp_path, monkeypatch, path):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError):
        ardelink.AnswerCache(path)
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("text", ["", " ", "example.com", "192.41.192", "192.41.192.256",
                                  "192.41.192.1.5", "192.41.192.1\n5", "１９２.41.192.1", "AS",
                                  "AS99999999999", "ASx", "2497"])
def test_what_is_no_address_is_sent_nowhere(registries, text):
    answer = ardelink.lookup(text, servers=registries.servers, timeout=0.5)
    assert (answer.address, answer.status) == (text, "Invalid Address")
    assert (answer.organization, answer.ip_range, answer.country, answer.whois_server,
            answer.whois_logs) == ("",) * 5
    assert registries.exchange_count() == 0


def test_blanks_around_an_address_are_no_part_of_it(servers):
    for text in (" \t192.41.192.1 ", "192.41.192.1\r\n"):
        answer = ardelink.lookup(text, servers=servers, timeout=0.5)
        assert (answer.address, answer.status, answer.range_start) == (text, "OK", "192.41.192.0")
    # Who, the lookup object itself, sends what it is given.
    assert ardelink.Who(servers=servers, timeout=0.5).get_ip_info("") == "Request String Not found"


def test_outcomes_are_statuses_not_exceptions(registries):
    servers = registries.servers
    # Every registry closes without a word: nobody answered.
    for name in ardelink.REGISTRIES:
        registries.answer(name, "close")
    silent = ardelink.lookup("203.0.113.9", servers=servers, timeout=0.2, attempts=1)
    assert silent.status not in ("OK", "")
    assert silent.organization == silent.whois_server == ""
