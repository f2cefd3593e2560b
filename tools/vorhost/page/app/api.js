// The page's side of vorhost serve's API: statements in, records out; the state; the live
// transcript. Every request goes to the page's own origin.

// status 0: no answer at all (the server is gone), which is no refusal.
async function json(request) {
  let response;
  try {
    response = await request;
  } catch (e) {
    return { status: 0, ok: false, body: { error: { message: 'vorhost serve does not answer: is it running?' } } };
  }
  const body = await response.json().catch(() => ({ error: { message: response.statusText } }));
  return { status: response.status, ok: response.ok, body };
}

// Runs statements of the session language; resolves to {status, ok, body} where body has the
// records, or the error with its line and column.
export async function run(text) {
  return json(fetch('/api/run', { method: 'POST', body: text,
    headers: { 'Content-Type': 'text/plain; charset=utf-8' } }));
}

// Ends the reads of imports in flight: their statements fail as cancelled.
export async function cancelImports() {
  return json(fetch('/api/import/cancel', { method: 'POST' }));
}

export async function state() {
  return json(fetch('/api/state'));
}

// The product tree in pieces: a window of a row's children (parent -1: the roots), the rows
// whose label holds a text, and the chain of rows from a root down to a path.
export async function treeChildren(model, parent, offset, limit) {
  return json(fetch(`/api/tree/children?model=${encodeURIComponent(model)}&parent=${parent}` +
    `&offset=${offset}&limit=${limit}`));
}

export async function treeSearch(model, text, limit) {
  return json(fetch(`/api/tree/search?model=${encodeURIComponent(model)}&q=${encodeURIComponent(text)}&limit=${limit}`));
}

// A path name goes in the body: names of thousands of characters do not fit an address.
export async function treeReveal(path) {
  return json(fetch('/api/tree/reveal', { method: 'POST', body: path,
    headers: { 'Content-Type': 'text/plain; charset=utf-8' } }));
}

// Would the focused command take this path? Nothing changes on the host.
export async function preselect(path) {
  return json(fetch('/api/preselect', { method: 'POST', body: path,
    headers: { 'Content-Type': 'text/plain; charset=utf-8' } }));
}

// What the focused command would answer for every 3D pick of these models, asked at once; 409
// when no command holds the focus. Nothing changes on the host.
export async function acceptance(models) {
  return json(fetch(`/api/acceptance?models=${models.map(encodeURIComponent).join(',')}`));
}

// Follows the transcript from the first record kept; onRecords gets arrays of records in order.
// Records are handed over in batches, at most one a frame, so that a burst of events costs
// the page one layout, not one per record. onReset is called when the server the page reached
// again is another one (it was started anew): what the page shows is to be fetched again.
export function follow(onRecords, onStatus, onReset) {
  let last = 0;
  let lastId = '';
  let source = null;
  let batch = [];
  const flush = () => { const records = batch; batch = []; onRecords(records); };
  // After a loss the stream starts again from now: what was missed is no longer kept.
  const open = (fromNow) => {
    // The id seen last names the server's run too: a server started anew tells it apart.
    source = new EventSource(fromNow ? '/api/events' : '/api/events?from=' + encodeURIComponent(lastId || String(last)));
    source.onopen = () => onStatus('live');
    source.onmessage = (e) => {
      const record = JSON.parse(e.data);
      if (record.seq <= last && !fromNow) return;
      fromNow = false;
      last = record.seq;
      lastId = e.lastEventId;
      if (!batch.length) requestAnimationFrame(flush);
      batch.push(record);
    };
    // Another server: its whole kept transcript, from its first record.
    source.addEventListener('reset', () => {
      source.close();
      last = 0;
      lastId = '';
      if (onReset) onReset();
      open(false);
    });
    source.addEventListener('lost', () => { source.close(); onStatus('lost'); setTimeout(() => open(true), 500); });
    source.onerror = () => {
      onStatus('retrying');
      // A server that is gone (connection refused) closes the source for good: keep trying,
      // from the last record seen, until it, or a new one, answers.
      if (source.readyState === EventSource.CLOSED) setTimeout(() => open(false), 1000);
    };
  };
  open(false);
}
