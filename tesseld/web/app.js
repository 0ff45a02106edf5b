// The status page: every served machine's line, asked for twice a second, and the latest
// transfers. Polling keeps it simple: a page left open for weeks picks up again by itself
// after the service or the network was away.

import { ApiError, getJson, machinePath, postJson } from "./api.js";
import { refreshHistory } from "./history.js";
import { openPicker } from "./picker.js";
import { makeTile, showTileError, updateTile } from "./tiles.js";

const POLL_MS = 500;
const RETRY_MS = 2000;
const HISTORY_MS = 3000;

const list = document.getElementById("machines");
const noMachines = document.getElementById("no-machines");
const banner = document.getElementById("banner");
const content = document.getElementById("content");
const tiles = new Map();   // machine index -> its tile

function loginText() {
  return `This page needs the service's token. Open ${location.origin}/?token=… once in this browser, `
       + "with the token from the file tesseld.token on the service's computer.";
}

// What keeps the page from the service, or null; what is shown meanwhile is marked as old.
function showProblem(failure) {
  content.classList.toggle("stale", Boolean(failure));
  if (!failure) {
    banner.hidden = true;
    delete banner.dataset.problem;
    return;
  }
  let problem;
  let text;
  if (!(failure instanceof ApiError)) {
    // A fault of the page itself, not of the service.
    console.error(failure);
    problem = "page";
    text = `The page failed: ${failure.message}`;
  } else {
    problem = failure.unreachable ? "unreachable" : failure.needsLogin ? "login" : "answer";
    text = failure.unreachable ? "Service not reachable. Trying again…"
         : failure.needsLogin ? loginText()
         : `The service refused the page: ${failure.message}`;
  }
  // Said again only when it changes, so that a screen reader does not repeat it every round.
  banner.dataset.problem = problem;
  if (banner.textContent !== text)
    banner.textContent = text;
  banner.hidden = false;
}

async function queueProgram(machine, program) {
  const tile = tiles.get(machine.index);
  showTileError(tile, "");
  try {
    await postJson(machinePath(machine.index, "queue"), { program });
  } catch (failure) {
    showTileError(tile, `${program} was not queued: ${failure.message}`);
  }
  poll();
}

async function cancelProgram(machine, id) {
  const tile = tiles.get(machine.index);
  showTileError(tile, "");
  try {
    await postJson(machinePath(machine.index, "cancel"), { id });
  } catch (failure) {
    showTileError(tile, `Not cancelled: ${failure.message}`);
  }
  poll();
}

const actions = {
  send: (machine) => openPicker(machine, (program) => queueProgram(machine, program)),
  cancel: cancelProgram,
};

function showMachines(machines) {
  const seen = new Set();
  machines.forEach((machine, position) => {
    seen.add(machine.index);
    let tile = tiles.get(machine.index);
    if (tile) {
      updateTile(tile, machine);
    } else {
      tile = makeTile(machine, actions);
      tiles.set(machine.index, tile);
    }
    if (list.children[position] !== tile)
      list.insertBefore(tile, list.children[position] ?? null);
  });
  for (const [index, tile] of tiles) {
    if (!seen.has(index)) {
      tile.remove();
      tiles.delete(index);
    }
  }
  noMachines.hidden = machines.length > 0;
}

// Runs `round` over and over, waiting as long as it returns between two; the function
// returned asks for the next round at once (or right after the one running).
function repeat(round) {
  let running = false;
  let again = false;
  let timer = 0;
  async function next() {
    clearTimeout(timer);
    if (running) {
      again = true;
      return;
    }
    running = true;
    let wait = await round();
    running = false;
    if (again) {
      again = false;
      wait = 0;
    }
    timer = setTimeout(next, wait);
  }
  next();
  return next;
}

// A transfer that starts or ends is in the history at once, not at the next round.
let transfers = "";
function transfersChanged(machines) {
  const now = machines.map((m) => `${m.index}:${m.id}:${m.last?.id ?? 0}`).join(" ");
  const changed = now !== transfers;
  transfers = now;
  return changed;
}

const historySoon = repeat(async () => {
  try {
    await refreshHistory();
  } catch {
    // The machines' round says what is wrong.
  }
  return HISTORY_MS;
});

const poll = repeat(async () => {
  try {
    const { machines } = await getJson("/api/machines");
    showMachines(machines);
    showProblem(null);
    if (transfersChanged(machines))
      historySoon();
    return POLL_MS;
  } catch (failure) {
    showProblem(failure);
    return RETRY_MS;
  }
});
