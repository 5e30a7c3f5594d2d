// A TikTok gift animation drawn on a canvas: each frame of its video holds the colour picture in
// one rectangle and the transparency mask (in its red channel) in another, given by the play's
// `config` in video pixels. WebGL composes them; without it a 2D canvas does, at half size.

const MAX_SIDE = 8192;

const whole = (v) => Number.isInteger(v) && v >= 0 && v <= MAX_SIDE;

// Whether `config` describes an animation the page can draw: sizes above 0 and both rectangles of
// four whole numbers inside the video frame.
export function validLayout(config) {
  if (!config || typeof config !== 'object') return false;
  const { video_w: vw, video_h: vh, w, h, rgb, alpha } = config;
  if (![vw, vh, w, h].every((v) => whole(v) && v > 0)) return false;
  const inside = (r) =>
    Array.isArray(r) &&
    r.length === 4 &&
    r.every(whole) &&
    r[2] > 0 &&
    r[3] > 0 &&
    r[0] + r[2] <= vw &&
    r[1] + r[3] <= vh;
  return inside(rgb) && inside(alpha);
}

// A rectangle of video pixels as fractions of the video's size.
export function normalised(rect, vw, vh) {
  return [rect[0] / vw, rect[1] / vh, rect[2] / vw, rect[3] / vh];
}

// The largest size of the animation's ratio (w by h) inside a box, in the box's units.
export function fitBox(w, h, boxW, boxH) {
  const k = Math.min(boxW / w, boxH / h);
  return { width: w * k, height: h * k };
}

// The canvas's drawing size for a box shown at `boxW` by `boxH` CSS pixels: the animation's own
// size scaled to the box's device pixels, never above its own size nor below a tenth of it.
export function drawSize(w, h, boxW, boxH, ratio) {
  let k = Math.max((boxW * ratio) / w, (boxH * ratio) / h);
  k = Number.isFinite(k) ? Math.min(1, Math.max(0.1, k)) : 1;
  return { width: Math.max(1, Math.round(w * k)), height: Math.max(1, Math.round(h * k)) };
}

const VERTEX = `attribute vec2 p;
varying vec2 uv;
void main() {
  uv = vec2((p.x + 1.0) * 0.5, 1.0 - (p.y + 1.0) * 0.5);
  gl_Position = vec4(p, 0.0, 1.0);
}`;
const FRAGMENT = `precision mediump float;
uniform sampler2D frame;
uniform vec4 rgb;
uniform vec4 mask;
varying vec2 uv;
void main() {
  vec3 colour = texture2D(frame, rgb.xy + uv * rgb.zw).rgb;
  float a = texture2D(frame, mask.xy + uv * mask.zw).r;
  gl_FragColor = vec4(colour * a, a);
}`;

// The WebGL painter of `canvas`, or null when WebGL or its shaders are missing.
export function glPainter(canvas, config) {
  let gl = null;
  try {
    gl = canvas.getContext('webgl', {
      premultipliedAlpha: true,
      alpha: true,
      antialias: false,
      depth: false,
      stencil: false,
      preserveDrawingBuffer: false,
      powerPreference: 'high-performance',
      desynchronized: true,
    });
  } catch {
    gl = null;
  }
  if (!gl) return null;
  const shader = (type, text) => {
    const s = gl.createShader(type);
    gl.shaderSource(s, text);
    gl.compileShader(s);
    return gl.getShaderParameter(s, gl.COMPILE_STATUS) ? s : null;
  };
  const vs = shader(gl.VERTEX_SHADER, VERTEX);
  const fs = shader(gl.FRAGMENT_SHADER, FRAGMENT);
  if (!vs || !fs) return null;
  const program = gl.createProgram();
  gl.attachShader(program, vs);
  gl.attachShader(program, fs);
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
  gl.useProgram(program);
  const corners = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, corners);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
  const p = gl.getAttribLocation(program, 'p');
  gl.enableVertexAttribArray(p);
  gl.vertexAttribPointer(p, 2, gl.FLOAT, false, 0, 0);
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  gl.uniform1i(gl.getUniformLocation(program, 'frame'), 0);
  gl.uniform4fv(gl.getUniformLocation(program, 'rgb'), normalised(config.rgb, config.video_w, config.video_h));
  gl.uniform4fv(gl.getUniformLocation(program, 'mask'), normalised(config.alpha, config.video_w, config.video_h));
  // The graphics renderer's name, for the render report (unmasked when the browser gives it).
  let gpu = '';
  try {
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    gpu = String((info && gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) || gl.getParameter(gl.RENDERER) || '');
  } catch {
    gpu = '';
  }
  return {
    kind: 'webgl',
    gpu,
    draw(source) {
      gl.viewport(0, 0, canvas.width, canvas.height);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
      gl.clearColor(0, 0, 0, 0);
      gl.clear(gl.COLOR_BUFFER_BIT);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    },
  };
}

// The 2D painter of `canvas`, at half size: null when the two rectangles differ in size once
// halved.
export function canvasPainter(canvas, config, doc = document) {
  const half = (v) => Math.max(1, Math.round(v * 0.5));
  const rgb = config.rgb.map((v) => Math.round(v * 0.5));
  const mask = config.alpha.map((v) => Math.round(v * 0.5));
  if (rgb[2] !== mask[2] || rgb[3] !== mask[3] || rgb[2] < 1 || rgb[3] < 1) return null;
  const work = doc.createElement('canvas');
  work.width = half(config.video_w);
  work.height = half(config.video_h);
  const read = work.getContext('2d', { willReadFrequently: true });
  canvas.width = rgb[2];
  canvas.height = rgb[3];
  const out = canvas.getContext('2d');
  if (!read || !out) return null;
  return {
    kind: '2d',
    gpu: '',
    draw(source) {
      read.clearRect(0, 0, work.width, work.height);
      read.drawImage(source, 0, 0, work.width, work.height);
      const colour = read.getImageData(rgb[0], rgb[1], rgb[2], rgb[3]);
      const alpha = read.getImageData(mask[0], mask[1], mask[2], mask[3]).data;
      const pixels = colour.data;
      for (let i = 0; i < pixels.length; i += 4) pixels[i + 3] = alpha[i];
      out.putImageData(colour, 0, 0);
    },
  };
}

// The best painter of `canvas` for the layout: WebGL, else the 2D canvas; null when neither.
// `only` forces one kind ("webgl" or "2d").
export function painterFor(canvas, config, only = null) {
  if (!validLayout(config)) return null;
  if (only !== '2d') {
    const gl = glPainter(canvas, config);
    if (gl || only === 'webgl') return gl;
  }
  return canvasPainter(canvas, config, canvas.ownerDocument || document);
}

// Draws every new frame of `video` with `painter` until `stop()` returns true: on each video
// frame where the browser tells them, else on each animation frame.
export function drawFrames(video, painter, stop) {
  const step = () => {
    if (stop()) return;
    if (video.readyState >= 2) {
      try {
        painter.draw(video);
      } catch {
        // A frame the browser cannot hand over yet: the next one is tried.
      }
    }
    next();
  };
  const next = () => {
    if (typeof video.requestVideoFrameCallback === 'function') video.requestVideoFrameCallback(step);
    else requestAnimationFrame(step);
  };
  next();
}
