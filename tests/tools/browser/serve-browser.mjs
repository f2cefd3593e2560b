// The page of 'vorhost serve' in a real browser, used as a person would: Debian's chromium
// through playwright-core (no browser download). It opens the page on the sample bracket,
// starts the sample commands from the command list, clicks a refused and an accepted part in the
// 3D view, checks their colours and the transcript, measures click-to-colour and hover-to-outline
// latency, downloads the session and replays it with 'vorhost --check'. Then, with files as other
// tools write them (made by make_sample_assembly: parts of one face, the file's colours,
// non-ASCII and 5,000-character names) served as three models at once, it checks what a person
// sees of them: the parts, their colours, the model list, the tree's names, search and reveal,
// hide and isolate. Then the server is stopped and another started on its port: the page says
// so, takes no failure for a refusal, and comes back with the new server's session. Last, the
// sample module given with --module is built anew (another module put in its place) while the
// page is open: the page shows the replay's outcome and keeps its model.
//
//   node serve-browser.mjs --vorhost BIN --model STEP --script VOR --out DIR [--repeat N]
//                          [--make-assembly BIN] [--plugin SO --sample-module SO --other-module SO]

import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const args = Object.fromEntries(process.argv.slice(2).reduce((pairs, word, i, all) => {
  if (word.startsWith('--')) pairs.push([word.slice(2), all[i + 1]]);
  return pairs;
}, []));
const repeat = Number(args.repeat || 1000);
mkdirSync(args.out, { recursive: true });

const REFUSED = 'bracket:Bracket/TopBar/TopBar.shape';
const ACCEPTED = 'bracket:Bracket/Clamp-2/Jaw/Jaw.shape';
const OTHER = 'bracket:Bracket/BasePlate/BasePlate.shape';

let failures = 0;
function check(what, ok, found) {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}${ok ? '' : ` (found ${JSON.stringify(found)})`}`);
  if (!ok) failures++;
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(p / 100 * sorted.length) - 1)];
}

// A server: the built vorhost on a free port; the address is its first line.
async function serve(words) {
  const child = spawn(args.vorhost, ['serve', '--port', '0', ...words], { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const match = /http:\/\/127\.0\.0\.1:\d+\//.exec(text);
      if (match) resolve(match[0]);
    });
    child.on('exit', (code) => reject(new Error(`vorhost serve ended with ${code}: ${text}`)));
    setTimeout(() => reject(new Error('vorhost serve printed no address in 60 s')), 60000);
  });
  return { child, url, ended: new Promise((resolve) => child.on('exit', (code) => resolve(code))) };
}
const { child: server, url: address, ended: serverEnded } = await serve([args.model, args.script]);

const browser = await chromium.launch({
  executablePath: process.env.VOR_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--no-sandbox', '--headless'],
});
let exitCode = 1;
try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 860 }, acceptDownloads: true });
  page.on('pageerror', (e) => { console.log(`page error: ${e.message}`); failures++; });
  await page.goto(address);
  await page.waitForFunction(() => window.vorTest && window.vorTest.loaded > 0, null, { timeout: 30000 });
  const parts = await page.evaluate(() => window.vorTest.parts());
  check('the 3D view shows the bracket\'s 12 parts', parts.length === 12, parts.length);

  const point = async (name) => {
    const p = await page.evaluate((n) => window.vorTest.screenPointOf(n), name);
    if (!p) throw new Error(`${name} is nowhere visible`);
    return p;
  };
  const waitFor = (fn, arg) => page.waitForFunction(fn, arg, { timeout: 10000 });
  // A person clicks on a page that has settled after the last click.
  const settle = () => waitFor(() => window.vorTest.idle());
  const clickPart = async (name) => {
    const p = await point(name);
    await settle();
    const before = await page.evaluate(() => window.vorTest.latencies.click.length);
    await page.mouse.click(p.x, p.y);
    await waitFor((n) => window.vorTest.latencies.click.length > n, before);
  };
  const hoverPart = async (name) => {
    const p = await point(name);
    await settle();
    await page.mouse.move(p.x, p.y);
    await waitFor((n) => { const o = window.vorTest.outline(); return o && o.name === n; }, name);
    return page.evaluate(() => window.vorTest.outline().answer);
  };
  const focus = (name) => waitFor((n) => window.vorTest.state() && window.vorTest.state().focus === n, name);

  // A command that takes products only: a part's face is refused, and flashes red.
  await page.click('button[data-command="VORSampleAcquireReferences"]');
  await focus('VORSampleAcquireReferences');
  check('hovering a part outlines it red for VORSampleAcquireReferences',
    (await hoverPart(REFUSED)) === 'refused', await page.evaluate(() => window.vorTest.outline()));
  await clickPart(REFUSED);
  check('a click on the top bar flashes it red', (await page.evaluate((n) => window.vorTest.colourOf(n), REFUSED)) === 'refused',
    await page.evaluate((n) => window.vorTest.colourOf(n), REFUSED));
  await waitFor(() => window.vorTest.transcriptText().includes('path-refused VORSampleAcquireReferences'));
  check('the transcript shows the refusal', true);

  // A command that takes 3D picks: Esc cancels the first, the list starts the second.
  await page.keyboard.press('Escape');
  await focus('Select');
  await page.click('button[data-command="VORSampleAcquireGeometry"]');
  await focus('VORSampleAcquireGeometry');
  check('hovering the jaw outlines it green for VORSampleAcquireGeometry',
    (await hoverPart(ACCEPTED)) === 'accepted', await page.evaluate(() => window.vorTest.outline()));
  await page.screenshot({ path: join(args.out, 'serve.png') });
  await clickPart(ACCEPTED);
  check('a click on the jaw flashes it green', (await page.evaluate((n) => window.vorTest.colourOf(n), ACCEPTED)) === 'accepted',
    await page.evaluate((n) => window.vorTest.colourOf(n), ACCEPTED));
  await waitFor(() => window.vorTest.transcriptText().includes('RunCommand received 1 object'));
  const text = await page.evaluate(() => window.vorTest.transcriptText());
  check('the transcript shows the acceptance and the report',
    text.includes('path-accepted VORSampleAcquireGeometry') && text.includes('RunCommand received 1 object'), '');
  await focus('Select');

  // Latency: click to the frame that shows its colour, hover to the frame that shows its outline,
  // with the command that refuses the top bar in focus again.
  await page.click('button[data-command="VORSampleAcquireReferences"]');
  await focus('VORSampleAcquireReferences');
  await page.evaluate(() => { window.vorTest.latencies.click.length = 0; window.vorTest.latencies.hover.length = 0; });
  for (let i = 0; i < repeat; ++i) await clickPart(REFUSED);
  for (let i = 0; i < repeat; ++i) await hoverPart(i % 2 ? REFUSED : OTHER);
  const latency = await page.evaluate(() => window.vorTest.latencies);
  const figures = {};
  for (const kind of ['click', 'hover']) {
    const values = latency[kind].slice(-repeat);
    figures[kind] = { count: values.length, median: percentile(values, 50), p99: percentile(values, 99) };
    console.log(`${kind === 'click' ? 'click to colour' : 'hover to outline'}: median ` +
      `${figures[kind].median.toFixed(1)} ms, p99 ${figures[kind].p99.toFixed(1)} ms over ${values.length}`);
  }
  writeFileSync(join(args.out, 'latency.json'), JSON.stringify(figures, null, 2) + '\n');
  check(`${repeat} clicks and ${repeat} hovers measured`,
    figures.click.count === repeat && figures.hover.count === repeat, figures);

  await page.keyboard.press('Escape');
  await focus('Select');

  // The session, downloaded from the page, replays to the same outcome.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#btn-download')]);
  const script = join(args.out, 'session.vor');
  await download.saveAs(script);
  const replay = spawnSync(args.vorhost, ['--check', script], { encoding: 'utf8' });
  check('vorhost --check replays the downloaded session', replay.status === 0,
    `${replay.status}: ${(replay.stderr || '').slice(-600)}`);
  if (args['make-assembly']) await otherTools(browser);
  await restarted(browser);
  if (args['sample-module']) await reloaded(browser);
  exitCode = failures ? 1 : 0;
} catch (e) {
  console.log(`FAILED: ${e.stack || e}`);
} finally {
  await browser.close();
  server.kill('SIGINT');
  const code = await serverEnded;
  check('vorhost serve ends cleanly on Ctrl-C, with no leak', code === 0, code);
  if (code !== 0) exitCode = 1;
}
process.exit(exitCode);

// Files as other tools write them, three models in one session.
async function otherTools(browser) {
  const make = (file, words) => {
    const run = spawnSync(args['make-assembly'], [...words, join(args.out, file)], { encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`make_sample_assembly ${words.join(' ')}: ${run.stderr}`);
    return join(args.out, file);
  };
  const files = [
    make('faces.step', ['--parts', '60', '--products', '6', '--shape', 'face', '--colours', '3']),
    make('Träger.step', ['--parts', '40', '--products', '4', '--names', 'unicode', '--colours', '2']),
    make('long.step', ['--parts', '20', '--products', '2', '--names', 'long']),
  ];
  const second = await serve(files);
  try {
    const page = await browser.newPage({ viewport: { width: 1440, height: 860 } });
    page.on('pageerror', (e) => { console.log(`page error: ${e.message}`); failures++; });
    const waitFor = (fn, arg) => page.waitForFunction(fn, arg, { timeout: 15000 });
    await page.goto(second.url);
    await waitFor(() => window.vorTest && window.vorTest.loaded === 3);
    const names = await page.evaluate(() => window.vorTest.parts());
    check('three models are drawn: 60 + 40 + 20 parts', names.length === 120, names.length);
    const models = await page.$$eval('#models input[type=checkbox]', (boxes) => boxes.map((b) => b.dataset.model));
    check('the model list has a box for each model', models.length === 3, models);

    // Parts of one face: drawn, hit by a click where they are, coloured as the file says.
    const faces = names.filter((n) => n.startsWith('faces:'));
    await page.uncheck('input[data-model=Tr_ger]');
    await page.uncheck('input[data-model=long]');
    await page.keyboard.press('f');
    const face = faces[0];
    const where = await page.evaluate((n) => window.vorTest.screenPointOf(n), face);
    check('a part of one face is drawn where a click hits it', where !== null, where);
    const colours = new Set(await page.evaluate((list) => list.map((n) => window.vorTest.baseColourOf(n)), faces));
    check('the file\'s three colours reach the parts', colours.size === 3, [...colours]);
    const others = await page.evaluate((n) => window.vorTest.screenPointOf(n), names.find((n) => n.startsWith('long:')));
    check('a model unticked in the list is not drawn', others === null, others);
    if (where) {
      await page.mouse.move(where.x, where.y);
      await waitFor((n) => { const o = window.vorTest.outline(); return o && o.name === n; }, face);
      await page.mouse.click(where.x, where.y);
      await waitFor((n) => window.vorTest.state().selection.includes(n), face);
      await page.keyboard.press('i');
      const stats = await page.evaluate(() => window.vorTest.stats());
      check('isolate hides every part but the selected one', stats.hidden === 119, stats);
      await page.keyboard.press('Shift+H');
      check('Shift+H shows them all again', (await page.evaluate(() => window.vorTest.stats().hidden)) === 0, '');
    }

    // Names: the file's own, non-ASCII ones kept; path names with one '_' a character.
    await page.check('input[data-model=Tr_ger]');
    await page.check('input[data-model=long]');
    const labels = await page.$$eval('.tree .row .label', (spans) => spans.map((s) => s.textContent));
    check('the tree shows the file\'s own non-ASCII names',
      labels.some((l) => /^Träger-\d/.test(l)) && labels.some((l) => /^Болт-\d/.test(l)), labels.slice(0, 8));
    check('a non-ASCII name becomes one _ a character in its path',
      names.some((n) => n.startsWith('Tr_ger:Root/') && n.includes('/Tr_ger-1.1/')), names.filter((n) => n.startsWith('Tr_ger')).slice(0, 2));
    check('the top bar names the files', (await page.textContent('#model-name')).includes('Träger.step'), await page.textContent('#model-name'));

    // A 5,000-character name is cut with an ellipsis, whole on hover; the page stays its width.
    await page.fill('#tree-search', 'abcdefghij');
    await waitFor(() => document.querySelectorAll('#search-results .hit').length > 0);
    const summary = await page.textContent('#search-results .summary');
    check('the search finds the long names', /match/.test(summary), summary);
    await page.click('#search-results .hit');
    await waitFor(() => { const row = document.querySelector('.tree .row.revealed:not([hidden])'); return row && row.title.length > 5000; });
    const revealed = await page.$eval('.tree .row.revealed:not([hidden])', (row) => {
      const label = row.querySelector('.label');
      return { cut: label.scrollWidth > label.clientWidth, title: row.title.length, width: row.getBoundingClientRect().width };
    });
    check('a picked search hit is shown in the tree, its long name cut and whole in its title',
      revealed.cut && revealed.title > 5000 && revealed.width < 300, revealed);
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    check('the page stays as wide as the window', width <= 1440, width);
    const treeNodes = await page.evaluate(() => window.vorTest.stats().treeNodes);
    check('the tree holds only the rows in view', treeNodes < 1000, treeNodes);
    await page.screenshot({ path: join(args.out, 'other-tools.png') });
    await page.close();
  } finally {
    second.child.kill('SIGINT');
    const code = await second.ended;
    check('the second vorhost serve ends cleanly', code === 0, code);
  }
}

// The server goes away and another comes up on its port while the page is open.
async function restarted(browser) {
  const first = await serve([args.model]);
  const port = new URL(first.url).port;
  const page = await browser.newPage({ viewport: { width: 1440, height: 860 } });
  page.on('pageerror', (e) => { console.log(`page error: ${e.message}`); failures++; });
  const waitFor = (fn, arg) => page.waitForFunction(fn, arg, { timeout: 15000 });
  await page.goto(first.url);
  await waitFor(() => window.vorTest && window.vorTest.loaded === 1);
  const part = 'bracket:Bracket/TopBar/TopBar.shape';
  const where = await page.evaluate((n) => window.vorTest.screenPointOf(n), part);
  first.child.kill('SIGINT');
  check('the first server ends cleanly', (await first.ended) === 0, '');
  await waitFor(() => /does not answer/.test(document.getElementById('status-msg').textContent));
  check('the page says the server does not answer', true);
  await page.mouse.move(where.x, where.y);
  await waitFor(() => /no answer/.test(document.getElementById('hover-info').textContent));
  check('a hover without a server is no refusal', (await page.evaluate(() => window.vorTest.outline())) === null,
    await page.evaluate(() => window.vorTest.outline()));
  await page.mouse.click(where.x, where.y);
  await page.waitForTimeout(300);
  check('a click without a server colours nothing', (await page.evaluate((n) => window.vorTest.colourOf(n), part)) === 'normal', '');
  const second = await serve(['--port', port, args.model, args.script]);
  try {
    await waitFor(() => window.vorTest.transcriptText().includes('started anew') &&
      window.vorTest.state().registered.includes('VORSampleAcquireGeometry'));
    check('the page comes back with the new server\'s session', true);
    const conn = await page.textContent('#status-conn');
    check('the page is live again', conn === 'live', conn);
  } finally {
    await page.close();
    second.child.kill('SIGINT');
    check('the new server ends cleanly', (await second.ended) === 0, '');
  }
}

// The module given with --module is built anew while the page is open: serve loads it again and
// replays the session on it, and the page shows what differs.
async function reloaded(browser) {
  const folder = join(args.out, 'reload');
  mkdirSync(folder, { recursive: true });
  const module = join(folder, 'libVORSampleImmCommands.so');
  copyFileSync(args['sample-module'], module);
  const script = join(folder, 'start.vor');
  writeFileSync(script, 'editor Design default Select\n');
  const server = await serve(['--module', args.plugin, '--module', module, args.model, script]);
  const page = await browser.newPage({ viewport: { width: 1440, height: 860 } });
  page.on('pageerror', (e) => { console.log(`page error: ${e.message}`); failures++; });
  const waitFor = (fn, arg) => page.waitForFunction(fn, arg, { timeout: 15000 });
  try {
    await page.goto(server.url);
    await waitFor(() => window.vorTest && window.vorTest.loaded === 1);
    const parts = await page.evaluate(() => window.vorTest.parts().length);
    await page.click('button[data-command="VORSampleAcquireGeometry"]');
    await waitFor(() => window.vorTest.state().focus === 'VORSampleAcquireGeometry');
    const where = await page.evaluate((n) => window.vorTest.screenPointOf(n), ACCEPTED);
    await page.mouse.click(where.x, where.y);
    await waitFor(() => window.vorTest.transcriptText().includes('RunCommand received 1 object'));
    // The build: another module in the sample's place, as a linker writes it (a new file).
    copyFileSync(args['other-module'], `${module}.new`);
    renameSync(`${module}.new`, module);
    await waitFor(() => /reloaded \(.*\): \d+ statements replayed, [1-9]\d* differ/.test(window.vorTest.transcriptText()));
    const text = await page.evaluate(() => window.vorTest.transcriptText());
    check('the page shows the statement the new build fails',
      text.includes("'start VORSampleAcquireGeometry' ran before, now fails"), text.slice(-600));
    check('the page shows the expectation the new build misses',
      text.includes('was report RunCommand received 1 object: Jaw.shape, now no such event'), text.slice(-600));
    await waitFor(() => !window.vorTest.state().registered.includes('VORSampleAcquireGeometry'));
    check('the page shows the commands of the new build', true);
    await waitFor(() => window.vorTest.loaded >= 1 && window.vorTest.parts().length > 0);
    const after = await page.evaluate(() => window.vorTest.parts().length);
    check('the page keeps its model after the reload', after === parts, after);
    await page.screenshot({ path: join(args.out, 'reload.png') });
  } finally {
    await page.close();
    server.child.kill('SIGINT');
    check('the reloading server ends cleanly', (await server.ended) === 0, '');
  }
}
