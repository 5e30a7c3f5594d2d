// The overlay diagnostic's rules: which overlay to test, the report (without link code,
// account or user name), the check lines and the conclusions, in the words of the system the
// program runs on ("windows", "linux").
import { sentence, stopAdvice } from '../../runtime/overlay-state.js';
import { systemWords } from '../../runtime/system.js';

const ID = /^[a-z0-9-]{1,40}$/;
const PREFERRED = ['leaderboard', 'viewers', 'goal_bar', 'jar', 'chat', 'events'];
const ALWAYS_DRAWN = ['leaderboard', 'viewers', 'goal_bar'];

export function pickOverlay(list) {
  const usable = (Array.isArray(list) ? list : []).filter((o) => o && typeof o.id === 'string' && ID.test(o.id));
  for (const kind of PREFERRED) {
    const found = usable.find((o) => o.kind === kind);
    if (found) return found;
  }
  return usable[0] || null;
}

// Whether the page tested draws something once its data came (no overlay picked: the top board).
export function drawsAlways(picked) {
  return !picked || ALWAYS_DRAWN.includes(picked.kind);
}

export function previewPath(picked) {
  return picked ? `/o/w/${picked.id}` : '/o/top/gifteur';
}

export function hideLinkCode(text) {
  return typeof text === 'string' ? text.replace(/\/k\/[^/?#\s]*/g, '/k/…') : text;
}

// The probe state after one window message of the framed overlay page.
export function probeStep(state, message) {
  if (!message || message.type !== 'ov-diag') return state;
  const next = { ...state };
  switch (message.step) {
    case 'script':
      next.script = true;
      break;
    case 'ping':
      next.ping = message.ok === true;
      break;
    case 'stream-open':
      next.stream_open = true;
      break;
    case 'stream-error':
      next.stream_error = true;
      break;
    case 'snapshot':
      next.snapshot = true;
      break;
    case 'drawn':
      next.drawn = Math.max(next.drawn || 0, Number.isFinite(message.n) ? message.n : 0);
      break;
    default:
      return state;
  }
  return next;
}

export function newProbe() {
  return {
    loaded: false,
    script: false,
    ping: null,
    stream_open: false,
    stream_error: false,
    snapshot: false,
    drawn: null,
    // The probe ran out of its time (`limit_ms`) before the frame showed what it does.
    timed_out: false,
    ms: 0,
  };
}

function check(c) {
  if (!c || typeof c !== 'object') return null;
  return { ok: c.ok === true, ms: typeof c.ms === 'number' ? c.ms : 0, detail: String(c.detail || '').slice(0, 160) };
}

// The system's text of the report: the Windows version, or the name of another system.
export function windowsText(platformVersion, userAgent, system = 'windows') {
  if (system !== 'windows') return systemWords(system).name;
  const first = platformVersion ? parseInt(String(platformVersion).split('.')[0], 10) : NaN;
  if (first > 0) return `${first >= 13 ? 'Windows 11' : 'Windows 10'} (${platformVersion})`;
  return String(userAgent || '').includes('Windows NT 10.0') ? 'Windows 10 ou 11' : 'inconnu';
}

export function webviewVersion(userAgent) {
  const ua = String(userAgent || '');
  const m = /Edg\/(\d+(?:\.\d+){1,3})/.exec(ua) || /Chrome\/(\d+(?:\.\d+){1,3})/.exec(ua);
  return m ? m[1] : null;
}

function cut(value) {
  if (typeof value === 'string') return value.slice(0, 120);
  if (Array.isArray(value)) return value.map(cut);
  if (value && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, cut(v)]));
  return value;
}

// What the conclusions say in full, beside the report (the report's texts are cut for support,
// the words shown never): JSON leaves a symbol's member out.
const SHOWN = Symbol('shown');

export function buildReport({ version, windows, webview, userAgent, diag, picked, path, probe }) {
  let serveur;
  let shown = {};
  if (diag && typeof diag === 'object') {
    const status = diag.status || {};
    serveur = {
      base_url: hideLinkCode(status.base_url),
      link_base_url: hideLinkCode(status.link_base_url),
      hosted_base_url: status.hosted_base_url,
      link_blocked: status.link_blocked === true,
      port: typeof status.port === 'number' ? status.port : null,
      erreur: status.error,
      port_occupe: status.port_held === true,
      cause_arret: typeof status.stop_cause === 'string' ? status.stop_cause : null,
      port_ouvert: check(diag.port_open),
      ping: check(diag.ping),
      page: diag.page_path,
      page_servie: check(diag.page),
      flux_apercu: check(diag.stream),
      liens: (Array.isArray(diag.links) ? diag.links : []).map((l) => ({
        nom: l.host,
        ips: (Array.isArray(l.ips) ? l.ips : []).slice(0, 4),
        boucle_locale: l.loopback === true,
        ping: check(l.ping),
      })),
      flux_ouverts: diag.streams_open || 0,
      flux_max: diag.streams_max || 0,
      pages_reelles: (Array.isArray(diag.zeza_pages) ? diag.zeza_pages : [])
        .slice(0, 20)
        .map((p) => `${p[0]}: ${p[1]}`),
      refus: (Array.isArray(diag.refusals) ? diag.refusals : []).slice(-12).map((r) => ({
        at: r.at,
        page: hideLinkCode(r.path),
        raison: r.reason,
        host: r.host,
        origin: r.origin,
        site: r.fetch_site,
        dest: r.fetch_dest,
        referer: r.referer,
      })),
    };
    shown = { erreur: status.error };
  } else {
    serveur = { erreur: 'diagnostic du serveur impossible' };
  }
  const webviewBlock = { page: probe ? `${path}?apercu=1` : null, type: picked ? picked.kind : 'top' };
  if (probe) {
    Object.assign(webviewBlock, {
      charge: probe.loaded,
      script: probe.script,
      ping: probe.ping,
      flux_ouvert: probe.stream_open,
      flux_erreur: probe.stream_error,
      snapshot: probe.snapshot,
      elements_dessines: probe.drawn,
      ms: probe.ms,
      delai_depasse: probe.timed_out === true,
    });
  }
  webviewBlock.lien_alvaret = "non testable dans l'app (seul 127.0.0.1 peut y être encadré) : testé côté serveur";
  const report = cut({
    app: { version, windows, webview2: webview, user_agent: userAgent },
    serveur,
    webview: webviewBlock,
    lien_heberge: 'non testé dans cette version',
  });
  report[SHOWN] = shown;
  return report;
}

export function reportText(report) {
  return 'Diagnostic overlays Trovalen ZEZA\n' + JSON.stringify(report, null, 1);
}

const HELD_DETAIL = "un autre programme l'occupe : le serveur d'overlays réessaie jusqu'à ce qu'il se libère";

// What the server's check of its own stream says, in the streamer's words (the report keeps the
// server's own).
function streamDetail(detail) {
  return String(detail || '')
    .replace(/^aucun snapshot en (\d+) s$/, 'aucune donnée en $1 s')
    .replace(/^snapshot reçu$/, 'données reçues')
    .replace(/^flux fermé sans snapshot$/, 'flux fermé sans données');
}

// The first step of the frame probe that it did not reach when it ran out of its time: what its
// check line and its conclusion say.
function lateStep(probe) {
  if (!probe || !probe.timed_out) return null;
  if (!probe.script) return 'script';
  if (!probe.snapshot) return 'snapshot';
  if (!(probe.drawn > 0)) return 'drawn';
  return null;
}

// How long the probe waited: its limit (a busy PC's timer can come later than it).
const lateSeconds = (probe) => Math.round((probe.limit_ms || probe.ms) / 1000);
const lateDetail = (probe) => `pas de réponse en ${lateSeconds(probe)} s`;

// [{state: 'ok' | 'failed' | 'skipped', label, detail}]
export function checkLines(report, probe) {
  const lines = [];
  const s = report.serveur;
  const line = (ok, label, detail) => lines.push({ state: ok ? 'ok' : 'failed', label, detail: detail || '' });
  if (s && s.ping) {
    // While another program holds the port, what listens there is that program: the line says the
    // server is listening only when it is.
    const listening = !s.port_occupe && s.port_ouvert && s.port_ouvert.ok;
    const port = s.port ? ` sur le port ${s.port}` : '';
    line(
      listening,
      listening ? `Serveur en écoute${port}` : `Le serveur d'overlays n'écoute pas${port}`,
      s.port_occupe ? HELD_DETAIL : s.port_ouvert && !s.port_ouvert.ok ? s.port_ouvert.detail : '',
    );
    line(s.ping.ok, 'Le serveur répond (/o/ping)', s.ping.detail);
    line(s.page_servie && s.page_servie.ok, "Page de l'overlay servie", s.page_servie && s.page_servie.detail);
    line(
      s.flux_apercu && s.flux_apercu.ok,
      "Flux d'aperçu : données reçues en moins de 3 s",
      s.flux_apercu && streamDetail(s.flux_apercu.detail),
    );
    for (const l of s.liens) {
      const detail = l.boucle_locale
        ? l.ping
          ? l.ping.detail
          : ''
        : l.ips.length
          ? `répond ${l.ips.join(', ')}`
          : 'bloqué par le réseau';
      line(l.boucle_locale && l.ping && l.ping.ok, `Lien ${l.nom}`, detail);
    }
    line(!s.refus.length, 'Aucune demande refusée par le serveur', s.refus.length ? `${s.refus.length} refus` : '');
  } else {
    line(false, 'Tests du serveur', 'impossibles');
  }
  if (probe) {
    // The step the probe ran out of time on says so.
    const late = lateStep(probe);
    const lateOn = (step) => (late === step ? lateDetail(probe) : '');
    line(probe.script, "Aperçu dans l'app : la page se charge", lateOn('script'));
    if (probe.script) line(probe.snapshot, "Aperçu dans l'app : données reçues", lateOn('snapshot'));
    else lines.push({ state: 'skipped', label: "Aperçu dans l'app : données reçues", detail: '' });
    if (probe.snapshot) line(probe.drawn > 0, "Aperçu dans l'app : quelque chose est dessiné", lateOn('drawn'));
    else lines.push({ state: 'skipped', label: "Aperçu dans l'app : quelque chose est dessiné", detail: '' });
  }
  lines.push({ state: 'skipped', label: 'Lien https hébergé', detail: 'non testé dans cette version' });
  return lines;
}

// [{title, action, grave}]
export function conclusions(report, probe, picked, system = 'windows') {
  const words = systemWords(system);
  const s = report.serveur;
  const out = [];
  const add = (title, action, grave = true) => out.push({ title, action, grave });
  if (!s || (!s.ping && !s.port_ouvert)) {
    add("Le diagnostic du serveur n'a pas pu tourner", 'Relance Trovalen ZEZA puis refais le diagnostic.');
    return out;
  }
  // A headline that gives why is a whole sentence, its advice the next one below it. The held
  // port's own words carry their advice: the headline says why in its own.
  const port = s.port ? ` ${s.port}` : '';
  if (s.port_occupe) {
    add(
      `Le serveur d'overlays ne tourne pas : un autre programme occupe son port${port}.`,
      `Ferme l'autre programme qui utilise le port${
        port
      } : Trovalen ZEZA réessaie tout seul et les overlays reviennent dès que le port se libère, sans relancer l'app.`,
    );
    return out;
  }
  // Stopped for good: the server's reason in full (a headline cut in the middle of a word says
  // nothing; its words name the server), then what the streamer can do, which follows its cause
  // (no other program holds the port: its line says nothing listens there).
  const reason = (report[SHOWN] && report[SHOWN].erreur) || s.erreur;
  if (s.erreur || (s.port_ouvert && !s.port_ouvert.ok)) {
    add(reason ? sentence(reason) : "Le serveur d'overlays ne tourne pas", stopAdvice(s.cause_arret));
    return out;
  }
  if (s.ping && !s.ping.ok) {
    add(
      "Le serveur d'overlays ne répond pas",
      'Relance Trovalen ZEZA. Si ça continue, ton antivirus ou ton pare-feu bloque peut-être 127.0.0.1 : autorise Trovalen ZEZA.',
    );
    return out;
  }
  const name = (s.liens[0] && s.liens[0].nom) || '127.0.0.1';
  if (s.refus.some((r) => r.raison === 'code')) {
    add(
      "Un ancien lien d'overlay (sans le code secret) est encore utilisé",
      "Recopie tes liens d'overlay depuis l'app dans TikTok ZEZA Studio et OBS : les anciens liens ne s'affichent plus.",
    );
  }
  const others = [...new Set(s.refus.map((r) => r.raison).filter((r) => r !== 'code'))];
  if (others.length)
    add(
      `Le serveur a refusé des demandes (vérification : ${others.join(', ')})`,
      'Envoie ce rapport au support : il dit quelle vérification bloque.',
    );
  const pageFailed = s.page_servie && !s.page_servie.ok;
  const streamFailed = s.flux_apercu && !s.flux_apercu.ok;
  if (pageFailed)
    add(
      "L'overlay testé est inconnu du serveur : la page reste vide",
      "Ouvre l'onglet Overlay (la liste se recharge), ou recrée l'overlay, puis refais le diagnostic.",
    );
  if (streamFailed && !pageFailed)
    add(
      'Les aperçus ne reçoivent pas de données : flux bloqué',
      'Relance Trovalen ZEZA. Si ça continue, envoie ce rapport au support.',
    );
  if (s.flux_max !== 0 && s.flux_ouverts >= s.flux_max)
    add(
      "Trop de sources d'overlays ouvertes en même temps",
      'Ferme des sources dans OBS (ou des aperçus), puis refais le diagnostic.',
    );
  // A probe that ran out of time says so: it saw no cause. What it saw fail (a page that loaded
  // without running, a ping or a stream that failed) is said as before.
  const late = lateStep(probe);
  const LATE_TITLES = {
    script: "L'aperçu dans l'app ne s'est pas chargé",
    snapshot: "L'aperçu dans l'app n'a pas reçu ses données",
    drawn: "L'aperçu dans l'app n'a rien dessiné",
  };
  const lateConclusion = () =>
    add(
      `${LATE_TITLES[late]} en ${lateSeconds(probe)} s : le test a manqué de temps`,
      'Le PC était peut-être très occupé (un jeu, un encodage) : refais le diagnostic dans un moment. Si ça continue, envoie ce rapport au support.',
    );
  if (!pageFailed && !streamFailed && probe) {
    if (!probe.script) {
      if (late) lateConclusion();
      else add(words.webEngineBlocks, words.webEngineUpdate);
    } else if (probe.ping === false) {
      add(
        "La page d'aperçu se charge mais ne joint pas le serveur",
        'Un antivirus ou un filtre web bloque peut-être 127.0.0.1 : ajoute une exception pour Trovalen ZEZA.',
      );
    } else if (!probe.snapshot && late && !probe.stream_error) {
      lateConclusion();
    } else if (!probe.snapshot) {
      add(
        `Les aperçus ne reçoivent pas de données : flux bloqué ${words.inWebEngine}`,
        'Un antivirus ou un filtre web coupe peut-être les flux continus vers 127.0.0.1 : ajoute une exception pour Trovalen ZEZA, puis refais le diagnostic.',
      );
    } else if (!(probe.drawn > 0) && drawsAlways(picked) && late) {
      lateConclusion();
    } else if (!(probe.drawn > 0) && drawsAlways(picked)) {
      add(
        'La page se charge mais ne dessine rien',
        `Envoie ce rapport au support (il contient ${words.webEngineVersion}).`,
      );
    }
  }
  const primary = s.liens.find((l) => l.nom === name);
  // The advice names the links that the copy buttons give: with no name leading to this PC,
  // links on 127.0.0.1.
  if (s.link_blocked || !s.liens.some((l) => l.boucle_locale && l.ping && l.ping.ok)) {
    add(
      `Le lien ${name} est bloqué par ton réseau`,
      `Les boutons « Copier le lien » donnent des liens en 127.0.0.1 : colle-les dans OBS et TikTok ZEZA Studio à la place des anciens. Pour garder ${
        name
      }, ajoute la ligne « 127.0.0.1 ${name} » ${words.hostsFile}.`,
    );
  } else if (primary && !primary.boucle_locale) {
    add(
      `Le lien ${name} est bloqué par ton réseau (un nom de secours est utilisé)`,
      `Les liens marchent avec le nom de secours. Pour garder ${name} : ajoute la ligne « 127.0.0.1 ${name} » ${
        words.hostsFile
      }.`,
      false,
    );
  } else if (primary && primary.ping && !primary.ping.ok) {
    add(`Le lien ${name} mène au PC mais le serveur n'y répond pas`, 'Envoie ce rapport au support.');
  }
  if (!out.length) {
    add(
      "Tout fonctionne depuis l'app",
      `Si OBS ou TikTok ZEZA Studio n'affiche rien avec un lien de « Copier le lien » (http://${
        name
      }…), le navigateur bloque peut-être l'« accès au réseau local » : autorise cet accès quand il est demandé.`,
      false,
    );
  }
  return out;
}
