// Short synthesised tones for clicks, completion and warnings; the "Audio Alerts" box
// silences them. One audio context for the page, made on first use.

import { $, ids } from './ids.js';

let sharedAudioContext = null;

function getSharedAudioContext() {
  if (!sharedAudioContext) sharedAudioContext = new (window.AudioContext || window.webkitAudioContext)();
  if (sharedAudioContext.state === 'suspended') sharedAudioContext.resume().catch(() => {});
  return sharedAudioContext;
}

const SOUNDS = {
  click: { steps: [[0, 800]], volume: 0.05, length: 0.05 },
  complete: { steps: [[0, 523.25], [0.1, 659.25], [0.2, 783.99]], volume: 0.1, length: 0.35 },
  warning: { steps: [[0, 300]], volume: 0.1, length: 0.2 },
};

export function playSound(type) {
  const box = $(ids.chkSound);
  if (box && !box.checked) return;
  const sound = SOUNDS[type];
  if (!sound) return;
  try {
    const context = getSharedAudioContext();
    const now = context.currentTime;
    const oscillator = context.createOscillator();
    const gain = context.createGain();
    for (const [at, pitch] of sound.steps) oscillator.frequency.setValueAtTime(pitch, now + at);
    gain.gain.setValueAtTime(sound.volume, now);
    gain.gain.exponentialRampToValueAtTime(0.001, now + sound.length);
    oscillator.connect(gain);
    gain.connect(context.destination);
    oscillator.start(now);
    oscillator.stop(now + sound.length);
  } catch (_) {
    // Sound is a courtesy; never let it break an action.
  }
}
