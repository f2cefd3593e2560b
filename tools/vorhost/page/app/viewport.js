// The 3D view: each model's distinct part shapes drawn once each and instanced at every use, so
// that the draw calls grow with the shapes, not with the parts. A part is a use, known by the
// path name of its 3D pick; its colour (the file's, or tinted for the selection) is a
// per-instance colour, and whether it is shown, hidden or selected is a byte of the model's
// state texture, read where its vertices are placed: hiding, isolating and X-ray write a byte a
// part, never its vertices.
//
// A large model takes more than a frame to draw without a graphics card, so the model is drawn
// into an image of its own, a budget of triangles a frame, in chunks of instances that lie near
// one another, the chunks whose parts are largest on screen first. What the image does not hold
// yet is drawn coarse on screen every frame, a box a part (one point each, the box cast in the
// fragment shader, lit as the part is): while the view turns, the model stays whole, its
// largest parts in full; once it rests, the rest fill in. Every frame puts that image on screen
// with its depth and draws over it what answers an input — the hovered part's outline and tint,
// flashes after a pick, the selected parts' edges — which costs a few parts, not the model. It
// renders on demand. Picking goes through the parts' own triangles: a coarse box is never hit.

import * as THREE from 'three';
import { ViewControls } from './zoom.js';
import { mergeVertices } from 'three/addons/utils/BufferGeometryUtils.js';
import { parseGlb } from './glb.js';
import { PartIndex, lowerBound } from './names.js';
import { PartPicker, hitGeometry } from './picking.js';

const COLOURS = {
  accepted: new THREE.Color('#15a34a'),
  refused: new THREE.Color('#dc2626'),
  selected: new THREE.Color('#1f6feb'),
};
// What a hovered part is lightened toward.
const HOVER_LIGHT = new THREE.Color('#ffffff');
const BASE = ['#9fb0c2', '#b7c0ca', '#8fa3b8', '#a9b6a8', '#c2b8a6', '#a3adc4'].map((c) => new THREE.Color(c));
const EDGE_COLOUR = 0x27303b;
// Up to this many parts every part has its edges; beyond, the selected and hovered parts.
const EDGES_FOR_ALL = 2000;
// At most this many selected parts get edges of their own in a large model.
const EDGES_SELECTED = 5000;
// A part's edges fade in from this many pixels across on screen, and are whole from this many.
const EDGES_FROM = 12;
const EDGES_FULL = 40;
// Triangles of one chunk of instances: small enough that a frame's budget takes many chunks.
const CHUNK_TRIANGLES = 2000;
const MERGED_CHUNK_TRIANGLES = 4000;
// A large model's chunks grow instead of multiplying: about this many for the whole model, so
// that the draw calls of the whole model stay a few hundred at any size (and one a shape more).
const CHUNKS = 256;
// A shape of at most this many triangles is merged, up to this many triangles a model.
const MERGE_SHAPE_TRIANGLES = 500;
const MERGE_TRIANGLES = 3000000;
// How long a frame may take while the view turns, and while it rests and fills in (ms).
const MOVING_FRAME = 45;
const RESTING_FRAME = 60;
const MIN_BUDGET = 8000;
// glTF is Y-up; the model was Z-up, as CAD models are.
const TOP = new THREE.Matrix4().makeRotationX(Math.PI / 2);
const VIEWS = { iso: [1, -1.3, 0.9], top: [0, -0.001, 1], bottom: [0, 0.001, -1], front: [0, -1, 0.05],
  back: [0, 1, 0.05], left: [-1, 0, 0.05], right: [1, 0, 0.05] };
const SELECTED = 1, HIDDEN = 2;
// A use's byte in its model's state texture: bits that say which passes draw it, the solid one
// (shown), X-ray's solid one (shown and selected) and X-ray's ghosts (shown, not selected).
// USE_STATE_KEEP is the bit a pass draws.
const KEEP_SHOWN = 1, KEEP_SELECTED = 2, KEEP_UNSELECTED = 4;
const STATE_HIDDEN = 0, STATE_SHOWN = KEEP_SHOWN | KEEP_UNSELECTED, STATE_SELECTED = KEEP_SHOWN | KEEP_SELECTED;
const STATE_WIDTH = 2048;
// What a coarse part costs a frame, in triangles drawn in full; while the view turns a frame
// draws up to this many coarse parts, more when its budget takes more; at rest, as many as its
// budget takes, so that the image fills in.
const COARSE_COST = 5;
const COARSE_PARTS = 100000;
// A chunk whose largest part is smaller than this on screen (pixels across) goes into the image
// as its parts' boxes, not their triangles: at that size they cover the same pixels.
const DETAIL_PIXELS = 1.5;
// At most this many frames are kept for coverageAgainstRest (each a byte a pixel).
const COVERAGE_FRAMES = 24;
// What the waiting command would answer for a use, in the acceptance view (0: not asked).
const TAKEN = 1, REFUSED = 2;
// Up to this many selected parts are drawn over the model's image (at once, whatever the
// model's size); more are painted into the image, which is drawn again.
const MARKED_SELECTION = 64;

// A use's vertices are placed beyond the far plane, so clipped whole, when its state is not one
// the pass draws.
const STATE_VERTEX_HEAD = `
      attribute float useIndex;
      uniform highp sampler2D useStates;
`;
const STATE_VERTEX_CULL = `
      {
        int at = int(useIndex + 0.5);
        int state = int(texelFetch(useStates, ivec2(at % ${STATE_WIDTH}, at / ${STATE_WIDTH}), 0).r * 255.0 + 0.5);
        if ((state & USE_STATE_KEEP) == 0) gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
      }`;

// A coarse part: a point as large as its box seen from the camera; each fragment casts its ray
// at the box (in the view's axes, the box's own turned by the view) and is lit where it hits,
// with that face's normal and depth, as the standard material lights a face.
const COARSE_VERTEX = `
      vCastCentre = mvPosition.xyz;
      vCastHalf = halfSize;
      mat3 castTurn = mat3(viewMatrix);
      vec3 castExtent = abs(castTurn[0]) * halfSize.x + abs(castTurn[1]) * halfSize.y + abs(castTurn[2]) * halfSize.z;
      vec2 castHalfPixels = castExtent.xy * vec2(projectionMatrix[0][0], projectionMatrix[1][1]) * castViewport * 0.5;
      if (!isOrthographic) castHalfPixels /= max(-mvPosition.z - castExtent.z, 1e-6 * length(halfSize));
      gl_PointSize = min(ceil(2.0 * max(castHalfPixels.x, castHalfPixels.y)) + 1.0, castMaxPoint);`;
const COARSE_FRAGMENT = `
      vec2 castNdc = gl_FragCoord.xy / castViewport * 2.0 - 1.0;
      vec4 castFrom = castProjectionInverse * vec4(castNdc, -1.0, 1.0);
      vec4 castTo = castProjectionInverse * vec4(castNdc, 1.0, 1.0);
      castFrom /= castFrom.w;
      castTo /= castTo.w;
      mat3 castAxes = mat3(viewMatrix);
      vec3 castDirection = castTo.xyz - castFrom.xyz;
      vec3 castO = transpose(castAxes) * (castFrom.xyz - vCastCentre);
      vec3 castD = transpose(castAxes) * castDirection;
      castD = sign(castD) * max(abs(castD), vec3(1e-12)) + vec3(equal(castD, vec3(0.0))) * 1e-12;
      vec3 castT0 = (-vCastHalf - castO) / castD, castT1 = (vCastHalf - castO) / castD;
      vec3 castNear = min(castT0, castT1), castFar = max(castT0, castT1);
      float castIn = max(max(castNear.x, castNear.y), castNear.z);
      float castOut = min(min(castFar.x, castFar.y), castFar.z);
      if (castIn > castOut || castOut < 0.0) discard;
      vec3 castLocal = castNear.x >= castIn ? vec3(-sign(castD.x), 0.0, 0.0)
        : castNear.y >= castIn ? vec3(0.0, -sign(castD.y), 0.0) : vec3(0.0, 0.0, -sign(castD.z));
      vec3 castNormal = castAxes * castLocal;
      vec3 castPosition = castFrom.xyz + castDirection * max(castIn, 0.0);
      vec4 castClip = castProjection * vec4(castPosition, 1.0);
      gl_FragDepth = castClip.z / castClip.w * 0.5 + 0.5;
`;

// A texture of a byte a use, STATE_WIDTH a row.
function stateTexture(bytes, rows) {
  const texture = new THREE.DataTexture(bytes, STATE_WIDTH, rows, THREE.RedFormat, THREE.UnsignedByteType);
  texture.minFilter = texture.magFilter = THREE.NearestFilter;
  texture.generateMipmaps = false;
  return texture;
}

// A material whose pass draws the uses whose state has the bit 'keep', from the model's texture.
function stateMaterial(parameters, keep, states) {
  const material = new THREE.MeshStandardMaterial(parameters);
  material.defines = { USE_STATE_KEEP: keep };
  material.onBeforeCompile = (shader) => {
    shader.uniforms.useStates = states;
    shader.vertexShader = STATE_VERTEX_HEAD + shader.vertexShader.replace('#include <fog_vertex>', `#include <fog_vertex>\n${STATE_VERTEX_CULL}\n`);
  };
  return material;
}

// The coarse parts' material: the state's cull, the point's size, the box cast and lit.
function coarseMaterial(parameters, keep, states, cast) {
  const material = new THREE.MeshStandardMaterial(parameters);
  material.defines = { USE_STATE_KEEP: keep, COARSE: 1 };
  material.onBeforeCompile = (shader) => {
    Object.assign(shader.uniforms, cast, { useStates: states });
    const uniforms = 'uniform vec2 castViewport; uniform float castMaxPoint; uniform mat4 castProjection; uniform mat4 castProjectionInverse;\n';
    shader.vertexShader = STATE_VERTEX_HEAD + uniforms + 'attribute vec3 halfSize; varying vec3 vCastCentre; varying vec3 vCastHalf;\n' +
      shader.vertexShader.replace('#include <fog_vertex>', `#include <fog_vertex>\n${COARSE_VERTEX}\n${STATE_VERTEX_CULL}\n`);
    const lights = THREE.ShaderChunk.lights_fragment_begin
      .replace('- vViewPosition', 'castPosition').replace('normalize( vViewPosition )', 'normalize( - castPosition )');
    const clipping = THREE.ShaderChunk.clipping_planes_fragment.replace(/vClipPosition/g, '( - castPosition )');
    shader.fragmentShader = uniforms + 'varying vec3 vCastCentre; varying vec3 vCastHalf;\n' + shader.fragmentShader
      .replace('#include <clipping_planes_fragment>', COARSE_FRAGMENT + clipping)
      .replace('#include <normal_fragment_begin>', 'float faceDirection = 1.0; vec3 normal = castNormal; vec3 nonPerturbedNormal = normal;')
      .replace('#include <lights_fragment_begin>', lights);
  };
  return material;
}

// One colour, cut by the section plane: the outline's and the edges' fragments.
const FLAT_CLIPPED_FRAGMENT = `
      #include <clipping_planes_pars_fragment>
      uniform vec3 colour;
      void main() {
        #include <clipping_planes_fragment>
        gl_FragColor = vec4(colour, 1.0);
      }`;

// An outline drawn behind the part: its back faces pushed out along smooth normals by a number
// of pixels, whatever the zoom.
function outlineMaterial(resolution) {
  return new THREE.ShaderMaterial({
    uniforms: { colour: { value: new THREE.Color() }, thickness: { value: 4.0 }, resolution: { value: resolution } },
    vertexShader: `
      #include <clipping_planes_pars_vertex>
      uniform float thickness; uniform vec2 resolution;
      void main() {
        vec4 mvPosition = modelViewMatrix * vec4(position, 1.0);
        #include <clipping_planes_vertex>
        vec4 clip = projectionMatrix * mvPosition;
        vec3 n = normalize(normalMatrix * normal);
        vec2 dir = (projectionMatrix * vec4(n, 0.0)).xy;
        float len = length(dir);
        if (len > 1e-6) clip.xy += dir / len * thickness * 2.0 / resolution * clip.w;
        gl_Position = clip;
      }`,
    fragmentShader: FLAT_CLIPPED_FRAGMENT,
    clipping: true,
    // Both sides: a part of one face has no back faces to push out, and its outline is its
    // own faces pushed out. Pushed out, they stretch across the part's own faces, nearer than
    // some of them: drawn before the part and leaving no depth, so that the part is drawn over
    // them whole, never in slivers, and the outline shows around it alone.
    side: THREE.DoubleSide,
    depthWrite: false,
  });
}

// Lines instanced by a matrix a use: the edges of one shape (whose box is 'box') at many places
// in one draw call. A use small on screen has its edges faded, and none below EDGES_FROM pixels
// across: there they would cover the part, and a model seen whole would read as its edges.
function instancedEdgesMaterial(resolution, box) {
  return new THREE.ShaderMaterial({
    uniforms: { colour: { value: new THREE.Color(EDGE_COLOUR) }, resolution: { value: resolution },
      shapeCentre: { value: box.getCenter(new THREE.Vector3()) }, shapeRadius: { value: box.getSize(new THREE.Vector3()).length() / 2 } },
    defines: { EDGES_FROM: EDGES_FROM.toFixed(1), EDGES_FULL: EDGES_FULL.toFixed(1) },
    vertexShader: `
      #include <clipping_planes_pars_vertex>
      attribute mat4 useMatrix;
      uniform vec2 resolution; uniform vec3 shapeCentre; uniform float shapeRadius;
      varying float vShown;
      void main() {
        mat4 place = viewMatrix * useMatrix;
        vec4 mvPosition = place * vec4(position, 1.0);
        gl_Position = projectionMatrix * mvPosition;
        #include <clipping_planes_vertex>
        float across = shapeRadius * length(useMatrix[0].xyz) * projectionMatrix[1][1] * resolution.y;
        if (!isOrthographic) across /= max(-(place * vec4(shapeCentre, 1.0)).z, 1e-9);
        vShown = clamp((across - EDGES_FROM) / (EDGES_FULL - EDGES_FROM), 0.0, 1.0);
      }`,
    fragmentShader: `
      #include <clipping_planes_pars_fragment>
      uniform vec3 colour; varying float vShown;
      void main() {
        #include <clipping_planes_fragment>
        if (vShown <= 0.0) discard;
        gl_FragColor = vec4(colour, vShown);
      }`,
    clipping: true,
    transparent: true,
  });
}

// Puts the model's image on screen with its depth, so that what is drawn over it is hidden
// where the model is in front.
function compositeMaterial(target) {
  return new THREE.ShaderMaterial({
    uniforms: { colour: { value: target.texture }, depth: { value: target.depthTexture } },
    vertexShader: `varying vec2 at; void main() { at = uv; gl_Position = vec4(position.xy, 0.0, 1.0); }`,
    fragmentShader: `
      uniform sampler2D colour; uniform sampler2D depth; varying vec2 at;
      void main() { gl_FragColor = linearToOutputTexel(texture2D(colour, at)); gl_FragDepth = texture2D(depth, at).r; }`,
    depthTest: true,
    depthFunc: THREE.AlwaysDepth,
    depthWrite: true,
    transparent: true,
    blending: THREE.CustomBlending,
    blendSrc: THREE.OneFactor,
    blendDst: THREE.OneMinusSrcAlphaFactor,
  });
}

function lights() {
  const hemisphere = new THREE.HemisphereLight(0xffffff, 0x8d99a6, 1.6);
  const key = new THREE.DirectionalLight(0xffffff, 1.7);
  key.position.set(1, -1.5, 2);
  const fill = new THREE.DirectionalLight(0xffffff, 0.6);
  fill.position.set(-1.5, 1, 0.5);
  return [hemisphere, key, fill];
}

// A use's place along a curve through the model's box that keeps near places near (Morton's
// order of its box's centre, 10 bits an axis): chunks of uses in this order lie together.
function nearOrder(boxes, bounds) {
  const count = boxes.length / 6;
  const codes = new Uint32Array(count);
  const size = bounds.getSize(new THREE.Vector3());
  const spread = (v) => {
    let x = v & 0x3ff;
    x = (x | (x << 16)) & 0x030000ff;
    x = (x | (x << 8)) & 0x0300f00f;
    x = (x | (x << 4)) & 0x030c30c3;
    x = (x | (x << 2)) & 0x09249249;
    return x;
  };
  const cell = (k, u) => Math.min(1023, Math.max(0, Math.floor(((boxes[u * 6 + k] + boxes[u * 6 + 3 + k]) / 2 - bounds.min.getComponent(k))
    / Math.max(size.getComponent(k), 1e-12) * 1024)));
  for (let u = 0; u < count; ++u) codes[u] = (spread(cell(0, u)) | (spread(cell(1, u)) << 1) | (spread(cell(2, u)) << 2)) >>> 0;
  return codes;
}

export class Viewport {
  constructor(canvas) {
    this.canvas = canvas;
    this.renderer = new THREE.WebGLRenderer({ canvas, antialias: false, alpha: true });
    this.renderer.setPixelRatio(Math.min(window.devicePixelRatio, 2));
    this.renderer.info.autoReset = false;
    // Perspective, or orthographic (sizes read alike everywhere); the controls turn either.
    this.perspective = new THREE.PerspectiveCamera(35, 1, 0.1, 100000);
    this.orthographic = new THREE.OrthographicCamera(-1, 1, 1, -1, 0.1, 100000);
    this.orthoHeight = 1;     // what the orthographic view spans at zoom 1, top to bottom
    for (const camera of [this.perspective, this.orthographic]) camera.up.set(0, 0, 1);
    this.camera = this.perspective;
    this.controls = new ViewControls(this.camera, canvas);
    // The wheel zooms toward what is under the pointer, as CAD viewers do.
    this.controls.zoomToCursor = true;
    this.controls.addEventListener('change', () => {
      this.fitClipping();
      this.moving = performance.now();
      this.invalidate(true);
    });
    this.section = null;      // {axis, at}: the part of the model beyond the plane is cut away
    this.clipPlanes = [];
    this.measure = null;      // {points: [Vector3...]} while measuring
    this.scene = new THREE.Scene();      // the model, drawn into the image
    this.overlay = new THREE.Scene();    // what is drawn over it every frame
    this.scene.add(...lights());
    this.overlay.add(...lights());
    this.models = new Map();  // model name -> model
    this.parts = new PartIndex(this.models);  // 3D pick path name -> {model, use}, as known
    this.chunks = [];         // every model's chunks
    this.order = [];          // the chunks the image takes, largest on screen first (plan)
    // What the image does not hold yet, drawn coarse on screen: each model's materials (every
    // face drawn from both sides, so that a part of one face seen from behind is there, not a
    // hole) read its state texture; the coarse ones share what they cast their boxes with.
    this.coarseScene = new THREE.Scene();
    this.coarseScene.add(...lights());
    this.castUniforms = { castViewport: { value: new THREE.Vector2(1, 1) }, castMaxPoint: { value: 64 },
      castProjection: { value: new THREE.Matrix4() }, castProjectionInverse: { value: new THREE.Matrix4() } };
    {
      const range = this.renderer.getContext().getParameter(this.renderer.getContext().ALIASED_POINT_SIZE_RANGE);
      this.castUniforms.castMaxPoint.value = range ? range[1] : 64;
    }
    // For tests and the benchmark: a fixed budget (triangles a frame), no coarse parts, and the
    // covered pixels of each frame while the view turns.
    this.coarseShown = true;
    this.coarseOnScreen = [];  // the chunks drawn coarse on screen each frame (showCoarse)
    this.coverage = null;
    this.lineMaterial = new THREE.LineBasicMaterial({ color: EDGE_COLOUR });
    this.resolution = new THREE.Vector2(1, 1);
    this.outlineMaterial = outlineMaterial(this.resolution);
    this.marks = new THREE.Group();      // hover, flashes: rebuilt when they change
    this.overlay.add(this.marks);
    this.hovered = null;      // {model, use, answer}
    this.outlined = null;     // {name, answer} for tests
    this.xray = false;
    this.acceptance = false;  // parts coloured by the waiting command's answer
    this.selectionPainted = false;  // the selection is in the image's colours, not marks
    this.raycaster = new THREE.Raycaster();
    this.pending = [];        // {kind, since} waiting for the frame that shows them
    this.onFrame = null;      // called with the pending marks after each frame
    this.frameAsked = false;
    this.next = 0;            // the next chunk of the order to draw into the image
    this.planned = false;     // whether the order is the image's
    this.clear = true;        // the image must be cleared before the next chunk
    this.moving = 0;          // when the view last turned
    this.budget = 60000;      // triangles a frame, as the frames show the speed
    this.lastCost = 0;        // what the last frame that drew chunks cost, in triangles
    this.parkedBudget = 60000;  // the budget of frames at rest while the view turns, and back
    this.budgetMoving = false;
    this.lastChunks = null;   // when the last frame that drew chunks began
    this.renders = 0;
    this.drawCalls = 0;
    this.triangles = 0;
    this.firstModelFrame = null;
    this.wholeModelFrame = null;
    this.lastWholeFrame = null;
    this.movingShares = [];
    new ResizeObserver(() => this.resize()).observe(canvas.parentElement);
    this.resize();
  }

  resize() {
    const box = this.canvas.parentElement.getBoundingClientRect();
    this.renderer.setSize(box.width, box.height, false);
    this.perspective.aspect = box.width / Math.max(box.height, 1);
    this.perspective.updateProjectionMatrix();
    this.fitOrthographic();
    this.renderer.getDrawingBufferSize(this.resolution);
    const { x: w, y: h } = this.resolution;
    if (this.target) { this.target.dispose(); this.target.depthTexture.dispose(); }
    // The image holds linear colour, as lighting makes it; half floats keep the dark shades.
    this.target = new THREE.WebGLRenderTarget(Math.max(1, w), Math.max(1, h), { type: THREE.HalfFloatType,
      depthTexture: new THREE.DepthTexture(Math.max(1, w), Math.max(1, h)) });
    if (this.composite) this.composite.material.dispose();
    this.composite = new THREE.Mesh(new THREE.PlaneGeometry(2, 2), compositeMaterial(this.target));
    this.composite.frustumCulled = false;
    this.compositeScene = new THREE.Scene().add(this.composite);
    this.invalidate(true);
  }

  // The image is out of date: clear it when what shows moved (the view, hidden parts), else
  // draw the model over it again (new colours at the same depths).
  invalidate(clear) {
    this.clear = this.clear || clear;
    this.next = 0;
    this.planned = false;
    this.requestRender();
  }

  // Loads a model's binary glTF under its name, in place of what was loaded under it before.
  async load(name, url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    const { meshes, uses } = parseGlb(await response.arrayBuffer(), TOP);
    await uses.names.attach(name);
    this.unload(name);
    return this.addModel(name, url, meshes, uses);
  }

  // A model's shapes, its chunks, its coarse parts and its state texture, from what parseGlb gave.
  addModel(name, url, meshes, uses) {
    const count = uses.mesh.length;
    const rows = Math.max(1, Math.ceil(count / STATE_WIDTH));
    const states = new Uint8Array(STATE_WIDTH * rows);
    const stateTextureOf = stateTexture(states, rows);
    const model = { name, url, visible: true, uses, meshNames: meshes.map((m) => m.name), root: new THREE.Group(), flags: new Uint8Array(count),
      flashes: new Map(), flashTimers: new Map(), chunkOf: new Int32Array(count), slot: new Int32Array(count),
      boxes: new Float32Array(count * 6), groups: [], chunks: [], painted: new Uint8Array(count),
      states, stateTexture: stateTextureOf, stateUniform: { value: stateTextureOf }, materials: new Map(), coarse: null };
    const members = meshes.map(() => []);
    for (let u = 0; u < count; ++u) members[uses.mesh[u]].push(u);
    let merged = 0;  // triangles merged so far: the smallest shapes first
    const trianglesOf = (mesh) => mesh.primitives.reduce((n, p) => n + (p.geometry.index ? p.geometry.index.count : p.geometry.attributes.position.count) / 3, 0);
    const bySize = meshes.map((_, m) => m).sort((a, b) => trianglesOf(meshes[a]) - trianglesOf(meshes[b]));
    const totalTriangles = meshes.reduce((n, mesh, m) => n + trianglesOf(mesh) * members[m].length, 0);
    const matrix = new THREE.Matrix4();
    // Every use's box, and the model's: chunks take uses that lie near one another.
    const shapeBoxes = meshes.map((mesh) => mesh.primitives.reduce((box, p) => box.union(p.geometry.boundingBox), new THREE.Box3()));
    const bounds = new THREE.Box3();
    for (let u = 0; u < count; ++u) {
      matrix.fromArray(uses.matrices, u * 16);
      const world = shapeBoxes[uses.mesh[u]].clone().applyMatrix4(matrix);
      model.boxes.set([world.min.x, world.min.y, world.min.z, world.max.x, world.max.y, world.max.z], u * 6);
      bounds.union(world);
    }
    const near = nearOrder(model.boxes, bounds);
    for (const m of bySize) {
      const mesh = meshes[m];
      if (!members[m].length) continue;
      const box = shapeBoxes[m];
      const triangles = trianglesOf(mesh);
      const group = { index: m, members: Int32Array.from(members[m]), box, primitives: [], welded: null, triangles,
        edgesMaterial: instancedEdgesMaterial(this.resolution, box) };
      for (const p of mesh.primitives) {
        const base = p.colour || BASE[m % BASE.length];
        const lines = new THREE.InstancedBufferGeometry();
        const edgeGeometry = new THREE.EdgesGeometry(p.geometry, 30);
        lines.setAttribute('position', edgeGeometry.getAttribute('position'));
        lines.setAttribute('useMatrix', new THREE.InstancedBufferAttribute(new Float32Array(group.members.length * 16), 16));
        lines.instanceCount = 0;
        const edges = new THREE.LineSegments(lines, group.edgesMaterial);
        edges.frustumCulled = false;
        edges.visible = false;
        group.primitives.push({ geometry: p.geometry, base, opacity: p.opacity < 1 ? p.opacity : 1, lines, edges, edgeGeometry });
        model.root.add(edges);
      }
      // Chunks of the shape's uses, each of uses near one another. A small shape's uses are
      // merged into one mesh a chunk, its vertices placed and coloured a use at a time: drawing
      // many instances of a few triangles costs more per instance than the triangles do (without
      // a graphics card, ten times more). A large shape is instanced: its own triangles outweigh that.
      const order = Array.from(group.members).sort((a, b) => near[a] - near[b]);
      const merge = triangles <= MERGE_SHAPE_TRIANGLES && merged + triangles * order.length <= MERGE_TRIANGLES;
      if (merge) merged += triangles * order.length;
      const chunkTriangles = Math.max(merge ? MERGED_CHUNK_TRIANGLES : CHUNK_TRIANGLES, totalTriangles / CHUNKS);
      const perChunk = Math.max(1, Math.floor(chunkTriangles / Math.max(1, triangles)));
      for (let first = 0; first < order.length; first += perChunk) {
        const chunkUses = order.slice(first, first + perChunk);
        const chunk = { model, group, merged: merge, triangles: triangles * chunkUses.length, primitives: [], uses: chunkUses,
          box: new THREE.Box3(), partRadius: 0, key: 0, shown: 0 };
        chunkUses.forEach((u, i) => { model.chunkOf[u] = model.chunks.length; model.slot[u] = i; });
        this.chunkBounds(chunk);
        for (const p of group.primitives) chunk.primitives.push(merge ? this.mergedPrimitive(model, p, chunkUses) : this.instancedPrimitive(model, p, chunkUses));
        for (const p of chunk.primitives) for (const object of [p.solid, p.ghost]) {
          object.frustumCulled = false;  // the chunks are culled as a whole, by their boxes
          object.matrixAutoUpdate = false;
          object.visible = false;
          object.raycast = () => {};     // picking goes through the parts' own boxes
          model.root.add(object);
        }
        model.chunks.push(chunk);
      }
      model.groups[m] = group;
    }
    this.coarseParts(model);
    model.picker = new PartPicker(model.boxes);
    this.models.set(name, model);
    this.scene.add(model.root);
    for (let u = 0; u < count; ++u) { this.setState(model, u); this.paint(model, u); }
    this.orderChunks();
    this.updateEdges(model);
    this.view('iso');
    this.warmUp(model);
    return count;
  }

  // Every program the model's passes may take (X-ray's among them) made now, not in the frame
  // that first needs it: without a graphics card a program takes a tenth of a second to make.
  warmUp(model) {
    const seen = new Set();
    // The image's programs write linear colour, the screen's (coarse parts not yet in the image)
    // the output's.
    const compile = (object, material, scene, target = scene === this.scene ? this.target : null) => {
      const was = object.material;
      object.material = material;
      this.renderer.setRenderTarget(target);
      this.renderer.compile(object, this.camera, scene);
      this.renderer.setRenderTarget(null);
      object.material = was;
      // Linked now, and its uniforms looked up, rather than waited for in that frame.
      const program = this.renderer.properties.get(Array.isArray(material) ? material[0] : material).currentProgram;
      if (program) { program.getUniforms(); program.getAttributes(); }
    };
    for (const chunk of model.chunks) {
      for (const p of chunk.primitives) {
        const key = `${p.kind} ${p.opacity}`;
        if (seen.has(key)) continue;
        seen.add(key);
        for (const keep of [KEEP_SHOWN, KEEP_SELECTED]) compile(p.solid, this.material(model, p.kind, keep, p.opacity), this.scene);
        compile(p.ghost, p.ghost.material, this.scene);
      }
      if (seen.has('coarse')) continue;
      seen.add('coarse');
      for (const keep of [KEEP_SHOWN, KEEP_SELECTED, KEEP_UNSELECTED]) {
        compile(model.coarse.solid, [this.material(model, 'coarse', keep)], this.coarseScene);
        compile(model.coarse.solid, [this.material(model, 'coarse', keep)], this.coarseScene, this.target);
      }
    }
  }

  // A chunk's box, round its uses' boxes, and the half diagonal of its largest use.
  chunkBounds(chunk) {
    const b = chunk.model.boxes;
    const box = chunk.box.makeEmpty();
    let largest = 0;
    for (const u of chunk.uses) {
      const k = u * 6;
      box.expandByPoint(new THREE.Vector3(b[k], b[k + 1], b[k + 2])).expandByPoint(new THREE.Vector3(b[k + 3], b[k + 4], b[k + 5]));
      largest = Math.max(largest, Math.hypot(b[k + 3] - b[k], b[k + 4] - b[k + 1], b[k + 5] - b[k + 2]) / 2);
    }
    chunk.partRadius = largest;
  }

  // The model's coarse parts: a point a use at its box's centre, with its half size, colour and
  // index, laid out chunk by chunk in one geometry, which each frame draws the ranges of the
  // chunks it takes from (drawCoarse). One geometry, not one a chunk: without a graphics card
  // the first draw of each geometry over buffers of 10^6 points took 20 ms, of 300 chunks 6 s.
  // Colours are four bytes a point: three a point were converted again for each geometry.
  coarseParts(model) {
    const count = model.uses.mesh.length;
    const position = new Float32Array(count * 3), half = new Float32Array(count * 3), index = new Float32Array(count);
    const b = model.boxes;
    let at = 0;
    for (const chunk of model.chunks) {
      chunk.coarseStart = at;
      for (const u of chunk.uses) {
        for (let k = 0; k < 3; ++k) {
          position[at * 3 + k] = (b[u * 6 + k] + b[u * 6 + 3 + k]) / 2;
          half[at * 3 + k] = Math.max((b[u * 6 + 3 + k] - b[u * 6 + k]) / 2, 1e-9);
        }
        index[at++] = u;
      }
    }
    const colours = new Uint8Array(count * 4).fill(255);
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(position, 3));
    geometry.setAttribute('halfSize', new THREE.BufferAttribute(half, 3));
    geometry.setAttribute('color', new THREE.BufferAttribute(colours, 4, true));
    geometry.setAttribute('useIndex', new THREE.BufferAttribute(index, 1));
    // A group a run of chunks drawn (materials of one entry, so that three.js draws each group).
    model.coarse = { geometry, color: geometry.attributes.color,
      solid: new THREE.Points(geometry, [this.material(model, 'coarse', KEEP_SHOWN)]),
      ghost: new THREE.Points(geometry, [this.material(model, 'coarse', KEEP_UNSELECTED)]) };
    for (const object of [model.coarse.solid, model.coarse.ghost]) {
      object.frustumCulled = false;
      object.matrixAutoUpdate = false;
      object.visible = false;
      object.raycast = () => {};     // a coarse part is never hit
      this.coarseScene.add(object);
    }
  }

  // Draws the coarse parts of these chunks (into the image, or on screen): a draw call a run of
  // chunks that lie one after the other in their model's geometry.
  drawCoarse(chunks) {
    const keep = this.xray ? KEEP_SELECTED : KEEP_SHOWN;
    for (const model of this.models.values()) {
      model.coarse.geometry.clearGroups();
      model.coarse.solid.visible = model.coarse.ghost.visible = false;
    }
    const sorted = chunks.slice().sort((a, b) => (a.model === b.model ? a.coarseStart - b.coarseStart : a.model.name < b.model.name ? -1 : 1));
    for (let i = 0; i < sorted.length;) {
      const { model, coarseStart } = sorted[i];
      let end = coarseStart;
      while (i < sorted.length && sorted[i].model === model && sorted[i].coarseStart === end) end += sorted[i++].uses.length;
      model.coarse.geometry.addGroup(coarseStart, end - coarseStart, 0);
      model.coarse.solid.visible = true;
      model.coarse.solid.material[0] = this.material(model, 'coarse', keep);
      model.coarse.ghost.visible = this.xray;
    }
    this.castFrom(this.camera);
    this.renderer.render(this.coarseScene, this.camera);
  }

  // A model's materials, made once: 'instanced', 'merged' or 'coarse', for the state bit
  // 'keep', at an opacity (a ghost's is the X-ray's).
  material(model, kind, keep, opacity = 1) {
    const key = `${kind} ${keep} ${opacity}`;
    let material = model.materials.get(key);
    if (material) return material;
    const ghost = keep === KEEP_UNSELECTED;
    const parameters = { color: 0xffffff, metalness: 0.1, roughness: 0.6, side: THREE.DoubleSide, vertexColors: kind !== 'instanced' };
    // See-through faces in one pass, not back faces then front ones: half the work, and no
    // programs made for each side in the first frame that draws them.
    if (ghost) Object.assign(parameters, { transparent: true, opacity: 0.12, depthWrite: false, forceSinglePass: true });
    else if (opacity < 1) Object.assign(parameters, { transparent: true, opacity, depthWrite: false, forceSinglePass: true });
    else if (kind === 'instanced' || kind === 'merged') Object.assign(parameters, { polygonOffset: true, polygonOffsetFactor: 1, polygonOffsetUnits: 1 });
    material = kind === 'coarse' ? coarseMaterial(parameters, keep, model.stateUniform, this.castUniforms)
      : stateMaterial(parameters, keep, model.stateUniform);
    model.materials.set(key, material);
    return material;
  }

  // Every model's chunks; which of them a frame draws, and in what order, is planned anew with
  // each image (plan).
  orderChunks() {
    const all = [];
    for (const model of this.models.values()) all.push(...model.chunks);
    this.chunks = all;
    this.order = [];
    this.invalidate(true);
  }

  unload(name) {
    const model = this.models.get(name);
    if (!model) return;
    if (this.hovered && this.hovered.model === model) this.setOutline(null, null);
    for (const timer of model.flashTimers.values()) clearTimeout(timer);
    this.scene.remove(model.root);
    for (const chunk of model.chunks) {
      for (const p of chunk.primitives) {
        p.geometry.dispose();
        if (!chunk.merged) { p.solid.dispose(); p.ghost.dispose(); }
      }
    }
    this.coarseScene.remove(model.coarse.solid, model.coarse.ghost);
    model.coarse.geometry.dispose();
    for (const group of model.groups) {
      if (!group) continue;
      for (const p of group.primitives) {
        p.geometry.dispose();
        p.lines.dispose();
        p.edgeGeometry.dispose();
        if (p.edges.parent) p.edges.parent.remove(p.edges);
      }
      if (group.welded) for (const g of group.welded) g.dispose();
      group.edgesMaterial.dispose();
    }
    for (const material of model.materials.values()) material.dispose();
    model.stateTexture.dispose();
    this.models.delete(name);
    this.orderChunks();
    this.updateOverlay();
  }

  setModelVisible(name, visible) {
    const model = this.models.get(name);
    if (!model) return;
    model.visible = visible;
    model.root.visible = visible;
    if (!visible && this.hovered && this.hovered.model === model) this.setOutline(null, null);
    this.updateEdges(model);
    this.updateOverlay();
    this.invalidate(true);
  }

  // A chunk of one primitive's uses: instanced, a solid and a ghost (X-ray) instance a use,
  // which share their matrices and colours; each use's index says where its state is.
  instancedPrimitive(model, p, chunkUses) {
    const count = chunkUses.length;
    const geometry = new THREE.BufferGeometry();
    for (const key of ['position', 'normal']) geometry.setAttribute(key, p.geometry.getAttribute(key));
    if (p.geometry.index) geometry.setIndex(p.geometry.index);
    geometry.setAttribute('useIndex', new THREE.InstancedBufferAttribute(Float32Array.from(chunkUses), 1));
    const solid = new THREE.InstancedMesh(geometry, this.material(model, 'instanced', KEEP_SHOWN, p.opacity), count);
    const ghost = new THREE.InstancedMesh(geometry, this.material(model, 'instanced', KEEP_UNSELECTED), count);
    const matrix = new THREE.Matrix4();
    chunkUses.forEach((u, slot) => solid.setMatrixAt(slot, matrix.fromArray(model.uses.matrices, u * 16)));
    solid.setColorAt(0, new THREE.Color());
    ghost.instanceMatrix = solid.instanceMatrix;
    ghost.instanceColor = solid.instanceColor;
    return { solid, ghost, geometry, opacity: p.opacity, kind: 'instanced' };
  }

  // A chunk of one primitive's uses merged into one mesh: each use's vertices placed by its
  // matrix, once, and coloured; each vertex's use index says where its state is.
  mergedPrimitive(model, p, chunkUses) {
    const count = chunkUses.length;
    const shape = p.geometry;
    const vertices = shape.attributes.position.count;
    const indices = shape.index ? shape.index.array : null;
    const perUse = indices ? indices.length : vertices;
    const position = new Float32Array(count * vertices * 3), normal = new Float32Array(count * vertices * 3);
    const useIndex = new Float32Array(count * vertices);
    const Index = count * vertices > 65535 ? Uint32Array : Uint16Array;
    const index = new Index(count * perUse);
    const matrix = new THREE.Matrix4(), normalMatrix = new THREE.Matrix3(), v = new THREE.Vector3();
    const from = shape.attributes;
    chunkUses.forEach((u, i) => {
      matrix.fromArray(model.uses.matrices, u * 16);
      normalMatrix.getNormalMatrix(matrix);
      for (let k = 0, at = i * vertices; k < vertices; ++k, ++at) {
        v.fromBufferAttribute(from.position, k).applyMatrix4(matrix);
        position[at * 3] = v.x; position[at * 3 + 1] = v.y; position[at * 3 + 2] = v.z;
        v.fromBufferAttribute(from.normal, k).applyMatrix3(normalMatrix).normalize();
        normal[at * 3] = v.x; normal[at * 3 + 1] = v.y; normal[at * 3 + 2] = v.z;
        useIndex[at] = u;
      }
      for (let k = 0; k < perUse; ++k) index[i * perUse + k] = i * vertices + (indices ? indices[k] : k);
    });
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(position, 3));
    geometry.setAttribute('normal', new THREE.BufferAttribute(normal, 3));
    // Four bytes a colour: three would be converted on every upload (a paint) without a graphics card.
    geometry.setAttribute('color', new THREE.BufferAttribute(new Uint8Array(count * vertices * 4).fill(255), 4, true));
    geometry.setAttribute('useIndex', new THREE.BufferAttribute(useIndex, 1));
    geometry.setIndex(new THREE.BufferAttribute(index, 1));
    const solid = new THREE.Mesh(geometry, this.material(model, 'merged', KEEP_SHOWN, p.opacity));
    const ghost = new THREE.Mesh(geometry, this.material(model, 'merged', KEEP_UNSELECTED));
    return { solid, ghost, geometry, vertices, opacity: p.opacity, kind: 'merged' };
  }

  // A use's byte in the state texture: hidden, shown, or shown and selected (X-ray's solid pass
  // draws those, its ghost pass the others shown).
  setState(model, u) {
    const f = model.flags[u];
    const state = f & HIDDEN ? STATE_HIDDEN : f & SELECTED ? STATE_SELECTED : STATE_SHOWN;
    const was = model.states[u];
    if (was === state) return false;
    model.states[u] = state;
    model.stateTexture.needsUpdate = true;
    // A chunk none of whose uses is shown is left out of the plan.
    model.chunks[model.chunkOf[u]].shown += (state & KEEP_SHOWN) - (was & KEEP_SHOWN);
    return true;
  }

  // The colour a use is drawn in the image and coarse: its own, or tinted for the selection.
  paint(model, u) {
    const chunk = model.chunks[model.chunkOf[u]];
    const colour = new THREE.Color();
    chunk.group.primitives.forEach((shape, i) => {
      this.colourFor(model, u, shape.base, false, colour);
      const p = chunk.primitives[i];
      const r = Math.round(colour.r * 255), g = Math.round(colour.g * 255), b = Math.round(colour.b * 255);
      if (i === 0) {
        const coarse = model.coarse.color, at = (chunk.coarseStart + model.slot[u]) * 4;
        coarse.array[at] = r; coarse.array[at + 1] = g; coarse.array[at + 2] = b;
        coarse.needsUpdate = true;
      }
      if (chunk.merged) {
        const array = p.geometry.attributes.color.array;
        for (let k = model.slot[u] * p.vertices * 4, end = k + p.vertices * 4; k < end; k += 4) {
          array[k] = r; array[k + 1] = g; array[k + 2] = b;
        }
        p.geometry.attributes.color.needsUpdate = true;
        return;
      }
      p.solid.setColorAt(model.slot[u], colour);
      p.solid.instanceColor.needsUpdate = true;
    });
    model.painted[u] = this.selectionPainted ? model.flags[u] & SELECTED : 0;
  }

  // A flash or the selection colours the part; a hover only lightens it (its outline says the
  // answer), so that the part's own colours, or the selection's, still read under the pointer.
  colourFor(model, u, base, marked, out) {
    const flash = marked && model.flashes.get(u);
    const hover = marked && this.hovered && this.hovered.model === model && this.hovered.use === u ? this.hovered.answer : null;
    out.copy(base);
    if (flash) return out.lerp(COLOURS[flash], 0.7);
    const accepts = this.acceptance && model.accepts;
    if (accepts && accepts[u]) out.copy(accepts[u] === TAKEN ? COLOURS.accepted : COLOURS.refused);
    // The selection's own blue, nearly whole: a pink part selected reads blue, not grey-purple.
    if (model.flags[u] & SELECTED && (marked || this.selectionPainted)) out.lerp(COLOURS.selected, 0.9);
    if (hover) out.lerp(HOVER_LIGHT, 0.3);
    return out;
  }

  // Edges of every shown part of a small model, drawn with it; those of the selected parts of a
  // large one, drawn over it.
  updateEdges(model) {
    const all = model.uses.mesh.length <= EDGES_FOR_ALL && !this.xray;
    let budget = EDGES_SELECTED;
    for (const group of model.groups) {
      if (!group) continue;
      const target = group.primitives[0].lines.getAttribute('useMatrix');
      let n = 0;
      for (const u of group.members) {
        const f = model.flags[u];
        if (f & HIDDEN) continue;
        if (!all && (!(f & SELECTED) || budget <= 0)) continue;
        if (!all) --budget;
        target.array.set(model.uses.matrices.subarray(u * 16, u * 16 + 16), n++ * 16);
      }
      for (const p of group.primitives) {
        const attribute = p.lines.getAttribute('useMatrix');
        if (attribute !== target) attribute.array.set(target.array.subarray(0, n * 16));
        attribute.needsUpdate = true;
        p.lines.instanceCount = n;
        p.edges.visible = n > 0 && model.visible;
        // Drawn with the model when they are every part's, over it when they mark the selection.
        const parent = all ? model.root : this.overlay;
        if (p.edges.parent !== parent) parent.add(p.edges);
      }
    }
    model.edgesForAll = all;
    this.invalidate(false);
  }

  // Frames the shown parts (or only those given, as {model, use}) from a direction: 'iso',
  // 'top', 'front', or the current one.
  view(direction, only) {
    const box = new THREE.Box3();
    const add = (model, u) => {
      const b = model.boxes;
      box.expandByPoint(new THREE.Vector3(b[u * 6], b[u * 6 + 1], b[u * 6 + 2]));
      box.expandByPoint(new THREE.Vector3(b[u * 6 + 3], b[u * 6 + 4], b[u * 6 + 5]));
    };
    if (only) for (const { model, use } of only) add(model, use);
    else for (const model of this.models.values()) {
      if (!model.visible) continue;
      for (let u = 0; u < model.flags.length; ++u) if (!(model.flags[u] & HIDDEN)) add(model, u);
    }
    if (box.isEmpty()) return false;
    const centre = box.getCenter(new THREE.Vector3());
    const radius = Math.max(box.getSize(new THREE.Vector3()).length() / 2, 1e-6);
    // The six standard views and the isometric one; the model is Z-up. Top and bottom look a
    // hair off the axis, so that the orbit's up stays defined.
    const d = VIEWS[direction] ? new THREE.Vector3(...VIEWS[direction]).normalize()
      : this.camera.position.clone().sub(this.controls.target).normalize();
    const distance = radius / Math.sin(THREE.MathUtils.degToRad(this.perspective.fov / 2)) * 1.3;
    for (const camera of [this.perspective, this.orthographic]) {
      camera.position.copy(centre).addScaledVector(d, distance);
      camera.zoom = 1;
    }
    this.orthoHeight = radius * 2 * 1.3;
    this.fitOrthographic();
    this.controls.target.copy(centre);
    this.controls.update();
    this.fitClipping();
    this.invalidate(true);
    return true;
  }

  // The orthographic camera's frustum: orthoHeight tall at zoom 1, the canvas's shape.
  fitOrthographic() {
    const aspect = this.perspective.aspect;
    const o = this.orthographic;
    o.top = this.orthoHeight / 2; o.bottom = -o.top;
    o.right = o.top * aspect; o.left = -o.right;
    o.updateProjectionMatrix();
  }

  // Switches between perspective and orthographic, keeping what the view shows at its target.
  setOrthographic(on) {
    if (!!on === !!this.camera.isOrthographicCamera) return;
    const from = this.camera;
    const to = on ? this.orthographic : this.perspective;
    const target = this.controls.target;
    const back = from.position.clone().sub(target);
    const distance = back.length();
    const tan = Math.tan(THREE.MathUtils.degToRad(this.perspective.fov / 2));
    if (on) {
      this.orthoHeight = 2 * distance * tan;
      to.zoom = 1;
      this.fitOrthographic();
      to.position.copy(from.position);
    } else {
      const height = this.orthoHeight / from.zoom;
      to.position.copy(target).addScaledVector(back.normalize(), height / 2 / tan);
    }
    to.quaternion.copy(from.quaternion);
    this.camera = to;
    this.controls.object = to;
    this.controls.update();
    this.fitClipping();
    this.invalidate(true);
  }

  // The box of every shown model, or null.
  bounds() {
    const box = new THREE.Box3();
    for (const model of this.models.values()) {
      if (!model.visible || !model.picker.nodes) continue;
      const b = model.picker.nodeBoxes;
      box.expandByPoint(new THREE.Vector3(b[0], b[1], b[2]));
      box.expandByPoint(new THREE.Vector3(b[3], b[4], b[5]));
    }
    return box.isEmpty() ? null : box;
  }

  // Near and far follow the model whenever the view changes, so that zooming and turning never
  // cut away what is in front of the camera: far just beyond the model's farthest point, near
  // just before its nearest part (a share of far when the camera is among the parts).
  fitClipping() {
    const bounds = this.bounds();
    if (!bounds) return;
    const camera = this.camera;
    const centre = bounds.getCenter(new THREE.Vector3());
    const radius = Math.max(bounds.getSize(new THREE.Vector3()).length() / 2, 1e-9);
    const ahead = camera.getWorldDirection(new THREE.Vector3());
    const depth = centre.clone().sub(camera.position).dot(ahead);
    const far = Math.max(depth + radius, radius * 1e-3) * 1.01;
    let near;
    if (camera.isOrthographicCamera) {
      near = depth - radius * 1.01;
    } else {
      let nearest = Infinity;
      for (const model of this.models.values())
        if (model.visible) nearest = Math.min(nearest, model.picker.distanceFrom(camera.position));
      // A part's nearest point may lie off the axis: its depth is at least its distance times the
      // cosine of the frustum's widest half angle.
      const half = Math.atan(Math.tan(THREE.MathUtils.degToRad(camera.fov / 2)) * Math.hypot(1, camera.aspect));
      near = Math.max(nearest * Math.cos(half) * 0.95, far * 1e-5);
      near = Math.min(near, far * 0.5);
    }
    if (camera.near !== near || camera.far !== far) {
      camera.near = near;
      camera.far = far;
      camera.updateProjectionMatrix();
    }
  }

  selectedNames() {
    return this.selectedPaths || [];
  }

  // A section: the model cut by a plane across axis 'x', 'y' or 'z' (the file's axes), at a
  // share of the model's extent along it (0 to 1); what lies beyond the plane is not drawn, nor
  // hit. Faces are drawn from both sides, so the cut shows the parts' insides. null: no section.
  setSection(axis, share) {
    const bounds = this.bounds();
    if (!axis || !bounds) {
      this.section = null;
      this.clipPlanes = [];
    } else {
      const k = { x: 0, y: 1, z: 2 }[axis];
      const min = bounds.min.getComponent(k), max = bounds.max.getComponent(k);
      const at = min + (max - min) * Math.min(1, Math.max(0, share));
      const normal = new THREE.Vector3().setComponent(k, -1);
      this.section = { axis, share, at };
      this.clipPlanes = [new THREE.Plane(normal, at)];
    }
    this.renderer.clippingPlanes = this.clipPlanes;
    this.invalidate(true);
    return this.section;
  }

  // Measuring: each point given (a hit in the view) is marked; two give their distance, a third
  // starts again. Lengths in the file's millimetres (the view is in metres).
  setMeasuring(on) {
    this.measure = on ? { points: [] } : null;
    this.updateMeasure();
  }

  addMeasurePoint(point) {
    if (!this.measure) return null;
    if (this.measure.points.length >= 2) this.measure.points = [];
    this.measure.points.push(point.clone());
    this.updateMeasure();
    return this.measured();
  }

  measured() {
    if (!this.measure) return null;
    const [a, b] = this.measure.points;
    const mm = (v) => v.clone().multiplyScalar(1000);
    return { points: this.measure.points.map((p) => mm(p).toArray()),
      distance: a && b ? a.distanceTo(b) * 1000 : null,
      delta: a && b ? mm(b).sub(mm(a)).toArray().map(Math.abs) : null };
  }

  updateMeasure() {
    if (!this.measureMarks) {
      this.measureMarks = new THREE.Group();
      this.overlay.add(this.measureMarks);
    }
    this.measureMarks.clear();
    const points = this.measure ? this.measure.points : [];
    const bounds = this.bounds();
    const size = bounds ? bounds.getSize(new THREE.Vector3()).length() * 0.006 : 0.001;
    const material = new THREE.MeshBasicMaterial({ color: 0xf59e0b, depthTest: false });
    for (const p of points) {
      const dot = new THREE.Mesh(new THREE.SphereGeometry(size, 12, 8), material);
      dot.position.copy(p);
      dot.renderOrder = 10;
      this.measureMarks.add(dot);
    }
    if (points.length === 2) {
      const line = new THREE.Line(new THREE.BufferGeometry().setFromPoints(points),
        new THREE.LineBasicMaterial({ color: 0xf59e0b, depthTest: false }));
      line.renderOrder = 10;
      this.measureMarks.add(line);
    }
    this.requestRender();
  }

  // What the properties panel shows of a part: its path name, its product's mesh and uses, its
  // box in the file's millimetres, its colour and its triangles; null for no such part.
  properties(name) {
    const part = this.parts.get(name);
    if (!part) return null;
    const { model, use } = part;
    const group = model.groups[model.uses.mesh[use]];
    const b = model.boxes.subarray(use * 6, use * 6 + 6);
    const mm = (v) => Math.round(v * 1e6) / 1e3;
    const min = [b[0], b[1], b[2]].map(mm), max = [b[3], b[4], b[5]].map(mm);
    return { name, model: model.name, product: model.meshNames[model.uses.mesh[use]], uses: group.members.length,
      min, max, size: max.map((v, k) => Math.round((v - min[k]) * 1e3) / 1e3),
      colour: this.baseColourOf(name), triangles: group.triangles,
      hidden: !!(model.flags[use] & HIDDEN), selected: !!(model.flags[use] & SELECTED) };
  }

  // The view as a PNG: drawn again whole (not a part-drawn image of a large model) and read at once.
  async screenshot() {
    this.drawWhole();
    return new Promise((resolve) => this.canvas.toBlob(resolve, 'image/png'));
  }

  // Brings the image up to date at once, whatever the budget, and puts it on screen.
  drawWhole() {
    while (!this.whole()) this.drawChunks(performance.now() - 1000);
    this.renderNow();
  }

  // What the screen shows, drawn whole: {width, height, covered (pixels the model or a mark
  // covers), at(clientX, clientY) -> [r, g, b, a]}. Read in the task that drew it, so that the
  // drawing buffer still holds the frame.
  readScreen() {
    this.drawWhole();
    const gl = this.renderer.getContext();
    const width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
    const pixels = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    let covered = 0;
    for (let i = 3; i < pixels.length; i += 4) if (pixels[i]) ++covered;
    const rect = this.canvas.getBoundingClientRect();
    const at = (clientX, clientY) => {
      const x = Math.floor((clientX - rect.left) / rect.width * width);
      const y = height - 1 - Math.floor((clientY - rect.top) / rect.height * height);
      if (x < 0 || y < 0 || x >= width || y >= height) return null;
      return Array.from(pixels.subarray((y * width + x) * 4, (y * width + x) * 4 + 4));
    };
    return { width, height, covered, at };
  }

  // Hides or shows the parts below a tree row (their path names start with the row's and a
  // '/', or are its 3D pick), as the view's own matter.
  setRowHidden(rowPath, pickPath, hidden) {
    let count = 0;
    for (const model of this.models.values()) {
      let touched = false;
      const range = model.uses.names.rangeOf(rowPath);
      for (let u = range ? range.first : 0; range && u < range.first + range.count; ++u) {
        ++count;
        const now = hidden ? HIDDEN : 0;
        if ((model.flags[u] & HIDDEN) !== now) { model.flags[u] ^= HIDDEN; this.setState(model, u); touched = true; }
      }
      if (touched) this.updateEdges(model);
    }
    if (this.hovered && this.hovered.model.flags[this.hovered.use] & HIDDEN) this.setOutline(null, null);
    this.updateOverlay();
    this.invalidate(true);
    return count;
  }

  // Whether every part below a row is hidden (a row without parts: null).
  rowHidden(rowPath, pickPath) {
    let parts = 0, hidden = 0;
    for (const model of this.models.values()) {
      const range = model.uses.names.rangeOf(rowPath);
      for (let u = range ? range.first : 0; range && u < range.first + range.count; ++u) {
        ++parts;
        if (model.flags[u] & HIDDEN) ++hidden;
      }
    }
    return parts ? hidden === parts : null;
  }

  // Frames one model's shown parts.
  fitModel(name) {
    const model = this.models.get(name);
    if (!model || !model.visible) return false;
    const uses = [];
    for (let u = 0; u < model.flags.length; ++u) if (!(model.flags[u] & HIDDEN)) uses.push({ model, use: u });
    return uses.length ? this.view(null, uses) : false;
  }

  // Frames the selected parts; the whole model when nothing is selected.
  fitSelection() {
    const selected = this.selectedUses();
    return this.view(null, selected.length ? selected : null);
  }

  selectedUses() {
    const out = [];
    for (const model of this.models.values()) {
      if (!model.visible) continue;
      for (let u = 0; u < model.flags.length; ++u)
        if ((model.flags[u] & (SELECTED | HIDDEN)) === SELECTED) out.push({ model, use: u });
    }
    return out;
  }

  // Hides the selected parts, or all but them (isolate); showAll brings every part back.
  // What the view hides is the view's: the host's objects stay as they are.
  hideSelected() { return this.setHidden((model, u) => (model.flags[u] & HIDDEN) || (model.flags[u] & SELECTED)); }
  isolateSelected() {
    if (!this.selectedUses().length) return 0;
    return this.setHidden((model, u) => !(model.flags[u] & SELECTED));
  }
  showAll() { return this.setHidden(() => false); }

  setHidden(hide) {
    let hidden = 0;
    for (const model of this.models.values()) {
      for (let u = 0; u < model.flags.length; ++u) {
        const now = hide(model, u) ? HIDDEN : 0;
        hidden += now ? 1 : 0;
        if ((model.flags[u] & HIDDEN) !== now) { model.flags[u] ^= HIDDEN; this.setState(model, u); }
      }
      this.updateEdges(model);
    }
    if (this.hovered && this.hovered.model.flags[this.hovered.use] & HIDDEN) this.setOutline(null, null);
    this.updateOverlay();
    this.invalidate(true);
    return hidden;
  }

  // X-ray: every part but the selected ones drawn as a faint ghost; the hovered one stands out.
  setXray(on) {
    if (this.xray === !!on) return;
    this.xray = !!on;
    // In X-ray the selection is painted (it stands out of the ghosts), else marked when small;
    // what the passes draw follows the state bytes as they are.
    this.showSelection();
    for (const model of this.models.values()) if (model.uses.mesh.length <= EDGES_FOR_ALL) this.updateEdges(model);
    this.invalidate(true);
  }

  // The part under a point of the canvas (client coordinates), or null.
  partAt(clientX, clientY) {
    const hit = this.hitAt(clientX, clientY);
    return hit ? hit.model.uses.names.nameOf(hit.use) || null : null;
  }

  // The part under a point, named: asked of the server when its name is not here yet.
  async partNameAt(clientX, clientY) {
    const hit = this.hitAt(clientX, clientY);
    return hit ? hit.model.uses.names.name(hit.use) : null;
  }

  // Asks for the uses of path names not known yet: the calls that take names take them then.
  resolveNames(paths) {
    return Promise.all([...this.models.values()].map((model) => model.uses.names.resolve(paths)));
  }

  hitAt(clientX, clientY) {
    const rect = this.canvas.getBoundingClientRect();
    const ndc = new THREE.Vector2(((clientX - rect.left) / rect.width) * 2 - 1, -((clientY - rect.top) / rect.height) * 2 + 1);
    this.raycaster.setFromCamera(ndc, this.camera);
    // Nothing nearer than the near plane is drawn, so nothing there is hit: the plane's distance
    // along this ray. An orthographic ray starts from the camera's plane: it is moved to the near
    // plane, which may lie behind it, and ends at the far one.
    const ahead = this.camera.getWorldDirection(new THREE.Vector3());
    if (this.camera.isOrthographicCamera) {
      this.raycaster.ray.origin.addScaledVector(this.raycaster.ray.direction, this.camera.near);
      this.raycaster.near = 0;
      this.raycaster.far = this.camera.far - this.camera.near;
    } else {
      this.raycaster.near = this.camera.near / Math.max(1e-6, this.raycaster.ray.direction.dot(ahead));
      this.raycaster.far = Infinity;
    }
    const kept = this.clipPlanes.length ? (point) => this.clipPlanes.every((plane) => plane.distanceToPoint(point) >= 0) : null;
    const matrix = new THREE.Matrix4();
    let best = null;
    for (const model of this.models.values()) {
      if (!model.visible) continue;
      const found = model.picker.pick(this.raycaster.ray, (u, limit) => {
        matrix.fromArray(model.uses.matrices, u * 16);
        let d = Infinity;
        for (const p of model.groups[model.uses.mesh[u]].primitives) d = Math.min(d, hitGeometry(this.raycaster, p.geometry, matrix, kept));
        return d < limit ? d : Infinity;
      }, (u) => model.flags[u] & HIDDEN);
      if (found && (!best || found.distance < best.distance)) best = { model, use: found.part, distance: found.distance };
    }
    if (best) best.point = this.raycaster.ray.at(best.distance, new THREE.Vector3());
    return best;
  }

  // A point of the canvas (client coordinates) where the named part is what a click hits, or
  // null when it is hidden everywhere: how a test clicks it as a person would.
  screenPointOf(name) {
    const part = this.parts.get(name);
    if (!part || !part.model.visible) return null;
    const rect = this.canvas.getBoundingClientRect();
    const b = part.model.boxes.subarray(part.use * 6, part.use * 6 + 6);
    const box = new THREE.Box3(new THREE.Vector3(b[0], b[1], b[2]), new THREE.Vector3(b[3], b[4], b[5]));
    const centre = box.getCenter(new THREE.Vector3()).project(this.camera);
    const candidates = [[centre.x, centre.y]];
    const corners = [];
    for (const x of [box.min.x, box.max.x]) for (const y of [box.min.y, box.max.y])
      for (const z of [box.min.z, box.max.z]) corners.push(new THREE.Vector3(x, y, z).project(this.camera));
    const xs = corners.map((c) => c.x), ys = corners.map((c) => c.y);
    const [x0, x1, y0, y1] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
    for (let i = 1; i < 10; ++i) for (let j = 1; j < 10; ++j) candidates.push([x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * j / 10]);
    for (const [nx, ny] of candidates) {
      const x = rect.left + (nx + 1) / 2 * rect.width, y = rect.top + (1 - ny) / 2 * rect.height;
      if (x < rect.left + 2 || y < rect.top + 2 || x > rect.right - 2 || y > rect.bottom - 2) continue;
      if (this.partAt(x, y) === name) return { x: Math.round(x * 10) / 10, y: Math.round(y * 10) / 10 };
    }
    return null;
  }

  // The outline of a part: 'accepted', 'refused', 'selected' (a tree row's hover) or null (none);
  // one part has it at a time.
  setOutline(name, answer, since) {
    const part = name && answer ? this.parts.get(name) : null;
    this.hovered = part && part.model.visible && !(part.model.flags[part.use] & HIDDEN)
      ? { model: part.model, use: part.use, answer } : null;
    this.outlined = this.hovered ? { name, answer } : null;
    this.updateOverlay();
    if (since !== undefined) this.pending.push({ kind: 'hover', since });
    this.renderNow();
  }

  // Flashes a part after a pick: 'accepted' or 'refused', for a moment.
  flash(name, answer, since) {
    const part = this.parts.get(name);
    if (!part) return;
    const { model, use } = part;
    model.flashes.set(use, answer);
    clearTimeout(model.flashTimers.get(use));
    model.flashTimers.set(use, setTimeout(() => {
      model.flashes.delete(use);
      model.flashTimers.delete(use);
      if (!this.models.has(model.name)) return;
      this.updateOverlay();
      this.requestRender();
    }, 700));
    this.updateOverlay();
    if (since !== undefined) this.pending.push({ kind: 'click', since });
    this.renderNow();
  }

  // The parts drawn over the image: the hovered one (tinted, outlined, with its edges) and the
  // flashing ones, each a mesh of its own.
  updateOverlay() {
    this.marks.clear();
    const marked = [];
    if (this.hovered) marked.push({ model: this.hovered.model, use: this.hovered.use, outline: this.hovered.answer });
    const isHovered = (model, use) => this.hovered && this.hovered.model === model && this.hovered.use === use;
    for (const model of this.models.values()) {
      if (!model.visible) continue;
      for (const use of model.flashes.keys()) if (!isHovered(model, use)) marked.push({ model, use });
    }
    if (!this.selectionPainted) {
      for (const { model, use } of this.markedSelection || [])
        if (model.visible && this.models.get(model.name) === model && !isHovered(model, use) && !model.flashes.has(use)) marked.push({ model, use });
    }
    for (const { model, use, outline } of marked) {
      if (model.flags[use] & HIDDEN) continue;
      const group = model.groups[model.uses.mesh[use]];
      const holder = new THREE.Group();
      holder.matrixAutoUpdate = false;
      holder.matrix.fromArray(model.uses.matrices, use * 16);
      for (const p of group.primitives) {
        const colour = this.colourFor(model, use, p.base, true, new THREE.Color());
        const mesh = new THREE.Mesh(p.geometry, this.markMaterial(colour));
        holder.add(mesh);
        holder.add(new THREE.LineSegments(p.edgeGeometry, this.lineMaterial));
      }
      if (outline) {
        if (!group.welded) {
          // Smooth normals, so that the outline is pushed out without cracks at sharp edges.
          group.welded = group.primitives.map((p) => {
            const smooth = p.geometry.clone();
            smooth.deleteAttribute('normal');
            const welded = mergeVertices(smooth, 1e-6);
            welded.computeVertexNormals();
            return welded;
          });
        }
        this.outlineMaterial.uniforms.colour.value.copy(COLOURS[outline]);
        for (const welded of group.welded) {
          const mesh = new THREE.Mesh(welded, this.outlineMaterial);
          mesh.renderOrder = -1;
          holder.add(mesh);
        }
      }
      this.marks.add(holder);
    }
    this.marks.updateMatrixWorld(true);
  }

  // A marked part is drawn where the image has it: a little nearer, so that it wins at equal depth.
  markMaterial(colour) {
    if (!this.markMaterials) this.markMaterials = new Map();
    const key = colour.getHex();
    if (!this.markMaterials.has(key)) this.markMaterials.set(key, this.newMarkMaterial(colour));
    return this.markMaterials.get(key);
  }

  newMarkMaterial(colour) {
    return new THREE.MeshStandardMaterial({ color: colour, metalness: 0.1, roughness: 0.6, side: THREE.DoubleSide,
      polygonOffset: true, polygonOffsetFactor: 0, polygonOffsetUnits: -2 });
  }

  // The parts shown as selected: those whose path or an ancestor row's path is selected.
  setSelection(paths) {
    this.selectedPaths = paths;
    for (const model of this.models.values()) {
      model.selectionMoved = false;
      const flags = model.flags;
      // The uses of each path: its pick's, or a row's subtree's.
      const on = new Uint8Array(flags.length);
      for (const p of paths) {
        const range = model.uses.names.rangeOf(p);
        if (range) on.fill(1, range.first, range.first + range.count);
      }
      for (let u = 0; u < flags.length; ++u)
        if ((flags[u] & SELECTED) !== (on[u] ? SELECTED : 0)) { flags[u] ^= SELECTED; this.setState(model, u); model.selectionMoved = true; }
    }
    this.showSelection();
  }

  // The selected parts marked over the image when they are few, else (and in X-ray) painted
  // into it.
  showSelection() {
    let count = 0;
    for (const model of this.models.values()) { const flags = model.flags; for (let u = 0; u < flags.length; ++u) count += flags[u] & SELECTED; }
    this.selectionPainted = this.xray || count > MARKED_SELECTION;
    this.markedSelection = [];
    for (const model of this.models.values()) {
      let changed = false;
      const moved = model.selectionMoved;
      // In X-ray the selected parts leave the ghosts: the image is drawn anew.
      const placed = this.xray && moved;
      for (let u = 0; u < model.flags.length; ++u) {
        const selected = model.flags[u] & SELECTED;
        if (selected && !this.selectionPainted) this.markedSelection.push({ model, use: u });
        if (model.painted[u] === (this.selectionPainted ? selected : 0)) continue;
        changed = true;
        this.paint(model, u);
      }
      if (changed || placed || (moved && !model.edgesForAll)) this.updateEdges(model);
      if (changed || placed) this.invalidate(placed);
      model.selectionMoved = false;
    }
    this.updateOverlay();
    this.requestRender();
  }

  colourOf(name) {
    const part = this.parts.get(name);
    if (!part) return null;
    const { model, use } = part;
    if (model.flashes.get(use)) return model.flashes.get(use);
    if (this.acceptance && model.accepts && model.accepts[use]) return model.accepts[use] === TAKEN ? 'accepted' : 'refused';
    return model.flags[use] & SELECTED ? 'selected' : 'normal';
  }

  // The acceptance view: every drawn part in the colour of the waiting command's answer, from
  // the host's answer for each model ({name, listed, paths}: the paths of the kind listed, every
  // other pick of the other kind); null ends it. Gives the parts coloured.
  setAcceptance(answers) {
    this.acceptance = !!answers;
    let coloured = 0;
    for (const model of this.models.values()) {
      const answer = answers && answers.find((a) => a.name === model.name);
      if (!answer) { model.accepts = null; continue; }
      const listed = answer.listed === 'taken' ? TAKEN : REFUSED;
      const accepts = new Uint8Array(model.uses.mesh.length).fill(listed === TAKEN ? REFUSED : TAKEN);
      if (answer.ordinals) {
        // By pick ordinal, as the uses are numbered; a pick without triangles is no use.
        const picks = model.uses.picks;
        for (const ordinal of answer.ordinals) {
          const u = lowerBound(picks, ordinal);
          if (picks[u] === ordinal) accepts[u] = listed;
        }
      } else {
        for (const path of answer.paths) {
          const part = this.parts.get(path);
          if (part && part.model === model) accepts[part.use] = listed;
        }
      }
      model.accepts = accepts;
      coloured += accepts.length;
    }
    for (const model of this.models.values()) for (let u = 0; u < model.flags.length; ++u) this.paint(model, u);
    this.invalidate(false);
    this.updateOverlay();
    this.requestRender();
    return coloured;
  }

  // The part's own colour (the file's, or the page's when the file gives none), as #rrggbb.
  baseColourOf(name) {
    const part = this.parts.get(name);
    if (!part) return null;
    return '#' + part.model.groups[part.model.uses.mesh[part.use]].primitives[0].base.getHexString();
  }

  // Bytes of the vertex and instance arrays the page keeps (outside the JS heap, in buffers).
  bufferBytes() {
    const seen = new Set();
    let bytes = 0;
    const add = (geometry) => {
      if (!geometry) return;
      for (const attribute of [...Object.values(geometry.attributes), geometry.index]) {
        if (attribute && attribute.array && !seen.has(attribute.array.buffer)) {
          seen.add(attribute.array.buffer);
          bytes += attribute.array.buffer.byteLength;
        }
      }
    };
    for (const model of this.models.values()) {
      for (const chunk of model.chunks) {
        for (const p of chunk.primitives) {
          add(p.solid.geometry);
          if (p.solid.isInstancedMesh) bytes += p.solid.instanceMatrix.array.byteLength + p.solid.instanceColor.array.byteLength;
        }
      }
      add(model.coarse.geometry);
      bytes += model.states.byteLength;
      for (const group of model.groups) if (group) for (const p of group.primitives) add(p.lines);
      bytes += model.uses.matrices.byteLength + model.boxes.byteLength;
    }
    return bytes;
  }

  stats() {
    let parts = 0, hidden = 0;
    for (const model of this.models.values()) {
      parts += model.flags.length;
      for (const f of model.flags) if (f & HIDDEN) ++hidden;
    }
    return { parts, hidden, bufferBytes: this.bufferBytes(), drawCalls: this.drawCalls, triangles: this.triangles, renders: this.renders,
      firstModelFrame: this.firstModelFrame, wholeModelFrame: this.wholeModelFrame, lastWholeFrame: this.lastWholeFrame,
      chunks: this.chunks.length, planned: this.order.length, drawn: this.next, xray: this.xray,
      // The draw calls of the whole model, were it drawn in one frame: a chunk a primitive each.
      drawCallsWholeModel: this.chunks.reduce((n, c) => n + c.primitives.length * (this.xray ? 2 : 1), 0) };
  }

  requestRender() {
    if (this.frameAsked) return;
    this.frameAsked = true;
    requestAnimationFrame(() => {
      this.frameAsked = false;
      this.renderNow(true);
    });
  }

  // Which chunks the image takes, and in what order: those of the shown models whose boxes meet
  // the view, the one whose largest part is largest on screen first (seen from as near as its
  // box comes to the camera).
  plan() {
    const camera = this.camera;
    camera.updateMatrixWorld();
    const frustum = new THREE.Frustum().setFromProjectionMatrix(new THREE.Matrix4().multiplyMatrices(camera.projectionMatrix, camera.matrixWorldInverse));
    const order = [];
    // Pixels across a length of 1 at a distance of 1 (at any distance, orthographic).
    const pixels = camera.projectionMatrix.elements[5] * this.resolution.y / 2;
    for (const chunk of this.chunks) {
      if (!chunk.model.visible || !chunk.shown || !frustum.intersectsBox(chunk.box)) continue;
      const distance = camera.isOrthographicCamera ? 1 : Math.max(camera.near, chunk.box.distanceToPoint(camera.position));
      chunk.key = chunk.partRadius / distance;
      chunk.tiny = 2 * chunk.key * pixels < DETAIL_PIXELS;
      chunk.cost = chunk.tiny ? chunk.uses.length * COARSE_COST : chunk.triangles;
      order.push(chunk);
    }
    return order.sort((a, b) => b.key - a.key);
  }

  // Whether the image holds every chunk the view shows.
  whole() {
    return this.planned && !this.clear && this.next >= this.order.length;
  }

  // Draws the next chunks into the image, as many as the frame's budget takes; those it has
  // not taken yet are drawn coarse.
  drawChunks(now) {
    const moving = now - this.moving < 150;
    // The budget follows the time between frames that draw chunks one after the other: frames
    // are queued ahead of the drawing, so it grows slowly and shrinks fast.
    const aim = moving ? MOVING_FRAME : RESTING_FRAME;
    // The budget counts the coarse parts the frame draws too, as what they cost; it follows what
    // the last frame cost, which may be more than its budget. Turning and resting each keep
    // their own: a turn's frames of many coarse parts leave the budget that fills the image in
    // as it was.
    if (moving !== this.budgetMoving) {
      [this.budget, this.parkedBudget] = [this.parkedBudget, this.budget];
      // A turn's frames show what a frame may cost: the image fills in from there at least,
      // not from a budget that fell while the view rested before (frames of a hover, say).
      if (!moving) this.budget = Math.max(this.budget, this.parkedBudget);
      this.budgetMoving = moving;
      this.lastChunks = null;
    }
    if (this.lastChunks !== null && now - this.lastChunks < 500) {
      const took = now - this.lastChunks;
      // At most halved a frame: one frame held up behind the ones queued before it does not
      // leave the budget at its least.
      if (took > aim * 1.2) this.budget = Math.max(MIN_BUDGET, this.budget / 2, this.lastCost * aim / took);
      else if (took < aim * 0.8) this.budget *= 1.25;
    }
    const budget = this.budget;
    const renderer = this.renderer;
    renderer.setRenderTarget(this.target);
    if (this.clear) {
      renderer.setClearColor(0x000000, 0);
      renderer.clear(true, true, false);
      this.clear = false;
    }
    if (!this.planned) {
      this.order = this.plan();
      this.planned = true;
    }
    for (const chunk of this.chunks) for (const p of chunk.primitives) { p.solid.visible = false; p.ghost.visible = false; }
    let triangles = 0;
    const first = this.next;
    const order = this.order;
    // In X-ray a chunk is drawn twice, solid and ghost (blended): it costs its triangles twice.
    const passes = this.xray ? 2 : 1;
    const keep = this.xray ? KEEP_SELECTED : KEEP_SHOWN;
    // What is not drawn in full is drawn coarse, up to a limit (showCoarse): a chunk is taken
    // while the frame's full and coarse parts together stay in the budget, and while the full
    // ones are under half of it. At rest, parts too small for their triangles go into the image
    // as the boxes they would be drawn as on screen: those keep no share of the budget for the
    // screen, where they would be drawn again each frame until the image holds them.
    const coarseLimit = moving ? Math.max(budget, COARSE_PARTS * COARSE_COST) : budget;
    let coarse = 0;
    for (let i = this.next; i < order.length; ++i) coarse += order[i].uses.length;
    const tiny = [];
    while (this.next < order.length) {
      const chunk = order[this.next];
      const full = triangles + chunk.cost * passes;
      const after = coarse - chunk.uses.length;
      const shown = moving || !chunk.tiny ? Math.min(after * COARSE_COST * passes, coarseLimit) : 0;
      if (triangles > 0 && full + shown > budget && full > budget / 2) break;
      ++this.next;
      if (chunk.tiny) tiny.push(chunk);
      else for (const p of chunk.primitives) {
        p.solid.visible = true;
        p.ghost.visible = this.xray;
        p.solid.material = this.material(chunk.model, p.kind, keep, p.opacity);
      }
      triangles = full;
      coarse = after;
    }
    this.lastCost = triangles;
    // Edges drawn with the model go in with its first chunks.
    for (const model of this.models.values()) {
      if (!model.edgesForAll) continue;
      for (const group of model.groups) if (group) for (const p of group.primitives) p.edges.visible = first === 0 && p.lines.instanceCount > 0;
    }
    renderer.render(this.scene, this.camera);
    // The chunks of parts too small on screen for their triangles, as their boxes, for good.
    if (tiny.length) this.drawCoarse(tiny);
    renderer.setRenderTarget(null);
    const tinyLeft = !moving && this.next < order.length && order[this.next].tiny;
    this.lastCost += this.showCoarse(tinyLeft ? budget - triangles : coarseLimit);
    const more = this.next < order.length;
    this.lastChunks = triangles ? now : null;
    if (!more && this.chunks.length && this.wholeModelFrame === null) this.wholeModelFrame = performance.now();
    // For the benchmark: the share of the chunks in view each frame draws in full while the view
    // turns (a frame that starts the image anew), and when the whole image was last back.
    if (moving && first === 0 && order.length && this.movingShares.length < 100000) this.movingShares.push(this.next / order.length);
    if (!more && this.chunks.length) this.lastWholeFrame = performance.now();
    return more;
  }

  // The chunks in view that the image does not hold yet, drawn coarse: a box a part, solid (in
  // X-ray the selected ones) and as ghosts in X-ray; the largest on screen first, up to a limit
  // of what they cost (all of them but in a model of 10^6 parts without a graphics card, where
  // the smallest on screen wait for the image). Gives what they cost, in triangles.
  showCoarse(limit) {
    let cost = 0;
    const passes = this.xray ? 2 : 1;
    const shown = [];
    if (this.coarseShown) {
      for (let i = this.next; i < this.order.length; ++i) {
        const { uses } = this.order[i];
        if ((shown.length || limit <= 0) && cost + uses.length * COARSE_COST * passes > limit) break;
        cost += uses.length * COARSE_COST * passes;
        shown.push(this.order[i]);
      }
    }
    this.coarseOnScreen = shown;
    return cost;
  }

  // A frame: the image brought up to date as far as the budget goes (from an animation frame
  // only), then put on screen with what it does not hold yet drawn coarse and the marks over it.
  // An input's answer is drawn at once.
  renderNow(fromAnimationFrame) {
    const now = performance.now();
    const work = !this.whole();
    this.renderer.info.reset();
    let more = false;
    if (fromAnimationFrame && work) {
      more = this.drawChunks(now);
    } else if (work) {
      this.requestRender();
    }
    const renderer = this.renderer;
    renderer.setClearColor(0x000000, 0);
    renderer.autoClear = false;
    renderer.clear(true, true, false);
    renderer.render(this.compositeScene, this.camera);
    const probe = this.coverage && now - this.moving < 150 && this.coverage.length < COVERAGE_FRAMES;
    const detail = probe ? this.coveredMask() : null;
    if (this.coarseOnScreen.length) this.drawCoarse(this.coarseOnScreen);
    renderer.render(this.overlay, this.camera);
    if (probe) this.coverage.push({ pose: this.pose(), detail, frame: this.coveredMask() });
    ++this.renders;
    this.drawCalls = renderer.info.render.calls;
    this.triangles = renderer.info.render.triangles;
    if (this.firstModelFrame === null && this.parts.size && this.next > 0) this.firstModelFrame = performance.now();
    if (more) this.requestRender();
    if (this.pending.length && this.onFrame) {
      const marks = this.pending;
      this.pending = [];
      this.onFrame(marks, performance.now());
    }
  }

  // What the coarse parts cast their boxes with: the camera's projection and the pixels.
  castFrom(camera) {
    const cast = this.castUniforms;
    cast.castViewport.value.copy(this.resolution);
    cast.castProjection.value.copy(camera.projectionMatrix);
    cast.castProjectionInverse.value.copy(camera.projectionMatrixInverse);
  }

  // Which pixels of the drawing buffer the frame covers so far (a byte each), read at once.
  coveredMask() {
    const gl = this.renderer.getContext();
    const width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
    const pixels = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    const mask = new Uint8Array(width * height);
    for (let i = 0; i < mask.length; ++i) mask[i] = pixels[i * 4 + 3] ? 1 : 0;
    return mask;
  }

  // Where the camera is and what it sees, to draw a frame again from there.
  pose() {
    const c = this.camera;
    return { orthographic: !!c.isOrthographicCamera, position: c.position.clone(), quaternion: c.quaternion.clone(),
      near: c.near, far: c.far, zoom: c.zoom, target: this.controls.target.clone() };
  }

  setPose(pose) {
    const c = pose.orthographic ? this.orthographic : this.perspective;
    this.camera = c;
    this.controls.object = c;
    c.position.copy(pose.position);
    c.quaternion.copy(pose.quaternion);
    Object.assign(c, { near: pose.near, far: pose.far, zoom: pose.zoom });
    c.updateProjectionMatrix();
    c.updateMatrixWorld();
    this.controls.target.copy(pose.target);
    this.invalidate(true);
  }

  // The frames recorded while the view turned (coverage), each against the whole image from
  // where it was drawn: the pixels the whole image covers, and how many of them the frame
  // covered, and its full-drawn parts alone. The view is put back as it was.
  coverageAgainstRest() {
    const records = this.coverage || [];
    this.coverage = null;
    const back = this.pose();
    const out = [];
    for (const { pose, detail, frame } of records) {
      this.setPose(pose);
      this.drawWhole();
      const rest = this.coveredMask();
      let covered = 0, drawn = 0, full = 0;
      for (let i = 0; i < rest.length; ++i) {
        if (!rest[i]) continue;
        ++covered;
        drawn += frame[i];
        full += detail[i];
      }
      out.push({ rest: covered, drawn, full });
    }
    this.setPose(back);
    this.requestRender();
    return out;
  }
}
