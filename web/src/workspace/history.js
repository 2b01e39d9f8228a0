// The balance history of a current or savings account: a line of the balance over the
// page's period and the paged list of balances.
import {CategoryScale, Chart, Filler, LinearScale, LineController, LineElement, PointElement, Tooltip} from 'chart.js';
import {api} from '../core/api.js';
import {h, replace} from '../core/dom.js';
import {formatMoment, formatMoney} from '../core/format.js';
import {errorText, t} from '../core/i18n.js';
import {newestOnly} from '../core/lifetime.js';
import {pageLocale} from '../core/page.js';
import {dataTable, emptyRow} from '../core/table.js';
import {accountSummary, askedPage, fillPager, readAccount} from './account-page.js';
import {onLeave, replaceAddress} from './navigation.js';

Chart.register(CategoryScale, LinearScale, LineController, LineElement, PointElement, Filler, Tooltip);

function themeColor(name, fallback) {
  const value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  return value || fallback;
}

function drawChart(canvas, items, currency, locale) {
  const points = [...items].reverse();
  const accent = themeColor('--accent', '#2563eb');
  const text = themeColor('--muted', '#555');
  const grid = themeColor('--border', '#ddd');
  return new Chart(canvas, {
    type: 'line',
    data: {
      labels: points.map((item) => formatMoment(item.date, locale, {time: false})),
      datasets: [
        {
          label: t('balance'),
          data: points.map((item) => Number(item.amount)),
          borderColor: accent,
          backgroundColor: `${accent}22`,
          fill: true,
          tension: 0.25,
          pointRadius: points.length > 40 ? 0 : 3,
        },
      ],
    },
    options: {
      responsive: true,
      maintainAspectRatio: false,
      animation: false,
      plugins: {
        legend: {display: false},
        tooltip: {
          callbacks: {
            title: (contexts) => contexts.map((context) => formatMoment(points[context.dataIndex].date, locale)),
            label: (context) => formatMoney(context.parsed.y, currency, locale),
          },
        },
      },
      scales: {
        x: {ticks: {color: text, maxRotation: 0, autoSkip: true, autoSkipPadding: 24}, grid: {color: grid}},
        y: {ticks: {color: text, callback: (value) => formatMoney(value, currency, locale)}, grid: {color: grid}},
      },
    },
  });
}

export async function renderHistory(container, {type, id}) {
  const locale = pageLocale();
  let page = askedPage();
  const account = await readAccount(container, type, id);
  if (!account) return;
  const summary = accountSummary(account, locale, t('history_intro'), [
    [`/${type.path}/${id}`, t('back_to_record')],
    [`/${type.path}`, t('back_to_list')],
  ]);
  const canvas = h('canvas', {role: 'img', 'aria-label': t('balance_chart', {name: account.name || ''})});
  const chartBox = h('div', {class: 'chart-box'}, canvas);
  const tableRegion = h('div', {class: 'table-wrap', role: 'region', tabindex: '0', 'aria-label': t('history')});
  const pager = h('nav', {class: 'pager', 'aria-label': t('pagination')});
  // The line needs two balances; with fewer its card stays away rather than standing empty.
  const chartCard = h(
    'section',
    {class: 'card card-wide', hidden: true},
    h('h2', {}, t('balance_over_time')),
    chartBox,
  );
  replace(container, summary, chartCard, tableRegion, pager);
  let chart = null;
  onLeave(() => {
    if (chart) chart.destroy();
    chart = null;
  });

  // Pages turned again before the rows arrived: only the newest counts.
  const newest = newestOnly();
  async function load() {
    let answer;
    try {
      answer = await api(`/api/v1/${type.path}/${id}/history?page=${page}`, {signal: newest()});
    } catch (error) {
      // A page number the server refuses (beyond any ledger's length) shows the first page.
      if (page !== 1 && error.code === 'invalid_input') return show(1);
      replace(tableRegion, h('p', {class: 'empty'}, errorText(error)));
      return;
    }
    const last = Math.max(1, Math.ceil(answer.total / answer.page_size));
    // Past the last page (an old link, a shorter history) the last page is shown, never an
    // empty one that would read as "no changes yet".
    if (page > last) return show(last);
    const currency = (answer.currency && answer.currency.iso) || account.currency;
    if (chart) chart.destroy();
    chart = null;
    chartCard.hidden = answer.items.length < 2;
    if (answer.items.length >= 2) chart = drawChart(canvas, answer.items, currency, locale);
    const rows = answer.items.map((item) =>
      h(
        'tr',
        {},
        h('td', {}, formatMoment(item.date, locale)),
        h('td', {class: 'numeric'}, formatMoney(item.amount, currency, locale)),
      ),
    );
    const columns = [{title: t('history_recorded')}, {title: t('history_balance_after'), numeric: true}];
    if (!rows.length) rows.push(emptyRow(columns.length, t('no_history')));
    replace(tableRegion, dataTable({className: 'records', caption: t('history'), columns, rows}));
    fillPager(pager, page, last, turn);
  }

  function show(to) {
    page = to;
    replaceAddress(`${window.location.pathname}?page=${page}`);
    return load();
  }

  function turn(to) {
    show(to).then(() => tableRegion.focus());
  }

  await load();
}
