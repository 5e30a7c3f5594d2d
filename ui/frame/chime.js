// The connection chime: two bell notes synthesised in the window; any failure is ignored.
let context = null;

function bell(ctx, out, at, frequency, level) {
  for (const [factor, relative, decay] of [
    [1, 1, 1.6],
    [2, 0.28, 0.9],
    [3.01, 0.07, 0.5],
  ]) {
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.type = 'sine';
    osc.frequency.value = frequency * factor;
    gain.gain.setValueAtTime(0.0001, at);
    gain.gain.exponentialRampToValueAtTime(level * relative, at + 0.025);
    gain.gain.exponentialRampToValueAtTime(0.0001, at + decay);
    osc.connect(gain).connect(out);
    osc.start(at);
    osc.stop(at + decay + 0.05);
  }
}

export function playChime() {
  try {
    if (!context) context = new AudioContext();
    if (context.state === 'suspended') context.resume().catch(() => {});
    const ctx = context;
    const gain = ctx.createGain();
    gain.gain.value = 0.16;
    const filter = ctx.createBiquadFilter();
    filter.type = 'lowpass';
    filter.frequency.value = 3200;
    const delay = ctx.createDelay();
    delay.delayTime.value = 0.18;
    const feedback = ctx.createGain();
    feedback.gain.value = 0.22;
    gain.connect(filter).connect(ctx.destination);
    gain.connect(delay);
    delay.connect(feedback).connect(delay);
    feedback.connect(filter);
    const now = ctx.currentTime;
    bell(ctx, gain, now, 659.25, 0.9);
    bell(ctx, gain, now + 0.16, 987.77, 0.75);
  } catch {
    // no sound
  }
}
