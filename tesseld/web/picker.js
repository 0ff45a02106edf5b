// The list of a machine's programs to send one from.

import { getJson, machinePath } from "./api.js";
import { size, when } from "./format.js";

const dialog = document.getElementById("picker");
const title = document.getElementById("picker-title");
const list = document.getElementById("picker-programs");
const note = document.getElementById("picker-note");
const filter = document.getElementById("picker-filter");

const LONG_LIST = 12;

let opened = 0;   // counts the openings, so that a late answer for an earlier one is dropped
let chosen = null;

filter.addEventListener("input", () => showMatching());

list.addEventListener("click", (event) => {
  const button = event.target.closest("button[data-program]");
  if (!button || !chosen)
    return;
  const choose = chosen;
  chosen = null;
  dialog.close();
  choose(button.dataset.program);
});

dialog.addEventListener("close", () => { chosen = null; });

function showMatching() {
  const text = filter.value.trim().toLowerCase();
  let shown = 0;
  for (const item of list.children) {
    const match = item.dataset.name.toLowerCase().includes(text);
    item.hidden = !match;
    shown += match ? 1 : 0;
  }
  if (list.children.length > 0)
    note.textContent = shown === 0 ? "No program matches." : "";
}

function programItem(program) {
  const item = document.createElement("li");
  item.dataset.name = program.name;
  const button = document.createElement("button");
  button.type = "button";
  button.dataset.program = program.name;
  const name = document.createElement("span");
  name.className = "program-file";
  name.textContent = program.name;
  const about = document.createElement("span");
  about.className = "program-about";
  about.textContent = `${size(program.size)} · ${when(program.modified)}`;
  button.append(name, about);
  item.append(button);
  return item;
}

// Opens the list for `machine`; `choose(name)` is called with the program picked.
export async function openPicker(machine, choose) {
  const mine = ++opened;
  chosen = choose;
  title.textContent = `Send a program to ${machine.name}`;
  dialog.dataset.machine = String(machine.index);
  filter.value = "";
  list.replaceChildren();
  note.textContent = "Loading programs…";
  if (!dialog.open)
    dialog.showModal();
  let programs;
  try {
    ({ programs } = await getJson(machinePath(machine.index, "programs")));
  } catch (failure) {
    if (mine === opened)
      note.textContent = `The programs cannot be listed: ${failure.message}`;
    return;
  }
  if (mine !== opened)
    return;
  list.replaceChildren(...programs.map(programItem));
  note.textContent = programs.length === 0 ? "This machine's folder holds no programs." : "";
  showMatching();
  // A long list is searched; a short one is touched (a phone's keyboard would hide it).
  if (programs.length > LONG_LIST)
    filter.focus();
}
