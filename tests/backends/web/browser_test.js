// The page in a real browser: headless Chromium driven over the DevTools protocol (Debian's
// node-ws for the socket).
//   node browser_test.js --chromium PATH --site URL --zembrola NATIVE_BIN --keys LIST --pack DIR
// 1. index.html?headless&keys=LIST&seed=1&clock=12:00:00&trace-frames gives the very trace
//    (events and frame hashes) that the native program writes with the same options;
//    so does each run of runs=2 (the same run twice in one page);
//    and with start-at=3000 the frame hashes from retrace 3000 on, as the native --start-at
//    run and the full run give them; a bad or empty parameter is refused with the command
//    line's message, shown on the page;
// 2. the live page answers the sound menus from typed keys, reaches the dot cloud and plays
//    through a running AudioContext; a dropped data folder starts the show again;
// 3. a live page with start-at=LogoScene gets there unseen and shows the scene from there;
//    Ctrl+F2 pauses it (the canvas and the retrace count stand still), Ctrl+F3 steps one
//    retrace, Pause resumes;
// 4. drops past the folder's caps (files, bytes; sparse files on disk, which the page must
//    refuse from their sizes without reading them) are refused whole with a message, 4,096
//    files are taken, and a file whose name the browser cannot convert is left out by name;
// 5. no page breaks its Content-Security-Policy, which is in force (a load from another host
//    is refused).
// 6. the controls: a 390x844 touch page from the first menu into the dot cloud with taps only,
//    and no size that scrolls; the browser's keys left to it; card 6 from the pad and its
//    notice; the toolbar (pause, step, next scene and back, the overlay's layer, a screenshot
//    and a saved run as downloads) with chords that land no key; a link to a paused moment that
//    reopens on that frame; watch again and uploaded runs; the settings in local storage (the
//    machine among them: ?machine= runs on it, a bad one is refused); and the page offline
//    after one visit.
//   --only PART,PART runs those parts alone (the names are in the list at the end).
// Prints what it measured (first frame, run times); exits 1 on a failed check.
'use strict';
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const WebSocket = require('ws');

function option(name) {
  const i = process.argv.indexOf('--' + name);
  if (i < 0 || i + 1 >= process.argv.length) throw new Error('missing --' + name);
  return process.argv[i + 1];
}
const chromiumBin = option('chromium');
const site = option('site');
const nativeBin = option('zembrola');
const keys = option('keys');
const packDir = path.resolve(option('pack'));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures++;
}

// Starts Chromium with a DevTools socket and returns {browser, ws}.
async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zembrola-chromium-'));
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
    '--remote-debugging-port=0', '--user-data-dir=' + profile, 'about:blank'];
  // Chromium's sandbox refuses to run as root; any other user keeps it.
  if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
  // In a process group of its own, so that its helper processes end with it.
  const browser = spawn(chromiumBin, args, { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  const url = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('no DevTools socket from Chromium')), 30000);
    browser.stderr.on('data', (d) => {
      text += d;
      const m = text.match(/DevTools listening on (ws:\S+)/);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    browser.on('exit', (code) => reject(new Error('Chromium exited with ' + code)));
  });
  const ws = new WebSocket(url, { perMessageDeflate: false });
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  return { browser, ws, profile };
}

// One DevTools connection: commands with replies, per page session.
class Cdp {
  constructor(ws) {
    this.ws = ws;
    this.next = 1;
    this.pending = new Map();
    ws.on('message', (data) => {
      const msg = JSON.parse(data);
      if (msg.id && this.pending.has(msg.id)) {
        const { resolve, reject } = this.pending.get(msg.id);
        this.pending.delete(msg.id);
        if (msg.error) reject(new Error(JSON.stringify(msg.error)));
        else resolve(msg.result);
      }
    });
  }
  send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    this.ws.send(JSON.stringify({ id, method, params, sessionId }));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }
  // The page at `url`, with every Content-Security-Policy violation it reports collected in
  // window.zbCspViolations; closing it checks that there was none. `before(page)` runs before
  // the page loads (device emulation); `context` is a browser context of its own (its own
  // storage and service workers), or undefined for the default.
  async open(url, before = null, context = undefined) {
    const { targetId } = await this.send('Target.createTarget',
      { url: 'about:blank', browserContextId: context });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = {
      send: (method, params) => this.send(method, params, sessionId),
      eval: async (expression) => {
        const r = await this.send('Runtime.evaluate',
          { expression, returnByValue: true, awaitPromise: true }, sessionId);
        if (r.exceptionDetails) throw new Error(expression + ': ' + r.exceptionDetails.text);
        return r.result.value;
      },
      close: async () => {
        const violations = await page.eval('window.zbCspViolations').catch(() => null);
        check(Array.isArray(violations) && violations.length === 0,
          'no Content-Security-Policy violation on ' + url.replace(site, '') + ' (' +
          JSON.stringify(violations) + ')');
        await this.send('Target.closeTarget', { targetId });
      },
    };
    await page.send('Page.enable');
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source:
      'window.zbCspViolations = []; window.addEventListener("securitypolicyviolation", ' +
      '(e) => window.zbCspViolations.push(e.effectiveDirective + " " + e.blockedURI), true);' });
    if (before) await before(page);
    await page.send('Page.navigate', { url });
    return page;
  }
}

async function waitFor(page, expression, timeoutMs) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    const v = await page.eval(expression).catch(() => null);
    if (v) return v;
    await sleep(50);
  }
  return null;
}

// A key press as a keyboard makes it: down (with its text), up. `modifiers` as DevTools takes
// them (2: Ctrl).
async function press(page, key, modifiers = 0) {
  const named = {
    enter: { code: 'Enter', key: 'Enter', text: '\r', vk: 13 },
    esc: { code: 'Escape', key: 'Escape', vk: 27 },
    f2: { code: 'F2', key: 'F2', vk: 113 },
    f3: { code: 'F3', key: 'F3', vk: 114 },
    pause: { code: 'Pause', key: 'Pause', vk: 19 },
  };
  let k = named[key];
  if (!k) {
    const c = key;
    const code = /[0-9]/.test(c) ? 'Digit' + c : 'Key' + c.toUpperCase();
    k = { code, key: c, text: c, vk: c.toUpperCase().charCodeAt(0) };
  }
  const base = { code: k.code, key: k.key, windowsVirtualKeyCode: k.vk, nativeVirtualKeyCode: k.vk,
    modifiers };
  await page.send('Input.dispatchKeyEvent', { type: k.text ? 'keyDown' : 'rawKeyDown', ...base, text: k.text });
  await page.send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
}

// The native program's trace (with frame hashes) of a headless run with `args` besides seed 1
// and clock 12:00:00, and how long it took. A page's link to a run that names no machine runs
// on instant, so the native run does too unless `args` names one.
function nativeTrace(args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zembrola-web-'));
  const file = path.join(dir, 'native.log');
  const started = process.hrtime.bigint();
  const machine = args.includes('--machine') ? [] : ['--machine', 'instant'];
  execFileSync(nativeBin, ['--headless', '--seed', '1', '--clock', '12:00:00', '--trace', file,
    '--trace-frames', ...machine, ...args], { stdio: 'ignore' });
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  const text = fs.readFileSync(file, 'utf8');
  fs.rmSync(dir, { recursive: true, force: true });
  return { text, ms };
}

// The first line where two traces differ, or '' when they are equal.
function firstDifference(expected, got) {
  const a = expected.split('\n'), b = got.split('\n');
  for (let i = 0; i < Math.max(a.length, b.length); ++i) {
    if (a[i] !== b[i]) {
      return 'first difference at line ' + (i + 1) + ': native ' + JSON.stringify(a[i]) +
        ', page ' + JSON.stringify(b[i]);
    }
  }
  return '';
}

const frameLines = (trace) => trace.split('\n').filter((l) => / frame /.test(l));

async function headlessTrace(cdp) {
  const { text: expected, ms: nativeMs } = nativeTrace(['--keys', keys]);

  const url = site + '/index.html?headless&keys=' + encodeURIComponent(keys) +
    '&seed=1&clock=12:00:00&trace-frames';
  const page = await cdp.open(url);
  const title = await waitFor(page, "document.title.startsWith('exit ') && document.title", 300000);
  check(title === 'exit 0', 'headless page ends with title "exit 0" (got ' + JSON.stringify(title) + ')');
  const got = await page.eval("document.getElementById('trace').textContent");
  const diff = firstDifference(expected, got);
  const frames = frameLines(expected).length;
  check(!diff && frames > 300, 'headless trace equals the native one (' +
    expected.split('\n').length + ' lines, ' + frames + ' frame hashes)' + (diff ? '; ' + diff : ''));
  const stats = await page.eval('zembrola.stats');
  console.log('measured: headless run in the page ' + (stats.endMs - stats.startMs).toFixed(0) +
    ' ms (module ready at ' + stats.startMs.toFixed(0) + ' ms), native ' + nativeMs.toFixed(0) + ' ms');
  await page.close();

  // runs=2: the same run twice in one page, each on a fresh PC and fresh demo state; the second
  // run's trace is the first's (state the first run left behind would change it).
  const twice = await cdp.open(url + '&runs=2');
  const titleTwice = await waitFor(twice, "document.title.startsWith('exit ') && document.title", 300000);
  const runs = await twice.eval('zembrola.stats.runs');
  const traces = await twice.eval('zembrola.runTraces');
  const shown = await twice.eval("document.getElementById('trace').textContent");
  const diffs = (traces || []).map((t) => firstDifference(expected, t));
  check(titleTwice === 'exit 0' && runs.length === 2 && runs.every((r) => r.exitCode === 0) &&
    traces.length === 2 && diffs.every((d) => !d) && shown === traces[1],
  'runs=2 runs the show twice in one page, each run\'s trace the native one (' +
    JSON.stringify(runs) + ')' + diffs.filter(Boolean).map((d) => '; ' + d).join(''));
  await twice.close();

  // ?machine= names the machine of the run, as --machine does: the same trace as the native
  // program's on that machine, which names it.
  const on386 = nativeTrace(['--keys', keys, '--machine', '386dx']).text;
  const page386 = await cdp.open(url + '&machine=386dx');
  const title386 = await waitFor(page386, "document.title.startsWith('exit ') && document.title", 300000);
  const got386 = await page386.eval("document.getElementById('trace').textContent");
  const diff386 = firstDifference(on386, got386);
  check(title386 === 'exit 0' && !diff386 && got386.includes('\n0 machine 386dx\n'),
    '?machine=386dx runs on the 386dx: "0 machine 386dx" and the native --machine 386dx trace' +
    (diff386 ? '; ' + diff386 : ''));
  await page386.close();
}

// start-at in the headless page: the frame lines begin at the start retrace and are the full
// run's from there; the whole trace is the native --start-at run's. The menus get the typed
// keys of the golden run and no timed ones, so the show runs its scenes at their own length
// and gets past retrace 3000.
async function headlessStartAt(cdp) {
  const menuKeys = keys.split(',').filter((k) => !k.startsWith('@')).join(',');
  const full = nativeTrace(['--keys', menuKeys]).text;
  const expected = nativeTrace(['--keys', menuKeys, '--start-at', '3000']).text;
  const page = await cdp.open(site + '/index.html?headless&keys=' + encodeURIComponent(menuKeys) +
    '&seed=1&clock=12:00:00&start-at=3000&trace-frames');
  const title = await waitFor(page, "document.title.startsWith('exit ') && document.title", 300000);
  check(title === 'exit 0', 'headless page with start-at ends with "exit 0" (got ' +
    JSON.stringify(title) + ')');
  const got = await page.eval("document.getElementById('trace').textContent");
  const diff = firstDifference(expected, got);
  check(!diff, 'headless start-at trace equals the native --start-at one' + (diff ? '; ' + diff : ''));
  const fromStart = frameLines(full).filter((l) => parseInt(l, 10) >= 3000);
  const gotFrames = frameLines(got);
  check(gotFrames.length > 1000 && gotFrames[0].startsWith('3000 frame ') &&
    gotFrames.join('\n') === fromStart.join('\n'),
  'start-at=3000 gives the full run\'s frame hashes from retrace 3000 on (' + gotFrames.length +
    ' of ' + frameLines(full).length + ', first ' + JSON.stringify(gotFrames[0]) + ')');
  const stats = await page.eval('zembrola.stats');
  console.log('measured: headless start-at run in the page ' +
    (stats.endMs - stats.startMs).toFixed(0) + ' ms');

  await page.close();

  // Refused parameters: the command line's messages, shown on the page; an empty value is one.
  const refused = [
    { query: 'headless&start-at=Nowhere', said: ['bad --start-at', 'WobbleScene'] },
    { query: 'headless&seed=', said: ['--seed: empty value'] },
    { query: 'seed=', said: ['--seed: empty value'] },
    { query: 'headless&clock=25:00:00', said: ['bad --clock', '25:00:00'] },
    { query: 'headless&machine=bogus', said: ['bad --machine (one of 386dx, 486dx2', 'bogus'] },
    { query: 'machine=bogus', said: ['bad --machine', 'bogus'] },
    { query: 'machine=', said: ['--machine: empty value'] },
    { query: 'runs=2', said: ['--runs needs --headless'] },
    { query: 'headless&runs=0', said: ['--runs'] },
  ];
  for (const c of refused) {
    const bad = await cdp.open(site + '/index.html?' + c.query);
    const badTitle = await waitFor(bad, "document.title.startsWith('exit ') && document.title", 30000);
    const said = await bad.eval("document.getElementById('messages').textContent");
    check(badTitle === 'exit 2' && c.said.every((part) => said.includes(part)),
      '?' + c.query + ' is refused naming the parameter (title ' + JSON.stringify(badTitle) +
      ', ' + JSON.stringify(said.trim()) + ')');
    await bad.close();
  }
}

async function livePage(cdp) {
  const page = await cdp.open(site + '/index.html?seed=1');
  const shown = await waitFor(page, "typeof zembrola === 'object' && zembrola.stats.firstFrameMs", 30000);
  check(shown !== null, 'the live page shows a first frame' +
    (shown !== null ? ' (' + shown.toFixed(0) + ' ms after the page began loading)' : ''));
  const inMenu = await waitFor(page, "zembrola.trace().includes('scene-begin SoundSetup')", 30000);
  check(!!inMenu, 'the live page enters the sound set-up');
  check((await page.eval('zembrola.audioState()')) !== 'running',
    'no sound before the first key press (got ' + await page.eval('zembrola.audioState()') + ')');
  // The card menu takes a digit; the three menus after it any key. Each key waits until the
  // menu before it has read its answer (the trace logs the screen at each mode set, not per
  // menu, so give each menu time to come up).
  for (const k of ['5', 'x', 'x', 'x']) {
    await sleep(400);
    await press(page, k);
  }
  const cloud = await waitFor(page, "zembrola.trace().includes('scene-begin DotCloudScene')", 30000);
  check(!!cloud, 'typed keys answer the menus and the dot cloud begins');
  const graphics = await waitFor(page,
    'Module.HEAP32[Module._zb_web_frame() >> 2] === 320', 10000);
  check(!!graphics, 'the canvas shows 320x200 graphics');
  const before = await page.eval('[performance.now(), Module._zb_web_frame_serial()]');
  await sleep(2000);
  const after = await page.eval('[performance.now(), Module._zb_web_frame_serial()]');
  console.log('measured: the live page finished ' +
    ((after[1] - before[1]) * 1000 / (after[0] - before[0])).toFixed(1) + ' frames a second');
  const state = await waitFor(page, "zembrola.audioState() === 'running' && 'running'", 5000);
  check(state === 'running', 'the AudioContext runs after the first key press');
  const heard = await waitFor(page, 'zembrola.stats.audioPeak > 0.01 && zembrola.stats', 5000);
  check(!!heard, 'the music reaches Web Audio' + (heard ? ' (' + heard.audioFrames +
    ' frames, peak ' + heard.audioPeak.toFixed(2) + ')' : ''));


  // A folder dropped onto the page (the native build's pack, as files) starts the show again
  // on its files.
  const count = (function walk(dir) {
    return fs.readdirSync(dir, { withFileTypes: true })
      .reduce((n, e) => n + (e.isDirectory() ? walk(path.join(dir, e.name)) : 1), 0);
  })(packDir);
  const data = { items: [], files: [packDir], dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await page.send('Input.dispatchDragEvent', { type, x: 100, y: 100, data });
  }
  const restarted = await waitFor(page, "document.getElementById('messages').textContent" +
    `.includes('playing the dropped folder (${count} files)') && ` +
    "zembrola.trace().includes('scene-begin SoundSetup') && " +
    "!zembrola.trace().includes('DotCloudScene')", 10000);
  check(!!restarted, 'a dropped folder (' + count + ' files) starts the show again on them');
  await page.close();
}

// Drops files and folders (paths on disk) onto the page, as a person's drag does.
async function drop(page, files) {
  const data = { items: [], files, dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await page.send('Input.dispatchDragEvent', { type, x: 100, y: 100, data });
  }
}

// A file of `size` bytes that takes no room on disk (nothing but a hole).
function sparseFile(file, size) {
  const fd = fs.openSync(file, 'w');
  fs.ftruncateSync(fd, size);
  fs.closeSync(fd);
}

// Drops past the caps are refused whole, from the listing alone (the sparse files would read as
// gigabytes of zeros), and the show plays on; at the caps, and with a file the browser cannot
// open (Chromium lists a name that is no UTF-8 without a name), the show starts again on what
// can be read.
async function liveDrops(cdp) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zembrola-drops-'));
  const MiB = 1 << 20;
  const folder = (name, count) => {
    const at = path.join(dir, name);
    fs.mkdirSync(at);
    for (let i = 0; i < count; ++i) fs.writeFileSync(path.join(at, 'f' + i), '');
    return at;
  };
  const big = (name, size) => {
    const at = path.join(dir, name);
    sparseFile(at, size);
    return at;
  };
  const refused = [
    { what: 'a file of 64 MiB + 1 byte', files: [big('over.pcx', 64 * MiB + 1)],
      said: 'drop refused: 67108865 bytes, more than the 64 MiB a folder may hold' },
    { what: 'a file of 5 GiB', files: [big('huge.pcx', 5 * 1024 * MiB)],
      said: 'drop refused: 5368709120 bytes, more than the 64 MiB' },
    { what: 'a drop of two files of 40 and 30 MiB', files: [big('a.pcx', 40 * MiB), big('b.pcx', 30 * MiB)],
      said: 'drop refused: 73400320 bytes' },
    { what: 'a folder of 4,097 files', files: [folder('many', 4097)],
      said: 'drop refused: more than 4096 files' },
  ];
  // The pack with one more file, whose name (bytes FF FE) is no UTF-8.
  const odd = path.join(dir, 'odd');
  fs.cpSync(packDir, odd, { recursive: true });
  fs.writeFileSync(Buffer.concat([Buffer.from(odd + '/'), Buffer.from([0xff, 0xfe]),
    Buffer.from('.pcx')]), 'x');
  const packFiles = (function walk(at) {
    return fs.readdirSync(at, { withFileTypes: true })
      .reduce((n, e) => n + (e.isDirectory() ? walk(path.join(at, e.name)) : 1), 0);
  })(packDir);
  const taken = [
    { what: 'a folder of 4,096 files', files: [folder('most', 4096)], count: 4096 },
    { what: 'the pack with a file named FF FE .pcx', files: [odd], count: packFiles,
      said: 'left out, the browser cannot read them: "(a name the browser cannot show)"' },
  ];

  const page = await cdp.open(site + '/index.html?seed=1');
  const inMenu = await waitFor(page, "typeof zembrola === 'object' && " +
    "zembrola.trace().includes('scene-begin SoundSetup')", 30000);
  check(!!inMenu, 'the live page for the drops enters the sound set-up');
  const messages = "document.getElementById('messages').textContent";
  const restarts = `(${messages}.match(/playing the dropped folder/g) || []).length`;
  for (const c of refused) {
    await drop(page, c.files);
    const said = await waitFor(page, `${messages}.includes(${JSON.stringify(c.said)})`, 10000);
    check(!!said && (await page.eval(restarts)) === 0,
      c.what + ' is refused whole with a message, and the show plays on (' +
      JSON.stringify((await page.eval(messages)).trim().split('\n').pop()) + ')');
  }
  let before = 0;
  for (const c of taken) {
    await drop(page, c.files);
    const played = await waitFor(page, `${restarts} > ${before} && ` +
      `${messages}.includes('playing the dropped folder (${c.count} files)')`, 30000);
    const said = await page.eval(messages);
    check(!!played && (!c.said || said.includes(c.said)), c.what + ' starts the show again on ' +
      c.count + ' files' + (c.said ? ', naming the one left out' : '') + ' (' +
      JSON.stringify(said.trim().split('\n').slice(-2)) + ')');
    before = await page.eval(restarts);
  }

  // The policy is in force: a picture from another host is refused (and reported).
  await page.eval("new Image().src = 'http://192.0.2.1/x.png'");
  const blocked = await waitFor(page,
    "window.zbCspViolations.some((v) => v.startsWith('img-src http://192.0.2.1'))", 5000);
  check(!!blocked, 'the Content-Security-Policy refuses a load from another host');
  await page.eval("window.zbCspViolations = window.zbCspViolations.filter((v) => " +
    "!v.startsWith('img-src http://192.0.2.1'))");
  await page.close();
  fs.rmSync(dir, { recursive: true, force: true });
}

// The live page from the logo scene on: the fast part puts no frame on the canvas; then pause,
// step and resume with the window's chords.
async function liveStartAt(cdp) {
  const page = await cdp.open(site + '/index.html?seed=1&start-at=LogoScene');
  const there = await waitFor(page, "typeof zembrola === 'object' && " +
    "document.title.includes('LogoScene') && zembrola.stats.firstFrameMs !== null && " +
    '[zembrola.retraces(), Module._zb_web_frame_serial(), ' +
    'Module.HEAP32[Module._zb_web_frame() >> 2], performance.now() - zembrola.stats.startMs]', 60000);
  check(!!there && there[0] > 1000 && there[1] < 100 && there[2] === 320,
    'a live page with start-at=LogoScene gets there unseen and shows its 320x200 frames' +
    (there ? ' (title ' + JSON.stringify(await page.eval('document.title')) + ', retrace ' +
      there[0] + ', ' + there[1] + ' frames put on the canvas, ' + there[3].toFixed(0) +
      ' ms after the module was ready)' : ''));

  const look = '[zembrola.retraces(), Module._zb_web_frame_serial(), ' +
    "document.getElementById('screen').toDataURL(), document.title]";
  await sleep(300);
  await press(page, 'f2', 2);
  const paused = await waitFor(page, "document.title.endsWith(' - paused')", 3000);
  // Paused, the show puts no more frames; two animation frames on, the page has drawn the last.
  await page.eval('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
  const a = await page.eval(look);
  await sleep(1000);
  const b = await page.eval(look);
  check(!!paused && a[0] === b[0] && a[1] === b[1] && a[2] === b[2],
    'Ctrl+F2 pauses: over 1 s the retrace count (' + a[0] + ', then ' + b[0] + ') and the canvas ' +
    (a[2] === b[2] ? 'stand' : 'do not stand') + ' still (title ' + JSON.stringify(b[3]) + ')');

  await press(page, 'f3', 2);
  const stepped = await waitFor(page, 'zembrola.retraces() !== ' + b[0], 3000);
  await sleep(500);
  const c = await page.eval(look);
  check(!!stepped && c[0] === b[0] + 1 && c[1] === b[1] + 1 && c[3].endsWith(' - paused'),
    'Ctrl+F3 steps one retrace and one frame, and stays paused (retrace ' + b[0] + ' -> ' + c[0] +
    ', frames ' + b[1] + ' -> ' + c[1] + ')');

  await press(page, 'pause');
  const resumed = await waitFor(page, "!document.title.includes('paused')", 3000);
  const r0 = await page.eval('[performance.now(), zembrola.retraces()]');
  await sleep(1000);
  const r1 = await page.eval('[performance.now(), zembrola.retraces()]');
  const rate = (r1[1] - r0[1]) * 1000 / (r1[0] - r0[0]);
  check(!!resumed && r1[1] > r0[1] + 10, 'Pause resumes: the show goes on (' + rate.toFixed(1) +
    ' retraces a second)');
  // The chords were the first key presses: the context runs from then, and the music it gets
  // is the scene's (silent before the start point, while paused and in the step).
  const heard = await waitFor(page, "zembrola.audioState() === 'running' && " +
    'zembrola.stats.audioPeak > 0.01 && zembrola.stats', 5000);
  check(!!heard, 'the music plays from the start point on' + (heard ? ' (peak ' +
    heard.audioPeak.toFixed(2) + ')' : ''));
  await page.close();
}

// ---- the page's controls -------------------------------------------------------------------

// A touch tap (down and up at one point), as a finger makes it.
async function tap(page, x, y) {
  await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
  await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// The centre of an element, in CSS pixels.
async function centre(page, selector) {
  return page.eval(`(() => { const r = document.querySelector(${JSON.stringify(selector)})` +
    '.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()');
}

// A mouse click on a toolbar button, after the pointer has moved there (which shows the
// toolbar).
async function clickButton(page, name) {
  const [x, y] = await centre(page, `#toolbar [data-command="${name}"]`);
  await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
  }
}

// Whether the page scrolls: its scroll size against the viewport.
const scrollSize = '[document.documentElement.scrollWidth, document.documentElement.scrollHeight, ' +
  'innerWidth, innerHeight, document.getElementById("screen").getBoundingClientRect().width, ' +
  'document.getElementById("screen").getBoundingClientRect().height]';
function fitsExactly(size) {
  const [sw, sh, w, h, cw, ch] = size;
  // The picture is as large as 4:3 allows: one side fills the viewport.
  return sw === w && sh === h && Math.abs(cw / ch - 4 / 3) < 0.02 &&
    (Math.abs(cw - w) <= 1 || Math.abs(ch - h) <= 1);
}

const landedKeys = (text) => {
  const line = text.split('\n').find((l) => l.startsWith('--keys '));
  return line ? line.slice(7).split(',').map((k) => k.replace(/^@[0-9+]+:/, '')) : [];
};

// A phone held upright, touch only: taps answer the four menus with their defaults and the dot
// cloud begins; a tap in the show is a key press; no size of the page scrolls.
async function phoneTouch(cdp) {
  const phone = { width: 390, height: 844, deviceScaleFactor: 3, mobile: true };
  const page = await cdp.open(site + '/index.html?seed=1', async (p) => {
    await p.send('Emulation.setDeviceMetricsOverride', phone);
    await p.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  });
  const inMenu = await waitFor(page, "typeof zembrola === 'object' && " +
    "zembrola.trace().includes('scene-begin SoundSetup') && " +
    "!document.getElementById('pad').hidden", 30000);
  check(!!inMenu, 'on a phone the sound menus show the digit pad');
  const portrait = await page.eval(scrollSize);
  check(fitsExactly(portrait), 'portrait 390x844: no scrolling, the picture 4:3 across the width (' +
    JSON.stringify(portrait) + ')');
  await page.eval('window.landedKeys = ' + landedKeys.toString());
  const [x, y] = await centre(page, '#screen');
  for (let i = 0; i < 4; ++i) {
    await sleep(400);
    await tap(page, x, y);
  }
  const cloud = await waitFor(page, "zembrola.trace().includes('scene-begin DotCloudScene')", 30000);
  const answers = landedKeys(await page.eval('zembrola.runText()'));
  check(!!cloud && answers.join(',') === '1,x,x,x',
    'four taps answer the menus with their defaults and the dot cloud begins (keys ' +
    JSON.stringify(answers) + ')');
  check(await page.eval("document.getElementById('pad').hidden"), 'the pad is gone after the menus');
  const audio = await waitFor(page, "zembrola.audioState() === 'running' && 'running'", 5000);
  check(audio === 'running', 'a tap starts the sound');
  await sleep(500);
  await tap(page, x, y);
  const pressed = await waitFor(page, 'landedKeys(zembrola.runText()).length === 5 && ' +
    'landedKeys(zembrola.runText())', 5000);
  check(!!pressed && pressed[4] === 'space', 'a tap in the show is a key press, Space (keys ' +
    JSON.stringify(pressed) + ')');
  await page.send('Emulation.setDeviceMetricsOverride', { ...phone, width: 844, height: 390 });
  await sleep(300);
  const landscape = await page.eval(scrollSize);
  check(fitsExactly(landscape), 'landscape 844x390: no scrolling, the picture 4:3 at full height (' +
    JSON.stringify(landscape) + ')');
  for (const [w, h] of [[1280, 720], [300, 200]]) {
    await page.send('Emulation.setDeviceMetricsOverride', { width: w, height: h, deviceScaleFactor: 1,
      mobile: false });
    await sleep(300);
    const size = await page.eval(scrollSize);
    check(fitsExactly(size), w + 'x' + h + ': no scrolling (' + JSON.stringify(size) + ')');
  }
  await page.close();
}

// Keys the browser owns pass through the page untouched; the show's keys and the page's chords
// are kept from the browser. Synthetic events, so that no real reload or tab close happens: a
// listener added after the page's sees whether the page stopped the browser's default.
async function browserKeys(cdp) {
  const page = await cdp.open(site + '/index.html?seed=1');
  await waitFor(page, "typeof zembrola === 'object' && zembrola.trace().includes('SoundSetup')", 30000);
  const cases = [
    ['F5', 'F5', {}, false], ['F5', 'F5', { ctrlKey: true }, false],
    ['F4', 'F4', { ctrlKey: true }, false], ['KeyW', 'w', { ctrlKey: true }, false],
    ['KeyT', 't', { ctrlKey: true }, false], ['KeyR', 'r', { ctrlKey: true }, false],
    ['F11', 'F11', {}, false], ['F12', 'F12', {}, false], ['Tab', 'Tab', {}, false],
    ['KeyI', 'I', { ctrlKey: true, shiftKey: true }, false],
    ['KeyQ', 'q', {}, true], ['Space', ' ', {}, true], ['F4', 'F4', {}, true],
    ['KeyO', 'O', { altKey: true, shiftKey: true }, true],
  ];
  const got = await page.eval(`(() => {
    let seen = null;
    window.addEventListener('keydown', (e) => { seen = e.defaultPrevented; });
    return ${JSON.stringify(cases)}.map(([code, key, mods]) => {
      seen = null;
      window.dispatchEvent(new KeyboardEvent('keydown', { code, key, cancelable: true, ...mods }));
      return seen;
    });
  })()`);
  const wrong = cases.filter((c, i) => got[i] !== c[3]).map((c) => JSON.stringify(c));
  check(wrong.length === 0, 'browser keys (F5, Ctrl+F4, Ctrl+W, Ctrl+T, Ctrl+R, F11, F12, Tab, ' +
    'Ctrl+Shift+I) reach the browser; show keys and page chords do not' +
    (wrong.length ? ' (wrong: ' + wrong.join(' ') + ')' : ''));
  await page.close();

  // Card 6 from the pad (a mouse click): the sound kit's failure stays on the page as a notice.
  const card = await cdp.open(site + '/index.html?seed=1');
  await waitFor(card, "typeof zembrola === 'object' && !document.getElementById('pad').hidden", 30000);
  const [x, y] = await centre(card, '#pad button:nth-child(6)');
  for (const type of ['mousePressed', 'mouseReleased']) {
    await card.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
  }
  for (const k of ['x', 'x', 'x']) {  // auto-detect in the card's three hardware menus
    await sleep(400);
    await press(card, k);
  }
  const notice = await waitFor(card, "document.getElementById('notice').textContent", 10000);
  check(!!notice && notice.includes('MVSOUND.SYS'), 'card 6 from the pad shows its failure as a ' +
    'notice on the page (' + JSON.stringify(notice) + ')');
  await card.close();
}

// Reads a PNG blob offered for download: [width, height, first bytes, RGBA].
const readDownload = (i) => `(async () => {
  const d = zembrola.downloads[${i}];
  const bytes = new Uint8Array(await d.blob.arrayBuffer());
  const bitmap = await createImageBitmap(d.blob);
  const c = new OffscreenCanvas(bitmap.width, bitmap.height);
  const g = c.getContext('2d');
  g.drawImage(bitmap, 0, 0);
  const px = g.getImageData(0, 0, bitmap.width, bitmap.height).data;
  return { name: d.name, type: d.type, size: d.size, w: bitmap.width, h: bitmap.height,
    head: Array.from(bytes.slice(0, 8)), pixels: Array.from(px.slice(0, 320 * 200 * 4)) };
})()`;

// The toolbar on a live page from the logo scene on: pause, step, the next scene and back, the
// overlay on the page's layer (never in the screenshot), a screenshot and a saved run as
// downloads; the page's chords land no key.
async function toolbar(cdp) {
  const page = await cdp.open(site + '/index.html?seed=1&clock=12:00:00&start-at=LogoScene');
  const there = await waitFor(page, "typeof zembrola === 'object' && " +
    "document.title.includes('LogoScene') && document.querySelector('#toolbar [data-command]')", 60000);
  check(!!there, 'the live page has its toolbar');
  const names = await page.eval("[...document.querySelectorAll('#toolbar [data-command]')]" +
    '.map((b) => b.dataset.command)');
  const want = ['pause', 'step', 'scene-start', 'next-scene', 'previous-scene', 'screenshot', 'mute',
    'volume-up', 'volume-down', 'overlay', 'fullscreen', 'save-run', 'quit', 'load-run', 'link', 'again',
    'help'];
  check(JSON.stringify(names) === JSON.stringify(want), 'the toolbar holds every command of the ' +
    'table and the page\'s own (' + names.join(' ') + ')');
  // The page's chords (pause twice, the overlay twice) land no key in the show (the start
  // point's menu answers have landed before).
  const before = await page.eval('zembrola.runText()');
  for (const k of ['f2', 'f2']) await press(page, k, 2);
  for (const m of [8 | 1, 8 | 1]) {
    await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', code: 'KeyO', key: 'O',
      windowsVirtualKeyCode: 79, modifiers: m });
    await page.send('Input.dispatchKeyEvent', { type: 'keyUp', code: 'KeyO', key: 'O',
      windowsVirtualKeyCode: 79, modifiers: m });
  }
  await sleep(300);
  check(landedKeys(before).length === 4 && (await page.eval('zembrola.runText()')) === before &&
    (await page.eval('document.title')).includes('LogoScene'),
  'the page\'s chords never reach the show (no key landed, the scene goes on)');

  await clickButton(page, 'pause');
  const paused = await waitFor(page, "document.title.endsWith(' - paused') && " +
    "document.getElementById('status').textContent.includes('paused')", 3000);
  const a = await page.eval('zembrola.retraces()');
  await sleep(500);
  const b = await page.eval('zembrola.retraces()');
  check(!!paused && a === b, 'the pause button pauses, and the page says so (retrace ' + a + ', ' + b + ')');
  await clickButton(page, 'step');
  const stepped = await waitFor(page, 'zembrola.retraces() === ' + (b + 1), 3000);
  check(!!stepped && (await page.eval('document.title')).endsWith(' - paused'),
    'the step button steps one retrace and stays paused');

  await clickButton(page, 'next-scene');
  const next = await waitFor(page, "document.title.includes('TypewriterPanel') && " +
    "document.title.includes('paused')", 20000);
  check(!!next, 'the next-scene button goes on to the next scene, still paused (title ' +
    JSON.stringify(await page.eval('document.title')) + ')');
  // The logo scene's first retrace, from the run so far. The title can name the scene before the
  // rewound run has reached its first retrace (the run goes on at full speed, unseen, and the
  // page is updated meanwhile), so the wait is for that retrace itself.
  const logoStart = 1 + Number((await page.eval('zembrola.trace()')).split('\n')
    .filter((l) => l.endsWith(' scene-begin LogoScene')).pop().split(' ')[0]);
  await clickButton(page, 'previous-scene');
  const back = await waitFor(page, "document.title.startsWith('zembrola - LogoScene - paused') && " +
    "zembrola.trace().includes(' rewind ') && zembrola.retraces() === " + logoStart +
    ' && [document.title, zembrola.retraces()]', 30000);
  check(!!back, 'the previous-scene button goes back to the logo ' +
    "scene's first retrace, still paused (" + JSON.stringify(back || [await page.eval('document.title'),
    await page.eval('zembrola.retraces()')]) + ', the scene begins before ' + logoStart + ')');
  // The run after the rewind traces what the first did up to there.
  const runs = (await page.eval('zembrola.trace()')).split(/^\d+ rewind \d+\n/m);
  const upTo = (text) => text.split('\n').filter((l) => l && parseInt(l, 10) < logoStart);
  check(runs.length === 2 && upTo(runs[1]).length > 10 && upTo(runs[1]).join() === upTo(runs[0]).join(),
    'the rewound run traces the same events as the first up to the jump (' +
    (runs.length === 2 ? upTo(runs[1]).length + ' lines' : runs.length + ' parts') + ')');

  // The overlay on the page's layer, then a screenshot: the raw frame as on screen without it.
  await clickButton(page, 'overlay');
  const layer = await waitFor(page, "(() => { const c = document.getElementById('overlay'); " +
    "const d = c.getContext('2d').getImageData(0, 0, 64, 64).data; " +
    'for (let i = 3; i < d.length; i += 4) if (d[i]) return true; return false; })()', 3000);
  check(!!layer, 'the overlay is drawn on the page\'s layer over the canvas');
  await page.eval('zembrola.downloads.length = 0');
  await clickButton(page, 'screenshot');
  const two = await waitFor(page, 'zembrola.downloads.length >= 2', 5000);
  const frame = await page.eval('(() => { const i = Module._zb_web_frame() >> 2; ' +
    'const at = Module.HEAP32[i + 2]; return Array.from(Module.HEAPU8.slice(at, at + 320 * 200 * 4)); })()');
  if (two) {
    const shots = [await page.eval(readDownload(0)), await page.eval(readDownload(1))];
    const raw = shots.find((d) => !d.name.endsWith('-4x3.png'));
    const wide = shots.find((d) => d.name.endsWith('-4x3.png'));
    const png = [137, 80, 78, 71, 13, 10, 26, 10];
    check(!!raw && !!wide && /^zembrola-\d{8}-\d{6}-\d+\.png$/.test(raw.name) &&
      raw.head.join() === png.join() && wide.head.join() === png.join() &&
      raw.w === 320 && raw.h === 200 && wide.w === 1600 && wide.h === 1200,
    'the screenshot button offers the raw frame and its 4:3 copy as PNG (' +
      shots.map((d) => d.name + ' ' + d.w + 'x' + d.h + ' ' + d.size + ' bytes').join(', ') + ')');
    check(!!raw && raw.pixels.join() === frame.join(),
      'the raw screenshot is the frame on the canvas, pixel for pixel, without the overlay');
  } else {
    check(false, 'the screenshot button offers two PNG files');
  }
  await clickButton(page, 'overlay');

  await page.eval('zembrola.downloads.length = 0');
  await clickButton(page, 'save-run');
  const saved = await waitFor(page, "zembrola.downloads.length === 1 && (async () => " +
    '[zembrola.downloads[0].name, await zembrola.downloads[0].blob.text(), zembrola.runText()])()', 5000);
  check(!!saved && /^zembrola-\d{8}-\d{6}\.run$/.test(saved[0]) && saved[1] === saved[2] &&
    saved[1].includes('--clock 12:00:00.000'),
  'the save-run button offers the run so far in the saved-run format (' +
    (saved ? saved[0] + ': ' + JSON.stringify(saved[1]) : 'nothing') + ')');
  await page.close();
}

// A link to a paused moment of a live run reopens exactly there: the headless page from the
// link shows first the very frame the live page shows (the trace's hash), and from there the
// frames of the same run shown from its start (the native program's).
async function linkToMoment(cdp) {
  const page = await cdp.open(site + '/index.html?seed=1&clock=12:00:00');
  await waitFor(page, "typeof zembrola === 'object' && zembrola.trace().includes('SoundSetup')", 30000);
  for (const k of ['5', 'x', 'x', 'x']) {
    await sleep(400);
    await press(page, k);
  }
  await waitFor(page, "zembrola.trace().includes('scene-begin DotCloudScene')", 30000);
  await sleep(1500);
  await press(page, 'enter');  // a key during the show belongs to the moment too
  await sleep(700);
  await press(page, 'f2', 2);
  await waitFor(page, "document.title.endsWith(' - paused')", 3000);
  await page.eval('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
  const hash = await page.eval('zembrola.shownHash()');
  await clickButton(page, 'link');
  const link = await waitFor(page, 'zembrola.lastLink', 3000);
  const href = await page.eval('location.href');
  check(!!link && href === link, 'the link button puts the moment in the address (' + href + ')');
  const query = new URL(link).searchParams;
  const at = Number(query.get('start-at'));
  await page.close();

  const copy = await cdp.open(site + '/index.html?headless&trace-frames&' + new URL(link).search.slice(1));
  const title = await waitFor(copy, "document.title.startsWith('exit ') && document.title", 300000);
  const got = frameLines(await copy.eval("document.getElementById('trace').textContent"));
  await copy.close();
  const native = frameLines(nativeTrace(['--keys', query.get('keys')]).text)
    .filter((l) => parseInt(l, 10) >= at);
  check(title === 'exit 0' && got.length > 100 && got[0] === at + ' frame ' + hash &&
    got.join('\n') === native.join('\n'),
  'the link reopens frame-exact: first ' + JSON.stringify(got[0]) + ', the live page showed ' +
    JSON.stringify(at + ' frame ' + hash) + '; ' + got.length + ' frames as the native run\'s');
}

// The end of a run: "exit 0" with a watch-again button that starts the show again; an uploaded
// saved run plays from its start (its menu answers with it), a bad one is refused with its line.
async function againAndUpload(cdp) {
  const page = await cdp.open(site + '/index.html?seed=1');
  await waitFor(page, "typeof zembrola === 'object' && zembrola.trace().includes('SoundSetup')", 30000);
  await clickButton(page, 'quit');
  const ended = await waitFor(page, "document.title === 'exit 0' && " +
    "!document.getElementById('ended').hidden", 5000);
  check(!!ended, 'the quit button ends the run: "exit 0" with "watch again"');
  const [x, y] = await centre(page, '#again-button');
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
  }
  const again = await waitFor(page, "document.getElementById('ended').hidden && " +
    "document.title.includes('SoundSetup') && zembrola.trace().includes('scene-begin SoundSetup')", 10000);
  check(!!again, 'watch again starts the show again (title ' +
    JSON.stringify(await page.eval('document.title')) + ')');

  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zembrola-run-'));
  const upload = async (name, text) => {
    const file = path.join(dir, name);
    fs.writeFileSync(file, text);
    const { root } = await page.send('DOM.getDocument', {});
    const { nodeId } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#run-file' });
    await page.send('DOM.setFileInputFiles', { nodeId, files: [file] });
  };
  await upload('bad.run', '--seed 1\n--clock 99:00:00\n');
  const refused = await waitFor(page, "document.getElementById('messages').textContent" +
    ".includes('the uploaded run, line 2: bad --clock')", 5000);
  await sleep(300);
  check(!!refused && (await page.eval("document.title")).includes('SoundSetup'),
    'a bad saved run is refused naming its line, and the show goes on');
  await upload('good.run', '# zembrola saved run\n--seed 1\n--clock 12:00:00.000\n--keys 1,x,x,x\n');
  const played = await waitFor(page, "document.getElementById('messages').textContent" +
    ".includes('playing the uploaded run') && zembrola.trace().includes('scene-begin DotCloudScene')", 30000);
  check(!!played && (await page.eval('zembrola.runText()')).includes('--seed 1\n--clock 12:00:00.000'),
    'an uploaded saved run plays from its start: its keys answer the menus');
  fs.rmSync(dir, { recursive: true, force: true });
  await page.close();
}

// The live page keeps the volume, mute, menu answers and machine in local storage and starts with
// them; a stored value that is no menu list is left unused, a machine the page does not have is
// forgotten; a headless page reads none of them.
async function settings(cdp) {
  const { browserContextId } = await cdp.send('Target.createBrowserContext', {});
  const store = async (values) => {
    const page = await cdp.open(site + '/licences.txt', null, browserContextId);
    await waitFor(page, "document.readyState === 'complete'", 5000);
    await page.eval(`localStorage.clear(); Object.entries(${JSON.stringify(values)})` +
      ".forEach(([k, v]) => localStorage.setItem('zembrola.' + k, v)); true");
    await page.close();
  };
  await store({ volume: '70', muted: '1', menus: '1,x,x,x' });
  const page = await cdp.open(site + '/index.html?seed=1', null, browserContextId);
  const started = await waitFor(page, "typeof zembrola === 'object' && " +
    "zembrola.trace().includes('scene-begin DotCloudScene') && document.title", 30000);
  check(!!started && started.includes('muted') &&
    (await page.eval("document.getElementById('status').textContent")).includes('volume 70 %') &&
    landedKeys(await page.eval('zembrola.runText()')).join(',') === '1,x,x,x',
  'the live page starts with the stored volume, mute and menu answers (title ' +
    JSON.stringify(started) + ')');
  await clickButton(page, 'volume-down');
  await clickButton(page, 'mute');
  const kept = await waitFor(page, "localStorage.getItem('zembrola.volume') === '60' && " +
    "localStorage.getItem('zembrola.muted') === '0'", 3000);
  check(!!kept, 'volume and mute changed on the page are stored');
  await page.close();

  await store({ menus: '1,x;rm -rf' });
  const bad = await cdp.open(site + '/index.html?seed=1', null, browserContextId);
  const waits = await waitFor(bad, "typeof zembrola === 'object' && " +
    "zembrola.trace().includes('scene-begin SoundSetup') && !document.getElementById('pad').hidden", 30000);
  await sleep(1000);
  check(!!waits && !(await bad.eval('zembrola.trace()')).includes('DotCloudScene') &&
    (await bad.eval("document.getElementById('messages').textContent")) === '',
  'a stored value that is no menu list is left unused: the menus wait for the viewer');
  await bad.close();

  // The machine setting: a page that is no link to a run starts on the stored machine, which
  // the setting shows; a change is stored and starts the show again on the chosen machine; the
  // link to a moment carries it.
  await store({ menus: '1,x,x,x', machine: '386dx' });
  const m = await cdp.open(site + '/index.html', null, browserContextId);
  const on386 = await waitFor(m, "typeof zembrola === 'object' && " +
    "zembrola.trace().includes('scene-begin DotCloudScene') && " +
    "[zembrola.trace().includes('\\n0 machine 386dx\\n'), " +
    "document.getElementById('machine-setting').value, " +
    "document.getElementById('machine-setting').options.length]", 30000);
  check(!!on386 && on386[0] && on386[1] === '386dx' && on386[2] === 4,
    'the live page runs on the stored machine, which the setting shows (' +
    JSON.stringify(on386) + ')');
  await m.eval("(() => { const s = document.getElementById('machine-setting'); s.value = 'pentium'; " +
    "s.dispatchEvent(new Event('change')); return true; })()");
  const onPentium = await waitFor(m, "localStorage.getItem('zembrola.machine') === 'pentium' && " +
    "zembrola.trace().includes('\\n0 machine pentium\\n') && " +
    "zembrola.trace().includes('scene-begin DotCloudScene') && " +
    "document.getElementById('machine-setting').value", 30000);
  check(onPentium === 'pentium',
    'a change of the machine setting is stored and starts the show again on it (' +
    JSON.stringify(onPentium) + ')');
  await clickButton(m, 'link');
  const link = await waitFor(m, 'zembrola.lastLink', 3000);
  check(!!link && new URL(link).searchParams.get('machine') === 'pentium',
    'the link to this moment names the machine (' + link + ')');
  await m.close();
  // A stored machine the module does not have is refused once, then forgotten.
  await store({ menus: '1,x,x,x', machine: 'zz9' });
  const stale = await cdp.open(site + '/index.html', null, browserContextId);
  const staleEnd = await waitFor(stale, "document.title.startsWith('exit ') && " +
    "[document.title, document.getElementById('messages').textContent, " +
    "localStorage.getItem('zembrola.machine')]", 30000);
  check(!!staleEnd && staleEnd[0] === 'exit 2' && staleEnd[1].includes('bad --machine') &&
    staleEnd[2] === null, 'a stored machine the page does not have is refused and forgotten (' +
    JSON.stringify(staleEnd) + ')');
  await stale.close();

  await store({ menus: '1,x,x,x', volume: '0', machine: '386dx' });
  const headless = await cdp.open(site + '/index.html?headless&seed=1', null, browserContextId);
  const done = await waitFor(headless, "document.title.startsWith('exit ') && " +
    "document.getElementById('trace').textContent", 60000);
  check(!!done && !done.includes('DotCloudScene'),
    'a headless page reads no settings: without keys its menus get none');
  await headless.close();
  const bare = await cdp.open(site + '/index.html?headless', null, browserContextId);
  const bareTrace = await waitFor(bare, "document.title.startsWith('exit ') && " +
    "document.getElementById('trace').textContent", 60000);
  check(!!bareTrace && bareTrace.includes('\n0 machine 486dx2\n'),
    'a headless page takes no stored machine: it runs on the default one');
  await bare.close();
  await cdp.send('Target.disposeBrowserContext', { browserContextId });
}

// After one visit (the service worker active) the site plays with the network off, in a
// browser context of its own.
async function offline(cdp) {
  const { browserContextId } = await cdp.send('Target.createBrowserContext', {});
  const page = await cdp.open(site + '/index.html?seed=1', null, browserContextId);
  const active = await waitFor(page, "navigator.serviceWorker.ready.then(() => " +
    '!!navigator.serviceWorker.controller)', 30000);
  check(!!active, 'the service worker is active after the first visit');
  const off = { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 };
  await page.send('Network.enable');
  await page.send('Network.emulateNetworkConditions', off);
  // The worker's own fetches go offline too.
  const { targetInfos } = await cdp.send('Target.getTargets');
  for (const t of targetInfos.filter((i) => i.type === 'service_worker' &&
    i.browserContextId === browserContextId)) {
    const { sessionId } = await cdp.send('Target.attachToTarget', { targetId: t.targetId, flatten: true });
    await cdp.send('Network.enable', {}, sessionId);
    await cdp.send('Network.emulateNetworkConditions', off, sessionId);
  }
  const cut = await page.eval("fetch('zembrola-source.tar.gz', { cache: 'no-store' })" +
    ".then(() => 'fetched', () => 'failed')");
  check(cut === 'failed', 'with the network off a file the site never kept cannot be fetched (' + cut + ')');
  await page.send('Page.reload', { ignoreCache: true });
  await sleep(500);
  const plays = await waitFor(page, "typeof zembrola === 'object' && zembrola.stats.firstFrameMs !== null && " +
    "zembrola.trace().includes('scene-begin SoundSetup')", 30000);
  check(!!plays, 'offline, the page loads from the service worker\'s cache and the show plays');
  await page.close();
  await cdp.send('Target.disposeBrowserContext', { browserContextId });
}

(async () => {
  const { browser, ws, profile } = await launch();
  const cdp = new Cdp(ws);
  try {
    // --only NAME,NAME runs those parts alone (for working on one).
    const parts = { headlessTrace, headlessStartAt, livePage, liveStartAt, liveDrops, phoneTouch, browserKeys,
      toolbar, linkToMoment, againAndUpload, settings, offline };
    const only = process.argv.includes('--only') ? option('only').split(',') : Object.keys(parts);
    for (const name of only) {
      if (!parts[name]) throw new Error('no part ' + name);
      await parts[name](cdp);
    }
  } catch (err) {
    console.log('FAIL ' + err.stack);
    failures++;
  }
  ws.close();
  const exited = new Promise((resolve) => browser.once('exit', resolve));
  try {
    process.kill(-browser.pid, 'SIGTERM');
  } catch (err) {
    browser.kill();
  }
  await Promise.race([exited, sleep(5000)]);
  // A helper process still writing into the profile is not a fault of the page: the folder is
  // left in the temporary directory then, with a note.
  try {
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 300 });
  } catch (err) {
    console.log('note: could not remove ' + profile + ': ' + err.code);
  }
  console.log(failures ? failures + ' check(s) failed' : 'all checks passed');
  process.exit(failures ? 1 : 0);
})();
