// The chart pane's script (see chart_canvas.h), given whole at the top of the canvas page.
//
// Until kuvraDrawChart has drawn the canvases (or has given up) nothing is painted, so that no
// frame shows rows without their cells; after three seconds the page shows whatever it holds.
document.documentElement.style.visibility = 'hidden';
setTimeout(function () { document.documentElement.style.visibility = ''; }, 3000);

// Draws every slot canvas. data-cells holds one character a cell: the state whose picture the
// cell shows, or '-' for an empty cell; data-day the row's date, data-today marks today's row.
// At the page's own size a cell is `width` x `height` pixels; where the pane is wider than the
// chart, every cell is a whole number of pixels wider (2, 3, 4 ... for the page's 2), as high
// in proportion, the pictures scaled pixel by pixel so that they stay sharp. Each picture (the
// state's digit and `suffix`, beside the page) is loaded once, as the cells of the page as
// written would load it, read back as pixels at the page's cell size and written into each
// canvas with one putImageData. Where the pictures' pixels cannot be read, each cell is drawn
// with drawImage instead. Above the rows, in view however far the page is scrolled: a legend of
// the three kinds of cell and a ruler of the hours; faint lines mark every hour in the empty
// cells, and today's date is marked. A resize keeps today's row in view.
function kuvraDrawChart(width, height, suffix) {
  var W = width, H = height, S = 288;
  var cs = document.querySelectorAll('canvas[data-cells]'), pics = {}, px = null, waiting = 0;
  var CW = W, CH = H;  // the cell's size as drawn now
  var INK = '#2D394A', TODAY = '#FFE08A', ROW = '#D5E6FF';
  // The page declares no encoding: the names as escapes, "使用中", "スクリーンセーバー", "記録なし".
  var NAMES = {'0': '\u4f7f\u7528\u4e2d', '1': '\u30b9\u30af\u30ea\u30fc\u30f3\u30bb\u30fc\u30d0\u30fc', '-': '\u8a18\u9332\u306a\u3057'};

  function show() { document.documentElement.style.visibility = ''; }

  function pixels(i) {
    var k = document.createElement('canvas');
    k.width = W;
    k.height = H;
    var g = k.getContext('2d');
    g.drawImage(i, 0, 0, W, H);
    return g.getImageData(0, 0, W, H).data;
  }

  // The cell size for the pane's width now: the page's own, or whole pixels more a cell.
  function cellWidth() {
    var label = cs.length ? cs[0].parentNode.previousElementSibling : null;
    var free = document.scrollingElement.clientWidth - (label ? label.offsetWidth : 0);
    return Math.max(W, Math.floor(free / S));
  }

  // The faint line of an hour in an empty cell: its first pixel column, stronger every three
  // hours.
  function hourLine(k) { return k % 12 ? 0 : k % 36 ? 40 : 72; }

  function fill(c) {
    var s = c.dataset.cells, n = s.length, g = c.getContext('2d'),
        im = g.createImageData(n * CW, CH), o = im.data, r = n * CW * 4;
    for (var k = 0; k < n; k++) {
      var p = px[s[k]], x0 = k * CW * 4;
      if (!p) {
        var a = hourLine(k);
        if (a)
          for (var y = 0; y < CH; y++) {
            var t = y * r + x0;
            o[t] = 45; o[t + 1] = 57; o[t + 2] = 74; o[t + 3] = a;
          }
        continue;
      }
      for (var y = 0; y < CH; y++) {
        var t = y * r + x0, f = Math.floor(y * H / CH) * W * 4;
        for (var x = 0; x < CW; x++) {
          var b = f + Math.floor(x * W / CW) * 4;
          o[t++] = p[b]; o[t++] = p[b + 1]; o[t++] = p[b + 2]; o[t++] = p[b + 3];
        }
      }
    }
    g.putImageData(im, 0, 0);
  }

  function each(c) {
    var s = c.dataset.cells, g = c.getContext('2d');
    g.imageSmoothingEnabled = false;
    for (var k = 0; k < s.length; k++) {
      var q = pics[s[k]];
      if (q && q.naturalWidth) g.drawImage(q, k * CW, 0, CW, CH);
    }
  }

  // The legend and the hour ruler, above the rows and in view while the page scrolls.
  var head = document.createElement('div'), ruler = document.createElement('canvas');
  head.id = 'kuvra-head';
  head.style.cssText = 'position:sticky;top:0;z-index:1;background:#FFFFFF;' +
      'font:11px sans-serif;color:' + INK + ';white-space:nowrap';
  var legend = document.createElement('div');
  legend.style.cssText = 'height:15px;line-height:15px;padding-left:2px';
  ['0', '1', '-'].forEach(function (d) {
    var box = document.createElement('span');
    box.style.cssText = 'display:inline-block;vertical-align:-2px;width:10px;height:10px;' +
        'margin:0 3px 0 6px;border:1px solid #9AA7B8;background:' + ROW;
    if (d !== '-') {
      box.style.backgroundImage = 'url(' + d + suffix + ')';
      box.style.backgroundSize = '100% 100%';
      box.style.imageRendering = 'pixelated';
    }
    legend.appendChild(box);
    legend.appendChild(document.createTextNode(NAMES[d]));
  });
  head.appendChild(legend);
  ruler.style.display = 'block';
  head.appendChild(ruler);
  var table = document.querySelector('table');
  if (table) document.body.insertBefore(head, table);

  // Hour h's mark lies on the first pixel column of its first cell (the last column for 24).
  function drawRuler() {
    var label = cs.length ? cs[0].parentNode.previousElementSibling : null;
    var left = label ? label.offsetWidth : 0, w = left + S * CW;
    ruler.width = w;
    ruler.height = 14;
    var g = ruler.getContext('2d');
    g.fillStyle = INK;
    g.font = '10px sans-serif';
    g.textBaseline = 'top';
    for (var h = 0; h <= 24; h += 3) {
      var x = left + Math.min(h * 12 * CW, S * CW - 1);
      g.fillRect(x, 10, 1, 4);
      var t = String(h), tw = g.measureText(t).width;
      g.fillText(t, Math.min(Math.max(x - tw / 2, 0), w - tw), 0);
    }
  }

  function markToday() {
    cs.forEach(function (c) {
      if (c.dataset.today === undefined) return;
      var label = c.parentNode.previousElementSibling;
      if (label) label.style.background = TODAY;
    });
  }

  function todayInView() {
    var last = cs[cs.length - 1];
    if (!last) return;
    var row = last.parentNode.parentNode, b = row.getBoundingClientRect(),
        top = head.getBoundingClientRect().bottom;
    var view = document.scrollingElement.clientHeight;
    if (b.bottom > view) scrollBy(0, b.bottom - view);
    else if (b.top < top) scrollBy(0, b.top - top);
  }

  function layout() {
    CW = cellWidth();
    CH = Math.round(H * CW / W);
    cs.forEach(function (c) {
      c.width = S * CW;
      c.height = CH;
    });
    drawRuler();
    if (px) cs.forEach(fill);
    else cs.forEach(each);
  }

  function draw() {
    try {
      px = {};
      try {
        for (var d in pics)
          if (pics[d].naturalWidth) px[d] = pixels(pics[d]);
      } catch (e) {
        px = null;
      }
      markToday();
      layout();
      if (location.hash === '#latest') scrollTo(0, document.documentElement.scrollHeight);
    } finally {
      show();
    }
  }

  addEventListener('resize', function () {
    var before = CW;
    if (cellWidth() !== before) layout();
    todayInView();
    at = -1;
  });

  cs.forEach(function (c, n) {
    var s = c.dataset.cells;
    for (var k = 0; k < s.length; k++) {
      var d = s[k];
      if (d === '-' || pics[d]) continue;
      var i = new Image();
      pics[d] = i;
      waiting++;
      i.onload = i.onerror = function () { if (--waiting === 0) draw(); };
      i.src = d + suffix;
    }
    c.onmousemove = function () { around(n); };
  });

  function time(k) {
    var m = k * 5, h = Math.floor(m / 60);
    m %= 60;
    return (h < 10 ? '0' : '') + h + ':' + (m < 10 ? '0' : '') + m;
  }
  // A cell's tip: its date, its slot's start and end, and its state.
  function tip(c, k) {
    return c.dataset.day + ' ' + time(k) + '\u301c' + time(k + 1) + ' ' + NAMES[c.dataset.cells[k]];
  }

  // The tips: a transparent picture over the rows around the pointer, with an area of its own
  // for each cell, titled with its tip. Under the pointer there is always the element whose
  // title is the tip, as over the pictures of the page as written. Made at the first hover, so
  // that a page nobody points at has no picture at all.
  var ov = null, mp = null, at = -1;
  function around(i) {
    var rows = [], rs = [], l = 1e9, r = -1e9, h = '';
    if (!ov) {
      ov = new Image();
      mp = document.createElement('map');
      mp.name = 'kuvra-tips';
      ov.src = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';
      ov.useMap = '#kuvra-tips';
      ov.alt = '';
      ov.style.position = 'absolute';
      document.body.appendChild(mp);
      document.body.appendChild(ov);
      ov.onmousemove = function (e) {
        for (var j = Math.max(at - 1, 0); j <= at + 1 && j < cs.length; j++) {
          var b = cs[j].getBoundingClientRect();
          if (e.clientY >= b.top && e.clientY < b.bottom) {
            if (j !== at) around(j);
            return;
          }
        }
      };
    }
    for (var j = i - 1; j <= i + 1; j++) {
      if (j >= 0 && j < cs.length) {
        rows.push(cs[j]);
        rs.push(cs[j].getBoundingClientRect());
      }
    }
    rs.forEach(function (b) { l = Math.min(l, b.left); r = Math.max(r, b.right); });
    var top = rs[0].top;
    ov.style.left = (l + scrollX) + 'px';
    ov.style.top = (top + scrollY) + 'px';
    ov.style.width = (r - l) + 'px';
    ov.style.height = (rs[rs.length - 1].bottom - top) + 'px';
    if (i !== at) {
      at = i;
      rows.forEach(function (c, m) {
        var s = c.dataset.cells, x0 = rs[m].left - l, y = rs[m].top - top;
        for (var k = 0; k < s.length; k++) {
          var x = x0 + k * CW;
          h += '<area shape=rect coords="' + x + ',' + y + ',' + (x + CW) + ',' + (y + CH) +
               '" title="' + tip(c, k) + '">';
        }
      });
      mp.innerHTML = h;
    }
  }

  if (waiting === 0) draw();
}
