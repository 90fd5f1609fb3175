// The page around the program: the canvas, the bar of controls, the keyboard, and the object
// through which the program's host (browser_page.cpp) reaches all of them.
(function () {
  'use strict';

  const root = document.documentElement;
  const page = document.getElementById('page');
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const message = document.getElementById('message');
  const notice = document.getElementById('notice');
  const ended = document.getElementById('ended');
  const endedWords = document.getElementById('ended-words');
  const again = document.getElementById('again');
  const confirmation = document.getElementById('confirm');
  const confirmWords = document.getElementById('confirm-words');
  const confirmYes = document.getElementById('confirm-yes');
  const confirmNo = document.getElementById('confirm-no');
  const typing = document.getElementById('typing');
  const bar = document.getElementById('bar');
  const show = {
    frames: document.getElementById('frames'),
    rate: document.getElementById('rate'),
    speed: document.getElementById('speed'),
    pause: document.getElementById('pause'),
  };
  // What runs the program: of no use once it has ended.
  const runControls = ['slower', 'faster', 'uncapped', 'pause', 'keys', 'help', 'end']
    .map((id) => document.getElementById(id));
  const context = canvas.getContext('2d', { alpha: false });
  const WIDTH = 640, HEIGHT = 480;
  // Room around the picture for the ring that shows it has the keyboard.
  const RING = 4;

  // A message takes the place of the program, and of its controls.
  function showMessage(text) {
    message.textContent = text;
    message.hidden = false;
    bar.hidden = true;
  }

  function number(n) {
    return Math.round(n).toLocaleString('en-US');
  }
  // A speed as it was given: 1.5 stays 1.5.
  function speedText(rate) {
    return rate > 0 ? rate.toLocaleString('en-US', { maximumFractionDigits: 3 }) + ' frames/s'
      : 'uncapped';
  }

  // The picture crisp: its size in the screen's own pixels a whole multiple of 640 x 480, the
  // largest that fits, at whole device pixels from the corner; smaller than the screen itself
  // only where the page is, then as large as fits. Followed through resizing, zoom (which
  // changes devicePixelRatio) and a move to a screen of another density. A transform places
  // and scales it: lengths in layout are rounded (to 1/64 of a CSS pixel in Chromium), and a
  // picture a fraction of a device pixel too small or off loses a row or column of pixels.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const roomWidth = stage.clientWidth * ratio, roomHeight = stage.clientHeight * ratio;
    const width = Math.floor(roomWidth - 2 * RING * ratio + 0.001);
    const height = Math.floor(roomHeight - 2 * RING * ratio + 0.001);
    const multiple = Math.floor(Math.min(width / WIDTH, height / HEIGHT));
    const scale = multiple >= 1 ? multiple
      : Math.max(Math.min(width / WIDTH, height / HEIGHT), 0.05);
    const left = Math.max(Math.floor((roomWidth - WIDTH * scale) / 2), 0);
    const top = Math.max(Math.floor((roomHeight - HEIGHT * scale) / 2), 0);
    canvas.style.transform =
      `translate(${left / ratio}px, ${top / ratio}px) scale(${scale / ratio})`;
  }
  function followDensity() {
    const query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => {
      fit();
      followDensity();
    }, { once: true });
  }
  new ResizeObserver(fit).observe(stage);
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  followDensity();
  fit();

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    showMessage('This page runs its program as WebAssembly, which this browser does not have ' +
                '(or has turned off). A current Firefox, Chrome, Safari or Edge runs it.');
    return;
  }

  // Events for the program's host, taken from its polls and waits.
  const KEY = 1, FASTER = 2, SLOWER = 3, UNCAPPED = 4, PAUSE = 5, RUN_AGAIN = 6;
  const CONFIRM_SPEED = 7, KEEP_SPEED = 8;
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
  // The counts change some sixty times a second: the bar and the root element's data-frames
  // show them four times a second, and at once when the program stops drawing.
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
    root.dataset.frames = String(lastCount);
    const [then, before] = samples.length > 0 ? samples[0] : [now, lastCount];
    const rate = now > then ? (lastCount - before) * 1000 / (now - then) : 0;
    show.rate.textContent = number(rate) + ' frames/s';
  }
  function stopped() {
    samples.length = 0;
    showFrames(performance.now());
  }

  // The focus, when what has it goes away: back to where it was, or to the picture.
  function refocus(element) {
    const target = element && !element.disabled && element.offsetParent !== null ? element
      : canvas;
    target.focus();
  }

  // A speed that makes the picture flash waits for the user's word.
  let speedNow = 1000, paused = false, focusBeforeQuestion = null;
  function askToConfirm(rate) {
    if (rate < 0) {
      if (!confirmation.hidden) {
        confirmation.hidden = true;
        delete confirmation.dataset.confirm;
        if (confirmation.contains(document.activeElement)) refocus(focusBeforeQuestion);
      }
      return;
    }
    const asked = rate > 0 ? `At ${speedText(rate).replace('frames/s', 'frames a second')}`
      : 'With no cap on the speed';
    confirmWords.textContent = `${asked}, parts of the picture flash more than 3 times a ` +
      'second. Flashing like this can cause seizures in people with photosensitive epilepsy. ' +
      `Until you choose, the speed stays at ${speedText(speedNow)}.`;
    confirmYes.textContent = rate > 0 ? `go to ${speedText(rate)}` : 'go uncapped';
    confirmNo.textContent = `keep ${speedText(speedNow)}`;
    confirmation.dataset.confirm = String(rate);
    if (confirmation.hidden) {
      focusBeforeQuestion = document.activeElement;
      confirmation.hidden = false;
    }
    // The safe answer has the focus: a key pressed without looking keeps the speed.
    confirmNo.focus();
  }
  function answer(kind) {
    const back = focusBeforeQuestion;
    confirmation.hidden = true;
    delete confirmation.dataset.confirm;
    queue({ kind });
    refocus(back);
  }
  confirmYes.addEventListener('click', () => answer(CONFIRM_SPEED));
  confirmNo.addEventListener('click', () => answer(KEEP_SPEED));
  confirmation.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      answer(KEEP_SPEED);
    }
  });

  let screenshots = 0;
  const lessMotion = window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  let startsPaused = false;
  const smearPage = {
    // The pixels in the module's memory, of which only the box changed since the last time,
    // drawn without a copy of their own.
    present(rgba, left, top, width, height) {
      const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
      context.putImageData(new ImageData(pixels, WIDTH, HEIGHT), 0, 0, left, top, width, height);
    },
    frames,
    speed(rate, isPaused) {
      speedNow = rate;
      paused = isPaused;
      show.speed.textContent = speedText(rate);
      show.pause.textContent = paused ? 'go on' : 'pause';
      show.pause.setAttribute('aria-pressed', paused ? 'true' : 'false');
      root.dataset.paused = paused ? 'true' : 'false';
      if (paused && startsPaused) {
        startsPaused = false;
        notice.hidden = false;
        document.getElementById('start').focus();
      }
      if (paused) {
        stopped();
      } else if (!notice.hidden) {
        const hadFocus = notice.contains(document.activeElement);
        notice.hidden = true;
        if (hadFocus) canvas.focus();
      }
    },
    confirm: askToConfirm,
    state(state) {
      if (state !== 'running') stopped();
      if (root.dataset.state === 'ended' || root.dataset.state === undefined) {
        // A run begins.
        ended.hidden = true;
        for (const control of runControls) control.disabled = false;
      }
      root.dataset.state = state;
      delete root.dataset.status;
    },
    end(status, words, canRunAgain) {
      stopped();
      root.dataset.status = String(status);
      root.dataset.state = 'ended';
      notice.hidden = true;
      const focus = document.activeElement;
      for (const control of runControls) control.disabled = true;
      if (!canRunAgain) return;
      endedWords.textContent = words;
      ended.hidden = false;
      // The picture and the run's controls no longer take keys.
      if (focus === canvas || focus === typing || focus === document.body || focus === null ||
          (focus && focus.disabled)) {
        again.focus();
      }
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
    // The program then opens paused, and the first pause shows why.
    prefersLessMotion() {
      startsPaused = lessMotion;
      return lessMotion;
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
  }

  // Keys go to the program while the picture (or the on-screen keyboard's input) has the
  // focus; Tab and Shift-Tab move the focus as everywhere, and the system's own combinations
  // (with the Windows or Command key) stay the browser's.
  function keyDown(event) {
    if (event.metaKey || event.isComposing || event.key === 'Tab') return;
    // An on-screen keyboard's key: its input event says what it typed.
    if (event.key === 'Unidentified' || event.key === 'Process') return;
    event.preventDefault();
    const flags = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
                  (event.getModifierState('AltGraph') ? 8 : 0) |
                  (event.getModifierState('NumLock') ? 16 : 0) | (event.repeat ? 32 : 0);
    queue({ kind: KEY, code: event.code, key: event.key, flags });
  }
  canvas.addEventListener('keydown', keyDown);
  canvas.addEventListener('click', () => canvas.focus());
  stage.addEventListener('click', (event) => { if (event.target === stage) canvas.focus(); });

  // A key for the program from a button: a pause ends first, so that the key is the program's.
  function typeKey(code, key) {
    if (paused) queue({ kind: PAUSE });
    queue({ kind: KEY, code, key, flags: 0 });
  }

  // The on-screen keyboard types into a hidden input, which keeps one space so that Backspace
  // has something to delete; what it typed goes to the program as characters.
  const KEPT = ' ';
  typing.value = KEPT;
  typing.addEventListener('keydown', keyDown);
  function typed() {
    const text = typing.value;
    if (text.length < KEPT.length) {
      typeKey('Backspace', 'Backspace');
    } else {
      for (const character of text.slice(KEPT.length)) typeKey('', character);
    }
    typing.value = KEPT;
  }
  typing.addEventListener('input', (event) => { if (!event.isComposing) typed(); });
  typing.addEventListener('compositionend', typed);

  function control(id, action) {
    document.getElementById(id).addEventListener('click', action);
  }
  control('faster', () => queue({ kind: FASTER }));
  control('slower', () => queue({ kind: SLOWER }));
  control('uncapped', () => queue({ kind: UNCAPPED }));
  control('pause', () => queue({ kind: PAUSE }));
  control('start', () => queue({ kind: PAUSE }));
  control('fullscreen', toggleFullscreen);
  control('screenshot', () => smearPage.screenshot());
  control('keys', () => {
    typing.focus();
    typing.setSelectionRange(KEPT.length, KEPT.length);
  });
  control('help', () => typeKey('', '?'));
  control('end', () => typeKey('Escape', 'Escape'));
  control('again', () => {
    ended.hidden = true;
    canvas.focus();
    queue({ kind: RUN_AGAIN });
  });

  // The query string is the command line's --keys and --fps.
  const query = new URLSearchParams(location.search);
  const words = [];
  for (const name of ['keys', 'fps']) {
    if (query.has(name)) words.push('--' + name, query.get(name));
  }

  root.dataset.frames = '0';
  root.dataset.paused = 'false';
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
