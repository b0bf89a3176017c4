// The page's side of the web backend (src/backends/web): the URL parameters as the program's
// arguments, the canvas, the keyboard and Web Audio. The module calls Module.zbPage; the
// page calls the module's exported zb_web_* functions.
'use strict';
(function () {
  const params = new URLSearchParams(location.search);
  const args = [];
  if (params.has('headless')) args.push('--headless');
  for (const name of ['keys', 'seed', 'clock']) {
    if (params.has(name)) args.push('--' + name, params.get(name));
  }
  if (params.has('trace-frames')) args.push('--trace-frames');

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
  const stats = { firstFrameMs: null, startMs: null, endMs: null, exitCode: null };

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

  // Sharp bilinear: every source pixel becomes a block of whole pixels (nearest neighbour),
  // and only the last, non-integer step to the canvas is interpolated, so every pixel keeps
  // the same shape and edges stay crisp.
  function draw() {
    if (!source.width) return;
    const kx = Math.max(1, Math.floor(canvas.width / source.width));
    const ky = Math.max(1, Math.floor(canvas.height / source.height));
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
    // The browser's own chords (fullscreen, developer tools, the system key) stay its own.
    if (e.metaKey || e.code === 'F11' || e.code === 'F12') return;
    e.preventDefault();
    if (!ready) return;
    putString(Module._zb_web_key_code_buffer(), e.code);
    putString(Module._zb_web_key_text_buffer(), e.key);
    const mods = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
      (e.getModifierState('AltGraph') ? 8 : 0) | (e.getModifierState('NumLock') ? 16 : 0);
    Module._zb_web_key(mods);
  });
  window.addEventListener('pointerdown', startAudio);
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
      const node = context.createScriptProcessor(2048, 0, 2);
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
        for (let i = 0, j = at >> 1; i < left.length; ++i, j += 2) {
          left[i] = heap[j] / 32768;
          right[i] = heap[j + 1] / 32768;
        }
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
    finished(code, trace, screen) {
      document.getElementById('trace').textContent = trace;
      document.getElementById('screen-text').textContent = screen;
      stats.exitCode = code;
      stats.endMs = performance.now();
      document.title = 'exit ' + code;
    },
  };

  // For tests and the curious: how the page is doing.
  window.zembrola = {
    stats,
    audioState: () => (audio ? audio.context.state : 'none'),
    trace: () => (ready ? Module.UTF8ToString(Module._zb_web_trace_text()) : ''),
  };

  window.Module = {
    arguments: args,
    zbPage: page,
    onRuntimeInitialized() {
      ready = true;
      stats.startMs = performance.now();
    },
    print: (text) => console.log(text),
    // The program's messages (a missing file, no sound, no more scripted keys) are shown too.
    printErr: (text) => {
      console.warn(text);
      document.getElementById('messages').textContent += text + '\n';
    },
  };
})();
