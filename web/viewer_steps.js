// The viewer's steps: its state (view state, row, column, zoom and what moves
// them) changes only through the inputs below, each a function from one state
// to the next, and what to load and draw follows from the state alone. No
// browser is needed here: node runs these as they stand.
"use strict";

// The steps for the settings `cfg` of one movie. `env.calm` is the reader's
// wish for reduced motion: no auto-rotation and no coast after a flick.
function ovixSteps(cfg, env) {
  env = env || {};
  var C = cfg.columns, R = cfg.rows, zoom = cfg.zoom, sizes = cfg.sizes || [];
  // The drag's horizontal direction, which may differ from the keys'.
  var dragReverseH = cfg.dragReverseH === undefined ? cfg.reverseH : cfg.dragReverseH;

  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }
  function next(s, changes) { return Object.assign({}, s, changes); }
  function axis(i, n, wrap) { return wrap ? ((i % n) + n) % n : clamp(i, 0, n - 1); }

  var start = {
    row: cfg.start.row, column: cfg.start.column,
    fov: zoom ? zoom.start : 1,  // field of view: smaller is closer
    x: 0, y: 0,                  // offset of a zoomed picture, in CSS pixels
    dc: 0, dr: 0,                // the part of a step that a drag has moved
    playing: !!cfg.autoplay && !env.calm, dir: cfg.viewsPerSecond < 0 ? -1 : 1, due: 0,
    vx: 0, vy: 0,                // inertia after a release, CSS pixels per ms
    held: false, w: 1, h: 1,     // a pointer is down; the size of the box
    dpr: 1,                      // device pixels per CSS pixel of the box
    tilted: false, touched: false  // the rows were moved; any input came
  };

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

  // Input directions (right, down) as the control settings reverse and swap
  // them into (columns, rows). The keys keep the movie's bits; a drag's
  // horizontal direction is the one the site chose.
  function grid(h, v, dragged) {
    if (dragged ? dragReverseH : cfg.reverseH) h = -h;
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

  // The closest field of view: the movie's, or where the largest frame would
  // be drawn more than twice enlarged on the screen, whichever comes first.
  function closest(s) {
    if (!zoom) return 1;
    var largest = sizes.length ? sizes[0].width : cfg.width;
    var most = Math.max(1, 2 * largest / (fit(s).w * s.dpr));
    return Math.min(zoom.max, Math.max(zoom.min, zoom.max / most));
  }

  // Moves a zoomed picture, keeping it over the whole box.
  function pan(s, x, y) {
    var f = fit(s), k = scale(s);
    var mx = Math.max(0, (f.w * k - s.w) / 2), my = Math.max(0, (f.h * k - s.h) / 2);
    return next(s, {x: clamp(x, -mx, mx), y: clamp(y, -my, my)});
  }

  function zoomTo(s, fov) {
    if (!zoom) return s;
    fov = clamp(fov, closest(s), zoom.max);
    return pan(next(s, {fov: fov}), s.x * s.fov / fov, s.y * s.fov / fov);
  }

  var arrows = {ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1]};

  // A key press; null when the key is not the viewer's.
  function key(s, k) {
    if (k === " ") return toggle(s);
    if (arrows[k]) {
      var g = grid(arrows[k][0], arrows[k][1], false);
      return turn(next(stop(s), {dc: 0, dr: 0}), g[0], g[1]);
    }
    if (k === "Home") {
      return next(start, {playing: false, w: s.w, h: s.h, dpr: s.dpr, tilted: s.tilted, touched: true});
    }
    if (zoom && (k === "+" || k === "=")) return zoomTo(stop(s), s.fov / 1.25);
    if (zoom && (k === "-" || k === "_")) return zoomTo(stop(s), s.fov * 1.25);
    return null;
  }

  // A pointer moved by dx, dy CSS pixels: a zoomed picture moves, otherwise the
  // object turns, mouseMotionScale degrees for a drag across the whole box.
  function drag(s, dx, dy) {
    if (zoomed(s)) return pan(s, s.x + dx, s.y + dy);
    var g = grid(dx / s.w * cfg.dragDegrees, dy / s.h * cfg.dragDegrees, true);
    return turn(s, g[0] / cfg.panStep, g[1] / cfg.tiltStep);
  }

  // A press starts a drag afresh: what an earlier one left over is dropped.
  function press(s) { return next(stop(s), {held: true, dc: 0, dr: 0}); }

  // The pointer lifted, moving at vx, vy; `shown` is the view on the screen,
  // where a drag ends even when the view it asked for has not come in yet.
  // A flick coasts on, unless motion is to be reduced.
  function release(s, vx, vy, shown) {
    var changes = {held: false, vx: env.calm ? 0 : vx, vy: env.calm ? 0 : vy};
    if (shown && (shown.row !== s.row || shown.column !== s.column)) {
      changes.row = shown.row;
      changes.column = shown.column;
      changes.dc = changes.dr = 0;
    }
    return next(s, changes);
  }
  function wheel(s, dy) { return zoomTo(stop(s), s.fov * Math.exp(dy * 0.002)); }
  function pinch(s, ratio) { return zoomTo(s, s.fov / ratio); }
  function resize(s, w, h, dpr) {
    s = next(s, {w: Math.max(w, 1), h: Math.max(h, 1), dpr: dpr > 0 ? dpr : 1});
    return zoom ? zoomTo(s, s.fov) : pan(s, s.x, s.y);
  }

  // A column or row asked for from outside: only a finite number counts,
  // rounded to a whole view; null when it does not.
  function wholeView(value) {
    return typeof value === "number" && isFinite(value) ? Math.round(value) : null;
  }

  // Goes to (column, row); either may be null for "as it is". Each wraps or
  // stops at the ends as the keys do.
  function goTo(s, column, row) {
    column = column === null ? s.column : column;
    row = row === null ? s.row : row;
    return next(stop(s), {column: axis(column, C, cfg.wrapPan), row: axis(row, R, cfg.wrapTilt), dc: 0, dr: 0,
                          tilted: s.tilted || axis(row, R, cfg.wrapTilt) !== s.row});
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

  // ---- What to load ----

  function viewOf(state, row, column) { return (state * R + row) * C + column; }

  function columnDistance(c, from) {
    var d = Math.abs(c - from);
    return cfg.wrapPan ? Math.min(d, C - d) : d;
  }
  function rowDistance(r, from) {
    var d = Math.abs(r - from);
    return cfg.wrapTilt ? Math.min(d, R - d) : d;
  }
  // The pass that loads column c of a row begun at `from`: 0 every 8th view,
  // 1 every 4th, 2 every 2nd, 3 the rest.
  function pass(c, from) {
    var d = cfg.wrapPan ? ((c - from) % C + C) % C : Math.abs(c - from);
    return d % 8 === 0 ? 0 : d % 4 === 0 ? 1 : d % 2 === 0 ? 2 : 3;
  }

  // The views of `rows` in view state `state`, each row coarse to fine from
  // `column`, the rows nearest `row` first, and of those the ones toward
  // `toward` first.
  function rowOrder(rows, row, column, toward, state) {
    var views = [];
    rows.forEach(function (r) {
      for (var c = 0; c < C; c++) {
        views.push({v: viewOf(state, r, c), r: rowDistance(r, row), p: pass(c, column),
                    d: columnDistance(c, column), t: rowDistance(r, toward)});
      }
    });
    views.sort(function (a, b) { return a.r - b.r || a.p - b.p || a.d - b.d || a.t - b.t || a.v - b.v; });
    return views.map(function (x) { return x.v; });
  }

  // The views of row `row` nearest column `column` first, as a zoom wants
  // them: the shown view, then its neighbours either side.
  function nearOrder(row, column, state) {
    var views = [];
    for (var c = 0; c < C; c++) views.push({v: viewOf(state, row, c), d: columnDistance(c, column), c: c});
    views.sort(function (a, b) { return a.d - b.d || a.c - b.c; });
    return views.map(function (x) { return x.v; });
  }

  // The index in cfg.sizes (largest first) of the frames that state s wants:
  // the smallest whose width is at least the picture's width on the screen
  // (zoom included, at most 2 device pixels per CSS pixel) / 1.25, so that no
  // frame is drawn more than 1.25 times enlarged unless the largest is.
  function wanted(s) {
    var need = fit(s).w * Math.min(s.dpr, 2) * scale(s) / 1.25;
    for (var i = sizes.length - 1; i >= 0; i--) if (sizes[i].width >= need - 0.5) return i;
    return 0;
  }

  // The size of the first, coarse pass for the wanted size `k`: the smallest
  // that is at least half as wide and at least 320 pixels, never above `k`.
  function coarse(k) {
    if (!sizes.length) return k;
    var least = Math.max(sizes[k].width / 2, 320);
    for (var i = sizes.length - 1; i > k; i--) if (sizes[i].width >= least) return i;
    return k;
  }

  // The other sizes to try for a frame that failed at size k: the nearest
  // smaller first, then the nearest larger, and so on outward.
  function fallbacks(k) {
    var order = [];
    for (var d = 1; d < sizes.length; d++) {
      if (k + d < sizes.length) order.push(k + d);
      if (k - d >= 0) order.push(k - d);
    }
    return order;
  }

  return {
    start: start, turn: turn, grid: grid, stop: stop, toggle: toggle, scale: scale, zoomed: zoomed,
    fit: fit, closest: closest, pan: pan, zoomTo: zoomTo, key: key, drag: drag, press: press,
    release: release, wheel: wheel, pinch: pinch, resize: resize, wholeView: wholeView, goTo: goTo,
    advance: advance, tick: tick, next: next, viewOf: viewOf, columnDistance: columnDistance,
    rowDistance: rowDistance, pass: pass, rowOrder: rowOrder, nearOrder: nearOrder, wanted: wanted,
    coarse: coarse, fallbacks: fallbacks
  };
}

if (typeof module === "object" && module.exports) module.exports = {ovixSteps: ovixSteps};
