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
      series.map((s) => h('td', {}, (s.format || format)(s.data[i], i)))))));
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
// `names`: the percentiles as the risk answer words them.
function fanConfig(balances, names) {
  const labels = balances.map((b) => b.year);
  const at = (k) => balances.map((b) => b.percentiles[k]);
  const series = names.map((label, k) => ({ label, data: at(k) }));
  // Below zero a balance is the part of the school costs left unpaid: the
  // axis says so, and its zero line is drawn in ink.
  const options = baseOptions({ yTitle: 'Fund balance, end of year (below $0: shortfall)' });
  options.scales.y.grid.color = (context) => (context.tick && context.tick.value === 0 ? INK : GRID);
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

// `title` names what the fan is of when it is not the plan as written
// (the plan with the suggested deposits).
export function fanChart(name, balances, percentileNames, chanceText, parent, title) {
  const made = fanConfig(balances, percentileNames);
  return chartBox({
    title: title || `${name}: the fund's balance over many market paths`,
    describe: `Fan chart for ${name}${title ? ` (${title})` : ''}: the fund's balance at the end of each year from `
      + `${made.labels[0]} to ${made.labels[made.labels.length - 1]} at the 5th, 25th, 50th, 75th and 95th percentile `
      + `of the paths, below $0 the shortfall; ${chanceText}; the figures are in the table that follows.`,
    labelTitle: 'Year',
    format: dollars,
    parent,
    ...made,
  });
}

// --- what each scenario needs, and its chance ----------------------------------

// Per scenario: the extra deposit needed a year and a month (on top of the
// plan's own deposits, dollars on the left) as bars, and the chance of
// every school year paid (percent on the right) as points on a line, once
// it has come. A scenario's name is its label, broken into lines. The rows
// carry the server's words for each figure, which the table and the
// tooltips show.
export function scenarioChartParts(rows) {
  const labels = rows.map((r) => r.name);
  const depositText = (key) => (_value, i) => (typeof rows[i][key.replace('Text', '')] === 'number' ? rows[i][key] : 'no level deposit closes it');
  const series = [
    { label: 'Extra deposit needed a year', data: rows.map((r) => r.yearly), format: depositText('yearlyText') },
    { label: 'Extra deposit needed a month', data: rows.map((r) => r.monthly), format: depositText('monthlyText') },
    {
      label: 'Chance of every school year paid',
      data: rows.map((r) => (typeof r.chance === 'number' ? r.chance * 100 : null)),
      format: (_value, i) => rows[i].chanceText ?? 'not worked out yet',
    },
  ];
  const options = baseOptions({ yTitle: 'Extra deposit needed (dollars)', xTitle: 'Scenario' });
  options.scales.y.min = 0;
  options.scales.chance = {
    position: 'right',
    min: 0,
    max: 100,
    title: { display: true, text: 'Chance of every year paid (%)', color: INK },
    ticks: { color: INK, callback: (value) => `${value} %` },
    grid: { drawOnChartArea: false },
  };
  options.plugins.tooltip.callbacks.label = (item) => `${item.dataset.label}: ${series[item.datasetIndex].format(item.parsed.y, item.dataIndex)}`;
  const config = {
    type: 'bar',
    data: {
      labels: labels.map((name) => lines(name, 18)),
      datasets: [
        { label: series[0].label, data: series[0].data, yAxisID: 'y', backgroundColor: STEPS[0], borderColor: INK, borderWidth: 1, maxBarThickness: 60 },
        { label: series[1].label, data: series[1].data, yAxisID: 'y', backgroundColor: STEPS[2], borderColor: INK, borderWidth: 1, maxBarThickness: 60 },
        {
          type: 'line', label: series[2].label, data: series[2].data, yAxisID: 'chance', showLine: false,
          borderColor: STEPS[3], backgroundColor: STEPS[3], pointRadius: 6, pointStyle: 'rectRot',
        },
      ],
    },
    options,
  };
  const arrived = rows.filter((r) => typeof r.chance === 'number').length;
  return {
    labels,
    series,
    config,
    describe: `Bar chart: for the plan as written and each scenario (${rows.length} in all), the extra deposit needed `
      + 'a year and a month on top of the plan\u2019s own deposits, and as points the chance that every school year '
      + `is paid (${arrived} of ${rows.length} worked out); the figures are in the table that follows.`,
  };
}

// A label broken into lines of about `width` characters.
function lines(text, width) {
  const out = [];
  for (const word of String(text).split(' ')) {
    const last = out[out.length - 1];
    if (last !== undefined && last.length + 1 + word.length <= width) out[out.length - 1] = `${last} ${word}`;
    else out.push(word);
  }
  return out;
}

export function scenarioChart(rows, parent) {
  const made = scenarioChartParts(rows);
  return chartBox({
    title: 'What each scenario needs on top of the plan\u2019s deposits, and its chance',
    labelTitle: 'Scenario',
    format: dollars,
    parent,
    ...made,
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
