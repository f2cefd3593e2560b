// The focused state command's dialog: its states top to bottom with the agents listening in
// each, its transitions as arrows (to the end mark when they end the command), the current state
// marked.

const NS = 'http://www.w3.org/2000/svg';

function el(name, attributes, text) {
  const node = document.createElementNS(NS, name);
  for (const [k, v] of Object.entries(attributes || {})) node.setAttribute(k, v);
  if (text !== undefined) node.textContent = text;
  return node;
}

export function drawGraph(container, graph) {
  if (!graph) {
    const empty = document.createElement('div');
    empty.className = 'empty';
    empty.textContent = 'The focused command has no dialog (start a command to see its states).';
    container.replaceChildren(empty);
    return;
  }
  const width = 340, boxWidth = 230, x = 10, gap = 30;
  const svg = el('svg', {});
  const defs = el('defs');
  const marker = el('marker', { id: 'arrow', viewBox: '0 0 10 10', refX: 9, refY: 5,
    markerWidth: 7, markerHeight: 7, orient: 'auto-start-reverse' });
  marker.append(el('path', { d: 'M0,0 L10,5 L0,10 z', fill: '#6c7f96' }));
  defs.append(marker);
  svg.append(defs);
  const places = new Map();
  let y = 8;
  for (const state of graph.states) {
    const height = 24 + Math.max(state.agents.length, 1) * 16;
    const g = el('g', { class: `state${state.name === graph.current ? ' current' : ''}` });
    g.append(el('rect', { x, y, width: boxWidth, height, rx: 6 }));
    g.append(el('text', { x: x + 10, y: y + 17, class: 'name' },
      state.name + (state.name === graph.current ? '  ◀ current' : '')));
    state.agents.forEach((agent, i) => {
      g.append(el('text', { x: x + 14, y: y + 34 + i * 16, class: `agent${agent.valuated ? ' valuated' : ''}` },
        `${agent.valuated ? '✓' : '○'} ${agent.id}`));
    });
    if (!state.agents.length) g.append(el('text', { x: x + 14, y: y + 34, class: 'agent' }, 'no agent'));
    svg.append(g);
    places.set(state.name, { y, height });
    y += height + gap;
  }
  const endY = y;
  const end = el('g', { class: 'end' });
  end.append(el('circle', { cx: x + boxWidth / 2, cy: endY + 10, r: 9 }));
  end.append(el('circle', { cx: x + boxWidth / 2, cy: endY + 10, r: 5, class: 'inner' }));
  end.append(el('text', { x: x + boxWidth / 2 - 16, y: endY + 14, class: 'edge-label',
    'text-anchor': 'end' }, 'end'));
  svg.append(end);
  graph.transitions.forEach((t, i) => {
    const from = places.get(t.from);
    if (!from) return;
    const to = t.to ? places.get(t.to) : null;
    const startY = from.y + from.height / 2;
    const targetY = to ? to.y + to.height / 2 : endY + 10;
    const sx = x + boxWidth, tx = to ? x + boxWidth : x + boxWidth / 2 + 9;
    const bend = sx + 30 + i * 14;
    const path = to === from
      ? `M${sx},${startY - 6} C${bend},${startY - 20} ${bend},${startY + 20} ${sx},${startY + 6}`
      : `M${sx},${startY} C${bend},${startY} ${bend},${targetY} ${tx},${targetY}`;
    svg.append(el('path', { d: path, class: 'edge', 'marker-end': 'url(#arrow)' }));
    svg.append(el('text', { x: bend + 3, y: (startY + targetY) / 2 + 4, class: 'edge-label' }, `${i + 1}`));
  });
  svg.setAttribute('viewBox', `0 0 ${width} ${endY + 26}`);
  svg.setAttribute('height', endY + 26);
  // The transitions in words, numbered as on the arrows.
  const list = document.createElement('ul');
  list.className = 'transitions';
  graph.transitions.forEach((t, i) => {
    const li = document.createElement('li');
    li.innerHTML = `${i + 1}. <b></b> → <b></b>  when <span></span>`;
    const [from, to] = li.querySelectorAll('b');
    from.textContent = t.from;
    to.textContent = t.to || 'end';
    li.querySelector('span').textContent = t.when ? `${t.when} is valuated` : 'always';
    list.append(li);
  });
  container.replaceChildren(svg, list);
}
