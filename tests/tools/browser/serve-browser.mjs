// The page of 'vorhost serve' in a real browser, used as a person would: Debian's chromium
// through playwright-core (no browser download). It opens the page on the sample bracket,
// starts the sample commands from the command list, clicks a refused and an accepted part in the
// 3D view, checks their colours and the transcript, measures click-to-colour and hover-to-outline
// latency, downloads the session and replays it with 'vorhost --check'. Then, with files as other
// tools write them (made by make_sample_assembly: parts of one face, the file's colours,
// non-ASCII and 5,000-character names) served as three models at once, it checks what a person
// sees of them: the parts, their colours, the model list, the tree's names, search and reveal,
// hide and isolate; a model drawn within a small budget a frame stays whole while it turns.
// Then the server is stopped and another started on its port: the page says
// so, takes no failure for a refusal, and comes back with the new server's session. Last, the
// sample module given with --module is built anew (another module put in its place) while the
// page is open: the page shows the replay's outcome and keeps its model.
//
//   node serve-browser.mjs --vorhost BIN --model STEP --script VOR --out DIR [--repeat N]
//                          [--make-assembly BIN] [--plugin SO --sample-module SO --other-module SO]

import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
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

  // The acceptance view (A): every part in the colour of the waiting command's answer, asked of
  // the host at once; the host's state, transcript and session stay as they were. It follows the
  // command: another one started is asked again.
  const hostNow = () => page.evaluate(async () => {
    const state = await (await fetch('/api/state')).json();
    const session = await (await fetch('/api/session')).text();
    return { version: state.version, selection: state.selection.length, session };
  });
  const colours = () => page.evaluate((names) => names.map((n) => window.vorTest.colourOf(n)), parts);
  const hueAt = async (name) => {
    const where = await point(name);
    const [pixel] = await page.evaluate((p) => window.vorTest.pixelsAt([[p.x, p.y]]), where);
    return pixel[0] > pixel[1] + 60 ? 'red' : pixel[1] > pixel[0] + 60 ? 'green' : pixel;
  };
  await settle();
  const hostBefore = await hostNow();
  const transcriptBefore = await page.evaluate(() => window.vorTest.transcriptText());
  await page.keyboard.press('a');
  await waitFor(() => window.vorTest.acceptance && window.vorTest.acceptance.command === 'VORSampleAcquireReferences');
  check('A colours every part refused for VORSampleAcquireReferences, which takes no 3D pick',
    (await colours()).every((c) => c === 'refused'), await colours());
  check('the base plate shows red on screen in the acceptance view', (await hueAt(OTHER)) === 'red', await hueAt(OTHER));
  check('the acceptance view\'s button is pressed', (await page.getAttribute('#btn-acceptance', 'aria-pressed')) === 'true', '');
  await new Promise((resolve) => setTimeout(resolve, 300));  // an event would have come by now
  const hostAfter = await hostNow();
  check('the acceptance view changes nothing on the host: state, selection, session',
    JSON.stringify(hostAfter) === JSON.stringify(hostBefore), { before: hostBefore.version, after: hostAfter.version });
  check('the acceptance view adds nothing to the transcript',
    (await page.evaluate(() => window.vorTest.transcriptText())) === transcriptBefore, '');
  await page.click('button[data-command="VORSampleAcquireGeometry"]');
  await focus('VORSampleAcquireGeometry');
  await waitFor(() => window.vorTest.acceptance && window.vorTest.acceptance.command === 'VORSampleAcquireGeometry');
  check('the acceptance view follows the command started: every part taken by VORSampleAcquireGeometry',
    (await colours()).filter((c, i) => parts[i] !== REFUSED).every((c) => c === 'accepted'), await colours());
  check('the base plate shows green on screen for it', (await hueAt(OTHER)) === 'green', await hueAt(OTHER));
  // A command that takes some parts and refuses others, started at the console while the view
  // is on: the parts the file names with its words green, the others red, each as the hover's
  // question answers it; fewer taken than refused (the answer lists the taken), then more.
  const preselected = () => page.evaluate(async (names) => Promise.all(names.map(async (n) =>
    (await (await fetch('/api/preselect', { method: 'POST', body: n })).json()).accepted)), parts);
  for (const words of ['Upright Jaw', 'Foot Clamp']) {
    const version = await page.evaluate(() => window.vorTest.acceptance.version);
    await page.fill('#statement', `start VORSampleAcquireNamed ${words}`);
    await page.press('#statement', 'Enter');
    await page.evaluate(() => document.activeElement.blur());  // the keys are the view's again
    await focus('VORSampleAcquireNamed');
    await waitFor((v) => window.vorTest.acceptance && window.vorTest.acceptance.command === 'VORSampleAcquireNamed' &&
      window.vorTest.acceptance.version !== v, version);
    const named = (n) => words.split(' ').some((w) => n.split(':')[1].split('/').some((e) => e.startsWith(w)));
    const expected = parts.map((n) => (named(n) ? 'accepted' : 'refused'));
    const asked = (await preselected()).map((a) => (a ? 'accepted' : 'refused'));
    const seen = await colours();
    check(`VORSampleAcquireNamed ${words}: ${expected.filter((c) => c === 'accepted').length} of 12 parts green, the rest red, as the hover asks each`,
      JSON.stringify(seen) === JSON.stringify(expected) && JSON.stringify(asked) === JSON.stringify(expected), { seen, asked });
    check('  on screen: the jaw green, the base plate red',
      (await hueAt(ACCEPTED)) === 'green' && (await hueAt(OTHER)) === 'red', [await hueAt(ACCEPTED), await hueAt(OTHER)]);
    await page.screenshot({ path: join(args.out, `acceptance-${words.replace(' ', '-')}.png`) });
  }
  await page.keyboard.press('a');
  check('A again ends the acceptance view', (await page.evaluate((n) => window.vorTest.colourOf(n), OTHER)) === 'normal' &&
    (await page.getAttribute('#btn-acceptance', 'aria-pressed')) === 'false', await page.evaluate((n) => window.vorTest.colourOf(n), OTHER));
  // A twice before the first answer has come (a large model answers late): the view stays off.
  await page.evaluate(() => { for (let i = 0; i < 2; ++i) document.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' })); });
  await waitFor(() => window.vorTest.idle());
  await page.waitForTimeout(300);
  check('A twice while the answer is on its way leaves the acceptance view off',
    (await page.evaluate(() => window.vorTest.acceptance)) === null &&
    (await page.evaluate((n) => window.vorTest.colourOf(n), OTHER)) === 'normal' &&
    (await page.getAttribute('#btn-acceptance', 'aria-pressed')) === 'false', await page.textContent('#status-msg'));
  // An answer that names the fewer kind: the jaw alone taken, every other part refused.
  const mixed = await page.evaluate(([names, taken]) => {
    const v = window.vorTest.viewport;
    v.setAcceptance([{ name: 'bracket', listed: 'taken', paths: [taken] }]);
    const seen = names.map((n) => v.colourOf(n));
    v.setAcceptance(null);
    return seen;
  }, [parts, ACCEPTED]);
  check('an answer naming the taken parts colours them alone green',
    mixed.every((c, i) => c === (parts[i] === ACCEPTED ? 'accepted' : 'refused') || parts[i] === REFUSED), mixed);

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
  // The server runs where there is no tests/ folder: the download for it is refused, and the
  // page says why rather than nothing.
  let downloads = 0;
  page.on('download', () => { downloads++; });
  await page.click('#btn-download-tests');
  await waitFor(() => /^For tests\/: nothing downloaded: expected a folder .*found 'tests': no folder \/.*\/tests$/
    .test(document.getElementById('status-msg').textContent));
  check('For tests/ without a tests/ folder says so in the status line, and downloads nothing',
    downloads === 0, await page.textContent('#status-msg'));
  if (args['make-assembly']) await otherTools(browser);
  if (args['make-assembly']) await viewerTools(browser);
  if (args['make-assembly']) await compactUses(browser);
  if (args['make-assembly']) await turning(browser);
  await noGeometry(browser);
  await emptySession(browser);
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

// A generated assembly written into the output folder.
function make(file, words) {
  const run = spawnSync(args['make-assembly'], [...words, join(args.out, file)], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`make_sample_assembly ${words.join(' ')}: ${run.stderr}`);
  return join(args.out, file);
}

// Files as other tools write them, three models in one session.
async function otherTools(browser) {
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
    // Searched as written, in either case: the server folds capitals beyond ASCII too.
    for (const [text, label] of [['träger-1', 'Träger-1'], ['БОЛТ-2', 'Болт-2'], ['TRÄGER-1.1', 'Träger-1.1']]) {
      await page.fill('#tree-search', '');
      await waitFor(() => document.getElementById('search-results').hidden);
      await page.fill('#tree-search', text);
      await waitFor(() => !document.getElementById('search-results').hidden && document.querySelector('#search-results .summary') !== null);
      const found = await page.$$eval('#search-results .hit .label', (spans) => spans.map((s) => s.textContent));
      check(`the search for ${text} finds ${label}`, found.length > 0 && found.every((l) => l.startsWith(label.split('.')[0])) && found.some((l) => l.startsWith(label)), found.slice(0, 4));
    }
    await page.fill('#tree-search', '');
    await waitFor(() => document.getElementById('search-results').hidden);
    const numbers = (await page.evaluate(() => window.vorTest.transcriptText())).split('\n').filter((l) => / import /.test(` ${l}`)).map((l) => l.split('>')[0]);
    check('the imports are numbered in order in the transcript', numbers.join(',') === '1,2,3', numbers);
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

// The viewer's own tools on generated parts of known size: Box-1 is 10 x 10 x 6 mm, Box-2
// 12 x 10 x 10, placed 30 mm apart; the sheet's parts are single faces facing +Z, coloured
// red, green, blue and red (products 1 to 4 of 3 colours).
async function viewerTools(browser) {
  const sheet = make('sheet.step', ['--parts', '4', '--products', '4', '--shape', 'face', '--colours', '3']);
  const grid = make('grid.step', ['--parts', '40', '--products', '2', '--per-assembly', '20']);
  const wide = make('wide.step', ['--wide', '450']);
  // Colours on faces only, as libraries of electronic parts write a pin's: the top face green
  // (colour 1 of 3), the other faces red.
  const pins = make('pins.step', ['--parts', '2', '--products', '1', '--colours', '3', '--face-colours']);
  const longer = 'a-file-name-long-enough-to-need-all-of-the-top-bar-'.repeat(2);
  const first = make(`${longer}1.step`, ['--parts', '2', '--products', '1']);
  const second = make(`${longer}2.step`, ['--parts', '2', '--products', '1']);
  const server = await serve([sheet, grid, wide, first, second, pins]);
  try {
    const page = await browser.newPage({ viewport: { width: 1440, height: 860 }, acceptDownloads: true });
    page.on('pageerror', (e) => { console.log(`page error: ${e.message}`); failures++; });
    const waitFor = (fn, arg) => page.waitForFunction(fn, arg, { timeout: 15000 });
    const evaluate = (fn, arg) => page.evaluate(fn, arg);
    await page.goto(server.url);
    await waitFor(() => window.vorTest && window.vorTest.loaded === 6);
    const width = await evaluate(() => ({ page: document.documentElement.scrollWidth,
      right: document.getElementById('right').getBoundingClientRect().right }));
    check('two long file names: the page does not scroll sideways and the right panel is whole',
      width.page <= 1440 && width.right <= 1440, width);
    // Six models: the top bar says how many first (however far the names are cut), names them
    // all, and lists their files in its title.
    const header = await evaluate(() => { const e = document.getElementById('model-name');
      return { text: e.textContent, title: e.title, right: e.getBoundingClientRect().right }; });
    check('six models: the top bar says so and names them all, their files in its title',
      header.text.startsWith('6 models: ') && ['sheet', 'grid', 'wide', 'pins', `${longer}1`, `${longer}2`].every((n) => header.text.includes(n)) &&
      header.title.split('\n').length === 6 && header.right <= 1440, header);
    const only = async (model) => {
      for (const box of await page.$$('#models input[type=checkbox]')) {
        const mine = (await box.getAttribute('data-model')) === model;
        if ((await box.isChecked()) !== mine) await box.click();
      }
      await page.click(`button[data-fit-model="${model}"]`);
    };
    const names = await evaluate(() => window.vorTest.parts());
    const part = (model, re) => names.find((n) => n.startsWith(`${model}:`) && re.test(n));
    const shown = () => evaluate(() => { const t = window.vorTest.tree; return t.lines.map((l) => (t.row(l) || {}).path).filter(Boolean); });
    // A person scrolls the row into the list's view before clicking it.
    const rowInView = async (path) => {
      await evaluate((p) => { const t = window.vorTest.tree; const i = t.lines.findIndex((l) => (t.row(l) || {}).path === p); t.element.scrollTop = Math.max(0, i * 22 - 40); }, path);
      await waitFor((p) => [...document.querySelectorAll('.tree .row:not([hidden])')].some((d) => d.dataset.path === p), path);
    };

    // Faces of one side: drawn and hit from above and from below.
    await only('sheet');
    const face = part('sheet', /Face-2\.1\.shape$/);
    const seen = {};
    for (const view of ['top', 'bottom']) {
      await page.click(`#btn-${view}`);
      seen[view] = { covered: await evaluate(() => window.vorTest.coveredPixels()),
        where: await evaluate((n) => window.vorTest.screenPointOf(n), face) };
    }
    // Seen from below they cover what they cover from above (edges alone would be a few pixels).
    check('parts of one face: drawn and hit from above and from below', seen.top.covered > 5000 && seen.top.where !== null &&
      seen.bottom.where !== null && Math.abs(seen.bottom.covered - seen.top.covered) < seen.top.covered * 0.1, seen);
    // The file's colours, and on screen the hue they give: the green part is green, the blue one blue.
    await page.click('#btn-top');
    const hues = [];
    for (const [re, colour, channel] of [[/Face-1\.1\.shape$/, [0.9, 0.315, 0.315], 0], [/Face-2\.1\.shape$/, [0.315, 0.9, 0.315], 1],
      [/Face-3\.1\.shape$/, [0.315, 0.315, 0.9], 2]]) {
      const name = part('sheet', re);
      const base = await evaluate((n) => window.vorTest.baseColourOf(n), name);
      const rgb = [1, 3, 5].map((i) => parseInt(base.slice(i, i + 2), 16) / 255);
      const where = await evaluate((n) => window.vorTest.screenPointOf(n), name);
      const [pixel] = await evaluate((p) => window.vorTest.pixelsAt([[p.x, p.y]]), where);
      const strongest = pixel.slice(0, 3).indexOf(Math.max(...pixel.slice(0, 3)));
      hues.push({ name, base, pixel });
      check(`${name.split('/').pop()} has the file's colour, and shows it`,
        rgb.every((v, k) => Math.abs(v - colour[k]) < 0.02) && strongest === channel, { base, pixel });
    }

    // A face's own colour, on screen: the top seen from above, the bottom from below.
    await only('pins');
    const pin = part('pins', /Box-1\.1\.shape$/);
    for (const [view, channel] of [['top', 1], ['bottom', 0]]) {
      await page.click(`#btn-${view}`);
      const where = await evaluate((n) => window.vorTest.screenPointOf(n), pin);
      const [pixel] = await evaluate((p) => window.vorTest.pixelsAt([[p.x, p.y]]), where);
      const strongest = pixel.slice(0, 3).indexOf(Math.max(...pixel.slice(0, 3)));
      check(`a part coloured face by face shows its ${view} face's colour`, strongest === channel, pixel);
    }

    // A notch of the wheel zooms about 18 %, whether the wheel counts pixels, lines or pages; a
    // trackpad's small delta zooms as much less. Zooming toward the pointer keeps the point
    // under it where it is.
    await only('grid');
    const canvas = await page.$eval('#canvas', (c) => { const r = c.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; });
    const zoomBy = (wheel) => evaluate((w) => {
      const v = window.vorTest.viewport;
      const before = v.camera.position.distanceTo(v.controls.target);
      const rect = v.canvas.getBoundingClientRect();
      v.canvas.dispatchEvent(new WheelEvent('wheel', { ...w, clientX: rect.left + rect.width / 2, clientY: rect.top + rect.height / 2, bubbles: true, cancelable: true }));
      return before / v.camera.position.distanceTo(v.controls.target);
    }, wheel);
    for (const [what, wheel, least, most] of [
      ['a notch in pixels', { deltaY: -100, deltaMode: 0 }, 1.15, 1.22], ['a notch in lines', { deltaY: -3, deltaMode: 1 }, 1.15, 1.22],
      ['a notch in pages', { deltaY: -1, deltaMode: 2 }, 1.15, 1.22], ['a notch out', { deltaY: 100, deltaMode: 0 }, 1 / 1.22, 1 / 1.15],
      ['a trackpad\'s 10 pixels', { deltaY: -10, deltaMode: 0 }, 1.012, 1.022]]) {
      const ratio = await zoomBy(wheel);
      check(`${what} zooms by ${ratio.toFixed(3)}`, ratio >= least && ratio <= most, ratio);
    }
    await page.click('button[data-fit-model="grid"]');
    const aside = await evaluate(() => window.vorTest.parts().filter((n) => n.startsWith('grid:')).map((n) => window.vorTest.screenPointOf(n))
      .filter(Boolean).sort((a, b) => b.x - a.x)[0]);
    const under = () => evaluate((p) => { const hit = window.vorTest.viewport.hitAt(p.x, p.y); return hit && hit.point.toArray(); }, aside);
    const pointBefore = await under();
    await page.mouse.move(aside.x, aside.y);
    for (let i = 0; i < 3; ++i) await page.mouse.wheel(0, -100);
    await page.waitForTimeout(100);
    const pointAfter = await under();
    const size = await evaluate(() => window.vorTest.viewport.bounds().getSize(new window.vorTest.viewport.camera.position.constructor()).length());
    check('3 notches toward a part off the middle: the point under the pointer stays there',
      pointBefore && pointAfter && Math.hypot(...pointAfter.map((v, k) => v - pointBefore[k])) < size * 0.01, { pointBefore, pointAfter, size });
    await page.click('button[data-fit-model="grid"]');
    // Edges where parts are large on screen; where they are a few pixels across, none: a model
    // seen whole reads as its parts' colours, not as a mesh of dark lines.
    const edgeShare = () => evaluate(() => {
      const screen = window.vorTest.viewport.readScreen();
      const rect = window.vorTest.viewport.canvas.getBoundingClientRect();
      let covered = 0, edge = 0;
      for (let x = rect.left; x < rect.right; x += 2) for (let y = rect.top; y < rect.bottom; y += 2) {
        const p = screen.at(x, y);
        if (!p || !p[3]) continue;
        ++covered;
        if (Math.abs(p[0] - 0x27) + Math.abs(p[1] - 0x30) + Math.abs(p[2] - 0x3b) < 30) ++edge;
      }
      return edge / Math.max(covered, 1);
    });
    const edgesFramed = await edgeShare();
    const consistent = async (what) => {
      const grid = await evaluate(() => window.vorTest.hitsAndPixels(24, 16));
      const hidden = grid.filter((g) => g.part && !g.drawn);
      const missed = grid.filter((g) => !g.part && g.drawn);
      const drawn = grid.filter((g) => g.drawn).length;
      // A point on a part's very edge may fall either way: a few are let be.
      check(`${what}: nothing is hit that is not drawn, and what is drawn is hit`,
        hidden.length <= 2 && missed.length <= Math.max(2, drawn * 0.1), { hidden: hidden.slice(0, 3), missed: missed.slice(0, 3), drawn });
      return grid.filter((g) => g.part).length;
    };
    const framed = await evaluate(() => window.vorTest.coveredPixels());
    await consistent('framed');
    await page.mouse.move(canvas.x, canvas.y);
    for (let i = 0; i < 6; ++i) await page.mouse.wheel(0, -100);
    await page.waitForTimeout(100);
    const zoomedIn = await evaluate(() => window.vorTest.coveredPixels());
    await consistent('6 notches in');
    check('6 notches in: the model covers more of the view, not less', zoomedIn >= framed, { framed, zoomedIn });
    for (let i = 0; i < 12; ++i) await page.mouse.wheel(0, 100);
    await page.waitForTimeout(100);
    const zoomedOut = await evaluate(() => window.vorTest.coveredPixels());
    await consistent('12 notches out');
    const hit = await evaluate(() => window.vorTest.parts().filter((n) => n.startsWith('grid:')).some((n) => window.vorTest.screenPointOf(n) !== null));
    check('12 notches out: the model is still drawn and hit', zoomedOut > framed * 0.05 && hit, { framed, zoomedOut, hit });
    for (let i = 0; i < 4; ++i) await page.mouse.wheel(0, 100);
    await page.waitForTimeout(100);
    const edgesFar = await edgeShare();
    check('edges on parts large on screen, none on parts a few pixels across', edgesFramed > 0.01 && edgesFar < 0.01, { edgesFramed, edgesFar });

    // Each standard view and both projections show the model.
    for (const key of ['0', '1', '2', '3', '4', '5', '6', 'o', '1', 'o']) {
      await page.keyboard.press(key);
      const covered = await evaluate(() => window.vorTest.coveredPixels());
      if (covered < 1000) check(`the view after key ${key} shows the model`, false, covered);
      if (key === 'o') await consistent((await evaluate(() => window.vorTest.viewport.camera.isOrthographicCamera)) ? 'orthographic' : 'perspective again');
    }
    check('the seven views, perspective and orthographic, show the model', true);

    // Properties of a part of known size.
    const box1 = part('grid', /\/Box-1\.1\.shape$/);
    const props = await evaluate((n) => window.vorTest.properties(n), box1);
    check('properties: the size, uses and triangles of a 10 x 10 x 6 mm box used 20 times',
      props.size.join() === '10,10,6' && props.uses === 20 && props.triangles === 12 && props.product === 'Box-1', props);
    const where1 = await evaluate((n) => window.vorTest.screenPointOf(n), box1);
    // The pixels a part covers (those of a grid over its box where a click hits it), and the
    // screen's pixels of a hue.
    const partPixels = (name) => evaluate((n) => {
      const v = window.vorTest.viewport;
      const screen = v.readScreen();
      const p = v.properties(n);
      const rect = v.canvas.getBoundingClientRect();
      const corners = [];
      for (const x of [p.min[0], p.max[0]]) for (const y of [p.min[1], p.max[1]]) for (const z of [p.min[2], p.max[2]])
        corners.push(new v.camera.position.constructor(x / 1000, y / 1000, z / 1000).project(v.camera));
      const [x0, x1] = [Math.min(...corners.map((c) => c.x)), Math.max(...corners.map((c) => c.x))];
      const [y0, y1] = [Math.min(...corners.map((c) => c.y)), Math.max(...corners.map((c) => c.y))];
      const out = [];
      for (let i = 0; i <= 16; ++i) for (let j = 0; j <= 16; ++j) {
        const x = rect.left + (x0 + (x1 - x0) * i / 16 + 1) / 2 * rect.width, y = rect.top + (1 - (y0 + (y1 - y0) * j / 16)) / 2 * rect.height;
        const p = v.partAt(x, y) === n && screen.at(x, y);
        // Its edges aside.
        if (p && Math.abs(p[0] - 0x27) + Math.abs(p[1] - 0x30) + Math.abs(p[2] - 0x3b) >= 30) out.push(p);
      }
      return out;
    }, name);
    const greenPixels = () => evaluate(() => {
      const screen = window.vorTest.viewport.readScreen();
      const rect = window.vorTest.viewport.canvas.getBoundingClientRect();
      let n = 0;
      for (let x = rect.left; x < rect.right; ++x) for (let y = rect.top; y < rect.bottom; ++y) {
        const p = screen.at(x, y);
        if (p && p[1] > p[0] + 60 && p[1] > p[2] + 60) ++n;
      }
      return n;
    });
    // The hover line names the part as the file does from the first: never its path name first.
    await page.mouse.move(5, 5);
    await waitFor(() => !window.vorTest.outline());
    await evaluate(() => {
      const info = document.getElementById('hover-info');
      window.hoverLines = [];
      // Each text it takes, even one replaced in the same task.
      new MutationObserver((records) => { for (const r of records) for (const n of r.addedNodes) window.hoverLines.push(n.textContent); })
        .observe(info, { childList: true });
    });
    const unhovered = await partPixels(box1);
    const greenBefore = await greenPixels();
    await page.mouse.move(where1.x, where1.y);
    await waitFor(() => /10 × 10 × 6 mm/.test(document.getElementById('properties').textContent));
    await waitFor(() => document.querySelector('#properties dd[data-key=name]').textContent === 'Box-1.1');
    check('hovering a part shows its properties, its name as the file gives it', true);
    await waitFor(() => window.hoverLines.length > 0 && /^Box-1\.1 /.test(window.hoverLines[window.hoverLines.length - 1]));
    const lines = await evaluate(() => window.hoverLines);
    check('the hover line shows the file\'s name at once, never the path name first', lines.every((l) => !l.includes('grid:')), lines);
    // A hovered part keeps its colours, lightened, and its outline shows the answer (green, as
    // Select takes it): it is not filled with the answer's colour.
    const hoveredAll = await partPixels(box1);
    // A point on its very border may show the outline.
    const isGreen = (p) => p[1] > p[0] + 40 && p[1] > p[2] + 40;
    const hovered = hoveredAll.filter((p) => !isGreen(p));
    const mean = (pixels) => [0, 1, 2].map((k) => pixels.reduce((n, p) => n + p[k], 0) / Math.max(pixels.length, 1));
    const [was, now] = [mean(unhovered), mean(hovered)];
    const cast = (c) => c.map((v) => v - (c[0] + c[1] + c[2]) / 3);
    const greenAfter = await greenPixels();
    check('a hovered part keeps its colour, lightened, with an outline of the answer\'s green',
      hovered.length > 20 && hovered.length > hoveredAll.length * 0.9 && now.every((v, k) => v >= was[k] - 2) && cast(now).every((v, k) => Math.abs(v - cast(was)[k]) < 20) &&
      greenAfter > greenBefore + 40, { was, now, greenBefore, greenAfter, green: hoveredAll.length - hovered.length });

    // A selected row marks its own part and row only, not those whose names extend its name.
    await rowInView(box1.slice(0, box1.lastIndexOf('/')));
    await page.click(`.tree .row[data-path="${box1.slice(0, box1.lastIndexOf('/'))}"]`);
    await waitFor((n) => window.vorTest.state().selection.includes(n), box1.slice(0, box1.lastIndexOf('/')));
    await waitFor((n) => window.vorTest.colourOf(n) === 'selected', box1);  // its flash over
    const marked = await evaluate(() => window.vorTest.parts().filter((n) => window.vorTest.colourOf(n) === 'selected'));
    const rows = await page.$$eval('.tree .row.selected:not([hidden])', (divs) => divs.map((d) => d.dataset.path));
    check('a selected row colours its part only (Box-1.1, not Box-1.10)', marked.length === 1 && marked[0] === box1, marked);
    check('a selected row is the one row marked', rows.length === 1 && rows[0] === box1.slice(0, box1.lastIndexOf('/')), rows);
    // Selected and hovered, the part reads as selected all over: its outline is drawn around it,
    // not in slivers across its faces.
    await page.mouse.move(5, 5);
    await page.mouse.move(where1.x, where1.y);
    await waitFor((n) => { const o = window.vorTest.outline(); return o && o.name === n; }, box1);
    const selectedPixels = await partPixels(box1);
    const notBlue = selectedPixels.filter((p) => !(p[2] > p[0] + 40 && p[2] > p[1] + 20));
    check('a selected part hovered is blue all over, no slivers of its outline across it',
      selectedPixels.length > 20 && notBlue.length <= 2, { pixels: selectedPixels.length, notBlue: notBlue.slice(0, 4) });
    await page.mouse.move(5, 5);

    // Hidden parts are neither hit nor drawn: the part hidden, a click where it was finds none
    // of it, and the pixel there is another; shown again, it is drawn again.
    const where10 = await evaluate((own) => window.vorTest.parts().filter((n) => n.startsWith('grid:') && n !== own)
      .map((n) => window.vorTest.screenPointOf(n)).find(Boolean), box1);
    const pixelAt = async (p) => (await evaluate((q) => window.vorTest.pixelsAt([[q.x, q.y]]), p))[0];
    const near = (a, b) => a.every((v, k) => Math.abs(v - b[k]) <= 8);
    const [shown1, shown10] = [await pixelAt(where1), await pixelAt(where10)];
    await page.keyboard.press('h');
    const after = await evaluate((p) => window.vorTest.partAt(p.x, p.y), where1);
    const hiddenPixel = await pixelAt(where1);
    check('a hidden part is neither hit nor drawn where it was', after !== box1 && !near(hiddenPixel, shown1), { after, shown1, hiddenPixel });
    await page.keyboard.press('Shift+H');
    check('shown again, it is drawn again', near(await pixelAt(where1), shown1), { shown1, again: await pixelAt(where1) });
    // Isolated, the selected part alone is drawn.
    // Isolated, the selected part alone is drawn, and framed as Fit frames it.
    await evaluate(() => { window.poseBeforeIsolate = window.vorTest.viewport.pose(); });
    await page.keyboard.press('i');
    const isolated = await evaluate((n) => {
      const v = window.vorTest.viewport;
      const grid = window.vorTest.hitsAndPixels(24, 16);
      const at = v.camera.position.clone();
      v.fitSelection();
      return { others: grid.filter((g) => g.part && g.part !== n).length, drawn: grid.filter((g) => g.drawn).length,
        fromFit: at.distanceTo(v.camera.position) / v.camera.position.distanceTo(v.controls.target) };
    }, box1);
    await page.keyboard.press('Shift+H');
    await evaluate(() => window.vorTest.viewport.setPose(window.poseBeforeIsolate));
    check('isolated, one part of 40 is drawn, framed as Fit frames it', isolated.others === 0 && isolated.drawn > 20 && isolated.fromFit < 1e-6, isolated);
    // X-ray: the parts not selected faint, the selected one drawn as it was.
    await page.keyboard.press('x');
    const [xray1, xray10] = [await pixelAt(where1), await pixelAt(where10)];
    await page.keyboard.press('x');
    check('X-ray draws the selected part as it was and the others faint', near(xray1, shown1) && !near(xray10, shown10),
      { shown1, xray1, shown10, xray10 });

    // Measure in an orthographic view from the top: the same point of two uses of Box-1 is
    // their placements' distance apart.
    await page.keyboard.press('5');
    await page.keyboard.press('o');
    const [a, b] = [part('grid', /\/Box-1\.2\.shape$/), part('grid', /\/Box-1\.4\.shape$/)];
    const centres = await evaluate((list) => list.map((n) => {
      const p = window.vorTest.properties(n);
      return p.min.map((v, k) => (v + p.max[k]) / 2);
    }), [a, b]);
    const screen = await evaluate(([ca, cb]) => {
      const v = window.vorTest.viewport;
      const rect = v.canvas.getBoundingClientRect();
      return [ca, cb].map((c) => {
        const p = new v.camera.position.constructor(c[0] / 1000, c[1] / 1000, c[2] / 1000).project(v.camera);
        return { x: rect.left + (p.x + 1) / 2 * rect.width, y: rect.top + (1 - p.y) / 2 * rect.height };
      });
    }, centres);
    await page.keyboard.press('m');
    for (const p of screen) await page.mouse.click(p.x, p.y);
    const measured = await evaluate(() => window.vorTest.viewport.measured());
    const expected = Math.hypot(...centres[1].map((v, k) => v - centres[0][k]));
    check(`measure: two uses placed ${expected} mm apart`, measured.distance !== null &&
      Math.abs(measured.distance - expected) < expected * 0.01 && measured.delta[2] < 0.01, { measured, expected });
    check('measuring picks nothing', (await evaluate(() => window.vorTest.state().selection.length)) === 1, '');
    await page.keyboard.press('Escape');
    await page.keyboard.press('o');

    // A section across X halfway: what lies beyond is neither drawn nor hit, what is before is.
    await page.keyboard.press('0');
    const before = await evaluate(() => window.vorTest.coveredPixels());
    await page.keyboard.press('s');
    const cut = await evaluate(() => {
      const v = window.vorTest.viewport;
      const beyond = [], kept = [];
      for (const n of window.vorTest.parts()) {
        if (!n.startsWith('grid:')) continue;
        const p = v.properties(n);
        if (p.min[0] > v.section.at * 1000) beyond.push(n);
        if (p.max[0] < v.section.at * 1000) kept.push(n);
      }
      const bounds = v.bounds();
      return { at: v.section.at * 1000, middle: (bounds.min.x + bounds.max.x) / 2 * 1000, covered: window.vorTest.coveredPixels(),
        beyond: beyond.filter((n) => window.vorTest.screenPointOf(n) !== null), beyondCount: beyond.length,
        kept: kept.filter((n) => window.vorTest.screenPointOf(n) !== null).length, keptCount: kept.length };
    });
    check('a section across X halfway: at the middle, nothing beyond it hit, what is before it hit',
      Math.abs(cut.at - cut.middle) < 1e-6 && cut.beyondCount > 0 && cut.beyond.length === 0 && cut.kept > 0 && cut.covered < before, { ...cut, before });
    await consistent('sectioned');
    for (let i = 0; i < 3; ++i) await page.keyboard.press('s');
    check('the section goes off after Z', (await evaluate(() => window.vorTest.viewport.section)) === null, '');

    // Keyboard help, and the view as a PNG.
    await page.keyboard.press('?');
    check('? shows the keys', await page.isVisible('#help'), '');
    await page.keyboard.press('Escape');
    check('Esc hides them', !(await page.isVisible('#help')), '');
    const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('p')]);
    const png = join(args.out, 'view.png');
    await download.saveAs(png);
    const bytes = readFileSync(png);
    check('P saves the view as a PNG of the canvas\'s size', bytes.readUInt32BE(0) === 0x89504e47 &&
      bytes.readUInt32BE(16) === (await evaluate(() => window.vorTest.viewport.canvas.width)), bytes.subarray(0, 4));

    // A row's eye hides its parts in the view, and shows them again.
    await rowInView('grid:Root/Asm-1-1.1');
    await page.click('.tree .row[data-path="grid:Root/Asm-1-1.1"] .eye');
    check('a row\'s eye hides the parts below it', (await evaluate(() => window.vorTest.stats().hidden)) === 20,
      await evaluate(() => window.vorTest.stats().hidden));
    await page.click('.tree .row[data-path="grid:Root/Asm-1-1.1"] .eye');
    check('and shows them again', (await evaluate(() => window.vorTest.stats().hidden)) === 0, '');

    // Closing a row takes its children away, not the rows after them.
    const open = await shown();
    await rowInView('grid:Root/Asm-1-1.1');
    await page.click('.tree .row[data-path="grid:Root/Asm-1-1.1"] .toggle');
    await page.waitForTimeout(100);
    const closed = await shown();
    check('closing a row removes its children only', !closed.some((p) => p.startsWith('grid:Root/Asm-1-1.1/')) &&
      closed.includes('grid:Root/Asm-1-2.1') && closed.includes('grid:Root/Asm-1-2.1/Box-1.11') &&
      closed.length === open.length - 20, { open: open.length, closed: closed.length });

    // A row of 450 children comes in windows: the later one fills its own rows, not the first's.
    await rowInView('wide:Root');
    await page.click('.tree .row[data-path="wide:Root"] .toggle');
    await waitFor(() => document.querySelectorAll('.tree .row[data-path^="wide:Root/"]').length > 0);
    await page.$eval('#tree', (t) => { t.scrollTop = t.scrollHeight; });
    await waitFor(() => [...document.querySelectorAll('.tree .row:not([hidden])')].some((d) => /\/Box-1\.450$/.test(d.dataset.path || '')));
    // The rows known so far, by their place among the row's children: the first window's and the last's.
    const wideRows = await evaluate(() => {
      const t = window.vorTest.tree;
      return t.lines.filter((l) => l.model === 'wide' && l.depth === 1).map((l) => (t.row(l) || {}).path || null);
    });
    const wrong = wideRows.map((p, i) => [i, p]).filter(([i, p]) => p !== null && p !== `wide:Root/Box-1.${i + 1}`);
    check('a later window of children leaves the first one\'s rows as they were',
      wideRows.length === 450 && wideRows[0] !== null && wideRows[449] !== null && wrong.length === 0, { count: wideRows.length, wrong: wrong.slice(0, 3) });
    await page.screenshot({ path: join(args.out, 'viewer-tools.png') });
    await page.close();
  } finally {
    server.child.kill('SIGINT');
    check('the viewer tools\' server ends cleanly', (await server.ended) === 0, '');
  }
}

// A model drawn within a frame's budget of triangles far below its own (pinned here; a large
// model is so without a graphics card): while it turns every frame covers what the resting image
// covers, what the budget leaves out drawn coarse; the parts largest on screen are drawn in full
// first; and a click hits only what is drawn at rest, never a coarse box. Cylinders, so that a
// part's coarse box covers more than the part.
async function turning(browser) {
  const file = make('turning.step', ['--parts', '2400', '--products', '3', '--shape', 'cylinder', '--colours', '3']);
  const server = await serve([file]);
  try {
    const page = await browser.newPage({ viewport: { width: 1440, height: 860 } });
    page.on('pageerror', (e) => { console.log(`page error: ${e.message}`); failures++; });
    const evaluate = (fn, arg) => page.evaluate(fn, arg);
    await page.goto(server.url);
    await page.waitForFunction(() => window.vorTest && window.vorTest.loaded === 1, null, { timeout: 30000 });
    // Each frame drawn from an animation frame is kept: which pixels it covers, and from where.
    await evaluate((budget) => {
      const v = window.vorTest.viewport;
      const gl = v.renderer.getContext();
      const t = window.turning = { frames: [], recording: false, budget };
      Object.defineProperty(v, 'budget', { get: () => t.budget, set: () => {} });
      t.mask = () => {
        const width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
        const pixels = new Uint8Array(width * height * 4);
        gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
        const mask = new Uint8Array(width * height);
        for (let i = 0; i < mask.length; ++i) mask[i] = pixels[i * 4 + 3] ? 1 : 0;
        return { mask, width, height, pixels: t.keepPixels ? pixels : null };
      };
      const render = v.renderNow;
      v.renderNow = function (fromAnimationFrame) {
        render.call(this, fromAnimationFrame);
        if (!t.recording || !fromAnimationFrame) return;
        t.frames.push({ ...t.mask(), pose: v.pose() });
      };
      // Each kept frame against the whole image from where it was drawn: the pixels that image
      // covers, those of them the frame covered, and the frame's pixels that image leaves empty.
      t.againstRest = () => {
        const out = [];
        for (const f of t.frames) {
          v.setPose(f.pose);
          v.drawWhole();
          const { mask: rest, pixels: restPixels } = t.mask();
          let covered = 0, drawn = 0;
          const beyond = [];
          for (let i = 0; i < rest.length; ++i) {
            covered += rest[i];
            drawn += rest[i] & f.mask[i];
            if (f.mask[i] && !rest[i] && i % 37 === 0) beyond.push(i);
          }
          out.push({ covered, drawn, beyond, width: f.width, height: f.height, pixels: f.pixels, restPixels });
        }
        t.frames = [];
        return out;
      };
    }, 40000);
    const box = await page.locator('#canvas').boundingBox();
    const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
    const frame = () => evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));

    // An orbit of a few steps, a frame after each.
    await page.mouse.move(cx, cy);
    await frame();
    await evaluate(() => { window.turning.frames = []; window.turning.recording = true; });
    await page.mouse.down();
    for (let i = 1; i <= 6; ++i) {
      await page.mouse.move(cx + 30 * i, cy + 8 * i);
      await frame();
    }
    await page.mouse.up();
    await evaluate(() => { window.turning.recording = false; });
    const orbit = await evaluate(() => window.turning.againstRest().map(({ covered, drawn }) => ({ covered, drawn })));
    const shares = orbit.map((f) => Math.round(f.drawn / Math.max(1, f.covered) * 1000) / 1000);
    check('while the model turns within a small budget, every frame covers what the resting image covers',
      shares.length >= 6 && Math.min(...shares) >= 0.995, shares);

    // Framed close on a corner, the first frame with nothing coarse: the chunks of parts drawn
    // in full are those largest on screen, so that they cover more of the resting image than
    // their share of the triangles in view (half as much again, and a third of it at least).
    const corner = await evaluate(async () => {
      const v = window.vorTest.viewport, t = window.turning;
      const model = [...v.models.values()][0];
      const b = model.boxes;
      const uses = [...model.flags.keys()].sort((p, q) => b[p * 6] + b[p * 6 + 1] - b[q * 6] - b[q * 6 + 1]).slice(0, 60);
      v.coarseShown = false;
      t.budget = 60000;
      v.view('iso', uses.map((use) => ({ model, use })));
      t.recording = true;
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      t.recording = false;
      t.frames = t.frames.slice(0, 1);
      const triangles = (chunks) => chunks.reduce((n, c) => n + c.triangles, 0);
      const drawn = triangles(v.order.slice(0, v.next)) / triangles(v.order);
      const [rest] = t.againstRest();
      v.coarseShown = true;
      t.budget = 40000;
      return { share: Math.round(rest.drawn / Math.max(1, rest.covered) * 1000) / 1000, triangles: Math.round(drawn * 1000) / 1000 };
    });
    check('the first frame draws in full the parts largest on screen first',
      corner.share >= 0.33 && corner.share >= 1.5 * corner.triangles, corner);

    // Mid-way through filling in, coarse boxes on screen: where a box covers more than its
    // part, a point hits nothing.
    const coarseHits = await evaluate(async () => {
      const v = window.vorTest.viewport, t = window.turning;
      v.view('iso');
      t.recording = true;
      t.keepPixels = true;
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      t.recording = false;
      const inImage = new Set(v.order.slice(0, v.next));
      // That frame drew a coarse point for each shown part the image did not hold yet, no more.
      const points = v.renderer.info.render.points;
      const model = [...v.models.values()][0];
      const waiting = model.flags.length - v.order.slice(0, v.next).reduce((n, c) => n + c.uses.length, 0);
      t.frames = t.frames.slice(0, 1);
      const { width, height } = t.frames[0];
      const [rest] = t.againstRest();
      t.keepPixels = false;
      const rect = v.canvas.getBoundingClientRect();
      const hits = rest.beyond.map((i) => v.partAt(rect.left + ((i % width) + 0.5) / width * rect.width,
        rect.top + (height - 1 - Math.floor(i / width) + 0.5) / height * rect.height)).filter(Boolean);
      // Where a part not in the image yet was drawn coarse, its box has the part's colour (as
      // its share of red, green and blue: the box is lit as a box).
      const hue = (p, k) => { const sum = p[k] + p[k + 1] + p[k + 2] + 1; return [p[k] / sum, p[k + 1] / sum, p[k + 2] / sum]; };
      const apart = [];
      for (let i = 0; i < width * height && apart.length < 400; i += 53) {
        if (!rest.pixels[i * 4 + 3] || !rest.restPixels[i * 4 + 3]) continue;
        const hit = v.hitAt(rect.left + ((i % width) + 0.5) / width * rect.width, rect.top + (height - 1 - Math.floor(i / width) + 0.5) / height * rect.height);
        if (!hit || inImage.has(hit.model.chunks[hit.model.chunkOf[hit.use]])) continue;
        const a = hue(rest.pixels, i * 4), b = hue(rest.restPixels, i * 4);
        apart.push(Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]));
      }
      apart.sort((a, b) => a - b);
      const colour = { samples: apart.length, median: Math.round((apart[apart.length >> 1] ?? 1) * 1000) / 1000 };
      return { beyond: rest.beyond.length, hits: hits.length, first: hits.slice(0, 2), points, waiting, drawn: v.next, of: v.order.length, colour };
    });
    check('mid-way through filling in, a coarse point is drawn for each part not in the image yet',
      coarseHits.waiting > 0 && coarseHits.points === coarseHits.waiting, coarseHits);
    check('a part drawn coarse has its own colour', coarseHits.colour.samples >= 20 && coarseHits.colour.median < 0.05, coarseHits.colour);
    check('a point a coarse box covers beyond its part hits nothing', coarseHits.beyond > 0 && coarseHits.hits <= coarseHits.beyond * 0.05, coarseHits);
    await page.screenshot({ path: join(args.out, 'turning.png') });
    await page.close();
  } finally {
    server.child.kill('SIGINT');
    check('the turning model\'s server ends cleanly', (await server.ended) === 0, '');
  }
}

// A real file whose picks include faces that mesh to no triangles (FreeCAD's SOD_323.stp, when
// it is installed): their rows say so, and F with one selected says why it does nothing.
async function noGeometry(browser) {
  const sod = '/usr/share/freecad/Mod/Idf/Idflibs/SOD_323.stp';
  if (!existsSync(sod)) { console.log('skipped: no SOD_323.stp (freecad-common)'); return; }
  const server = await serve([sod]);
  try {
    const page = await browser.newPage({ viewport: { width: 1440, height: 860 } });
    page.on('pageerror', (e) => { console.log(`page error: ${e.message}`); failures++; });
    const waitFor = (fn, arg) => page.waitForFunction(fn, arg, { timeout: 15000 });
    const evaluate = (fn, arg) => page.evaluate(fn, arg);
    await page.goto(server.url);
    await waitFor(() => window.vorTest && window.vorTest.loaded === 1);
    await waitFor(() => /73 parts drawn of 75 3D picks: 2 have no geometry/.test(document.getElementById('status-msg').textContent));
    check('the status line says why fewer parts are drawn than picks', true);
    const rowInView = async (path) => {
      await evaluate((p) => { const t = window.vorTest.tree; const i = t.lines.findIndex((l) => (t.row(l) || {}).path === p); t.element.scrollTop = Math.max(0, i * 22 - 40); }, path);
      await waitFor((p) => [...document.querySelectorAll('.tree .row:not([hidden])')].some((d) => d.dataset.path === p), path);
    };
    await waitFor(() => { const t = window.vorTest.tree; return t.lines.filter((l) => t.row(l)).length === 81; });
    const empty = await evaluate(() => {
      const t = window.vorTest.tree;
      return t.lines.map((l) => t.row(l)).filter((r) => r && r.pick && r.path.startsWith('SOD_323:') && !window.vorTest.parts().includes(r.pick)).map((r) => r.path);
    });
    check('SOD_323.stp: the two picks that mesh to no triangles are known', empty.length === 2, empty);
    if (empty.length) {
      await rowInView(empty[0]);
      check('a row without geometry says so', await page.$eval(`.tree .row[data-path="${empty[0]}"]`, (d) => d.classList.contains('no-geometry')), '');
      // Clicked where the row is drawn once the list has settled, as a person clicks it: the
      // list's row elements are reused as it scrolls, so an element found before a scroll may
      // show another row by the time it is clicked.
      const box = await evaluate(async (p) => {
        for (let i = 0; i < 2; ++i) await new Promise((r) => requestAnimationFrame(r));
        const row = [...document.querySelectorAll('.tree .row:not([hidden])')].find((d) => d.dataset.path === p);
        const b = row.getBoundingClientRect();
        return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
      }, empty[0]);
      await page.mouse.click(box.x, box.y);
      await waitFor((p) => window.vorTest.state().selection.includes(p), empty[0]);
      await page.keyboard.press('f');
      check('F on it says there is no geometry to frame', /no geometry/.test(await page.textContent('#status-msg')), await page.textContent('#status-msg'));
    }
    await page.close();
  } finally {
    server.child.kill('SIGINT');
    check('the server of SOD_323.stp ends cleanly', (await server.ended) === 0, '');
  }
}

// Served with no model: the view says how one comes in, and the first import takes the hint away.
async function emptySession(browser) {
  const server = await serve(['--allow-load']);
  try {
    const page = await browser.newPage({ viewport: { width: 1440, height: 860 } });
    page.on('pageerror', (e) => { console.log(`page error: ${e.message}`); failures++; });
    const waitFor = (fn, arg) => page.waitForFunction(fn, arg, { timeout: 15000 });
    await page.goto(server.url);
    await waitFor(() => { const e = document.getElementById('empty-view'); return e && !e.hidden; });
    const hint = await page.textContent('#empty-view');
    check('with no model the view says how to import one', /import \/path\/to\/product\.step.*statement box/.test(hint), hint);
    await page.fill('#statement', `import ${args.model}`);
    await page.press('#statement', 'Enter');
    await waitFor(() => window.vorTest && window.vorTest.loaded === 1);
    check('the hint goes once a model is in', await page.$eval('#empty-view', (e) => e.hidden), '');
    await page.close();
  } finally {
    server.child.kill('SIGINT');
    check('the server with no model ends cleanly', (await server.ended) === 0, '');
  }
}

// The model's uses come as a table of translations and rotations numbered by their 3D picks, and
// their names only when asked: a page that asks for each name as it needs it (?names=lazy) shows
// the same parts, names, placements, picks and selections as one that asked for all at once.
async function compactUses(browser) {
  const files = [make('turned.step', ['--parts', '60', '--products', '7', '--depth', '2', '--per-assembly', '5', '--rotate'])];
  const sod = '/usr/share/freecad/Mod/Idf/Idflibs/SOD_323.stp';
  if (existsSync(sod)) files.push(sod);  // two of its picks have no triangles: no use
  const server = await serve(files);
  try {
    const open = async (query) => {
      const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
      page.on('pageerror', (e) => { console.log(`page error: ${e.message}`); failures++; });
      await page.goto(server.url + query);
      await page.waitForFunction((n) => window.vorTest && window.vorTest.loaded === n, files.length, { timeout: 15000 });
      return page;
    };
    const eager = await open('');
    const statusSays = (re) => eager.waitForFunction((source) => new RegExp(source).test(document.getElementById('status-msg').textContent),
      re.source, { timeout: 15000 }).then(() => true, () => false);
    check('the status line names every model drawn', await statusSays(files.length > 1
      ? /turned\.step: 60 parts drawn.* · .*|.* · turned\.step: 60 parts drawn/ : /turned\.step: 60 parts drawn/),
      await eager.textContent('#status-msg'));
    const lazy = await open('?names=lazy');
    check('a lazy page knows no name before it asks', (await lazy.evaluate(() => window.vorTest.parts().length)) === 0,
      await lazy.evaluate(() => window.vorTest.parts().length));
    // Picks: what a point of the view hits has the same name on both pages (the lazy one asks).
    const grid = await eager.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      const out = [];
      for (let j = 1; j < 24; ++j) for (let i = 1; i < 32; ++i) {
        const x = r.left + r.width * i / 32, y = r.top + r.height * j / 24;
        out.push({ x, y, name: window.vorTest.partAt(x, y) });
      }
      return out;
    });
    const hit = await lazy.evaluate((points) => Promise.all(points.map((p) => window.vorTest.partNameAt(p.x, p.y))), grid);
    check('each point of the view hits the same part on both pages', grid.filter((p) => p.name).length > 10 &&
      grid.every((p, i) => p.name === hit[i]), { hits: grid.filter((p) => p.name).length, differ: grid.filter((p, i) => p.name !== hit[i]).slice(0, 3) });

    // Each use as the page holds it: its name (asked of the server when not known), its mesh's name.
    const usesOf = (page) => page.evaluate(async () => {
      const out = {};
      for (const [name, model] of [...window.vorTest.viewport.models].sort((a, b) => (a[0] < b[0] ? -1 : 1))) {
        const u = model.uses;
        out[name] = { names: await Promise.all(Array.from(u.mesh, (_, i) => u.names.name(i))),
          meshes: Array.from(u.mesh, (m) => model.meshNames[m]) };
      }
      return out;
    });
    const seen = await usesOf(eager);
    const asked = await usesOf(lazy);
    check('the names a lazy page asks for are those the page that asked for all has', JSON.stringify(seen) === JSON.stringify(asked),
      Object.keys(asked).map((m) => asked[m].names.slice(0, 3)));
    // A generated part is placed by an occurrence named after its product ("Box-3.2"): a name
    // off by one use would name another product's occurrence.
    const turned = seen.turned || { names: [], meshes: [] };
    const misnamed = turned.names.filter((n, i) => !n || !n.split('/').slice(-2)[0].startsWith(`${turned.meshes[i]}.`));
    check('each use of the generated model is named by an occurrence of its own product', turned.names.length === 60 && misnamed.length === 0,
      { uses: turned.names.length, misnamed: misnamed.slice(0, 3) });
    if (seen.SOD_323) check('SOD_323.stp: 73 uses for 75 picks, each named once', seen.SOD_323.names.length === 73 &&
      new Set(seen.SOD_323.names).size === 73, seen.SOD_323.names.length);

    // The placements: the glTF's own table read here and placed with three's compose, against
    // what the page made of it; the file holds no path name.
    const placements = await lazy.evaluate(async () => {
      const THREE = await import('three');
      const out = [];
      for (const m of window.vorTest.state().models) {
        const buffer = await (await fetch(m.url)).arrayBuffer();
        const view = new DataView(buffer);
        const jsonLength = view.getUint32(12, true);
        const text = new TextDecoder().decode(new Uint8Array(buffer, 20, jsonLength));
        const gltf = JSON.parse(text);
        const bin = 20 + jsonLength + 8;
        const values = (index, size) => {
          const a = gltf.accessors[index];
          const v = gltf.bufferViews[a.bufferView];
          return a.componentType === 5125 ? new Uint32Array(buffer.slice(bin + v.byteOffset, bin + v.byteOffset + a.count * 4))
            : new Float32Array(buffer.slice(bin + v.byteOffset, bin + v.byteOffset + a.count * size * 4));
        };
        const root = new THREE.Matrix4().makeRotationX(Math.PI / 2).multiply(new THREE.Matrix4().fromArray(gltf.nodes[0].matrix));
        const expected = new Map();  // ordinal -> matrix
        for (const child of gltf.nodes[0].children) {
          const node = gltf.nodes[child];
          const instancing = node.extensions && node.extensions.EXT_mesh_gpu_instancing;
          if (!instancing) { expected.set(node.extras.use, root.clone().multiply(new THREE.Matrix4().fromArray(node.matrix))); continue; }
          const a = instancing.attributes;
          const t = values(a.TRANSLATION, 3), r = values(a.ROTATION, 4), s = a.SCALE === undefined ? null : values(a.SCALE, 3);
          const ordinals = values(a._USE, 1);
          ordinals.forEach((ordinal, i) => expected.set(ordinal, root.clone().multiply(new THREE.Matrix4().compose(
            new THREE.Vector3(t[i * 3], t[i * 3 + 1], t[i * 3 + 2]), new THREE.Quaternion(r[i * 4], r[i * 4 + 1], r[i * 4 + 2], r[i * 4 + 3]),
            s ? new THREE.Vector3(s[i * 3], s[i * 3 + 1], s[i * 3 + 2]) : new THREE.Vector3(1, 1, 1)))));
        }
        const uses = window.vorTest.viewport.models.get(m.name).uses;
        let worst = 0;
        for (let u = 0; u < uses.mesh.length; ++u) {
          const e = expected.get(uses.picks[u]);
          if (!e) { worst = Infinity; continue; }
          for (let k = 0; k < 16; ++k) worst = Math.max(worst, Math.abs(e.elements[k] - uses.matrices[u * 16 + k]));
        }
        out.push({ model: m.name, uses: uses.mesh.length, numbered: expected.size, worst, named: text.includes(':Root/') || text.includes(`${m.name}:`) });
      }
      return out;
    });
    for (const p of placements) {
      check(`${p.model}: every use placed as its row of the glTF's table says`, p.worst < 1e-6 && p.numbered === p.uses, p);
      check(`${p.model}: the glTF names no path`, !p.named, p);
    }

    // A selected row marks the parts below it, on both pages: the lazy one asks for its uses.
    const row = turned.names[7].split('/').slice(0, 2).join('/');
    await lazy.evaluate((path) => fetch('/api/run', { method: 'POST', body: `select ${path}` }), row);
    const below = turned.names.filter((n) => n.startsWith(`${row}/`));
    const selectedOn = (page) => page.waitForFunction((want) => {
      const marked = want.all.filter((n) => window.vorTest.colourOf(n) === 'selected');
      return marked.length === want.below.length && marked.every((n, i) => n === want.below[i]);
    }, { all: turned.names, below }, { timeout: 15000 }).then(() => true, () => false);
    check(`selecting ${row} marks its ${below.length} parts and no other, on both pages`, below.length > 0 && below.length < 60 &&
      await selectedOn(eager) && await selectedOn(lazy), below.length);

    // Letters typed in the tree's search are the search's, not the view's keys.
    await eager.click('#tree-search');
    await eager.keyboard.type('xhifo');
    const keys = await eager.evaluate(() => ({ xray: window.vorTest.viewport.xray, ortho: window.vorTest.viewport.camera.isOrthographicCamera,
      search: document.getElementById('tree-search').value, status: document.getElementById('status-msg').textContent }));
    check('letters typed in the search box act on no view', !keys.xray && !keys.ortho && keys.search === 'xhifo' &&
      !/hidden|isolate|X-ray|frame/i.test(keys.status), keys);

    // Fit on a selection whose model is unticked says it is hidden, not that it has no geometry.
    if (files.length > 1) {
      await eager.evaluate((path) => fetch('/api/run', { method: 'POST', body: `select ${path}` }), turned.names[0]);
      await eager.waitForFunction((p) => window.vorTest.colourOf(p) === 'selected', turned.names[0], { timeout: 15000 });
      await eager.click('#models input[data-model="turned"]');
      await eager.evaluate(() => document.activeElement && document.activeElement.blur());
      await eager.keyboard.press('f');
      check('Fit on a selection in an unticked model says it is hidden', await statusSays(/selected parts are hidden/),
        await eager.textContent('#status-msg'));
      await eager.click('#models input[data-model="turned"]');
    }
    await eager.close();
    await lazy.close();
  } finally {
    server.child.kill('SIGINT');
    check('the server of the compact uses ends cleanly', (await server.ended) === 0, '');
  }
}
