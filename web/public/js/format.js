// Figures in words, as the planner's tools print them: whole dollars with
// thousands commas, the funded share to a tenth of a percent never rounded
// up (99.96 reads 99.9 %, never a whole plan that is not one), a monthly
// amount rounded up so that twelve of them cover the year.

const wholeDollars = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 });
const dollarsSign = new Intl.NumberFormat('en-US', { style: 'currency', currency: 'USD', maximumFractionDigits: 0 });

// 12,345 (no sign for the currency): the figures' own form.
export function whole(value) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return '–';
  const rounded = Math.round(value);
  return wholeDollars.format(Object.is(rounded, -0) ? 0 : rounded);
}

// $12,345 for labels of axes and tooltips.
export function dollars(value) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return '–';
  return dollarsSign.format(Math.round(value));
}

// $12k, $1.2M: short labels for a chart's axis.
export function shortDollars(value) {
  const size = Math.abs(value);
  const sign = value < 0 ? '-' : '';
  if (size >= 1e6) return `${sign}$${(size / 1e6).toFixed(size >= 1e7 ? 0 : 1)}M`;
  if (size >= 1e3) return `${sign}$${Math.round(size / 1e3)}k`;
  return `${sign}$${Math.round(size)}`;
}

export function share(percent) {
  if (typeof percent !== 'number' || !Number.isFinite(percent)) return '–';
  const text = (Math.floor(percent * 10) / 10).toFixed(1);
  return `${text.endsWith('.0') ? text.slice(0, -2) : text} %`;
}

export function monthly(yearly) {
  return whole(Math.ceil(yearly / 12 - 1e-9));
}

// A chance (a fraction) as a whole percent, never rounded up to a sure thing.
export function chance(fraction) {
  if (typeof fraction !== 'number' || !Number.isFinite(fraction)) return '–';
  const percent = Math.floor(fraction * 1000) / 10;
  const text = percent.toFixed(1);
  return `${text.endsWith('.0') ? text.slice(0, -2) : text} %`;
}

export function years(from, to) {
  return from === to ? `in ${from}` : `${from}–${to}`;
}
