// The page's own number texts: amounts it shows of what is typed (a
// suggested name), a chart's axis ticks and tooltips, and a span of years.
// The figures of an answer (shares, monthly amounts, chances, deposits) come
// worded by the server, in each answer's `display` texts, and are shown as
// they come.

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

export function years(from, to) {
  return from === to ? `in ${from}` : `${from}–${to}`;
}
