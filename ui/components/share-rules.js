// The pure rules of scenes by share code: the code as shown, the confirmation requests the
// import answers, the lines that name the hosts of a personal game's web hooks, the export's
// warnings and the creations that can be attached.

// "7K4MQ2XA" as "7K4M-Q2XA".
export function codeShown(code) {
  const text = String(code ?? '');
  return text.length > 4 ? `${text.slice(0, 4)}-${text.slice(4)}` : text;
}

// The confirmations of a scene import live with the import itself.
export { confirmationAsked, isLoopbackHost, webhookLines } from './scene-import-rules.js';

// What the export of a personal game's scene warns about: {lines, hooks}.
export function exportWarnings(game) {
  const lines = [];
  const actions = game && Array.isArray(game.actions) ? game.actions : [];
  const hooks = actions.some((a) => a && a.kind && a.kind.type === 'webhook');
  if (hooks) {
    lines.push(
      `Le fichier contiendra la définition du jeu « ${game.name ?? ''} », avec les adresses et les corps de ses webhooks.`,
      "S'ils contiennent un jeton ou une clé secrète, toute personne qui reçoit ce fichier pourra s'en servir. Ne le partagez qu'avec des personnes de confiance.",
    );
  }
  if (game && game.rcon) lines.push("La connexion RCON (adresse, port et mot de passe) n'est pas exportée.");
  return { lines, hooks };
}

// The pages that can be attached, in groups: a creation and its further pages after it; WIN
// pages are never offered. [{key, label}]
export function creationChoices(list) {
  const all = Array.isArray(list) ? list.filter((c) => c && typeof c.key === 'string') : [];
  const keys = new Set(all.map((c) => c.key));
  const byKey = new Map(all.map((c) => [c.key, c]));
  const isWin = (c) => !!c.win_of && keys.has(c.win_of);
  const isFurther = (c) => {
    if (!c.tile_of || !keys.has(c.tile_of) || c.win_of) return false;
    const head = byKey.get(c.tile_of);
    return !head.tile_of;
  };
  const groups = [];
  for (const c of all) {
    if (isWin(c) || isFurther(c)) continue;
    groups.push([c, ...all.filter((p) => !isWin(p) && isFurther(p) && p.tile_of === c.key)]);
  }
  const out = [];
  for (const pages of groups) {
    pages.forEach((p, i) => {
      const name = String(p.name ?? '');
      out.push({ key: p.key, label: pages.length > 1 ? `${name} — page ${i + 1}` : name });
    });
  }
  return out;
}
