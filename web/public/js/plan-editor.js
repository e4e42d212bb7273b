// One family's plan being edited: the plan document (as the API stores it),
// the revision it was read from, the planning layer's checks of it as it is
// typed (POST /api/check, debounced) and its save (PUT with the revision it
// was based on; a 409 keeps every edit and lets the planner choose).
//
// Events (an EventTarget): "change" after every edit, "checked" with the
// newest checks ({date, errors, warnings}), "saved" and "conflict". The plan
// view builds its panels on these: the form, the check list, and whatever a
// panel of figures needs later (it listens to "checked" for a plan the
// planning layer reads).

import { api, ApiFailure } from './api.js';
import { debounce } from './dom.js';
import { setAt, deleteAt } from './paths.js';

const CHECK_WAIT_MS = 350;

// Two plan documents hold the same values: the same keys with the same
// values, in any order of the keys (a field emptied and typed again puts its
// key last).
export function samePlan(a, b) {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => Object.prototype.hasOwnProperty.call(b, key) && samePlan(a[key], b[key]));
}

export class PlanEditor extends EventTarget {
  constructor({ familyId, plan, revision, readOnly = false }) {
    super();
    this.familyId = familyId;
    this.doc = structuredClone(plan || {});
    this.saved = structuredClone(plan || {});  // the plan as its revision holds it
    this.presetChoices = new WeakMap();  // a child's school type last filled in, shown in its picker
    this.baseRevision = revision;
    this.readOnly = readOnly;
    this.dirty = false;
    this.checks = null;  // the newest answer of /api/check
    this.serverDate = null;  // "YYYY-MM-DD": the server's today, from the checks
    this.checkFailure = null;
    this.sequence = 0;
    this.stash = new Map();  // values of a way of giving the start that is not shown
    this.scheduleCheck = debounce(() => this.check(), CHECK_WAIT_MS);
    this.liveRound = null;  // the answer of a moving slider's value, while it is outstanding
    this.liveAgain = false;  // the slider moved on meanwhile: its newest value is asked next
    this.answersAwaited = new Set();  // the figures' requests the panels made of the newest checks
  }

  get currentYear() {
    return this.serverDate ? Number(this.serverDate.slice(0, 4)) : null;
  }

  // `live`: the value is moved by a slider, answered as it moves.
  set(path, value, { live = false } = {}) {
    setAt(this.doc, path, value);
    this.touch({ live });
  }

  remove(path) {
    deleteAt(this.doc, path);
    this.touch();
  }

  // Any change made to `doc` directly (adding a child, a cost group) ends here.
  // The plan has changes to save while it differs from the saved revision:
  // an edit typed back to the saved value leaves none. A typed edit is
  // checked after a pause in the typing; a slider's (`live`) at once.
  touch({ live = false } = {}) {
    if (this.readOnly) return;
    this.dirty = !samePlan(this.doc, this.saved);
    this.dispatchEvent(new Event('change'));
    if (live) this.askLive();
    else this.scheduleCheck();
  }

  // A slider's value is answered while the slider moves: checked and its
  // figures asked at once when no answer is outstanding, else once more, for
  // the value it stands at then, when the outstanding answer has come. So
  // one answer at a time is in flight, and the last value is always answered.
  askLive() {
    this.scheduleCheck.cancel();
    if (this.liveRound) {
      this.liveAgain = true;
      return;
    }
    this.liveRound = (async () => {
      do {
        this.liveAgain = false;
        await this.check();
        await Promise.allSettled([...this.answersAwaited]);
      } while (this.liveAgain);
      this.liveRound = null;
    })();
  }

  // A panel's request for figures of the newest checks: a moving slider's
  // next value waits for it.
  awaitAnswer(request) {
    this.answersAwaited.add(request);
    request.finally(() => this.answersAwaited.delete(request)).catch(() => {});
  }

  // Drops the changes: the plan on the page is the saved revision again.
  discard() {
    this.doc = structuredClone(this.saved);
    this.stash.clear();
    this.touch();
  }

  // The planning layer's checks of the document as it stands. An answer that
  // a newer check overtook is dropped.
  async check() {
    this.scheduleCheck.cancel();
    this.sequence += 1;
    const mine = this.sequence;
    try {
      const answer = await api('POST', '/api/check', { json: this.doc });
      if (mine !== this.sequence) return this.checks;
      this.checks = answer;
      this.serverDate = answer.date;
      this.checkFailure = null;
    } catch (e) {
      if (mine !== this.sequence) return this.checks;
      this.checkFailure = e;
    }
    this.dispatchEvent(new Event('checked'));
    return this.checks;
  }

  // Saves the document as a new revision based on the one it was read from.
  // Answers {saved: true}, {errors} when the plan has errors (nothing sent or
  // nothing stored), or {conflict: N} when revision N was saved meanwhile.
  async save() {
    const checks = await this.check();
    if (this.checkFailure) throw this.checkFailure;
    if (checks && checks.errors.length > 0) return { errors: checks.errors };
    try {
      const answer = await api('PUT', `/api/families/${this.familyId}/plan`,
        { json: { base_revision: this.baseRevision, plan: this.doc } });
      this.baseRevision = answer.revision;
      this.savedAt = answer.saved_at;
      this.saved = structuredClone(this.doc);
      this.dirty = false;
      this.checks = { date: this.serverDate, errors: [], warnings: answer.warnings || [] };
      this.dispatchEvent(new Event('saved'));
      this.dispatchEvent(new Event('checked'));
      return { saved: true, revision: answer.revision };
    } catch (e) {
      if (e instanceof ApiFailure && e.status === 409) {
        this.conflictRevision = e.body.current_revision;
        this.dispatchEvent(new Event('conflict'));
        return { conflict: e.body.current_revision };
      }
      if (e instanceof ApiFailure && e.status === 400 && e.body.errors) {
        this.checks = { date: this.serverDate, errors: e.body.errors, warnings: e.body.warnings || [] };
        this.dispatchEvent(new Event('checked'));
        return { errors: e.body.errors };
      }
      throw e;
    }
  }
}
