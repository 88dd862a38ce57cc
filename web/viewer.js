// ovix-viewer.js: the <ovix-viewer src="SITE/"> element, and the site this
// script came with. A classic script: the element is defined once per page,
// by whichever site's script comes first, and every site's script registers
// its own site with it. Each element loads its site's settings as a script,
// so that it works from a file as from any server.
(function () {
  "use strict";
  var here = new URL("./", document.currentScript.src).href;
  var Viewer = customElements.get("ovix-viewer");
  if (!Viewer) {
    Viewer = defineViewer();
    customElements.define("ovix-viewer", Viewer);
  }
  Viewer.site(here, {{settingsPath}});

  function defineViewer() {
    var style = {{style}};
    var markup =
      '<div class="box"><div class="stage">' +
      '<slot><img class="poster" alt=""></slot><canvas></canvas>' +
      '<span class="progress" hidden></span><span class="hint" hidden></span></div>' +
      '<div class="bar"><button type="button" class="play" aria-pressed="false" hidden>Play</button>' +
      '<span class="where" aria-live="polite"></span>' +
      '<button type="button" class="full" hidden>Full screen</button></div></div>';

    // Adds an element's script to the page once per URL.
    function addScript(url, failed) {
      if (addScript.added[url]) return;
      addScript.added[url] = true;
      var tag = document.createElement("script");
      tag.src = url;
      tag.onerror = failed;
      document.head.appendChild(tag);
    }
    addScript.added = {};

    class OvixViewer extends HTMLElement {
      constructor() {
        super();
        var root = this.attachShadow({mode: "open"});
        root.innerHTML = "<style>" + style + "</style>" + markup;
        this._parts = {};
        for (var name of ["box", "stage", "poster", "canvas", "progress", "hint", "bar", "play", "where", "full"])
          this._parts[name] = root.querySelector("." + name + ", " + name);
        this._viewer = null;
        this._started = false;
      }

      // The registry of sites: the settings script of each, and what waits for it.
      static site(url, settingsPath) {
        var site = OvixViewer._site(url);
        site.settingsPath = settingsPath;
        if (site.waiting.length) addScript(url + settingsPath, function () { OvixViewer._failed(url); });
      }

      // Called by a site's settings script.
      static receive(script, settings) {
        var site = OvixViewer._site(new URL("../", script.src).href);
        site.settings = settings;
        site.waiting.splice(0).forEach(function (f) { f(settings); });
      }

      static _site(url) {
        return OvixViewer.sites[url] || (OvixViewer.sites[url] = {waiting: [], settings: null, settingsPath: null});
      }

      static _failed(url) {
        OvixViewer._site(url).waiting.splice(0).forEach(function (f) { f(null); });
      }

      // Asks for the settings of the site at `url`, loading its viewer
      // script first when the site is not known yet.
      static _settings(url, then) {
        var site = OvixViewer._site(url);
        if (site.settings) return then(site.settings);
        site.waiting.push(then);
        if (site.settingsPath) addScript(url + site.settingsPath, function () { OvixViewer._failed(url); });
        else addScript(url + "ovix-viewer.js", function () { OvixViewer._failed(url); });
      }

      get _site() {
        var src = this.getAttribute("src") || "./";
        var url = new URL(src, document.baseURI).href;
        return url.endsWith("/") ? url : url + "/";
      }

      connectedCallback() {
        if (!this.hasAttribute("tabindex")) this.tabIndex = 0;
        if (!this.hasAttribute("role")) this.setAttribute("role", "application");
        var p = this._parts, self = this, site = this._site;
        if (!p.poster.getAttribute("src")) p.poster.src = site + "poster.jpg";
        var own = this.querySelector("img");
        var w = own && own.getAttribute("width"), h = own && own.getAttribute("height");
        if (w && h) p.box.style.setProperty("--ovix-aspect", w / h);
        if (this._started) return;
        // Only the poster until the viewer comes near the window.
        this._near = new IntersectionObserver(function (seen) {
          if (!seen.some(function (e) { return e.isIntersecting; }) || self._started) return;
          self._started = true;
          self._near.disconnect();
          OvixViewer._settings(site, function (cfg) { self._begin(cfg, site); });
        }, {rootMargin: "100% 0px"});
        this._near.observe(this);
      }

      disconnectedCallback() {
        if (this._viewer) this._viewer.pause(true);
      }

      _begin(cfg, site) {
        var p = this._parts;
        if (!cfg || cfg.format !== 1) {
          p.where.textContent = cfg ? "This viewer cannot read settings of format " + cfg.format
                                    : "The viewer's settings could not be loaded";
          return;
        }
        if (!this.hasAttribute("aria-label")) this.setAttribute("aria-label", cfg.title || "object");
        this._viewer = createViewer(this, p, cfg, site);
      }

      get columns() { return this._viewer ? this._viewer.cfg.columns : 0; }
      get rows() { return this._viewer ? this._viewer.cfg.rows : 0; }
      get column() { return this._viewer ? this._viewer.shown().column : 0; }
      set column(c) { if (this._viewer) this._viewer.ask(Number(c), null); }
      get row() { return this._viewer ? this._viewer.shown().row : 0; }
      set row(r) { if (this._viewer) this._viewer.ask(null, Number(r)); }
      get playing() { return !!this._viewer && this._viewer.playing(); }
      play() { if (this._viewer) this._viewer.setPlaying(true); }
      pause() { if (this._viewer) this._viewer.setPlaying(false); }
    }
    OvixViewer.sites = {};
    return OvixViewer;
  }

  // The viewer of one element. Its state (view state, row, column, zoom and
  // what moves them) changes only through the inputs below, each a function
  // from one state to the next; show() then draws whatever the state says.
  // The state's row and column are the view asked for; the view shown is the
  // nearest one whose frame is in, and that is the one the element reports.
  function createViewer(host, parts, cfg, base) {
    var box = parts.box, stage = parts.stage, canvas = parts.canvas, ctx = canvas.getContext("2d");
    var where = parts.where, progress = parts.progress, hint = parts.hint;
    var playButton = parts.play, fullButton = parts.full;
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
      held: false, w: 1, h: 1,     // a pointer is down; the size of the box
      tilted: false, touched: false  // the rows were moved; any input came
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
        dr: cfg.wrapTilt || row === r ? fr - ir : 0,
        tilted: s.tilted || Math.abs(fr) >= 0.25 || r !== s.row
      });
    }

    // Input directions (right, down) as the movie's control settings reverse
    // and swap them into (columns, rows).
    function grid(h, v) {
      if (cfg.reverseH) h = -h;
      if (cfg.reverseV) v = -v;
      return cfg.swap ? [v, h] : [h, v];
    }

    function stop(s) {
      s = next(s, {touched: true});
      return s.playing || s.vx || s.vy ? next(s, {playing: false, vx: 0, vy: 0}) : s;
    }
    function toggle(s) { return next(s, {playing: !s.playing, due: 0, vx: 0, vy: 0, touched: true}); }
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
      if (k === "Home") return next(start, {playing: false, w: s.w, h: s.h, tilted: s.tilted, touched: true});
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

    // A press starts a drag afresh: what an earlier one left over is dropped.
    function press(s) { return next(stop(s), {held: true, dc: 0, dr: 0}); }
    function release(s, vx, vy) { return next(s, {held: false, vx: vx, vy: vy}); }
    function wheel(s, dy) { return zoomTo(stop(s), s.fov * Math.exp(dy * 0.002)); }
    function pinch(s, ratio) { return zoomTo(s, s.fov / ratio); }
    function resize(s, w, h) { return pan(next(s, {w: Math.max(w, 1), h: Math.max(h, 1)}), s.x, s.y); }
    function goTo(s, column, row) {
      return next(stop(s), {column: axis(column, C, cfg.wrapPan), row: axis(row, R, cfg.wrapTilt), dc: 0, dr: 0,
                            tilted: s.tilted || row !== s.row});
    }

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

    // ---- Frames: a few requests at a time, in the order they will be needed ----

    // The size in use: the smallest whose width covers the box at the screen's
    // density (at most 2); it only ever grows.
    var size = -1;
    var pictures = {}, queued = {}, queue = [], busy = 0, inFlight = 4;
    var batch = {total: 0, done: 0};
    var startView = (cfg.defaultState * R + start.row) * C + start.column;

    function url(view, k) { return base + cfg.sizes[k].path + cfg.frames[view]; }
    function viewOf(state, row, column) { return (state * R + row) * C + column; }

    // How far column c lies from `from`, and the pass (0: every 8th view,
    // 1: every 4th, 2: every 2nd, 3: the rest) that loads it.
    function columnDistance(c, from) {
      var d = Math.abs(c - from);
      return cfg.wrapPan ? Math.min(d, C - d) : d;
    }
    function pass(c, from) {
      var d = cfg.wrapPan ? ((c - from) % C + C) % C : Math.abs(c - from);
      return d % 8 === 0 ? 0 : d % 4 === 0 ? 1 : d % 2 === 0 ? 2 : 3;
    }
    function rowDistance(r, from) {
      var d = Math.abs(r - from);
      return cfg.wrapTilt ? Math.min(d, R - d) : d;
    }

    // The views of `rows` in the default view state, each row coarse to fine
    // from `column`, the rows nearest `row` first, and of those the ones
    // toward `toward` first.
    function rowOrder(rows, row, column, toward) {
      var views = [];
      rows.forEach(function (r) {
        for (var c = 0; c < C; c++) {
          views.push({v: viewOf(cfg.defaultState, r, c), r: rowDistance(r, row), p: pass(c, column),
                      d: columnDistance(c, column), t: rowDistance(r, toward)});
        }
      });
      views.sort(function (a, b) { return a.r - b.r || a.p - b.p || a.d - b.d || a.t - b.t || a.v - b.v; });
      return views.map(function (x) { return x.v; });
    }

    var rowsWanted = false, heldWanted = false;

    // Starts a batch of loading, counted in the progress words.
    function load(views) {
      var total = 0;
      views.forEach(function (v) {
        var u = url(v, size);
        if (!pictures[u] && !queued[u]) queued[u] = true, total++, queue.push(v);
      });
      if (!total) return;
      if (batch.done >= batch.total) batch = {total: 0, done: 0};
      batch.total += total;
      say();
    }

    function fill() {
      queue = [];
      queued = {};
      batch = {total: 0, done: 0};
      load([viewOf(s.held ? cfg.mouseDownState : cfg.defaultState, s.row, s.column), startView]);
      load(rowOrder([start.row], start.row, start.column, start.row));
      if (rowsWanted) wantRows();
      pump();
    }

    function wantRows() {
      rowsWanted = true;
      var shownNow = shown(), others = [];
      for (var r = 0; r < R; r++) if (r !== start.row) others.push(r);
      load([viewOf(cfg.defaultState, s.row, s.column)].concat(rowOrder(others, shownNow.row, shownNow.column, s.row)));
    }

    function wantHeld() {
      heldWanted = true;
      var views = [];
      for (var r = 0; r < R; r++) for (var c = 0; c < C; c++) views.push(viewOf(cfg.mouseDownState, r, c));
      load(views);
    }

    function request(u) {
      var img = new Image();
      pictures[u] = img;
      busy++;
      img.onload = img.onerror = function (e) {
        busy--;
        img.ready = e.type === "load";
        img.failed = !img.ready;
        if (img.ready) stage.dataset.loaded = Number(stage.dataset.loaded || 0) + 1;
        if (batch.done < batch.total) batch.done++;
        say();
        show();
        pump();
      };
      img.src = u;
    }

    function pump() {
      if (size < 0) return;
      // The start view comes alone, before anything else competes with it.
      var first = pictures[url(startView, size)];
      var limit = first && (first.ready || first.failed) ? inFlight : 1;
      while (busy < limit && queue.length) {
        var u = url(queue.shift(), size);
        if (!pictures[u]) request(u);
        if (!first) break;
      }
    }

    // The progress in words, counting the views of what is loading now.
    function say() {
      var loading = batch.done < batch.total;
      progress.hidden = !loading;
      if (loading) progress.textContent = "Loading " + batch.done + " of " + batch.total + " views";
    }

    // The picture of view v to draw: the frame at the size in use, else the
    // largest other size that is in; a frame that failed is drawn empty.
    function picture(v) {
      var own = size >= 0 ? pictures[url(v, size)] : null;
      if (own && own.ready) return own;
      for (var k = 0; k < cfg.sizes.length; k++) {
        var other = pictures[url(v, k)];
        if (other && other.ready) return other;
      }
      return own && own.failed ? own : null;
    }

    // The view shown for state s: the one asked for when it is in, else the
    // nearest that is; before any is in, the start view of the poster.
    var last = {state: cfg.defaultState, row: start.row, column: start.column, img: null};
    function nearest(s) {
      var states = s.held && cfg.mouseDownState !== cfg.defaultState ? [cfg.mouseDownState, cfg.defaultState]
                                                                       : [cfg.defaultState];
      for (var i = 0; i < states.length; i++) {
        var asked = viewOf(states[i], s.row, s.column), img = picture(asked);
        if (img) return {state: states[i], row: s.row, column: s.column, img: img};
        var best = null, bestD = Infinity;
        for (var r = 0; r < R; r++) {
          for (var c = 0; c < C; c++) {
            var found = picture(viewOf(states[i], r, c));
            if (!found) continue;
            var dc = columnDistance(c, s.column), dr = rowDistance(r, s.row);
            var d = dr * dr * C * C + dc * dc;
            if (d < bestD) bestD = d, best = {state: states[i], row: r, column: c, img: found};
          }
        }
        if (best) return best;
      }
      return null;
    }
    function shown() { return last; }

    // ---- Drawing: only shows the state ----

    var s = start, said = "", raf = 0, lastTime = 0, onScreen = true;

    function show() {
      var asked = viewOf(s.held ? cfg.mouseDownState : cfg.defaultState, s.row, s.column);
      if (size >= 0) {
        var u = url(asked, size);
        if (!pictures[u] && queue[0] !== asked) {
          queue.unshift(asked);
          pump();
        }
      }
      var view = nearest(s);
      if (view) {
        var changed = view.row !== last.row || view.column !== last.column;
        last = view;
        if (changed) host.dispatchEvent(new CustomEvent("viewchange", {bubbles: true,
          detail: {column: view.column, row: view.row}}));
        draw(view.img);
      }
      var text = "column " + (last.column + 1) + " of " + C + ", row " + (last.row + 1) + " of " + R;
      if (last.img && last.img.failed) text += ": its frame could not be loaded";
      if (text !== said) where.textContent = said = text;
      where.setAttribute("aria-live", s.playing ? "off" : "polite");
      playButton.textContent = s.playing ? "Pause" : "Play";
      playButton.setAttribute("aria-pressed", s.playing);
      stage.classList.toggle("held", s.held);
      // Turning on by itself after a flick, until the turn has faded out.
      stage.classList.toggle("coasting", !!(s.vx || s.vy));
      hint.hidden = s.touched || s.playing;
      // A vertical swipe scrolls the page, unless in full screen or zoomed in.
      stage.style.touchAction = document.fullscreenElement === host || zoomed(s) ? "none" : "pan-y";
    }

    function draw(img) {
      var bw = canvas.width, bh = canvas.height, dpr = bw / s.w;
      var f = fit(s), k = scale(s) * dpr, w = f.w * k, h = f.h * k;
      ctx.imageSmoothingQuality = "high";
      ctx.clearRect(0, 0, bw, bh);
      // A frame that could not be loaded leaves the box empty, not showing the last view.
      if (img.ready) ctx.drawImage(img, (bw - w) / 2 + s.x * dpr, (bh - h) / 2 + s.y * dpr, w, h);
      stage.classList.add("drawn");
    }

    function moving() { return s.playing || s.vx || s.vy; }
    function awake() { return onScreen && !document.hidden; }

    function frame(t) {
      raf = 0;
      if (!awake()) return void (lastTime = 0);
      s = tick(s, lastTime ? Math.min(t - lastTime, 100) : 16);
      lastTime = t;
      show();
      if (moving()) raf = requestAnimationFrame(frame);
      else lastTime = 0;
    }

    function kick() { if (moving() && awake() && !raf) raf = requestAnimationFrame(frame); }

    function apply(changed) {
      if (!changed) return false;
      s = changed;
      if (s.tilted && !rowsWanted && size >= 0) wantRows(), pump();
      if (s.held && !heldWanted && cfg.mouseDownState !== cfg.defaultState && size >= 0) wantHeld(), pump();
      show();
      kick();
      return true;
    }

    // ---- Events: each calls one input ----

    host.addEventListener("keydown", function (e) {
      if (e.altKey || e.ctrlKey || e.metaKey) return;
      var target = e.composedPath()[0];
      if (target !== host && (e.key === " " || e.key === "Enter")) return;  // a button's own keys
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
      // A mouse focuses the viewer by itself, without a focus ring; a touch does not.
      if (e.pointerType !== "mouse") host.focus({preventScroll: true});
      vx = vy = 0;
      moved = e.timeStamp;
      apply(press(s));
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
      else host.requestFullscreen().catch(function () { fullButton.textContent = "Full screen refused"; });
    });
    document.addEventListener("fullscreenchange", function () {
      fullButton.textContent = document.fullscreenElement === host ? "Exit full screen" : "Full screen";
      show();
    });
    document.addEventListener("visibilitychange", kick);
    new IntersectionObserver(function (seen) {
      onScreen = seen[seen.length - 1].isIntersecting;
      kick();
    }).observe(host);

    // ---- Fit: the box's exact size in device pixels, and the size of frames for it ----

    hint.textContent = matchMedia("(pointer: coarse)").matches ? "Swipe to rotate" : "Drag to rotate";
    box.style.setProperty("--ovix-aspect", cfg.width / cfg.height);
    box.style.setProperty("--ovix-width", cfg.width + "px");

    function fitBox(cssW, cssH, devW, devH) {
      if (canvas.width !== devW || canvas.height !== devH) canvas.width = devW, canvas.height = devH;
      s = resize(s, cssW, cssH);
      var density = Math.min(devW / Math.max(cssW, 1), 2), need = fit(s).w * density, k = 0;
      for (var i = cfg.sizes.length - 1; i >= 0; i--) {
        if (cfg.sizes[i].width >= need - 0.5) { k = i; break; }
      }
      if (size < 0 || k < size) size = k, fill();
      show();
    }
    new ResizeObserver(function (entries) {
      var e = entries[entries.length - 1], r = e.contentRect, dev = e.devicePixelContentBoxSize;
      // The device pixels the box covers exactly, where the browser says; an
      // emulated screen density may leave them out of it.
      var dpr = window.devicePixelRatio || 1, w = Math.round(r.width * dpr), h = Math.round(r.height * dpr);
      if (dev && dev[0] && Math.abs(dev[0].inlineSize - w) <= 1 && Math.abs(dev[0].blockSize - h) <= 1)
        w = dev[0].inlineSize, h = dev[0].blockSize;
      fitBox(r.width, r.height, w, h);
    }).observe(canvas, {box: "device-pixel-content-box"});
    show();

    return {
      cfg: cfg,
      shown: shown,
      ask: function (column, row) {
        apply(goTo(s, column === null ? s.column : column, row === null ? s.row : row));
      },
      playing: function () { return s.playing; },
      setPlaying: function (on) { apply(next(s, {playing: on, due: 0, vx: 0, vy: 0})); },
      pause: function () { if (raf) cancelAnimationFrame(raf), raf = 0; }
    };
  }
})();
