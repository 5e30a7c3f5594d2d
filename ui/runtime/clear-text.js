// Whether a server's secret would cross a network unprotected: the host of an address names this
// computer or not, and the notice shown under a console address (RCON always sends its password
// in clear; ServerTap only without https). Shared by the personal games' connection forms and the
// Minecraft page.

export const RCON_CLEAR_TEXT = 'RCON envoie le mot de passe en clair : à réserver à un réseau de confiance.';
export const SERVERTAP_CLEAR_TEXT =
  'ServerTap sans https envoie la clé en clair : à réserver à un réseau de confiance.';

// The host of an address as typed: without an http(s) scheme, a path, a trailing dot or a port
// ("[::1]:25575", "127.0.0.1:80"); IPv6 without its brackets.
function bareHost(address) {
  let host = String(address ?? '')
    .trim()
    .toLowerCase()
    .replace(/^https?:\/\//, '')
    .split(/[/?#]/)[0];
  if (host.startsWith('[')) {
    const end = host.indexOf(']');
    host = host.slice(1, end < 0 ? undefined : end);
  } else if ((host.match(/:/g) || []).length === 1) {
    host = host.split(':')[0];
  }
  return host.replace(/\.$/, '');
}

// Whether an address names this computer: localhost, 127.0.0.0/8, ::1 or an IPv4-mapped 127
// address, with or without a scheme and a port.
export function isLoopbackHost(address) {
  const host = bareHost(address);
  if (host === 'localhost') return true;
  const v4 = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(host);
  if (v4) return v4.slice(1).every((p) => Number(p) <= 255) && Number(v4[1]) === 127;
  if (!host.includes(':') || !/^[0-9a-f:.]+$/.test(host)) return false;
  let canonical;
  try {
    canonical = new URL(`http://[${host}]/`).hostname;
  } catch {
    return false;
  }
  if (canonical === '[::1]') return true;
  const mapped = /^\[::ffff:([0-9a-f]{1,4}):[0-9a-f]{1,4}\]$/.exec(canonical);
  return !!mapped && parseInt(mapped[1], 16) >> 8 === 127;
}

// The notice under the address when the secret would cross the network unprotected, or null.
export function clearTextNotice(method, address) {
  const host = String(address ?? '').trim();
  if (!host || isLoopbackHost(host)) return null;
  if (method === 'servertap') return /^https:\/\//i.test(host) ? null : SERVERTAP_CLEAR_TEXT;
  return RCON_CLEAR_TEXT;
}
