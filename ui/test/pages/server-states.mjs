// The overlay server's states as get_overlay_status answers them, for the tests of what a page
// says of the server: serving, its port held by another program (the server tries again and comes
// back by itself), stopped for good, and not known yet (the status held back).

export const HELD = "Port 9 occupé — fermez l'autre application qui l'utilise.";
// What a page says of the port held: the server's reason, and that it comes back by itself.
export const HELD_WORDS = `${HELD} Il revient tout seul dès que le port se libère.`;

// Rows [what, get_overlay_status's answer (a function of the harness's base address; null: held
// back too), whether a preview is framed, the page's words], from `serving` (the status while the
// server serves) and `said`: the words for `held` and `stopped`, and for `serving` and `unknown`
// ('' unless given), and, with a row only when given, `refused` (stopped, the system forbidding
// its port).
export function serverStates(serving, said) {
  const off = (base, error, held, cause = null) => ({
    ...serving(base),
    base_url: '',
    error,
    port_held: held,
    stop_cause: cause,
  });
  const rows = [
    ['serving', serving, true, said.serving ?? ''],
    ['port held', (base) => off(base, HELD, true), false, said.held],
    ['stopped', (base) => off(base, 'Serveur arrêté', false), false, said.stopped],
    ['not known yet', null, false, said.unknown ?? ''],
  ];
  // Stopped for good with its cause named (a page whose words follow it gives them).
  if (said.refused)
    rows.push(['stopped, its port refused', (base) => off(base, REFUSED, false, 'port_refused'), false, said.refused]);
  return rows;
}

// The server's reason when the system forbids its port, and what a page then says to do.
export const REFUSED = "Serveur d'overlays 127.0.0.1:80 arrêté : Linux interdit ce port à Trovalen ZEZA";
export const REFUSED_WORDS = `${REFUSED}. Relancer sur ce port n'y change rien : lance Trovalen ZEZA avec un autre port (variable d'environnement TROVALEN_OVERLAY_PORT, par exemple 17911), puis recopie tes liens d'overlay.`;
