// Version texts: parsing, labels and ordering.
const SEMVER = /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?$/;

export function parseVersion(text) {
  if (typeof text !== 'string') return null;
  const m = SEMVER.exec(text.trim());
  if (!m) return null;
  return { major: Number(m[1]), minor: Number(m[2]), patch: Number(m[3]), pre: m[4] ? m[4].split('.') : [] };
}

function betaNumber(v) {
  return v && v.pre.length === 2 && v.pre[0] === 'beta' && /^\d+$/.test(v.pre[1]) ? v.pre[1] : null;
}

// "Bêta 12", "Version 1.0.94", or the text unchanged.
export function longLabel(text) {
  const v = parseVersion(text);
  const beta = betaNumber(v);
  if (beta !== null) return `Bêta ${beta}`;
  if (v) return `Version ${text.trim()}`;
  return text;
}

// "Bêta 12" or "version 1.0.94".
export function shortLabel(text) {
  const beta = betaNumber(parseVersion(text));
  if (beta !== null) return `Bêta ${beta}`;
  return `version ${String(text).trim()}`;
}

function comparePre(a, b) {
  if (!a.length && !b.length) return 0;
  if (!a.length) return 1;
  if (!b.length) return -1;
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    if (i >= a.length) return -1;
    if (i >= b.length) return 1;
    const x = a[i];
    const y = b[i];
    const xn = /^\d+$/.test(x);
    const yn = /^\d+$/.test(y);
    if (xn && yn) {
      const d = Number(x) - Number(y);
      if (d) return Math.sign(d);
    } else if (xn !== yn) {
      return xn ? -1 : 1;
    } else if (x !== y) {
      return x < y ? -1 : 1;
    }
  }
  return 0;
}

// Negative, zero or positive; a text that does not parse ranks above every version that does.
export function compareVersions(a, b) {
  const x = parseVersion(a);
  const y = parseVersion(b);
  if (!x || !y) return !x && !y ? 0 : x ? -1 : 1;
  for (const k of ['major', 'minor', 'patch']) {
    if (x[k] !== y[k]) return Math.sign(x[k] - y[k]);
  }
  return comparePre(x.pre, y.pre);
}

// Whether `current` is a release newer than the one recorded (none recorded counts as older).
export function isNewRelease(current, recorded) {
  if (!parseVersion(current)) return false;
  return recorded === null || recorded === undefined || recorded === '' || compareVersions(current, recorded) > 0;
}
