// The overlay server's states as get_overlay_status answers them, for the tests of what a page
// says of the server: serving, its port held by another program (the server tries again and comes
// back by itself), stopped for good, and not known yet (the status held back).

export const HELD = "Port 9 occupé — fermez l'autre application qui l'utilise.";
// What a page says of the port held: the server's reason, and that it comes back by itself.
export const HELD_WORDS = `${HELD} Il revient tout seul dès que le port se libère.`;

// Rows [what, get_overlay_status's answer (a function of the harness's base address; null: held
// back too), whether a preview is framed, the page's words], from `serving` (the status while the
// server serves) and `said`: the words for `held` and `stopped`, and for `serving` and `unknown`
// ('' unless given).
export function serverStates(serving, said) {
  const off = (base, error, held) => ({ ...serving(base), base_url: '', error, port_held: held });
  return [
    ['serving', serving, true, said.serving ?? ''],
    ['port held', (base) => off(base, HELD, true), false, said.held],
    ['stopped', (base) => off(base, 'Serveur arrêté', false), false, said.stopped],
    ['not known yet', null, false, said.unknown ?? ''],
  ];
}
