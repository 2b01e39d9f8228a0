// A report page: the filter form, then the report's cards (total, chart and table per
// currency), an empty state that says where the data is entered, or what to do when the
// report would be too large.
import {ApiError, api, withQuery} from '../core/api.js';
import {catalogue} from '../core/catalogue.js';
import {h, replace} from '../core/dom.js';
import {errorText, t} from '../core/i18n.js';
import {MoneySum} from '../core/money-sum.js';
import {pageLocale} from '../core/page.js';
import {onLeave} from '../workspace/navigation.js';
import {drawComparison, loadComparison} from './comparison.js';
import {filterForm} from './filters.js';
import {drawNetWorth} from './net-worth.js';
import {drawBalances, drawBreakdown, drawEstimates, drawFunds, drawProjection, drawSpending} from './views.js';

// The rows of the page's report for the chosen filters.
async function loadItems(spec, chosen) {
  return {items: (await api(withQuery(`/api/v1/reports/${spec.api}`, chosen.filters))).items};
}

// The estimates and, per currency, what the current accounts they cover held when the period
// began: the opening points of the balances by booking day, for the same account and
// currency.
async function loadEstimates(spec, chosen) {
  const {from, id_account: account, id_currency: currency} = chosen.filters;
  const [loaded, balances] = await Promise.all([
    loadItems(spec, chosen),
    from === undefined
      ? {items: []}
      : api(
          withQuery('/api/v1/reports/booked-balances', {
            account_type: 'current',
            from,
            to: from,
            id_account: account,
            id_currency: currency,
          }),
        ),
  ]);
  const sums = new Map();
  for (const row of balances.items)
    if (Number(row.opening) === 1) {
      const key = row.currency ?? '';
      if (!sums.has(key)) sums.set(key, new MoneySum());
      sums.get(key).add(row.amount);
    }
  const openings = new Map([...sums].map(([key, sum]) => [key, sum.value]));
  return {...loaded, openings};
}

// How each report page draws what it reads; which pages there are, the report each reads and
// the filters it offers come from the server's catalogue (reportPage). `compare` offers the
// period to compare with, a choice of the page's own that the server never sees.
const pageDrawings = {
  'reports/expense-categories': {
    defaultPreset: 'this_month',
    draw: drawBreakdown,
    empty: () => t('report.empty_expenses'),
    href: '/expenses',
    link: () => t('report.enter_expenses'),
  },
  'reports/comparison': {
    compare: true,
    defaultPreset: 'this_month',
    load: loadComparison,
    draw: drawComparison,
    empty: () => t('report.empty_comparison'),
    href: '/expenses',
    link: () => t('report.enter_expenses'),
  },
  'reports/spending': {
    defaultPreset: 'this_month',
    draw: drawSpending,
    empty: () => t('report.empty_expenses'),
    href: '/expenses',
    link: () => t('report.enter_expenses'),
  },
  'reports/estimates': {
    defaultPreset: 'this_month',
    load: loadEstimates,
    draw: drawEstimates,
    empty: () => t('report.empty_estimates'),
    href: '/planned-expenses',
    link: () => t('report.enter_plans'),
  },
  'reports/balances': {
    defaultPreset: 'last_12_months',
    draw: drawBalances,
    empty: () => t('report.empty_balances'),
    href: '/accounts/current',
    link: () => t('report.enter_accounts'),
  },
  'reports/net-worth': {
    defaultPreset: 'last_12_months',
    draw: drawNetWorth,
    empty: () => t('report.empty_net_worth'),
    href: '/accounts/current',
    link: () => t('report.enter_accounts'),
  },
  'reports/balance-projection': {
    draw: drawProjection,
    empty: () => t('report.empty_accounts'),
    href: '/accounts/current',
    link: () => t('report.enter_accounts'),
  },
  'reports/fund-distribution': {
    draw: drawFunds,
    empty: () => t('report.empty_accounts'),
    href: '/accounts/current',
    link: () => t('report.enter_accounts'),
  },
};

// The page of `route` ("reports/spending"): the catalogue's entry (`report`, the API report it
// reads, and its `filters`) with the page's drawing; null for a route that is no report page.
function reportPage(route) {
  const entry = catalogue().reports.find((page) => page.path === `/${route}`);
  if (!entry || !Object.prototype.hasOwnProperty.call(pageDrawings, route)) return null;
  return {...pageDrawings[route], api: entry.report, filters: entry.filters};
}

export function isReportRoute(route) {
  return reportPage(route) !== null;
}

export async function renderReport(container, route) {
  const spec = reportPage(route);
  const locale = pageLocale();
  const results = h('div', {class: 'report-results'});
  const status = h('p', {class: 'loading'}, t('loading'));
  let charts = [];
  let latest = 0;
  replace(container, status);
  // Leaving the page drops its charts and whatever answer is still on its way.
  onLeave(() => {
    latest += 1;
    for (const chart of charts) chart.destroy();
    charts = [];
  });

  async function show(chosen) {
    latest += 1;
    const mine = latest;
    status.hidden = false;
    status.className = 'loading';
    status.textContent = t('loading');
    let loaded;
    try {
      loaded = await (spec.load || loadItems)(spec, chosen);
    } catch (error) {
      if (mine !== latest) return;
      for (const chart of charts) chart.destroy();
      charts = [];
      results.replaceChildren();
      status.className = 'form-error report-error';
      status.setAttribute('role', 'alert');
      status.textContent =
        error instanceof ApiError && error.code === 'narrow_filters'
          ? `${errorText(error)} ${t('report.narrow_hint')}`
          : errorText(error);
      return;
    }
    if (mine !== latest) return;
    status.hidden = true;
    status.removeAttribute('role');
    for (const chart of charts) chart.destroy();
    charts = [];
    results.replaceChildren();
    if (!loaded.items.length) {
      results.appendChild(
        h(
          'div',
          {class: 'notice report-empty'},
          h('p', {}, spec.empty()),
          h('p', {}, h('a', {href: spec.href, class: 'button'}, spec.link())),
        ),
      );
      return;
    }
    charts = spec.draw(results, loaded.items, {locale, filters: chosen.filters, loaded});
  }

  const form = filterForm(spec, show);
  replace(container, form.element, status, results);
  // The report is asked for while the choices load; an account or currency in the address
  // that is not among them once they are there is dropped, and the report asked for again.
  const initial = form.initial();
  const first = initial ? show(initial) : null;
  await form.ready;
  // Read again: the summary names the choices now that they are there.
  const settled = form.initial();
  if (!settled) {
    status.hidden = true;
    form.submit();
  } else if (JSON.stringify(settled.filters) !== JSON.stringify(initial && initial.filters)) {
    await show(settled);
  } else {
    await first;
  }
}
