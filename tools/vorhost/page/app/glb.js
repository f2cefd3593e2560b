// Reads a binary glTF into what the view instances: each mesh once (its triangle primitives, with
// their colours) and one use per node that holds a mesh, with its path name and world matrix.
// A loader that made an object per node would cost the page a scene graph of 10^5 objects; this
// one makes typed arrays.

import * as THREE from 'three';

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

// {meshes: [{name, primitives: [{geometry, colour, opacity}]}], uses: {mesh: Int32Array,
// matrices: Float32Array (16 a use), names: [string]}}; the root's matrix is `top` times the file's.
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
  const mesh = [];
  const names = [];
  const matrices = [];
  // Depth first, with a stack of our own: a deep file must not overflow the call stack.
  const stack = (scene.nodes || []).map((index) => ({ index, parent: top, depth: 0 }));
  const seen = new Uint8Array(nodes.length);
  while (stack.length) {
    const { index, parent, depth } = stack.pop();
    const node = nodes[index];
    if (!node || seen[index] || depth > 10000) continue;  // a node used twice is a loop
    seen[index] = 1;
    const world = new THREE.Matrix4().multiplyMatrices(parent, nodeMatrix(node));
    if (node.mesh !== undefined && meshes[node.mesh] && meshes[node.mesh].primitives.length) {
      mesh.push(node.mesh);
      names.push(node.name || `node ${index}`);
      matrices.push(world.elements);
    }
    const children = node.children || [];
    for (let c = children.length - 1; c >= 0; --c) stack.push({ index: children[c], parent: world, depth: depth + 1 });
  }
  const packed = new Float32Array(matrices.length * 16);
  matrices.forEach((elements, i) => packed.set(elements, i * 16));
  return { meshes, uses: { mesh: Int32Array.from(mesh), matrices: packed, names } };
}
