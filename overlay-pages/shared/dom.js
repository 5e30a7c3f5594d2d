// The renderers' way to build nodes: texts from a snapshot (viewer nicks, chat lines, gift names)
// become text nodes, never markup, and no attribute can carry a handler.
import { ELEMENT_TYPES } from './ov-styles.js';

// Attributes a renderer may not set: handlers, inline styles (the style goes through the
// checked modules) and framed documents.
const FORBIDDEN = /^(on|style$|srcdoc$|formaction$)/i;

// The attribute that marks a node as the named element the style's overrides aim at.
export function el(id) {
  if (!Object.prototype.hasOwnProperty.call(ELEMENT_TYPES, id)) throw new Error(`unknown element "${id}"`);
  return { 'data-el': id };
}

function append(node, child) {
  if (child === null || child === undefined || child === false) return;
  if (Array.isArray(child)) {
    for (const c of child) append(node, c);
  } else if (typeof child === 'object' && typeof child.nodeType === 'number') {
    node.appendChild(child);
  } else {
    node.appendChild(node.ownerDocument.createTextNode(String(child)));
  }
}

function build(namespace, tag, attrs, children) {
  const node = document.createElementNS(namespace, tag);
  for (const [name, value] of Object.entries(attrs || {})) {
    if (value === null || value === undefined || value === false) continue;
    if (FORBIDDEN.test(name)) throw new Error(`the attribute "${name}" is not set by renderers`);
    node.setAttribute(name, value === true ? '' : String(value));
  }
  append(node, children);
  return node;
}

// An HTML node: `attrs` maps attribute names to values ("class" included; null, undefined and
// false leave one out), `children` are nodes, texts, numbers or lists of them.
export function h(tag, attrs, ...children) {
  return build('http://www.w3.org/1999/xhtml', tag, attrs, children);
}

// The same for an SVG node (wheels, rings, gauges).
export function svg(tag, attrs, ...children) {
  return build('http://www.w3.org/2000/svg', tag, attrs, children);
}

// Puts a value as the whole text of a node, when it differs: nothing shown for no value.
export function setText(node, value) {
  const text = value === null || value === undefined ? '' : String(value);
  if (node.textContent !== text) node.textContent = text;
}
