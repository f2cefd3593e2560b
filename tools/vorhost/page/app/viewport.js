// The 3D view: the model's parts (one mesh per shape occurrence, named by its path), lit as a
// CAD viewer lights them, with edges drawn, a hover outline and flashes after a pick. It renders
// on demand only: a frame is drawn when something changed.

import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { mergeGeometries, mergeVertices } from 'three/addons/utils/BufferGeometryUtils.js';

const COLOURS = {
  accepted: new THREE.Color('#15a34a'),
  refused: new THREE.Color('#dc2626'),
  selected: new THREE.Color('#1f6feb'),
};
const BASE = ['#9fb0c2', '#b7c0ca', '#8fa3b8', '#a9b6a8', '#c2b8a6', '#a3adc4'];

// An outline drawn behind the part: its back faces pushed out along smooth normals by a number
// of pixels, whatever the zoom.
function outlineMaterial() {
  return new THREE.ShaderMaterial({
    uniforms: { colour: { value: new THREE.Color() }, thickness: { value: 4.0 },
      resolution: { value: new THREE.Vector2(1, 1) } },
    vertexShader: `
      uniform float thickness; uniform vec2 resolution;
      void main() {
        vec4 clip = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
        vec3 n = normalize(normalMatrix * normal);
        vec2 dir = (projectionMatrix * vec4(n, 0.0)).xy;
        float len = length(dir);
        if (len > 1e-6) clip.xy += dir / len * thickness * 2.0 / resolution * clip.w;
        gl_Position = clip;
      }`,
    fragmentShader: `uniform vec3 colour; void main() { gl_FragColor = vec4(colour, 1.0); }`,
    side: THREE.BackSide,
  });
}

export class Viewport {
  constructor(canvas) {
    this.canvas = canvas;
    this.renderer = new THREE.WebGLRenderer({ canvas, antialias: true, alpha: true });
    this.renderer.setPixelRatio(Math.min(window.devicePixelRatio, 2));
    this.scene = new THREE.Scene();
    this.camera = new THREE.PerspectiveCamera(35, 1, 0.1, 100000);
    this.camera.up.set(0, 0, 1);
    this.controls = new OrbitControls(this.camera, canvas);
    this.controls.addEventListener('change', () => this.requestRender());
    this.scene.add(new THREE.HemisphereLight(0xffffff, 0x8d99a6, 1.6));
    const key = new THREE.DirectionalLight(0xffffff, 1.7);
    key.position.set(1, -1.5, 2);
    const fill = new THREE.DirectionalLight(0xffffff, 0.6);
    fill.position.set(-1.5, 1, 0.5);
    this.scene.add(key, fill);
    this.model = new THREE.Group();
    this.scene.add(this.model);
    this.parts = new Map();  // path name -> part
    this.raycaster = new THREE.Raycaster();
    this.pending = [];       // {kind, since} waiting for the frame that shows them
    this.onFrame = null;     // called with the pending marks after each frame
    this.frameAsked = false;
    new ResizeObserver(() => this.resize()).observe(canvas.parentElement);
    this.resize();
  }

  resize() {
    const box = this.canvas.parentElement.getBoundingClientRect();
    this.renderer.setSize(box.width, box.height, false);
    this.camera.aspect = box.width / Math.max(box.height, 1);
    this.camera.updateProjectionMatrix();
    const size = this.renderer.getDrawingBufferSize(new THREE.Vector2());
    for (const part of this.parts.values()) part.outline.material.uniforms.resolution.value.copy(size);
    this.requestRender();
  }

  // Loads a model's binary glTF; each mesh is a part, known by the path name it carries.
  async load(url) {
    const gltf = await new GLTFLoader().loadAsync(url);
    const root = gltf.scene;
    // glTF is Y-up; the model was Z-up, as CAD models are.
    root.rotation.x = Math.PI / 2;
    this.model.add(root);
    root.updateMatrixWorld(true);
    // A node whose mesh has a single primitive is loaded as that mesh itself: give it a group of
    // its own in its place, so that the part's node stays in the scene when its meshes are merged.
    const lone = [];
    root.traverse((object) => {
      if (object.isMesh && object.userData && object.userData.name) lone.push(object);
    });
    for (const mesh of lone) {
      const holder = new THREE.Group();
      holder.name = mesh.name;
      holder.userData = { ...mesh.userData };
      holder.matrix.copy(mesh.matrix);
      holder.matrix.decompose(holder.position, holder.quaternion, holder.scale);
      mesh.parent.add(holder);
      mesh.parent.remove(mesh);
      mesh.userData = {};
      mesh.position.set(0, 0, 0);
      mesh.quaternion.identity();
      mesh.scale.set(1, 1, 1);
      holder.add(mesh);
    }
    root.updateMatrixWorld(true);
    // Each part's node holds its meshes: each part becomes one mesh, so that it is coloured,
    // outlined and picked as one.
    const groups = new Map();
    root.traverse((object) => {
      if (!object.isMesh) return;
      let node = object;
      while (node && !(node.userData && node.userData.name)) node = node.parent;
      if (!node) return;
      const name = node.userData.name;
      if (!groups.has(name)) groups.set(name, { node, meshes: [] });
      groups.get(name).meshes.push(object);
    });
    let index = 0;
    for (const [name, { node, meshes }] of groups) {
      const toNode = new THREE.Matrix4().copy(node.matrixWorld).invert();
      const pieces = meshes.map((m) => {
        let g = m.geometry.index ? m.geometry.toNonIndexed() : m.geometry.clone();
        for (const key of Object.keys(g.attributes)) if (key !== 'position' && key !== 'normal') g.deleteAttribute(key);
        if (!g.attributes.normal) g.computeVertexNormals();
        g.applyMatrix4(new THREE.Matrix4().multiplyMatrices(toNode, m.matrixWorld));
        m.parent.remove(m);
        return g;
      });
      const geometry = mergeGeometries(pieces, false);
      if (!geometry) continue;
      const base = new THREE.Color(BASE[index++ % BASE.length]);
      const mesh = new THREE.Mesh(geometry, new THREE.MeshStandardMaterial({ color: base,
        metalness: 0.1, roughness: 0.6, polygonOffset: true, polygonOffsetFactor: 1,
        polygonOffsetUnits: 1 }));
      const edges = new THREE.LineSegments(new THREE.EdgesGeometry(geometry, 30),
        new THREE.LineBasicMaterial({ color: 0x27303b }));
      edges.raycast = () => {};
      mesh.add(edges);
      const smooth = geometry.clone();
      smooth.deleteAttribute('normal');
      const welded = mergeVertices(smooth, 1e-6);
      welded.computeVertexNormals();
      const outline = new THREE.Mesh(welded, outlineMaterial());
      outline.visible = false;
      outline.raycast = () => {};
      mesh.add(outline);
      mesh.userData.part = name;
      node.add(mesh);
      this.parts.set(name, { name, mesh, base, outline, flash: null, selected: false, hover: null });
    }
    this.resize();
    this.view('iso');
  }

  // Frames the model from a direction: 'iso', 'top' or 'front'.
  view(direction) {
    const box = new THREE.Box3().setFromObject(this.model);
    if (box.isEmpty()) return;
    const centre = box.getCenter(new THREE.Vector3());
    const radius = box.getSize(new THREE.Vector3()).length() / 2;
    const dirs = { iso: [1, -1.3, 0.9], top: [0, -0.001, 1], front: [0, -1, 0.05] };
    const d = new THREE.Vector3(...(dirs[direction] || dirs.iso)).normalize();
    const distance = radius / Math.sin(THREE.MathUtils.degToRad(this.camera.fov / 2)) * 1.3;
    this.camera.position.copy(centre).addScaledVector(d, distance);
    this.camera.near = distance / 100;
    this.camera.far = distance * 100;
    this.camera.updateProjectionMatrix();
    this.controls.target.copy(centre);
    this.controls.update();
    this.requestRender();
  }

  // The part under a point of the canvas (client coordinates), or null.
  partAt(clientX, clientY) {
    const rect = this.canvas.getBoundingClientRect();
    const ndc = new THREE.Vector2(((clientX - rect.left) / rect.width) * 2 - 1,
      -((clientY - rect.top) / rect.height) * 2 + 1);
    this.raycaster.setFromCamera(ndc, this.camera);
    const hits = this.raycaster.intersectObjects(this.model.children, true);
    for (const hit of hits) if (hit.object.userData.part) return hit.object.userData.part;
    return null;
  }

  // A point of the canvas (client coordinates) where the named part is what a click hits, or
  // null when it is hidden everywhere: how a test clicks it as a person would.
  screenPointOf(name) {
    const part = this.parts.get(name);
    if (!part) return null;
    const rect = this.canvas.getBoundingClientRect();
    const box = new THREE.Box3().setFromObject(part.mesh);
    const centre = box.getCenter(new THREE.Vector3()).project(this.camera);
    const candidates = [[centre.x, centre.y]];
    const corners = [];
    for (const x of [box.min.x, box.max.x]) for (const y of [box.min.y, box.max.y])
      for (const z of [box.min.z, box.max.z]) corners.push(new THREE.Vector3(x, y, z).project(this.camera));
    const xs = corners.map((c) => c.x), ys = corners.map((c) => c.y);
    const [x0, x1, y0, y1] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
    for (let i = 1; i < 10; ++i) for (let j = 1; j < 10; ++j)
      candidates.push([x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * j / 10]);
    for (const [nx, ny] of candidates) {
      const x = rect.left + (nx + 1) / 2 * rect.width, y = rect.top + (1 - ny) / 2 * rect.height;
      if (x < rect.left + 2 || y < rect.top + 2 || x > rect.right - 2 || y > rect.bottom - 2) continue;
      if (this.partAt(x, y) === name) return { x: Math.round(x * 10) / 10, y: Math.round(y * 10) / 10 };
    }
    return null;
  }

  // The outline of a part: 'accepted', 'refused' or null (none); one part has it at a time.
  setOutline(name, answer, since) {
    for (const part of this.parts.values()) {
      const on = part.name === name && answer;
      part.outline.visible = !!on;
      if (on) part.outline.material.uniforms.colour.value.copy(COLOURS[answer]);
      const hover = on ? answer : null;
      if (hover !== part.hover) { part.hover = hover; this.paint(part); }
    }
    this.outlined = answer ? { name, answer } : null;
    if (since !== undefined) this.pending.push({ kind: 'hover', since });
    this.renderNow();
  }

  // Flashes a part after a pick: 'accepted' or 'refused', for a moment.
  flash(name, answer, since) {
    const part = this.parts.get(name);
    if (!part) return;
    part.flash = answer;
    clearTimeout(part.flashTimer);
    part.flashTimer = setTimeout(() => { part.flash = null; this.paint(part); this.requestRender(); }, 700);
    this.paint(part);
    if (since !== undefined) this.pending.push({ kind: 'click', since });
    this.renderNow();
  }

  // The parts shown as selected: those whose path or an ancestor row's path is selected.
  setSelection(paths) {
    const set = new Set(paths);
    for (const part of this.parts.values()) {
      let selected = set.has(part.name);
      for (let i = part.name.lastIndexOf('/'); !selected && i > 0; i = part.name.lastIndexOf('/', i - 1))
        selected = set.has(part.name.slice(0, i));
      if (selected !== part.selected) { part.selected = selected; this.paint(part); }
    }
    this.requestRender();
  }

  paint(part) {
    const m = part.mesh.material;
    // A flash or the selection colours the part; a hover only tints it, under its outline.
    const colour = part.flash ? COLOURS[part.flash] : part.selected ? COLOURS.selected
      : part.hover ? COLOURS[part.hover] : null;
    const strength = part.flash || part.selected ? 0.75 : 0.3;
    m.color.copy(colour ? part.base.clone().lerp(colour, strength) : part.base);
    m.emissive.copy(colour || new THREE.Color(0)).multiplyScalar(colour ? strength * 0.4 : 0);
  }

  colourOf(name) {
    const part = this.parts.get(name);
    if (!part) return null;
    return part.flash || (part.selected ? 'selected' : 'normal');
  }

  requestRender() {
    if (this.frameAsked) return;
    this.frameAsked = true;
    requestAnimationFrame(() => {
      this.frameAsked = false;
      this.renderNow();
    });
  }

  // The answer to an input is drawn at once, not at the next animation frame.
  renderNow() {
    this.renderer.render(this.scene, this.camera);
    if (this.pending.length && this.onFrame) {
      const marks = this.pending;
      this.pending = [];
      this.onFrame(marks, performance.now());
    }
  }
}
