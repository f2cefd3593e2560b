// The path names of a model's uses. The model's glTF numbers its uses by their 3D picks (the n-th
// pick of the expanded tree) and names none: a million names would cost more than the geometry.
// A use's name is asked of the server when it is needed (the hover line, a pick, the
// properties), a batch at a time, and kept; the uses of a path (a row's subtree, a pick) are
// asked the same way, before the view is told of the path. A small model's names are all asked
// at once, so that every lookup is at hand.

// Up to this many uses a model's names are asked for at once; `?names=lazy` asks for none.
const ALL_NAMES = typeof location !== 'undefined' && new URLSearchParams(location.search).get('names') === 'lazy' ? 0 : 20000;
const NAMES_A_REQUEST = 100000;  // the server's cap
const ORDINALS_A_REQUEST = 4000;  // scattered ordinals in one address
const PATH_BYTES_A_REQUEST = 48 * 1024;  // within the server's cap on a body

// The first index of a sorted array whose value is at least value.
export function lowerBound(sorted, value) {
  let lo = 0, hi = sorted.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (sorted[mid] < value) lo = mid + 1; else hi = mid;
  }
  return lo;
}

// "0-99,105": runs of ascending ordinals.
function runsOf(ordinals) {
  const parts = [];
  for (let i = 0; i < ordinals.length;) {
    let j = i;
    while (j + 1 < ordinals.length && ordinals[j + 1] === ordinals[j] + 1) ++j;
    parts.push(i === j ? `${ordinals[i]}` : `${ordinals[i]}-${ordinals[j]}`);
    i = j + 1;
  }
  return parts.join(',');
}

async function getJson(url, init) {
  try {
    const response = await fetch(url, init);
    return response.ok ? await response.json() : null;
  } catch (e) {
    return null;
  }
}

export class UseNames {
  // picks: the pick ordinal of each use, ascending; names: each use's name when the file gives
  // them (then nothing is asked), else null; pickCount: the tree's 3D picks.
  constructor(picks, names, pickCount) {
    this.picks = picks;
    this.length = picks.length;
    this.pickCount = pickCount;
    this.local = !!names;
    this.known = names || new Array(picks.length);
    this.byName = new Map();
    if (names) names.forEach((n, u) => this.byName.set(n, u));
    this.ranges = new Map();  // path -> {first, count, pick}: uses [first, first + count)
    this.model = null;
    this.waiting = null;      // ordinals asked for in the next batch
  }

  // Named the model the server knows; resolves once a small model's names are all here.
  async attach(model) {
    this.model = model;
    if (this.local || this.length > ALL_NAMES || !this.length) return;
    for (let first = 0; first < this.pickCount; first += NAMES_A_REQUEST) {
      const last = Math.min(this.pickCount, first + NAMES_A_REQUEST) - 1;
      const answer = await getJson(`/api/picks/names?model=${encodeURIComponent(model)}&at=${first}-${last}`);
      if (!answer || !Array.isArray(answer.names)) return;
      for (let u = lowerBound(this.picks, first); u < this.length && this.picks[u] <= last; ++u)
        this.learn(u, answer.names[this.picks[u] - first]);
    }
    this.local = true;
  }

  learn(u, name) {
    if (typeof name !== 'string') return;
    this.known[u] = name;
    this.byName.set(name, u);
  }

  // The name of use u when it is here, else undefined.
  nameOf(u) { return this.known[u]; }

  // The use a 3D pick's path name names, when it is known here; else undefined.
  useOf(name) {
    const u = this.byName.get(name);
    if (u !== undefined) return u;
    const range = this.ranges.get(name);
    return range && range.pick && range.count === 1 ? range.first : undefined;
  }

  // The name of use u, asked of the server with the others asked meanwhile; null without one.
  async name(u) {
    if (this.known[u] !== undefined) return this.known[u];
    if (!this.model || this.local) return null;
    if (!this.waiting) {
      this.waiting = new Map();
      const batch = this.waiting;
      batch.done = new Promise((resolve) => setTimeout(resolve, 0)).then(() => this.fetchNames(batch));
    }
    this.waiting.set(this.picks[u], u);
    await this.waiting.done;
    return this.known[u] === undefined ? null : this.known[u];
  }

  async fetchNames(batch) {
    if (this.waiting === batch) this.waiting = null;
    const ordinals = [...batch.keys()].sort((a, b) => a - b);
    for (let i = 0; i < ordinals.length; i += ORDINALS_A_REQUEST) {
      const some = ordinals.slice(i, i + ORDINALS_A_REQUEST);
      const answer = await getJson(`/api/picks/names?model=${encodeURIComponent(this.model)}&at=${runsOf(some)}`);
      if (!answer || !Array.isArray(answer.names)) continue;
      some.forEach((ordinal, k) => this.learn(batch.get(ordinal), answer.names[k]));
    }
  }

  // The uses at or below a path (a 3D pick's, or a row's with its subtree): {first, count,
  // pick}, uses [first, first + count) (count 0: none drawn); null when the path is neither;
  // undefined when it was not resolved yet.
  rangeOf(path) {
    if (this.ranges.has(path)) return this.ranges.get(path);
    if (!this.local) return undefined;
    // Every name is here: the uses below a row are those whose names extend its own and a '/'.
    let range = null;
    const exact = this.byName.get(path);
    if (exact !== undefined) {
      range = { first: exact, count: 1, pick: true };
    } else {
      const prefix = path + '/';
      let first = -1, count = 0;
      for (let u = 0; u < this.length; ++u) {
        if (!this.known[u] || !this.known[u].startsWith(prefix)) continue;
        if (first < 0) first = u;
        count = u - first + 1;  // depth first: a row's uses come together
      }
      if (first >= 0) range = { first, count, pick: false };
    }
    this.ranges.set(path, range);
    return range;
  }

  // Asks the server for the uses of the paths of this model not known yet (the others are
  // left): then rangeOf and useOf answer for them.
  async resolve(paths) {
    if (!this.model || this.local) return;
    const mine = [...new Set(paths)].filter((p) => p.startsWith(this.model + ':') && !this.ranges.has(p));
    for (let i = 0; i < mine.length;) {
      const some = [];
      let bytes = 0;
      while (i < mine.length && (some.length === 0 || bytes + mine[i].length < PATH_BYTES_A_REQUEST)) {
        bytes += mine[i].length + 1;
        some.push(mine[i++]);
      }
      const answer = await getJson(`/api/picks/ranges?model=${encodeURIComponent(this.model)}`, {
        method: 'POST', body: some.join('\n'), headers: { 'Content-Type': 'text/plain; charset=utf-8' } });
      if (!answer || !Array.isArray(answer.ranges)) continue;
      some.forEach((path, k) => {
        const r = answer.ranges[k];
        if (!r) { this.ranges.set(path, null); return; }
        // From the tree's picks to the uses drawn: a pick without triangles is no use.
        const first = lowerBound(this.picks, r.first);
        const end = lowerBound(this.picks, r.first + r.count);
        this.ranges.set(path, { first, count: end - first, pick: !!r.pick });
        if (r.pick && end - first === 1) this.learn(first, path);
      });
    }
  }
}

// The parts of the view by their path names, over every model's names: what a Map of them was.
export class PartIndex {
  constructor(models) { this.models = models; }

  get(name) {
    if (typeof name !== 'string') return undefined;
    const model = this.models.get(name.slice(0, name.indexOf(':')));
    for (const m of model ? [model] : this.models.values()) {
      const use = m.uses.names.useOf(name);
      if (use !== undefined) return { model: m, use };
    }
    return undefined;
  }

  has(name) { return this.get(name) !== undefined; }

  get size() {
    let size = 0;
    for (const model of this.models.values()) size += model.uses.names.length;
    return size;
  }

  // The names known here.
  *keys() {
    for (const model of this.models.values())
      for (const name of model.uses.names.known) if (name !== undefined) yield name;
  }
}
