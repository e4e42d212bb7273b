// The families' changes as the server tells them (GET /api/events, an event
// stream read with fetch() so that the token goes in its header, never in
// an address). One stream for the page, opened when a view first listens
// and kept while the page is open (a stream the server ends, because it
// stopped, is opened again after a pause). Each event is {change,
// family_id, revision}; change is "open" (the first), "saved", "restored",
// "renamed" or "deleted".

import { openStream } from './api.js';

const RETRY_MS = 1000;
const listeners = new Set();
let started = false;

function tell(event) {
  for (const listener of listeners) listener(event);
}

async function follow() {
  for (;;) {
    try {
      const response = await openStream('/api/events');
      const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
      let text = '';
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        text += value;
        let end;
        while ((end = text.indexOf('\n\n')) >= 0) {
          const block = text.slice(0, end);
          text = text.slice(end + 2);
          const data = block.split('\n').filter((line) => line.startsWith('data: '))
            .map((line) => line.slice(6)).join('\n');
          if (data) tell(JSON.parse(data));
        }
      }
    } catch (e) {
      // The server stopped or cannot be reached: asked again below.
    }
    await new Promise((resolve) => { setTimeout(resolve, RETRY_MS); });
  }
}

// Calls onEvent(event) for each event of the family until `signal` aborts.
export function watchFamily(familyId, onEvent, signal) {
  const listener = (event) => {
    if (event.family_id === Number(familyId)) onEvent(event);
  };
  listeners.add(listener);
  signal.addEventListener('abort', () => listeners.delete(listener));
  if (!started) {
    started = true;
    follow();
  }
}
