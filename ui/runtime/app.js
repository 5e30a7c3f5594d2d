// The shell's own services for pages: version, updater, restart. Outside the application
// they are absent.
import { inApp } from './shell.js';

function service() {
  return inApp ? window.__TROVALEN__ : null;
}

export function appVersion() {
  const s = service();
  return s ? s.version() : Promise.reject(new Error('hors application'));
}

// Resolves with {version, notes} when an update is offered, else null.
export function checkUpdate() {
  const s = service();
  return s ? s.checkUpdate() : Promise.reject(new Error('hors application'));
}

// Downloads and installs the offered update; `onEvent` receives {kind: "started",
// content_length} | {kind: "progress", chunk_length} | {kind: "finished"}.
export function downloadAndInstall(onEvent) {
  const s = service();
  return s ? s.downloadAndInstall(onEvent) : Promise.reject(new Error('hors application'));
}

export function restartApp() {
  const s = service();
  return s ? s.restart() : Promise.reject(new Error('hors application'));
}
