// A report page: the filter form, then the report's cards (chart and table per currency),
// an empty state that says where the data is entered, or what to do when the report would
// be too large.
import {ApiError, api, withQuery} from '../core/api.js';
import {h, replace} from '../core/dom.js';
import {errorText, t} from '../core/i18n.js';
import {pageLocale} from '../core/page.js';
import {filterForm} from './filters.js';
import {drawBalances, drawBreakdown, drawEstimates, drawFunds, drawProjection, drawSpending} from './views.js';

const reportPages = {
  'reports/expense-categories': {
    api: 'expense-categories',
    filters: ['period', 'account', 'currency'],
    defaultPreset: 'this_month',
    draw: drawBreakdown,
    empty: () => t('report.empty_expenses'),
    href: '/expenses',
    link: () => t('report.enter_expenses'),
  },
  'reports/spending': {
    api: 'spending',
    filters: ['period', 'account', 'currency'],
    defaultPreset: 'this_month',
    draw: drawSpending,
    empty: () => t('report.empty_expenses'),
    href: '/expenses',
    link: () => t('report.enter_expenses'),
  },
  'reports/estimates': {
    api: 'estimates',
    filters: ['period', 'account', 'currency'],
    defaultPreset: 'this_month',
    draw: drawEstimates,
    empty: () => t('report.empty_estimates'),
    href: '/planned-expenses',
    link: () => t('report.enter_plans'),
  },
  'reports/balances': {
    api: 'booked-balances',
    filters: ['period', 'accountType', 'account', 'currency'],
    defaultPreset: 'last_12_months',
    draw: drawBalances,
    empty: () => t('report.empty_balances'),
    href: '/accounts/current',
    link: () => t('report.enter_accounts'),
  },
  'reports/balance-projection': {
    api: 'balance-projection',
    filters: ['horizon', 'currency'],
    draw: drawProjection,
    empty: () => t('report.empty_accounts'),
    href: '/accounts/current',
    link: () => t('report.enter_accounts'),
  },
  'reports/fund-distribution': {
    api: 'fund-distribution',
    filters: ['currency'],
    draw: drawFunds,
    empty: () => t('report.empty_accounts'),
    href: '/accounts/current',
    link: () => t('report.enter_accounts'),
  },
};

export function isReportRoute(route) {
  return Object.prototype.hasOwnProperty.call(reportPages, route);
}

export async function renderReport(container, route) {
  const spec = reportPages[route];
  const locale = pageLocale();
  const results = h('div', {class: 'report-results'});
  const status = h('p', {class: 'loading'}, t('loading'));
  let charts = [];
  let latest = 0;
  replace(container, status);

  async function show(filters) {
    latest += 1;
    const mine = latest;
    status.hidden = false;
    status.className = 'loading';
    status.textContent = t('loading');
    let items;
    try {
      items = (await api(withQuery(`/api/v1/reports/${spec.api}`, filters))).items;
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
    if (!items.length) {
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
    charts = spec.draw(results, items, {locale, filters});
  }

  const form = await filterForm(spec, show);
  replace(container, form.element, status, results);
  let initial = {};
  try {
    initial = form.query().filters;
  } catch {
    initial = {};
  }
  await show(initial);
}
