// Charts of the plan's figures, drawn with Chart.js (the classic script
// /vendor/chart.umd.min.js, which sets window.Chart). Every chart has its
// figures beside it as a table (a fold under it on the screen), so that a
// screen reader, or anyone who wants the numbers, reads what the chart draws.
// Colours are steps of one blue from dark to light and lines are solid,
// dashed or dotted, so that a chart printed in grey stays readable.

import { h, uid, scrollFrame } from './dom.js';
import { dollars, shortDollars } from './format.js';

// Dark to light: each stays apart from the next in grey too.
export const STEPS = ['#0b3d6b', '#4f7fb0', '#9dbbdc', '#274b2f', '#7a9a7f', '#c4d5c6', '#5c5c5c'];
const INK = '#1f2933';
const GRID = '#d5dbe3';
const DASHES = [[], [6, 4], [2, 3], [10, 3, 2, 3]];

function library() {
  return window.Chart;
}

function baseOptions({ stacked = false, yTitle = 'Dollars', xTitle = 'Year' } = {}) {
  return {
    animation: false,
    responsive: true,
    maintainAspectRatio: false,
    interaction: { mode: 'index', intersect: false },
    plugins: {
      legend: { position: 'bottom', labels: { color: INK, usePointStyle: false, boxWidth: 18 } },
      tooltip: {
        callbacks: {
          label: (item) => `${item.dataset.label}: ${dollars(item.parsed.y)}`,
        },
      },
    },
    scales: {
      x: {
        stacked,
        title: { display: true, text: xTitle, color: INK },
        ticks: { color: INK },
        grid: { color: GRID },
      },
      y: {
        stacked,
        title: { display: true, text: yTitle, color: INK },
        ticks: { color: INK, callback: (value) => shortDollars(value) },
        grid: { color: GRID },
      },
    },
  };
}

// The figures of a chart as a table: a row per label (year, scenario), a
// column per series.
function figuresTable(caption, labelTitle, labels, series, format) {
  return h('table', { class: 'chart-table' },
    h('caption', {}, caption),
    h('thead', {}, h('tr', {}, h('th', { scope: 'col' }, labelTitle),
      series.map((s) => h('th', { scope: 'col' }, s.label)))),
    h('tbody', {}, labels.map((label, i) => h('tr', {},
      h('th', { scope: 'row' }, String(label)),
      series.map((s) => h('td', {}, format(s.data[i], i)))))));
}

// A chart with nothing to draw: no figure, or every figure 0 (a scale of
// nothing would only show made-up ticks).
function nothingToDraw(series) {
  return series.every((s) => s.data.every((value) => typeof value !== 'number' || value === 0));
}

const EMPTY_TEXT = 'Nothing to draw: every figure of this chart is 0.';

// A chart and its figures: {element, chart, empty, update(config)}.
// `describe` is the canvas's accessible name, a sentence of what it shows.
// A chart with nothing to draw says so in place of the drawing.
function chartBox({ title, describe, labels, labelTitle, series, format, config, parent }) {
  const headingId = uid('chart');
  const canvas = h('canvas', { role: 'img', 'aria-label': describe });
  const tableSlot = h('div', {});
  const frame = h('div', { class: 'chart-canvas' }, canvas);
  const emptyNote = h('p', { class: 'chart-empty' }, EMPTY_TEXT);
  const showEmpty = (empty) => {
    frame.hidden = empty;
    emptyNote.hidden = !empty;
  };
  const box = h('figure', { class: 'chart-box', 'aria-labelledby': headingId },
    h('figcaption', { id: headingId, class: 'chart-title' }, title),
    frame, emptyNote,
    h('details', { class: 'chart-figures' },
      h('summary', {}, `The figures of this chart`),
      tableSlot));
  const fill = (labelsNow, seriesNow) => {
    tableSlot.replaceChildren(scrollFrame(`Figures: ${title}`,
      figuresTable(title, labelTitle, labelsNow, seriesNow, format)));
  };
  fill(labels, series);
  showEmpty(nothingToDraw(series));
  // Chart.js sizes the chart to its box, so the box is on the page first.
  if (parent) parent.append(box);
  const Chart = library();
  const chart = Chart ? new Chart(canvas, config) : null;
  return {
    element: box,
    canvas,
    chart,
    get empty() { return !emptyNote.hidden; },
    update(next) {
      canvas.setAttribute('aria-label', next.describe);
      fill(next.labels, next.series);
      showEmpty(nothingToDraw(next.series));
      if (!chart) return;
      chart.data = next.config.data;
      chart.update('none');
    },
    destroy() { if (chart) chart.destroy(); },
  };
}

// --- a child's school costs against the money in its two accounts -----------

function costsConfig(years) {
  const labels = years.map((y) => y.calendar_year);
  const series = [
    { label: 'School costs that year', data: years.map((y) => y.future_costs) },
    { label: 'Parental account at the start of the year', data: years.map((y) => y.parental_start_balance) },
    { label: 'Student account at the start of the year', data: years.map((y) => y.student_start_balance) },
  ];
  const options = baseOptions();
  return {
    labels,
    series,
    config: {
      type: 'bar',
      data: {
        labels,
        datasets: [
          {
            type: 'bar', label: series[0].label, data: series[0].data, order: 2,
            backgroundColor: '#c9ced6', borderColor: INK, borderWidth: 1,
          },
          {
            type: 'line', label: series[1].label, data: series[1].data, order: 1,
            borderColor: STEPS[0], backgroundColor: STEPS[0], borderWidth: 3, pointRadius: 2, borderDash: DASHES[0],
          },
          {
            type: 'line', label: series[2].label, data: series[2].data, order: 1,
            borderColor: STEPS[1], backgroundColor: STEPS[1], borderWidth: 3, pointRadius: 2, borderDash: DASHES[1],
          },
        ],
      },
      options,
    },
  };
}

export function childCostsChart(child, parent) {
  const name = child.name || `child ${child.child}`;
  const made = costsConfig(child.years || []);
  const title = `${name}: school costs and the two accounts, year by year`;
  return chartBox({
    title,
    describe: describeCosts(name, child.years || []),
    labelTitle: 'Year',
    format: dollars,
    parent,
    ...made,
  });
}

function describeCosts(name, years) {
  const paid = years.filter((y) => y.future_costs > 0);
  if (paid.length === 0) return `${name}: no school costs in the plan's years.`;
  const total = paid.reduce((sum, y) => sum + y.future_costs, 0);
  return `Bar chart with lines for ${name}: school costs of ${dollars(total)} from ${paid[0].calendar_year} to `
    + `${paid[paid.length - 1].calendar_year}, against the balances of the parental and the student account; `
    + 'the figures are in the table that follows.';
}

// --- the family's cash flow by year, stacked by child ------------------------

export function cashFlowChart(summary, parent) {
  const made = cashFlowConfig(summary);
  return chartBox({
    title: "The family's cash flow by year, by child",
    describe: describeCashFlow(summary),
    labelTitle: 'Year',
    format: dollars,
    parent,
    ...made,
  });
}

function cashFlowConfig(summary) {
  const rows = (summary && summary.rows) || [];
  const labels = rows.map((r) => r.calendar_year);
  const names = (summary && summary.names) || [];
  const series = names.map((name, c) => ({ label: name, data: rows.map((r) => r.figures[c]) }));
  return {
    labels,
    series,
    config: {
      type: 'bar',
      data: {
        labels,
        datasets: series.map((s, c) => ({
          label: s.label, data: s.data, backgroundColor: STEPS[c % STEPS.length], borderColor: INK, borderWidth: 1,
        })),
      },
      options: baseOptions({ stacked: true }),
    },
  };
}

function describeCashFlow(summary) {
  const total = summary && summary.total_row ? summary.total_row.total : 0;
  return `Stacked bar chart: what the family pays each year, ${dollars(total)} in all, each child a part of the bar; `
    + 'the figures are in the table that follows.';
}

// --- the risk fan -------------------------------------------------------------

// Percentile bands of the fund's ending balance by year: 5th to 95th (light),
// 25th to 75th (darker), the median as a line.
function fanConfig(balances, percentiles) {
  const labels = balances.map((b) => b.year);
  const at = (k) => balances.map((b) => b.percentiles[k]);
  const names = percentiles.map((p) => `${ordinal(p)} percentile`);
  const series = names.map((label, k) => ({ label, data: at(k) }));
  const options = baseOptions({ yTitle: 'Fund balance, end of year' });
  options.plugins.legend.labels.filter = (item) => item.text !== '';
  return {
    labels,
    series,
    config: {
      type: 'line',
      data: {
        labels,
        datasets: [
          { label: names[0], data: at(0), borderColor: STEPS[2], backgroundColor: 'rgba(157,187,220,0.45)', fill: '+4', pointRadius: 0, borderWidth: 1, borderDash: DASHES[2] },
          { label: names[1], data: at(1), borderColor: STEPS[1], backgroundColor: 'rgba(79,127,176,0.45)', fill: '+2', pointRadius: 0, borderWidth: 1, borderDash: DASHES[1] },
          { label: names[2], data: at(2), borderColor: STEPS[0], backgroundColor: STEPS[0], fill: false, pointRadius: 2, borderWidth: 3 },
          { label: names[3], data: at(3), borderColor: STEPS[1], backgroundColor: STEPS[1], fill: false, pointRadius: 0, borderWidth: 1, borderDash: DASHES[1] },
          { label: names[4], data: at(4), borderColor: STEPS[2], backgroundColor: STEPS[2], fill: false, pointRadius: 0, borderWidth: 1, borderDash: DASHES[2] },
        ],
      },
      options,
    },
  };
}

function ordinal(p) {
  const n = Math.round(p);
  const tail = n % 100 >= 11 && n % 100 <= 13 ? 'th' : ({ 1: 'st', 2: 'nd', 3: 'rd' }[n % 10] || 'th');
  return `${n}${tail}`;
}

export function fanChart(name, balances, percentiles, chanceText, parent) {
  const made = fanConfig(balances, percentiles);
  return chartBox({
    title: `${name}: the fund's balance over many market paths`,
    describe: `Fan chart for ${name}: the fund's balance at the end of each year from ${made.labels[0]} to `
      + `${made.labels[made.labels.length - 1]} at the 5th, 25th, 50th, 75th and 95th percentile of the paths; `
      + `${chanceText}; the figures are in the table that follows.`,
    labelTitle: 'Year',
    format: dollars,
    parent,
    ...made,
  });
}

// --- funded share per scenario --------------------------------------------------

// rows: [{name, share, text}], the share a number to draw and `text` the
// server's words for it.
export function sharesChart(rows, parent) {
  const labels = rows.map((r) => r.name);
  const shareText = (_value, i) => rows[i].text ?? 'no school costs';
  const series = [{ label: 'Funded share (%)', data: rows.map((r) => r.share) }];
  const options = baseOptions({ yTitle: 'Funded share (%)', xTitle: 'Scenario' });
  options.scales.y.ticks.callback = (value) => `${value} %`;
  options.scales.y.min = 0;
  options.scales.y.suggestedMax = 100;
  options.plugins.tooltip.callbacks.label = (item) => `${item.dataset.label}: ${shareText(item.parsed.y, item.dataIndex)}`;
  options.plugins.legend.display = false;
  const config = {
    type: 'bar',
    data: {
      labels,
      datasets: [{
        label: series[0].label, data: series[0].data,
        backgroundColor: rows.map((_, i) => (i === 0 ? STEPS[0] : STEPS[2])), borderColor: INK, borderWidth: 1,
        maxBarThickness: 90,
      }],
    },
    options,
  };
  return chartBox({
    title: 'Funded share of the family, per scenario',
    describe: `Bar chart: the family's funded share for the plan as written and each scenario (${rows.length} bars); `
      + 'the figures are in the table that follows.',
    labels,
    labelTitle: 'Scenario',
    series,
    format: shareText,
    config,
    parent,
  });
}

// A chart drawn once at a fixed size and kept as a picture, for the handout
// (a picture prints the same in every browser; a live canvas is redrawn to
// the paper's width as the print starts).
export function pictureOf(box, width = 900, height = 380) {
  const chart = box.chart;
  if (!chart) return box.element;
  if (box.empty) {
    box.destroy();
    box.element.querySelector('.chart-canvas').replaceChildren();
    return box.element;
  }
  chart.options.responsive = false;
  chart.options.devicePixelRatio = 2;
  chart.resize(width, height);
  const picture = h('img', {
    src: chart.toBase64Image('image/png'), alt: box.canvas.getAttribute('aria-label'), class: 'chart-picture',
    width, height,
  });
  box.destroy();
  box.element.querySelector('.chart-canvas').replaceChildren(picture);
  return box.element;
}
