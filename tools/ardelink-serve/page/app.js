// The page's only script. Every text that came from a registry (or from the
// user) is put into the page through textContent or text nodes, never as
// markup; line breaks in a transcript are <br> elements made here.
"use strict";

const BATCH_LIMIT = 10000;

const form = document.getElementById("lookup-form");
const input = document.getElementById("addresses");
const english = document.getElementById("english");
const runButton = document.getElementById("run");
const state = document.getElementById("state");
const share = document.getElementById("share");
const rows = document.getElementById("rows");
const logMode = document.getElementById("mode-log");
const listMode = document.getElementById("mode-list");
const inputLabel = document.getElementById("addresses-label");
const exportCsv = document.getElementById("export-csv");
const exportJsonLines = document.getElementById("export-jsonl");

// The columns of an export, as the tool's TSV has them.
const EXPORT_COLUMNS = ["address", "status", "organization", "ip_range", "country",
  "whois_server", "cached", "answered_at", "range_start", "range_end", "country_code",
  "organization_en", "prefix", "family", "abuse_email", "origin_as", "as_name", "transport"];

// One entry a looked-up address, in input order.
let entries = [];
let runNumber = 0;

function addressesOf(text, separator) {
  return text.split(separator).map((s) => s.trim()).filter((s) => s.length > 0);
}

function cell(row, className) {
  const td = document.createElement("td");
  if (className) td.className = className;
  row.appendChild(td);
  return td;
}

function makeRow(address) {
  const row = document.createElement("tr");
  row.className = "pending";
  const entry = {
    address: address,
    record: null,
    englishName: null,
    row: row,
    cells: {
      address: cell(row, "address"),
      status: cell(row, "status"),
      holder: cell(row, "holder"),
      range: cell(row, "range"),
      prefix: cell(row, "prefix"),
      family: cell(row, "family"),
      country: cell(row, "country"),
      server: cell(row, "server"),
      abuse: cell(row, "abuse"),
      origin: cell(row, "origin"),
      cached: cell(row, "cached"),
      answered: cell(row, "answered"),
      transcript: cell(row, "transcript-cell"),
    },
    transcriptRow: null,
  };
  entry.cells.address.textContent = address;
  entry.cells.status.textContent = "…";
  return entry;
}

function holderOf(entry) {
  const record = entry.record;
  if (!english.checked) return record.organization;
  if (typeof record.organization_en === "string") return record.organization_en;
  return entry.englishName === null ? "…" : entry.englishName;
}

function cachedText(record) {
  if (record.cached === true) return "yes";
  if (record.cached === false) return "no";
  return "—";
}

function familyText(record) {
  return record.family === 4 || record.family === 6 ? "IPv" + record.family : "";
}

// A mailbox that is plainly an e-mail address, ASCII only: anything else a
// registry wrote there is shown as text, never made a link.
const MAILBOX = /^[A-Za-z0-9.!#$%&'*+\/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+$/;

function showAbuseContact(td, mailbox) {
  td.textContent = "";
  if (typeof mailbox !== "string" || mailbox === "") return;
  if (!MAILBOX.test(mailbox)) {
    td.textContent = mailbox;
    return;
  }
  const at = mailbox.lastIndexOf("@");
  const link = document.createElement("a");
  link.href = "mailto:" + encodeURIComponent(mailbox.slice(0, at)) + "@" + mailbox.slice(at + 1);
  link.textContent = mailbox;
  td.appendChild(link);
}

function showRecord(entry) {
  const record = entry.record;
  const c = entry.cells;
  entry.row.className = "";
  c.status.textContent = record.status;
  c.status.className = "status " + (record.status === "OK" ? "status-ok" : "status-other");
  c.holder.textContent = holderOf(entry);
  c.range.textContent = record.ip_range;
  c.prefix.textContent = typeof record.prefix === "string" ? record.prefix : "";
  c.family.textContent = familyText(record);
  c.country.textContent = record.country;
  c.server.textContent = record.whois_server;
  showAbuseContact(c.abuse, record.abuse_email);
  c.origin.textContent = typeof record.origin_as === "string" ? record.origin_as : "";
  c.cached.textContent = cachedText(record);
  // A blank in place of the "T" lets the column wrap; exports keep the value.
  c.answered.textContent = typeof record.answered_at === "string" ? record.answered_at.replace("T", " ") : "";
  c.transcript.textContent = "";
  // A record no registry answered (an invalid address, say) has no
  // transcript to show.
  if (typeof record.whois_logs === "string" && record.whois_logs !== "") {
    const toggle = document.createElement("button");
    toggle.type = "button";
    toggle.className = "transcript-toggle";
    toggle.textContent = "show";
    toggle.addEventListener("click", () => toggleTranscript(entry, toggle));
    c.transcript.appendChild(toggle);
  }
}

function toggleTranscript(entry, toggle) {
  if (entry.transcriptRow) {
    entry.transcriptRow.remove();
    entry.transcriptRow = null;
    toggle.textContent = "show";
    return;
  }
  const row = document.createElement("tr");
  row.className = "transcript";
  const td = document.createElement("td");
  td.colSpan = 13;
  const lines = entry.record.whois_logs.split("\n");
  if (lines.length > 0 && lines[lines.length - 1] === "") lines.pop();
  lines.forEach((line, i) => {
    if (i > 0) td.appendChild(document.createElement("br"));
    td.appendChild(document.createTextNode(line));
  });
  row.appendChild(td);
  entry.row.after(row);
  entry.transcriptRow = row;
  toggle.textContent = "hide";
}

// Reads JSON Lines from the response as they arrive and hands each object on.
async function readLines(response, onObject) {
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let buffer = "";
  for (;;) {
    const { value, done } = await reader.read();
    buffer += decoder.decode(value || new Uint8Array(), { stream: !done });
    let end;
    while ((end = buffer.indexOf("\n")) >= 0) {
      const line = buffer.slice(0, end);
      buffer = buffer.slice(end + 1);
      if (line.trim() !== "") onObject(JSON.parse(line));
    }
    if (done) break;
  }
  if (buffer.trim() !== "") onObject(JSON.parse(buffer));
}

async function errorText(response) {
  try {
    const body = await response.json();
    if (body && typeof body.error === "string") return body.error;
  } catch (e) {
    // not JSON: fall through
  }
  return "HTTP " + response.status;
}

// Looks the entries up in batches; `apply` takes each record in order.
async function lookUp(batchEntries, query, apply, runId) {
  for (let start = 0; start < batchEntries.length; start += BATCH_LIMIT) {
    const slice = batchEntries.slice(start, start + BATCH_LIMIT);
    const response = await fetch("/api/v1/lookups" + query, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(slice.map((e) => e.address)),
    });
    if (!response.ok) throw new Error(await errorText(response));
    let next = 0;
    await readLines(response, (object) => {
      if (runId !== runNumber) return;
      if (typeof object.error === "string") throw new Error(object.error);
      if (next < slice.length) apply(slice[next++], object);
    });
  }
}

function setState(text) {
  state.textContent = text;
}

async function fetchEnglishNames(runId) {
  const missing = entries.filter((e) => e.record && typeof e.record.organization_en !== "string" &&
                                        e.englishName === null);
  if (missing.length === 0) return;
  await lookUp(missing, "?english=1", (entry, record) => {
    entry.englishName = record.organization;
    if (entry.record) showRecord(entry);
  }, runId);
}

// The link of the addresses shown, with the English switch as it stands.
function shareLink(addresses) {
  return "/?q=" + encodeURIComponent(addresses.join(",")) + (english.checked ? "&english=1" : "");
}

function updateLink() {
  if (entries.length === 0) return;
  const link = shareLink(entries.map((e) => e.address));
  share.href = link;
  history.replaceState(null, "", link);
}

// A spreadsheet takes a cell that begins with one of these as a formula;
// a leading ' makes it show the text.
function guardedCell(text) {
  return /^[=+\-@\t\r]/.test(text) ? "'" + text : text;
}

function csvCell(value) {
  let text = value === null || value === undefined ? "" : String(value);
  text = guardedCell(text);
  return /[",\r\n]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
}

function exportRecord(entry) {
  const record = Object.assign({}, entry.record);
  if (typeof record.organization_en !== "string" && entry.englishName !== null) {
    record.organization_en = entry.englishName;
  }
  return record;
}

function download(name, type, text) {
  const url = URL.createObjectURL(new Blob([text], { type: type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function answeredEntries() {
  return entries.filter((e) => e.record !== null);
}

exportCsv.addEventListener("click", () => {
  const lines = [EXPORT_COLUMNS.join(",")];
  for (const entry of answeredEntries()) {
    const record = exportRecord(entry);
    lines.push(EXPORT_COLUMNS.map((name) => csvCell(record[name])).join(","));
  }
  download("ardelink.csv", "text/csv;charset=utf-8", lines.join("\r\n") + "\r\n");
});

exportJsonLines.addEventListener("click", () => {
  const lines = answeredEntries().map((e) => JSON.stringify(exportRecord(e)) + "\n");
  download("ardelink.jsonl", "application/x-ndjson;charset=utf-8", lines.join(""));
});

async function run(addresses) {
  const thisRun = ++runNumber;
  rows.textContent = "";
  entries = addresses.map(makeRow);
  for (const entry of entries) rows.appendChild(entry.row);
  runButton.disabled = true;
  exportCsv.disabled = exportJsonLines.disabled = true;
  setState("Looking up " + addresses.length + " address" + (addresses.length === 1 ? "" : "es") + "…");
  updateLink();
  share.hidden = false;
  let done = 0;
  try {
    await lookUp(entries, "?logs=1&english=0", (entry, record) => {
      entry.record = record;
      showRecord(entry);
      done++;
    }, thisRun);
    if (english.checked) await fetchEnglishNames(thisRun);
    if (thisRun === runNumber) setState(done + " of " + entries.length + " done");
  } catch (e) {
    if (thisRun === runNumber) setState("Stopped after " + done + " of " + entries.length + ": " + e.message);
  } finally {
    if (thisRun === runNumber) {
      runButton.disabled = false;
      exportCsv.disabled = exportJsonLines.disabled = answeredEntries().length === 0;
    }
  }
}

// The distinct addresses of a pasted log, found by the server.
async function addressesOfLog(text) {
  const response = await fetch("/api/v1/extract", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ text: text }),
  });
  if (!response.ok) throw new Error(await errorText(response));
  return await response.json();
}

function showMode() {
  inputLabel.textContent = logMode.checked ? "A log or any text" : "Addresses, one a line";
  input.placeholder = logMode.checked ? "Dec 31 12:00:01 host sshd[812]: Failed password from 192.0.2.1 port 22"
                                      : "192.0.2.1\n2001:db8::1";
}
logMode.addEventListener("change", showMode);
listMode.addEventListener("change", showMode);

form.addEventListener("submit", (event) => {
  event.preventDefault();
  if (logMode.checked) {
    runButton.disabled = true;
    setState("Finding the addresses in the text…");
    addressesOfLog(input.value).then((found) => {
      runButton.disabled = false;
      if (found.addresses.length === 0) {
        setState("No address in the text.");
        return;
      }
      run(found.addresses).then(() => {
        if (found.more) setState(state.textContent + " (the text holds more addresses than one run takes)");
      });
    }, (e) => {
      runButton.disabled = false;
      setState("The text could not be read: " + e.message);
    });
    return;
  }
  const addresses = addressesOf(input.value, /\r?\n/);
  if (addresses.length === 0) {
    setState("Enter at least one address.");
    return;
  }
  run(addresses);
});

function showHolderHeading() {
  document.getElementById("holder-heading").textContent = english.checked ? "Holder (English)" : "Holder";
}

english.addEventListener("change", () => {
  showHolderHeading();
  updateLink();
  for (const entry of entries) {
    if (entry.record) showRecord(entry);
  }
  if (english.checked) {
    fetchEnglishNames(runNumber).catch((e) => setState("English names: " + e.message));
  }
});

// /?q=A,B,C fills the form, and the user's click runs it: a link from any
// site could otherwise make the server look addresses up.
const sharedParameters = new URLSearchParams(window.location.search);
if (sharedParameters.get("english") === "1") {
  english.checked = true;
  showHolderHeading();
}
const shared = sharedParameters.get("q");
if (shared !== null) {
  const addresses = addressesOf(shared, /[,\r\n]+/);
  input.value = addresses.join("\n");
  if (addresses.length > 0) {
    setState("Press Look up to look up the " + (addresses.length === 1 ? "address" :
             addresses.length + " addresses") + " of the link.");
  }
}
