// What a plan may hold (GET /api/limits: children, cost groups, deposit
// years, scenarios), asked for once a page before a family's views are
// drawn, so that the form offers to add one only while the plan has room.

import { api } from './api.js';

let asked = null;
let known = null;

export function loadPlanLimits() {
  if (!asked) {
    asked = api('GET', '/api/limits').then((answer) => { known = answer; return answer; }).catch((e) => {
      asked = null;
      throw e;
    });
  }
  return asked;
}

// The limits once loaded: {children, cost_groups, plan_years, scenarios}.
export function planLimits() {
  if (!known) throw new Error('the plan limits are not loaded yet');
  return known;
}
