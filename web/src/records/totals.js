// The totals under a money list: the sum of every row the filters select, on every page, one
// line per currency, in the interface's notation with the currency ("Total: €1,234.50 in 12
// entries").
import {h, replace} from '../core/dom.js';
import {formatMoney} from '../core/format.js';
import {t} from '../core/i18n.js';
import {pageLocale} from '../core/page.js';
import {lookup} from './lookups.js';

// The text of one currency's total; `code` is its ISO code or, without one, its name.
export function totalText({amount, count}, code, locale) {
  const values = {amount: formatMoney(amount, code, locale), count: new Intl.NumberFormat(locale).format(count)};
  return new Intl.PluralRules(locale).select(count) === 'one'
    ? t('totals_entry_one', values)
    : t('totals_entry', values);
}

// Shows `totals` (the listing's member, absent for a type without money) in `element`; an
// empty list of totals hides it.
export async function renderTotals(element, totals, role) {
  if (!Array.isArray(totals) || !totals.length) {
    element.hidden = true;
    element.replaceChildren();
    return;
  }
  const locale = pageLocale();
  const currencies = new Map((await lookup('currencies', role)).map((entry) => [Number(entry.id), entry]));
  const lines = totals.map((total) => {
    const currency = currencies.get(Number(total.id_currency));
    const code = currency ? currency.iso || currency.label : '';
    return h('li', {}, totalText(total, code, locale));
  });
  replace(element, h('h2', {class: 'list-totals-title'}, t('totals')), h('ul', {class: 'list-totals-lines'}, lines));
  element.hidden = false;
}
