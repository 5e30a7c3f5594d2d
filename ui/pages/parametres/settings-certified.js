// The settings page's certified TikTok account: its name, picture and figures once linked, else
// the sign-in through the browser, with the code to compare while TikTok is waited for.
import { el, icon, clear, dayText, isInlineImage } from '../../runtime/dom.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { confirmPrompt } from '../../runtime/dialog.js';
import { inApp } from '../../runtime/client.js';
import { tiktokLoginCancel, tiktokLoginPoll, tiktokLoginStart, tiktokLogout } from '../../runtime/commands.gen.js';
import { compactFigure } from './figures.js';

const POLL_MS = 2000;

export function settingsCertified(st) {
  const { account } = st;
  let accountBusy = false;

  const drawAccount = () => {
    clear(account);
    const a = st.accountStatus.account;
    if (a) {
      const name =
        (a.display_name && String(a.display_name).trim()) || (a.username ? `@${a.username}` : 'Compte TikTok');
      const letter = (
        String(a.display_name || '')
          .trim()
          .replace(/^@/, '')[0] || '?'
      ).toUpperCase();
      const avatar = isInlineImage(a.avatar, ['jpeg', 'png', 'webp'])
        ? el('img', { class: 'cert-avatar', src: a.avatar, alt: '', width: '48', height: '48' })
        : el('span', { class: 'cert-avatar cert-letter' }, letter);
      const figures = el('div', {
        class: 'cert-figures',
        title: 'Chiffres du compte au moment de la connexion (se reconnecter pour les mettre à jour).',
      });
      const stats = a.stats || {};
      for (const [key, label] of [
        ['followers', 'Abonnés'],
        ['following', 'Abonnements'],
        ['likes', "J'aime"],
        ['videos', 'Vidéos'],
      ]) {
        const text = compactFigure(stats[key]);
        if (text) figures.appendChild(el('span', { class: 'cert-figure' }, el('b', null, text), ' ', label));
      }
      account.append(
        el('h4', null, 'Compte TikTok certifié'),
        el(
          'div',
          { class: 'cert-id' },
          avatar,
          el(
            'div',
            null,
            el('b', null, name),
            a.username && `@${a.username}` !== name ? el('span', { class: 'cert-handle' }, ` @${a.username}`) : null,
            el(
              'p',
              { class: 'hint' },
              typeof a.linked_at_ms === 'number' ? `Connecté le ${dayText(new Date(a.linked_at_ms))}` : '',
            ),
            el('span', { class: 'badge badge-success' }, 'Compte certifié'),
          ),
        ),
        figures,
        el(
          'button',
          { type: 'button', class: 'btn btn-secondary', disabled: accountBusy, onclick: logout },
          'Se déconnecter',
        ),
      );
    } else if (st.loginCode !== null) {
      account.append(
        el('h4', null, 'Compte TikTok certifié'),
        el('p', null, icon('fa-spinner fa-spin'), ' En attente de TikTok dans votre navigateur…'),
        el('p', { class: 'hint' }, 'Vérifiez que la page affiche le même code, puis acceptez sur TikTok :'),
        el('div', { class: 'cert-code' }, st.loginCode),
        el('button', { type: 'button', class: 'btn btn-ghost', onclick: cancelLogin }, 'Annuler'),
      );
    } else if (st.accountStatus.enabled) {
      account.append(
        el('h4', null, 'Compte TikTok certifié'),
        el(
          'button',
          { type: 'button', class: 'btn btn-primary', disabled: accountBusy || !inApp, onclick: startLogin },
          'Se connecter avec TikTok',
        ),
        el(
          'p',
          { class: 'hint' },
          "Certifie votre compte TikTok dans l'application (nom, photo et pseudo seulement). Votre live continue d'utiliser le @ ci-dessus.",
        ),
      );
    }
    account.hidden = !account.firstChild;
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
