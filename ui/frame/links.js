// Overlay links that the network blocks: a check after start, its notice, and the repair.
import { el, icon } from '../runtime/dom.js';
import { inApp } from '../runtime/shell.js';
import { toast, errorToast } from '../runtime/toast.js';
import { readLocal, writeLocal } from '../runtime/storage.js';
import { overlayCheckLinks, overlayFixLinks } from '../runtime/commands.gen.js';
import { bandNotice } from './notices.js';

export const BLOCKED_LINKS_TEXT =
  "Le réseau de ce PC bloque les liens locaux : les liens d'overlay sont en 127.0.0.1, que TikTok ZEZA Studio refuse (« Saisis l'URL correcte »).";

export function linksBlocked(status) {
  return !!status && !status.error && status.link_blocked === true;
}

// Whether this system can repair the links (the back end says so in its status: the repair adds a
// line to the hosts file, which only some systems allow).
export function canRepairLinks(status) {
  return !!status && status.link_repair === true;
}

// What a system without the repair can still do.
export const NO_REPAIR_TEXT =
  "La réparation automatique n'est pas disponible sur ce système : les liens en 127.0.0.1 restent utilisables dans OBS.";

// The warning the streamer read and closed, remembered so that it comes back only when it changed
// (the links were fine in between, or the repair became possible).
const WARNED_KEY = 'trovalen.blockedLinks.warned';

function warningKey(status) {
  return canRepairLinks(status) ? 'blocked-repairable' : 'blocked';
}

let repairing = null;

// One repair at a time; a second call while one runs gets the same result.
export function repairLinks() {
  if (!repairing) {
    repairing = (async () => {
      try {
        const reply = await overlayFixLinks();
        if (reply && reply.ok) {
          if (linksBlocked(reply.status)) {
            toast(
              "La ligne est ajoutée, mais le nom local ne répond toujours pas : redémarre le PC puis rouvre l'app.",
              'warning',
            );
          } else {
            toast('Liens réparés : copie à nouveau le lien dans TikTok ZEZA Studio.', 'success');
          }
          return reply.status || null;
        }
        toast("Réparation annulée : Windows n'a pas eu ton accord.", 'warning');
        return null;
      } catch (e) {
        errorToast(e);
        return null;
      } finally {
        repairing = null;
      }
    })();
  }
  return repairing;
}

// The notice of blocked links waiting for its moment: {status} once the check found it due.
let due = null;

// Checks the links a while after start; a notice that is due waits for a moment of the streamer's
// own (see offerBlockedLinksNotice): opened by itself, it would come over whatever they click.
export function scheduleBlockedLinksCheck() {
  if (!inApp) return;
  setTimeout(async () => {
    let status;
    try {
      status = await overlayCheckLinks();
    } catch {
      return;
    }
    if (!status || status.error) return;
    if (!linksBlocked(status)) {
      writeLocal(WARNED_KEY, '');
      due = null;
      return;
    }
    if (readLocal(WARNED_KEY) === warningKey(status)) return;
    due = { status };
  }, 4000);
}

// The page of the links the notice speaks of.
const NOTICE_PAGE = 'overlay';

// Puts the notice of blocked links, when one is due, in the band as the streamer opens the page it
// speaks of (`pageId`, before that page is drawn). Remembered once the streamer has closed it, so
// that it comes back only when it changed (the links were fine in between, or the repair became
// possible), and at the next start when the program stopped while it waited.
export async function offerBlockedLinksNotice(pageId) {
  if (!due || pageId !== NOTICE_PAGE) return;
  const { status } = due;
  due = null;
  const repairable = canRepairLinks(status);
  const choice = await bandNotice({
    title: "Liens d'overlay bloqués par ton réseau",
    body: [
      el('p', null, icon('fa-triangle-exclamation'), ' ', BLOCKED_LINKS_TEXT),
      repairable
        ? "Trovalen ZEZA peut le réparer tout seul : Windows va te demander d'autoriser la modification (une seule fois)."
        : NO_REPAIR_TEXT,
    ],
    buttons: repairable
      ? [
          { label: 'Plus tard', value: 'later', class: 'btn-ghost' },
          { label: 'Réparer automatiquement', value: 'fix', class: 'btn-primary' },
        ]
      : [{ label: "J'ai compris", value: 'ok', class: 'btn-primary' }],
  });
  writeLocal(WARNED_KEY, warningKey(status));
  if (choice === 'fix') repairLinks();
}
