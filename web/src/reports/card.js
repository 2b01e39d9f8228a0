// What every report card has: a heading with its currency, the line with its total, a
// described chart, and the number formats the totals are written in.
import {h, uniqueId} from '../core/dom.js';
import {t} from '../core/i18n.js';
import {sumMoney} from '../core/money-sum.js';

// A card for one currency: heading, the line with its total, chart box with a described
// canvas, and a slot beneath.
export function currencyCard(results, currency, chartLabel, totalText) {
  const headingId = uniqueId('report-currency');
  const canvas = h('canvas', {role: 'img', 'aria-label': chartLabel});
  const section = h(
    'section',
    {class: 'card card-wide report-card', 'aria-labelledby': headingId},
    h('h2', {id: headingId}, currency || t('report.no_currency')),
    totalText ? h('p', {class: 'report-total'}, totalText) : null,
    h('div', {class: 'chart-box report-chart'}, canvas),
  );
  results.appendChild(section);
  return {section, canvas};
}

export function percent(value, locale, signed = false) {
  return new Intl.NumberFormat(locale, {
    style: 'percent',
    maximumFractionDigits: 1,
    signDisplay: signed ? 'exceptZero' : 'auto',
  }).format(value);
}

// A change of money with its sign: "+12,50 €", "−3,00 €".
export function signedMoney(money, value) {
  return value > 0 ? `+${money(value)}` : money(value);
}

export function sum(values) {
  return sumMoney(values);
}
