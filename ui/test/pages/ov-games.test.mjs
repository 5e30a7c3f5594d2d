// The boards and games drawn by the instance page in headless Chromium, served by the real overlay
// server over scripted snapshots (the page server of tests/fakes): each kind draws its snapshot's
// texts, counts and bars, follows an update that adds and removes items, shows hostile texts as
// text, and raises no console error or policy violation. With OV_GAMES_DEBUG set, one screenshot
// per kind goes to a temporary folder.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { until } from './kit-page.mjs';
import { usePageServer } from './page-server.mjs';

const repoDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const SERVER =
  process.env.TROVALEN_WIDGET_PAGE_SERVER ||
  join(repoDir, 'build', 'ci', 'tests', 'fakes', 'trovalen_widget_page_server');
const HOSTILE = '<img src=x onerror="window.__xss=1">';
const shots = process.env.OV_GAMES_DEBUG ? mkdtempSync(join(tmpdir(), 'trovalen-ov-games-')) : null;
after(() => shots && console.log(`# screenshots in ${shots}`));

const server = usePageServer(SERVER);
const put = (id, kind, fields) =>
  server.send(`put ${id} ${kind} ${JSON.stringify({ kind, id, design: 1, style: {}, ...fields })}`);

// What a page shows of itself, by name: the text of the first node a selector finds, or how many
// nodes it finds.
const probe = (page, look) =>
  page.evaluate((look) => {
    const out = {};
    for (const [name, [selector, how]] of Object.entries(look)) {
      const nodes = document.querySelectorAll(selector);
      if (how === 'count') out[name] = nodes.length;
      else if (how === 'texts') out[name] = [...nodes].map((n) => n.textContent);
      else if (how.startsWith('--')) out[name] = [...nodes].map((n) => n.style.getPropertyValue(how));
      else if (how.startsWith('attr:')) out[name] = nodes.length ? nodes[0].getAttribute(how.slice(5)) : null;
      else out[name] = nodes.length ? nodes[0].textContent : null;
    }
    return out;
  }, look);

// The scripted server has no gift pictures: a one-pixel picture stands in for its gift route.
const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==',
  'base64',
);
const giftRoute = (page) =>
  page.route('**/o/gift/*', (route) => route.fulfill({ status: 200, contentType: 'image/png', body: PIXEL }));

const user = (nick) => ({ nick, avatar: null });
const gift = (id, name) => ({ id, name, image: null, diamonds: 1 });
const SEGMENTS = [
  ['Rien', '#ff0000'],
  [HOSTILE, '#00ff00'],
  ['Gagné', 'red;x'],
  ['Perdu', '#0000ff'],
].map(([text, color]) => ({ text, color, team: null }));
const TEAMS = [
  ['Loup', '#445566', 'loup'],
  ['Louve', '#ff88cc', 'louve'],
  ['Mixte', '#888888', 'mixte'],
].map(([text, color, team]) => ({ text, color, team }));

// Each kind: a first snapshot and what it shows, then an update and what it shows then.
const KINDS = [
  {
    kind: 'jar',
    first: {
      coins: [
        { s: 1, g: 5655 },
        { s: 2, g: 5655 },
        { s: 3, g: 37 },
      ],
      total_diamonds: 1234,
      total_gifts: 3,
      empty_seq: 0,
      capacity: 50,
      coin_size: 40,
      show_total: true,
      titre: HOSTILE,
    },
    look: {
      title: ['.jar-title', 'text'],
      coins: ['.coin', 'count'],
      diamonds: ['.jar-diamonds', 'text'],
      gifts: ['.jar-gifts', 'text'],
    },
    shows: { title: HOSTILE, coins: 3, diamonds: '1\u202f234', gifts: '3' },
    then: {
      coins: [
        { s: 2, g: 5655 },
        { s: 3, g: 37 },
        { s: 4, g: 37 },
        { s: 5, g: 1 },
      ],
      total_diamonds: 1300,
      total_gifts: 5,
      empty_seq: 0,
      capacity: 50,
      coin_size: 40,
      show_total: true,
      titre: 'Pot',
    },
    showsThen: { title: 'Pot', coins: 4, diamonds: '1\u202f300', gifts: '5' },
  },
  {
    kind: 'leaderboard',
    first: {
      titre: 'Classement',
      periode: 'zeza',
      lignes: 3,
      vue: 'classique',
      piece: {},
      alterner_s: 10,
      boards: [
        {
          metric: 'diamonds',
          titre: 'Top donateurs',
          rows: [
            { rank: 1, user: user(HOSTILE), value: 12000, gift: null },
            { rank: 2, user: user('Zoé'), value: 800, gift: null },
            { rank: 3, user: user('Lou'), value: 40, gift: null },
            { rank: 4, user: user('Hors cadre'), value: 1, gift: null },
          ],
        },
      ],
    },
    look: {
      title: ['.lb-title', 'text'],
      nicks: ['.lb-row .nick', 'texts'],
      values: ['.lb-value', 'texts'],
      crowns: ['.lb-crown:not([hidden])', 'count'],
    },
    shows: { title: 'Top donateurs', nicks: [HOSTILE, 'Zoé', 'Lou'], values: ['12\u202f000', '800', '40'], crowns: 1 },
    then: {
      titre: 'Classement',
      periode: 'zeza',
      lignes: 3,
      vue: 'classique',
      piece: {},
      alterner_s: 10,
      boards: [
        {
          metric: 'top_gift',
          titre: 'Top gifteur',
          rows: [{ rank: 1, user: user('Zoé'), value: 5000, gift: gift(7, HOSTILE) }],
        },
      ],
    },
    showsThen: { title: 'Top gifteur', nicks: ['Zoé'], values: ['5\u202f000'], crowns: 1 },
  },
  {
    kind: 'word_board',
    first: {
      titre: 'Mot du jour',
      periode: 'zeza',
      lignes: 5,
      boards: [{ metric: 'words', titre: 'TOP SPAM', rows: [] }],
      vue: 'classique',
      mot: 'BANANE',
      word_size: 120,
      round: { state: 'waiting', left_ms: 90000 },
    },
    look: {
      word: ['.wb-word', 'text'],
      clock: ['.wb-clock', 'text'],
      rows: ['.lb-row', 'count'],
      empty: ['.lb-empty:not([hidden])', 'count'],
    },
    shows: { word: 'BANANE', clock: 'En attente', rows: 0, empty: 1 },
    then: {
      titre: 'Mot du jour',
      periode: 'zeza',
      lignes: 5,
      boards: [{ metric: 'words', titre: 'TOP SPAM', rows: [{ rank: 1, user: user(HOSTILE), value: 9, gift: null }] }],
      vue: 'classique',
      mot: 'BANANE',
      word_size: 120,
      round: { state: 'finished', left_ms: 0 },
    },
    showsThen: { word: 'BANANE', clock: 'Terminé', rows: 1, empty: 0 },
  },
  {
    kind: 'goal_bar',
    first: {
      titre: HOSTILE,
      metric: 'likes',
      gift: null,
      current: 600,
      target: 1000,
      laps: 0,
      on_reach: 'loop',
      reached: false,
      look: 0,
      paliers: [],
      celebration: true,
      celebration_look: 0,
      bar_pos: 'bas',
      celebrate: null,
    },
    look: {
      title: ['.goal-title', 'text'],
      value: ['.goal-value', 'text'],
      pct: ['.goal-pct', 'text'],
      banner: ['.goal-banner:not([hidden])', 'count'],
    },
    shows: { title: HOSTILE, value: '600 / 1\u202f000', pct: '60 %', banner: 0 },
    then: {
      titre: 'Likes',
      metric: 'likes',
      gift: null,
      current: 10,
      target: 1000,
      laps: 1,
      on_reach: 'loop',
      reached: false,
      look: 0,
      paliers: [],
      celebration: true,
      celebration_look: 0,
      bar_pos: 'bas',
      celebrate: { seq: 1, lap: 1, target: 1000, at_ms: 1700000000000, nick: HOSTILE, avatar: null, count: 300 },
    },
    showsThen: { title: 'Likes', value: '10 / 1\u202f000', pct: '1 %', banner: 1 },
  },
  {
    kind: 'timer',
    first: {
      look: 0,
      title: 'SUBATHON',
      status: 'paused',
      left_ms: 3725000,
      running: false,
      format: 'auto',
      show_bar: true,
      bar_total_ms: 7450000,
      at_cap: false,
      show_adds: true,
      show_who: true,
      adds: [{ seq: 1, ms: 30000, what: 'gift', user: user(HOSTILE), gift: gift(5655, 'Rose'), count: 1 }],
      added_ms: 30000,
      end_text: 'TEMPS ÉCOULÉ !',
      start_ms: 600000,
      test_note: null,
      rate: '1 pièce = 1 s',
      deco: false,
      deco_opacity: 100,
      portrait: { src: '', size: 100, zoom: 100, x: 0, y: 0, opacity: 100, fit: 'buste' },
    },
    look: {
      clock: ['.timer-clock', 'text'],
      tag: ['.timer-status', 'text'],
      adds: ['.timer-add-ms', 'texts'],
      nicks: ['.timer-add .nick', 'texts'],
      end: ['.timer-end:not([hidden])', 'count'],
    },
    shows: { clock: '01:02:05', tag: 'En pause', adds: ['+30s'], nicks: [HOSTILE], end: 0 },
    then: {
      look: 0,
      title: 'SUBATHON',
      status: 'finished',
      left_ms: 0,
      running: false,
      format: 'hms',
      show_bar: true,
      bar_total_ms: 7450000,
      at_cap: false,
      show_adds: true,
      show_who: true,
      adds: [{ seq: 2, ms: -5000, what: 'manual', user: null, gift: null, count: 0 }],
      added_ms: 25000,
      end_text: 'TEMPS ÉCOULÉ !',
      start_ms: 600000,
      test_note: 'Actions de fin non exécutées en test',
      rate: '',
      deco: false,
      deco_opacity: 100,
      portrait: { src: '', size: 100, zoom: 100, x: 0, y: 0, opacity: 100, fit: 'buste' },
    },
    showsThen: { clock: '00:00:00', tag: '', adds: ['-5s'], nicks: [''], end: 1 },
  },
  {
    // Four cases, a quarter turn each: case 2 at its middle after three turns is 14.5 cases, 1305
    // degrees; at rest on case 1 at a quarter, 1.25 cases, 112.5 degrees.
    kind: 'wheel',
    first: {
      shape: 'circular',
      size: 400,
      pointer: 'top',
      show_launcher: true,
      segments: SEGMENTS,
      rest: [1, 0.25],
      current: null,
      pending: 0,
    },
    look: {
      cases: ['.wheel-case', 'count'],
      labels: ['.wheel-label', 'texts'],
      turn: ['.wheel-disc', 'attr:transform'],
      banner: ['.spin-banner:not([hidden])', 'count'],
      launcher: ['.spin-launcher:not([hidden]) .nick', 'text'],
    },
    shows: {
      cases: 4,
      labels: ['Rien', '<img src=x onerro…', 'Gagné', 'Perdu'],
      turn: 'rotate(112.500 100 100)',
      banner: 0,
      launcher: null,
    },
    then: {
      shape: 'circular',
      size: 400,
      pointer: 'top',
      show_launcher: true,
      segments: SEGMENTS,
      rest: [2, 0.5],
      pending: 1,
      current: {
        seq: 4,
        segments: SEGMENTS,
        index: 2,
        jitter: 0.5,
        turns: 3,
        spin_ms: 4000,
        elapsed_ms: 4500,
        result_ms: 5000,
        revealed: true,
        text: [
          { k: 'pseudo', v: HOSTILE },
          { k: 'text', v: ' gagne ' },
          { k: 'text', v: 'Gagné' },
        ],
        user: user(HOSTILE),
        test_note: null,
      },
    },
    showsThen: {
      cases: 4,
      labels: ['Rien', '<img src=x onerro…', 'Gagné', 'Perdu'],
      turn: 'rotate(1305.000 100 100)',
      banner: 1,
      launcher: HOSTILE,
    },
  },
  {
    // A strip of four rounds of three cases stands the position under its middle: it is moved by half a window (2.5 cases)
    // less the round it starts from (3 cases) and the position.
    kind: 'loup_louve',
    first: {
      shape: 'horizontal',
      size: 500,
      pointer: 'top',
      show_launcher: false,
      segments: TEAMS,
      rest: null,
      current: null,
      pending: 0,
    },
    look: {
      cells: ['.wheel-cell', 'count'],
      shift: ['.wheel-strip', '--shift'],
      banner: ['.spin-banner:not([hidden])', 'text'],
    },
    shows: { cells: 12, shift: ['-0.5'], banner: null },
    then: {
      shape: 'horizontal',
      size: 500,
      pointer: 'top',
      show_launcher: false,
      segments: TEAMS,
      rest: [1, 0.5],
      pending: 0,
      current: {
        seq: 1,
        segments: TEAMS,
        index: 1,
        jitter: 0.5,
        turns: 3,
        spin_ms: 3000,
        elapsed_ms: 3200,
        result_ms: 5000,
        revealed: true,
        text: [{ k: 'text', v: 'Louve !' }],
        user: user('Zoé'),
        test_note: 'Aperçu',
      },
    },
    showsThen: { cells: 12, shift: ['-2'], banner: 'Louve !Aperçu' },
  },
  {
    // Three symbols: at rest the reels show 0, 1, 2 with a row above (strip rows 3, 4, 5 less one);
    // a spin stops each reel on its symbol past its run of 12, 24 and 36 rows, a round more per reel.
    kind: 'slots',
    first: { size: 420, show_launcher: true, symbols: ['🍒', HOSTILE, '7'], rest: null, current: null, pending: 0 },
    look: {
      rows: ['.slots-strip', '--row'],
      banner: ['.spin-banner:not([hidden]) .spin-text', 'text'],
      symbols: ['.slots-reel:first-child .slots-symbol', 'count'],
    },
    shows: { rows: ['2', '3', '4'], banner: null, symbols: 51 },
    then: {
      size: 420,
      show_launcher: true,
      symbols: ['🍒', HOSTILE, '7'],
      rest: [2, 2, 2],
      pending: 0,
      current: {
        seq: 9,
        symbols: ['🍒', HOSTILE, '7'],
        reels: [2, 2, 2],
        stops_ms: [1800, 2400, 3000],
        spin_ms: 3000,
        elapsed_ms: 3100,
        result_ms: 4000,
        revealed: true,
        outcome: 'jackpot',
        text: [
          { k: 'text', v: 'JACKPOT ' },
          { k: 'pseudo', v: HOSTILE },
        ],
        user: user(HOSTILE),
        test_note: null,
      },
    },
    showsThen: { rows: ['16', '31', '46'], banner: `JACKPOT ${HOSTILE}`, symbols: 51 },
  },
  {
    // A battle against the clock: shares of the bar from the scores, the clock from its time left;
    // then a tie with the next round planned.
    kind: 'battle',
    first: {
      title: 'BATTLE',
      status: 'paused',
      mode: 'timer',
      goal: 0,
      left_ms: 65000,
      running_clock: false,
      winner: null,
      restart_in_ms: null,
      round: 2,
      test_note: null,
      teams: [
        { name: HOSTILE, color: '#ff0000', gift: gift(5655, 'Rose'), score: 300, top: user(HOSTILE) },
        { name: 'Bleus', color: 'blue;x', gift: null, score: 100, top: null },
      ],
    },
    look: {
      names: ['.battle-name', 'texts'],
      scores: ['.battle-score', 'texts'],
      tops: ['.battle-top:not([hidden]) .nick', 'texts'],
      share: ['.battle-fill', '--share'],
      clock: ['.battle-clock:not([hidden])', 'text'],
      tag: ['.contest-status:not([hidden])', 'text'],
      banner: ['.contest-banner:not([hidden]) .contest-result', 'text'],
      restart: ['.contest-restart:not([hidden])', 'count'],
    },
    shows: {
      names: [HOSTILE, 'Bleus'],
      scores: ['300', '100'],
      tops: [HOSTILE],
      share: ['0.75', '0.25'],
      clock: '01:05',
      tag: 'En pause',
      banner: null,
      restart: 0,
    },
    then: {
      title: 'BATTLE',
      status: 'finished',
      mode: 'goal',
      goal: 1000,
      left_ms: null,
      running_clock: false,
      winner: -1,
      restart_in_ms: 9500,
      round: 2,
      test_note: 'Aperçu',
      teams: [
        { name: 'Rouges', color: '#ff0000', gift: null, score: 500, top: null },
        { name: 'Bleus', color: '#0000ff', gift: null, score: 500, top: user('Zoé') },
      ],
    },
    showsThen: {
      names: ['Rouges', 'Bleus'],
      scores: ['500', '500'],
      tops: ['Zoé'],
      share: ['0.25', '0.25'],
      clock: null,
      tag: 'Terminé',
      banner: 'Égalité !',
      restart: 1,
    },
  },
  {
    // Runners keep their lane by id: one leaves, one comes, the others move on.
    kind: 'race',
    first: {
      title: 'COURSE',
      status: 'running',
      finish: 1000,
      winner: null,
      restart_in_ms: null,
      round: 1,
      test_note: null,
      runners: [
        { id: 'a', user: user(HOSTILE), total: 500, progress: 0.5 },
        { id: 'b', user: user('Zoé'), total: 100, progress: 0.1 },
        { id: 'c', user: user('Lou'), total: 0, progress: null },
      ],
    },
    look: {
      nicks: ['.race-lane > .nick', 'texts'],
      totals: ['.race-total', 'texts'],
      progress: ['.race-track', '--progress'],
      banner: ['.contest-banner:not([hidden])', 'text'],
      finish: ['.race-finish', 'text'],
    },
    shows: {
      nicks: [HOSTILE, 'Zoé', 'Lou'],
      totals: ['500', '100', '0'],
      progress: ['0.5', '0.1', '0'],
      banner: null,
      finish: 'Arrivée : 1\u202f000 pièces',
    },
    then: {
      title: 'COURSE',
      status: 'finished',
      finish: 1000,
      winner: user(HOSTILE),
      restart_in_ms: null,
      round: 1,
      test_note: null,
      runners: [
        { id: 'a', user: user(HOSTILE), total: 1200, progress: 1 },
        { id: 'd', user: user('Max'), total: 300, progress: 0.3 },
        { id: 'b', user: user('Zoé'), total: 100, progress: 0.1 },
      ],
    },
    showsThen: {
      nicks: [HOSTILE, 'Max', 'Zoé'],
      totals: ['1\u202f200', '300', '100'],
      progress: ['1', '0.3', '0.1'],
      banner: `<${HOSTILE}gagne la course !`,
      finish: 'Arrivée : 1\u202f000 pièces',
    },
  },
  {
    // A king with two challengers, then a new king announced over the old one.
    kind: 'throne',
    first: {
      title: 'TRÔNE',
      status: 'running',
      king: { user: user('Zoé'), total: 900 },
      challengers: [
        { user: user(HOSTILE), total: 500 },
        { user: user('Lou'), total: 20 },
      ],
      announce: null,
      test_note: null,
    },
    look: {
      king: ['.throne-king:not([hidden]) .throne-nick', 'text'],
      coins: ['.throne-coins', 'text'],
      rows: ['.contest-row .nick', 'texts'],
      ranks: ['.contest-row .contest-rank', 'texts'],
      banner: ['.throne-banner:not([hidden])', 'text'],
    },
    shows: { king: 'Zoé', coins: '900', rows: [HOSTILE, 'Lou'], ranks: ['2', '3'], banner: null },
    then: {
      title: 'TRÔNE',
      status: 'running',
      king: { user: user(HOSTILE), total: 1500 },
      challengers: [{ user: user('Zoé'), total: 900 }],
      announce: { seq: 3, new: user(HOSTILE), old: user('Zoé'), remaining_ms: 4000 },
      test_note: null,
    },
    showsThen: {
      king: HOSTILE,
      coins: '1\u202f500',
      rows: ['Zoé'],
      ranks: ['2'],
      banner: `${HOSTILE} prend le trône détrône Zoé !`,
    },
  },
  {
    // An auction counting down with its bidders, then won after an extension.
    kind: 'auction',
    first: {
      item: HOSTILE,
      status: 'paused',
      left_ms: 125000,
      running_clock: false,
      ranking: [
        { user: user(HOSTILE), total: 300 },
        { user: user('Zoé'), total: 200 },
      ],
      winner: null,
      no_bid: false,
      extended: false,
      test_note: null,
    },
    look: {
      item: ['.auction-title', 'text'],
      clock: ['.auction-clock', 'text'],
      rows: ['.contest-row .nick', 'texts'],
      values: ['.contest-coins', 'texts'],
      flag: ['.auction-flag:not([hidden])', 'count'],
      banner: ['.auction-banner:not([hidden])', 'text'],
    },
    shows: { item: HOSTILE, clock: '02:05', rows: [HOSTILE, 'Zoé'], values: ['300', '200'], flag: 0, banner: null },
    then: {
      item: 'Un câlin',
      status: 'finished',
      left_ms: 0,
      running_clock: false,
      ranking: [
        { user: user('Zoé'), total: 1200 },
        { user: user(HOSTILE), total: 300 },
        { user: user('Lou'), total: 5 },
      ],
      winner: { user: user('Zoé'), total: 1200 },
      no_bid: false,
      extended: true,
      test_note: null,
    },
    showsThen: {
      item: 'Un câlin',
      clock: '00:00',
      rows: ['Zoé', HOSTILE, 'Lou'],
      values: ['1\u202f200', '300', '5'],
      flag: 1,
      banner: 'Adjugé àZZoé1\u202f200',
    },
  },
  {
    // Two columns of gifts with the counter below zero; then the columns change, the counter is
    // hidden and a move makes its gift jump.
    kind: 'win',
    first: {
      look: 2,
      mot: 'WIN',
      plus_color: '#00ff00',
      minus_color: 'red;x',
      outline: '#000000',
      gap_px: 40,
      margin_px: 20,
      valign: 'haut',
      show_name: true,
      animate: true,
      image_pct: 100,
      text_pct: 100,
      plus: [
        { gift: gift(5655, HOSTILE), value: 3 },
        { gift: gift(7934, 'Rose'), value: 1 },
      ],
      minus: [{ gift: gift(37, 'Panda'), value: 2 }],
      total: -4,
      bump: null,
    },
    look: {
      values: ['.win-value', 'texts'],
      names: ['.win-name:not([hidden])', 'texts'],
      total: ['.win-total:not([hidden])', 'text'],
      negative: ['.win-negative', 'count'],
      colors: ['.win-page', '--win-minus'],
      gifts: ['.win-row', 'count'],
      bumped: ['.win-bumped', 'count'],
      moved: ['.win-bumped', 'attr:data-gift'],
    },
    shows: {
      values: ['+3 WIN', '+1 WIN', '-2 WIN'],
      names: [HOSTILE, 'Rose', 'Panda'],
      total: '-4',
      negative: 1,
      colors: ['#ff1f1f'],
      gifts: 3,
      bumped: 0,
      moved: null,
    },
    then: {
      look: 11,
      mot: 'GG',
      plus_color: '#00ff00',
      minus_color: '#0000FF',
      outline: '#000000',
      gap_px: 10,
      margin_px: 0,
      valign: 'serre',
      show_name: false,
      animate: true,
      image_pct: 50,
      text_pct: 150,
      plus: [{ gift: gift(7934, 'Rose'), value: 5 }],
      minus: [
        { gift: gift(37, 'Panda'), value: 2 },
        { gift: gift(5655, HOSTILE), value: 1 },
      ],
      total: null,
      bump: [7934, 3],
    },
    showsThen: {
      values: ['+5 GG', '-2 GG', '-1 GG'],
      names: [],
      total: null,
      negative: 0,
      colors: ['#0000ff'],
      gifts: 3,
      bumped: 1,
      moved: '7934',
    },
  },
  {
    // Statistics with a rank, the day and two matches; then a notice while loading, no rank and
    // the matches hidden.
    kind: 'valorant',
    first: {
      look: 3,
      accent: '#ff4655',
      win_color: '#3ee6a8',
      loss_color: 'x',
      scale_pct: 100,
      show_rank: true,
      show_today: true,
      show_matches: true,
      show_extra: true,
      player: HOSTILE,
      rank: { tier: 21, name: 'Ascendant 1', rr: 57, last_change: -12 },
      rank_icon: null,
      rank_icon_large: '/o/gift/1',
      today: {
        rr: 18,
        wins: 3,
        losses: 1,
        draws: 0,
        kd_x100: 152,
        hs_pct: 23,
        acs: 245,
        agent: HOSTILE,
        agent_icon: null,
        agent_portrait: null,
      },
      matches: [
        { won: true, draw: false, us: 13, them: 9, k: 21, d: 14, a: 5, map: HOSTILE, agent: 'Jett', agent_icon: null },
        { won: false, draw: false, us: 10, them: 13, k: 15, d: 17, a: 3, map: 'Bind', agent: 'Jett', agent_icon: null },
      ],
      notice: null,
      loading: false,
    },
    look: {
      player: ['.vl-player', 'text'],
      rank: ['.vl-rank-line:not([hidden])', 'text'],
      stats: ['.vl-today:not([hidden]) .vl-stat-value', 'texts'],
      agent: ['.vl-agent:not([hidden])', 'text'],
      matches: ['.vl-match', 'texts'],
      wins: ['.vl-match.vl-win', 'count'],
      notice: ['.vl-notice:not([hidden])', 'text'],
      loading: ['.vl-loading:not([hidden])', 'count'],
      loss: ['.vl-page', '--vl-loss'],
    },
    shows: {
      player: HOSTILE,
      rank: 'Ascendant 157 RR-12',
      stats: ['+18', '3 V · 1 D', '1,52', '23 %', '245'],
      agent: HOSTILE,
      matches: [`V${HOSTILE}13 - 921 / 14 / 5`, 'DBind10 - 1315 / 17 / 3'],
      wins: 1,
      notice: null,
      loading: 0,
      loss: ['#ff4655'],
    },
    then: {
      look: 1,
      accent: '#00e5ff',
      win_color: '#00ff00',
      loss_color: '#AA0000',
      scale_pct: 80,
      show_rank: true,
      show_today: true,
      show_matches: false,
      show_extra: true,
      player: 'Zoé',
      rank: null,
      rank_icon: null,
      rank_icon_large: null,
      today: {
        rr: -7,
        wins: 0,
        losses: 2,
        draws: 1,
        kd_x100: null,
        hs_pct: null,
        acs: null,
        agent: null,
        agent_icon: null,
        agent_portrait: null,
      },
      matches: [
        { won: false, draw: true, us: 12, them: 12, k: 1, d: 1, a: 1, map: 'Lotus', agent: 'Reyna', agent_icon: null },
      ],
      notice: HOSTILE,
      loading: true,
    },
    showsThen: {
      player: 'Zoé',
      rank: null,
      stats: ['-7', '0 V · 2 D · 1 N', '–', '–', '–'],
      agent: null,
      matches: [],
      wins: 0,
      notice: HOSTILE,
      loading: 1,
      loss: ['#aa0000'],
    },
  },
];

for (const c of KINDS) {
  test(`the ${c.kind} page draws its snapshot, follows its updates and shows texts as text`, async () => {
    const id = `g-${c.kind.replace(/_/g, '-')}`;
    await put(id, c.kind, c.first);
    const o = await server.open(`/o/w/${id}`, { width: 900, height: 700, prepare: giftRoute });
    const { page } = o;
    await until(page, () => document.getElementById('root').childElementCount > 0);
    await until(page, (look) => document.querySelector(Object.values(look)[0][0]) !== null, c.look);
    assert.deepEqual(await probe(page, c.look), c.shows);
    if (shots) await page.screenshot({ path: join(shots, `${c.kind}.png`) });
    await put(id, c.kind, c.then);
    const want = JSON.stringify(c.showsThen);
    await until(
      page,
      ([look, want]) => {
        const out = {};
        for (const [name, [selector, how]] of Object.entries(look)) {
          const nodes = document.querySelectorAll(selector);
          if (how === 'count') out[name] = nodes.length;
          else if (how === 'texts') out[name] = [...nodes].map((n) => n.textContent);
          else if (how.startsWith('--')) out[name] = [...nodes].map((n) => n.style.getPropertyValue(how));
          else if (how.startsWith('attr:')) out[name] = nodes.length ? nodes[0].getAttribute(how.slice(5)) : null;
          else out[name] = nodes.length ? nodes[0].textContent : null;
        }
        return JSON.stringify(out) === want;
      },
      [c.look, want],
    ).catch(() => {});
    assert.deepEqual(await probe(page, c.look), c.showsThen);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.equal(await page.$$eval('#root img:not([src])', (images) => images.filter((i) => !i.hidden).length), 0);
    assert.deepEqual(await o.check(), []);
    await o.close();
  });
}

test('the win counter plays each move once, on the moved gift and the counter, never for the move it opened on', async () => {
  const win = (total, bump, animate = true) => ({
    look: 1,
    mot: 'WIN',
    plus_color: '#1e7bff',
    minus_color: '#ff1f1f',
    outline: '#000000',
    gap_px: 40,
    margin_px: 20,
    valign: 'centre',
    show_name: false,
    animate,
    image_pct: 100,
    text_pct: 100,
    plus: [{ gift: gift(5655, 'Lion'), value: 3 }],
    minus: [{ gift: gift(7934, 'Rose'), value: 1 }],
    total,
    bump,
  });
  await put('g-win-moves', 'win', win(2, [5655, 2]));
  const o = await server.open('/o/w/g-win-moves', { width: 900, height: 700, prepare: giftRoute });
  const { page } = o;
  await until(page, () => document.querySelector('.win-total')?.textContent === '2');
  // Each time a node starts its jump, the gift it shows (or "total") is noted.
  await page.evaluate(() => {
    window.__jumps = [];
    new MutationObserver((records) => {
      // A restart takes the class away and puts it back in one go: each node counts once per batch,
      // and a node that keeps the class while another class changes does not count.
      const seen = new Set();
      for (const r of records) {
        const n = r.target;
        if (seen.has(n) || !n.classList.contains('win-bumped') || (r.oldValue || '').split(' ').includes('win-bumped'))
          continue;
        seen.add(n);
        window.__jumps.push(n.dataset.gift || 'total');
      }
    }).observe(document.getElementById('root'), {
      subtree: true,
      attributes: true,
      attributeFilter: ['class'],
      attributeOldValue: true,
    });
  });
  const steps = [
    [win(5, [5655, 3]), '5', ['5655', 'total']],
    [win(6, [5655, 3]), '6', ['5655', 'total']],
    [win(5, [7934, 4]), '5', ['5655', 'total', '7934', 'total']],
    [win(4, [7934, 5], false), '4', ['5655', 'total', '7934', 'total']],
  ];
  for (const [snapshot, total, jumps] of steps) {
    await put('g-win-moves', 'win', snapshot);
    await until(page, (t) => document.querySelector('.win-total').textContent === t, total);
    assert.deepEqual(await page.evaluate(() => window.__jumps), jumps, total);
  }
  assert.deepEqual(await o.check(), []);
  await o.close();
});
