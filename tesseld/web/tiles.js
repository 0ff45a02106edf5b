// One tile per served machine. A tile is made once and then updated in place, so that a
// button is never replaced under a finger between two polls.

import { count, outcomeTone, stateClass, stateWord } from "./format.js";

// A running program is cancelled by a second press within this time: a brushed screen
// must not stop a machine's program.
const CONFIRM_MS = 4000;

const template = document.getElementById("tile-template");

function within(tile, selector) {
  return tile.querySelector(selector);
}

// actions: { send(machine), cancel(machine, id) }; both get the latest MACHINE.
export function makeTile(machine, actions) {
  const tile = template.content.firstElementChild.cloneNode(true);
  tile.dataset.machine = String(machine.index);
  const nameId = `machine-${machine.index}-name`;
  within(tile, ".name").id = nameId;
  tile.setAttribute("aria-labelledby", nameId);
  tile.latest = machine;

  within(tile, ".send").addEventListener("click", () => actions.send(tile.latest));
  const cancel = within(tile, ".cancel");
  cancel.addEventListener("click", () => {
    const id = tile.latest.id;
    if (!id)
      return;
    if (cancel.dataset.armed !== String(id)) {
      armCancel(cancel, id);
      return;
    }
    disarmCancel(cancel);
    actions.cancel(tile.latest, id);
  });
  within(tile, ".queue").addEventListener("click", (event) => {
    const button = event.target.closest("button[data-queue-id]");
    if (button)
      actions.cancel(tile.latest, Number(button.dataset.queueId));
  });
  within(tile, ".dismiss").addEventListener("click", () => showTileError(tile, ""));
  updateTile(tile, machine);
  return tile;
}

function armCancel(button, id) {
  button.dataset.armed = String(id);
  button.textContent = "Press again to cancel";
  button.classList.add("armed");
  clearTimeout(button.disarmTimer);
  button.disarmTimer = setTimeout(() => disarmCancel(button), CONFIRM_MS);
}

function disarmCancel(button) {
  clearTimeout(button.disarmTimer);
  delete button.dataset.armed;
  button.textContent = "Cancel";
  button.classList.remove("armed");
}

function setText(element, text) {
  if (element.textContent !== text)
    element.textContent = text;
}

export function updateTile(tile, machine) {
  tile.latest = machine;
  const state = machine.state;
  tile.dataset.state = state;
  tile.className = `tile state-${stateClass(state)}`;
  setText(within(tile, ".name"), machine.name);
  setText(within(tile, ".state-word"), stateWord(state));
  setText(within(tile, ".status"), machine.status ?? "");
  updateJob(tile, machine);
  updateQueue(tile, machine.queue ?? []);
  updateLast(tile, machine.last);
  updateControl(tile, machine.control ?? []);

  const cancel = within(tile, ".cancel");
  cancel.disabled = !machine.id;
  if (cancel.dataset.armed && cancel.dataset.armed !== String(machine.id))
    disarmCancel(cancel);
  const program = machine.program ? ` ${machine.program}` : "";
  cancel.setAttribute("aria-label", cancel.dataset.armed ? `Press again to cancel${program}` : `Cancel${program}`);
  within(tile, ".send").setAttribute("aria-label", `Send a program to ${machine.name}`);
}

function updateJob(tile, machine) {
  const running = Boolean(machine.id);
  tile.classList.toggle("no-job", !running);
  setText(within(tile, ".program-name"), running ? machine.program : "None");

  const bar = within(tile, ".bar");
  const percent = Math.max(0, Math.min(100, Number(machine.progress) || 0));
  // An upload's length is not known beforehand: the bar only says that something arrives.
  const known = !running || machine.total > 0 || machine.state === "sending";
  if (known) {
    if (bar.getAttribute("value") !== String(percent))
      bar.value = percent;
  } else {
    bar.removeAttribute("value");
  }
  bar.setAttribute("aria-label", running ? `Progress of ${machine.program}` : "Progress");

  if (!running) {
    setText(within(tile, ".percent"), "");
    setText(within(tile, ".chars"), "");
    setText(within(tile, ".cps"), "");
    return;
  }
  setText(within(tile, ".percent"), known ? `${percent} %` : "");
  setText(within(tile, ".chars"),
          machine.total > 0 ? `${count(machine.chars)} / ${count(machine.total)} chars` : `${count(machine.chars)} chars`);
  setText(within(tile, ".cps"), `${count(machine.cps)} chars/s`);
}

function updateQueue(tile, queue) {
  const list = within(tile, ".queue");
  const shape = queue.map((entry) => `${entry.id}:${entry.program}`).join("\n");
  within(tile, ".waiting").hidden = queue.length === 0;
  if (list.dataset.shape === shape)
    return;
  list.dataset.shape = shape;
  list.replaceChildren(...queue.map((entry) => {
    const item = document.createElement("li");
    item.dataset.queueId = String(entry.id);
    const name = document.createElement("span");
    name.className = "queued-program";
    name.textContent = entry.program;
    const cancel = document.createElement("button");
    cancel.type = "button";
    cancel.className = "cancel-waiting";
    cancel.dataset.queueId = String(entry.id);
    cancel.textContent = "Cancel";
    cancel.setAttribute("aria-label", `Cancel ${entry.program}, waiting`);
    item.append(name, cancel);
    return item;
  }));
}

function updateLast(tile, last) {
  const box = within(tile, ".last");
  const text = within(tile, ".last-text");
  if (!last) {
    delete box.dataset.outcome;
    box.className = "last";
    setText(text, "None yet");
    box.removeAttribute("title");
    return;
  }
  box.dataset.outcome = last.outcome;
  box.className = `last outcome-${outcomeTone(last.outcome)}`;
  setText(text, `${last.program}: ${last.outcome}`);
  if (last.status)
    box.title = last.status;
  else
    box.removeAttribute("title");
}

// The control's own transfers shown on a tile: the latest few, newest first.
const CONTROL_SHOWN = 5;

// One line for a program the control punched or a request it sent.
function controlLine(entry) {
  if (entry.kind === "request") {
    const found = entry.file ? ` → ${entry.file}` : "";
    const why = entry.outcome === "refused" && entry.detail ? ` (${entry.detail})` : "";
    return `Request ${entry.program}${found}: ${entry.outcome}${why}`;
  }
  const notes = [];
  if (entry.backup)
    notes.push(`old kept as ${entry.backup}`);
  if (entry.differs === true)
    notes.push("differs from the last download");
  else if (entry.differs === false)
    notes.push("same as the last download");
  return `Received ${entry.program}: ${entry.outcome}${notes.length ? ` (${notes.join("; ")})` : ""}`;
}

function updateControl(tile, entries) {
  const list = within(tile, ".control-list");
  const shown = entries.slice(-CONTROL_SHOWN).reverse();
  within(tile, ".from-control").hidden = shown.length === 0;
  const lines = shown.map(controlLine);
  const shape = shown.map((entry, i) => `${entry.kind}:${entry.outcome}:${lines[i]}`).join("\n");
  if (list.dataset.shape === shape)
    return;
  list.dataset.shape = shape;
  list.replaceChildren(...shown.map((entry, i) => {
    const item = document.createElement("li");
    item.dataset.kind = entry.kind;
    item.className = `control-entry outcome-${outcomeTone(entry.outcome)}`;
    item.textContent = lines[i];
    if (entry.detail)
      item.title = entry.detail;
    return item;
  }));
}

// Shows what went wrong with a request for this machine; "" takes it away.
export function showTileError(tile, text) {
  const box = within(tile, ".error");
  setText(within(tile, ".error-text"), text);
  box.hidden = !text;
}
