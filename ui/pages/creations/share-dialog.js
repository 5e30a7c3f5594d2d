// Sharing a creation with the other streamers: the share dialog of a creation card (title, games,
// author, the scene that goes with it), the game picker it uses, and the pictures made small
// enough for the share server before they are sent.
import { el, icon, isInlineImage } from '../../runtime/dom.js';
import { toast } from '../../runtime/toast.js';
import { errorText } from '../../runtime/errors.js';
import { confirmPrompt, modal } from '../../runtime/dialog.js';
import {
  creationsImageData,
  customGamesList,
  getPresets,
  sceneShareCode,
  shareModSave,
  shareOversized,
  sharePublish,
  shareUnshare,
} from '../../runtime/commands.gen.js';
import { exportWarnings } from '../../components/share-rules.js';
import {
  AUTHOR_MAX,
  SHARE_PICTURE_MAX,
  SHARE_SIDE_MAX,
  TITLE_MAX,
  authorCheck,
  authorSent,
  gamesCountText,
  normaliseGames,
  shareCheck,
  shareCodeShown,
  shortGameLabel,
  smallerSide,
} from './gallery-rules.js';

const KEEP = '__garder__';
const fold = (s) =>
  String(s ?? '')
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase();

// The game picker of shares: "Tous les jeux", "Événements TikTok" and the games, with a search.
// `games`: {game, label, art (an inline picture, optional)}. Returns {node, value()}.
export function gamePicker(games, chosen) {
  let values = normaliseGames(chosen);
  const count = el('span', { class: 'gpl-count hint' });
  const cards = [];
  // A game's card picture, else the icon (also when the picture does not load).
  const pictureOr = (ic, art) => {
    if (!isInlineImage(art, ['webp'])) return icon(ic);
    const img = el('img', { class: 'gpl-pic', src: art, alt: '', loading: 'lazy' });
    img.addEventListener('error', () => img.replaceWith(icon(ic)), { once: true });
    return img;
  };
  const cardFor = (value, ic, label, line, search, art = null) => {
    const box = el('input', { type: 'checkbox', value });
    const node = el(
      'label',
      { class: 'gpl-card', 'data-game': value },
      box,
      pictureOr(ic, art),
      el('span', { class: 'gpl-label' }, label),
      line ? el('span', { class: 'hint' }, line) : null,
    );
    box.addEventListener('change', () => {
      if (box.checked) values = value === 'tous' ? ['tous'] : [...values.filter((v) => v !== 'tous'), value];
      else values = values.filter((v) => v !== value);
      show();
    });
    const card = { value, box, node, search: fold(search) };
    cards.push(card);
    return node;
  };
  const all = cardFor('tous', 'fa-globe', 'Tous les jeux', "L'overlay marche avec n'importe quel jeu", 'tous les jeux');
  const query = el('input', {
    type: 'search',
    class: 'form-control gpl-search',
    placeholder: 'Chercher un jeu',
    spellcheck: 'false',
    'aria-label': 'Chercher un jeu',
  });
  const none = el('p', { class: 'hint gpl-none', hidden: true }, 'Aucun jeu ne correspond.');
  const grid = el(
    'div',
    { class: 'gpl-grid' },
    cardFor('evenements-tiktok', 'fa-bolt', 'Événements TikTok', null, 'Événements TikTok evenements tiktok alertes'),
    games.map((g) => {
      const label = shortGameLabel(g.label);
      return cardFor(g.game, 'fa-gamepad', label, null, `${label} ${g.game}`, g.art);
    }),
  );
  query.addEventListener('input', () => show());
  function show() {
    const q = fold(query.value.trim());
    let shown = 0;
    for (const c of cards) {
      c.box.checked = values.includes(c.value);
      if (c.value === 'tous') continue;
      c.node.hidden = !!q && !c.search.includes(q);
      if (!c.node.hidden) shown++;
    }
    none.hidden = shown > 0;
    count.textContent = gamesCountText(values);
  }
  show();
  return {
    node: el('div', { class: 'gpl' }, el('div', { class: 'gpl-head' }, all, query, count), grid, none),
    value: () => normaliseGames(values),
  };
}

// ----- pictures --------------------------------------------------------------------------------

const MIME = { jpg: 'image/jpeg', jpeg: 'image/jpeg', webp: 'image/webp' };
const QUALITIES = [0.92, 0.85, 0.75];

const loadImage = (src) =>
  new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('Image illisible.'));
    img.src = src;
  });
const toBlob = (canvas, type, quality) => new Promise((resolve) => canvas.toBlob((b) => resolve(b), type, quality));
const base64Of = (blob) =>
  new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result).replace(/^data:[^,]*,/, ''));
    reader.onerror = () => reject(new Error("Réduction de l'image impossible."));
    reader.readAsDataURL(blob);
  });

// One picture encoded under 2 MiB: the Base64 text.
async function reduced(dataUrl, file) {
  const img = await loadImage(dataUrl);
  const ext = (file.split('.').pop() || '').toLowerCase();
  const type = MIME[ext] || 'image/png';
  const own = Math.max(img.naturalWidth, img.naturalHeight) || 1;
  let side = Math.min(own, SHARE_SIDE_MAX);
  for (let round = 0; round < 12; round++) {
    const k = Math.min(1, side / own);
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.round(img.naturalWidth * k));
    canvas.height = Math.max(1, Math.round(img.naturalHeight * k));
    const g = canvas.getContext('2d');
    if (!g) throw new Error("Réduction de l'image impossible.");
    g.imageSmoothingEnabled = true;
    g.imageSmoothingQuality = 'high';
    g.drawImage(img, 0, 0, canvas.width, canvas.height);
    for (const q of type === 'image/png' ? [undefined] : QUALITIES) {
      const blob = await toBlob(canvas, type, q);
      if (!blob) throw new Error("Réduction de l'image impossible.");
      if (blob.size <= SHARE_PICTURE_MAX) return base64Of(blob);
    }
    side = smallerSide(side);
  }
  throw new Error(`Image impossible à réduire sous 2 Mo : ${file}.`);
}

// The creation's pictures too big to send, made smaller: {file: Base64} or null. GIF files go as
// they are.
export async function smallerPictures(key, line) {
  const names = await shareOversized({ key });
  const files = (Array.isArray(names) ? names : []).filter((f) => typeof f === 'string' && !/\.gif$/i.test(f));
  if (!files.length) return null;
  const out = {};
  for (let i = 0; i < files.length; i++) {
    line(`Réduction des images trop grandes (${i + 1}/${files.length})…`);
    const data = await creationsImageData({ key, file: files[i] });
    out[files[i]] = await reduced(data, files[i]);
  }
  return out;
}

// ----- the dialog ------------------------------------------------------------------------------

// The share dialog of `creation` with its current `share` entry (or null). Resolves with "retire"
// when the share was stopped, the new entry when it was published, or null.
export async function shareDialog({ creation, share, hasWin, games }) {
  let presets = { active: null, presets: [] };
  try {
    presets = (await getPresets()) || presets;
  } catch {
    // no scene to offer
  }
  const scenes = Array.isArray(presets.presets) ? presets.presets.filter((p) => p && typeof p.id === 'string') : [];
  const removed = !!share && share.status === 'supprime';
  const on = el('input', { type: 'checkbox', class: 'shr-on', disabled: removed });
  on.checked = !!share && !removed;
  const title = el('input', {
    type: 'text',
    class: 'form-control shr-title-field',
    maxlength: String(TITLE_MAX),
    'aria-label': "Titre de l'overlay",
  });
  title.value = share && typeof share.title === 'string' ? share.title : String(creation.name ?? '');
  const picker = gamePicker(games, share && Array.isArray(share.games) ? share.games : []);
  const author = el('input', {
    type: 'text',
    class: 'form-control shr-author-field',
    maxlength: String(AUTHOR_MAX),
    placeholder: '@ton_pseudo',
    'aria-label': 'Ton @TikTok',
  });
  author.value = share && share.author ? `@${share.author}` : '';
  const scene = el('select', { class: 'form-control shr-scene-field', 'aria-label': "Scène fournie avec l'overlay" });
  const kept = share && share.scene ? shareCodeShown(share.scene) : '';
  if (share && share.scene)
    scene.appendChild(el('option', { value: KEEP }, `Garder la scène déjà fournie (code ${kept})`));
  for (const p of scenes)
    scene.appendChild(
      el(
        'option',
        { value: p.id },
        p.id === presets.active ? `${p.name ?? p.id} (scène active)` : String(p.name ?? p.id),
      ),
    );
  scene.appendChild(el('option', { value: '' }, 'Aucune scène'));
  scene.value =
    share && share.scene
      ? KEEP
      : scenes.some((p) => p.id === presets.active)
        ? presets.active
        : scenes[0]
          ? scenes[0].id
          : '';
  const alert = el('p', { class: 'form-error shr-error-line', role: 'alert' });
  const progress = el('p', { class: 'hint shr-progress', 'aria-live': 'polite' });
  const fields = el(
    'fieldset',
    { class: 'shr-fields' },
    el('label', { class: 'form-group' }, el('span', null, "Titre de l'overlay"), title),
    el('div', { class: 'form-group' }, el('span', null, 'Fait pour quels jeux ?'), picker.node),
    el(
      'label',
      { class: 'form-group' },
      el('span', null, "Ton @TikTok (affiché dans les infos de l'overlay, jamais dessus)"),
      author,
    ),
    el(
      'label',
      { class: 'form-group' },
      el('span', null, "Scène fournie avec l'overlay"),
      scene,
      el(
        'span',
        { class: 'hint' },
        "Son code s'affiche avec l'overlay : celui qui l'utilise importe ta scène en un clic, et ses grilles d'actions montrent les mêmes cadeaux et actions que chez toi. Choisis la scène pour laquelle l'overlay a été fait.",
      ),
    ),
  );
  const sync = () => (fields.disabled = !on.checked);
  on.addEventListener('change', sync);
  sync();

  let answer = null;
  const save = async () => {
    alert.textContent = '';
    try {
      if (!on.checked) {
        if (!share) return true;
        progress.textContent = 'Arrêt du partage…';
        await shareUnshare({ id: share.id });
        answer = 'retire';
        toast('Overlay retiré du partage', 'success');
        return true;
      }
      const chosen = picker.value();
      const wrong = shareCheck(title.value, chosen) || authorCheck(authorSent(author.value));
      if (wrong) {
        alert.textContent = wrong;
        return false;
      }
      let code = '';
      if (scene.value === KEEP) code = null;
      else if (scene.value) {
        const preset = scenes.find((p) => p.id === scene.value);
        if (preset && String(preset.game || '').startsWith('custom-')) {
          const list = await customGamesList();
          const game = (Array.isArray(list) ? list : []).find((g) => g && g.id === preset.game);
          const warned = exportWarnings(game);
          if (warned.lines.length) {
            const ok = await confirmPrompt(
              'Fournir la scène',
              warned.lines.map((l) => el('p', null, l)),
              warned.hooks ? 'Fournir quand même' : 'Fournir',
              false,
              { over: true },
            );
            if (!ok) return false;
          }
        }
        progress.textContent = 'Envoi de la scène…';
        const made = await sceneShareCode({ id: scene.value, creation: null });
        code = made && typeof made.code === 'string' ? made.code : '';
      }
      progress.textContent = "Envoi de l'overlay et de ses images…";
      const smaller = await smallerPictures(creation.key, (t) => (progress.textContent = t));
      progress.textContent = "Envoi de l'overlay et de ses images…";
      answer = await sharePublish({
        key: creation.key,
        title: title.value.trim(),
        games: chosen,
        author: authorSent(author.value),
        scene: code,
        smaller,
      });
      toast('Overlay partagé', 'success');
      return true;
    } catch (e) {
      progress.textContent = '';
      alert.textContent = errorText(e);
      return false;
    }
  };

  await modal({
    title: 'Partager cet overlay',
    large: true,
    body: [
      removed
        ? el(
            'p',
            { class: 'form-error' },
            icon('fa-ban'),
            ' Cet overlay a été retiré par la modération : il ne peut plus être partagé.',
          )
        : null,
      el('label', { class: 'shr-toggle' }, on, ' Partager cet overlay avec les autres streamers'),
      el(
        'p',
        { class: 'hint' },
        "Ils pourront l'afficher avec un lien dans TikTok ZEZA Studio ou OBS, sans pouvoir le télécharger ni le modifier. Tes mises à jour leur arrivent toutes seules. Tu peux arrêter de le partager quand tu veux.",
      ),
      hasWin
        ? el(
            'p',
            { class: 'hint' },
            icon('fa-trophy'),
            ' Seule la page principale est partagée : ta page WIN reste privée, sur ce PC.',
          )
        : null,
      fields,
      progress,
      alert,
    ],
    buttons: [
      { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
      { label: 'Enregistrer', value: 'ok', class: 'btn-primary', disabled: removed, onClick: save },
    ],
  });
  return answer;
}

// The publication of a moderation copy `copy` ({key, title, games}) for everyone: resolves with
// whether it was published.
export async function publishDialog(copy, games) {
  const title = el('input', {
    type: 'text',
    class: 'form-control shr-title-field',
    maxlength: String(TITLE_MAX),
    'aria-label': "Titre de l'overlay",
  });
  title.value = String(copy.title ?? '');
  const picker = gamePicker(games, Array.isArray(copy.games) ? copy.games : []);
  const alert = el('p', { class: 'form-error shr-error-line', role: 'alert' });
  const progress = el('p', { class: 'hint shr-progress', 'aria-live': 'polite' });
  let published = false;
  const publish = async () => {
    alert.textContent = '';
    const chosen = picker.value();
    const wrong = shareCheck(title.value, chosen);
    if (wrong) {
      alert.textContent = wrong;
      return false;
    }
    try {
      progress.textContent = 'Envoi de la nouvelle version…';
      const smaller = await smallerPictures(copy.key, (t) => (progress.textContent = t));
      progress.textContent = 'Envoi de la nouvelle version…';
      const ok = await shareModSave({ key: copy.key, title: title.value.trim(), games: chosen, smaller });
      if (!ok) throw new Error("La modification n'a pas été publiée.");
    } catch (e) {
      progress.textContent = '';
      alert.textContent = errorText(e);
      return false;
    }
    published = true;
    toast('Modification publiée pour tous', 'success');
    return true;
  };
  await modal({
    title: 'Publier la modification pour tous',
    large: true,
    body: [
      el(
        'p',
        { class: 'hint' },
        "Tous ceux qui utilisent le lien de cet overlay verront cette version. La version d'avant est gardée : « Annuler la dernière modification » la remet.",
      ),
      el('label', { class: 'form-group' }, el('span', null, "Titre de l'overlay"), title),
      el('div', { class: 'form-group' }, el('span', null, 'Fait pour quels jeux ?'), picker.node),
      progress,
      alert,
    ],
    buttons: [
      { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
      { label: 'Publier pour tous', value: 'ok', class: 'btn-primary', onClick: publish },
    ],
  });
  return published;
}
