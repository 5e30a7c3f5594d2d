// The kinds' settings editors' rules, under node: every text they parse and every value they
// show, with the edge cases of each kind as rows.
import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.window ??= globalThis;
const k = await import('../components/overlay-editor/kinds/kind-rules.js');

test('media descriptions and hearts colours', () => {
  assert.equal(k.mediaDescription({ kind: 'video', size: 3670016, duration_ms: 65000 }), 'Vidéo · 3,5 Mo · 1:05');
  assert.equal(k.mediaDescription({ kind: 'image', size: 14336 }), 'Image · 14 Ko');
  assert.equal(k.mediaDescription({ kind: 'image', size: 812 }), 'Image · 812 o');
  assert.equal(k.mediaDescription({ kind: 'image', size: -1 }), 'Image');
  assert.deepEqual(k.heartsColours(['red', '#ABCDEF', '#123']), ['#abcdef']);
  assert.deepEqual(k.heartsColours([]), ['#fe2c55']);
  assert.equal(k.heartsColours(Array(9).fill('#000000')).length, 6);
});

test('Riot IDs split at the last "#"; keys of the right shape', () => {
  const cases = [
    ['Pemblor#EUW', { name: 'Pemblor', tag: 'EUW' }],
    // Split at the last "#": the name keeps the first, which it may not hold.
    [' Le Roi#Moi#1234 ', null],
    [' Le Roi #1234 ', { name: 'Le Roi', tag: '1234' }],
    ['Jo#EUW', null],
    ['Joël.Ü_-#ÉTÉ1', { name: 'Joël.Ü_-', tag: 'ÉTÉ1' }],
    ['Pemblor#EU', null],
    ['Pemblor', null],
    ['', { name: '', tag: '' }],
  ];
  for (const [text, want] of cases) assert.deepEqual(k.parseRiotId(text), want, text);
  assert.equal(k.keyShaped('x'.repeat(19)), false);
  assert.equal(k.keyShaped('x'.repeat(20)), true);
  assert.equal(k.keyShaped('abc def ghi jkl mno pqr'), false);
  assert.equal(k.keyShaped('é'.repeat(30)), false);
});

test('seconds fields, hours and minutes, and the timer’s conversion line', () => {
  assert.equal(k.parseSeconds('0,75', 600), 0.75);
  assert.equal(k.parseSeconds('0,755', 600), null);
  assert.equal(k.parseSeconds('1 200,5', 3600), null);
  assert.equal(k.parseSeconds('601', 600), null);
  assert.equal(k.parseSeconds(' 12.5 ', 600), 12.5);
  assert.equal(
    k.secondsMessage('Les secondes par pièce', 600),
    'Les secondes par pièce doivent être un nombre entre 0 et 600 (deux décimales au plus).',
  );
  assert.equal(k.readHms('0', '0', '0'), 0);
  assert.equal(k.readHms('999', '59', '59'), 3599999);
  assert.equal(k.readHms('1000', '', ''), 3600000);
  assert.equal(k.readHms('1.5', '', ''), null);
  assert.equal(k.hmsText(0), 'De 1 s à 999 h 59 min 59 s.');
  assert.equal(k.hmsText(3600000), 'De 1 s à 999 h 59 min 59 s.');
  assert.equal(k.hmsText(3599999), '999 h 59 min 59 s.');
  assert.equal(k.hmsText(7503), '2 h 05 min 3 s.');
  assert.equal(k.hmsText(3600), '1 h.');
  assert.equal(k.hmsText(90), '1 min 30 s.');
  assert.equal(k.hmsText(5), '5 s.');
  assert.equal(k.conversionLine('per_coin', 0.5), '1 PIÈCE = 0,5 SECONDE');
  assert.equal(k.conversionLine('per_gift', 2), '1 CADEAU = 2 SECONDES');
  assert.equal(k.conversionLine('per_gift', 0), "Aucune (un cadeau n'ajoute rien)");
  assert.equal(k.minutesText(90), '1 min 30 s');
  assert.equal(k.minutesText(120), '2 min');
  assert.equal(k.minutesText(45), '45 s');
  assert.equal(
    k.battleTimerHint(null),
    "De 10 à 3 600 secondes. L'équipe qui a le plus de points à la fin gagne (égalité : aucune règle).",
  );
});

test('timer portraits and leaderboard coins are brought into range', () => {
  assert.deepEqual(
    k.normalisePortrait({
      agent: 'ABC-12',
      image: '/o/media/m-0123456789abcdef.png',
      size: 500,
      zoom: 50.4,
      x: -7.6,
      fit: 'pied',
    }),
    {
      agent: 'abc-12',
      image: '/o/media/m-0123456789abcdef.png',
      show: true,
      size: 200,
      zoom: 100,
      x: -8,
      y: 0,
      opacity: 100,
      fit: 'visage',
    },
  );
  assert.deepEqual(k.normalisePortrait({ agent: '----', image: '/o/media/../x.png' }).agent, '');
  assert.equal(k.normalisePortrait({ image: 'javascript:x' }).image, '');
  const coin = k.readCoin({
    tourne: 'oui',
    tour_s: 31,
    taille: 200,
    texte: 'vague',
    contour: '#FFAA00',
    glow_couleur: 'rouge',
  });
  assert.deepEqual(
    [coin.tourne, coin.tour_s, coin.taille, coin.texte, coin.contour, coin.glow_couleur],
    [true, 6, 200, 'vague', '#ffaa00', ''],
  );
});

test('goal levels and metrics', () => {
  assert.deepEqual(k.parseLevels('200; 40, 40'), [40, 200]);
  assert.deepEqual(k.parseLevels("1'000 2.000"), [1000, 2000]);
  assert.equal(k.parseLevels(''), null);
  assert.equal(k.parseLevels('1 2 3 4 5 6 7 8 9 10 11'), null);
  assert.equal(k.parseLevels('0'), null);
  assert.deepEqual(k.parseLevels('10,5'), [5, 10]);
  assert.equal(k.parseLevels('1,5x'), null);
  assert.deepEqual(k.readGoalMetric('gift:5655'), { mode: 'gift', giftId: 5655 });
  assert.deepEqual(k.readGoalMetric('gift:x'), { mode: 'likes', giftId: null });
  assert.deepEqual(k.readGoalMetric(''), { mode: 'likes', giftId: null });
  assert.deepEqual(k.readGoalMetric('shares'), { mode: 'shares', giftId: null });
});

test('wheel chances and slots odds', () => {
  assert.deepEqual(k.chances(['10', '10', '20']), [25, 25, 50]);
  assert.deepEqual(k.chances(['x', '0']), [0, 0]);
  assert.equal(k.percentText(33.3), '33,3 %');
  assert.deepEqual(k.slotsOdds([1, 1, 1], 0), { jackpot: 11.1, pair: 66.7, lose: 22.2 });
  assert.equal(k.slotsOdds([1, 1, 1], 50).jackpot, 55.6);
  assert.deepEqual(k.slotsOdds([0, 0, 0], 10), { jackpot: 0, pair: 0, lose: 0 });
  assert.deepEqual(k.newCase([{}, {}], false), {
    text: 'Case 3',
    color: '#10b981',
    weight: 10,
    team: null,
    link: null,
  });
  assert.deepEqual(k.newCase([{ team: 'mixte' }], true), {
    text: 'Loup',
    color: '#3b82f6',
    weight: 10,
    team: 'loup',
    link: null,
  });
  assert.equal(k.nextSymbol(['🍒', '🍋']), '🔔');
  assert.equal(k.nextSymbol(k.SLOT_SUGGESTIONS), '?');
});

test('word lists, round lengths, blocked words, milestones and commands', () => {
  assert.deepEqual(k.parseWords('Bleu, bleu, BLEU, rouge'), { words: 'Bleu, rouge' });
  assert.deepEqual(k.parseWords(' ; , '), { error: 'Écris au moins un mot à compter.' });
  assert.deepEqual(k.parseWords('a,b,c,d,e,f,g,h,i,j,k'), { error: '10 mots au plus.' });
  assert.deepEqual(k.parseWords('x'.repeat(31)), {
    error: `« ${'x'.repeat(12)}… » est trop long : 30 caractères au plus par mot.`,
  });
  assert.deepEqual(k.parseRound('3'), { seconds: 180 });
  assert.deepEqual(k.parseRound('2:30'), { seconds: 150 });
  assert.deepEqual(k.parseRound('0:30'), { error: 'La manche dure de 1 à 60 minutes.' });
  assert.deepEqual(k.parseRound('61'), { error: 'La manche dure de 1 à 60 minutes.' });
  assert.equal(
    k.parseRound('2:75').error,
    'Durée en minutes:secondes, par exemple « 2:30 » (ou « 3 » pour 3 minutes).',
  );
  assert.deepEqual(k.parseBlockedWords('Spoiler\nspoiler, SPÖILER'), ['Spoiler']);
  assert.equal(k.parseBlockedWords(Array.from({ length: 600 }, (_, i) => `mot${i}`).join('\n')).length, 500);
  assert.deepEqual(k.parseBlockedWords(`a\u0007b; ${'c'.repeat(70)}`), ['ab', 'c'.repeat(60)]);
  assert.deepEqual(k.parseMilestones('10 000; 1000; 1 000'), { milestones: [1000, 10000] });
  assert.deepEqual(k.parseMilestones('1 000, dix'), { error: "« dix » n'est pas un nombre entier." });
  assert.deepEqual(k.parseMilestones('0'), { error: 'Chaque palier va de 1 à 1 000 000 000 tapotages.' });
  assert.equal(k.milestonesText([1000, 10000]), '1 000, 10 000');
  assert.deepEqual(k.checkCommand(' ！carte ', '!carte'), { command: '!carte' });
  assert.deepEqual(k.checkCommand('', '!score'), { error: 'Commande requise (par exemple !score).' });
  assert.deepEqual(k.checkCommand('!ma carte', '!carte'), { error: "La commande ne peut pas contenir d'espace." });
  assert.deepEqual(k.checkCommand(`!${'a'.repeat(20)}`, '!carte'), {
    error: 'La commande fait 20 caractères au maximum.',
  });
  assert.equal(k.commandWithoutBang('carte'), true);
  assert.equal(k.commandWithoutBang('！carte'), false);
});

test('WIN: value parameters, the scene’s gift actions, the first guess and the gifts’ values', () => {
  const def = {
    params: [
      { name: 'times', kind: 'int' },
      { name: 'x', kind: 'float', label: 'Nombre de fois' },
      { name: 'amount', kind: 'int' },
      { name: 'other', kind: 'int' },
      { name: 's', kind: 'string' },
    ],
  };
  assert.deepEqual(
    k.numberParams(def).map((p) => p.name),
    ['amount', 'other'],
  );
  assert.equal(k.defaultNumberParam(def), 'amount');
  assert.equal(k.defaultNumberParam({ params: [{ name: 'z', kind: 'int' }] }), 'z');
  assert.equal(k.defaultNumberParam({ params: [] }), null);
  const scene = {
    rules: [
      {
        enabled: true,
        trigger: { kind: 'gift_exact', gift_id: 1 },
        actions: [
          { game: 'g', action_id: 'add_win', params: { amount: 5 } },
          { game: 'overlay', action_id: 'launch' },
        ],
      },
      {
        enabled: true,
        trigger: { kind: 'gift_exact', gift_id: 2 },
        actions: [
          { game: 'g', action_id: 'remove_win', params: {} },
          { game: 'g', action_id: 'add_win', params: { amount: 0.4 } },
        ],
      },
      {
        enabled: false,
        trigger: { kind: 'gift_exact', gift_id: 3 },
        actions: [{ game: 'g', action_id: 'add_win', params: { amount: 9 } }],
      },
      { enabled: true, trigger: { kind: 'follow' }, actions: [{ game: 'g', action_id: 'jump' }] },
    ],
  };
  const pairs = k.sceneActionPairs(scene);
  assert.deepEqual(
    pairs.map((p) => [p.action_id, p.rules.length]),
    [
      ['add_win', 2],
      ['remove_win', 1],
    ],
  );
  const label = (p) => ({ add_win: '+ WIN', remove_win: 'Retirer des WIN' })[p.action_id];
  const guess = k.guessWinActions(pairs, label);
  assert.deepEqual([guess.plus.action_id, guess.minus.action_id], ['add_win', 'remove_win']);
  assert.deepEqual(
    [...k.giftValues(pairs[0], 'amount')],
    [
      [1, 5],
      [2, 1],
    ],
  );
  assert.equal(k.looksLikeGain('Gagne des WIN'), true);
  assert.equal(k.looksLikeGain('Upgrade'), false);
  assert.equal(k.looksLikeLoss('- win'), true);
});
