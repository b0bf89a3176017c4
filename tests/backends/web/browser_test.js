// The page in a real browser: headless Chromium driven over the DevTools protocol (Debian's
// node-ws for the socket).
//   node browser_test.js --chromium PATH --site URL --zembrola NATIVE_BIN --keys LIST --pack DIR
// 1. index.html?headless&keys=LIST&seed=1&clock=12:00:00&trace-frames gives the very trace
//    (events and frame hashes) that the native program writes with the same options;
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
  // window.zbCspViolations; closing it checks that there was none.
  async open(url) {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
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
// and clock 12:00:00, and how long it took.
function nativeTrace(args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zembrola-web-'));
  const file = path.join(dir, 'native.log');
  const started = process.hrtime.bigint();
  execFileSync(nativeBin, ['--headless', '--seed', '1', '--clock', '12:00:00', '--trace', file,
    '--trace-frames', ...args], { stdio: 'ignore' });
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

(async () => {
  const { browser, ws, profile } = await launch();
  const cdp = new Cdp(ws);
  try {
    await headlessTrace(cdp);
    await headlessStartAt(cdp);
    await livePage(cdp);
    await liveStartAt(cdp);
    await liveDrops(cdp);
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
