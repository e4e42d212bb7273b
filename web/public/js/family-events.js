// The families' changes as the server tells them (GET /api/events, an event
// stream read with fetch() so that the token goes in its header, never in
// an address). One stream for all the tabs of this server in the browser: a
// stream holds one of the few connections a browser opens to a server, so
// the tab that holds the lock reads it and passes each event to the others
// on a BroadcastChannel, with whether the server answers; when that tab
// closes, another takes the lock. The stream is opened when a view first
// listens (a stream the server ends, because it stopped, is opened again
// after a pause). Each event is {change, family_id, revision}; change is
// "open" (the first), "saved", "restored", "renamed" or "deleted".

import { openStream, serverState, noteServerAnswered } from './api.js';

const RETRY_MS = 1000;
const SHARED_NAME = 'zorweb-family-events';
const listeners = new Set();
let started = false;
let channel = null;

function tell(event) {
  for (const listener of listeners) listener(event);
  if (channel) channel.postMessage({ event });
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
    start();
  }
}

function start() {
  if (typeof BroadcastChannel === 'undefined' || !navigator.locks) {
    follow();
    return;
  }
  channel = new BroadcastChannel(SHARED_NAME);
  channel.addEventListener('message', (message) => {
    const { event, answers } = message.data || {};
    if (event) for (const listener of listeners) listener(event);
    if (answers !== undefined) noteServerAnswered(answers);
  });
  // Held while this tab is open: the stream is this tab's to read.
  navigator.locks.request(SHARED_NAME, () => {
    for (const state of ['up', 'down']) {
      serverState.addEventListener(state, () => channel.postMessage({ answers: state === 'up' }));
    }
    return follow();
  });
}
