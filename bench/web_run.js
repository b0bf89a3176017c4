// The whole show headless in the page against the native program, in turns in one run:
//   NODE_PATH=/usr/share/nodejs node bench/web_run.js --chromium PATH --zembrola NATIVE_BIN
//       --site DIR [--site DIR2] [--runs N] [--warm] [--chromium-flag FLAG ...]
// Each round runs the native program (--headless --machine instant --keys 5,x,x,x --seed 1
// --clock 12:00:00) and then every site's index.html?headless with the same options in headless
// Chromium; the page's time is from its module being ready to the show's exit (zembrola.stats).
// First, every site's trace with frame hashes (&trace-frames) must equal the native one
// (--trace-frames): the runs compared are the same run. Prints every site's median and its
// median ratio to the native run of the same round (and, with two sites, the second's to the
// first's). Pin it with taskset: Chromium and the native program share the CPUs.
// --warm: each page runs the show twice in the same page (&runs=2, each run on a fresh PC); the
// first run's time (its code cold: compiled as first called) and the second's (warm) are each
// divided by the native run of the same round, and both runs' traces must equal the native one.
'use strict';
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const WebSocket = require('ws');

function options(name) {
  const out = [];
  for (let i = 2; i + 1 < process.argv.length; ++i) {
    if (process.argv[i] === '--' + name) out.push(process.argv[i + 1]);
  }
  return out;
}
const chromiumBin = options('chromium')[0];
const nativeBin = options('zembrola')[0];
const sites = options('site').map((d) => path.resolve(d));
const runs = parseInt(options('runs')[0] || '5', 10);
const warm = process.argv.includes('--warm');
if (!chromiumBin || !nativeBin || sites.length === 0 || !(runs > 0)) {
  console.error('usage: web_run.js --chromium PATH --zembrola BIN --site DIR [--site DIR] [--runs N] ' +
    '[--warm]');
  process.exit(2);
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

// A static server for one folder on a port of the system's choosing.
function serve(dir) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  const server = http.createServer((req, res) => {
    const name = path.normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    const file = path.join(dir, name);
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zembrola-bench-chromium-'));
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
    '--remote-debugging-port=0', '--user-data-dir=' + profile, 'about:blank'];
  if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
  args.unshift(...options('chromium-flag'));
  const browser = spawn(chromiumBin, args, { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  const url = await new Promise((resolve, reject) => {
    let text = '';
    browser.stderr.on('data', (d) => {
      text += d;
      const m = text.match(/DevTools listening on (ws:\S+)/);
      if (m) resolve(m[1]);
    });
    browser.on('exit', (code) => reject(new Error('Chromium exited with ' + code)));
  });
  const ws = new WebSocket(url, { perMessageDeflate: false });
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  let next = 1;
  const pending = new Map();
  ws.on('message', (data) => {
    const msg = JSON.parse(data);
    if (msg.id && pending.has(msg.id)) {
      pending.get(msg.id)(msg);
      pending.delete(msg.id);
    }
  });
  const send = (method, params = {}, sessionId = undefined) => {
    const id = next++;
    ws.send(JSON.stringify({ id, method, params, sessionId }));
    return new Promise((resolve) => pending.set(id, resolve));
  };
  return { browser, ws, profile, send };
}

// One headless page run: milliseconds from the module being ready to the show's exit, or with
// --warm each run's [first, second] (and, when `withTrace`, the traces of the page's runs).
async function pageRun(cdp, url, withTrace = false) {
  const { result: { targetId } } = await cdp.send('Target.createTarget', { url: 'about:blank' });
  const { result: { sessionId } } = await cdp.send('Target.attachToTarget', { targetId, flatten: true });
  const evaluate = async (expression) => {
    const r = await cdp.send('Runtime.evaluate', { expression, returnByValue: true }, sessionId);
    return r.result && r.result.result ? r.result.result.value : null;
  };
  await cdp.send('Page.navigate', { url }, sessionId);
  const end = Date.now() + 300000;
  let ms = null;
  let trace = null;
  while (Date.now() < end) {
    const v = await evaluate("typeof zembrola === 'object' && zembrola.stats.endMs !== null && " +
      '[document.title, zembrola.stats.endMs - zembrola.stats.startMs]');
    if (v) {
      if (v[0] !== 'exit 0') throw new Error(url + ' ended with ' + v[0]);
      ms = warm ? await evaluate('zembrola.stats.runs.map((r) => r.ms)') : v[1];
      if (withTrace) {
        trace = warm ? await evaluate('zembrola.runTraces')
          : [await evaluate("document.getElementById('trace').textContent")];
      }
      break;
    }
    await sleep(20);
  }
  await cdp.send('Target.closeTarget', { targetId });
  if (ms === null) throw new Error(url + ' did not end');
  return withTrace ? trace : ms;
}

const runArgs = ['--headless', '--machine', 'instant', '--keys', '5,x,x,x', '--seed', '1',
  '--clock', '12:00:00'];

function nativeRun() {
  const started = process.hrtime.bigint();
  execFileSync(nativeBin, runArgs, { stdio: 'ignore' });
  return Number(process.hrtime.bigint() - started) / 1e6;
}

// The native run's trace with frame hashes.
function nativeTrace() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zembrola-bench-'));
  const file = path.join(dir, 'native.log');
  try {
    execFileSync(nativeBin, [...runArgs, '--trace', file, '--trace-frames'], { stdio: 'ignore' });
    return fs.readFileSync(file, 'utf8');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

(async () => {
  const servers = await Promise.all(sites.map(serve));
  const cdp = await launch();
  const query = '/index.html?headless&machine=instant&keys=5,x,x,x&seed=1&clock=12:00:00' +
    (warm ? '&runs=2' : '');
  const native = [], page = sites.map(() => []), ratio = sites.map(() => []), second = [];
  const warmPage = sites.map(() => []), warmRatio = sites.map(() => []), warmOfCold = sites.map(() => []);
  try {
    const expected = nativeTrace();
    for (let s = 0; s < sites.length; ++s) {
      const url = 'http://127.0.0.1:' + servers[s].address().port + query + '&trace-frames';
      const got = await pageRun(cdp, url, true);
      if (!Array.isArray(got) || got.length !== (warm ? 2 : 1) || got.some((t) => t !== expected) ||
        !/ frame /.test(expected)) {
        throw new Error(sites[s] + ': the page\'s trace is not the native one');
      }
    }
    console.log('every page\'s trace with frame hashes equals the native one (' +
      expected.split('\n').length + ' lines' + (warm ? ', both runs' : '') + ')');
    for (let round = 0; round <= runs; ++round) {  // round 0 warms up
      const n = nativeRun();
      const got = [];
      for (let s = 0; s < sites.length; ++s) {
        got.push(await pageRun(cdp, 'http://127.0.0.1:' + servers[s].address().port + query));
      }
      if (round === 0) continue;
      native.push(n);
      got.forEach((ms, s) => {
        if (warm) {
          if (ms.length !== 2) throw new Error(sites[s] + ': ' + ms.length + ' runs, not 2');
          warmPage[s].push(ms[1]);
          warmRatio[s].push(ms[1] / n);
          warmOfCold[s].push(ms[1] / ms[0]);
          ms = ms[0];
        }
        page[s].push(ms);
        ratio[s].push(ms / n);
      });
      if (sites.length > 1) second.push(page[1][page[1].length - 1] / page[0][page[0].length - 1]);
    }
  } finally {
    cdp.ws.close();
    const gone = new Promise((resolve) => cdp.browser.once('exit', resolve));
    try { process.kill(-cdp.browser.pid); } catch (e) { /* already gone */ }
    await gone;
    servers.forEach((s) => s.close());
    fs.rmSync(cdp.profile, { recursive: true, force: true, maxRetries: 5 });
  }
  console.log('native ms median ' + median(native).toFixed(1) + ' (' + runs + ' runs)');
  sites.forEach((dir, s) => {
    console.log('page ' + dir + ': ms median ' + median(page[s]).toFixed(1) +
      ', page/native median ' + median(ratio[s]).toFixed(2) + ' (min ' +
      Math.min(...ratio[s]).toFixed(2) + ', max ' + Math.max(...ratio[s]).toFixed(2) + ')' +
      (warm ? ' (first run)' : ''));
    if (warm) {
      console.log('page ' + dir + ' warm (second run): ms median ' + median(warmPage[s]).toFixed(1) +
        ', page/native median ' + median(warmRatio[s]).toFixed(2) + ' (min ' +
        Math.min(...warmRatio[s]).toFixed(2) + ', max ' + Math.max(...warmRatio[s]).toFixed(2) +
        '), second/first run median ' + median(warmOfCold[s]).toFixed(3));
    }
  });
  if (sites.length > 1) {
    console.log('second/first site median ' + median(second).toFixed(3) + ' (min ' +
      Math.min(...second).toFixed(3) + ', max ' + Math.max(...second).toFixed(3) + ')');
  }
})().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
