// The six report views. Each draws one card per currency (a chart and the table of the same
// figures) into the results element and returns the charts it made, so the page can
// destroy them before drawing again.
import {h, uniqueId} from '../core/dom.js';
import {formatDate} from '../core/format.js';
import {t} from '../core/i18n.js';
import {Chart, axisOptions, moneyIn, seriesColors, themeColor} from './charts.js';
import {figureTable} from './table.js';
import {bucketRows, byCurrency} from './periods.js';

// A card for one currency: heading, chart box with a described canvas, and a slot beneath.
function currencyCard(results, currency, chartLabel) {
  const headingId = uniqueId('report-currency');
  const canvas = h('canvas', {role: 'img', 'aria-label': chartLabel});
  const section = h(
    'section',
    {class: 'card card-wide report-card', 'aria-labelledby': headingId},
    h('h2', {id: headingId}, currency || t('report.no_currency')),
    h('div', {class: 'chart-box report-chart'}, canvas),
  );
  results.appendChild(section);
  return {section, canvas};
}

function percent(value, locale) {
  return new Intl.NumberFormat(locale, {style: 'percent', maximumFractionDigits: 1}).format(value);
}

function share(amount, total) {
  return total > 0 ? Math.max(0, amount) / total : 0;
}

export function drawBreakdown(results, items, {locale}) {
  const charts = [];
  for (const [currency, rows] of byCurrency(items)) {
    const money = moneyIn(currency, locale);
    const total = rows.reduce((sum, row) => sum + Math.max(0, Number(row.amount)), 0);
    const {section, canvas} = currencyCard(results, currency, t('report.breakdown_chart', {currency}));
    const colors = seriesColors(rows.length);
    charts.push(
      new Chart(canvas, {
        type: 'doughnut',
        data: {
          labels: rows.map((row) => row.category),
          datasets: [
            {
              data: rows.map((row) => Math.max(0, Number(row.amount))),
              backgroundColor: colors,
              borderColor: themeColor('--surface', '#fff'),
            },
          ],
        },
        options: {
          responsive: true,
          maintainAspectRatio: false,
          animation: false,
          plugins: {
            legend: {display: false},
            tooltip: {callbacks: {label: (context) => `${context.label}: ${money(context.parsed)}`}},
          },
        },
      }),
    );
    // The ranked list: largest first, as the report gives it, each with its share.
    section.appendChild(
      figureTable(
        t('report.breakdown_table', {currency}),
        [
          {label: t('fields.id_category')},
          {label: t('fields.amount'), numeric: true},
          {label: t('report.share'), numeric: true},
        ],
        rows.map((row, index) => {
          const part = share(Number(row.amount), total);
          const bar = h('span', {class: 'report-bar', 'aria-hidden': 'true'});
          bar.style.width = `${(part * 100).toFixed(1)}%`;
          bar.style.backgroundColor = colors[index];
          return [
            row.category,
            money(row.amount),
            h(
              'span',
              {class: 'report-share'},
              h('span', {class: 'report-bar-track', 'aria-hidden': 'true'}, bar),
              percent(part, locale),
            ),
          ];
        }),
      ),
    );
  }
  return charts;
}

function bucketLabel(start, unit, locale) {
  if (unit === 'month')
    return new Intl.DateTimeFormat(locale, {timeZone: 'UTC', month: 'short', year: 'numeric'}).format(
      new Date(start * 1000),
    );
  if (unit === 'week') return t('report.week_of', {date: formatDate(start, locale)});
  return formatDate(start, locale);
}

export function drawSpending(results, items, {locale, filters}) {
  const charts = [];
  for (const [currency, rows] of byCurrency(items)) {
    const money = moneyIn(currency, locale);
    const {unit, buckets} = bucketRows(rows, filters.from ?? null, filters.to ?? null);
    const unitText = {day: t('report.per_day'), week: t('report.per_week'), month: t('report.per_month')}[unit];
    const {section, canvas} = currencyCard(results, currency, t('report.spending_chart', {currency, unit: unitText}));
    const labels = buckets.map((bucket) => bucketLabel(bucket.start, unit, locale));
    charts.push(
      new Chart(canvas, {
        type: 'bar',
        data: {
          labels,
          datasets: [
            {
              label: t('report.spent'),
              data: buckets.map((bucket) => bucket.amount),
              backgroundColor: seriesColors(1)[0],
            },
          ],
        },
        options: axisOptions({money}),
      }),
    );
    section.appendChild(h('p', {class: 'report-note'}, unitText));
    section.appendChild(
      figureTable(
        t('report.spending_table', {currency}),
        [{label: t('report.period')}, {label: t('report.spent'), numeric: true}],
        buckets
          .filter((bucket) => bucket.amount !== 0)
          .map((bucket) => [bucketLabel(bucket.start, unit, locale), money(bucket.amount)]),
      ),
    );
  }
  return charts;
}

export function drawEstimates(results, items, {locale}) {
  const charts = [];
  for (const [currency, rows] of byCurrency(items)) {
    const money = moneyIn(currency, locale);
    const days = [...new Set(rows.map((row) => Number(row.day)))].sort((a, b) => a - b);
    const at = (day, basis, member) =>
      rows
        .filter((row) => Number(row.day) === day && row.basis === basis)
        .reduce((sum, row) => sum + Number(row[member] || 0), 0);
    let running = 0;
    const runningNet = days.map((day) => {
      running += at(day, 'actual', 'net') + at(day, 'planned', 'net');
      return running;
    });
    const [income, expenses, net] = [
      themeColor('--positive', '#136c33'),
      themeColor('--negative', '#b42318'),
      themeColor('--accent', '#1c5bc8'),
    ];
    const planned = (color) => ({
      backgroundColor: `${color}55`,
      borderColor: color,
      borderWidth: 2,
      borderSkipped: false,
    });
    const {section, canvas} = currencyCard(results, currency, t('report.estimates_chart', {currency}));
    charts.push(
      new Chart(canvas, {
        type: 'bar',
        data: {
          labels: days.map((day) => formatDate(day, locale)),
          datasets: [
            {
              label: t('report.income_actual'),
              data: days.map((day) => at(day, 'actual', 'income')),
              backgroundColor: income,
              stack: 'flow',
            },
            {
              label: t('report.income_planned'),
              data: days.map((day) => at(day, 'planned', 'income')),
              ...planned(income),
              stack: 'flow',
            },
            {
              label: t('report.expenses_actual'),
              data: days.map((day) => -at(day, 'actual', 'expenses')),
              backgroundColor: expenses,
              stack: 'flow',
            },
            {
              label: t('report.expenses_planned'),
              data: days.map((day) => -at(day, 'planned', 'expenses')),
              ...planned(expenses),
              stack: 'flow',
            },
            {
              type: 'line',
              label: t('report.running_net'),
              data: runningNet,
              borderColor: net,
              backgroundColor: net,
              pointRadius: 2,
              tension: 0,
            },
          ],
        },
        options: axisOptions({money, stacked: true, legend: true}),
      }),
    );
    let sum = 0;
    section.appendChild(
      figureTable(
        t('report.estimates_table', {currency}),
        [
          {label: t('fields.date')},
          {label: t('report.basis')},
          {label: t('report.income'), numeric: true},
          {label: t('report.expenses'), numeric: true},
          {label: t('report.net'), numeric: true},
          {label: t('report.running_net'), numeric: true},
        ],
        rows.map((row) => {
          sum += Number(row.net || 0);
          return [
            formatDate(row.day, locale),
            row.basis === 'planned' ? t('report.planned') : t('report.actual'),
            money(row.income),
            money(row.expenses),
            money(row.net),
            money(sum),
          ];
        }),
      ),
    );
  }
  return charts;
}

// Series of {x, y} points by a key, in the order they come.
function seriesBy(rows, key) {
  const series = new Map();
  for (const row of rows) {
    const name = key(row);
    if (!series.has(name)) series.set(name, []);
    series.get(name).push(row);
  }
  return series;
}

function timeAxis(locale, extra) {
  return {type: 'linear', ticks: {callback: (value) => formatDate(value, locale), maxTicksLimit: 6, ...(extra || {})}};
}

// The points of a stepped line, held at the last value up to `end` when that lies later.
function heldTo(points, end) {
  const last = points[points.length - 1];
  return end !== null && last && end > last.x ? [...points, {x: end, y: last.y}] : points;
}

export function drawBalances(results, items, {locale, filters}) {
  const charts = [];
  for (const [currency, rows] of byCurrency(items)) {
    const money = moneyIn(currency, locale);
    const accounts = seriesBy(rows, (row) => `${row.id_account}\u0000${row.account}`);
    const colors = seriesColors(accounts.size);
    const {section, canvas} = currencyCard(results, currency, t('report.balances_chart', {currency}));
    const options = axisOptions({money, legend: true, xTicks: timeAxis(locale).ticks});
    // The whole period is shown; a balance holds until it changes, at the latest until now.
    const end = Math.min(filters.to ?? Infinity, Math.floor(Date.now() / 1000));
    Object.assign(options.scales.x, {type: 'linear', min: filters.from ?? undefined, max: filters.to ?? undefined});
    charts.push(
      new Chart(canvas, {
        type: 'line',
        data: {
          datasets: [...accounts.values()].map((points, index) => ({
            label: points[0].account,
            stepped: true,
            borderColor: colors[index],
            backgroundColor: colors[index],
            pointRadius: points.length > 60 ? 0 : 2,
            data: heldTo(
              points.map((row) => ({x: Number(row.date), y: Number(row.amount)})),
              end,
            ),
          })),
        },
        options,
      }),
    );
    section.appendChild(
      figureTable(
        t('report.balances_table', {currency}),
        [{label: t('fields.id_account')}, {label: t('fields.date')}, {label: t('balance'), numeric: true}],
        rows.map((row) => [row.account, formatDate(row.date, locale), money(row.amount)]),
      ),
    );
  }
  return charts;
}

export function drawProjection(results, items, {locale, filters}) {
  const charts = [];
  for (const [currency, rows] of byCurrency(items)) {
    const money = moneyIn(currency, locale);
    const today = Math.min(...rows.map((row) => Number(row.day)));
    const series = seriesBy(rows, (row) =>
      row.id_account === null ? 'total' : `${row.account_type}\u0000${row.id_account}`,
    );
    const colors = seriesColors(series.size);
    const label = (row) => (row.id_account === null ? t('report.total') : row.account);
    const {section, canvas} = currencyCard(results, currency, t('report.projection_chart', {currency}));
    const options = axisOptions({
      money,
      legend: true,
      xTicks: timeAxis(locale, {
        callback: (value) => (value === today ? t('report.today') : formatDate(value, locale)),
      }).ticks,
    });
    // From today to the horizon; today is the first tick, and each line runs to the end.
    const horizon = filters.to === undefined ? null : Math.floor(filters.to / 86400) * 86400;
    Object.assign(options.scales.x, {type: 'linear', min: today, max: horizon ?? undefined});
    charts.push(
      new Chart(canvas, {
        type: 'line',
        data: {
          datasets: [...series.values()].map((points, index) => ({
            label: label(points[0]),
            stepped: true,
            borderColor: colors[index],
            backgroundColor: colors[index],
            borderWidth: points[0].id_account === null ? 3 : 1.5,
            // Today is marked; after it, a point marks each planned change.
            pointStyle: points.map((row) => (Number(row.day) === today ? 'rectRot' : 'circle')).concat(['circle']),
            pointRadius: points
              .map((row) => (Number(row.day) === today ? 6 : Number(row.delta) !== 0 ? 3 : 0))
              .concat([0]),
            data: heldTo(
              points.map((row) => ({x: Number(row.day), y: Number(row.amount)})),
              horizon,
            ),
          })),
        },
        options,
      }),
    );
    section.appendChild(
      figureTable(
        t('report.projection_table', {currency}),
        [
          {label: t('fields.id_account')},
          {label: t('fields.date')},
          {label: t('report.change'), numeric: true},
          {label: t('balance'), numeric: true},
        ],
        rows
          .filter((row) => Number(row.day) === today || Number(row.delta) !== 0)
          .map((row) => [
            label(row),
            Number(row.day) === today ? t('report.today') : formatDate(row.day, locale),
            Number(row.day) === today ? '' : money(row.delta),
            money(row.amount),
          ]),
      ),
    );
  }
  return charts;
}

export function drawFunds(results, items, {locale}) {
  const charts = [];
  const kinds = {current: t('report.current_account'), savings: t('report.savings_account')};
  for (const [currency, rows] of byCurrency(items)) {
    const money = moneyIn(currency, locale);
    const total = rows.reduce((sum, row) => sum + Math.max(0, Number(row.amount)), 0);
    const colors = seriesColors(2);
    const {section, canvas} = currencyCard(results, currency, t('report.funds_chart', {currency}));
    charts.push(
      new Chart(canvas, {
        type: 'bar',
        data: {
          labels: rows.map((row) => `${row.account} (${kinds[row.account_type]})`),
          datasets: [
            {
              label: t('balance'),
              data: rows.map((row) => Number(row.amount)),
              backgroundColor: rows.map((row) => (row.account_type === 'savings' ? colors[1] : colors[0])),
            },
          ],
        },
        options: axisOptions({money, indexAxis: 'y'}),
      }),
    );
    section.appendChild(
      figureTable(
        t('report.funds_table', {currency}),
        [
          {label: t('fields.id_account')},
          {label: t('report.account_type')},
          {label: t('balance'), numeric: true},
          {label: t('report.share'), numeric: true},
        ],
        rows.map((row) => [
          row.account,
          kinds[row.account_type],
          money(row.amount),
          percent(share(Number(row.amount), total), locale),
        ]),
      ),
    );
  }
  return charts;
}
