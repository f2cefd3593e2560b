// The page of 'vorhost serve' in a real browser, used as a person would: Debian's chromium
// through playwright-core (no browser download). It opens the page on the sample bracket,
// starts the sample commands from the command list, clicks a refused and an accepted part in the
// 3D view, checks their colours and the transcript, measures click-to-colour and hover-to-outline
// latency, downloads the session and replays it with 'vorhost --check'.
//
//   node serve-browser.mjs --vorhost BIN --model STEP --script VOR --out DIR [--repeat N]

import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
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

// The server: the built vorhost on a free port; the address is its first line.
const server = spawn(args.vorhost, ['serve', '--port', '0', args.model, args.script],
  { stdio: ['ignore', 'pipe', 'inherit'] });
const address = await new Promise((resolve, reject) => {
  let text = '';
  server.stdout.on('data', (chunk) => {
    text += chunk;
    const match = /http:\/\/127\.0\.0\.1:\d+\//.exec(text);
    if (match) resolve(match[0]);
  });
  server.on('exit', (code) => reject(new Error(`vorhost serve ended with ${code}: ${text}`)));
  setTimeout(() => reject(new Error('vorhost serve printed no address in 30 s')), 30000);
});
const serverEnded = new Promise((resolve) => server.on('exit', (code) => resolve(code)));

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
