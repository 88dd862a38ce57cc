// ovix-viewer.js: the <ovix-viewer src="SITE/"> element, and the site this
// script came with. A classic script: the element is defined once per page,
// by whichever site's script comes first, and every site's script registers
// its own site with it, settings and all. An element of a site whose script
// the page does not hold loads that site's script, so that it works from a
// file as from any server.
//
// The export wraps this file and the steps beside it into one function of
// `bundle`: {settingsPath, settings, style}, this site's settings and the
// element's style, as data.
/* global bundle, ovixSteps */
"use strict";

var here = new URL("./", document.currentScript.src).href;
var Viewer = customElements.get("ovix-viewer");
if (!Viewer) {
  Viewer = defineViewer(bundle.style);
  customElements.define("ovix-viewer", Viewer);
}
Viewer.site(here, bundle.settingsPath, bundle.settings);

function defineViewer(style) {
  var markup =
    '<div class="box"><div class="stage">' +
    '<img class="poster" part="poster" alt=""><canvas></canvas>' +
    '<span class="progress" part="progress" aria-hidden="true" hidden></span>' +
    '<span class="hint" part="hint" aria-hidden="true" hidden></span></div>' +
    '<div class="bar" part="bar">' +
    '<button type="button" class="play" part="button play" aria-pressed="false" hidden>Play</button>' +
    '<span class="where" part="label" aria-live="polite"></span>' +
    '<button type="button" class="full" part="button fullscreen" hidden>Full screen</button></div>' +
    '<span class="said" role="status"></span></div>';

  // Adds a site's script to the page once per URL.
  function addScript(url, failed) {
    if (addScript.added[url]) return;
    addScript.added[url] = true;
    var tag = document.createElement("script");
    tag.src = url;
    tag.onerror = failed;
    document.head.appendChild(tag);
  }
  addScript.added = {};

  function siteOf(src) {
    var url = new URL(src || "./", document.baseURI).href;
    return url.endsWith("/") ? url : url + "/";
  }

  class OvixViewer extends HTMLElement {
    static get observedAttributes() { return ["src", "alt"]; }

    constructor() {
      super();
      var root = this.attachShadow({mode: "open"});
      root.innerHTML = "<style>" + style + "</style>" + markup;
      this._parts = {};
      for (var name of ["box", "stage", "poster", "canvas", "progress", "hint", "bar", "play", "where", "full", "said"])
        this._parts[name] = root.querySelector("." + name + ", " + name);
      this._viewer = null;
      this._near = null;
      this._site = null;
      this._asked = 0;  // counts the starts, so that an old site's answer is dropped
      this._label = null;  // the aria-label this element set, if any
    }

    // The registry of sites: each one's settings, or the script that holds
    // them, and what waits for them.
    static site(url, settingsPath, settings) {
      var site = OvixViewer._site(url);
      site.settingsPath = settingsPath;
      if (settings) OvixViewer._ready(site, settings);
      else if (site.waiting.length) addScript(url + settingsPath, function () { OvixViewer._failed(url); });
    }

    // Called by a site's settings script.
    static receive(script, settings) {
      OvixViewer._ready(OvixViewer._site(new URL("../", script.src).href), settings);
    }

    static _ready(site, settings) {
      site.settings = settings;
      site.waiting.splice(0).forEach(function (f) { f(settings); });
    }

    static _site(url) {
      return OvixViewer.sites[url] || (OvixViewer.sites[url] = {waiting: [], settings: null, settingsPath: null});
    }

    static _failed(url) {
      OvixViewer._site(url).waiting.splice(0).forEach(function (f) { f(null); });
    }

    // Asks for the settings of the site at `url`, loading its viewer script
    // when the site is not known yet.
    static _settings(url, then) {
      var site = OvixViewer._site(url);
      if (site.settings) return then(site.settings);
      site.waiting.push(then);
      if (site.settingsPath) addScript(url + site.settingsPath, function () { OvixViewer._failed(url); });
      else addScript(url + "ovix-viewer.js", function () { OvixViewer._failed(url); });
    }

    connectedCallback() {
      if (!this.hasAttribute("tabindex")) this.tabIndex = 0;
      if (!this.hasAttribute("role")) this.setAttribute("role", "application");
      this._open();
    }

    disconnectedCallback() { this._close(); }

    attributeChangedCallback(name, was, now) {
      if (name === "alt") return this._name();
      // A new src loads the new site once the element has begun; the
      // first src is read when it joins the page.
      if (!this._site || !this.isConnected || siteOf(now) === this._site) return;
      this._close();
      this._open();
    }

    // Shows the site's poster and starts the viewer once the element comes
    // near the window (at once with loading="eager").
    _open() {
      if (this._near || this._viewer) return;
      var p = this._parts, self = this, site = siteOf(this.getAttribute("src"));
      this._site = site;
      var own = this.querySelector("img");
      p.poster.src = own && own.getAttribute("src") ? own.src : site + "poster.jpg";
      var w = own && own.getAttribute("width"), h = own && own.getAttribute("height");
      if (w && h) p.box.style.setProperty("--ovix-aspect", w / h);
      var asked = ++this._asked;
      var begin = function () {
        OvixViewer._settings(site, function (cfg) {
          if (asked === self._asked && self.isConnected) self._begin(cfg, site);
        });
      };
      if (this.getAttribute("loading") === "eager") return begin();
      this._near = new IntersectionObserver(function (seen) {
        if (!seen.some(function (e) { return e.isIntersecting; })) return;
        self._near.disconnect();
        self._near = null;
        begin();
      }, {rootMargin: "100% 0px"});
      this._near.observe(this);
    }

    // Stops everything the element started: its observers, listeners, timers
    // and the frames on their way.
    _close() {
      this._asked++;
      this._site = null;
      if (this._near) this._near.disconnect(), this._near = null;
      if (this._viewer) {
        this._restart = this._viewer.shown();
        this._viewer.destroy();
        this._viewer = null;
      }
      var p = this._parts;
      p.stage.classList.remove("drawn");
      p.where.textContent = "";
    }

    _fail(type, message) {
      this.dispatchEvent(new CustomEvent("error", {bubbles: true, detail: {type: type, message: message}}));
    }

    _begin(cfg, site) {
      var p = this._parts;
      if (!cfg || cfg.format !== 1) {
        var text = cfg ? "This viewer cannot read settings of format " + cfg.format
                       : "The viewer's settings could not be loaded";
        p.where.textContent = text;
        return this._fail("settings", text);
      }
      this._cfg = cfg;
      this._name();
      var again = this._restart && this._restartSite === site ? this._restart : null;
      this._restartSite = site;
      this._restart = null;
      this._viewer = createViewer(this, p, cfg, site, again);
    }

    // The accessible name: the alt text, else the movie's title.
    _name() {
      var label = this.getAttribute("alt") || (this._cfg && this._cfg.title) || "object";
      if (this.hasAttribute("aria-label") && this.getAttribute("aria-label") !== this._label) return;
      this._label = label;
      this.setAttribute("aria-label", label);
    }

    get columns() { return this._viewer ? this._viewer.cfg.columns : 0; }
    get rows() { return this._viewer ? this._viewer.cfg.rows : 0; }
    get column() { return this._viewer ? this._viewer.shown().column : 0; }
    set column(c) { if (this._viewer) this._viewer.ask(c, undefined); }
    get row() { return this._viewer ? this._viewer.shown().row : 0; }
    set row(r) { if (this._viewer) this._viewer.ask(undefined, r); }
    get playing() { return !!this._viewer && this._viewer.playing(); }
    play() { if (this._viewer) this._viewer.setPlaying(true); }
    pause() { if (this._viewer) this._viewer.setPlaying(false); }
  }
  OvixViewer.sites = {};
  return OvixViewer;
}

// The viewer of one element: the steps' state, the frames it loads, the
// drawing of what the state shows, and the inputs that move it. The state's
// row and column are the view asked for; the view shown is the nearest one
// whose frame is in, and that is the one the element reports. `again` is the
// view to show first, when the element comes back into a page.
function createViewer(host, parts, cfg, base, again) {
  var box = parts.box, stage = parts.stage, canvas = parts.canvas, ctx = canvas.getContext("2d");
  var where = parts.where, progress = parts.progress, hint = parts.hint, said = parts.said;
  var playButton = parts.play, fullButton = parts.full, poster = parts.poster;
  var C = cfg.columns, R = cfg.rows, K = cfg.sizes.length;
  var calm = !!(window.matchMedia && matchMedia("(prefers-reduced-motion: reduce)").matches);

  // What the page asks of the element over what the movie says.
  var perSecond = parseFloat(host.getAttribute("rotation-per-second"));
  if (isFinite(perSecond)) {
    if (/rad\s*$/.test(host.getAttribute("rotation-per-second"))) perSecond *= 180 / Math.PI;
    cfg = Object.assign({}, cfg, {viewsPerSecond: perSecond * C / 360});
  }
  if (host.hasAttribute("auto-rotate")) cfg = Object.assign({}, cfg, {autoplay: true});
  var steps = ovixSteps(cfg, {calm: calm});
  var s = steps.start;
  if (again) s = steps.next(s, {row: again.row, column: again.column});
  var revealed = host.getAttribute("reveal") !== "interaction";

  // Everything added to the page, taken away again by destroy().
  var quit = new AbortController(), observers = [];
  function listen(target, type, f, options) {
    target.addEventListener(type, f, Object.assign({signal: quit.signal}, options || {}));
  }
  function tell(type, detail) { host.dispatchEvent(new CustomEvent(type, {bubbles: true, detail: detail})); }

  // ---- Frames: a few requests at a time, in the order they will be needed ----

  var pictures = {};  // "view/size" -> the image, with .ready or .failed once it ended
  var queue = [], busy = 0, inFlight = 4, size = -1, firstIn = false;
  var startView = steps.viewOf(cfg.defaultState, steps.start.row, steps.start.column);
  var rowsWanted = false, heldWanted = false, flying = {}, batch = null;

  // A size whose first frames all fail is taken as missing (a folder not
  // copied): its other frames are not asked for.
  var tally = cfg.sizes.map(function () { return {ok: 0, failed: 0, busy: 0}; });
  function missing(k) { return tally[k].failed >= 2 && !tally[k].ok; }

  function url(view, k) { return base + cfg.sizes[k].path + cfg.frames[view]; }
  function entry(view, k) { return pictures[view + "/" + k]; }
  function failed(view, k) { var e = entry(view, k); return missing(k) ? !(e && e.ready) : !!e && !!e.failed; }
  function isIn(view, k) { var e = entry(view, k); return !!e && e.ready; }
  // Whether view is in at size k or larger.
  function inAtLeast(view, k) {
    for (var i = 0; i <= k; i++) if (isIn(view, i)) return true;
    return false;
  }
  // Whether no size of the view can be had.
  function lost(view) {
    for (var k = 0; k < K; k++) if (!failed(view, k)) return false;
    return true;
  }

  // The frame requests for `view` wanted at size k: that size, or, where it
  // failed, the nearest other size that has not.
  function ask(list, view, k) {
    if (inAtLeast(view, k)) return;
    var order = [k].concat(steps.fallbacks(k));
    for (var i = 0; i < order.length; i++) {
      if (isIn(view, order[i])) return;
      if (!failed(view, order[i])) return void list.push([view, order[i]]);
    }
  }

  // What to load now, first things first: the view asked for when nothing
  // of it is in, at a coarse size; when zoomed, the shown view's row at the
  // zoom's size, nearest first; the start view and the start row's coarse
  // pass (every 8th view); the view asked for and the start row at the
  // wanted size; then the other rows once tilted, and the views shown while
  // the pointer is down.
  function plan() {
    var list = [], k = size, coarse = steps.coarse(k), row = steps.start.row, column = steps.start.column;
    var state = s.held ? cfg.mouseDownState : cfg.defaultState, asked = steps.viewOf(state, s.row, s.column);
    if (!picture(asked)) ask(list, asked, coarse);
    if (steps.zoomed(s)) steps.nearOrder(shown().row, shown().column, state).forEach(function (v) { ask(list, v, k); });
    ask(list, startView, coarse);
    var startRow = steps.rowOrder([row], row, column, row, cfg.defaultState);
    startRow.forEach(function (v) { if (steps.pass(v % C, column) === 0) ask(list, v, coarse); });
    ask(list, asked, k);
    startRow.forEach(function (v) { ask(list, v, k); });
    if (rowsWanted) {
      var others = [];
      for (var r = 0; r < R; r++) if (r !== row) others.push(r);
      steps.rowOrder(others, shown().row, shown().column, s.row, cfg.defaultState).forEach(function (v) { ask(list, v, k); });
    }
    if (heldWanted) {
      for (var rr = 0; rr < R; rr++) for (var c = 0; c < C; c++) ask(list, steps.viewOf(cfg.mouseDownState, rr, c), k);
    }
    return list;
  }

  // Orders the queue anew.
  function fill() {
    if (size < 0) return;
    queue = plan().filter(function (q) { return !entry(q[0], q[1]) && !missing(q[1]); });
    pump();
    say();
  }

  function request(view, k) {
    var img = new Image();
    pictures[view + "/" + k] = img;
    busy++;
    tally[k].busy++;
    flying[view] = (flying[view] || 0) + 1;
    img.onload = img.onerror = function (e) {
      busy--;
      tally[k].busy--;
      if (!--flying[view]) delete flying[view];
      img.ready = e.type === "load";
      img.failed = !img.ready;
      tally[k][img.ready ? "ok" : "failed"]++;
      if (img.ready) stage.dataset.loaded = Number(stage.dataset.loaded || 0) + 1;
      if (img.failed && lost(view)) tell("error", {type: "frame", column: view % C, row: Math.floor(view / C) % R});
      settle();
      fill();
      show();
    };
    img.src = url(view, k);
  }

  // The first picture is in once any size of the start view is, or none can be.
  function settle() {
    if (!firstIn && (picture(startView) || lost(startView))) firstIn = true;
  }

  function pump() {
    // The first picture comes alone, before anything else competes with it;
    // so does the first frame of each size, until one of that size has come.
    var limit = firstIn ? inFlight : 1;
    for (var i = 0; busy < limit && i < queue.length;) {
      var q = queue[i];
      if (entry(q[0], q[1]) || missing(q[1])) queue.splice(i, 1);
      else if (!tally[q[1]].ok && tally[q[1]].busy) i++;
      else queue.splice(i, 1), request(q[0], q[1]);
    }
  }

  // The progress in words, and as a share of the start row.
  var rowDone = -1, announced = false;
  function say() {
    // The views of one batch: those waited for since nothing was.
    var waiting = Object.assign({}, flying);
    queue.forEach(function (q) { waiting[q[0]] = true; });
    var left = Object.keys(waiting).length;
    if (!left) batch = null;
    else batch = Object.assign(batch || {}, waiting);
    progress.hidden = !left;
    if (left) {
      var all = Object.keys(batch).length;
      progress.textContent = "Loading " + (all - left) + " of " + all + " views";
      // Told to a screen reader once, with the hint, not at every frame.
      if (!announced) announced = true, said.textContent = hint.textContent + ". Loading " + all + " views.";
    }
    var done = 0;
    for (var c = 0; c < C; c++) {
      var v = steps.viewOf(cfg.defaultState, steps.start.row, c);
      if (inAtLeast(v, Math.max(size, 0)) || lost(v)) done++;
    }
    if (done !== rowDone) rowDone = done, tell("progress", {totalProgress: done / C});
  }

  // The picture of view v to draw: the largest size that is in.
  function picture(v) {
    for (var k = 0; k < K; k++) if (isIn(v, k)) return entry(v, k);
    return null;
  }

  // The view shown for state s: the one asked for when it is in, else the
  // nearest that is; before any is in, the start view of the poster.
  var last = {state: cfg.defaultState, row: s.row, column: s.column, img: null};
  function nearest() {
    var states = s.held && cfg.mouseDownState !== cfg.defaultState ? [cfg.mouseDownState, cfg.defaultState]
                                                                     : [cfg.defaultState];
    for (var i = 0; i < states.length; i++) {
      var img = picture(steps.viewOf(states[i], s.row, s.column));
      if (img) return {state: states[i], row: s.row, column: s.column, img: img};
      var best = null, bestD = Infinity;
      for (var r = 0; r < R; r++) {
        for (var c = 0; c < C; c++) {
          var found = picture(steps.viewOf(states[i], r, c));
          if (!found) continue;
          var dc = steps.columnDistance(c, s.column), dr = steps.rowDistance(r, s.row);
          var d = dr * dr * C * C + dc * dc;
          if (d < bestD) bestD = d, best = {state: states[i], row: r, column: c, img: found};
        }
      }
      if (best) return best;
    }
    return null;
  }
  function shown() { return {row: last.row, column: last.column}; }

  // ---- Drawing: only shows the state ----

  var text = "", raf = 0, lastTime = 0, onScreen = true, loadTold = false;

  function show() {
    var view = nearest();
    if (view && revealed) {
      var changed = view.row !== last.row || view.column !== last.column;
      last = view;
      if (changed) tell("viewchange", {column: view.column, row: view.row});
      draw(view.img);
    }
    var asked = steps.viewOf(s.held ? cfg.mouseDownState : cfg.defaultState, s.row, s.column);
    var words = "column " + (last.column + 1) + " of " + C + ", row " + (last.row + 1) + " of " + R;
    if (lost(asked)) {
      words += asked === steps.viewOf(last.state, last.row, last.column) || !last.img
        ? ": its frame could not be loaded"
        : ": the frame of column " + (s.column + 1) + ", row " + (s.row + 1) + " could not be loaded";
    }
    if (words !== text) where.textContent = text = words;
    where.setAttribute("aria-live", s.playing ? "off" : "polite");
    playButton.setAttribute("aria-pressed", s.playing);
    stage.classList.toggle("held", s.held);
    // Turning on by itself after a flick, until the turn has faded out.
    stage.classList.toggle("coasting", !!(s.vx || s.vy));
    hint.hidden = s.touched || s.playing;
    // A vertical swipe scrolls the page, unless in full screen or zoomed in.
    stage.style.touchAction = document.fullscreenElement === host || steps.zoomed(s) ? "none" : "pan-y";
  }

  function draw(img) {
    var bw = canvas.width, bh = canvas.height, dpr = bw / s.w;
    var f = steps.fit(s), k = steps.scale(s) * dpr, w = f.w * k, h = f.h * k;
    ctx.imageSmoothingQuality = "high";
    ctx.clearRect(0, 0, bw, bh);
    ctx.drawImage(img, (bw - w) / 2 + s.x * dpr, (bh - h) / 2 + s.y * dpr, w, h);
    stage.classList.add("drawn");
    if (!loadTold && last.row === steps.start.row && last.column === steps.start.column) {
      loadTold = true;
      tell("load", {});
    }
  }

  function moving() { return s.playing || s.vx || s.vy; }
  function awake() { return onScreen && !document.hidden; }

  function frame(t) {
    raf = 0;
    if (!awake()) return void (lastTime = 0);
    s = steps.tick(s, lastTime ? Math.min(t - lastTime, 100) : 16);
    lastTime = t;
    show();
    if (moving()) raf = requestAnimationFrame(frame);
    else lastTime = 0;
  }

  function kick() { if (moving() && awake() && !raf) raf = requestAnimationFrame(frame); }

  function apply(changed) {
    if (!changed) return false;
    var was = s;
    s = changed;
    if (s.tilted && !rowsWanted) rowsWanted = true;
    if (s.held && cfg.mouseDownState !== cfg.defaultState) heldWanted = true;
    var k = steps.wanted(s);
    if (k < size) size = k;
    if (was.row !== s.row || was.column !== s.column || was.fov !== s.fov || was.held !== s.held) fill();
    show();
    kick();
    return true;
  }

  // Shows what was held back for reveal="interaction".
  function reveal() {
    if (revealed) return;
    revealed = true;
    show();
  }

  // ---- Events: each calls one input ----

  listen(host, "keydown", function (e) {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    var target = e.composedPath()[0];
    if (target !== host && (e.key === " " || e.key === "Enter")) return;  // a button's own keys
    reveal();
    if (apply(steps.key(s, e.key))) e.preventDefault();
  });

  var pointers = new Map(), spread = 0, moved = 0, vx = 0, vy = 0;
  function gap() {
    var p = Array.from(pointers.values());
    return Math.hypot(p[0].x - p[1].x, p[0].y - p[1].y);
  }
  listen(stage, "pointerdown", function (e) {
    if (e.button > 0) return;
    stage.setPointerCapture(e.pointerId);
    pointers.set(e.pointerId, {x: e.clientX, y: e.clientY});
    if (pointers.size === 2) spread = gap();
    // Any pointer focuses the viewer, and none shows the focus ring.
    if (document.activeElement !== host) host.focus({preventScroll: true, focusVisible: false});
    vx = vy = 0;
    moved = e.timeStamp;
    reveal();
    apply(steps.press(s));
  });
  listen(stage, "pointermove", function (e) {
    var p = pointers.get(e.pointerId);
    if (!p) return;
    var dx = e.clientX - p.x, dy = e.clientY - p.y;
    p.x = e.clientX;
    p.y = e.clientY;
    if (pointers.size > 1) {
      var d = gap();
      if (spread && d) apply(steps.pinch(s, d / spread));
      spread = d;
      return;
    }
    var dt = Math.max(e.timeStamp - moved, 1);
    moved = e.timeStamp;
    vx = 0.7 * dx / dt + 0.3 * vx;
    vy = 0.7 * dy / dt + 0.3 * vy;
    apply(steps.drag(s, dx, dy));
  });
  function lift(e) {
    if (!pointers.delete(e.pointerId)) return;
    spread = 0;
    if (pointers.size) return;
    var fling = e.type === "pointerup" && e.timeStamp - moved < 80;
    apply(steps.release(s, fling ? vx / 2 : 0, fling ? vy / 2 : 0, fling ? null : shown()));
  }
  listen(stage, "pointerup", lift);
  listen(stage, "pointercancel", lift);
  listen(stage, "wheel", function (e) {
    if (!cfg.zoom) return;  // the page scrolls
    e.preventDefault();
    apply(steps.wheel(s, e.deltaY * (e.deltaMode ? 40 : 1)));
  }, {passive: false});

  playButton.hidden = C < 2;
  listen(playButton, "click", function () { reveal(); apply(steps.toggle(s)); });
  fullButton.hidden = !document.fullscreenEnabled;
  fullButton.textContent = "Full screen";
  listen(fullButton, "click", function () {
    if (document.fullscreenElement) document.exitFullscreen();
    else host.requestFullscreen().catch(function () { fullButton.textContent = "Full screen refused"; });
  });
  listen(document, "fullscreenchange", function () {
    fullButton.textContent = document.fullscreenElement === host ? "Exit full screen" : "Full screen";
    show();
  });
  listen(document, "visibilitychange", kick);
  var seen = new IntersectionObserver(function (entries) {
    onScreen = entries[entries.length - 1].isIntersecting;
    kick();
  });
  seen.observe(host);
  observers.push(seen);

  // ---- Fit: the box's exact size in device pixels, and the size of frames for it ----

  hint.textContent = matchMedia("(pointer: coarse)").matches ? "Swipe to rotate" : "Drag to rotate";
  box.style.setProperty("--ovix-aspect", cfg.width / cfg.height);
  box.style.setProperty("--ovix-width", cfg.width + "px");

  function fitBox(cssW, cssH, devW, devH) {
    if (canvas.width !== devW || canvas.height !== devH) canvas.width = devW, canvas.height = devH;
    s = steps.resize(s, cssW, cssH, devW / Math.max(cssW, 1));
    // The size in use only ever grows.
    var k = steps.wanted(s);
    if (size < 0 || k < size) size = k, fill();
    show();
  }
  var sized = new ResizeObserver(function (entries) {
    var e = entries[entries.length - 1], r = e.contentRect, dev = e.devicePixelContentBoxSize;
    // The device pixels the box covers exactly, where the browser says; an
    // emulated screen density may leave them out of it.
    var dpr = window.devicePixelRatio || 1, w = Math.round(r.width * dpr), h = Math.round(r.height * dpr);
    if (dev && dev[0] && Math.abs(dev[0].inlineSize - w) <= 1 && Math.abs(dev[0].blockSize - h) <= 1)
      w = dev[0].inlineSize, h = dev[0].blockSize;
    fitBox(r.width, r.height, w, h);
  });
  sized.observe(canvas, {box: "device-pixel-content-box"});
  observers.push(sized);
  // The poster is the start view at the smallest size: it may be the first
  // picture the viewer draws.
  if (poster.src === base + "poster.jpg" && K) {
    var smallest = cfg.sizes[K - 1];
    var usePoster = function () {
      if (poster.naturalWidth === smallest.width && poster.naturalHeight === smallest.height &&
          !entry(startView, K - 1)) {
        poster.ready = true;
        pictures[startView + "/" + (K - 1)] = poster;
        tally[K - 1].ok++;
        stage.dataset.loaded = Number(stage.dataset.loaded || 0) + 1;
        settle();
        fill();
        show();
      }
    };
    if (poster.complete) usePoster();
    else listen(poster, "load", usePoster);
  }

  show();

  return {
    cfg: cfg,
    shown: shown,
    ask: function (column, row) {
      column = steps.wholeView(column);
      row = steps.wholeView(row);
      if (column === null && row === null) return;
      apply(steps.goTo(s, column, row));
    },
    playing: function () { return s.playing; },
    setPlaying: function (yes) { apply(steps.next(s, {playing: !!yes, due: 0, vx: 0, vy: 0})); },
    destroy: function () {
      quit.abort();
      observers.forEach(function (o) { o.disconnect(); });
      if (raf) cancelAnimationFrame(raf), raf = 0;
      queue = [];
      for (var key in pictures) {
        var img = pictures[key];
        if (img === poster || img.ready || img.failed) continue;
        img.onload = img.onerror = null;
        img.src = "";
      }
    }
  };
}
