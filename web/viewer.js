// The object movie viewer. Its state (view state, row, column, zoom and what
// moves them) changes only through the inputs below, each a function from one
// state to the next; show() then draws whatever the state says.
(function () {
  "use strict";
  var cfg = JSON.parse(document.getElementById("ovix-settings").textContent);
  var root = document.getElementById("ovix");
  var stage = root.querySelector(".stage");
  var canvas = stage.querySelector("canvas");
  var ctx = canvas.getContext("2d");
  var where = root.querySelector(".where");
  var bar = root.querySelector("progress");
  var playButton = root.querySelector(".play");
  var fullButton = root.querySelector(".full");
  var C = cfg.columns, R = cfg.rows, zoom = cfg.zoom;
  var calm = window.matchMedia && matchMedia("(prefers-reduced-motion: reduce)").matches;

  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }
  function next(s, changes) { return Object.assign({}, s, changes); }
  function axis(i, n, wrap) { return wrap ? ((i % n) + n) % n : clamp(i, 0, n - 1); }

  var start = {
    row: cfg.start.row, column: cfg.start.column,
    fov: zoom ? zoom.start : 1,  // field of view: smaller is closer
    x: 0, y: 0,                  // offset of a zoomed picture, in CSS pixels
    dc: 0, dr: 0,                // the part of a step that a drag has moved
    playing: cfg.autoplay && !calm, dir: cfg.viewsPerSecond < 0 ? -1 : 1, due: 0,
    vx: 0, vy: 0,                // inertia after a release, CSS pixels per ms
    held: false, w: 1, h: 1      // a pointer is down; the size of the box
  };

  // ---- Inputs ----

  // Moves by columns and rows; the fractions wait for the next move.
  function turn(s, dc, dr) {
    var fc = s.dc + dc, fr = s.dr + dr, ic = Math.trunc(fc), ir = Math.trunc(fr);
    var c = s.column + ic, r = s.row + ir;
    var column = axis(c, C, cfg.wrapPan), row = axis(r, R, cfg.wrapTilt);
    return next(s, {
      column: column, row: row,
      dc: cfg.wrapPan || column === c ? fc - ic : 0,
      dr: cfg.wrapTilt || row === r ? fr - ir : 0
    });
  }

  // Input directions (right, down) as the movie's control settings reverse
  // and swap them into (columns, rows).
  function grid(h, v) {
    if (cfg.reverseH) h = -h;
    if (cfg.reverseV) v = -v;
    return cfg.swap ? [v, h] : [h, v];
  }

  function stop(s) { return s.playing || s.vx || s.vy ? next(s, {playing: false, vx: 0, vy: 0}) : s; }
  function toggle(s) { return next(s, {playing: !s.playing, due: 0, vx: 0, vy: 0}); }
  function scale(s) { return zoom ? zoom.max / s.fov : 1; }
  function zoomed(s) { return scale(s) > 1; }

  // The picture fitted into the box, before zooming.
  function fit(s) {
    var k = Math.min(s.w / cfg.width, s.h / cfg.height);
    return {w: cfg.width * k, h: cfg.height * k};
  }

  // Moves a zoomed picture, keeping it over the whole box.
  function pan(s, x, y) {
    var f = fit(s), k = scale(s);
    var mx = Math.max(0, (f.w * k - s.w) / 2), my = Math.max(0, (f.h * k - s.h) / 2);
    return next(s, {x: clamp(x, -mx, mx), y: clamp(y, -my, my)});
  }

  function zoomTo(s, fov) {
    if (!zoom) return s;
    fov = clamp(fov, zoom.min, zoom.max);
    return pan(next(s, {fov: fov}), s.x * s.fov / fov, s.y * s.fov / fov);
  }

  var arrows = {ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1]};

  // A key press; null when the key is not the viewer's.
  function key(s, k) {
    if (k === " ") return toggle(s);
    if (arrows[k]) {
      var g = grid(arrows[k][0], arrows[k][1]);
      return turn(next(stop(s), {dc: 0, dr: 0}), g[0], g[1]);
    }
    if (k === "Home") return next(start, {playing: false, w: s.w, h: s.h});
    if (zoom && (k === "+" || k === "=")) return zoomTo(stop(s), s.fov / 1.25);
    if (zoom && (k === "-" || k === "_")) return zoomTo(stop(s), s.fov * 1.25);
    return null;
  }

  // A pointer moved by dx, dy CSS pixels: a zoomed picture moves, otherwise the
  // object turns, mouseMotionScale degrees for a drag across the whole box.
  function drag(s, dx, dy) {
    if (zoomed(s)) return pan(s, s.x + dx, s.y + dy);
    var g = grid(dx / s.w * cfg.dragDegrees, dy / s.h * cfg.dragDegrees);
    return turn(s, g[0] / cfg.panStep, g[1] / cfg.tiltStep);
  }

  function press(s) { return next(stop(s), {held: true}); }
  function release(s, vx, vy) { return next(s, {held: false, vx: vx, vy: vy}); }
  function wheel(s, dy) { return zoomTo(stop(s), s.fov * Math.exp(dy * 0.002)); }
  function pinch(s, ratio) { return zoomTo(s, s.fov / ratio); }
  function resize(s, w, h) { return pan(next(s, {w: Math.max(w, 1), h: Math.max(h, 1)}), s.x, s.y); }

  // One view further along the row, as auto-rotation plays the views.
  function advance(s) {
    var dir = s.dir, c = s.column + dir;
    if (c < 0 || c >= C) {
      if (cfg.palindrome && C > 1) dir = -dir, c = s.column + dir;
      else c = axis(c, C, true);
    }
    return next(s, {column: c, dir: dir});
  }

  // Time passed: auto-rotation plays on and inertia fades.
  function tick(s, dt) {
    if (s.playing) {
      var due = s.due + dt * Math.abs(cfg.viewsPerSecond) / 1000;
      for (; due >= 1; due--) s = advance(s);
      s = next(s, {due: due});
    }
    if (s.vx || s.vy) {
      var fade = Math.exp(-dt / 200);
      s = drag(s, s.vx * dt, s.vy * dt);
      var vx = s.vx * fade, vy = s.vy * fade, still = Math.abs(vx) + Math.abs(vy) < 0.02;
      s = next(s, {vx: still ? 0 : vx, vy: still ? 0 : vy});
    }
    return s;
  }

  // ---- Frames: the start view first, then the others nearest first ----

  // done counts the frames asked for that came or failed, loaded those that came.
  var pictures = {}, queue = [], busy = 0, done = 0, loaded = 0, total = 0;

  function frameOf(s) {
    var state = s.held ? cfg.mouseDownState : cfg.defaultState;
    return cfg.frames[(state * R + s.row) * C + s.column];
  }

  function distance(i) {
    var state = Math.floor(i / (R * C)), r = Math.floor(i / C) % R, c = i % C;
    var dc = Math.abs(c - start.column), dr = Math.abs(r - start.row);
    if (cfg.wrapPan) dc = Math.min(dc, C - dc);
    if (cfg.wrapTilt) dr = Math.min(dr, R - dr);
    return (state === cfg.defaultState ? 0 : 1e9) + dc * dc + dr * dr;
  }

  function request(name) {
    var img = new Image();
    pictures[name] = img;
    busy++;
    img.onload = img.onerror = function (e) {
      busy--;
      done++;
      img.ready = e.type === "load";
      img.failed = !img.ready;
      if (img.ready) loaded++;
      bar.value = done;
      bar.hidden = done === total;
      root.dataset.loaded = loaded;
      if (name === frameOf(s)) show();
      pump();
    };
    img.src = name;
  }

  function pump() {
    while (busy < 6 && queue.length) {
      var name = queue.shift();
      if (!pictures[name]) request(name);
    }
  }

  (function order() {
    var seen = {};
    cfg.frames.map(function (name, i) { return {name: name, d: distance(i), i: i}; })
      .sort(function (a, b) { return a.d - b.d || a.i - b.i; })
      .forEach(function (f) {
        if (!seen[f.name]) seen[f.name] = queue.push(f.name);
      });
    total = queue.length;
    bar.max = total;
    bar.value = 0;
  })();

  // ---- Drawing: only shows the state ----

  var s = start, said = "", raf = 0, last = 0;

  function show() {
    var name = frameOf(s), img = pictures[name];
    if (!img) {
      queue.unshift(name);
      pump();
    } else if (img.ready || img.failed) {
      // A frame that could not be loaded leaves the box empty, not showing the last view.
      var dpr = window.devicePixelRatio || 1;
      var bw = Math.round(s.w * dpr), bh = Math.round(s.h * dpr);
      if (canvas.width !== bw || canvas.height !== bh) canvas.width = bw, canvas.height = bh;
      var f = fit(s), k = scale(s) * dpr, w = f.w * k, h = f.h * k;
      ctx.imageSmoothingQuality = "high";
      ctx.clearRect(0, 0, bw, bh);
      if (img.ready) ctx.drawImage(img, (bw - w) / 2 + s.x * dpr, (bh - h) / 2 + s.y * dpr, w, h);
    }
    var text = "column " + (s.column + 1) + " of " + C + ", row " + (s.row + 1) + " of " + R;
    if (img && img.failed) text += ": its frame could not be loaded";
    if (text !== said) where.textContent = said = text;
    where.setAttribute("aria-live", s.playing ? "off" : "polite");
    playButton.textContent = s.playing ? "Pause" : "Play";
    playButton.setAttribute("aria-pressed", s.playing);
    stage.classList.toggle("held", s.held);
    // One row: a vertical swipe scrolls the page, unless it moves a zoomed picture.
    stage.style.touchAction = R === 1 && !zoomed(s) ? "pan-y" : "none";
  }

  function moving() { return s.playing || s.vx || s.vy; }

  function frame(t) {
    raf = 0;
    s = tick(s, last ? Math.min(t - last, 100) : 16);
    last = t;
    show();
    if (moving()) raf = requestAnimationFrame(frame);
    else last = 0;
  }

  function apply(changed) {
    if (!changed) return false;
    s = changed;
    show();
    if (moving() && !raf) raf = requestAnimationFrame(frame);
    return true;
  }

  // ---- Events: each calls one input ----

  root.addEventListener("keydown", function (e) {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    if (e.target !== root && (e.key === " " || e.key === "Enter")) return;  // a button's own keys
    if (apply(key(s, e.key))) e.preventDefault();
  });

  var pointers = new Map(), spread = 0, moved = 0, vx = 0, vy = 0;
  function gap() {
    var p = Array.from(pointers.values());
    return Math.hypot(p[0].x - p[1].x, p[0].y - p[1].y);
  }
  stage.addEventListener("pointerdown", function (e) {
    if (e.button > 0) return;
    stage.setPointerCapture(e.pointerId);
    pointers.set(e.pointerId, {x: e.clientX, y: e.clientY});
    if (pointers.size === 2) spread = gap();
    root.focus({preventScroll: true});
    vx = vy = 0;
    moved = e.timeStamp;
    apply(press(s));
    e.preventDefault();
  });
  stage.addEventListener("pointermove", function (e) {
    var p = pointers.get(e.pointerId);
    if (!p) return;
    var dx = e.clientX - p.x, dy = e.clientY - p.y;
    p.x = e.clientX;
    p.y = e.clientY;
    if (pointers.size > 1) {
      var d = gap();
      if (spread && d) apply(pinch(s, d / spread));
      spread = d;
      return;
    }
    var dt = Math.max(e.timeStamp - moved, 1);
    moved = e.timeStamp;
    vx = 0.7 * dx / dt + 0.3 * vx;
    vy = 0.7 * dy / dt + 0.3 * vy;
    apply(drag(s, dx, dy));
  });
  function lift(e) {
    if (!pointers.delete(e.pointerId)) return;
    spread = 0;
    if (pointers.size) return;
    var fling = e.type === "pointerup" && e.timeStamp - moved < 80;
    apply(release(s, fling ? vx / 2 : 0, fling ? vy / 2 : 0));
  }
  stage.addEventListener("pointerup", lift);
  stage.addEventListener("pointercancel", lift);
  stage.addEventListener("wheel", function (e) {
    if (!zoom) return;  // the page scrolls
    e.preventDefault();
    apply(wheel(s, e.deltaY * (e.deltaMode ? 40 : 1)));
  }, {passive: false});

  playButton.hidden = C < 2;
  playButton.addEventListener("click", function () { apply(toggle(s)); });
  fullButton.hidden = !document.fullscreenEnabled;
  fullButton.addEventListener("click", function () {
    if (document.fullscreenElement) document.exitFullscreen();
    else root.requestFullscreen().catch(function () { fullButton.textContent = "Full screen refused"; });
  });
  document.addEventListener("fullscreenchange", function () {
    fullButton.textContent = document.fullscreenElement ? "Exit full screen" : "Full screen";
  });

  function fitBox() { apply(resize(s, stage.clientWidth, stage.clientHeight)); }
  root.style.maxWidth = cfg.width + "px";
  stage.style.aspectRatio = cfg.width + " / " + cfg.height;
  new ResizeObserver(fitBox).observe(stage);
  window.addEventListener("resize", fitBox);  // also a change of device pixel ratio
  fitBox();
  pump();
})();
