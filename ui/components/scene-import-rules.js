// What a scene import asks the streamer to confirm, without any page: the lists a refusal names
// and the lines that show them.

// The list a refusal asks to confirm when `text` starts with `prefix` and goes on with a JSON
// list of texts; null otherwise.
export function confirmationAsked(text, prefix) {
  if (typeof text !== 'string' || !text.startsWith(prefix)) return null;
  try {
    const list = JSON.parse(text.slice(prefix.length));
    return Array.isArray(list) && list.every((h) => typeof h === 'string') ? list : null;
  } catch {
    return null;
  }
}

// Whether a host (with or without its port) is this PC itself.
export function isLoopbackHost(host) {
  let name = String(host ?? '')
    .trim()
    .toLowerCase();
  if (name.startsWith('[')) name = name.slice(1, name.indexOf(']') < 0 ? undefined : name.indexOf(']'));
  else if ((name.match(/:/g) || []).length === 1) name = name.slice(0, name.indexOf(':'));
  return name === 'localhost' || name.endsWith('.localhost') || name === '::1' || /^127(\.\d{1,3}){3}$/.test(name);
}

// The lines of the web hooks' confirmation: a host of this PC is named as such, never as a server
// outside it.
export function webhookLines(hosts) {
  const local = hosts.filter(isLoopbackHost);
  const outside = hosts.filter((h) => !isLoopbackHost(h));
  const where =
    local.length === 0
      ? 'des serveurs hors de ce PC'
      : outside.length === 0
        ? 'des programmes de ce PC'
        : 'des serveurs hors de ce PC et des programmes de ce PC';
  return [
    `Cette scène ajoute un jeu personnalisé dont les actions envoient des requêtes à ${where} :`,
    ...outside.map((h) => `• ${h}`),
    ...local.map((h) => `• ${h} (sur ce PC)`),
    "Pendant le live, ces serveurs pourront recevoir le pseudo des spectateurs et leurs cadeaux. N'importez cette scène que si vous faites confiance à la personne qui vous l'a donnée.",
  ];
}

// The lines of the actions' confirmation.
export function actionLines(actions) {
  return [
    'Cette scène ajoute un jeu personnalisé dont les actions agissent sur ce PC :',
    ...actions.map((a) => `• ${a}`),
  ];
}
