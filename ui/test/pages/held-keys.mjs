// Keys sent to a page as the system gives them, each event with its time on a clock of the tests'
// own that only goes forward, so that a busy machine neither stretches nor shrinks the gaps.
//
// holdKey: the key held down 1.5 s: its press, the first repeat after 500 ms, then one every
// 40 ms, some of them (the first too), as under X, a release and a new press at the same moment —
// or 2 ms apart either way, as a busy machine's clocks give them; then its release. `as`: 'system'
// (that mix), 'repeats' (every repeat with the system's repeat flag) or 'pairs' (every repeat a
// release and a new press).
// pressKey: a press of the key of its own, after the last held one on the same clock.
const KEYS = {
  Enter: { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r', unmodifiedText: '\r' },
  Space: { key: ' ', code: 'Space', windowsVirtualKeyCode: 32, text: ' ', unmodifiedText: ' ' },
};

let clock = 0;

export async function holdKey(page, name = 'Enter', { as = 'system' } = {}) {
  const cdp = await page.context().newCDPSession(page);
  const key = KEYS[name];
  let at = (clock = Math.max(clock + 1, Date.now() / 1000));
  const send = (type, more = {}) => cdp.send('Input.dispatchKeyEvent', { type, ...key, timestamp: at, ...more });
  await send('keyDown');
  at += 0.5;
  const apart = [0, -0.002, 0.002];
  let pairs = 0;
  for (let n = 0; n < 25; n++, at += 0.04) {
    if (as === 'pairs' || (as === 'system' && n % 4 === 0)) {
      await send('keyUp');
      await send('keyDown', { timestamp: at + apart[pairs++ % apart.length] });
    } else await send('keyDown', { autoRepeat: true });
  }
  await send('keyUp');
  clock = at;
  await cdp.detach();
}

export async function pressKey(page, name = 'Enter') {
  const cdp = await page.context().newCDPSession(page);
  const key = KEYS[name];
  clock = Math.max(clock, Date.now() / 1000) + 0.5;
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', ...key, timestamp: clock });
  clock += 0.1;
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key, timestamp: clock });
  await cdp.detach();
}
