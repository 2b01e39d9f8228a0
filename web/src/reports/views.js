// The six report views. Each draws one card per currency (its total, a chart and the table
// of the same figures with the totals at its foot) into the results element and returns the
// charts it made, so the page can destroy them before drawing again. A slice, bar or row
// leads to the entries behind it (drill.js).
import {h} from '../core/dom.js';
import {endOfDaySeconds, formatDate, todayInputValue} from '../core/format.js';
import {t} from '../core/i18n.js';
import {MoneySum} from '../core/money-sum.js';
import {recordType} from '../records/catalogue.js';
import {currencyCard, percent, signedMoney, sum} from './card.js';
import {Chart, axisOptions, moneyIn, seriesColors, themeColor} from './charts.js';
import {drillOptions, linked, listAddress, registerAddress} from './drill.js';
import {figureTable} from './table.js';
import {bucketEnd, bucketRows, byCurrency} from './periods.js';

const daySeconds = 86400;

function share(amount, total) {
  return total > 0 ? Math.max(0, amount) / total : 0;
}

export function drawBreakdown(results, items, {locale, filters}) {
  const charts = [];
  for (const [currency, rows] of byCurrency(items)) {
    const money = moneyIn(currency, locale);
    const total = sum(rows.map((row) => Math.max(0, Number(row.amount))));
    const {section, canvas} = currencyCard(
      results,
      currency,
      t('report.breakdown_chart', {currency}),
      t('report.total_amount', {amount: money(sum(rows.map((row) => row.amount)))}),
    );
    const colors = seriesColors(rows.length);
    // Each category's expenses of the period, on the account the report is narrowed to.
    const address = (row) =>
      listAddress('/expenses', {
        category: row.id_category,
        currency: row.id_currency,
        account: filters.id_account,
        from: filters.from,
        to: filters.to,
      });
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
          ...drillOptions((dataset, index) => address(rows[index])),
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
            linked(row.category, address(row)),
            money(row.amount),
            h(
              'span',
              {class: 'report-share'},
              h('span', {class: 'report-bar-track', 'aria-hidden': 'true'}, bar),
              percent(part, locale),
            ),
          ];
        }),
        [[t('report.total'), money(sum(rows.map((row) => row.amount))), percent(total > 0 ? 1 : 0, locale)]],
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
    const total = sum(buckets.map((bucket) => bucket.amount));
    const {section, canvas} = currencyCard(
      results,
      currency,
      t('report.spending_chart', {currency, unit: unitText}),
      t('report.total_amount', {amount: money(total)}),
    );
    const labels = buckets.map((bucket) => bucketLabel(bucket.start, unit, locale));
    // The expenses of a bar's days that lie in the period (a week or month may reach past it).
    const address = (bucket) =>
      listAddress('/expenses', {
        account: filters.id_account,
        currency: rows[0].id_currency,
        from: Math.max(bucket.start, filters.from ?? -Infinity),
        to: Math.min(bucketEnd(bucket.start, unit), filters.to ?? Infinity),
      });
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
        options: {
          ...axisOptions({money}),
          ...drillOptions((dataset, index) => (buckets[index].amount ? address(buckets[index]) : null)),
        },
      }),
    );
    section.appendChild(h('p', {class: 'report-note'}, unitText));
    section.appendChild(
      figureTable(
        t('report.spending_table', {currency}),
        [{label: t('report.period')}, {label: t('report.spent'), numeric: true}],
        buckets
          .filter((bucket) => bucket.amount !== 0)
          .map((bucket) => [linked(bucketLabel(bucket.start, unit, locale), address(bucket)), money(bucket.amount)]),
        [[t('report.total'), money(total)]],
      ),
    );
  }
  return charts;
}

// The lists behind the estimates' four kinds of figure, in the order of the chart's bars.
const estimateLists = [
  ['/income', 'actual', 'income'],
  ['/planned-income', 'planned', 'income'],
  ['/expenses', 'actual', 'expenses'],
  ['/planned-expenses', 'planned', 'expenses'],
];

// `openings` (from the page's loader) maps a currency to the balance its current accounts
// held when the period began: the running line starts there, so it reads as the money there
// will be. A currency without an account starts at nothing.
export function drawEstimates(results, items, {locale, filters, loaded}) {
  const charts = [];
  const openings = (loaded && loaded.openings) || new Map();
  for (const [currency, rows] of byCurrency(items)) {
    const money = moneyIn(currency, locale);
    const opening = openings.get(currency);
    const start = filters.from === undefined ? null : Math.floor(filters.from / daySeconds) * daySeconds;
    const days = [...new Set(rows.map((row) => Number(row.day)))];
    if (opening !== undefined && start !== null && !days.includes(start)) days.push(start);
    days.sort((a, b) => a - b);
    const at = (day, basis, member) =>
      sum(rows.filter((row) => Number(row.day) === day && row.basis === basis).map((row) => row[member] || 0));
    const running = new MoneySum().add(opening || 0);
    const runningBalance = days.map(
      (day) => running.add(at(day, 'actual', 'net')).add(at(day, 'planned', 'net')).value,
    );
    const totals = (basis) => {
      const chosen = rows.filter((row) => basis === null || row.basis === basis);
      return ['income', 'expenses', 'net'].map((member) => sum(chosen.map((row) => row[member])));
    };
    const [income, expenses, net] = totals(null);
    const [incomeColor, expensesColor, netColor] = [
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
    const {section, canvas} = currencyCard(
      results,
      currency,
      t('report.estimates_chart', {currency}),
      t('report.estimates_total', {income: money(income), expenses: money(expenses), net: signedMoney(money, net)}),
    );
    // The entries of one kind on one day, on the account the report is narrowed to.
    const address = (list, day) =>
      listAddress(list, {
        account: filters.id_account,
        // Income carries its account's currency, not one of its own: its list takes none.
        currency: recordType(list.slice(1))?.ownCurrency ? rows[0].id_currency : undefined,
        from: day,
        to: day + daySeconds - 1,
      });
    charts.push(
      new Chart(canvas, {
        type: 'bar',
        data: {
          labels: days.map((day) => formatDate(day, locale)),
          datasets: [
            {
              label: t('report.income_actual'),
              data: days.map((day) => at(day, 'actual', 'income')),
              backgroundColor: incomeColor,
              stack: 'flow',
            },
            {
              label: t('report.income_planned'),
              data: days.map((day) => at(day, 'planned', 'income')),
              ...planned(incomeColor),
              stack: 'flow',
            },
            {
              label: t('report.expenses_actual'),
              data: days.map((day) => -at(day, 'actual', 'expenses')),
              backgroundColor: expensesColor,
              stack: 'flow',
            },
            {
              label: t('report.expenses_planned'),
              data: days.map((day) => -at(day, 'planned', 'expenses')),
              ...planned(expensesColor),
              stack: 'flow',
            },
            {
              type: 'line',
              label: t('report.running_balance'),
              data: runningBalance,
              borderColor: netColor,
              backgroundColor: netColor,
              pointRadius: 2,
              tension: 0,
            },
          ],
        },
        options: {
          ...axisOptions({money, stacked: true, legend: true}),
          ...drillOptions((dataset, index) => {
            const kind = estimateLists[dataset];
            return kind && at(days[index], kind[1], kind[2]) ? address(kind[0], days[index]) : null;
          }),
        },
      }),
    );
    const balance = new MoneySum().add(opening || 0);
    const figure = (row, member) => {
      const [list] = estimateLists.find(([, basis, side]) => basis === row.basis && side === member);
      const amount = Number(row[member] || 0);
      return amount ? linked(money(row[member]), address(list, Number(row.day))) : money(row[member]);
    };
    const openingRow =
      opening === undefined || start === null
        ? []
        : [[formatDate(start, locale), t('report.opening'), '', '', '', money(opening)]];
    const footRow = (label, [rowIncome, rowExpenses, rowNet], closing) => [
      label,
      '',
      money(rowIncome),
      money(rowExpenses),
      money(rowNet),
      closing === undefined ? '' : money(closing),
    ];
    section.appendChild(
      figureTable(
        t('report.estimates_table', {currency}),
        [
          {label: t('fields.date')},
          {label: t('report.basis')},
          {label: t('report.income'), numeric: true},
          {label: t('report.expenses'), numeric: true},
          {label: t('report.net'), numeric: true},
          {label: t('report.running_balance'), numeric: true},
        ],
        openingRow.concat(
          rows.map((row) => {
            balance.add(row.net || 0);
            return [
              formatDate(row.day, locale),
              row.basis === 'planned' ? t('report.planned') : t('report.actual'),
              figure(row, 'income'),
              figure(row, 'expenses'),
              money(row.net),
              money(balance.value),
            ];
          }),
        ),
        [
          footRow(t('report.total_actual'), totals('actual')),
          footRow(t('report.total_planned'), totals('planned')),
          footRow(t('report.total'), [income, expenses, net], balance.value),
        ],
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
  const kind = filters.account_type === 'savings' ? 'savings' : 'current';
  // The whole period is shown; a balance holds until it changes, at the latest until the end of
  // the user's today (days are stored as the UTC days people name).
  const end = Math.min(filters.to ?? Infinity, endOfDaySeconds(todayInputValue()));
  for (const [currency, rows] of byCurrency(items)) {
    const money = moneyIn(currency, locale);
    const accounts = seriesBy(rows, (row) => `${row.id_account}\u0000${row.account}`);
    const series = [...accounts.values()];
    const colors = seriesColors(accounts.size);
    // What the accounts held together at the end: each one's last balance.
    const total = sum(series.map((points) => points[points.length - 1].amount));
    const lastDay = Number.isFinite(end) ? end : Math.max(...rows.map((row) => Number(row.date)));
    const {section, canvas} = currencyCard(
      results,
      currency,
      t('report.balances_chart', {currency}),
      t('report.total_on', {date: formatDate(lastDay, locale), amount: money(total)}),
    );
    const options = axisOptions({money, legend: true, xTicks: timeAxis(locale).ticks});
    Object.assign(options.scales.x, {type: 'linear', min: filters.from ?? undefined, max: filters.to ?? undefined});
    charts.push(
      new Chart(canvas, {
        type: 'line',
        data: {
          datasets: series.map((points, index) => ({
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
        options: {...options, ...drillOptions((dataset) => registerAddress(kind, series[dataset][0].id_account))},
      }),
    );
    section.appendChild(
      figureTable(
        t('report.balances_table', {currency}),
        [{label: t('fields.id_account')}, {label: t('fields.date')}, {label: t('balance'), numeric: true}],
        rows.map((row) => [
          linked(row.account, registerAddress(kind, row.id_account)),
          Number(row.opening) === 1
            ? t('report.opening_on', {date: formatDate(row.date, locale)})
            : formatDate(row.date, locale),
          money(row.amount),
        ]),
        [[t('report.total'), formatDate(lastDay, locale), money(total)]],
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
    // From today to the horizon; today is the first tick, and each line runs to the end.
    const horizon = filters.to === undefined ? null : Math.floor(filters.to / 86400) * 86400;
    const totals = rows.filter((row) => row.id_account === null);
    const last = totals[totals.length - 1];
    const until = horizon ?? Number(last.day);
    const {section, canvas} = currencyCard(
      results,
      currency,
      t('report.projection_chart', {currency}),
      t('report.total_on', {date: formatDate(until, locale), amount: money(last.amount)}),
    );
    const options = axisOptions({
      money,
      legend: true,
      xTicks: timeAxis(locale, {
        callback: (value) => (value === today ? t('report.today') : formatDate(value, locale)),
      }).ticks,
    });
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
        [
          [
            t('report.total'),
            formatDate(until, locale),
            money(sum(totals.map((row) => row.delta))),
            money(last.amount),
          ],
        ],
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
    const total = sum(rows.map((row) => Math.max(0, Number(row.amount))));
    const colors = seriesColors(2);
    const balances = sum(rows.map((row) => row.amount));
    const {section, canvas} = currencyCard(
      results,
      currency,
      t('report.funds_chart', {currency}),
      t('report.total_amount', {amount: money(balances)}),
    );
    const address = (row) => registerAddress(row.account_type, row.id_account);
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
        options: {...axisOptions({money, indexAxis: 'y'}), ...drillOptions((dataset, index) => address(rows[index]))},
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
          linked(row.account, address(row)),
          kinds[row.account_type],
          money(row.amount),
          percent(share(Number(row.amount), total), locale),
        ]),
        [[t('report.total'), '', money(balances), percent(total > 0 ? 1 : 0, locale)]],
      ),
    );
  }
  return charts;
}
