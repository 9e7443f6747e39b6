"""The tool's configuration file, read when asked; values without the
blanks around them."""

import pytest

import ardelink
from conftest import SHORT, held


def servers_section(servers):
    return "[servers]\n" + "".join(f'{name} = "{where}"\n' for name, where in servers.items())


def test_a_config_gives_the_answers_of_the_arguments(tmp_path, servers):
    path = tmp_path / "config.toml"
    path.write_text(f"timeout = {SHORT}\nattempts = 2\n" + servers_section(servers))
    config = ardelink.Config(str(path))
    assert config.file == str(path)
    assert (config.timeout, config.attempts) == (SHORT, 2)
    host, port = servers["jpnic"].rsplit(":", 1)
    assert config.servers["jpnic"] == (host, int(port))
    by_arguments = ardelink.lookup(held("jpnic"), servers=servers, timeout=SHORT)
    by_config = ardelink.lookup(held("jpnic"), config=config)
    assert by_config.as_dict() | {"answered_at": None} == by_arguments.as_dict() | {"answered_at": None}
    found = list(ardelink.lookup_many([held("ripe"), held("nobody")], config=config))
    assert [a.status for a in found] == ["OK", "NotFound"]


def test_config_true_reads_the_default_file(tmp_path, monkeypatch, servers):
    folder = tmp_path / "ardelink"
    folder.mkdir()
    (folder / "config.toml").write_text('lang = "en"\n' + servers_section(servers))
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path))
    monkeypatch.delenv("ARDELINK_CONFIG", raising=False)
    monkeypatch.delenv("ARDELINK_CACHE", raising=False)
    answer = ardelink.lookup(held("jpnic"), config=True, timeout=SHORT)
    # lang = "en" brings the English name, as --lang en does in the tool.
    assert (answer.status, answer.organization) == ("OK", "Japan Network Information Center")


def test_a_bad_key_is_an_error_naming_its_line(tmp_path):
    path = tmp_path / "config.toml"
    path.write_text("timeout = 2\nbogus = 1\n")
    with pytest.raises(ValueError, match=r"config\.toml:2: unknown key 'bogus'"):
        ardelink.Config(str(path))
    with pytest.raises(ValueError, match="cannot read"):
        ardelink.Config(str(tmp_path / "missing.toml"))
    with pytest.raises(TypeError):
        ardelink.lookup("192.0.2.1", config="config.toml")


def test_the_config_names_the_cache(tmp_path, servers):
    path = tmp_path / "config.toml"
    cache_file = tmp_path / "answers.sqlite"
    path.write_text(f'cache = "{cache_file}"\nmax-age = "1d"\n' + servers_section(servers))
    config = ardelink.Config(str(path))
    assert config.cache().path == str(cache_file)
    assert config.cache().max_age.days == 1
    first = ardelink.lookup(held("jpnic"), config=config, timeout=SHORT)
    again = ardelink.lookup(held("jpnic"), config=config, timeout=SHORT)
    assert (first.cached, again.cached) == (False, True)


def test_values_have_no_blanks_around_them(servers):
    # LACNIC's holder ends in a blank as the library reads it.
    answer = ardelink.lookup(held("lacnic"), servers=servers, timeout=SHORT)
    assert answer.status == "OK"
    assert answer.organization == "CANTV Servicios, Venezuela"
    assert answer.organization_en == "CANTV Servicios, Venezuela"


def test_the_other_keys_count_where_the_call_leaves_them(tmp_path, servers):
    path = tmp_path / "config.toml"
    path.write_text('route = true\nask-special = true\nrefusal-pause = "90s"\nasn = true\n'
                    'transport = "auto"\n' + servers_section(servers))
    config = ardelink.Config(str(path))
    assert (config.route, config.ask_special, config.refusal_pause, config.asn) == (True, True, 90.0, True)
    assert (config.transport, config.rdap_bootstrap, config.rdap_ca_file) == ("auto", None, None)
    # asn from the file: digits alone are an AS number.
    assert ardelink.lookup("2497", config=config, timeout=SHORT).status != "Invalid Address"
    # ask-special from the file: a private address is sent, not answered here.
    assert ardelink.lookup("10.0.0.1", config=config, timeout=SHORT,
                           ask_special=False).status != "Special-Purpose"
    assert ardelink.lookup("10.0.0.1", servers=servers, timeout=SHORT,
                           ask_special=False).status == "Special-Purpose"
