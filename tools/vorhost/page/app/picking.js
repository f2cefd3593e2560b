// The part under a ray, among 10^5 and more: a bounding volume hierarchy over the parts' world
// boxes finds the few a ray can hit, nearest first; only those are tested triangle by triangle.

import * as THREE from 'three';

const LEAF = 4;

export class PartPicker {
  // boxes: Float32Array of 6 a part (min xyz, max xyz), in world space.
  constructor(boxes) {
    const count = boxes.length / 6;
    this.boxes = boxes;
    this.order = new Uint32Array(count);
    for (let i = 0; i < count; ++i) this.order[i] = i;
    // Nodes: box (6 floats), then first child or first part, and a count (0 for an inner node).
    const capacity = Math.max(1, 2 * count);  // a binary tree of at most count leaves
    this.nodeBoxes = new Float32Array(capacity * 6);
    this.nodeStart = new Uint32Array(capacity);
    this.nodeCount = new Uint32Array(capacity);
    this.nodes = 0;
    const centres = new Float32Array(count * 3);
    for (let i = 0; i < count; ++i)
      for (let k = 0; k < 3; ++k) centres[i * 3 + k] = (boxes[i * 6 + k] + boxes[i * 6 + 3 + k]) / 2;
    this.centres = centres;
    if (count) this.build(0, count);
    this.centres = null;
  }

  // Builds the node of the parts order[start, end) and its subtree, breadth of a stack of our own.
  build(start, end) {
    const root = this.nodes++;
    const work = [[root, start, end]];
    while (work.length) {
      const [node, s, e] = work.pop();
      const box = this.nodeBoxes.subarray(node * 6, node * 6 + 6);
      box.set([Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity]);
      const cmin = [Infinity, Infinity, Infinity], cmax = [-Infinity, -Infinity, -Infinity];
      for (let i = s; i < e; ++i) {
        const p = this.order[i];
        for (let k = 0; k < 3; ++k) {
          box[k] = Math.min(box[k], this.boxes[p * 6 + k]);
          box[3 + k] = Math.max(box[3 + k], this.boxes[p * 6 + 3 + k]);
          const c = this.centres[p * 3 + k];
          cmin[k] = Math.min(cmin[k], c);
          cmax[k] = Math.max(cmax[k], c);
        }
      }
      const axis = [0, 1, 2].reduce((a, k) => (cmax[k] - cmin[k] > cmax[a] - cmin[a] ? k : a), 0);
      if (e - s <= LEAF || cmax[axis] - cmin[axis] <= 0) {
        this.nodeStart[node] = s;
        this.nodeCount[node] = e - s;
        continue;
      }
      // Split at the middle of the centres' extent; a lopsided split falls back to halves.
      const middle = (cmin[axis] + cmax[axis]) / 2;
      let m = s;
      for (let i = s; i < e; ++i) {
        const p = this.order[i];
        if (this.centres[p * 3 + axis] < middle) { this.order[i] = this.order[m]; this.order[m++] = p; }
      }
      if (m === s || m === e) m = (s + e) >> 1;
      const left = this.nodes++;
      const right = this.nodes++;
      this.nodeStart[node] = left;
      this.nodeCount[node] = 0;
      work.push([left, s, m], [right, m, e]);
    }
  }

  // Where the ray enters a box of `boxes` at index i, or Infinity when it misses it.
  static enter(boxes, i, origin, inverse, far) {
    let t0 = 0, t1 = far;
    for (let k = 0; k < 3; ++k) {
      let a = (boxes[i * 6 + k] - origin[k]) * inverse[k];
      let b = (boxes[i * 6 + 3 + k] - origin[k]) * inverse[k];
      if (a > b) { const t = a; a = b; b = t; }
      if (a > t0) t0 = a;
      if (b < t1) t1 = b;
      if (t0 > t1) return Infinity;
    }
    return t0;
  }

  // How far a point is from the nearest part's box (0 inside one), Infinity with no parts: the
  // boxes nearer than the best so far are looked into, nearest first.
  distanceFrom(point) {
    if (!this.nodes) return Infinity;
    const p = [point.x, point.y, point.z];
    const away = (boxes, i) => {
      let sum = 0;
      for (let k = 0; k < 3; ++k) {
        const d = Math.max(boxes[i * 6 + k] - p[k], 0, p[k] - boxes[i * 6 + 3 + k]);
        sum += d * d;
      }
      return Math.sqrt(sum);
    };
    let best = Infinity;
    const stack = [[away(this.nodeBoxes, 0), 0]];
    while (stack.length) {
      const [d, node] = stack.pop();
      if (d >= best) continue;
      const count = this.nodeCount[node];
      if (count === 0) {
        const a = this.nodeStart[node], b = a + 1;
        const da = away(this.nodeBoxes, a), db = away(this.nodeBoxes, b);
        // The nearer one last: looked into first.
        if (da < db) stack.push([db, b], [da, a]); else stack.push([da, a], [db, b]);
        continue;
      }
      for (let i = this.nodeStart[node]; i < this.nodeStart[node] + count; ++i) best = Math.min(best, away(this.boxes, this.order[i]));
      if (best === 0) break;
    }
    return best;
  }

  // The nearest part the ray hits, as {part, distance}, or null. `hit(part, best)` tests one part
  // exactly and gives its distance or Infinity; `skip(part)` leaves hidden parts out.
  pick(ray, hit, skip) {
    if (!this.nodes) return null;
    const origin = [ray.origin.x, ray.origin.y, ray.origin.z];
    const inverse = [1 / ray.direction.x, 1 / ray.direction.y, 1 / ray.direction.z];
    let best = Infinity;
    let found = -1;
    // Nearest node first: once the nearest box left is beyond the best hit, nothing nearer is.
    const queue = [[PartPicker.enter(this.nodeBoxes, 0, origin, inverse, Infinity), 0]];
    while (queue.length) {
      let at = 0;
      for (let i = 1; i < queue.length; ++i) if (queue[i][0] < queue[at][0]) at = i;
      const [t, node] = queue[at];
      queue[at] = queue[queue.length - 1];
      queue.pop();
      if (t >= best) break;
      const count = this.nodeCount[node];
      if (count === 0) {
        for (const child of [this.nodeStart[node], this.nodeStart[node] + 1]) {
          const tc = PartPicker.enter(this.nodeBoxes, child, origin, inverse, best);
          if (tc < best) queue.push([tc, child]);
        }
        continue;
      }
      for (let i = this.nodeStart[node]; i < this.nodeStart[node] + count; ++i) {
        const part = this.order[i];
        if (skip(part) || PartPicker.enter(this.boxes, part, origin, inverse, best) >= best) continue;
        const d = hit(part, best);
        if (d < best) { best = d; found = part; }
      }
    }
    return found < 0 ? null : { part: found, distance: best };
  }
}

// Distance along the raycaster's ray to the geometry placed by matrix, or Infinity: its faces
// from either side, as they are drawn, within the raycaster's near and far, at a point that
// kept(point) keeps when it is given (the side of a section plane that is drawn).
const probe = new THREE.Mesh();
probe.matrixAutoUpdate = false;
probe.material.side = THREE.DoubleSide;
const hits = [];
export function hitGeometry(raycaster, geometry, matrix, kept) {
  probe.geometry = geometry;
  probe.matrixWorld.copy(matrix);
  hits.length = 0;
  probe.raycast(raycaster, hits);
  let best = Infinity;
  for (const h of hits) if (h.distance < best && (!kept || kept(h.point))) best = h.distance;
  return best;
}
