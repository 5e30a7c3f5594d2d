// A library frame drawn around a box of w × h, as SVG nodes built one by one (never markup) from
// its artwork: the overlay page, the editor's canvas and the frame library's thumbnails and
// preview draw it alike. Answers the node and the inner path (that clips the background).
import { svg } from './dom.js';
import { frameSurface } from './frame-art.js';
import { frameDrawing } from './frame-artworks.js';

// The plain tree of a frame's drawing (see frame-art.js) and its inner path.
export function libraryFrameTree(frame, lib, w, h, id) {
  const surface = frameSurface(frame, lib, w, h, id);
  return { tree: frameDrawing(frame, surface), inner: surface.inner };
}

function build(n) {
  return svg(n.tag, n.attrs, n.children.map(build));
}

export function libraryFrameSvg(frame, lib, w, h, id) {
  const { tree, inner } = libraryFrameTree(frame, lib, w, h, id);
  return { node: build(tree), inner };
}
