// The file dialog helpers: the shell's open dialog with the filters of what is asked for. Outside
// the application they open nothing and answer null.
import { inApp } from './shell.js';

const OPEN_FAILED = "Impossible d'ouvrir la fenêtre de sélection de fichier.";

// One file with the given filters ([{name, extensions}]): its path, or null.
export async function openFile(filters) {
  if (!inApp) return null;
  let answer;
  try {
    answer = await window.__TROVALEN__.openDialog({ multiple: false, directory: false, filters });
  } catch {
    throw OPEN_FAILED;
  }
  return typeof answer === 'string' && answer ? answer : null;
}

// The most files one pick hands on.
export const MAX_PICKED_FILES = 50;

// Several files with the given filters: their paths (at most 50, the first ones), or [] when
// none was chosen.
export async function openFiles(filters) {
  return (await openEveryFile(filters)).slice(0, MAX_PICKED_FILES);
}

// Several files with the given filters: every chosen path, for a caller that tells how many were
// left out; [] when none was chosen.
export async function openEveryFile(filters) {
  if (!inApp) return [];
  let answer;
  try {
    answer = await window.__TROVALEN__.openDialog({ multiple: true, directory: false, filters });
  } catch {
    throw OPEN_FAILED;
  }
  const paths = Array.isArray(answer) ? answer : typeof answer === 'string' && answer ? [answer] : [];
  return paths.filter((p) => typeof p === 'string' && p);
}

export function openSoundFile() {
  return openFile([{ name: 'Son (mp3, ogg, wav)', extensions: ['mp3', 'ogg', 'wav'] }]);
}

const FOLDER_FAILED = "Impossible d'ouvrir la fenêtre de sélection de dossier.";

// One folder, the dialog titled `title` and starting at `start`: its path, or null.
export async function openFolder(title, start = null) {
  if (!inApp) return null;
  let answer;
  try {
    answer = await window.__TROVALEN__.openDialog({
      multiple: false,
      directory: true,
      title,
      defaultPath: start || undefined,
    });
  } catch {
    throw FOLDER_FAILED;
  }
  return typeof answer === 'string' && answer ? answer : null;
}

const SAVE_FAILED = "Impossible d'ouvrir la fenêtre d'enregistrement de fichier.";

// Where to save a file proposed as `name` with the given filters: the chosen path, or null.
export async function saveFile(name, filters) {
  if (!inApp) return null;
  let answer;
  try {
    answer = await window.__TROVALEN__.saveDialog({ defaultPath: name, filters });
  } catch {
    throw SAVE_FAILED;
  }
  return typeof answer === 'string' && answer ? answer : null;
}
