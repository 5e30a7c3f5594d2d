// The settings page's certified TikTok account: its name, picture and figures once linked, else
// the sign-in through the browser, with the code to compare while TikTok is waited for.
import { el, icon, dayText, isInlineImage } from '../../runtime/dom.js';
import { keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
import { markBusy } from '../../runtime/focus.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { confirmPrompt } from '../../runtime/dialog.js';
import { inApp } from '../../runtime/client.js';
import { tiktokLoginCancel, tiktokLoginPoll, tiktokLoginStart, tiktokLogout } from '../../runtime/commands.gen.js';
import { compactFigure } from './figures.js';

const POLL_MS = 2000;
const FIGURES = [
  ['followers', 'Abonnés'],
  ['following', 'Abonnements'],
  ['likes', "J'aime"],
  ['videos', 'Vidéos'],
];

export function settingsCertified(st) {
  const { account } = st;
  let accountBusy = false;

  // The box's three states, each made once (when first shown) and written from the status: the
  // account linked, the wait for TikTok with its code, the offer to sign in.
  let linked = null;
  let waiting = null;
  let offer = null;

  function makeLinked() {
    const v = {};
    v.picture = el('img', { class: 'cert-avatar', alt: '', width: '48', height: '48', hidden: true });
    v.letter = el('span', { class: 'cert-avatar cert-letter' });
    v.name = el('b');
    v.handle = el('span', { class: 'cert-handle' });
    v.since = el('p', { class: 'hint' });
    v.figures = el('div', {
      class: 'cert-figures',
      title: 'Chiffres du compte au moment de la connexion (se reconnecter pour les mettre à jour).',
    });
    v.logout = el('button', { type: 'button', class: 'btn btn-secondary', onclick: logout }, 'Se déconnecter');
    v.parts = [
      el('h4', null, 'Compte TikTok certifié'),
      el(
        'div',
        { class: 'cert-id' },
        v.picture,
        v.letter,
        el('div', null, v.name, v.handle, v.since, el('span', { class: 'badge badge-success' }, 'Compte certifié')),
      ),
      v.figures,
      v.logout,
    ];
    return v;
  }

  function drawLinked(a) {
    if (!linked) linked = makeLinked();
    const name = (a.display_name && String(a.display_name).trim()) || (a.username ? `@${a.username}` : 'Compte TikTok');
    const letter = (
      String(a.display_name || '')
        .trim()
        .replace(/^@/, '')[0] || '?'
    ).toUpperCase();
    const picture = isInlineImage(a.avatar, ['jpeg', 'png', 'webp']);
    linked.picture.hidden = !picture;
    linked.letter.hidden = picture;
    setAttrs(linked.picture, { src: picture ? a.avatar : null });
    setText(linked.letter, letter);
    setText(linked.name, name);
    const handle = a.username && `@${a.username}` !== name;
    linked.handle.hidden = !handle;
    setText(linked.handle, handle ? ` @${a.username}` : '');
    setText(linked.since, typeof a.linked_at_ms === 'number' ? `Connecté le ${dayText(new Date(a.linked_at_ms))}` : '');
    const stats = a.stats || {};
    const figures = FIGURES.map(([key, label]) => ({ key, label, text: compactFigure(stats[key]) })).filter(
      (f) => f.text,
    );
    keyedRows(linked.figures, figures, {
      key: (f) => f.key,
      build: (row) => {
        row.value = el('b');
        return el('span', { class: 'cert-figure' }, row.value, ' ', row.item.label);
      },
      update: (row, f) => setText(row.value, f.text),
    });
    // Marked unusable rather than disabled while busy: a disabled button loses the keyboard's focus.
    markBusy(linked.logout, !!accountBusy);
    return linked.parts;
  }

  function drawWaiting() {
    if (!waiting) {
      waiting = { code: el('div', { class: 'cert-code' }) };
      waiting.parts = [
        el('h4', null, 'Compte TikTok certifié'),
        el('p', null, icon('fa-spinner fa-spin'), ' En attente de TikTok dans votre navigateur…'),
        el('p', { class: 'hint' }, 'Vérifiez que la page affiche le même code, puis acceptez sur TikTok :'),
        waiting.code,
        el('button', { type: 'button', class: 'btn btn-ghost', onclick: cancelLogin }, 'Annuler'),
      ];
    }
    setText(waiting.code, st.loginCode);
    return waiting.parts;
  }

  function drawOffer() {
    if (!offer) {
      offer = {
        start: el(
          'button',
          { type: 'button', class: 'btn btn-primary', onclick: startLogin },
          'Se connecter avec TikTok',
        ),
      };
      offer.parts = [
        el('h4', null, 'Compte TikTok certifié'),
        offer.start,
        el(
          'p',
          { class: 'hint' },
          "Certifie votre compte TikTok dans l'application (nom, photo et pseudo seulement). Votre live continue d'utiliser le @ ci-dessus.",
        ),
      ];
    }
    offer.start.disabled = !inApp;
    markBusy(offer.start, !!accountBusy);
    return offer.parts;
  }

  const drawAccount = () => {
    const a = st.accountStatus.account;
    const shown = a
      ? drawLinked(a)
      : st.loginCode !== null
        ? drawWaiting()
        : st.accountStatus.enabled
          ? drawOffer()
          : null;
    place(account, shown);
    account.hidden = !shown;
  };
  const endWait = () => {
    st.loginCode = null;
    clearTimeout(st.pollTimer);
    st.pollTimer = null;
  };
  const poll = async () => {
    let answer;
    try {
      answer = await tiktokLoginPoll();
    } catch (e) {
      answer = { status: 'error', message: String(e) };
    }
    if (!st.alive || st.loginCode === null) return;
    const status = answer && answer.status;
    if (status === 'pending') {
      st.pollTimer = setTimeout(poll, POLL_MS);
      return;
    }
    endWait();
    if (status === 'ok') {
      st.accountStatus = { ...st.accountStatus, account: answer.account || null };
      const a = answer.account || {};
      toast(
        `Compte TikTok connecté : ${(a.display_name && String(a.display_name).trim()) || (a.username ? `@${a.username}` : 'Compte TikTok')}.`,
        'success',
      );
    } else if (status === 'expired') {
      toast('La connexion a expiré (10 minutes). Relancez « Se connecter avec TikTok ».', 'warning');
    } else if (status === 'error') {
      errorToast(answer.message || 'La connexion avec TikTok a échoué.');
    }
    drawAccount();
  };
  async function startLogin() {
    if (accountBusy) return;
    accountBusy = true;
    drawAccount();
    try {
      const answer = await tiktokLoginStart();
      st.loginCode = String((answer && answer.code) || '');
      st.pollTimer = setTimeout(poll, POLL_MS);
    } catch (e) {
      errorToast(e);
    } finally {
      accountBusy = false;
      if (st.alive) drawAccount();
    }
  }
  function cancelLogin() {
    endWait();
    drawAccount();
    tiktokLoginCancel().catch(errorToast);
  }
  async function logout() {
    if (accountBusy) return;
    const ok = await confirmPrompt(
      'Se déconnecter de TikTok',
      'Le compte TikTok certifié sera effacé de cet ordinateur. Vous pourrez le reconnecter à tout moment.',
      'Se déconnecter',
      true,
    );
    if (!ok) return;
    accountBusy = true;
    drawAccount();
    try {
      await tiktokLogout();
      st.accountStatus = { ...st.accountStatus, account: null };
      toast('Compte TikTok déconnecté de cet ordinateur.', 'success');
    } catch (e) {
      errorToast(e);
    } finally {
      accountBusy = false;
      if (st.alive) drawAccount();
    }
  }

  return { drawAccount, endWait };
}
