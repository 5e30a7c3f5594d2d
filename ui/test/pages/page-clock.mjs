// Moving a page's fake clock (Playwright's `page.clock`, installed by the harness's `clock` or by a
// test) without its own steps undoing the move.
//
// A clock left to run by itself moves in steps of its own, each running the timers then due. A
// step still going when the test pauses or moves the clock ends by setting the clock's time back
// to that step's end: the move is undone, and what it started (a toast fading out once its time is
// over) waits as long again, a minute after a minute's move. So a move is made with the clock held
// still, its last step ended; the page tests move a clock only through these.

// The pages whose clock a test holds still (then it moves only when the test moves it).
const held = new WeakSet();

// Holds the page's clock still at `time` (a date in ms), from then on moved only by the test.
//
// A clock running by itself moves in steps: a real timer fires, the fake timers then due run, each
// followed by a real pause of the page, and the step ends by setting the clock to where it aimed.
// A step caught half-way by a pause ends after it and sets the clock back before the pause's time.
// So the page waits for the step in flight to end (in flight: the clock runs by itself and no next
// step is planned) and pauses in that same task, where no step can begin; the test's own call then
// pauses every frame and keeps the pause for the documents to come.
export async function pauseClockAt(page, time) {
  await page.evaluate(async (at) => {
    const { controller: c, builtin } = globalThis.__pwClock;
    while (c._realTime && !c._currentRealTimeTimer) await new Promise((r) => builtin.setTimeout(r, 0));
    await c.pauseAt(at);
  }, time);
  await page.clock.pauseAt(time);
  held.add(page);
}

// Holds the page's clock still `ahead` ms from now. A loaded machine can spend that while before
// the clock is reached, which then refuses a time in its past: the next moment is tried.
export async function pauseClockSoon(page, ahead = 1000) {
  for (;;) {
    try {
      await pauseClockAt(page, (await page.evaluate(() => Date.now())) + ahead);
      return;
    } catch (e) {
      if (!/Cannot fast-forward to the past/.test(String(e && e.message))) throw e;
    }
  }
}

// Lets the page's clock run by itself again.
export async function resumeClock(page) {
  held.delete(page);
  await page.clock.resume();
}

// Runs `move` on the page's clock held still: a clock the test holds stays held, one that ran by
// itself runs again after.
async function heldFor(page, move) {
  if (held.has(page)) return move();
  await pauseClockSoon(page, 1);
  await move();
  await resumeClock(page);
}

// Moves the page's clock on by `ms`, as if the machine had slept that long: the timers due meanwhile
// fire once.
export function fastForward(page, ms) {
  return heldFor(page, () => page.clock.fastForward(ms));
}

// Runs the page's clock for `ms`: every timer due meanwhile, as often as it comes.
export function runClockFor(page, ms) {
  return heldFor(page, () => page.clock.runFor(ms));
}
