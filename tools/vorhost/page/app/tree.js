// The product tree as a virtual list: only the rows in view are in the document, and the server
// gives rows in pieces (the children of a row, a window at a time; a search; the chain down to
// a path), so that a tree of 10^6 rows costs the page what a tree of 100 does.

import * as api from './api.js';

const ROW = 22;        // px, every row the same height: a row's place is its index times this
const WINDOW = 200;    // rows asked for at a time
const OVERSCAN = 10;
const SMALL = 300;     // a model of at most this many rows opens fully
const CORE = { 0: 'Ref', 1: 'Inst', 2: 'RepRef', 3: 'RepInst', 4: 'Conn', 5: 'Port' };

const key = (model, id) => `${model}#${id}`;

export class ProductTree {
  // handlers: {pick(path, add, pickPath), hover(pickPath|null), message(text)}
  constructor(element, handlers) {
    this.element = element;
    this.handlers = handlers;
    this.lines = [];              // what the list shows, in order: {model, parent, index, depth}
    this.children = new Map();    // key(model, parent) -> {total, rows: [], asked: window -> promise}
    this.expanded = new Set();    // key(model, id)
    this.models = [];             // [{name, label, rows}]
    this.paths = [];              // the paths the session declares, shown first
    this.selected = new Set();
    this.highlight = null;        // the revealed row's path
    this.hiddenRows = new Set();  // rows whose parts the view hides (their eye closed)
    this.pool = [];
    this.element.classList.add('virtual');
    this.spacer = document.createElement('div');
    this.spacer.className = 'spacer';
    this.element.replaceChildren(this.spacer);
    this.element.addEventListener('scroll', () => this.render());
    new ResizeObserver(() => this.render()).observe(this.element);
  }

  // The models whose trees are shown, from the state; a model imported anew starts over.
  setModels(models) {
    const same = models.length === this.models.length &&
      models.every((m, i) => m.name === this.models[i].name && m.url === this.models[i].url);
    if (same) return;
    this.models = models.map((m) => ({ name: m.name, label: m.label, rows: m.rows, url: m.url }));
    this.children.clear();
    this.expanded.clear();
    this.lines = this.paths.map((row) => ({ fixed: row, depth: 0 }));
    for (const model of this.models) this.lines.push(...this.entriesOf(model.name, -1, 0));
    this.render();
  }

  // The session's own declared paths ({path, coreType}), rows of their own above the models'.
  setPaths(paths) {
    const same = paths.length === this.paths.length && paths.every((p, i) => p.path === this.paths[i].path);
    if (same) return;
    const before = this.paths.length;
    this.paths = paths.map((p) => ({ path: p.path, label: p.path, coreType: p.coreType, depth: 0, children: 0, assembly: false, pick: null }));
    this.lines = this.paths.map((row) => ({ fixed: row, depth: 0 })).concat(this.lines.slice(before));
    this.render();
  }

  setSelection(paths) {
    this.selected = new Set(paths);
    this.render();
  }

  // Placeholder lines for the children of a row (parent -1: a model's roots), to be filled as
  // they scroll into view.
  entriesOf(model, parent, depth) {
    const known = this.children.get(key(model, parent));
    if (!known || known.total < 0) {
      // Not known yet: one line stands for them until the first window comes.
      if (!known) this.fetch(model, parent, 0);
      return [{ model, parent, index: 0, depth, loading: true }];
    }
    const out = new Array(known.total);
    for (let i = 0; i < known.total; ++i) out[i] = { model, parent, index: i, depth };
    return out;
  }

  // Asks for the window of a row's children that holds offset; resolves once it is in.
  fetch(model, parent, offset) {
    const k = key(model, parent);
    let known = this.children.get(k);
    const window = Math.floor(offset / WINDOW) * WINDOW;
    if (known && known.asked.has(window)) return known.asked.get(window);
    if (!known) { known = { total: -1, rows: [], asked: new Map() }; this.children.set(k, known); }
    const asked = this.take(model, parent, window, known);
    known.asked.set(window, asked);
    return asked;
  }

  async take(model, parent, window, known) {
    const k = key(model, parent);
    const answer = await api.treeChildren(model, parent, window, WINDOW);
    if (this.children.get(k) !== known) return;  // the model changed meanwhile
    if (!answer.ok) {
      // Said where the rows would be, and in the status line: a tree is never left out silently.
      known.error = `The product tree of ${model}: ${(answer.body.error || {}).message || answer.status}`;
      this.handlers.message(known.error);
      this.render();
      return;
    }
    answer.body.rows.forEach((row, i) => { known.rows[window + i] = row; });
    if (known.total < 0) {
      known.total = answer.body.total;
      // The line that stood for the children becomes one line per child.
      const at = this.lines.findIndex((l) => l.loading && l.model === model && l.parent === parent);
      if (at >= 0) {
        const depth = this.lines[at].depth;
        this.lines = this.lines.slice(0, at).concat(this.entriesOf(model, parent, depth), this.lines.slice(at + 1));
      }
    }
    const small = (this.models.find((m) => m.name === model) || {}).rows <= SMALL;
    if (small) for (const row of answer.body.rows) if (row.children && !this.expanded.has(key(model, row.id))) this.toggle(model, row);
    this.render();
  }

  row(line) {
    if (line.fixed) return line.fixed;
    const known = this.children.get(key(line.model, line.parent));
    return known ? known.rows[line.index] : undefined;
  }

  // Opens or closes a row: its children come in as lines below it, or go.
  toggle(model, row) {
    const at = this.lines.findIndex((l) => l.model === model && !l.loading && !l.fixed && (this.row(l) || {}).id === row.id);
    if (at < 0) return;
    const k = key(model, row.id);
    const depth = this.lines[at].depth;
    if (this.expanded.has(k)) {
      this.expanded.delete(k);
      let end = at + 1;
      while (end < this.lines.length && this.lines[end].depth > depth) ++end;
      // What was open below stays remembered as closed: it opens afresh next time.
      for (let i = at + 1; i < end; ++i) { const r = this.row(this.lines[i]); if (r) this.expanded.delete(key(model, r.id)); }
      this.lines.splice(at + 1, end - at - 1);
    } else {
      this.expanded.add(k);
      this.lines = this.lines.slice(0, at + 1).concat(this.entriesOf(model, row.id, depth + 1), this.lines.slice(at + 1));
    }
    this.render();
  }

  // Opens the rows down to path (a row's or a 3D pick's), then scrolls its row into view.
  async reveal(path) {
    const answer = await api.treeReveal(path);
    if (!answer.ok) return false;
    const { model, chain } = answer.body;
    let parent = -1;
    for (let i = 0; i < chain.length; ++i) {
      const row = chain[i];
      let known = this.children.get(key(model, parent));
      if (!known || known.total < 0) {
        await this.fetch(model, parent, row.index);
        known = this.children.get(key(model, parent));
        if (!known || known.total < 0) return false;
      }
      known.rows[row.index] = row;
      if (i < chain.length - 1 && !this.expanded.has(key(model, row.id))) this.toggle(model, row);
      parent = row.id;
    }
    const target = chain[chain.length - 1];
    const line = this.lines.findIndex((l) => l.model === model && !l.loading && !l.fixed && (this.row(l) || {}).id === target.id);
    if (line < 0) return false;
    this.highlight = target.path;
    // The list's height first: a scroll beyond the old height would stop short.
    this.spacer.style.height = `${this.lines.length * ROW}px`;
    const top = line * ROW, view = this.element.clientHeight;
    if (top < this.element.scrollTop || top + ROW > this.element.scrollTop + view)
      this.element.scrollTop = Math.max(0, top - view / 2);
    this.render();
    return true;
  }

  // Draws the lines in view into a pool of row elements, asking for rows not yet known.
  render() {
    if (this.rendering) return;
    this.rendering = true;
    requestAnimationFrame(() => { this.rendering = false; this.draw(); });
  }

  draw() {
    this.spacer.style.height = `${this.lines.length * ROW}px`;
    const first = Math.max(0, Math.floor(this.element.scrollTop / ROW) - OVERSCAN);
    const last = Math.min(this.lines.length, Math.ceil((this.element.scrollTop + this.element.clientHeight) / ROW) + OVERSCAN);
    while (this.pool.length < last - first) this.pool.push(this.makeRow());
    this.pool.forEach((div, i) => {
      const line = this.lines[first + i];
      if (first + i >= last || !line) { div.hidden = true; return; }
      div.hidden = false;
      this.fill(div, line, first + i);
    });
  }

  makeRow() {
    const div = document.createElement('div');
    div.className = 'row';
    div.setAttribute('role', 'treeitem');
    const toggle = document.createElement('span');
    toggle.className = 'toggle';
    const icon = document.createElement('span');
    icon.className = 'icon';
    const label = document.createElement('span');
    label.className = 'label';
    const badge = document.createElement('span');
    badge.className = 'badge';
    const eye = document.createElement('button');
    eye.className = 'eye';
    eye.type = 'button';
    div.append(toggle, icon, label, badge, eye);
    eye.addEventListener('click', (e) => {
      e.stopPropagation();
      const row = div.rowData;
      if (!row || !this.handlers.hide) return;
      const hidden = !this.hiddenRows.has(row.path);
      if (hidden) this.hiddenRows.add(row.path); else this.hiddenRows.delete(row.path);
      // A row's state covers the rows below it: their own marks give way to it.
      for (const other of [...this.hiddenRows]) if (other !== row.path && other.startsWith(row.path + '/')) this.hiddenRows.delete(other);
      this.handlers.hide(row, hidden);
      this.render();
    });
    eye.addEventListener('dblclick', (e) => e.stopPropagation());
    toggle.addEventListener('click', (e) => {
      e.stopPropagation();
      if (div.line && div.rowData && div.rowData.children) this.toggle(div.line.model, div.rowData);
    });
    div.addEventListener('click', (e) => {
      if (!div.rowData) return;
      this.handlers.pick(div.rowData.path, e.ctrlKey || e.metaKey || e.shiftKey, div.rowData.pick);
    });
    div.addEventListener('dblclick', () => { if (div.rowData && div.rowData.children) this.toggle(div.line.model, div.rowData); });
    div.addEventListener('mouseenter', () => this.handlers.hover(div.rowData ? div.rowData.pick : null));
    div.addEventListener('mouseleave', () => this.handlers.hover(null));
    this.element.append(div);
    return div;
  }

  fill(div, line, index) {
    const row = line.loading ? undefined : this.row(line);
    if (row === undefined && !line.loading && !line.fixed) this.fetch(line.model, line.parent, line.index);
    div.line = line;
    div.rowData = row || null;
    div.style.top = `${index * ROW}px`;
    div.style.paddingLeft = `${4 + line.depth * 14}px`;
    const [toggle, , label, badge, eye] = div.children;
    if (!row) {
      eye.hidden = true;
      const known = this.children.get(key(line.model, line.parent));
      div.className = known && known.error ? 'row pending error' : 'row pending';
      div.removeAttribute('data-path');
      div.removeAttribute('data-pick');
      toggle.textContent = '';
      label.textContent = known && known.error ? known.error : '…';
      div.title = label.textContent;
      badge.textContent = '';
      return;
    }
    const selected = this.selected.has(row.path) || (row.pick && this.selected.has(row.pick));
    div.className = 'row' + (row.assembly ? ' assembly' : '') + (selected ? ' selected' : '') +
      (row.path === this.highlight ? ' revealed' : '') + (div.flash ? ` flash-${div.flash}` : '');
    div.dataset.path = row.path;
    if (row.pick) div.dataset.pick = row.pick; else div.removeAttribute('data-pick');
    div.setAttribute('aria-level', line.depth + 1);
    if (row.children) div.setAttribute('aria-expanded', this.expanded.has(key(line.model, row.id)));
    else div.removeAttribute('aria-expanded');
    // A 3D pick the view does not draw: its shape meshed to no triangles.
    const empty = row.pick && this.handlers.drawn && !this.handlers.drawn(row.pick);
    if (empty) div.className += ' no-geometry';
    div.title = (row.label === row.path ? row.path : `${row.label}\n${row.path}`) +
      (empty ? '\nNo geometry: its shape meshes to no triangles, so the view has nothing to draw' : '');
    const hiddenRow = [...this.hiddenRows].some((h) => row.path === h || row.path.startsWith(h + '/'));
    eye.hidden = false;
    eye.textContent = hiddenRow ? '◌' : '●';
    eye.title = hiddenRow ? 'Show its parts in the view' : 'Hide its parts in the view';
    eye.setAttribute('aria-pressed', hiddenRow);
    if (hiddenRow) div.className += ' hidden-parts';
    toggle.textContent = row.children ? (this.expanded.has(key(line.model, row.id)) ? '▾' : '▸') : '';
    // With several models, a root says which file it is of.
    const model = line.depth === 0 && this.models.length > 1 ? this.models.find((m) => m.name === line.model) : null;
    label.textContent = model ? `${row.label} · ${model.label || model.name}` : row.label;
    badge.textContent = CORE[row.coreType] || '—';
  }

  // Flashes the row of a path if it is in view: 'accepted' or 'refused'.
  flash(path, verdict) {
    for (const div of this.pool) {
      if (div.hidden || !div.rowData || (div.rowData.path !== path && div.rowData.pick !== path)) continue;
      div.flash = verdict;
      this.fill(div, div.line, this.lines.indexOf(div.line));
      setTimeout(() => { div.flash = null; this.render(); }, 700);
    }
  }

  // Show all: every row's eye opens.
  showAll() {
    this.hiddenRows.clear();
    this.render();
  }

  domNodes() {
    return this.element.querySelectorAll('*').length;
  }
}

// The search box's answers: rows of every model whose label holds the text, each with the
// names of its ancestors so that a person tells apart the uses of one product.
export async function searchRows(models, text, limit) {
  const answers = await Promise.all(models.map((m) => api.treeSearch(m.name, text, limit)));
  const rows = [];
  let total = 0;
  let error = null;
  answers.forEach((answer, i) => {
    if (!answer.ok) { error = (answer.body.error || {}).message || String(answer.status); return; }
    total += answer.body.total;
    for (const row of answer.body.rows) rows.push({ ...row, model: models[i].name });
  });
  return { rows: rows.slice(0, limit), total, error };
}
