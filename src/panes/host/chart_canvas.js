// The chart pane's script (see chart_canvas.h), given whole at the top of the canvas page.
//
// Until kuvraDrawChart has drawn the canvases (or has given up) nothing is painted, so that no
// frame shows rows without their cells; after three seconds the page shows whatever it holds.
document.documentElement.style.visibility = 'hidden';
setTimeout(function () { document.documentElement.style.visibility = ''; }, 3000);

// Draws every slot canvas, each cell `width` x `height` pixels. data-cells holds one character
// a cell: the state whose picture the cell shows, or '-' for an empty cell; data-tips the
// cells' labels, blank-separated. Each picture (the state's digit and `suffix`, beside the
// page) is loaded once, as the cells of the page as written would load it, and read back as
// pixels at the cells' size; each canvas is then written with one putImageData. Where the
// pictures' pixels cannot be read, each cell is drawn with drawImage instead.
function kuvraDrawChart(width, height, suffix) {
  var W = width, H = height;
  var cs = document.querySelectorAll('canvas[data-cells]'), pics = {}, waiting = 0;

  function show() { document.documentElement.style.visibility = ''; }

  function pixels(i) {
    var k = document.createElement('canvas');
    k.width = W;
    k.height = H;
    var g = k.getContext('2d');
    g.drawImage(i, 0, 0, W, H);
    return g.getImageData(0, 0, W, H).data;
  }

  function fill(c, px) {
    var s = c.dataset.cells, n = s.length, g = c.getContext('2d'),
        im = g.createImageData(n * W, H), o = im.data, r = n * W * 4;
    for (var k = 0; k < n; k++) {
      var p = px[s[k]];
      if (!p) continue;
      for (var y = 0; y < H; y++) {
        var t = y * r + k * W * 4, f = y * W * 4;
        for (var b = 0; b < W * 4; b++) o[t + b] = p[f + b];
      }
    }
    g.putImageData(im, 0, 0);
  }

  function each(c) {
    var s = c.dataset.cells, g = c.getContext('2d');
    for (var k = 0; k < s.length; k++) {
      var q = pics[s[k]];
      if (q && q.naturalWidth) g.drawImage(q, k * W, 0, W, H);
    }
  }

  function draw() {
    try {
      var px = {};
      try {
        for (var d in pics)
          if (pics[d].naturalWidth) px[d] = pixels(pics[d]);
        cs.forEach(function (c) { fill(c, px); });
      } catch (e) {
        cs.forEach(each);
      }
    } finally {
      show();
    }
  }

  cs.forEach(function (c, n) {
    var s = c.dataset.cells, t = c.dataset.tips.split(' ');
    for (var k = 0; k < s.length; k++) {
      var d = s[k];
      if (d === '-' || pics[d]) continue;
      var i = new Image();
      pics[d] = i;
      waiting++;
      i.onload = i.onerror = function () { if (--waiting === 0) draw(); };
      i.src = d + suffix;
    }
    c.tips = t;
    c.onmousemove = function () { around(n); };
  });

  // The tips: a transparent picture over the rows around the pointer, with an area of its own
  // for each recorded cell, titled with its label. Under the pointer there is always the
  // element whose title is the tip, as over the pictures of the page as written. Made at the
  // first hover, so that a page nobody points at has no picture at all.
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
          if (s[k] === '-') continue;
          var x = x0 + k * W;
          h += '<area shape=rect coords="' + x + ',' + y + ',' + (x + W) + ',' + (y + H) +
               '" title="' + c.tips[k] + '">';
        }
      });
      mp.innerHTML = h;
    }
  }

  if (waiting === 0) draw();
}
