// The service's JSON API (docs/service-api.md), asked from the page's own address.

// A request the service does not answer in this time counts as not reachable, so that a
// hung connection cannot freeze the page on old numbers.
const ANSWER_MS = 4000;

export class ApiError extends Error {
  // status 0: no answer at all.
  constructor(status, message) {
    super(message);
    this.status = status;
  }

  get unreachable() { return this.status === 0; }
  get needsLogin() { return this.status === 401; }
}

async function ask(path, options = {}) {
  const stop = new AbortController();
  const timer = setTimeout(() => stop.abort(), ANSWER_MS);
  let answer;
  let text;
  try {
    answer = await fetch(path, { ...options, signal: stop.signal, cache: "no-store" });
    text = await answer.text();
  } catch {
    throw new ApiError(0, "Service not reachable");
  } finally {
    clearTimeout(timer);
  }
  let body = null;
  try {
    body = JSON.parse(text);
  } catch {
    // An answer that is not JSON is judged by its status alone.
  }
  if (!answer.ok)
    throw new ApiError(answer.status, body?.error ?? `${answer.status} ${answer.statusText}`);
  if (body === null || typeof body !== "object")
    throw new ApiError(answer.status, "The service's answer is not JSON");
  return body;
}

export function getJson(path) {
  return ask(path);
}

// Changes go as JSON: the service refuses anything else.
export function postJson(path, object) {
  return ask(path, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(object),
  });
}

export const machinePath = (index, what = "") =>
  `/api/machines/${encodeURIComponent(index)}${what ? "/" + what : ""}`;
