// How often a recurring entry falls due, in words: "Monthly", "Every 2 weeks", "Alle 3 Monate",
// "Tous les 3 mois". An interval of one has a word of its own per unit; longer ones take the
// plural form the language's rules choose for the count ("interval.week.other"), falling back
// to "other" where a language has no text of that form.
import {hasText, t} from '../core/i18n.js';

// The units the schema allows, shortest first.
export const intervalUnits = ['day', 'week', 'month', 'year'];

const pluralForms = ['zero', 'one', 'two', 'few', 'many', 'other'];

// Every locale key the interval texts are built from.
export function intervalKeys() {
  return intervalUnits.flatMap((unit) => [`interval.${unit}.each`, `interval.${unit}.other`]);
}

// The interval of `count` units ('day', 'week', 'month', 'year') in the words of `locale`;
// empty when the count is not a whole number of at least 1 or the unit is not one of those.
export function intervalText(count, unit, locale) {
  const number = Number(count);
  if (!Number.isSafeInteger(number) || number < 1 || !intervalUnits.includes(unit)) return '';
  if (number === 1) return t(`interval.${unit}.each`);
  const form = new Intl.PluralRules(locale).select(number);
  const key = pluralForms.includes(form) && hasText(`interval.${unit}.${form}`) ? form : 'other';
  return t(`interval.${unit}.${key}`, {count: new Intl.NumberFormat(locale).format(number)});
}
