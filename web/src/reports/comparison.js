// The period comparison: the expenses by category of a period beside those of the period it
// is compared with (the one before it, or the same days a year earlier), read as two
// expense breakdowns of the server, with the change per category and in total.
import {api, withQuery} from '../core/api.js';
import {formatDate} from '../core/format.js';
import {t} from '../core/i18n.js';
import {h} from '../core/dom.js';
import {sumMoney} from '../core/money-sum.js';
import {Chart, axisOptions, moneyIn, seriesColors} from './charts.js';
import {drillOptions, linked, listAddress} from './drill.js';
import {byCurrency, comparedRange, rangeSeconds} from './periods.js';
import {figureTable} from './table.js';
import {currencyCard, percent, signedMoney} from './card.js';

// Both breakdowns, the chosen period's and the compared one's, with the two periods in
// seconds. `chosen` is what the filter form gives: the API filters, the days and the choice.
export async function loadComparison(spec, chosen) {
  const before = comparedRange(chosen.days.from, chosen.days.to, chosen.compare);
  const earlier = rangeSeconds(before.from, before.to);
  const periods = {now: {from: chosen.filters.from, to: chosen.filters.to}, before: earlier};
  const [now, then] = await Promise.all(
    [periods.now, periods.before].map((period) =>
      api(withQuery(`/api/v1/reports/${spec.api}`, {...chosen.filters, ...period})).then((answer) => answer.items),
    ),
  );
  return {items: now.concat(then), now, before: then, periods};
}

// Per currency, every category of either period with both sums, largest now first.
export function compareRows(now, before) {
  const currencies = new Map();
  const add = (rows, member) => {
    for (const [currency, list] of byCurrency(rows)) {
      if (!currencies.has(currency)) currencies.set(currency, new Map());
      const categories = currencies.get(currency);
      for (const row of list) {
        const key = String(row.id_category);
        if (!categories.has(key))
          categories.set(key, {
            id_category: row.id_category,
            category: row.category,
            id_currency: row.id_currency,
            now: 0,
            before: 0,
          });
        categories.get(key)[member] = sumMoney([categories.get(key)[member], row.amount]);
      }
    }
  };
  add(now, 'now');
  add(before, 'before');
  const result = new Map();
  for (const [currency, categories] of currencies)
    result.set(
      currency,
      [...categories.values()].sort(
        (a, b) => b.now - a.now || b.before - a.before || String(a.category).localeCompare(String(b.category)),
      ),
    );
  return result;
}

// The change from `before` to `now` as a share of `before`; null when there was nothing
// before to measure it by.
export function relativeChange(now, before) {
  return before === 0 ? null : (now - before) / Math.abs(before);
}

function range(period, locale) {
  return `${formatDate(period.from, locale)} – ${formatDate(period.to, locale)}`;
}

export function drawComparison(results, items, {locale, filters, loaded}) {
  const charts = [];
  const {periods} = loaded;
  const [nowText, beforeText] = [range(periods.now, locale), range(periods.before, locale)];
  const changeText = (now, before) => {
    const relative = relativeChange(now, before);
    return relative === null ? t('report.change_new') : percent(relative, locale, true);
  };
  for (const [currency, rows] of compareRows(loaded.now, loaded.before)) {
    const money = moneyIn(currency, locale);
    const totalNow = sumMoney(rows.map((row) => row.now));
    const totalBefore = sumMoney(rows.map((row) => row.before));
    const {section, canvas} = currencyCard(
      results,
      currency,
      t('report.comparison_chart', {currency}),
      t('report.comparison_total', {
        now: money(totalNow),
        before: money(totalBefore),
        change: signedMoney(money, totalNow - totalBefore),
        percent: changeText(totalNow, totalBefore),
      }),
    );
    const address = (row, period) =>
      listAddress('/expenses', {
        category: row.id_category,
        currency: row.id_currency,
        account: filters.id_account,
        ...period,
      });
    const [nowColor, beforeColor] = seriesColors(2);
    charts.push(
      new Chart(canvas, {
        type: 'bar',
        data: {
          labels: rows.map((row) => row.category),
          datasets: [
            {label: beforeText, data: rows.map((row) => row.before), backgroundColor: beforeColor},
            {label: nowText, data: rows.map((row) => row.now), backgroundColor: nowColor},
          ],
        },
        options: {
          ...axisOptions({money, legend: true}),
          ...drillOptions((dataset, index) => address(rows[index], dataset === 0 ? periods.before : periods.now)),
        },
      }),
    );
    section.appendChild(
      h('p', {class: 'report-note'}, t('report.comparison_note', {now: nowText, before: beforeText})),
    );
    section.appendChild(
      figureTable(
        t('report.comparison_table', {currency}),
        [
          {label: t('fields.id_category')},
          {label: t('report.compared_period'), numeric: true},
          {label: t('report.this_period'), numeric: true},
          {label: t('report.change_amount'), numeric: true},
          {label: t('report.change_percent'), numeric: true},
        ],
        rows.map((row) => [
          linked(row.category, address(row, periods.now)),
          row.before
            ? linked(
                money(row.before),
                address(row, periods.before),
                `${money(row.before)} (${row.category}, ${beforeText})`,
              )
            : money(row.before),
          money(row.now),
          signedMoney(money, row.now - row.before),
          changeText(row.now, row.before),
        ]),
        [
          [
            t('report.total'),
            money(totalBefore),
            money(totalNow),
            signedMoney(money, totalNow - totalBefore),
            changeText(totalNow, totalBefore),
          ],
        ],
      ),
    );
  }
  return charts;
}
