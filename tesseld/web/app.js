"use strict";
async function refresh() {
  const answer = await fetch("/api/machines");
  const { machines } = await answer.json();
  document.getElementById("machines").textContent =
    machines.map((m) => `${m.name}: ${m.state} ${m.program} ${m.progress}%`).join("\n");
}
refresh();
setInterval(refresh, 1000);
