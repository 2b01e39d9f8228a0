// Intervals and reference data in the words of each interface language, from the shipped
// locale files.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';
import {useTexts} from '../../src/core/i18n.js';
import {countryLabel, countryName, roleName, shownRow} from '../../src/core/names.js';
import {intervalText} from '../../src/records/interval.js';
import {flatLocale} from '../support/yaml.js';

const lang = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../share/zentally/lang');

function useLocale(id) {
  useTexts(Object.fromEntries(flatLocale(readFileSync(path.join(lang, `${id}.yaml`), 'utf8'))));
}

describe('intervals', () => {
  test('read as each language says them, one of a unit by its own word', () => {
    // [locale, count, unit, text]
    const cases = [
      ['en_US', 1, 'month', 'Monthly'],
      ['en_US', 2, 'month', 'Every 2 months'],
      ['en_US', 1, 'day', 'Daily'],
      ['en_US', 1, 'year', 'Yearly'],
      ['en_US', 1000, 'day', 'Every 1,000 days'],
      ['de_DE', 1, 'month', 'Monatlich'],
      ['de_DE', 2, 'week', 'Alle 2 Wochen'],
      ['de_DE', 1, 'week', 'Wöchentlich'],
      ['de_DE', 3, 'year', 'Alle 3 Jahre'],
      ['fr_FR', 1, 'month', 'Tous les mois'],
      ['fr_FR', 1, 'week', 'Toutes les semaines'],
      ['fr_FR', 2, 'week', 'Toutes les 2 semaines'],
      ['fr_FR', 3, 'month', 'Tous les 3 mois'],
      // French counts a million as "many", which has no text of its own: "other" stands in.
      ['fr_FR', 1000000, 'day', 'Tous les 1\u202f000\u202f000 jours'],
      ['es_ES', 1, 'month', 'Cada mes'],
      ['es_ES', 2, 'month', 'Cada 2 meses'],
      ['es_ES', 1, 'day', 'Cada día'],
      ['es_ES', 10, 'year', 'Cada 10 años'],
    ];
    for (const [id, count, unit, expected] of cases) {
      useLocale(id);
      assert.equal(intervalText(count, unit, id.replace('_', '-')), expected, `${id} ${count} ${unit}`);
    }
  });

  test('an interval the schema would not hold reads as nothing', () => {
    useLocale('en_US');
    for (const [count, unit] of [
      [0, 'month'],
      [-1, 'month'],
      [1.5, 'month'],
      ['x', 'day'],
      [null, 'day'],
      [2, 'fortnight'],
      [2, ''],
    ])
      assert.equal(intervalText(count, unit, 'en-US'), '', `${count} ${unit}`);
    assert.equal(intervalText('3', 'week', 'en-US'), 'Every 3 weeks', 'a count as the form gives it');
  });
});

describe('reference data', () => {
  test('countries are named from their codes, else by their stored names', () => {
    const cases = [
      ['DE', 'Germany', 'de-DE', 'Deutschland', 'Deutschland (DE)'],
      ['de', 'Germany', 'fr-FR', 'Allemagne', 'Allemagne (DE)'],
      ['ES', 'Spain', 'es-ES', 'España', 'España (ES)'],
      ['US', 'United States of America', 'en-US', 'United States', 'United States (US)'],
      // No code, a code Intl does not know, something that is no code.
      ['', 'Atlantis', 'de-DE', 'Atlantis', 'Atlantis'],
      ['QQ', 'Nowhere', 'de-DE', 'Nowhere', 'Nowhere (QQ)'],
      ['DEU', 'Germany', 'de-DE', 'Germany', 'Germany (DEU)'],
      ['AA', '', 'de-DE', 'AA', 'AA'],
    ];
    for (const [iso, stored, locale, name, label] of cases) {
      assert.equal(countryName(iso, stored, locale), name, `${iso} ${locale}`);
      assert.equal(countryLabel(iso, stored, locale), label, `${iso} ${locale} label`);
    }
  });

  test("roles are named in the locale's words, and a role the ledger lacks by its stored name", () => {
    useLocale('fr_FR');
    assert.deepEqual(
      [1, 2, 3, 4].map((id) => roleName(id, `stored ${id}`)),
      ['Administrateur', 'Utilisateur', 'Utilisateur en lecture seule', 'stored 4'],
    );
    useLocale('es_ES');
    const role = shownRow('roles', {id: 3, name: 'Read-only user', description: 'Sees his own records'}, 'es-ES');
    assert.deepEqual(role, {
      id: 3,
      name: 'Usuario de solo lectura',
      description: 'Ve sus propios registros y no modifica nada.',
    });
  });

  test('a list row of reference data shows its name in the language; other rows stay as stored', () => {
    useLocale('de_DE');
    assert.equal(shownRow('currencies', {id: 1, name: 'US Dollar', iso: 'USD'}, 'de-DE').name, 'US-Dollar');
    assert.equal(shownRow('countries', {id: 1, name: 'Spain', iso: 'ES'}, 'de-DE').name, 'Spanien');
    const expense = {id: 1, name: 'Spain', iso: 'ES'};
    assert.equal(shownRow('expenses', expense, 'de-DE'), expense);
  });
});
