// How the page words and writes what the service reports.

// The word beside each state's lamp: the colour never stands alone.
const STATE_WORDS = {
  "idle": "Idle",
  "queued": "Queued",
  "sending": "Sending",
  "receiving": "Receiving",
  "xoff": "Held by Xoff",
  "port missing": "Port missing",
  "error": "Error",
};

export function stateWord(state) {
  return STATE_WORDS[state] ?? state;
}

// A state code as a class name: "port missing" -> "port-missing".
export function stateClass(state) {
  return String(state).replace(/[^a-z]+/gi, "-").toLowerCase();
}

const numbers = new Intl.NumberFormat();

export function count(value) {
  return value === null || value === undefined ? "–" : numbers.format(value);
}

// "O1000.nc" of "/cnc/mill/O1000.nc" (or of a Windows path).
export function fileName(path) {
  const pieces = String(path ?? "").split(/[\\/]/);
  return pieces[pieces.length - 1];
}

export function size(bytes) {
  if (bytes < 1024)
    return `${numbers.format(bytes)} B`;
  if (bytes < 1024 * 1024)
    return `${numbers.format(Math.round(bytes / 102.4) / 10)} kB`;
  return `${numbers.format(Math.round(bytes / (1024 * 102.4)) / 10)} MB`;
}

const timeOfDay = new Intl.DateTimeFormat(undefined, { hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23" });
const dayAndTime = new Intl.DateTimeFormat(undefined, {
  day: "numeric", month: "short", hour: "2-digit", minute: "2-digit", hourCycle: "h23",
});

// Today's times by the clock alone, older ones with their day.
export function when(iso, now = new Date()) {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime()))
    return String(iso ?? "");
  return date.toDateString() === now.toDateString() ? timeOfDay.format(date) : dayAndTime.format(date);
}

// How a transfer's outcome reads at a glance: good, stopped on purpose, or gone wrong.
export function outcomeTone(outcome) {
  if (outcome === "complete" || outcome === "saved")
    return "good";
  if (outcome === "cancelled" || outcome === "reset" || outcome === "running" || outcome === "waiting"
      || outcome === "queued")
    return "plain";
  return "bad";
}
