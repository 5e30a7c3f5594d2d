// The statistics display kit: formats, indicator tile, charts and viewer avatar.
export * from './format.js';
export { niceAxis, smoothPath } from './geometry.js';
export { kpiTile, TONES } from './tile.js';
export { dayChart, minuteChart } from './charts.js';
export { viewerAvatar } from './avatar.js';
export { isPlatformImage, avatarHue, avatarLetter } from './avatar-rules.js';
