// The main window's page while the full interface is not there yet: it says whether it runs in
// the application and shows the background notice when the window goes to the tray.
import { inApp, listen } from './runtime/shell.js';
import { getSettings } from './runtime/commands.gen.js';

const OUTSIDE_APP = 'Disponible uniquement dans l\'application Trovalen ZEZA.';
const TRAY_NOTICE = 'Trovalen ZEZA continue en arrière-plan (zone de notification, à côté de l\'horloge). ' +
  'Pour quitter : clic droit sur l\'icône › « Quitter ».';

function notice(text, ms) {
  const box = document.getElementById('notices');
  const item = document.createElement('div');
  item.className = 'notice';
  item.textContent = text;
  box.appendChild(item);
  setTimeout(() => item.remove(), ms);
}

async function start() {
  const status = document.getElementById('status');
  if (!inApp) {
    status.textContent = OUTSIDE_APP;
    return;
  }
  listen('tray_notice', () => notice(TRAY_NOTICE, 6000)).catch((e) => console.warn('listen tray_notice:', e));
  try {
    const settings = await getSettings();
    status.textContent = settings.tiktok_username
      ? 'Compte TikTok : @' + settings.tiktok_username
      : 'Aucun compte TikTok enregistré.';
  } catch (e) {
    status.textContent = String(e);
  }
}

start();
