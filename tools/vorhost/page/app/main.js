// The page of vorhost serve: the model, the product tree, the commands, the dialog of the focused
// command and the live transcript, all through the session language of the host behind it.

import * as api from './api.js';
import { Viewport } from './viewport.js';
import { drawGraph } from './graph.js';
import { Transcript } from './transcript.js';

const $ = (id) => document.getElementById(id);
const CORE = { 0: 'Ref', 1: 'Inst', 2: 'RepRef', 3: 'RepInst', 4: 'Conn', 5: 'Port' };

let current = null;        // the last state document
let shown = {};            // what the panels show, to build only what changed
let stateAsked = null;     // a state request in flight
let stateAgain = false;
const viewport = new Viewport($('canvas'));
const transcript = new Transcript($('transcript'));
const latencies = { click: [], hover: [] };
viewport.onFrame = (marks, now) => {
  for (const mark of marks) latencies[mark.kind].push(now - mark.since);
};

function status(text) { $('status-msg').textContent = text; }

// What a pick did, from the records it made: accepted when an agent (or Select) took it.
function pickAnswer(records) {
  if (records.some((r) => r.event === 'path-accepted')) return 'accepted';
  if (records.some((r) => r.note && r.note.includes('not taken'))) return 'refused';
  if (records.some((r) => r.event === 'path-refused')) return 'refused';
  if (records.some((r) => r.error)) return 'refused';
  return 'accepted';
}

let inFlight = 0;
async function runStatement(text) {
  ++inFlight;
  const answer = await api.run(text).finally(() => --inFlight);
  if (!answer.ok) {
    const e = answer.body.error || {};
    $('console-error').textContent = `${e.line ? `line ${e.line}, column ${e.column}: ` : ''}${e.message || answer.status}`;
  } else {
    $('console-error').textContent = '';
  }
  refreshState();
  return answer;
}

async function pick(path, add, since, part) {
  const answer = await runStatement(`pick ${path}${add ? ' add' : ''}`);
  const records = (answer.body && answer.body.records) || [];
  const verdict = answer.ok ? pickAnswer(records) : 'refused';
  if (part) viewport.flash(part, verdict, since);
  flashRow(path, verdict);
  const refusal = records.find((r) => r.event === 'path-refused');
  status(verdict === 'accepted' ? `Picked ${path}` :
    `Refused ${path}${refusal ? ` by ${refusal.detail}` : ''}`);
  return verdict;
}

function flashRow(path, verdict) {
  const row = document.querySelector(`.tree .row[data-path="${CSS.escape(path)}"]`) ||
    document.querySelector(`.tree .row[data-pick="${CSS.escape(path)}"]`);
  if (!row) return;
  row.classList.remove('flash-accepted', 'flash-refused');
  row.classList.add(`flash-${verdict}`);
  setTimeout(() => row.classList.remove(`flash-${verdict}`), 700);
}

// Hover: ask the focused command whether it would take the part; outline it by the answer.
let hovered = null;
let hoverAsk = 0;
let hoverSince;  // when the pointer reached the hovered part, until its outline is shown
async function hover(part, since) {
  if (part === hovered) return;
  hovered = part;
  if (since !== undefined) hoverSince = since;
  const ask = ++hoverAsk;
  if (!part) {
    viewport.setOutline(null, null);
    $('hover-info').style.display = 'none';
    return;
  }
  const answer = await api.preselect(part);
  if (ask !== hoverAsk) return;  // the pointer has moved on
  const verdict = answer.ok && answer.body.accepted ? 'accepted' : 'refused';
  viewport.setOutline(part, verdict, hoverSince);
  hoverSince = undefined;
  const info = $('hover-info');
  info.style.display = 'block';
  info.className = `hover-info ${verdict}`;
  info.textContent = `${part}  ${verdict === 'accepted' ? `✓ ${answer.body.by}` : '✗ not taken'}`;
}

function refreshState() {
  if (stateAsked) { stateAgain = true; return stateAsked; }
  stateAsked = api.state().then((answer) => {
    stateAsked = null;
    if (answer.ok) show(answer.body);
    if (stateAgain) { stateAgain = false; refreshState(); }
  });
  return stateAsked;
}

function show(state) {
  const first = !current;
  const moved = !current || current.version !== state.version;
  current = state;
  $('st-editor').textContent = state.editor || 'none';
  $('st-focus').textContent = state.focus || 'none';
  $('st-default').textContent = state.default || 'none';
  $('st-selection').textContent = state.selection.length;
  $('model-name').textContent = state.models.map((m) => m.file.split('/').pop()).join(', ') || 'no model';
  $('prompt').textContent = promptFor(state);
  // Only what changed is built again: a pick must not wait behind a rebuilt tree.
  const keys = {
    commands: JSON.stringify([state.registered, state.commands, state.focus, state.default]),
    tree: JSON.stringify([state.tree.length, state.tree[0], state.selection]),
    graph: JSON.stringify(state.graph),
  };
  if (keys.commands !== shown.commands) showCommands(state);
  if (keys.tree !== shown.tree) { showTree(state); viewport.setSelection(state.selection); }
  if (keys.graph !== shown.graph) {
    $('graph-command').textContent = state.graph ? state.graph.command : '';
    drawGraph($('graph'), state.graph);
  }
  shown = keys;
  if (first) {
    for (const model of state.models) {
      viewport.load(model.url).then(() => {
        viewport.setSelection(current.selection);  // the selection may predate the model
        window.vorTest.loaded++;
      }, (e) => status(`The model ${model.name} could not be drawn: ${e.message}`));
    }
  }
  // The outline answered for the old state may be stale.
  if (hovered && moved) { const again = hovered; hovered = null; hover(again); }
}

function promptFor(state) {
  if (!state.editor) return 'No editor open: type  editor Design default Select';
  if (!state.focus) return 'No command holds the focus';
  if (state.focus === 'Select') return 'Select: click a part to select it, Ctrl+click to add';
  const g = state.graph;
  const agents = g && g.states.find((s) => s.name === g.current);
  const waiting = agents ? agents.agents.filter((a) => !a.valuated).map((a) => a.id) : [];
  return `${state.focus}: ${waiting.length ? `pick for ${waiting.join(', ')}` : 'running'}  ·  Esc cancels`;
}

function showCommands(state) {
  const list = $('commands');
  list.replaceChildren(...state.registered.map((name) => {
    const li = document.createElement('li');
    if (name === state.focus) li.classList.add('focused');
    if (name === state.default) li.classList.add('default');
    const button = document.createElement('button');
    button.textContent = name;
    button.title = `start ${name}`;
    button.dataset.command = name;
    button.onclick = () => runStatement(`start ${name}`);
    li.append(button);
    return li;
  }));
  const alive = $('alive');
  if (!state.commands.length) {
    const li = document.createElement('li');
    li.className = 'none';
    li.textContent = 'none';
    alive.replaceChildren(li);
    return;
  }
  alive.replaceChildren(...state.commands.map((c) => {
    const li = document.createElement('li');
    if (c.focused) li.classList.add('focused');
    const name = document.createElement('span');
    name.textContent = `${c.name} #${c.id}${c.focused ? '  (focus)' : ''}`;
    const cancel = document.createElement('button');
    cancel.textContent = 'cancel';
    cancel.onclick = () => runStatement(`cancel ${c.name}`);
    li.append(name, cancel);
    return li;
  }));
}

function showTree(state) {
  const tree = $('tree');
  const selected = new Set(state.selection);
  const rows = state.tree.map((row) => {
    const div = document.createElement('div');
    div.className = 'row' + (row.assembly ? ' assembly' : '') +
      (selected.has(row.path) || (row.pick && selected.has(row.pick)) ? ' selected' : '');
    div.dataset.path = row.path;
    if (row.pick) div.dataset.pick = row.pick;
    div.style.paddingLeft = `${6 + row.depth * 14}px`;
    div.title = row.path;
    const icon = document.createElement('span');
    icon.className = 'icon';
    const label = document.createElement('span');
    label.textContent = row.label;
    const badge = document.createElement('span');
    badge.className = 'badge';
    badge.textContent = CORE[row.coreType] || '—';
    div.append(icon, label, badge);
    div.onclick = (e) => {
      if (e.ctrlKey || e.metaKey || e.shiftKey) runStatement(`select add ${row.path}`);
      else pick(row.path, false, undefined, null);
    };
    div.onmouseenter = () => { if (row.pick) viewport.setOutline(row.pick, 'selected'); };
    div.onmouseleave = () => { if (row.pick) viewport.setOutline(null, null); };
    return div;
  });
  tree.replaceChildren(...rows);
}

// The 3D view's input: a click picks (Ctrl/Shift: adds), a drag turns the view.
const canvas = $('canvas');
let down = null;
canvas.addEventListener('pointerdown', (e) => { down = { x: e.clientX, y: e.clientY }; });
canvas.addEventListener('pointerup', (e) => {
  if (!down || Math.hypot(e.clientX - down.x, e.clientY - down.y) > 4) { down = null; return; }
  down = null;
  const part = viewport.partAt(e.clientX, e.clientY);
  if (part) pick(part, e.ctrlKey || e.shiftKey, e.timeStamp, part);
  else status('Nothing under the pointer');
});
canvas.addEventListener('pointermove', (e) => {
  if (e.buttons) return;
  hover(viewport.partAt(e.clientX, e.clientY), e.timeStamp);
});
canvas.addEventListener('pointerleave', () => hover(null));

$('btn-fit').onclick = () => viewport.view('iso');
$('btn-iso').onclick = () => viewport.view('iso');
$('btn-top').onclick = () => viewport.view('top');
$('btn-front').onclick = () => viewport.view('front');
$('btn-cancel').onclick = () => runStatement('cancel');
document.addEventListener('keydown', (e) => {
  if (e.target.tagName === 'INPUT') return;
  if (e.key === 'Escape') runStatement('cancel');
  if (e.key === 'f' || e.key === 'F') viewport.view('iso');
});
$('console').addEventListener('submit', async (e) => {
  e.preventDefault();
  const input = $('statement');
  if (!input.value.trim()) return;
  const answer = await runStatement(input.value);
  if (answer.ok) input.value = '';
});

$('cancel-import').addEventListener('click', () => {
  api.cancelImports();
  status('Cancelling the import…');
});

api.follow((records) => {
  // An import's progress is shown in the status line; it changes nothing the state shows.
  const progress = records.filter((r) => r.progress);
  const rest = records.filter((r) => !r.progress);
  if (progress.length) {
    const p = progress[progress.length - 1].progress;
    // Open CASCADE's parse gives no share: say what goes on rather than a "0%" that stands still.
    status(p.phase === 'reading' ? `Importing ${p.file}: reading the file…`
      : `Importing ${p.file}: ${p.phase} ${Math.round(p.done * 100)}%`);
    $('cancel-import').hidden = false;
  }
  if (!rest.length) return;
  // The import's statement has answered (imported, refused or cancelled): its progress is over.
  if (!$('cancel-import').hidden) {
    $('cancel-import').hidden = true;
    status('Ready');
  }
  transcript.add(rest);
  refreshState();
}, (connection) => {
  const conn = $('status-conn');
  conn.className = `conn ${connection === 'live' ? 'live' : 'lost'}`;
  conn.textContent = connection === 'live' ? 'live' : 'reconnecting';
  if (connection === 'live') status('Ready');
});

// For tests only: where a named part lies on screen, what it shows, and the latencies measured
// from an input to the frame that shows its answer.
window.vorTest = {
  loaded: 0,
  parts: () => [...viewport.parts.keys()],
  screenPointOf: (name) => viewport.screenPointOf(name),
  colourOf: (name) => viewport.colourOf(name),
  outline: () => viewport.outlined,
  latencies,
  transcriptText: () => $('transcript').innerText,
  state: () => current,
  // Nothing in flight: the page has settled after the last input.
  idle: () => !stateAsked && inFlight === 0,
  viewport,
};
refreshState();
