// The page's side of the web backend (src/backends/web): the URL parameters as the program's
// arguments, the canvas, the keyboard and Web Audio (the toolbar, touch and messages are in
// zembrola-controls.js). The module calls Module.zbPage; the page calls the module's exported
// zb_web_* functions.
'use strict';
(function () {
  // A parameter given without a value (?seed=) passes an empty one, which the program refuses
  // as the command line refuses --seed "".
  const params = new URLSearchParams(location.search);
  const args = [];
  if (params.has('headless')) args.push('--headless');
  for (const name of ['keys', 'seed', 'clock', 'machine', 'start-at', 'runs']) {
    if (params.has(name)) args.push('--' + name, params.get(name));
  }
  // A link to a moment made before links named their machine ran on the zero-cost one.
  const isRunLink = ['keys', 'seed', 'clock', 'start-at'].some((name) => params.has(name));
  if (isRunLink && !params.has('machine')) args.push('--machine', 'instant');
  if (params.has('trace-frames')) args.push('--trace-frames');
  // The toolbar, touch, messages and settings (zembrola-controls.js).
  const controls = window.zembrolaControls;
  args.push(...controls.extraArgs());

  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const ctx = canvas.getContext('2d');
  const source = document.createElement('canvas');  // the frame at its own size
  const sourceCtx = source.getContext('2d');
  const prescaled = document.createElement('canvas');  // the same, by whole multiples
  const prescaledCtx = prescaled.getContext('2d');
  let image = null;
  let shownSerial = 0;
  let ready = false;
  let audio = null;  // {context, node}
  // Milliseconds since the page began loading.
  // audioFrames: sample frames handed to Web Audio; audioPeak: the loudest sample (0..1).
  // runs: each headless run's {ms, exitCode}, ms from its start to its end (runs=N gives N).
  const stats = { firstFrameMs: null, startMs: null, endMs: null, exitCode: null, audioFrames: 0,
    audioPeak: 0, runs: [] };
  const runTraces = [];  // each headless run's trace
  let runStartMs = null;

  // The picture keeps 4:3 in the largest box the stage holds, in device pixels.
  function fitCanvas() {
    const dpr = window.devicePixelRatio || 1;
    const w = stage.clientWidth, h = stage.clientHeight;
    let cw = Math.min(w, h * 4 / 3), ch = cw * 3 / 4;
    cw = Math.max(1, Math.floor(cw)), ch = Math.max(1, Math.floor(ch));
    canvas.style.width = cw + 'px';
    canvas.style.height = ch + 'px';
    canvas.width = Math.max(1, Math.round(cw * dpr));
    canvas.height = Math.max(1, Math.round(ch * dpr));
  }

  // Sharp bilinear: every source pixel becomes a block of whole pixels (nearest neighbour, to
  // the smallest whole multiple at least as large as the canvas), and only the last step down
  // to the canvas is interpolated, which blends one pixel at most at each edge: every pixel
  // keeps the same shape and edges stay crisp.
  function draw() {
    if (!source.width) return;
    const kx = Math.max(1, Math.ceil(canvas.width / source.width));
    const ky = Math.max(1, Math.ceil(canvas.height / source.height));
    if (prescaled.width !== source.width * kx || prescaled.height !== source.height * ky) {
      prescaled.width = source.width * kx;
      prescaled.height = source.height * ky;
    }
    prescaledCtx.imageSmoothingEnabled = false;
    prescaledCtx.drawImage(source, 0, 0, prescaled.width, prescaled.height);
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'low';
    ctx.drawImage(prescaled, 0, 0, canvas.width, canvas.height);
  }

  // At every animation frame, the newest frame the show has finished.
  function present() {
    requestAnimationFrame(present);
    if (!ready) return;
    const serial = Module._zb_web_frame_serial();
    if (serial === shownSerial) return;
    shownSerial = serial;
    const info = Module._zb_web_frame() >> 2;
    const w = Module.HEAP32[info], h = Module.HEAP32[info + 1], at = Module.HEAP32[info + 2];
    if (w <= 0 || h <= 0) return;
    if (!image || image.width !== w || image.height !== h) {
      image = new ImageData(w, h);
      source.width = w;
      source.height = h;
    }
    image.data.set(Module.HEAPU8.subarray(at, at + w * h * 4));
    sourceCtx.putImageData(image, 0, 0);
    draw();
    if (stats.firstFrameMs === null) stats.firstFrameMs = performance.now();
  }

  function putString(at, text) {
    const bytes = new TextEncoder().encode(text).subarray(0, 63);
    Module.HEAPU8.set(bytes, at);
    Module.HEAPU8[at + bytes.length] = 0;
  }

  function startAudio() {
    if (audio && audio.context.state !== 'running') audio.context.resume();
  }

  window.addEventListener('keydown', (e) => {
    startAudio();
    // The system key's chords stay the system's; Enter and Space on a focused button press it.
    if (e.metaKey || controls.ownsKey(e)) return;
    // Alt+Enter: fullscreen, as in the window; never reaches the show.
    if (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) {
      e.preventDefault();
      controls.toggleFullscreen();
      return;
    }
    if (!ready) return;
    putString(Module._zb_web_key_code_buffer(), e.code);
    putString(Module._zb_web_key_text_buffer(), e.key);
    const mods = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
      (e.getModifierState('AltGraph') ? 8 : 0) | (e.getModifierState('NumLock') ? 16 : 0) |
      (e.repeat ? 32 : 0);
    // Only a key the show or the page takes is kept from the browser: the browser's own keys
    // (reload, closing a tab, fullscreen, developer tools, Tab...) do what they always do.
    if (Module._zb_web_key(mods)) e.preventDefault();
  });
  window.addEventListener('pointerdown', startAudio);

  // A data folder dropped onto the page: the show starts again on its files (as --data DIR).
  // One folder dropped: its contents; otherwise the dropped files and folders themselves. The
  // drop is listed first (names and sizes, nothing read) and refused whole when it passes the
  // module's caps; then one file at a time is read and handed over. A file or folder the
  // browser cannot open is left out, and named (by its folder when the browser gives the
  // entry no name, as Chromium does for a name that is no UTF-8).
  let dropping = false;
  async function listEntry(entry, prefix, list) {
    if (list.files.length > list.maxFiles) return;  // refused already: stop walking
    const path = prefix + entry.name;
    if (entry.isFile) {
      try {
        const file = await new Promise((ok, no) => entry.file(ok, no));
        list.files.push({ path, file });
        list.bytes += file.size;
      } catch (err) {
        list.unreadable.push(entry.name ? path : prefix + '(a name the browser cannot show)');
      }
    } else if (entry.isDirectory) {
      await listFolder(entry, path + '/', list);
    }
  }
  async function listFolder(entry, prefix, list) {
    const reader = entry.createReader();
    for (;;) {
      let batch;
      try {
        batch = await new Promise((ok, no) => reader.readEntries(ok, no));
      } catch (err) {
        list.unreadable.push(prefix || entry.name + '/');
        return;
      }
      if (!batch.length) return;
      for (const e of batch) await listEntry(e, prefix, list);
    }
  }
  function say(text) {
    document.getElementById('messages').textContent += text + '\n';
  }
  // "a, b and 3 more": names for a message, a few at most.
  function someNames(names) {
    const shown = names.slice(0, 5).map((n) => JSON.stringify(n)).join(', ');
    return names.length > 5 ? shown + ' and ' + (names.length - 5) + ' more' : shown;
  }
  async function takeDrop(entries) {
    const list = { files: [], bytes: 0, unreadable: [],
      maxFiles: Module._zb_web_data_max_files() >>> 0,
      maxBytes: Module._zb_web_data_max_bytes() >>> 0 };
    if (entries.length === 1 && entries[0].isDirectory) await listFolder(entries[0], '', list);
    else for (const entry of entries) await listEntry(entry, '', list);
    if (list.files.length > list.maxFiles) {
      say('zembrola: drop refused: more than ' + list.maxFiles + ' files');
      return;
    }
    if (list.bytes > list.maxBytes) {
      say('zembrola: drop refused: ' + list.bytes + ' bytes, more than the ' +
        list.maxBytes / 1048576 + ' MiB a folder may hold');
      return;
    }
    const kept = list.files.length;
    if (!kept) {
      say('zembrola: drop refused: no file in it could be read' +
        (list.unreadable.length ? ' (' + someNames(list.unreadable) + ')' : ''));
      return;
    }
    const refused = [];
    Module._zb_web_data_begin();
    for (const { path, file } of list.files) {
      let bytes;
      try {
        bytes = new Uint8Array(await file.arrayBuffer());
      } catch (err) {
        list.unreadable.push(path);
        continue;
      }
      if (!handFile(path, bytes)) refused.push(path);
    }
    if (list.unreadable.length) {
      say('zembrola: left out, the browser cannot read them: ' + someNames(list.unreadable));
    }
    if (refused.length) say('zembrola: left out, not a DOS name or too big: ' + someNames(refused));
    Module._zb_web_data_end();
  }
  window.addEventListener('dragover', (e) => e.preventDefault());
  window.addEventListener('drop', async (e) => {
    e.preventDefault();
    if (!ready || params.has('headless')) return;
    if (dropping) {
      say('zembrola: drop ignored: the one before is still being read');
      return;
    }
    // The entries are taken now: the browser empties dataTransfer when the event is over.
    const entries = [...e.dataTransfer.items].map((i) => i.webkitGetAsEntry && i.webkitGetAsEntry())
      .filter(Boolean);
    dropping = true;
    try {
      await takeDrop(entries);
    } catch (err) {
      say('zembrola: cannot read the dropped files: ' + err);
    } finally {
      dropping = false;
    }
  });

  // One file of a dropped folder (path with '/') to the show; false when the module refuses it
  // (its name, the caps) or has no room for it.
  function handFile(path, bytes) {
    const name = new TextEncoder().encode(path + '\0');
    const at = Module._malloc(name.length + bytes.length);
    if (!at) return false;
    Module.HEAPU8.set(name, at);
    Module.HEAPU8.set(bytes, at + name.length);
    const kept = Module._zb_web_data_file(at, at + name.length, bytes.length);
    Module._free(at);
    return !!kept;
  }
  window.addEventListener('resize', () => { fitCanvas(); draw(); });
  fitCanvas();
  requestAnimationFrame(present);

  const page = {
    // The card's rate; the context starts suspended until a user gesture.
    audioOpen(rate) {
      page.audioClose();
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return false;
      let context;
      try {
        context = new Context({ sampleRate: rate, latencyHint: 'interactive' });
      } catch (err) {
        console.warn('zembrola: no audio at ' + rate + ' Hz: ' + err);
        return false;
      }
      // About 46 ms a buffer at the card's rate.
      const node = context.createScriptProcessor(rate <= 24000 ? 1024 : 2048, 0, 2);
      node.onaudioprocess = (e) => {
        const left = e.outputBuffer.getChannelData(0);
        const right = e.outputBuffer.getChannelData(1);
        const at = ready ? Module._zb_web_audio_render(left.length) : 0;
        if (!at) {
          left.fill(0);
          right.fill(0);
          return;
        }
        const heap = Module.HEAP16;
        let peak = stats.audioPeak;
        for (let i = 0, j = at >> 1; i < left.length; ++i, j += 2) {
          left[i] = heap[j] / 32768;
          right[i] = heap[j + 1] / 32768;
          peak = Math.max(peak, Math.abs(left[i]), Math.abs(right[i]));
        }
        stats.audioPeak = peak;
        stats.audioFrames += left.length;
      };
      node.connect(context.destination);
      audio = { context, node };
      return true;
    },
    audioClose() {
      if (!audio) return;
      audio.node.disconnect();
      audio.context.close();
      audio = null;
    },
    // The status (the title, paused, muted, the volume, notes), fullscreen, downloads and the
    // kept sound settings are the controls' (zembrola-controls.js).
    ...controls.hooks,
    // A run begins again (watch again, an uploaded run, a dropped folder).
    started() {
      runStartMs = performance.now();
      controls.started();
    },
    runEnded(code, trace) {
      stats.runs.push({ ms: performance.now() - runStartMs, exitCode: code });
      runTraces.push(trace);
    },
    // `message`: why the show did not start (a refused parameter), or ''.
    finished(code, trace, screen, message) {
      if (message) {
        console.warn(message);
        document.getElementById('messages').textContent += message;
      }
      document.getElementById('trace').textContent = trace;
      document.getElementById('screen-text').textContent = screen;
      stats.exitCode = code;
      stats.endMs = performance.now();
      document.title = 'exit ' + code;
      controls.finished(code, !!message);
    },
  };

  // For tests and the curious: how the page is doing.
  window.zembrola = {
    stats,
    runTraces,
    audioState: () => (audio ? audio.context.state : 'none'),
    trace: () => (ready ? Module.UTF8ToString(Module._zb_web_trace_text()) : ''),
    // The WaitRetrace call that began last (it stands still while paused).
    retraces: () => (ready ? Module._zb_web_retraces() >>> 0 : 0),
    // The run so far as a saved run's text; the trace's hash of the picture on the canvas.
    runText: () => (ready ? Module.UTF8ToString(Module._zb_web_run_text()) : ''),
    shownHash: () => (ready ? Module.UTF8ToString(Module._zb_web_shown_hash()) : ''),
    // The files offered for download, newest last: {name, type, size, blob}.
    downloads: window.zembrolaDownloads,
    lastLink: null,
  };

  window.Module = {
    arguments: args,
    zbPage: page,
    onAbort(what) {
      document.getElementById('messages').textContent += 'zembrola stopped: ' + what + '\n';
      document.title = 'aborted';
    },
    onRuntimeInitialized() {
      ready = true;
      stats.startMs = performance.now();
      controls.ready(Module);
    },
    print: (text) => console.log(text),
    // The program's messages (a missing file, no sound, no more scripted keys) are shown too.
    printErr: (text) => {
      console.warn(text);
      document.getElementById('messages').textContent += text + '\n';
    },
  };
})();
