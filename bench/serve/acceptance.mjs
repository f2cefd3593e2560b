// The acceptance view at size: the time of GET /api/acceptance (every 3D pick of a model asked
// of the waiting command in one host task) and, in Debian's chromium through playwright-core,
// from the A key to the colours on the page. Not a test: on 10^5 parts it takes a minute or two.
//
//   node bench/serve/acceptance.mjs [--model STEP] [--parts 100000] [--products 50]
//        [--command 'VORSampleAcquireGeometry'] [--rounds 20] [--vorhost BIN]
//        [--make-assembly BIN] [--work DIR] [--no-browser]
//
// Without --model it writes an assembly of --parts placed parts with make_sample_assembly into
// --work (default build/default/bench-acceptance). --command is the statement's rest after
// 'start' (a command and its text: 'VORSampleAcquireNamed Box-1' for a mixed answer). Prints
// the median and the spread of each figure: the route's time as the client sees it, the
// answer's size, and on the page the time from the key to the answer applied (vorTest.acceptance.ms),
// to the next frame (frameMs), and to the end of the frame that finishes drawing the image anew
// in its colours (a model too large for one frame's budget is drawn over a few).

import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import http from 'node:http';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const args = Object.fromEntries(process.argv.slice(2).reduce((pairs, word, i, all) => {
  if (word.startsWith('--')) pairs.push([word.slice(2), all[i + 1] && !all[i + 1].startsWith('--') ? all[i + 1] : '1']);
  return pairs;
}, []));
const bin = join(ROOT, 'build/default/bin');
const vorhost = args.vorhost || join(bin, 'vorhost');
const work = resolve(args.work || join(ROOT, 'build/default/bench-acceptance'));
const rounds = Number(args.rounds || 20);
const command = args.command || 'VORSampleAcquireGeometry';
mkdirSync(work, { recursive: true });

let model = args.model;
if (!model) {
  const parts = Number(args.parts || 100000);
  const products = Number(args.products || 50);
  model = join(work, `parts-${parts}-${products}.stp`);
  if (!existsSync(model)) {
    const made = spawnSync(args['make-assembly'] || join(bin, 'make_sample_assembly'),
      ['--parts', String(parts), '--products', String(products), model], { stdio: 'inherit' });
    if (made.status !== 0) process.exit(1);
  }
}
const script = join(work, 'acceptance.vor');
writeFileSync(script, `load VORSampleImmCommands\neditor Design default Select\nstart ${command}\n`);

const summary = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
  return `median ${at(0.5).toFixed(1)} ms (min ${sorted[0].toFixed(1)}, p90 ${at(0.9).toFixed(1)})`;
};
const get = (port, path) => new Promise((done, fail) => {
  const since = performance.now();
  http.get({ host: '127.0.0.1', port, path }, (res) => {
    let bytes = 0;
    const chunks = [];
    res.on('data', (c) => { bytes += c.length; chunks.push(c); });
    res.on('end', () => done({ status: res.statusCode, ms: performance.now() - since, bytes, body: Buffer.concat(chunks).toString() }));
  }).on('error', fail);
});

const server = spawn(vorhost, ['serve', '--port', '0', '--no-cache', model, script], { stdio: ['ignore', 'pipe', 'inherit'] });
const port = await new Promise((done, fail) => {
  let text = '';
  server.stdout.on('data', (c) => {
    text += c;
    const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(text);
    if (m) done(Number(m[1]));
  });
  server.on('exit', (code) => fail(new Error(`vorhost serve ended with ${code}`)));
});
try {
  // The model is read after the server listens: wait until the command waits over it.
  const name = (await (async () => {
    for (let i = 0; i < 1200; ++i) {
      const state = JSON.parse((await get(port, '/api/state')).body);
      if (state.models && state.models.length && state.focus && state.focus !== 'Select') return state.models[0].name;
      await new Promise((r) => setTimeout(r, 250));
    }
    throw new Error('the model was not imported in 5 minutes');
  })());
  const route = [];
  let answer = null;
  for (let i = 0; i < rounds; ++i) {
    const got = await get(port, `/api/acceptance?models=${encodeURIComponent(name)}`);
    if (got.status !== 200) throw new Error(`/api/acceptance: ${got.status} ${got.body.slice(0, 300)}`);
    route.push(got.ms);
    answer = got;
  }
  const first = JSON.parse(answer.body).models[0];
  console.log(`${command} on ${first.picks} picks: ${first.taken} taken, ${first.listed} listed ` +
    `(${first.paths.length} names, ${(answer.bytes / 1024).toFixed(0)} KiB)`);
  console.log(`GET /api/acceptance: ${summary(route)}`);
  if (!args['no-browser']) await inBrowser(name);
} finally {
  server.kill('SIGTERM');
}

async function inBrowser(name) {
  // playwright-core from the browser test's folder, or from where its test ran 'npm ci'.
  const playwright = ['tests/tools/browser', 'build/default/tests/tools/serve/browser'].map((d) => join(ROOT, d))
    .filter((d) => existsSync(join(d, 'node_modules/playwright-core')))
    .map((d) => createRequire(join(d, 'package.json'))('playwright-core'))[0];
  if (!playwright) throw new Error('no playwright-core: run ctest --preset default -R vorhost.serve.browser.npm');
  const browser = await playwright.chromium.launch({
    executablePath: process.env.VOR_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--no-sandbox', '--headless'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(`http://127.0.0.1:${port}/`);
    await page.waitForFunction(() => window.vorTest && window.vorTest.loaded > 0 && window.vorTest.idle(), null, { timeout: 600000 });
    // Each round: A on, wait for the frame after the one that follows the answer, A off.
    const applied = [];
    const frame = [];
    const shown = [];
    for (let i = 0; i < rounds; ++i) {
      await page.waitForFunction(() => window.vorTest.idle(), null, { timeout: 60000 });
      await page.evaluate(() => {
        window.__key = performance.now();
        document.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
      });
      // The colours are all on screen once the image is drawn whole again after the answer.
      const t = await page.waitForFunction(() => {
        const a = window.vorTest.acceptance;
        const v = window.vorTest.viewport;
        if (!a || a.frameMs === null || !(v.lastWholeFrame > window.__key + a.ms)) return null;
        return { ms: a.ms, frameMs: a.frameMs, shown: v.lastWholeFrame - window.__key };
      }, null, { timeout: 60000, polling: 'raf' });
      const v = await t.jsonValue();
      applied.push(v.ms);
      frame.push(v.frameMs);
      shown.push(v.shown);
      await page.evaluate(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' })));
    }
    console.log(`page, key to the answer applied: ${summary(applied)}`);
    console.log(`page, key to the next frame:      ${summary(frame)}`);
    console.log(`page, key to the whole image redrawn: ${summary(shown)}`);
    await page.keyboard.press('a');
    await page.waitForFunction(() => window.vorTest.acceptance && window.vorTest.acceptance.frameMs !== null, null, { timeout: 60000 });
    await page.waitForTimeout(1000);
    await page.screenshot({ path: join(work, 'acceptance.png') });
    console.log(`screenshot: ${join(work, 'acceptance.png')}`);
  } finally {
    await browser.close();
  }
}
