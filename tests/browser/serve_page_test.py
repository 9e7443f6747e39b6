#!/usr/bin/env python3
"""The page of `ardelink serve` in headless Chromium.

Loads the page, submits three addresses, waits for the table, checks the
Japanese holder, takes a screenshot into the build folder, and shows that a
registry reply holding markup is shown as literal text and runs nothing.
Then: the shared link keeps the English switch, an invalid address offers
no transcript, a pasted log fills the table with its addresses, the
exports download every row (CSV with the spreadsheet guard, JSON Lines),
and an abuse contact is a mailto: link only when it is an e-mail address.
Exits 77 (skipped) when Chromium, its driver or Selenium is missing.

usage: serve_page_test.py TOOL OUTPUT_DIR DATA_DIR
"""

import csv
import io
import json
import os
import shutil
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from loopback_registries import LoopbackRegistries, jpnic_banner  # noqa: E402
from serve_process import ServeProcess  # noqa: E402

SKIP = 77

JAPANESE_ADDRESS = "192.41.192.1"
HOSTILE_ADDRESS = "192.41.193.66"
UNKNOWN_ADDRESS = "203.0.113.9"
FORMULA_ADDRESS = "192.41.194.7"
FORMULA_HOLDER = '=HYPERLINK("http://x.example/","y")'
EXPORT_COLUMNS = ["address", "status", "organization", "ip_range", "country", "whois_server",
                  "cached", "answered_at", "range_start", "range_end", "country_code",
                  "organization_en", "prefix", "family", "abuse_email", "origin_as", "as_name",
                  "transport"]
JAPANESE_HOLDER = "社団法人 日本ネットワークインフォメーションセンター"
ENGLISH_HOLDER = "Japan Network Information Center"
HOSTILE_HOLDER = ("<script>window.__pwned='script'</script>"
                  "<img src=x onerror=\"window.__pwned='img'\">\"><b>bold</b>")
FIXTURE = "real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin"


def find_browser():
    try:
        import selenium  # noqa: F401
    except ImportError:
        return None
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    driver = shutil.which("chromedriver")
    if not browser or not driver:
        return None
    return browser, driver


def jpnic_answers(data_dir):
    with open(os.path.join(data_dir, FIXTURE), "rb") as f:
        real = f.read()
    text = real.decode("iso2022_jp")
    # A network of its own: the answer cache gives a range one holder.
    hostile = (text.replace(JAPANESE_HOLDER, HOSTILE_HOLDER)
               .replace("192.41.192.0/24", "192.41.193.0/24").encode("iso2022_jp"))
    formula = (text.replace(JAPANESE_HOLDER, FORMULA_HOLDER)
               .replace("192.41.192.0/24", "192.41.194.0/24").encode("iso2022_jp"))
    no_match = jpnic_banner(real) + b"No match!!\r\n"

    def answer(query):
        if query == JAPANESE_ADDRESS:
            return real
        if query == HOSTILE_ADDRESS:
            return hostile
        if query == FORMULA_ADDRESS:
            return formula
        return no_match

    return answer


def start_browser(browser, driver, profile, downloads):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = browser
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--no-proxy-server", "--window-size=1280,900",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {
        "download.default_directory": downloads, "download.prompt_for_download": False})
    chrome = webdriver.Chrome(service=Service(executable_path=driver), options=options)
    chrome.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": downloads})
    return chrome


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def rows_done(driver, count):
    return driver.execute_script(
        "const rows = document.querySelectorAll('#rows tr:not(.transcript)');"
        "return rows.length === arguments[0] &&"
        " Array.from(rows).every(r => !r.classList.contains('pending'));", count)


def cell_texts(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('#rows tr:not(.transcript)'))"
        ".map(r => Array.from(r.cells).map(c => c.textContent));")


def downloaded(directory, name):
    """The file's text once the browser has written it whole, else None."""
    path = os.path.join(directory, name)
    if not os.path.exists(path) or os.path.exists(path + ".crdownload"):
        return None
    with open(path, "rb") as f:
        return f.read().decode("utf-8")


def run_lookups(driver, text, count):
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait

    box = driver.find_element(By.ID, "addresses")
    box.clear()
    box.send_keys(text)
    driver.find_element(By.ID, "run").click()
    WebDriverWait(driver, 60, poll_frequency=0.1).until(lambda d: rows_done(d, count))
    return cell_texts(driver)


def check_link_and_exports(driver, url, downloads):
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait

    # The link of an English run opens the page in English.
    driver.get(url + "/")
    driver.find_element(By.ID, "english").click()
    run_lookups(driver, JAPANESE_ADDRESS, 1)
    WebDriverWait(driver, 60, poll_frequency=0.1).until(
        lambda d: cell_texts(d)[0][2] == ENGLISH_HOLDER)
    link = driver.find_element(By.ID, "share").get_attribute("href")
    check(link.endswith("&english=1"), "the link keeps English: %r" % link)
    driver.get(link)
    check(driver.find_element(By.ID, "english").is_selected(), "the link's page is in English")
    driver.find_element(By.ID, "run").click()
    WebDriverWait(driver, 60, poll_frequency=0.1).until(
        lambda d: rows_done(d, 1) and cell_texts(d)[0][2] == ENGLISH_HOLDER)
    driver.find_element(By.ID, "english").click()
    check(not driver.find_element(By.ID, "share").get_attribute("href").endswith("&english=1"),
          "the link follows the switch")

    # A row that no registry answered offers no transcript.
    cells = run_lookups(driver, "999.1.2.3\n" + JAPANESE_ADDRESS, 2)
    check(cells[0][1] == "Invalid Address", "invalid: %r" % cells[0])
    toggles = driver.execute_script(
        "return Array.from(document.querySelectorAll('#rows tr:not(.transcript)'))"
        ".map(r => r.querySelectorAll('button.transcript-toggle').length);")
    check(toggles == [0, 1], "transcripts offered: %r" % toggles)
    check(cells[1][11].endswith("Z"), "answered at: %r" % cells[1])

    # A pasted log: its distinct addresses, in order, each looked up once.
    driver.find_element(By.ID, "mode-log").click()
    log = ("Dec 31 00:01:02 gate sshd[812]: Failed password for root from %s port 50022\n"
           "Dec 31 00:01:03 gate sshd[812]: Failed password for root from %s port 50022\n"
           "10.0.0.1 - - [31/Dec/2026:00:01:04 +0000] \"GET / HTTP/1.1\" 200 Chrome/120.0.0.0\n"
           "Dec 31 00:01:05 gate sshd[813]: Invalid user admin from %s port 40100\n"
           % (JAPANESE_ADDRESS, FORMULA_ADDRESS, JAPANESE_ADDRESS))
    cells = run_lookups(driver, log, 3)
    check([c[0] for c in cells] == [JAPANESE_ADDRESS, FORMULA_ADDRESS, "10.0.0.1"],
          "the log's addresses: %r" % cells)
    check(cells[1][2] == FORMULA_HOLDER, "the page shows the holder as it is: %r" % cells[1])

    # Every row exported; the formula is text in the CSV.
    driver.find_element(By.ID, "export-csv").click()
    text = WebDriverWait(driver, 30, poll_frequency=0.1).until(
        lambda d: downloaded(downloads, "ardelink.csv"))
    table = list(csv.reader(io.StringIO(text, newline="")))
    check(table[0] == EXPORT_COLUMNS, "CSV header: %r" % table[0])
    check([r[0] for r in table[1:]] == [c[0] for c in cells], "CSV rows: %r" % table)
    check(table[1][2] == JAPANESE_HOLDER and table[1][11] == ENGLISH_HOLDER,
          "CSV holders: %r" % table[1])
    check(table[2][2] == "'" + FORMULA_HOLDER, "CSV guard: %r" % table[2][2])
    check(all(len(r) == len(EXPORT_COLUMNS) for r in table), "CSV widths: %r" % table)
    driver.find_element(By.ID, "export-jsonl").click()
    text = WebDriverWait(driver, 30, poll_frequency=0.1).until(
        lambda d: downloaded(downloads, "ardelink.jsonl"))
    records = [json.loads(line) for line in text.splitlines()]
    check([r["address"] for r in records] == [c[0] for c in cells], "JSON Lines: %r" % records)
    check(records[1]["organization"] == FORMULA_HOLDER, "JSON Lines keeps the text as it is")


# abuse_email as a registry may write it, and the link the page makes of it
# (None: shown as text, no link).
ABUSE_CONTACTS = [
    ("abuse@example.net", "mailto:abuse@example.net"),
    ("a?b&c%d@example.net", "mailto:a%3Fb%26c%25d@example.net"),
    ("javascript:alert(1)//@example.net", None),
    ("<img src=x onerror=\"window.__pwned='abuse'\">", None),
    ("abuse@example.net?cc=all@example.org", None),
    ("", None),
]


def check_abuse_contacts(driver, url):
    """The page's abuse contact and origin AS columns, from records made
    here: a mailto: link only of a plain e-mail address, built with its
    local part escaped; anything else is text."""
    driver.get(url + "/")
    records = [{"address": "192.41.192.%d" % i, "status": "OK", "organization": "Holder",
                "ip_range": "", "country": "", "whois_server": "", "cached": False,
                "answered_at": "", "abuse_email": mailbox, "origin_as": "AS64496 AS64511"}
               for i, (mailbox, _) in enumerate(ABUSE_CONTACTS)]
    driver.execute_script(
        "const lines = arguments[0].map((r) => JSON.stringify(r) + '\\n').join('');"
        "window.fetch = async () => new Response(lines, {status: 200});", records)
    cells = run_lookups(driver, "\n".join(r["address"] for r in records), len(records))
    check([c[8] for c in cells] == [m for m, _ in ABUSE_CONTACTS], "abuse contacts: %r" % cells)
    check(all(c[9] == "AS64496 AS64511" for c in cells), "origin AS: %r" % cells)
    links = driver.execute_script(
        "return Array.from(document.querySelectorAll('#rows tr:not(.transcript)')).map((r) => {"
        " const a = r.querySelectorAll('td.abuse a');"
        " const others = r.querySelectorAll('td.abuse *:not(a)').length;"
        " return a.length === 1 && others === 0 ? a[0].getAttribute('href') :"
        "        a.length + others === 0 ? null : 'elements: ' + r.cells[8].innerHTML; });")
    check(links == [link for _, link in ABUSE_CONTACTS], "abuse links: %r" % links)
    check(driver.execute_script("return window.__pwned === undefined"), "a script ran")


def run(tool, out_dir, data_dir, browser, driver_path):
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait

    registries = LoopbackRegistries(jpnic_answers(data_dir))
    serve = ServeProcess(tool, registries.arguments() + ["--jobs", "4"],
                         os.path.join(out_dir, "serve_browser_test.stderr"))
    profile = tempfile.mkdtemp(prefix="ardelink-chromium-")
    downloads = os.path.join(profile, "downloads")
    os.mkdir(downloads)
    driver = None
    try:
        driver = start_browser(browser, driver_path, profile, downloads)
        driver.set_page_load_timeout(30)
        driver.get(serve.url + "/")
        box = driver.find_element(By.ID, "addresses")
        box.send_keys("\n".join([JAPANESE_ADDRESS, HOSTILE_ADDRESS, UNKNOWN_ADDRESS]))
        driver.find_element(By.ID, "run").click()
        WebDriverWait(driver, 60, poll_frequency=0.1).until(lambda d: rows_done(d, 3))

        cells = cell_texts(driver)
        check([c[0] for c in cells] == [JAPANESE_ADDRESS, HOSTILE_ADDRESS, UNKNOWN_ADDRESS],
              "rows in input order: %r" % cells)
        check(cells[0][1] == "OK" and cells[0][2] == JAPANESE_HOLDER,
              "Japanese holder: %r" % cells[0])
        check(cells[0][3] == "192.41.192.0 ～ 192.41.192.255", "range: %r" % cells[0])
        check(cells[0][4] == "192.41.192.0/24" and cells[0][5] == "IPv4",
              "prefix and family: %r" % cells[0])
        check(cells[0][6] == "日本 (JP)", "country: %r" % cells[0])
        check([c[10] for c in cells] == ["no", "no", "no"], "asked, not cached: %r" % cells)
        check(cells[1][2] == HOSTILE_HOLDER, "markup shown as text: %r" % cells[1])
        check(cells[2][1] == "NotFound", "unknown address: %r" % cells[2])

        # The transcript of the hostile row, on demand: text and <br> only.
        driver.find_elements(By.CSS_SELECTOR, "#rows button.transcript-toggle")[1].click()
        transcript = driver.execute_script(
            "const td = document.querySelector('#rows tr.transcript td');"
            "return {text: td.textContent,"
            " tags: Array.from(td.children).map(e => e.tagName)};")
        check(HOSTILE_HOLDER in transcript["text"], "transcript text: %r" % transcript["text"][:300])
        check(transcript["tags"] and set(transcript["tags"]) == {"BR"},
              "transcript elements: %r" % set(transcript["tags"]))

        # Nothing of the reply became markup, nothing ran.
        verdict = driver.execute_script(
            "const rows = document.getElementById('rows');"
            "return {pwned: window.__pwned === undefined ? null : String(window.__pwned),"
            " elements: rows.querySelectorAll('script, img, b').length,"
            " markup: rows.innerHTML};")
        check(verdict["pwned"] is None, "a script ran: %r" % verdict["pwned"])
        check(verdict["elements"] == 0, "registry markup became elements")
        check("&lt;script&gt;" in verdict["markup"] and "<script" not in verdict["markup"] and
              "<img" not in verdict["markup"] and "<b>" not in verdict["markup"],
              "registry text unescaped in the markup")

        screenshot = os.path.join(out_dir, "serve_page.png")
        driver.save_screenshot(screenshot)
        print("screenshot: " + screenshot)

        # English names, switched on the page.
        driver.find_element(By.ID, "english").click()
        WebDriverWait(driver, 60, poll_frequency=0.1).until(
            lambda d: cell_texts(d)[0][2] == ENGLISH_HOLDER)

        # A shared link fills the form and waits for the click.
        driver.get(serve.url + "/?q=" + ",".join([UNKNOWN_ADDRESS, JAPANESE_ADDRESS]))
        check(driver.find_element(By.ID, "addresses").get_property("value") ==
              UNKNOWN_ADDRESS + "\n" + JAPANESE_ADDRESS, "the form holds the shared addresses")
        check(cell_texts(driver) == [], "a link ran lookups by itself")
        check("Look up" in driver.find_element(By.ID, "state").text, "the page asks for the click")
        driver.find_element(By.ID, "run").click()
        WebDriverWait(driver, 60, poll_frequency=0.1).until(lambda d: rows_done(d, 2))
        cells = cell_texts(driver)
        check([c[0] for c in cells] == [UNKNOWN_ADDRESS, JAPANESE_ADDRESS], "shared: %r" % cells)
        check(cells[1][2] == JAPANESE_HOLDER, "shared holder: %r" % cells[1])
        check([c[10] for c in cells] == ["yes", "yes"], "answered from the cache: %r" % cells)
        check(driver.execute_script("return window.__pwned === undefined"), "a script ran")

        check_link_and_exports(driver, serve.url, downloads)
        check_abuse_contacts(driver, serve.url)
    finally:
        if driver is not None:
            driver.quit()
        status = serve.stop()
        registries.stop()
        shutil.rmtree(profile, ignore_errors=True)
    check(status == 0, "the server exited with %r (see serve_browser_test.stderr)" % status)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    found = find_browser()
    if found is None:
        print("skipped: chromium, chromedriver or python3-selenium is not installed")
        return SKIP
    # The browser talks to loopback only; no proxy of the environment applies.
    for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
        os.environ.pop(name, None)
    os.environ["NO_PROXY"] = os.environ["no_proxy"] = "127.0.0.1,localhost"
    try:
        run(sys.argv[1], sys.argv[2], sys.argv[3], *found)
    except Exception:  # noqa: BLE001 - any failure fails the test with its trace
        traceback.print_exc()
        return 1
    print("browser test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
