// The latest transfers of every machine, newest first.

import { getJson } from "./api.js";
import { count, fileName, outcomeTone, when } from "./format.js";

const ROWS = 20;

const body = document.querySelector("#history tbody");
const empty = document.getElementById("history-empty");

// Each cell names its column, so that on a narrow screen a row can stand as a card.
function cell(label, text, className = "") {
  const td = document.createElement("td");
  td.dataset.label = label;
  td.textContent = text;
  if (className)
    td.className = className;
  return td;
}

function row(entry) {
  const tr = document.createElement("tr");
  tr.dataset.historyId = String(entry.id);
  const time = document.createElement("time");
  time.dateTime = entry.started;
  time.textContent = when(entry.started);
  const started = cell("Time", "");
  started.append(time);
  const program = fileName(entry.file);
  const outcome = cell("Outcome", entry.outcome, `outcome outcome-${outcomeTone(entry.outcome)}`);
  if (entry.status)
    outcome.title = entry.status;
  tr.append(started, cell("Machine", entry.machine, "machine"), cell("Program", program, "program"), outcome,
            cell("Chars", count(entry.chars), "number"), cell("Chars/s", count(entry.cps), "number"));
  return tr;
}

let shown = "";

// Throws ApiError when the service does not answer.
export async function refreshHistory() {
  const { rows } = await getJson(`/api/history?limit=${ROWS}`);
  // Rows are only rebuilt when they changed, which keeps a selection made in the table.
  const shape = JSON.stringify(rows);
  if (shape === shown)
    return;
  shown = shape;
  body.replaceChildren(...rows.map(row));
  empty.hidden = rows.length > 0;
}
