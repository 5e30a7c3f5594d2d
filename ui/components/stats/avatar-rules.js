// The rules of a viewer's avatar: its letter, its colour and the pictures it may show.

// The platform's image hosts (subdomains of these only), as the back end accepts them.
export const IMAGE_HOST_SUFFIXES = [
  'tiktokcdn.com',
  'tiktokcdn-us.com',
  'tiktokcdn-eu.com',
  'byteimg.com',
  'ibyteimg.com',
];

// The first character of the trimmed name, upper-cased; "?" without a name.
export function avatarLetter(name) {
  const first = Array.from(String(name ?? '').trim())[0];
  return first ? first.toLocaleUpperCase('fr-FR') : '?';
}

// The hue of a name: a 32-bit hash (5381, then × 33 plus each UTF-16 code unit) modulo 360.
export function avatarHue(name) {
  const text = String(name ?? '');
  let hash = 5381;
  for (let i = 0; i < text.length; i++) hash = (hash * 33 + text.charCodeAt(i)) >>> 0;
  return hash % 360;
}

const URL_CHARS = /^[A-Za-z0-9\-._~:/?#[\]@!$&'()*+,;=%]+$/;

// Whether an address is a picture of the platform's image hosts that the page may load.
export function isPlatformImage(address) {
  if (typeof address !== 'string') return false;
  const text = address.trim();
  if (text.length > 1024 || !text.startsWith('https://') || !URL_CHARS.test(text)) return false;
  // A port written out, even the default one, is refused as well.
  const authority = text.slice('https://'.length).split(/[/?#]/)[0];
  if (authority.includes(':') || authority.includes('@')) return false;
  let url;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  if (url.protocol !== 'https:' || url.port !== '' || url.username !== '' || url.password !== '') return false;
  const host = url.hostname.toLowerCase();
  return IMAGE_HOST_SUFFIXES.some((s) => host.endsWith(`.${s}`) && host.length > s.length + 1);
}
