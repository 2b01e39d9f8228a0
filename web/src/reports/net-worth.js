// Net worth over time: per currency and month end, what the current, savings and credit
// accounts held and what was owed, as stacked bars with the net worth as a line.
import {h} from '../core/dom.js';
import {formatDate} from '../core/format.js';
import {t} from '../core/i18n.js';
import {Chart, axisOptions, moneyIn, seriesColors, themeColor} from './charts.js';
import {byCurrency} from './periods.js';
import {figureTable} from './table.js';
import {currencyCard, signedMoney} from './card.js';

const parts = ['current', 'savings', 'credit', 'debts'];

function monthLabel(seconds, locale) {
  return new Intl.DateTimeFormat(locale, {timeZone: 'UTC', month: 'short', year: 'numeric'}).format(
    new Date(seconds * 1000),
  );
}

export function drawNetWorth(results, items, {locale}) {
  const charts = [];
  const labels = {
    current: t('report.current_accounts'),
    savings: t('report.savings_accounts'),
    credit: t('report.credit_accounts'),
    debts: t('report.open_debts'),
  };
  for (const [currency, rows] of byCurrency(items)) {
    const money = moneyIn(currency, locale);
    const [first, last] = [rows[0], rows[rows.length - 1]];
    const change = Number(last.net) - Number(first.net);
    const {section, canvas} = currencyCard(
      results,
      currency,
      t('report.net_worth_chart', {currency}),
      t('report.net_worth_total', {
        date: formatDate(last.date, locale),
        amount: money(last.net),
        since: formatDate(first.date, locale),
        change: signedMoney(money, change),
      }),
    );
    const colors = seriesColors(parts.length);
    const net = themeColor('--text', '#1b1f24');
    charts.push(
      new Chart(canvas, {
        type: 'bar',
        data: {
          labels: rows.map((row) => monthLabel(row.date, locale)),
          datasets: [
            ...parts.map((part, index) => ({
              label: labels[part],
              // What is owed takes away from the worth: it stands below the line.
              data: rows.map((row) => (part === 'debts' ? -Number(row.debts) : Number(row[part]))),
              backgroundColor: colors[index],
              stack: 'worth',
            })),
            {
              type: 'line',
              label: t('report.net_worth'),
              data: rows.map((row) => Number(row.net)),
              borderColor: net,
              backgroundColor: net,
              borderWidth: 3,
              pointRadius: 3,
              tension: 0,
            },
          ],
        },
        options: axisOptions({money, stacked: true, legend: true}),
      }),
    );
    const columns = [
      {label: t('fields.date')},
      ...parts.map((part) => ({label: labels[part], numeric: true})),
      {label: t('report.net_worth'), numeric: true},
    ];
    const changes = [...parts, 'net'].map((member) => signedMoney(money, Number(last[member]) - Number(first[member])));
    section.appendChild(
      figureTable(
        t('report.net_worth_table', {currency}),
        columns,
        rows.map((row) => [
          formatDate(row.date, locale),
          ...parts.map((part) => money(row[part])),
          h('strong', {}, money(row.net)),
        ]),
        [[t('report.change_since', {date: formatDate(first.date, locale)}), ...changes]],
      ),
    );
  }
  return charts;
}
