// The fan of a child's fund with the suggested deposit for the target
// chance, beside the fan of the plan as written: the risk answer's
// fund_ending_balance_with_deposits (asked for with with_deposits=true),
// the same market paths run on the plan with each child's deposit added.

import { fanChart } from './charts.js';

// The query of the risk answer that carries those fans.
export const WITH_DEPOSITS_QUERY = { with_deposits: 'true' };

// The fan chart of `child` with its suggested deposit, into `parent`; none
// for a child that needs no deposit (its fan is the plan's) or that no
// deposit helps.
export function depositFanChart(child, name, percentileNames, parent) {
  const deposit = child.deposit;
  const fan = child.fund_ending_balance_with_deposits;
  if (!deposit || !deposit.reachable || !(deposit.per_year > 0) || !fan || fan.length === 0) return null;
  const shown = deposit.display;
  const title = `${name}: with the suggested ${shown.per_year} a year more ${shown.years}`;
  return fanChart(name, fan, percentileNames,
    `with it a ${shown.chance} chance that every school year is paid`, parent, title);
}
