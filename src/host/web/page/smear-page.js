// The page around the program: the canvas, the bar of controls, the keyboard, and the object
// through which the program's host (browser_page.cpp) reaches all of them.
(function () {
  'use strict';

  const root = document.documentElement;
  const page = document.getElementById('page');
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const message = document.getElementById('message');
  const again = document.getElementById('again');
  const bar = document.getElementById('bar');
  const show = {
    frames: document.getElementById('frames'),
    rate: document.getElementById('rate'),
    speed: document.getElementById('speed'),
    pause: document.getElementById('pause'),
  };
  const context = canvas.getContext('2d', { alpha: false });
  const WIDTH = 640, HEIGHT = 480;

  // A message takes the place of the program, and of its controls.
  function showMessage(text) {
    message.textContent = text;
    message.hidden = false;
    bar.hidden = true;
  }

  function number(n) {
    return Math.round(n).toLocaleString('en-US');
  }

  // The picture as large as a whole multiple of its pixels fits (smaller than one only where
  // the page is smaller than the screen itself).
  function fit() {
    const width = stage.clientWidth, height = stage.clientHeight;
    const fits = Math.min(width / WIDTH, height / HEIGHT);
    const scale = fits >= 1 ? Math.floor(fits) : Math.max(fits, 0.1);
    canvas.style.width = WIDTH * scale + 'px';
    canvas.style.height = HEIGHT * scale + 'px';
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  fit();

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    showMessage('This page runs its program as WebAssembly, which this browser does not have ' +
                '(or has turned off). A current Firefox, Chrome, Safari or Edge runs it.');
    return;
  }

  // Events for the program's host, taken from its polls and waits.
  const KEY = 1, FASTER = 2, SLOWER = 3, UNCAPPED = 4, PAUSE = 5, RUN_AGAIN = 6;
  const events = [];
  let wake = null;
  function queue(event) {
    events.push(event);
    if (wake) {
      const resume = wake;
      wake = null;
      resume();
    }
  }

  // Frames a second, over the last second or so.
  // The counts change some sixty times a second: the bar shows them four times a second, and
  // at once when the program stops drawing.
  const samples = [];
  let framesShownAt = 0, lastCount = 0;
  function frames(count) {
    const now = performance.now();
    lastCount = count;
    samples.push([now, count]);
    while (samples.length > 2 && now - samples[1][0] >= 1000) samples.shift();
    if (now - framesShownAt >= 250) showFrames(now);
  }
  function showFrames(now) {
    framesShownAt = now;
    show.frames.textContent = number(lastCount) + (lastCount === 1 ? ' frame' : ' frames');
    const [then, before] = samples.length > 0 ? samples[0] : [now, lastCount];
    const rate = now > then ? (lastCount - before) * 1000 / (now - then) : 0;
    show.rate.textContent = number(rate) + ' frames/s';
  }
  function stopped() {
    samples.length = 0;
    showFrames(performance.now());
  }

  let screenshots = 0;
  const smearPage = {
    // The pixels in the module's memory, drawn without a copy of their own.
    present(rgba) {
      const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
      context.putImageData(new ImageData(pixels, WIDTH, HEIGHT), 0, 0);
    },
    frames,
    speed(rate, paused) {
      show.speed.textContent = rate > 0 ? number(rate) + ' frames/s' : 'uncapped';
      show.pause.textContent = paused ? 'go on' : 'pause';
      show.pause.setAttribute('aria-pressed', paused ? 'true' : 'false');
      if (paused) stopped();
    },
    state(state) {
      if (state !== 'running') stopped();
      root.dataset.state = state;
      delete root.dataset.status;
      again.hidden = true;
    },
    end(status, canRunAgain) {
      stopped();
      root.dataset.status = String(status);
      root.dataset.state = 'ended';
      again.hidden = !canRunAgain;
      if (canRunAgain) again.focus();
    },
    message: showMessage,
    log(line) {
      console.log(line);
    },
    toggleFullscreen,
    screenshot() {
      canvas.toBlob((blob) => {
        const link = document.createElement('a');
        link.href = URL.createObjectURL(blob);
        link.download = 'smear-' + ++screenshots + '.png';
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 10000);
      }, 'image/png');
    },
    takeEvent() {
      return events.shift();
    },
    nextEvent() {
      if (events.length > 0) return Promise.resolve();
      return new Promise((resolve) => { wake = resolve; });
    },
  };

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (page.requestFullscreen) {
      page.requestFullscreen().catch(() => {});
    }
    canvas.focus();
  }

  // Keys go to the program while the picture has the focus; the system's own combinations
  // (with the Windows or Command key) stay the browser's.
  canvas.addEventListener('keydown', (event) => {
    if (event.metaKey || event.isComposing) return;
    event.preventDefault();
    const flags = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
                  (event.getModifierState('AltGraph') ? 8 : 0) |
                  (event.getModifierState('NumLock') ? 16 : 0) | (event.repeat ? 32 : 0);
    queue({ kind: KEY, code: event.code, key: event.key, flags });
  });
  canvas.addEventListener('click', () => canvas.focus());
  stage.addEventListener('click', (event) => { if (event.target === stage) canvas.focus(); });

  function control(id, action) {
    document.getElementById(id).addEventListener('click', () => {
      action();
      canvas.focus();
    });
  }
  control('faster', () => queue({ kind: FASTER }));
  control('slower', () => queue({ kind: SLOWER }));
  control('uncapped', () => queue({ kind: UNCAPPED }));
  control('pause', () => queue({ kind: PAUSE }));
  control('fullscreen', toggleFullscreen);
  control('screenshot', () => smearPage.screenshot());
  control('again', () => {
    again.hidden = true;
    queue({ kind: RUN_AGAIN });
  });

  // The query string is the command line's --keys and --fps.
  const query = new URLSearchParams(location.search);
  const words = [];
  for (const name of ['keys', 'fps']) {
    if (query.has(name)) words.push('--' + name, query.get(name));
  }

  canvas.focus();
  createSmear({
    arguments: words,
    smearPage,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => {
      showMessage('The program stopped: ' + what);
      root.dataset.status = '3';
      root.dataset.state = 'ended';
    },
  }).catch((error) => {
    showMessage('The program could not start: ' + error);
    root.dataset.status = '3';
    root.dataset.state = 'ended';
  });
})();
