// The overview: balances per currency of the three account kinds, what is owed on debts, the
// balances projected for the month's end, what is left of this month's budgets, the planned
// entries of the coming days, the eight newest expenses, and the two most common actions. A ledger without a current
// account shows its first steps instead of empty boxes.
import {api} from '../core/api.js';
import {currencyName} from '../core/currency.js';
import {h, replace} from '../core/dom.js';
import {formatDate, formatMoney} from '../core/format.js';
import {errorText, t} from '../core/i18n.js';
import {pageLocale} from '../core/page.js';
import {mayWrite, roleOf} from '../core/roles.js';
import {dataTable} from '../core/table.js';
import {projectionCard, upcomingCard} from '../planning/upcoming.js';
import {budgetCard} from './budget.js';

const assets = [
  {member: 'current_accounts', labelKey: 'current_accounts', href: '/accounts/current'},
  {member: 'savings_accounts', labelKey: 'savings_accounts', href: '/accounts/savings'},
  {member: 'credit_accounts', labelKey: 'credit_accounts', href: '/accounts/credit'},
];

function totalsList(rows, locale, owed) {
  return h(
    'ul',
    {class: 'totals'},
    rows.map((row) => {
      // A debt's amount is what is owed: shown as a sum that lowers what the household has.
      const amount = owed ? -Number(row.amount ?? 0) : Number(row.amount ?? 0);
      return h(
        'li',
        {},
        h('span', {class: 'totals-currency'}, currencyName(row.currency, row.name, locale)),
        h('span', {class: `totals-amount${amount < 0 ? ' negative' : ''}`}, formatMoney(amount, row.currency, locale)),
      );
    }),
  );
}

function totalsCard(spec, rows, locale) {
  const headingId = `dashboard-${spec.member}`;
  const body = rows.length ? totalsList(rows, locale, false) : h('p', {class: 'empty'}, t('dashboard_none'));
  return h(
    'section',
    {class: 'card', 'aria-labelledby': headingId},
    h('h2', {id: headingId}, h('a', {href: spec.href}, t(spec.labelKey))),
    body,
  );
}

function debtsCard(rows, locale) {
  return h(
    'section',
    {class: 'card card-liability', 'aria-labelledby': 'dashboard-debts'},
    h('h2', {id: 'dashboard-debts'}, h('a', {href: '/debts'}, t('debts_owed'))),
    h('p', {class: 'card-note'}, t('debts_owed_note')),
    totalsList(rows, locale, true),
  );
}

function recentCard(rows, locale, writer) {
  const body = rows.length
    ? dataTable({
        className: 'records compact cards',
        caption: t('recent_expenses'),
        columns: [{title: t('fields.date')}, {title: t('fields.name')}, {title: t('fields.amount'), numeric: true}],
        rows: rows.map((row) =>
          h(
            'tr',
            {},
            h('td', {class: 'cell-date'}, formatDate(row.date, locale)),
            h(
              'th',
              {scope: 'row'},
              h('a', {href: `/expenses/${row.id}`, class: 'cell-clip'}, row.name || `#${row.id}`),
            ),
            h('td', {class: 'numeric cell-amount'}, formatMoney(row.amount, row.currency, locale)),
          ),
        ),
      })
    : h('p', {class: 'empty'}, writer ? t('no_expenses_yet') : t('no_expenses_read_only'));
  return h(
    'section',
    {class: 'card card-wide', 'aria-labelledby': 'dashboard-recent'},
    h('h2', {id: 'dashboard-recent'}, t('recent_expenses')),
    body,
    h('p', {class: 'card-link'}, h('a', {href: '/expenses'}, t('all_expenses'))),
  );
}

// The first steps of a new ledger: an account with what it holds today, then the first
// expense. A read-only user cannot take them and is told what to expect instead.
function firstSteps(writer) {
  const heading = h('h2', {id: 'dashboard-first-steps'}, t('first_steps_title'));
  if (!writer) {
    return h(
      'section',
      {class: 'card card-wide first-steps', 'aria-labelledby': 'dashboard-first-steps'},
      heading,
      h('p', {}, t('first_steps_read_only')),
    );
  }
  return h(
    'section',
    {class: 'card card-wide first-steps', 'aria-labelledby': 'dashboard-first-steps'},
    heading,
    h('p', {}, t('first_steps_intro')),
    h(
      'ol',
      {class: 'steps'},
      h(
        'li',
        {},
        h('p', {}, t('first_step_account')),
        h('a', {href: '/accounts/current#new', class: 'button button-primary'}, t('new.current_accounts')),
      ),
      h(
        'li',
        {},
        h('p', {}, t('first_step_expense')),
        h('a', {href: '/expenses#new', class: 'button'}, t('new.expenses')),
      ),
      h('li', {}, h('p', {}, t('first_step_more'))),
    ),
  );
}

export async function renderDashboard(container, {me}) {
  const locale = pageLocale();
  const writer = Boolean(me) && mayWrite(roleOf(me));
  const actions = [];
  if (writer) {
    actions.push(h('a', {href: '/expenses#new', class: 'button button-primary'}, t('new.expenses')));
    actions.push(h('a', {href: '/income#new', class: 'button'}, t('new.income')));
  }
  const quick = h('div', {class: 'quick-actions'}, actions);
  replace(container, h('p', {class: 'loading'}, t('loading')));
  // The totals first, then at once what the cards read. A browser asks a site for six
  // answers at a time: the budgets, asked for last, may come after the rest and are put in
  // their place in the grid when they do, so the page does not wait for them.
  const totals = api('/api/v1/dashboard');
  // Both are waited for below, where a failure is shown; this only keeps the browser from
  // reporting them as unhandled meanwhile.
  totals.catch(() => {});
  const cards = Promise.all([
    upcomingCard({me, writer, onChanged: () => renderDashboard(container, {me})}),
    projectionCard(),
  ]);
  cards.catch(() => {});
  const budget = budgetCard(me);
  let data;
  try {
    data = await totals;
  } catch (error) {
    replace(container, quick, h('p', {class: 'empty'}, errorText(error)));
    return;
  }
  const current = data.current_accounts || [];
  const debts = data.debts || [];
  if (!current.length && !(data.recent_expenses || []).length) {
    // Nothing to post to yet: the quick actions would only lead to a form that cannot be sent.
    replace(
      container,
      firstSteps(writer),
      h(
        'div',
        {class: 'card-grid'},
        assets.slice(1).map((spec) => totalsCard(spec, data[spec.member] || [], locale)),
      ),
    );
    return;
  }
  const [upcoming, projection] = await cards;
  const budgetPlace = document.createComment('budgets');
  replace(
    container,
    quick,
    h(
      'div',
      {class: 'card-grid'},
      assets.map((spec) => totalsCard(spec, data[spec.member] || [], locale)),
      debts.length ? debtsCard(debts, locale) : null,
      projection,
      budgetPlace,
    ),
    upcoming,
    recentCard(data.recent_expenses || [], locale, writer),
  );
  const card = await budget;
  if (card) budgetPlace.replaceWith(card);
  else budgetPlace.remove();
}
