// Reads a binary glTF into what the view instances: each mesh once (its triangle primitives, with
// their colours) and one use per node that holds a mesh, with its path name and world matrix.
// A loader that made an object per node would cost the page a scene graph of 10^5 objects; this
// one makes typed arrays.

import * as THREE from 'three';
import { UseNames } from './names.js';

const COMPONENTS = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4, MAT4: 16 };
const ARRAYS = { 5120: Int8Array, 5121: Uint8Array, 5122: Int16Array, 5123: Uint16Array,
  5125: Uint32Array, 5126: Float32Array };

function fail(why) { throw new Error(`not a binary glTF the page can draw: ${why}`); }

// The two chunks of a .glb: its JSON and its binary buffer.
function chunks(buffer) {
  const view = new DataView(buffer);
  if (buffer.byteLength < 20 || view.getUint32(0, true) !== 0x46546c67) fail('no glTF header');
  let json = null;
  let bin = null;
  for (let at = 12; at + 8 <= buffer.byteLength;) {
    const length = view.getUint32(at, true);
    const type = view.getUint32(at + 4, true);
    if (at + 8 + length > buffer.byteLength) fail('a chunk runs past the end');
    if (type === 0x4e4f534a) json = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, at + 8, length)));
    else if (type === 0x004e4942) bin = new Uint8Array(buffer, at + 8, length);
    at += 8 + length;
  }
  if (!json) fail('no JSON chunk');
  return { json, bin };
}

// An accessor's values as a typed array of its own (a copy: strided views are packed).
function accessorArray(gltf, bin, index) {
  const accessor = gltf.accessors && gltf.accessors[index];
  if (!accessor || accessor.bufferView === undefined) fail(`accessor ${index} has no data`);
  const Type = ARRAYS[accessor.componentType];
  const size = COMPONENTS[accessor.type];
  if (!Type || !size) fail(`accessor ${index} has an unknown type`);
  const view = gltf.bufferViews[accessor.bufferView];
  if (!view || (view.buffer || 0) !== 0 || !bin) fail(`accessor ${index} is outside the file`);
  const offset = (view.byteOffset || 0) + (accessor.byteOffset || 0);
  const element = Type.BYTES_PER_ELEMENT * size;
  const stride = view.byteStride || element;
  const count = accessor.count;
  if (offset + stride * (count - 1) + element > (view.byteOffset || 0) + view.byteLength ||
      (view.byteOffset || 0) + view.byteLength > bin.byteLength) fail(`accessor ${index} runs past its view`);
  const out = new Type(count * size);
  if (stride === element && (bin.byteOffset + offset) % Type.BYTES_PER_ELEMENT === 0) {
    out.set(new Type(bin.buffer, bin.byteOffset + offset, count * size));
  } else {
    const bytes = new Uint8Array(out.buffer);
    for (let i = 0; i < count; ++i) bytes.set(bin.subarray(offset + i * stride, offset + i * stride + element), i * element);
  }
  return out;
}

function nodeMatrix(node) {
  const m = new THREE.Matrix4();
  if (node.matrix) return m.fromArray(node.matrix);
  const t = node.translation || [0, 0, 0];
  const r = node.rotation || [0, 0, 0, 1];
  const s = node.scale || [1, 1, 1];
  return m.compose(new THREE.Vector3(...t), new THREE.Quaternion(...r), new THREE.Vector3(...s));
}

// An instancing attribute's values as numbers (a normalized integer one scaled to -1..1).
function instanceValues(gltf, bin, index, type, count) {
  const accessor = gltf.accessors && gltf.accessors[index];
  if (!accessor || accessor.type !== type || accessor.count !== count) fail(`instancing accessor ${index} is not a ${type} a use`);
  const values = accessorArray(gltf, bin, index);
  if (!accessor.normalized || values instanceof Float32Array) return values;
  const most = { 5120: 127, 5121: 255, 5122: 32767, 5123: 65535 }[accessor.componentType] || 1;
  return Float32Array.from(values, (v) => Math.max(v / most, -1));
}

// out[at..at+16) = world * (translation, rotation, scale) of instance i, column-major.
const LOCAL = new Float64Array(16);
function placeInstance(out, at, world, t, r, s, i) {
  const x = r[i * 4], y = r[i * 4 + 1], z = r[i * 4 + 2], w = r[i * 4 + 3];
  const x2 = x + x, y2 = y + y, z2 = z + z;
  const xx = x * x2, xy = x * y2, xz = x * z2, yy = y * y2, yz = y * z2, zz = z * z2;
  const wx = w * x2, wy = w * y2, wz = w * z2;
  const sx = s ? s[i * 3] : 1, sy = s ? s[i * 3 + 1] : 1, sz = s ? s[i * 3 + 2] : 1;
  const l = LOCAL;
  l[0] = (1 - (yy + zz)) * sx; l[1] = (xy + wz) * sx; l[2] = (xz - wy) * sx;
  l[4] = (xy - wz) * sy; l[5] = (1 - (xx + zz)) * sy; l[6] = (yz + wx) * sy;
  l[8] = (xz + wy) * sz; l[9] = (yz - wx) * sz; l[10] = (1 - (xx + yy)) * sz;
  l[12] = t[i * 3]; l[13] = t[i * 3 + 1]; l[14] = t[i * 3 + 2];
  l[3] = 0; l[7] = 0; l[11] = 0; l[15] = 1;
  const e = world;
  for (let c = 0; c < 4; ++c) {
    const a0 = l[c * 4], a1 = l[c * 4 + 1], a2 = l[c * 4 + 2], a3 = l[c * 4 + 3];
    for (let row = 0; row < 4; ++row)
      out[at + c * 4 + row] = e[row] * a0 + e[4 + row] * a1 + e[8 + row] * a2 + e[12 + row] * a3;
  }
}

// {meshes: [{name, primitives: [{geometry, colour, opacity}]}], uses: {mesh: Int32Array,
// matrices: Float32Array (16 a use), picks: Int32Array, names: UseNames}}; the root's matrix is
// `top` times the file's. The uses come in the order of their 3D picks: a glTF of vorhost's
// numbers each (EXT_mesh_gpu_instancing's "_USE", or a node's extras.use) and names none, its
// root's extras give how many picks the tree has; another glTF's nodes are its uses in the order
// of a walk of its scene, named by their own names.
export function parseGlb(buffer, top) {
  const { json: gltf, bin } = chunks(buffer);
  const materials = gltf.materials || [];
  const meshes = (gltf.meshes || []).map((mesh, m) => ({
    name: mesh.name || `mesh ${m}`,
    primitives: (mesh.primitives || []).filter((p) => (p.mode === undefined || p.mode === 4) &&
      p.attributes && p.attributes.POSITION !== undefined).map((p) => {
      const geometry = new THREE.BufferGeometry();
      geometry.setAttribute('position', new THREE.BufferAttribute(accessorArray(gltf, bin, p.attributes.POSITION), 3));
      if (p.attributes.NORMAL !== undefined)
        geometry.setAttribute('normal', new THREE.BufferAttribute(accessorArray(gltf, bin, p.attributes.NORMAL), 3));
      if (p.indices !== undefined) {
        const indices = accessorArray(gltf, bin, p.indices);
        const vertices = geometry.attributes.position.count;
        for (let i = 0; i < indices.length; ++i) if (indices[i] >= vertices) fail(`mesh ${m} indexes past its vertices`);
        geometry.setIndex(new THREE.BufferAttribute(indices, 1));
      }
      if (!geometry.attributes.normal) geometry.computeVertexNormals();
      geometry.computeBoundingBox();
      geometry.computeBoundingSphere();
      const material = materials[p.material];
      const factor = material && material.pbrMetallicRoughness && material.pbrMetallicRoughness.baseColorFactor;
      return {
        geometry,
        colour: factor ? new THREE.Color().setRGB(factor[0], factor[1], factor[2]) : null,
        opacity: factor && material.alphaMode === 'BLEND' ? factor[3] : 1,
      };
    }),
  }));

  const scene = (gltf.scenes || [])[gltf.scene || 0] || { nodes: [] };
  const nodes = gltf.nodes || [];
  // What the walk finds: runs of uses, each of one mesh, numbered or not.
  const runs = [];
  let total = 0;
  // Depth first, with a stack of our own: a deep file must not overflow the call stack.
  const stack = (scene.nodes || []).map((index) => ({ index, parent: top, depth: 0 }));
  const seen = new Uint8Array(nodes.length);
  let picks = null;
  while (stack.length) {
    const { index, parent, depth } = stack.pop();
    const node = nodes[index];
    if (!node || seen[index] || depth > 10000) continue;  // a node used twice is a loop
    seen[index] = 1;
    if (depth === 0 && node.extras && Number.isInteger(node.extras.picks)) picks = node.extras.picks;
    const world = new THREE.Matrix4().multiplyMatrices(parent, nodeMatrix(node));
    if (node.mesh !== undefined && meshes[node.mesh] && meshes[node.mesh].primitives.length) {
      const instancing = node.extensions && node.extensions.EXT_mesh_gpu_instancing;
      if (instancing && instancing.attributes) {
        const a = instancing.attributes;
        if (a.TRANSLATION === undefined || a.ROTATION === undefined || a._USE === undefined) fail(`node ${index} instances without a translation, rotation and number a use`);
        const count = gltf.accessors[a._USE] && gltf.accessors[a._USE].count;
        if (!Number.isInteger(count)) fail(`node ${index} has no count of uses`);
        runs.push({ mesh: node.mesh, world: world.elements, count,
          ordinals: instanceValues(gltf, bin, a._USE, 'SCALAR', count),
          t: instanceValues(gltf, bin, a.TRANSLATION, 'VEC3', count),
          r: instanceValues(gltf, bin, a.ROTATION, 'VEC4', count),
          s: a.SCALE === undefined ? null : instanceValues(gltf, bin, a.SCALE, 'VEC3', count) });
        total += count;
      } else {
        const use = node.extras && node.extras.use;
        runs.push({ mesh: node.mesh, world: world.elements, count: 1, ordinal: Number.isInteger(use) ? use : null,
          name: node.name || `node ${index}` });
        total += 1;
      }
    }
    const children = node.children || [];
    for (let c = children.length - 1; c >= 0; --c) stack.push({ index: children[c], parent: world, depth: depth + 1 });
  }
  const numbered = picks !== null;
  const mesh = new Int32Array(total);
  const matrices = new Float32Array(total * 16);
  const ordinals = new Int32Array(total);
  const names = numbered ? null : [];
  // Uses by ordinal: each number once, below the picks.
  const at = numbered ? new Int32Array(picks).fill(-1) : null;
  let n = 0;
  const place = (ordinal) => {
    if (!numbered) return n;
    if (!Number.isInteger(ordinal) || ordinal < 0 || ordinal >= picks || at[ordinal] >= 0) fail(`use ${ordinal} is no pick of the tree's ${picks}, or numbered twice`);
    at[ordinal] = n;
    return n;
  };
  for (const run of runs) {
    if (run.ordinals) {
      for (let i = 0; i < run.count; ++i, ++n) {
        place(run.ordinals[i]);
        mesh[n] = run.mesh;
        ordinals[n] = run.ordinals[i];
        placeInstance(matrices, n * 16, run.world, run.t, run.r, run.s, i);
      }
    } else {
      place(run.ordinal);
      mesh[n] = run.mesh;
      ordinals[n] = numbered ? run.ordinal : n;
      matrices.set(run.world, n * 16);
      if (names) names.push(run.name);
      ++n;
    }
  }
  if (!numbered) return { meshes, uses: { mesh, matrices, picks: ordinals, names: new UseNames(ordinals, names, n) } };
  // In the order of the picks.
  const sortedMesh = new Int32Array(total);
  const sortedMatrices = new Float32Array(total * 16);
  const sortedPicks = new Int32Array(total);
  let k = 0;
  for (let ordinal = 0; ordinal < picks; ++ordinal) {
    const from = at[ordinal];
    if (from < 0) continue;
    sortedMesh[k] = mesh[from];
    sortedPicks[k] = ordinal;
    sortedMatrices.set(matrices.subarray(from * 16, from * 16 + 16), k * 16);
    ++k;
  }
  return { meshes, uses: { mesh: sortedMesh, matrices: sortedMatrices, picks: sortedPicks, names: new UseNames(sortedPicks, null, picks) } };
}
