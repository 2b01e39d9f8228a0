// The overview: balances per currency of the three account kinds and of the debts, the
// eight newest expenses, and the two most common actions.
import {api} from '../core/api.js';
import {h, replace} from '../core/dom.js';
import {formatDate, formatMoney} from '../core/format.js';
import {errorText, t} from '../core/i18n.js';
import {pageLocale} from '../core/page.js';

const totals = [
  {member: 'current_accounts', labelKey: 'current_accounts', href: '/accounts/current'},
  {member: 'savings_accounts', labelKey: 'savings_accounts', href: '/accounts/savings'},
  {member: 'credit_accounts', labelKey: 'credit_accounts', href: '/accounts/credit'},
  {member: 'debts', labelKey: 'debts', href: '/debts'},
];

function totalsCard(spec, rows, locale) {
  const headingId = `dashboard-${spec.member}`;
  const body = rows.length
    ? h('ul', {class: 'totals'}, rows.map((row) => h('li', {},
        h('span', {class: 'totals-currency'}, row.name || row.currency),
        h('span', {class: `totals-amount${Number(row.amount) < 0 ? ' negative' : ''}`}, formatMoney(row.amount ?? 0, row.currency, locale)))))
    : h('p', {class: 'empty'}, t('dashboard_none'));
  return h('section', {class: 'card', 'aria-labelledby': headingId},
      h('h2', {id: headingId}, h('a', {href: spec.href}, t(spec.labelKey))), body);
}

function recentCard(rows, locale) {
  const body = rows.length
    ? h('table', {class: 'records compact'},
        h('caption', {class: 'visually-hidden'}, t('recent_expenses')),
        h('thead', {}, h('tr', {},
            h('th', {scope: 'col'}, t('fields.date')),
            h('th', {scope: 'col'}, t('fields.name')),
            h('th', {scope: 'col', class: 'numeric'}, t('fields.amount')))),
        h('tbody', {}, rows.map((row) => h('tr', {},
            h('td', {}, formatDate(row.date, locale)),
            h('th', {scope: 'row'}, h('a', {href: `/expenses/${row.id}`}, row.name || `#${row.id}`)),
            h('td', {class: 'numeric'}, formatMoney(row.amount, row.currency, locale))))))
    : h('p', {class: 'empty'}, t('no_expenses_yet'));
  return h('section', {class: 'card card-wide', 'aria-labelledby': 'dashboard-recent'},
      h('h2', {id: 'dashboard-recent'}, t('recent_expenses')), body,
      h('p', {class: 'card-link'}, h('a', {href: '/expenses'}, t('all_expenses'))));
}

export async function renderDashboard(container, {me}) {
  const locale = pageLocale();
  const actions = [];
  if (me && Number(me.id_role) !== 3) {
    actions.push(h('a', {href: '/expenses#new', class: 'button button-primary'}, t('new.expenses')));
    actions.push(h('a', {href: '/income#new', class: 'button'}, t('new.income')));
  }
  const quick = h('div', {class: 'quick-actions'}, actions);
  replace(container, quick, h('p', {class: 'loading'}, t('loading')));
  let data;
  try {
    data = await api('/api/v1/dashboard');
  } catch (error) {
    replace(container, quick, h('p', {class: 'empty'}, errorText(error)));
    return;
  }
  replace(container, quick,
      h('div', {class: 'card-grid'}, totals.map((spec) => totalsCard(spec, data[spec.member] || [], locale))),
      recentCard(data.recent_expenses || [], locale));
}
