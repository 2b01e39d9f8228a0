// The dashboard's look ahead: the open planned expenses and income of the next 30 days, each
// with its "Record as paid" ("Record as received"), and the balance each currency is
// projected to have at the end of this month.
import {api, withQuery} from '../core/api.js';
import {currencyName} from '../core/currency.js';
import {h, replace} from '../core/dom.js';
import {formatDate, formatMoney, secondsFromDateInput, todayInputValue} from '../core/format.js';
import {errorText, t} from '../core/i18n.js';
import {showMessage} from '../core/messages.js';
import {pageLocale} from '../core/page.js';
import {dataTable} from '../core/table.js';
import {rowCurrency} from '../records/fields.js';
import {listAll} from './plan.js';
import {isOpen, openRealise, realisable} from './realise.js';

export const upcomingDays = 30;

// The first and last second of the coming days, today included, in the user's calendar.
export function upcomingRange(today = todayInputValue()) {
  const from = secondsFromDateInput(today);
  return {from, to: from + (upcomingDays + 1) * 86400 - 1};
}

// The last day of the month of `today` (an ISO day), as an ISO day.
export function monthEnd(today) {
  const [year, month] = today.split('-').map(Number);
  const date = new Date(0);
  date.setUTCFullYear(year, month, 0);
  return date.toISOString().slice(0, 10);
}

// The open plans of both kinds ({expenses, income}, rows as listed) in the order the card
// shows them, each as {path, row, overdue}: those whose day lies before `from` (today's
// first second) are overdue and come first, then the rest, each part soonest first.
export function upcomingRows({expenses, income}, from) {
  return [
    ...expenses.filter(isOpen).map((row) => ({path: 'planned-expenses', row})),
    ...income.filter(isOpen).map((row) => ({path: 'planned-income', row})),
  ]
    .map((entry) => ({...entry, overdue: Number(entry.row.date) < from}))
    .sort((a, b) => Number(b.overdue) - Number(a.overdue) || a.row.date - b.row.date || a.row.id - b.row.id);
}

// The open planned entries of both kinds in the range, and the open ones whose day has passed
// without being recorded: they are still to be paid or received. (The listing's status filter
// asks for open plans; one stored without a status is open too, and is shown once it falls
// within the range.)
// Each entry carries `readOnly` when it lies on an account shared with the user only to view.
async function upcomingEntries() {
  const {from, to} = upcomingRange();
  const coming = {from: String(from), to: String(to), sort: 'date'};
  const overdue = {to: String(from - 1), status: '0', sort: 'date'};
  const readonly = {'planned-expenses': new Set(), 'planned-income': new Set()};
  const [expenses, income, lateExpenses, lateIncome] = await Promise.all([
    listAll('planned-expenses', coming, readonly['planned-expenses']),
    listAll('planned-income', coming, readonly['planned-income']),
    listAll('planned-expenses', overdue, readonly['planned-expenses']),
    listAll('planned-income', overdue, readonly['planned-income']),
  ]);
  return upcomingRows({expenses: [...lateExpenses, ...expenses], income: [...lateIncome, ...income]}, from).map(
    (entry) => ({...entry, readOnly: readonly[entry.path].has(String(entry.row.id))}),
  );
}

// The upcoming card. onChanged() runs after an entry was recorded (balances moved).
export async function upcomingCard({me, writer, onChanged}) {
  const locale = pageLocale();
  const body = h('div', {});
  const realiseHost = h('section', {class: 'panel realise-panel', hidden: true});
  const card = h(
    'section',
    {class: 'card card-wide upcoming', 'aria-labelledby': 'dashboard-upcoming'},
    h('h2', {id: 'dashboard-upcoming'}, t('planning.upcoming')),
    h('p', {class: 'card-note'}, t('planning.upcoming_note', {days: upcomingDays})),
    realiseHost,
    body,
    h(
      'p',
      {class: 'card-link'},
      h('a', {href: '/planned-expenses'}, t('planned_expenses')),
      ' · ',
      h('a', {href: '/planned-income'}, t('planned_income')),
    ),
  );
  let entries;
  try {
    entries = await upcomingEntries();
  } catch (error) {
    replace(body, h('p', {class: 'empty'}, errorText(error)));
    return card;
  }
  if (!entries.length) {
    replace(body, h('p', {class: 'empty'}, t('planning.upcoming_none', {days: upcomingDays})));
    return card;
  }
  const close = (button) => {
    realiseHost.hidden = true;
    realiseHost.replaceChildren();
    if (button) button.focus();
  };
  const rows = entries.map(({path, row, overdue, readOnly}) => {
    const income = path === 'planned-income';
    const amount = row.amount === null || row.amount === undefined ? null : (income ? 1 : -1) * Number(row.amount);
    let action = null;
    // A plan on an account shared only to view is its owner's to record.
    if (writer && !readOnly) {
      action = h(
        'button',
        {type: 'button', class: 'button button-small', 'aria-label': `${t(realisable[path].action)}: ${row.name}`},
        t(realisable[path].action),
      );
      action.addEventListener('click', async () => {
        realiseHost.hidden = false;
        await openRealise(realiseHost, {
          path,
          planned: row,
          me,
          onDone: async ({message}) => {
            showMessage(message, 'success');
            await onChanged();
          },
          onClose: () => close(action),
        });
        realiseHost.scrollIntoView({block: 'nearest'});
      });
    }
    // On a phone the row becomes a card, as in the record lists. An overdue plan says so in
    // words beside its date, not by colour alone.
    return h(
      'tr',
      overdue ? {class: 'overdue'} : {},
      h('th', {scope: 'row'}, h('a', {href: `/${path}/${row.id}`}, row.name || `#${row.id}`)),
      h(
        'td',
        {class: 'cell-date'},
        formatDate(row.date, locale),
        overdue ? [' ', h('strong', {class: 'badge badge-overdue'}, `⚠ ${t('planning.overdue')}`)] : null,
      ),
      h('td', {dataset: {label: t('planning.kind')}}, income ? t('planning.kind_income') : t('planning.kind_expense')),
      h(
        'td',
        {class: `numeric cell-amount${amount !== null && amount < 0 ? ' negative' : ''}`},
        amount === null ? '—' : formatMoney(amount, rowCurrency(row), locale),
      ),
      h('td', {class: 'row-actions'}, action),
    );
  });
  replace(
    body,
    h(
      'div',
      {class: 'table-wrap'},
      dataTable({
        className: 'records compact cards upcoming-table',
        caption: t('planning.upcoming'),
        columns: [
          {title: t('fields.name')},
          {title: t('fields.date')},
          {title: t('planning.kind')},
          {title: t('fields.amount'), numeric: true},
          {title: t('actions'), hidden: true},
        ],
        rows,
      }),
    ),
  );
  return card;
}

// Per currency, the projected total balance on the last day of the projection: the last
// total row (no account) of each currency.
export function monthEndTotals(items) {
  const totals = new Map();
  for (const row of items) {
    if (row.account_type !== null && row.account_type !== undefined) continue;
    const known = totals.get(row.id_currency);
    if (!known || row.day >= known.day) totals.set(row.id_currency, row);
  }
  return [...totals.values()];
}

// The projection card: current and savings balances per currency with the open plans up to
// the month's end.
export async function projectionCard() {
  const locale = pageLocale();
  const end = monthEnd(todayInputValue());
  const endSeconds = secondsFromDateInput(end) + 86399;
  const card = h(
    'section',
    {class: 'card month-end', 'aria-labelledby': 'dashboard-month-end'},
    h('h2', {id: 'dashboard-month-end'}, h('a', {href: '/reports/balance-projection'}, t('planning.month_end'))),
    h('p', {class: 'card-note'}, t('planning.month_end_note', {date: formatDate(endSeconds, locale)})),
  );
  try {
    const {items} = await api(withQuery('/api/v1/reports/balance-projection', {to: String(endSeconds)}));
    const totals = monthEndTotals(items);
    card.append(
      totals.length
        ? h(
            'ul',
            {class: 'totals'},
            totals.map((row) =>
              h(
                'li',
                {},
                h('span', {class: 'totals-currency'}, currencyName(row.currency, row.currency, locale)),
                h(
                  'span',
                  {class: `totals-amount${Number(row.amount) < 0 ? ' negative' : ''}`},
                  formatMoney(row.amount, row.currency, locale),
                ),
              ),
            ),
          )
        : h('p', {class: 'empty'}, t('dashboard_none')),
    );
  } catch (error) {
    card.append(h('p', {class: 'empty'}, errorText(error)));
  }
  return card;
}
