// The page of vorhost serve: the model, the product tree, the commands, the dialog of the focused
// command and the live transcript, all through the session language of the host behind it.

import * as api from './api.js';
import { Viewport } from './viewport.js';
import { drawGraph } from './graph.js';
import { Transcript } from './transcript.js';
import { ProductTree, searchRows } from './tree.js';

const $ = (id) => document.getElementById(id);

let current = null;        // the last state document
let shown = {};            // what the panels show, to build only what changed
let stateAsked = null;     // a state request in flight
let stateAgain = false;
const viewport = new Viewport($('canvas'));
const transcript = new Transcript($('transcript'));
const tree = new ProductTree($('tree'), {
  // A row's pick flashes its part in the view too, if it has one.
  pick: (path, add, part) => (add ? runStatement(`select add ${path}`) : pick(path, false, undefined, part, false)),
  hover: (pickPath) => outlineRow(pickPath),
  message: (text) => status(text),
  // A row's eye: its parts hidden or shown in the view, which the host never hears of.
  hide: async (row, hidden) => {
    await viewport.resolveNames([row.path]);
    const count = viewport.setRowHidden(row.path, row.pick, hidden);
    status(count ? `${count.toLocaleString('en')} part${count === 1 ? '' : 's'} of ${row.label} ${hidden ? 'hidden' : 'shown'}`
      : `${row.label} has no geometry to hide`);
    showProperties();
  },
  // A row whose 3D pick the view does not draw: its shape meshed to no triangles.
  drawn: (pickPath) => drawnInView(pickPath),
});

// Whether the view draws a 3D pick: unknown ones are asked for, a batch at a time, and the tree
// drawn again once they are known (drawn until then).
const drawnAsked = new Set();
let drawnBatch = null;
function drawnInView(pickPath) {
  if (viewport.parts.has(pickPath)) return true;
  const model = viewport.models.get(pickPath.slice(0, pickPath.indexOf(':')));
  if (!model || model.uses.names.rangeOf(pickPath) !== undefined) return false;
  if (!drawnAsked.has(pickPath)) {
    drawnAsked.add(pickPath);
    if (!drawnBatch) {
      drawnBatch = [];
      setTimeout(() => {
        const paths = drawnBatch;
        drawnBatch = null;
        viewport.resolveNames(paths).then(() => tree.render());
      }, 0);
    }
    drawnBatch.push(pickPath);
  }
  return true;
}

// Whether the view knows the uses of every path (those of models it does not draw aside).
function namesKnown(paths) {
  for (const model of viewport.models.values())
    for (const p of paths) if (p.startsWith(model.name + ':') && model.uses.names.rangeOf(p) === undefined) return false;
  return true;
}

// The selection shown in the view, once the view knows the uses of its paths.
let selectionShown = 0;
function showSelectionInView(paths) {
  const ask = ++selectionShown;
  const apply = () => {
    if (ask !== selectionShown) return;
    viewport.setSelection(paths);
    showProperties();
  };
  if (namesKnown(paths)) apply(); else viewport.resolveNames(paths).then(apply);
}

// A tree row's hover outlines its part in the view.
let rowOutlined = 0;
async function outlineRow(pickPath) {
  const ask = ++rowOutlined;
  if (pickPath && !namesKnown([pickPath])) await viewport.resolveNames([pickPath]);
  if (ask === rowOutlined) viewport.setOutline(pickPath, pickPath ? 'selected' : null);
}
const loaded = new Map();  // model name -> the url drawn
const latencies = { click: [], hover: [] };
viewport.onFrame = (marks, now) => {
  for (const mark of marks) latencies[mark.kind].push(now - mark.since);
};

function status(text) { $('status-msg').textContent = text; }
const plural = (n, one, many = `${one}s`) => `${n.toLocaleString('en')} ${n === 1 ? one : many}`;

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

async function pick(path, add, since, part, reveal = true) {
  const answer = await runStatement(`pick ${path}${add ? ' add' : ''}`);
  // No answer is no refusal: nothing is coloured, the status line says why.
  if (answer.status === 0 || answer.status === 503) {
    status((answer.body.error || {}).message || 'vorhost serve does not answer');
    return 'unanswered';
  }
  const records = (answer.body && answer.body.records) || [];
  const verdict = answer.ok ? pickAnswer(records) : 'refused';
  // A pick that changed the selection says how large it is now: when that is what the pick
  // makes of the selection shown, it is shown at once, before the state comes.
  const changed = records.filter((r) => r.event === 'selection-changed').pop();
  if (answer.ok && changed && current) {
    const next = add ? [...new Set([...current.selection, path])] : [path];
    if (String(next.length) === changed.detail) {
      current = { ...current, selection: next };
      showSelectionInView(next);
      tree.setSelection(next);
      $('st-selection').textContent = next.length;
      shown.selection = JSON.stringify(next);
    }
  }
  if (part && !namesKnown([part])) await viewport.resolveNames([part]);
  if (part) viewport.flash(part, verdict, since);
  tree.flash(path, verdict);
  if (reveal) tree.reveal(path);
  const refusal = records.find((r) => r.event === 'path-refused');
  const said = (name) => (verdict === 'accepted' ? `Picked ${name}` : `Refused ${name}${refusal ? ` by ${refusal.detail}` : ''}`);
  // A 3D pick is named as the file names it: at once when its row's label is known (as a
  // hover has it), else once it is.
  status(said(part && labelShown.has(part) ? `${labelShown.get(part)} (${path})` : path));
  if (part) labelOf(part).then((label) => {
    if (label && $('status-msg').textContent === said(path)) status(said(`${label} (${path})`));
  });
  return verdict;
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
    showProperties();
    return;
  }
  // The row's label is asked with the answer, not after it: the hover line shows the file's name
  // from the first, never the path name until the label comes.
  const labelAsked = labelOf(part);
  const answer = await api.preselect(part);
  if (ask !== hoverAsk) return;  // the pointer has moved on
  // Only the host's answer (200) or an unknown path (404) says taken or not; no answer, or the
  // server stopping (503), is no refusal.
  if (answer.status !== 200 && answer.status !== 404) {
    viewport.setOutline(null, null);
    hovered = null;  // asked again once the server answers
    const info = $('hover-info');
    info.style.display = 'block';
    info.className = 'hover-info';
    info.textContent = `${part}  (no answer: is vorhost serve running?)`;
    return;
  }
  const verdict = answer.ok && answer.body.accepted ? 'accepted' : 'refused';
  viewport.setOutline(part, verdict, hoverSince);
  hoverSince = undefined;
  showProperties(part);
  const said = verdict === 'accepted' ? `✓ ${answer.body.by}` : '✗ not taken';
  const info = $('hover-info');
  // Nothing of the part the pointer left, while this one's label comes; a part without a row's
  // label (none answered) is named by its path.
  if (!labelShown.has(part)) info.style.display = 'none';
  const label = labelShown.get(part) || await labelAsked;
  if (ask !== hoverAsk) return;
  info.style.display = 'block';
  info.className = `hover-info ${verdict}`;
  info.textContent = `${label || part}  ${said}`;
  info.title = part;
}

// The name the file gives a 3D pick's row, asked once a part (the row's label; the path name
// keeps one '_' for each character other than a letter, a digit, '_', '-' and '.').
const labels = new Map();
const labelShown = new Map();  // the labels answered, to show at once
function labelOf(pickPath) {
  if (!labels.has(pickPath)) {
    labels.set(pickPath, api.treeReveal(pickPath).then((answer) => {
      const chain = answer.ok ? answer.body.chain : null;
      if (!chain || !chain.length) { labels.delete(pickPath); return null; }
      const label = chain[chain.length - 1].label;
      labelShown.set(pickPath, label);
      return label;
    }));
  }
  return labels.get(pickPath);
}

// The properties of the hovered part, else of the one selected part: what the view knows of it
// and the name the file gives it.
let propertiesOf = null;
async function showProperties(hoveredPart) {
  const selected = current ? current.selection.filter((p) => viewport.parts.has(p)) : [];
  const name = hoveredPart || (hovered && viewport.parts.has(hovered) ? hovered : null) ||
    (selected.length === 1 ? selected[0] : null);
  propertiesOf = name;
  const list = $('properties');
  const p = name ? viewport.properties(name) : null;
  if (!p) {
    list.replaceChildren(Object.assign(document.createElement('div'), { className: 'none',
      textContent: 'Hover a part, or select one, to see its properties' }));
    return;
  }
  const mm = (v) => `${v.map((x) => x.toLocaleString('en', { maximumFractionDigits: 3 })).join(' × ')} mm`;
  const rows = [
    ['Name', '…'], ['Path', p.name], ['Model', p.model], ['Product', p.product],
    ['Uses of its product', p.uses.toLocaleString('en')], ['Size', mm(p.size)],
    ['Box', `${p.min.join(', ')} → ${p.max.join(', ')}`], ['Colour', p.colour],
    ['Triangles', p.triangles.toLocaleString('en')],
    ['Shown', p.hidden ? 'hidden in the view' : 'yes'],
  ];
  list.replaceChildren(...rows.flatMap(([key, value]) => {
    const dt = document.createElement('dt');
    dt.textContent = key;
    const dd = document.createElement('dd');
    dd.textContent = value;
    dd.dataset.key = key.toLowerCase();
    if (key === 'Colour') dd.style.setProperty('--swatch', value);
    return [dt, dd];
  }));
  const label = await labelOf(name);
  if (propertiesOf === name) list.querySelector('dd[data-key=name]').textContent = label || p.name;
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

// A session with no model (none named on the command line, or its read cancelled) says in the
// view how one comes in, rather than leaving an empty frame.
function showEmptyView(state) {
  const hint = $('empty-view');
  const empty = !state.starting && state.models.length === 0;
  hint.hidden = !empty;
  if (!empty) return;
  hint.replaceChildren();
  const line = (...parts) => {
    const p = document.createElement('div');
    for (const part of parts) {
      if (typeof part === 'string') p.append(part);
      else { const c = document.createElement('code'); c.textContent = part.code; p.append(c); }
    }
    hint.append(p);
  };
  line('No model in this session.');
  if (state.allowLoad) line('Type ', { code: 'import /path/to/product.step' }, ' in the statement box under the transcript.');
  else line('Start ', { code: 'vorhost serve product.step' }, ' to open one, or ', { code: 'vorhost serve --allow-load' }, ' to import one from the statement box.');
}

function show(state) {
  const moved = !current || current.version !== state.version;
  current = state;
  $('st-editor').textContent = state.editor || 'none';
  $('st-focus').textContent = state.focus || 'none';
  $('st-default').textContent = state.default || 'none';
  $('st-selection').textContent = state.selection.length;
  // Several models: how many first, so that it reads however far their names are cut.
  const labels = state.models.map((m) => m.label || m.file.split('/').pop());
  $('model-name').textContent = labels.length > 1 ? `${labels.length} models: ${labels.join(' · ')}` : labels[0] || 'no model';
  $('model-name').title = state.models.map((m) => m.file).join('\n');
  $('prompt').textContent = promptFor(state);
  showEmptyView(state);
  // The models named on vorhost serve's command line, while they are read: the session (its
  // editor, its statements) starts once they are in.
  if (state.starting) status(`Importing ${state.starting.importing.map((f) => f.split('/').pop()).join(', ')}: the session starts once it is read…`);
  // Only what changed is built again: a pick must not wait behind a rebuilt tree.
  const keys = {
    commands: JSON.stringify([state.registered, state.commands, state.focus, state.default]),
    models: JSON.stringify(state.models),
    selection: JSON.stringify(state.selection),
    graph: JSON.stringify(state.graph),
  };
  if (keys.commands !== shown.commands) showCommands(state);
  if (keys.models !== shown.models) showModels(state);
  tree.setPaths(state.paths || []);
  if (keys.selection !== shown.selection) {
    showSelectionInView(state.selection);
    tree.setSelection(state.selection);
    showProperties();
  }
  if (keys.graph !== shown.graph) {
    $('graph-command').textContent = state.graph ? state.graph.command : '';
    drawGraph($('graph'), state.graph);
  }
  shown = keys;
  // So may the acceptance view: asked again, or ended with the command.
  if (acceptanceFor && moved) {
    if (state.focus) showAcceptance();
    else endAcceptance('No command holds the focus: the acceptance view is off');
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

// The models the host has: each drawn once per import (its url changes with a new one), with a
// box to show or hide it, so that several models are never on top of each other unawares.
const drawnSaid = new Map();  // model name -> what the status line says of its drawing
function showModels(state) {
  tree.setModels(state.models);
  const names = new Set(state.models.map((m) => m.name));
  for (const name of loaded.keys()) {
    if (!names.has(name)) { viewport.unload(name); loaded.delete(name); }
  }
  for (const model of state.models) {
    if (loaded.get(model.name) === model.url) continue;
    loaded.set(model.name, model.url);
    status(`Loading the geometry of ${model.label || model.name}…`);
    viewport.load(model.name, model.url).then((parts) => {
      showSelectionInView(current.selection);  // the selection may predate the model
      window.vorTest.loaded++;
      // A pick whose shape meshed to no triangles (a degenerate face) has nothing to draw.
      const missing = (model.picks || 0) - parts;
      drawnSaid.set(model.name, `${model.label || model.name}: ${plural(parts, 'part')} drawn` + (missing > 0
        ? ` of ${plural(model.picks, '3D pick')}: ${missing.toLocaleString('en')} ha${missing === 1 ? 's' : 've'} no geometry (${missing === 1 ? 'its shape meshes' : 'their shapes mesh'} to no triangles)` : ''));
      // Every model drawn is named, not the last one only.
      for (const name of drawnSaid.keys()) if (!names.has(name)) drawnSaid.delete(name);
      status([...drawnSaid.values()].join(' · '));
      tree.render();
    }, (e) => status(`The model ${model.label || model.name} could not be drawn: ${e.message}`));
  }
  $('models-section').hidden = state.models.length < 2;
  $('models').replaceChildren(...state.models.map((model) => {
    const li = document.createElement('li');
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = !viewport.models.has(model.name) || viewport.models.get(model.name).visible;
    box.dataset.model = model.name;
    box.onchange = () => viewport.setModelVisible(model.name, box.checked);
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = model.label || model.name;
    name.title = `${model.name}
${model.file}`;
    const count = document.createElement('span');
    count.className = 'count';
    count.textContent = plural(model.picks || 0, 'part');
    label.append(box, name, count);
    const frame = document.createElement('button');
    frame.className = 'frame';
    frame.textContent = 'Fit';
    frame.title = `Frame ${model.label || model.name} alone in the view`;
    frame.dataset.fitModel = model.name;
    frame.onclick = () => { if (!viewport.fitModel(model.name)) status(`${model.label || model.name} shows no parts to frame`); };
    li.append(label, frame);
    return li;
  }));
}

// The search box: rows found by name, shown in place of the tree while it holds text.
let searchAsk = 0;
let searchTimer = null;
async function search(text) {
  const ask = ++searchAsk;
  const results = $('search-results');
  if (!text.trim()) { results.hidden = true; $('tree').hidden = false; return; }
  const models = current ? current.models : [];
  const found = await searchRows(models, text.trim(), 200);
  if (ask !== searchAsk) return;
  results.hidden = false;
  $('tree').hidden = true;
  const summary = document.createElement('div');
  summary.className = 'summary';
  summary.textContent = found.error ? found.error
    : found.total === 0 ? `No row is named like “${text.trim()}”`
    : found.total > found.rows.length ? `${found.total.toLocaleString('en')} rows match; the first ${found.rows.length} are shown`
    : `${found.total} row${found.total === 1 ? '' : 's'} match`;
  results.replaceChildren(summary, ...found.rows.map((row) => {
    const div = document.createElement('div');
    div.className = 'hit';
    div.dataset.path = row.path;
    div.title = row.path;
    const label = document.createElement('span');
    label.className = 'label';
    label.textContent = row.label;
    const where = document.createElement('span');
    where.className = 'where';
    where.textContent = row.path;
    div.append(label, where);
    div.onclick = async (e) => {
      if (e.ctrlKey || e.metaKey || e.shiftKey) { runStatement(`select add ${row.path}`); return; }
      $('tree-search').value = '';
      search('');
      await tree.reveal(row.path);
      pick(row.path, false, undefined, row.pick, false);
    };
    div.onmouseenter = () => { if (row.pick) outlineRow(row.pick); };
    div.onmouseleave = () => outlineRow(null);
    return div;
  }));
}
$('tree-search').addEventListener('input', (e) => {
  clearTimeout(searchTimer);
  searchTimer = setTimeout(() => search(e.target.value), 150);
});
$('tree-search').addEventListener('keydown', (e) => {
  if (e.key === 'Escape') { e.target.value = ''; search(''); e.stopPropagation(); }
});

// The 3D view's input: a click picks (Ctrl/Shift: adds), a drag turns the view.
const canvas = $('canvas');
let down = null;
canvas.addEventListener('pointerdown', (e) => { down = { x: e.clientX, y: e.clientY }; });
canvas.addEventListener('pointerup', async (e) => {
  if (!down || Math.hypot(e.clientX - down.x, e.clientY - down.y) > 4) { down = null; return; }
  down = null;
  if (viewport.measure) {
    const hit = viewport.hitAt(e.clientX, e.clientY);
    if (!hit) { status('Measure: click on a part'); return; }
    showMeasure(viewport.addMeasurePoint(hit.point));
    return;
  }
  const part = await viewport.partNameAt(e.clientX, e.clientY);
  if (part) pick(part, e.ctrlKey || e.shiftKey, e.timeStamp, part);
  else status('Nothing under the pointer');
});
canvas.addEventListener('pointermove', (e) => {
  if (e.buttons) return;
  const move = ++moves;
  const hit = viewport.hitAt(e.clientX, e.clientY);
  const name = hit ? hit.model.uses.names.nameOf(hit.use) : null;
  if (name !== undefined) { hover(name, e.timeStamp); return; }
  // A part whose name is not here yet: asked for, unless the pointer moved on meanwhile.
  hit.model.uses.names.name(hit.use).then((asked) => { if (move === moves) hover(asked, e.timeStamp); });
});
let moves = 0;
canvas.addEventListener('pointerleave', () => { ++moves; hover(null); });

// What the view shows; the host's objects stay as they are.
const noGeometry = () => current && current.selection.length > 0 && viewport.selectedUses().length === 0;
// Whether selected parts are drawn but hidden: in a model unticked under Models, or hidden in the view.
const selectionHidden = () => [...viewport.models.values()].some((m) => m.flags.some((f) => (f & 1) && (!m.visible || (f & 2))));
const nothingTo = (what) => status(selectionHidden()
  ? `The selected parts are hidden (their model unticked under Models, or hidden in the view): nothing to ${what}`
  : `The selection has no geometry in the view: nothing to ${what}`);
const viewActions = {
  fit: () => {
    if (noGeometry()) { nothingTo('frame'); return; }
    viewport.fitSelection();
  },
  hide: () => {
    if (noGeometry()) { nothingTo('hide'); return; }
    const hidden = viewport.hideSelected();
    if (!viewport.outlined) hover(null);
    status(hidden ? `${plural(hidden, 'part')} hidden · Shift+H shows all` : 'Select parts to hide them');
  },
  isolate: () => {
    if (!viewport.isolateSelected()) { if (noGeometry()) nothingTo('isolate'); else status('Select parts to isolate them'); return; }
    // What is left is framed, as Fit frames it: not left as a speck where the model was.
    viewport.fitSelection();
    if (!viewport.outlined) hover(null);
    status('Only the selected parts are shown · Shift+H shows all');
  },
  showAll: () => { viewport.showAll(); tree.showAll(); status('Every part is shown'); },
  ortho: () => {
    viewport.setOrthographic(!viewport.camera.isOrthographicCamera);
    const ortho = viewport.camera.isOrthographicCamera;
    $('btn-ortho').setAttribute('aria-pressed', ortho);
    $('btn-ortho').firstChild.textContent = ortho ? 'Ortho ' : 'Persp ';
    status(ortho ? 'Orthographic: sizes read alike at every depth · O for perspective' : 'Perspective · O for orthographic');
  },
  measure: () => {
    viewport.setMeasuring(!viewport.measure);
    $('btn-measure').setAttribute('aria-pressed', !!viewport.measure);
    showMeasure(viewport.measured());
  },
  section: () => {
    // Off, then across X, Y and Z in turn.
    const order = [null, 'x', 'y', 'z'];
    const now = viewport.section ? viewport.section.axis : null;
    const axis = order[(order.indexOf(now) + 1) % order.length];
    setSection(axis);
  },
  screenshot: async () => {
    const blob = await viewport.screenshot();
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = 'view.png';
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    status('The view saved as view.png');
  },
  help: () => { $('help').hidden = !$('help').hidden; },
  // A while the first answer is still on its way ends the view too: the answer is then dropped.
  acceptance: () => (acceptanceFor || acceptanceAsking ? endAcceptance('Acceptance view off') : showAcceptance()),
  xray: () => {
    viewport.setXray(!viewport.xray);
    $('btn-xray').setAttribute('aria-pressed', viewport.xray);
    status(viewport.xray ? 'X-ray: the selected and hovered parts stand out · X ends it' : 'X-ray off');
  },
};

// The acceptance view: every drawn part coloured by what the focused command would answer,
// asked of the host at once. It shows, never picks: the host's state stays as it is. It is asked
// again when the state moves (the command took a pick, another took the focus) and ends when no
// command holds the focus.
let acceptanceFor = null;  // the focus it was asked for, while on
let acceptanceAsk = 0;
let acceptanceAsking = false;  // asked for by A, its first answer not come yet
async function showAcceptance(since = performance.now()) {
  const ask = ++acceptanceAsk;
  const models = [...viewport.models.keys()];
  if (!models.length) { status('No model is drawn: nothing to colour'); return; }
  if (!acceptanceFor) {
    acceptanceAsking = true;
    $('btn-acceptance').setAttribute('aria-pressed', true);
  }
  const answer = await api.acceptance(models);
  if (ask !== acceptanceAsk) return;  // ended, or asked again, meanwhile
  acceptanceAsking = false;
  if (!answer.ok) {
    endAcceptance(answer.status === 409 ? 'No command waits for a pick: the acceptance view is off'
      : `The acceptance view is off: ${(answer.body.error || {}).message || 'vorhost serve does not answer'}`);
    return;
  }
  acceptanceFor = answer.body.command;
  viewport.setAcceptance(answer.body.models);
  const shown = { ms: performance.now() - since, frameMs: null, command: acceptanceFor, version: answer.body.version };
  window.vorTest.acceptance = shown;
  requestAnimationFrame(() => { shown.frameMs = performance.now() - since; });
  $('btn-acceptance').setAttribute('aria-pressed', true);
  const picks = answer.body.models.reduce((n, m) => n + m.picks, 0);
  const taken = answer.body.models.reduce((n, m) => n + m.taken, 0);
  status(`${acceptanceFor} would ${taken === picks ? `take all ${plural(picks, 'part')} (green)`
    : taken === 0 ? `refuse all ${plural(picks, 'part')} (red)`
      : `take ${taken.toLocaleString('en')} of ${plural(picks, 'part')} (green), refuse the rest (red)`} · A ends it`);
}
function endAcceptance(message) {
  ++acceptanceAsk;
  acceptanceAsking = false;
  acceptanceFor = null;
  viewport.setAcceptance(null);
  window.vorTest.acceptance = null;
  $('btn-acceptance').setAttribute('aria-pressed', false);
  status(message);
}

function setSection(axis) {
  const slider = $('section-at');
  const section = viewport.setSection(axis, Number(slider.value) / 1000);
  $('btn-section').setAttribute('aria-pressed', !!section);
  $('btn-section').firstChild.textContent = section ? `Section ${section.axis.toUpperCase()} ` : 'Section ';
  slider.hidden = !section;
  status(section ? `Section across ${section.axis.toUpperCase()} at ${(section.at * 1000).toLocaleString('en', { maximumFractionDigits: 2 })} mm: drag the slider to move it · S for the next axis` : 'Section off');
}

function showMeasure(m) {
  if (!m) { status('Measure off'); return; }
  if (m.distance === null) { status(`Measure: ${m.points.length ? 'click a second point' : 'click a first point on a part'} · M ends it`); return; }
  const f = (v) => v.toLocaleString('en', { maximumFractionDigits: 3 });
  status(`Distance ${f(m.distance)} mm (ΔX ${f(m.delta[0])}, ΔY ${f(m.delta[1])}, ΔZ ${f(m.delta[2])}) · click again to measure anew`);
}
$('btn-fit').onclick = viewActions.fit;
const VIEW_KEYS = { 0: 'iso', 1: 'front', 2: 'back', 3: 'left', 4: 'right', 5: 'top', 6: 'bottom' };
for (const direction of Object.values(VIEW_KEYS)) $(`btn-${direction}`).onclick = () => viewport.view(direction);
$('btn-ortho').onclick = viewActions.ortho;
$('btn-measure').onclick = viewActions.measure;
$('btn-section').onclick = viewActions.section;
$('section-at').addEventListener('input', () => setSection(viewport.section ? viewport.section.axis : null));
$('btn-screenshot').onclick = viewActions.screenshot;
$('btn-help').onclick = viewActions.help;
$('help').addEventListener('click', () => { $('help').hidden = true; });
$('btn-hide').onclick = viewActions.hide;
$('btn-isolate').onclick = viewActions.isolate;
$('btn-show').onclick = viewActions.showAll;
$('btn-xray').onclick = viewActions.xray;
$('btn-acceptance').onclick = viewActions.acceptance;
// The session's downloads are asked for first and saved once answered: a refusal (no folder
// tests/ where vorhost serve runs, say) is the server's message in the status line, where a
// plain link would have the browser drop the download without a word.
for (const id of ['btn-download', 'btn-download-checkout', 'btn-download-tests']) {
  const link = $(id);
  link.addEventListener('click', async (e) => {
    e.preventDefault();
    const what = link.textContent.trim();
    let response = null;
    try { response = await fetch(link.href); } catch { /* no answer */ }
    if (!response || !response.ok) {
      const body = response ? await response.json().catch(() => ({})) : {};
      status(`${what}: nothing downloaded: ${(body.error || {}).message || (response ? response.statusText : 'vorhost serve does not answer')}`);
      return;
    }
    const save = document.createElement('a');
    save.href = URL.createObjectURL(await response.blob());
    save.download = link.getAttribute('download');
    document.body.append(save);
    save.click();
    save.remove();
    setTimeout(() => URL.revokeObjectURL(save.href), 60000);
    status(`${what}: saved as ${save.download}`);
  });
}
$('btn-cancel').onclick = () => runStatement('cancel');
document.addEventListener('keydown', (e) => {
  // Keys typed into a text field are the field's; a ticked box or a slider keeps none.
  const typing = e.target.tagName === 'INPUT' && !['checkbox', 'range'].includes(e.target.type);
  if (typing || e.ctrlKey || e.metaKey || e.altKey) return;
  if (e.key === 'Escape' && !$('help').hidden) $('help').hidden = true;
  else if (e.key === 'Escape' && viewport.measure) viewActions.measure();
  else if (e.key === 'Escape') runStatement('cancel');
  else if (e.key === '?') viewActions.help();
  else if (VIEW_KEYS[e.key]) viewport.view(VIEW_KEYS[e.key]);
  else if (e.key === 'o' || e.key === 'O') viewActions.ortho();
  else if (e.key === 'm' || e.key === 'M') viewActions.measure();
  else if (e.key === 's' || e.key === 'S') viewActions.section();
  else if (e.key === 'p' || e.key === 'P') viewActions.screenshot();
  else if (e.key === 'f' || e.key === 'F') viewActions.fit();
  else if (e.key === 'H') viewActions.showAll();
  else if (e.key === 'h') viewActions.hide();
  else if (e.key === 'i' || e.key === 'I') viewActions.isolate();
  else if (e.key === 'x' || e.key === 'X') viewActions.xray();
  else if (e.key === 'a' || e.key === 'A') viewActions.acceptance();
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
  else if (connection === 'retrying') status('vorhost serve does not answer: reconnecting…');
  else status('The transcript fell behind: it goes on from now, the records between are not shown');
}, () => {
  // Another server on the same port: what this page showed was the old one's.
  transcript.clear();
  transcript.add([{ note: 'vorhost serve was started anew: this is its session' }]);
  $('console-error').textContent = '';
  hover(null);
  status('vorhost serve was started anew: showing its session');
  refreshState();
});

// For tests only: where a named part lies on screen, what it shows, and the latencies measured
// from an input to the frame that shows its answer.
window.vorTest = {
  loaded: 0,
  acceptance: null,  // the acceptance view shown: the time it took from its key, its command
  parts: () => [...viewport.parts.keys()],
  partAt: (x, y) => viewport.partAt(x, y),
  // The same, asked of the server when the page does not know the name yet (a promise).
  partNameAt: (x, y) => viewport.partNameAt(x, y),
  // Asks for the uses of path names a model's names did not bring (see names.js).
  resolve: (paths) => viewport.resolveNames(paths),
  stats: () => ({ ...viewport.stats(), treeNodes: tree.domNodes() }),
  tree,
  screenPointOf: (name) => viewport.screenPointOf(name),
  colourOf: (name) => viewport.colourOf(name),
  baseColourOf: (name) => viewport.baseColourOf(name),
  outline: () => viewport.outlined,
  latencies,
  transcriptText: () => $('transcript').innerText,
  state: () => current,
  // Nothing in flight: the page has settled after the last input.
  idle: () => !stateAsked && inFlight === 0,
  properties: (name) => viewport.properties(name),
  // The pixels the model covers on screen, drawn whole, and the colour at points of the canvas.
  coveredPixels: () => viewport.readScreen().covered,
  pixelsAt: (points) => { const screen = viewport.readScreen(); return points.map(([x, y]) => screen.at(x, y)); },
  // Where each point of a grid over the canvas hits a part, and whether a pixel is drawn there.
  hitsAndPixels: (columns, rows) => {
    const screen = viewport.readScreen();
    const rect = viewport.canvas.getBoundingClientRect();
    const out = [];
    for (let i = 0; i < columns; ++i) for (let j = 0; j < rows; ++j) {
      const x = rect.left + (i + 0.5) / columns * rect.width, y = rect.top + (j + 0.5) / rows * rect.height;
      out.push({ x, y, part: viewport.partAt(x, y), drawn: screen.at(x, y)[3] > 0 });
    }
    return out;
  },
  viewport,
};
refreshState();
