// The page of 'vorhost serve' in a real browser (Debian's chromium through playwright-core), on
// generated assemblies of 100, 1,000 and 10,000 parts (100,000 too with VOR_BENCH_PAGE_LARGE=1):
// the server's start, the time to the first frame with the model, renders per second while
// orbiting, hover-to-outline and click-to-colour latency, draw calls, the tree's DOM nodes and the
// JS heap. One line a size on stdout; all figures in OUT/page-bench.json, a screenshot a size.
//
//   cmake --build build/bench --target bench_page
//   node bench/browser/page-bench.mjs [--sizes 100,1000,10000] [--products 50] [--out DIR]
//        [--work DIR] [--vorhost BIN] [--make-assembly BIN] [--playwright DIR] [--page DIR] [--cold]
//        [--hovers 200] [--clicks 100] [--orbit-seconds 3]
//
// The page's test hooks are used when it has them (vorTest.stats(), vorTest.partAt()); older
// pages are measured through what they have, and the JSON says which way each figure was taken.
// A stage that fails records null and why; the run goes on with the next size. Exit status 1 when
// any stage failed.

import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { cpus, totalmem, release } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
const ROOT = resolve(HERE, '../..');

// Options -------------------------------------------------------------------------------------

const USAGE = `usage: node page-bench.mjs [--sizes N,N,...] [--products P] [--out DIR] [--work DIR]
         [--vorhost BIN] [--make-assembly BIN] [--playwright DIR] [--page DIR] [--cold]
         [--hovers N] [--clicks N] [--orbit-seconds S]
  --sizes          placed parts of each assembly (default 100,1000,10000; with
                   VOR_BENCH_PAGE_LARGE=1 also 100000)
  --products       distinct part products (default 50; at most the parts)
  --out            where page-bench.json and the screenshots go (default build/bench/page-bench)
  --work           where the assemblies and the import cache are kept (default OUT/work)
  --vorhost        the vorhost to serve with (default build/bench/bin/vorhost)
  --make-assembly  the generator (default build/bench/bin/make_sample_assembly, else
                   build/default/bin/make_sample_assembly)
  --playwright     a folder whose node_modules hold playwright-core (default tests/tools/browser)
  --page           serve the page from this folder (vorhost serve --page) instead of the built one
  --cold           empty the import cache before each size, so that every import reads the file
  --hovers, --clicks, --orbit-seconds   how much of each is measured (200, 100, 3)
chromium: $VOR_CHROMIUM, else /usr/bin/chromium.`;

const FLAGS = new Set(['cold', 'help']);
const opts = {};
{
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; ++i) {
    const word = argv[i];
    if (!word.startsWith('--')) fail(`unexpected '${word}'`);
    const name = word.slice(2);
    if (FLAGS.has(name)) { opts[name] = true; continue; }
    if (i + 1 >= argv.length) fail(`expected a value after ${word}`);
    opts[name] = argv[++i];
  }
}
function fail(message) {
  console.error(`page-bench: ${message}\n${USAGE}`);
  process.exit(2);
}
if (opts.help) { console.log(USAGE); process.exit(0); }
const KNOWN = ['sizes', 'products', 'out', 'work', 'vorhost', 'make-assembly', 'playwright', 'page', 'cold',
  'hovers', 'clicks', 'orbit-seconds', 'help'];
for (const name of Object.keys(opts)) if (!KNOWN.includes(name)) fail(`unknown option '--${name}'`);

const wholeNumber = (text, what) => {
  if (!/^\d+$/.test(String(text))) fail(`expected a whole number for ${what}, found '${text}'`);
  return Number(text);
};
const large = process.env.VOR_BENCH_PAGE_LARGE === '1';
const sizes = (opts.sizes || (large ? '100,1000,10000,100000' : '100,1000,10000'))
  .split(',').map((s) => wholeNumber(s.trim(), '--sizes'));
const products = wholeNumber(opts.products || 50, '--products');
const hovers = wholeNumber(opts.hovers || 200, '--hovers');
const clicks = wholeNumber(opts.clicks || 100, '--clicks');
const orbitSeconds = Number(opts['orbit-seconds'] || 3);
const outDir = resolve(opts.out || join(ROOT, 'build/bench/page-bench'));
const workDir = resolve(opts.work || join(outDir, 'work'));
const firstThere = (...paths) => paths.find((p) => existsSync(p)) || paths[0];
const vorhost = resolve(opts.vorhost || join(ROOT, 'build/bench/bin/vorhost'));
const makeAssembly = resolve(opts['make-assembly'] || firstThere(
  join(ROOT, 'build/bench/bin/make_sample_assembly'), join(ROOT, 'build/default/bin/make_sample_assembly')));
const chromiumPath = process.env.VOR_CHROMIUM || '/usr/bin/chromium';

// playwright-core from the browser test's install: nothing is fetched here.
function loadPlaywright() {
  const places = [opts.playwright, join(ROOT, 'tests/tools/browser'), HERE].filter(Boolean);
  for (const place of places) {
    try { return createRequire(join(resolve(place), 'package.json'))('playwright-core'); } catch { /* next */ }
  }
  console.error(`page-bench: playwright-core is in none of ${places.join(', ')}; ` +
    `run 'npm ci' in tests/tools/browser (or build bench_page, which does)`);
  process.exit(2);
}
const { chromium } = loadPlaywright();

// Helpers -------------------------------------------------------------------------------------

const now = () => performance.timeOrigin + performance.now();  // ms since the epoch, fine-grained
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const round = (x, digits = 1) => (x === null || x === undefined || !Number.isFinite(x) ? null
  : Math.round(x * 10 ** digits) / 10 ** digits);
const percentile = (values, p) => {
  if (!values.length) return null;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(p / 100 * sorted.length) - 1))];
};
const summary = (values) => ({ count: values.length, median: round(percentile(values, 50), 2),
  p99: round(percentile(values, 99), 2), max: round(values.length ? Math.max(...values) : null, 2) });
const firstLine = (e) => String((e && e.message) || e).replace(/\u001b\[[0-9;]*m/g, '')
  .split('\n').slice(0, 3).join(' ').slice(0, 500);
const log = (text) => console.error(`page-bench: ${text}`);

// Each stage has its own time limit; a stage that fails or outlasts it is recorded and the size
// goes on where it can. The token tells a loop left behind by a timeout to stop.
async function stage(result, name, ms, fn) {
  const token = { cancelled: false };
  let timer;
  const started = now();
  try {
    return await Promise.race([
      fn(token),
      new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`timed out after ${Math.round(ms / 1000)} s`)), ms); }),
    ]);
  } catch (e) {
    token.cancelled = true;
    result.failures[name] = firstLine(e);
    log(`${result.parts} parts: ${name} failed after ${((now() - started) / 1000).toFixed(1)} s: ${result.failures[name]}`);
    return null;
  } finally {
    clearTimeout(timer);
  }
}

function cacheEntries(cacheHome) {
  const folder = join(cacheHome, 'vorhost');
  try { return readdirSync(folder).filter((n) => !n.startsWith('.')).sort(); } catch { return []; }
}

function run(program, args, ms) {
  return new Promise((resolveRun, reject) => {
    const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let text = '';
    child.stdout.on('data', (c) => { text += c; });
    child.stderr.on('data', (c) => { text += c; });
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error(`${program} took over ${ms / 1000} s`)); }, ms);
    child.on('error', (e) => { clearTimeout(timer); reject(e); });
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      if (code === 0) resolveRun(text.trim());
      else reject(new Error(`${program} ended with ${code ?? signal}: ${text.trim().slice(-400)}`));
    });
  });
}

// The server ------------------------------------------------------------------------------------

const servers = new Set();  // alive, killed if the bench itself is stopped

function startServer(file, cacheHome, importLimitSeconds) {
  const server = { spawnedAt: now(), output: '', exit: null };
  const page = opts.page ? ['--page', resolve(opts.page)] : [];
  server.child = spawn(vorhost, ['serve', '--port', '0', ...page, '--import-time-limit', String(importLimitSeconds), file],
    { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, XDG_CACHE_HOME: cacheHome } });
  servers.add(server);
  const keep = (chunk) => { server.output = (server.output + chunk).slice(-4000); };
  server.child.stderr.on('data', keep);
  server.ended = new Promise((resolveEnd) => {
    server.child.on('exit', (code, signal) => { server.exit = { code, signal }; servers.delete(server); resolveEnd(server.exit); });
    server.child.on('error', (e) => { server.exit = { code: null, signal: null, error: e.message }; servers.delete(server); resolveEnd(server.exit); });
  });
  server.address = new Promise((resolveAddress, reject) => {
    let text = '';
    server.child.stdout.on('data', (chunk) => {
      keep(chunk);
      text += chunk;
      const match = /http:\/\/127\.0\.0\.1:\d+\//.exec(text);
      if (match) resolveAddress({ address: match[0], at: now() });
    });
    server.ended.then((exit) => reject(new Error(`vorhost serve ended (${exit.error || (exit.code ?? exit.signal)}) ` +
      `before printing its address: ${server.output.trim().slice(-600)}`)));
  });
  server.address.catch(() => {});
  return server;
}

async function stopServer(server) {
  if (server.exit) return { ...server.exit, by: 'itself' };
  const asked = now();
  server.child.kill('SIGINT');
  let exit = await Promise.race([server.ended, sleep(60000).then(() => null)]);
  let by = 'SIGINT';
  if (!exit) {
    server.child.kill('SIGKILL');
    exit = await server.ended;
    by = 'SIGKILL';
  }
  return { ...exit, by, stopSeconds: round((now() - asked) / 1000, 2) };
}

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    for (const server of servers) server.child.kill('SIGKILL');
    process.exit(130);
  });
}
process.on('exit', () => { for (const server of servers) server.child.kill('SIGKILL'); });

// In the page -----------------------------------------------------------------------------------

// Installed before the page's own scripts: the fall-back for the first model frame (the next
// frame after vorTest.loaded turns positive, once its callbacks have run) and a counter of
// animation frames.
const INIT_SCRIPT = `(() => {
  const b = window.__vorBench = { loadedFrame: null, frames: 0, counting: false };
  const watch = () => {
    const t = window.vorTest;
    if (t && t.loaded > 0) { setTimeout(() => { b.loadedFrame = performance.now(); }, 0); return; }
    requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
})();`;

function pageStats() {
  const t = window.vorTest;
  try { return t && typeof t.stats === 'function' ? t.stats() : null; } catch { return null; }
}

// Before the orbit: what counts the frames, and its count now.
function startCounting() {
  const t = window.vorTest, b = window.__vorBench;
  const stats = (() => { try { return typeof t.stats === 'function' ? t.stats() : null; } catch { return null; } })();
  b.frames = 0;
  b.counting = true;
  const tick = () => { if (!b.counting) return; b.frames++; requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  let from = null, renders = null;
  if (stats && typeof stats.renders === 'number') { from = 'stats'; renders = stats.renders; }
  else if (t.viewport && t.viewport.renderer && typeof t.viewport.renderer.render === 'function') {
    const renderer = t.viewport.renderer;
    if (!b.wrapped) {
      const render = renderer.render.bind(renderer);
      b.renders = 0;
      renderer.render = (...a) => { b.renders++; return render(...a); };
      b.wrapped = true;
    }
    from = 'renderer';
    renders = b.renders;
  }
  b.countFrom = from;
  b.countStart = performance.now();
  return { from, renders };
}

function stopCounting() {
  const t = window.vorTest, b = window.__vorBench;
  b.counting = false;
  let renders = null;
  if (b.countFrom === 'stats') renders = t.stats().renders;
  else if (b.countFrom === 'renderer') renders = b.renders;
  return { renders, frames: b.frames, ms: performance.now() - b.countStart };
}

// Points of the canvas over parts, from a grid: each with the part a click there hits.
async function partPoints({ cols, rows, sample }) {
  const t = window.vorTest;
  const canvas = document.getElementById('canvas');
  const r = canvas.getBoundingClientRect();
  // A page that names its parts when asked (a large model's names are not all on the page).
  const at = typeof t.partNameAt === 'function' ? { from: 'partNameAt', fn: (x, y) => t.partNameAt(x, y) }
    : typeof t.partAt === 'function' ? { from: 'partAt', fn: (x, y) => t.partAt(x, y) }
    : t.viewport && typeof t.viewport.partAt === 'function'
      ? { from: 'viewport.partAt', fn: (x, y) => t.viewport.partAt(x, y) } : null;
  const points = [];
  // Clear of the overlays: the tool buttons and legend at the top, the hover box at the bottom.
  const usable = (x, y) => y > r.top + 80 && y < r.bottom - 50 && x > r.left + 10 && x < r.right - 10 &&
    document.elementFromPoint(x, y) === canvas;
  if (at) {
    const asked = [];
    for (let j = 0; j < rows; ++j) for (let i = 0; i < cols; ++i) {
      const x = Math.round(r.left + r.width * (i + 0.5) / cols), y = Math.round(r.top + r.height * (j + 0.5) / rows);
      if (!usable(x, y)) continue;
      asked.push(Promise.resolve(at.fn(x, y)).then((name) => { if (name) points.push({ x, y, name }); }));
    }
    await Promise.all(asked);
    points.sort((a, b) => a.y - b.y || a.x - b.x);
    return { from: at.from, points };
  }
  if (typeof t.screenPointOf !== 'function' || typeof t.parts !== 'function') return { from: null, points };
  const names = t.parts();
  const step = Math.max(1, Math.floor(names.length / sample));
  for (let k = 0; k < names.length && points.length < sample; k += step) {
    const p = t.screenPointOf(names[k]);
    if (p && usable(p.x, p.y)) points.push({ x: p.x, y: p.y, name: names[k] });
  }
  return { from: 'screenPointOf', points };
}

// What the page shows, with where each figure came from.
function pageFigures() {
  const t = window.vorTest;
  const stats = (() => { try { return typeof t.stats === 'function' ? t.stats() : null; } catch { return null; } })();
  const out = { treeDomNodes: document.querySelectorAll('#tree *').length };
  if (stats && typeof stats.parts === 'number') { out.parts = stats.parts; out.partsFrom = 'stats'; }
  else if (typeof t.parts === 'function') { out.parts = t.parts().length; out.partsFrom = 'parts()'; }
  if (stats && typeof stats.drawCalls === 'number') { out.drawCalls = stats.drawCalls; out.drawCallsFrom = 'stats'; }
  // The whole model's draw calls (a large model is drawn over several frames) and the bytes of
  // its vertex arrays, which live outside the JS heap.
  if (stats && typeof stats.drawCallsWholeModel === 'number') out.drawCallsWholeModel = stats.drawCallsWholeModel;
  if (stats && typeof stats.bufferBytes === 'number') out.bufferBytes = stats.bufferBytes;
  else if (t.viewport && t.viewport.renderer && t.viewport.renderer.info) {
    out.drawCalls = t.viewport.renderer.info.render.calls;
    out.drawCallsFrom = 'renderer.info';
  }
  return out;
}

// One size ----------------------------------------------------------------------------------------

async function measure(parts) {
  const p = Math.min(products, parts);
  // Every figure is there from the start: null until measured, so that a failed stage leaves null.
  const result = { parts, products: p, file: null, server: null, importFromCache: null,
    firstModelFrameSeconds: null, firstModelFrameFrom: null, orbit: null, hover: null, hoverBackToBack: null, click: null,
    drawCalls: null, drawCallsFrom: null, viewCommands: null, apiBytesDecoded: null, drawCallsWholeModel: null, treeDomNodes: null, jsHeapUsedBytes: null,
    bufferBytes: null,
    partsShown: null, partsShownFrom: null, screenshot: null, failures: {}, consoleErrors: [] };
  // Time limits grow with the size: the first import of 10^5 parts takes minutes.
  const startLimit = 120000 + parts * 20;
  const pageLimit = 60000 + parts * 5;
  const stepLimit = 10000 + parts * 0.3;

  // 1. The assembly, kept for the next run.
  const file = join(workDir, `assembly-${parts}-${p}.step`);
  await stage(result, 'generate', 60000 + parts * 5, async () => {
    const started = now();
    const reused = existsSync(file);
    if (!reused) {
      const partial = `${file}.partial`;
      await run(makeAssembly, ['--parts', String(parts), '--products', String(p), partial], 60000 + parts * 5);
      renameSync(partial, file);
    }
    result.file = { path: file, bytes: statSync(file).size, reused,
      generateSeconds: reused ? null : round((now() - started) / 1000, 2) };
  });
  if (!result.file) return result;

  // The browser first, so that the time from the address to the first frame holds no launch.
  let browser = null, page = null;
  await stage(result, 'browser', 60000, async () => {
    browser = await chromium.launch({
      executablePath: chromiumPath,
      headless: true,
      args: ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--no-sandbox', '--headless'],
      timeout: 60000,
    });
    result.browserVersion = browser.version();
    page = await browser.newPage({ viewport: { width: 1440, height: 860 } });
    page.setDefaultTimeout(pageLimit);
    const note = (kind, text) => { if (result.consoleErrors.length < 50) result.consoleErrors.push({ kind, text: String(text).slice(0, 500) }); };
    page.on('pageerror', (e) => note('pageerror', e.message));
    page.on('console', (m) => {
      const where = m.location() && m.location().url;
      if (m.type() !== 'error' || (where && where.endsWith('/favicon.ico'))) return;
      note('console', `${m.text()}${where ? ` (${where})` : ''}`);
    });
    // The browser asks for a favicon of its own accord; the page has none, and needs none.
    page.on('response', (r) => {
      if (r.status() >= 400 && !r.url().endsWith('/favicon.ico')) note('http', `${r.status()} ${r.url()}`);
    });
    page.on('crash', () => note('crash', 'the page crashed'));
    await page.addInitScript(INIT_SCRIPT);
  });

  // 2. The server, with the import cache of the work folder.
  const cacheHome = join(workDir, 'cache');
  if (opts.cold) rmSync(join(cacheHome, 'vorhost'), { recursive: true, force: true });
  mkdirSync(cacheHome, { recursive: true });
  const entriesBefore = cacheEntries(cacheHome);
  let server = null, printed = null;
  if (page) {
    server = startServer(file, cacheHome, Math.ceil(startLimit / 1000));
    printed = await stage(result, 'server', startLimit, () => server.address);
    if (printed) {
      result.server = { startSeconds: round((printed.at - server.spawnedAt) / 1000, 3), address: printed.address };
      log(`${parts} parts: the server started in ${result.server.startSeconds} s`);
    }
  }

  try {
    if (!printed) return result;

    // 3. The first frame with the model.
    const loaded = await stage(result, 'first-frame', pageLimit, async () => {
      await page.goto(printed.address, { waitUntil: 'load', timeout: pageLimit });
      const origin = await page.evaluate(() => performance.timeOrigin);
      const handle = await page.waitForFunction(() => {
        const t = window.vorTest, b = window.__vorBench;
        if (!t) return false;
        const s = (() => { try { return typeof t.stats === 'function' ? t.stats() : null; } catch { return null; } })();
        if (s && typeof s.firstModelFrame === 'number') return { at: s.firstModelFrame, from: 'stats' };
        // A page with stats that never names its first model frame: the fall-back, after a while.
        if (b.loadedFrame !== null && (!s || performance.now() - b.loadedFrame > 5000))
          return { at: b.loadedFrame, from: 'loaded' };
        return false;
      }, null, { timeout: pageLimit });
      const frame = await handle.jsonValue();
      result.firstModelFrameSeconds = round((origin + frame.at - printed.at) / 1000, 3);
      result.firstModelFrameFrom = frame.from;
      result.navigationStartSeconds = round((origin - printed.at) / 1000, 3);
      // Where the time went: the page's own load, and the model's fetch.
      const timing = await page.evaluate(() => {
        const nav = performance.getEntriesByType('navigation')[0];
        const model = performance.getEntriesByType('resource').filter((e) => e.name.includes('/api/model/'));
        return { load: nav ? nav.loadEventEnd : null,
          modelStart: model.length ? Math.min(...model.map((e) => e.startTime)) : null,
          modelEnd: model.length ? Math.max(...model.map((e) => e.responseEnd)) : null,
          modelBytes: model.reduce((n, e) => n + (e.encodedBodySize || 0), 0) || null };
      });
      const since = (t) => (t === null ? null : round((origin + t - printed.at) / 1000, 3));
      result.firstFrameBreakdown = { pageLoadedSeconds: since(timing.load),
        modelFetchStartSeconds: since(timing.modelStart), modelFetchedSeconds: since(timing.modelEnd),
        modelBytes: timing.modelBytes };
      return true;
    });
    if (loaded) log(`${parts} parts: first model frame ${result.firstModelFrameSeconds} s after the address`);
    if (!loaded) return result;
    const waitIdle = () => page.waitForFunction(() => !window.vorTest.idle || window.vorTest.idle(), null, { timeout: pageLimit });

    // 4. Orbit: a drag in small steps, round a circle in the middle of the canvas.
    await stage(result, 'orbit', orbitSeconds * 1000 + pageLimit, async (token) => {
      await waitIdle();
      const box = await page.locator('#canvas').boundingBox();
      const cx = box.x + box.width / 2, cy = box.y + box.height / 2, r = Math.min(box.width, box.height) / 6;
      await page.mouse.move(cx + r, cy);
      await waitIdle();
      await page.evaluate(() => { const v = window.vorTest.viewport; if (v && v.movingShares) v.movingShares.length = 0; });
      const before = await page.evaluate(startCounting);
      await page.mouse.down();
      const started = now();
      let moves = 0;
      for (let angle = 0; now() - started < orbitSeconds * 1000 && !token.cancelled; ++moves) {
        angle += 0.05;
        await page.mouse.move(cx + r * Math.cos(angle), cy + r * Math.sin(angle));
      }
      const seconds = (now() - started) / 1000;
      await page.mouse.up();
      const rested = await page.evaluate(() => performance.now());
      const after = await page.evaluate(stopCounting);
      // The share of the model each frame showed while the view turned (of its chunks, an even
      // sample of its parts), and how long the whole image took to come back once it rested.
      const back = await page.waitForFunction((at) => {
        const v = window.vorTest.viewport;
        if (!v || !v.movingShares) return { none: true };
        // Whole again: a frame that finished the image after the view's last change.
        return v.lastWholeFrame !== null && v.lastWholeFrame >= v.moving ? { ms: Math.max(0, v.lastWholeFrame - at), shares: v.movingShares.slice() } : false;
      }, rested, { timeout: pageLimit }).then((h) => h.jsonValue()).catch(() => null);
      const renders = before.from ? after.renders - before.renders : null;
      result.orbit = {
        seconds: round(seconds, 2), moves,
        renders, rendersPerSecond: renders === null ? round(after.frames / seconds) : round(renders / seconds),
        rendersFrom: before.from || 'animation-frames',
        animationFramesPerSecond: round(after.frames / (after.ms / 1000)),
      };
      if (back && !back.none) {
        const shares = back.shares.sort((a, b) => a - b);
        const at = (q) => (shares.length ? round(shares[Math.min(shares.length - 1, Math.floor(q * shares.length))], 3) : null);
        result.orbit.drawnShare = { frames: shares.length, min: at(0), median: at(0.5) };
        result.orbit.wholeImageBackSeconds = round(back.ms / 1000, 3);
      }
      // The draw calls of a frame of the whole model, as the last one of the orbit was.
      const figures = await page.evaluate(pageFigures);
      result.drawCalls = figures.drawCalls ?? null;
      result.drawCallsFrom = figures.drawCallsFrom ?? null;
    });

    // Back to the view the page opened with, for the hovers, clicks and the screenshot.
    await stage(result, 'view', pageLimit, async () => {
      const fit = page.locator('#btn-iso');
      if (await fit.count()) await fit.click({ timeout: 5000 });
      else await page.keyboard.press('f');
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      await waitIdle();
    });

    // 5. Points over parts; hovers between different parts, then clicks.
    const found = await stage(result, 'points', pageLimit, async () => {
      const dense = parts < 50000;
      const grid = await page.evaluate(partPoints, { cols: dense ? 24 : 12, rows: dense ? 14 : 8, sample: 40 });
      const byName = new Map();
      for (const point of grid.points) if (!byName.has(point.name)) byName.set(point.name, point);
      result.pointsFrom = grid.from;
      result.distinctPartsUnderPoints = byName.size;
      if (byName.size < 2) throw new Error(`${byName.size} part(s) under the points tried (${grid.from || 'no way to find parts'})`);
      return [...byName.values()];
    });
    const waitOutline = (name, timeout) => page.waitForFunction((n) => {
      const o = window.vorTest.outline();
      return !!o && o.name === n;
    }, name, { timeout });

    if (found) {
      await stage(result, 'hover', hovers * stepLimit + pageLimit, async (token) => {
        await waitIdle();
        // Two ways a person moves: resting on each part a moment (as the browser test of the
        // sample does: the page settled, a frame drawn), and from part to part without a pause,
        // where each move also waits for the frame that answered the one before.
        const measure = async (settle) => {
          const start = await page.evaluate(() => window.vorTest.latencies.hover.length);
          let unanswered = 0, missed = 0;
          for (let i = 0; i < hovers && !token.cancelled; ++i) {
            const point = found[i % found.length];
            if (settle) {
              await waitIdle();
              await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
            }
            await page.mouse.move(point.x, point.y);
            try {
              await waitOutline(point.name, stepLimit);
              missed = 0;
            } catch {
              ++unanswered;
              if (++missed >= 5) throw new Error(`5 hovers in a row outlined nothing (last ${point.name})`);
            }
          }
          const values = await page.evaluate((n) => window.vorTest.latencies.hover.slice(n), start);
          return { ...summary(values), unanswered };
        };
        result.hover = await measure(true);
        result.hoverBackToBack = await measure(false);
      });

      await stage(result, 'click', clicks * (3 * stepLimit) + pageLimit, async (token) => {
        result.focusAtClicks = await page.evaluate(() => (window.vorTest.state && window.vorTest.state()
          ? window.vorTest.state().focus : null));
        const start = await page.evaluate(() => window.vorTest.latencies.click.length);
        let unanswered = 0, missed = 0;
        for (let i = 0; i < clicks && !token.cancelled; ++i) {
          // As a person clicks: on the part under the pointer, the page settled after the last.
          const point = found[(i * 7 + 3) % found.length];
          await page.mouse.move(point.x, point.y);
          await waitOutline(point.name, stepLimit).catch(() => {});
          await waitIdle();
          const n = await page.evaluate(() => window.vorTest.latencies.click.length);
          await page.mouse.down();
          await page.mouse.up();
          try {
            await page.waitForFunction((k) => window.vorTest.latencies.click.length > k, n, { timeout: stepLimit });
            missed = 0;
          } catch {
            ++unanswered;
            if (++missed >= 5) throw new Error(`5 clicks in a row coloured nothing (last ${point.name})`);
          }
          await waitIdle();
        }
        const values = await page.evaluate((k) => window.vorTest.latencies.click.slice(k), start);
        result.click = { ...summary(values), unanswered };
      });
    }

    // The view's commands, each timed from its key to the end of the next frame (one part is
    // selected by the clicks): Isolate, Show all, X-ray on and off, Hide, Show all, Fit, Iso, Top.
    await stage(result, 'view-commands', pageLimit * 2, async () => {
      await waitIdle();
      result.viewCommands = await page.evaluate(async () => {
        const v = window.vorTest.viewport;
        const first = window.vorTest.parts()[0];
        if (!window.vorTest.state().selection.length && first) v.setSelection([first]);
        const out = {};
        for (const [name, key, shift] of [['isolate', 'i'], ['showAll', 'H', true], ['xrayOn', 'x'], ['xrayOff', 'x'],
          ['hide', 'h'], ['showAll2', 'H', true], ['fit', 'f'], ['iso', '0'], ['top', '5']]) {
          const started = performance.now();
          document.dispatchEvent(new KeyboardEvent('keydown', { key, shiftKey: !!shift, bubbles: true }));
          const work = performance.now() - started;
          await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
          out[name] = { workMs: Math.round(work), toFrameMs: Math.round(performance.now() - started) };
          await new Promise((r) => setTimeout(r, 300));
        }
        return out;
      });
    });

    // 6. The page's size: the tree's DOM, the JS heap after a collection, the parts it shows.
    await stage(result, 'figures', pageLimit, async () => {
      const figures = await page.evaluate(pageFigures);
      result.treeDomNodes = figures.treeDomNodes;
      result.drawCallsWholeModel = figures.drawCallsWholeModel ?? null;
      result.bufferBytes = figures.bufferBytes ?? null;
      result.partsShown = figures.parts ?? null;
      result.partsShownFrom = figures.partsFrom ?? null;
      if (result.drawCalls === null) {
        result.drawCalls = figures.drawCalls ?? null;
        result.drawCallsFrom = figures.drawCallsFrom ?? null;
      }
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('HeapProfiler.collectGarbage');
      await cdp.send('Performance.enable');
      const { metrics } = await cdp.send('Performance.getMetrics');
      const metric = (name) => (metrics.find((m) => m.name === name) || {}).value ?? null;
      result.jsHeapUsedBytes = metric('JSHeapUsedSize');
      result.jsHeapTotalBytes = metric('JSHeapTotalSize');
      result.domNodes = metric('Nodes');
      await cdp.detach();
      // What the page fetched from the API, as decoded (the model, the state, the tree's pieces).
      result.apiBytesDecoded = await page.evaluate(() => performance.getEntriesByType('resource')
        .filter((e) => e.name.includes('/api/')).reduce((n, e) => n + (e.decodedBodySize || 0), 0));
    });

    // 7. What the page looked like.
    await stage(result, 'screenshot', pageLimit, async () => {
      const path = join(outDir, `page-${parts}.png`);
      await page.screenshot({ path, timeout: pageLimit });
      result.screenshot = path;
    });
    return result;
  } finally {
    if (browser) await browser.close().catch(() => {});
    if (server) {
      result.server = { startSeconds: null, address: null, ...(result.server || {}), exit: await stopServer(server) };
      result.server.outputTail = server.output.trim().split('\n').slice(-6).join('\n');
    }
    const entriesAfter = cacheEntries(cacheHome);
    const added = entriesAfter.filter((e) => !entriesBefore.includes(e));
    // From the cache when the server started with entries there and wrote none of its own.
    result.importFromCache = printed ? entriesBefore.length > 0 && added.length === 0 : null;
    result.cacheEntries = { before: entriesBefore.length, added: added.length };
  }
}

// The run -----------------------------------------------------------------------------------------

function line(r) {
  const s = (x, unit = ' s') => (x === null || x === undefined ? '—' : `${x}${unit}`);
  const lat = (l) => (l ? `${l.median}/${l.p99} ms` : '—');
  const mb = (b) => (b ? `${(b / 1048576).toFixed(1)} MB` : '—');
  return `${String(r.parts).padStart(6)} parts: file ${mb(r.file && r.file.bytes)}, server start ` +
    `${s(r.server && r.server.startSeconds)}${r.importFromCache ? ' (cached)' : ''}, first model frame ` +
    `${s(r.firstModelFrameSeconds)}, orbit ${s(r.orbit && r.orbit.rendersPerSecond, ' renders/s')}, ` +
    `hover ${lat(r.hover)} (back to back ${lat(r.hoverBackToBack)}), click ${lat(r.click)} (median/p99), ` +
    `${s(r.drawCalls, ' draw calls')} (whole model ${s(r.drawCallsWholeModel, '')}), ` +
    `drawn while orbiting ${r.orbit && r.orbit.drawnShare ? `${r.orbit.drawnShare.min}..${r.orbit.drawnShare.median}` : '—'}, ` +
    `whole again ${s(r.orbit && r.orbit.wholeImageBackSeconds)}, ` +
    `view commands ${r.viewCommands ? Object.entries(r.viewCommands).map(([k, v]) => `${k} ${v.toFrameMs}`).join('/') + ' ms' : '—'}, ` +
    `/api/ ${mb(r.apiBytesDecoded)} decoded, ` +
    `tree ${s(r.treeDomNodes, ' nodes')}, heap ${mb(r.jsHeapUsedBytes)} (+${mb(r.bufferBytes)} of vertex arrays), ${s(r.partsShown, ' parts shown')}` +
    `${Object.keys(r.failures).length ? `; failed: ${Object.keys(r.failures).join(', ')}` : ''}`;
}

mkdirSync(outDir, { recursive: true });
mkdirSync(workDir, { recursive: true });
const report = {
  started: new Date().toISOString(),
  machine: { cpus: cpus().length, cpu: (cpus()[0] || {}).model, memoryBytes: totalmem(), kernel: release(), node: process.version },
  chromium: chromiumPath,
  vorhost,
  page: opts.page ? resolve(opts.page) : 'built',
  options: { sizes, products, hovers, clicks, orbitSeconds, cold: !!opts.cold, viewport: '1440x860' },
  sizes: [],
};
const reportPath = join(outDir, 'page-bench.json');
for (const parts of sizes) {
  log(`${parts} parts…`);
  const result = await measure(parts);
  report.sizes.push(result);
  // Written after each size, so that a size that brings the machine down leaves the others.
  writeFileSync(reportPath, JSON.stringify(report, null, 2) + '\n');
  console.log(line(result));
}
console.log(`page-bench: ${reportPath}`);
process.exit(report.sizes.some((r) => Object.keys(r.failures).length) ? 1 : 0);
