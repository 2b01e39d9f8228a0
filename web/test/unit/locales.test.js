// Every text key that a template or a script asks for must be in every shipped locale, and
// the locales must hold the same keys as the English base. Keys built at run time are listed from the data
// they are built from: the schema's columns and the list's combined columns, the error codes,
// the reasons of the bank-file readers, the import page's lists of keys, the interval texts and
// the role names. The keys the server's catalogue names (record
// types, export formats and datasets) are checked against the English and German locales by
// the server's own tests; the test below of equal keys carries them to the others.
import assert from 'node:assert/strict';
import {readdirSync, readFileSync} from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';
import {readerKeys} from '../../src/import/readers/rows.js';
import {allImportKeys} from '../../src/import/texts.js';
import {roleTextKeys} from '../../src/core/names.js';
import {choices, combinedColumns} from '../../src/records/fields.js';
import {intervalKeys} from '../../src/records/interval.js';
import {flatLocale} from '../support/yaml.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const share = path.join(root, 'share', 'zentally');
const locales = ['en_US', 'de_DE', 'fr_FR', 'es_ES'];

// Template values the program fills itself; they are no locale texts.
const programValues = new Set([
  'locale',
  'title',
  'brand',
  'csrf',
  'layout_class',
  'content',
  'scripts',
  'setup_token',
  'locale_id',
  'database_path',
  'port',
  'shortest_password',
  'longest_user_name',
  'longest_display_name',
  'longest_first_name',
  'longest_last_name',
  'longest_instance_name',
  'languages',
  'themes',
  'currencies',
  'restore_form',
  'current_instance',
  'server_os',
  'server_architecture',
  'sqlite_runtime',
  'db_schema',
  'app_version',
  'restore_token',
  'restore_url',
  'restore_hint',
  'restore_confirmation',
]);

// Keys the server itself looks up: menu groups, page titles, the theme names.
const serverKeys = [
  'dashboard',
  'accounts',
  'income_group',
  'expense_group',
  'reference',
  'administration',
  'reports',
  'data_tools',
  'import_file',
  'export_file',
  'settings',
  'plugins',
  'about',
  'history',
  'login',
  'setup',
  'my_account',
  'setup_restore_hint',
  'settings_restore_hint',
  'confirm_restore',
  'theme_default',
  'theme_dark',
  'expense_breakdown',
  'period_comparison',
  'spending_timeline',
  'estimates',
  'balance_timeline',
  'net_worth',
  'balance_projection',
  'fund_distribution',
  // A file for people: how its language writes days, decimals and a reference's id.
  'export.day_pattern',
  'export.decimal_mark',
  'export.id_column',
  'history_recorded',
  'history_balance_after',
];

// Every error code the server answers with, and the client's own "network".
const errorCodes = [
  'not_found',
  'method',
  'unauthorized',
  'login_failed',
  'forbidden',
  'csrf',
  'rate_limit',
  'invalid_input',
  'password_length',
  'current_password',
  'invalid_reference',
  'constraint',
  'preview_needed',
  'self_admin',
  'busy',
  'backup_limit',
  'invalid_backup',
  'narrow_filters',
  'spreadsheet_number',
  'spreadsheet_text',
  'export_format',
  'export_transaction_dataset',
  'export_fixed_columns',
  'export_no_transactions',
  'export_single_scope',
  'export_incomplete_transactions',
  'currency_missing',
  'expense_target',
  'import_limit',
  'invalid_expense',
  'invalid_balance',
  'posting_amount_required',
  'posting_currency_mismatch',
  'opening_balance_required',
  'account_has_postings',
  'internal',
  'network',
];

function templateKeys() {
  const keys = new Map();
  const folder = path.join(share, 'templates');
  for (const name of readdirSync(folder).filter((file) => file.endsWith('.html'))) {
    for (const match of readFileSync(path.join(folder, name), 'utf8').matchAll(/\{\{([^}]*)\}\}/g)) {
      if (!programValues.has(match[1])) keys.set(match[1], `templates/${name}`);
    }
  }
  return keys;
}

function scriptFiles(folder) {
  return readdirSync(folder, {withFileTypes: true}).flatMap((entry) => {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) return scriptFiles(full);
    return entry.name.endsWith('.js') ? [full] : [];
  });
}

function scriptKeys() {
  const keys = new Map();
  for (const file of scriptFiles(path.join(root, 'web', 'src'))) {
    for (const match of readFileSync(file, 'utf8').matchAll(/\bt\(\s*'([^']+)'/g)) {
      keys.set(match[1], path.relative(root, file));
    }
  }
  return keys;
}

// Columns of the record tables in the schema file: each is shown as "fields.<column>".
function schemaColumns() {
  const schema = readFileSync(path.join(share, 'db', 'zentally.sql'), 'utf8');
  const columns = new Set();
  for (const table of schema.matchAll(/CREATE TABLE (\w+) \(([\s\S]*?)\n\);/g)) {
    for (const line of table[2].split('\n')) {
      const column = /^\s*,?\s*(\w+)\s+[A-Z]/.exec(line);
      if (column) columns.add(column[1]);
    }
  }
  return columns;
}

function dynamicKeys() {
  const keys = new Map();
  for (const column of schemaColumns()) keys.set(`fields.${column}`, 'schema column');
  for (const code of errorCodes) keys.set(`errors.${code}`, 'error code');
  for (let status = 0; status <= 3; status += 1) keys.set(`status.${status}`, 'status select');
  for (const [column, values] of Object.entries(choices)) {
    for (const value of values) keys.set(`${column}.${value}`, 'choice select');
  }
  for (const key of serverKeys) keys.set(key, 'server');
  for (const key of Object.values(readerKeys)) keys.set(key, 'bank-file reader');
  for (const key of allImportKeys()) keys.set(key, 'import page');
  for (const {name} of combinedColumns) keys.set(`fields.${name}`, 'combined list column');
  for (const key of intervalKeys()) keys.set(key, 'interval text');
  for (const key of roleTextKeys()) keys.set(key, 'role name');
  return keys;
}

function load(locale) {
  return flatLocale(readFileSync(path.join(share, 'lang', `${locale}.yaml`), 'utf8'));
}

describe('locales', () => {
  const used = new Map([...dynamicKeys(), ...templateKeys(), ...scriptKeys()]);

  test('the schema columns are found', () => {
    const columns = schemaColumns();
    for (const column of ['amount', 'date', 'id_account', 'username', 'interval_unit'])
      assert.ok(columns.has(column), column);
  });

  for (const locale of locales) {
    test(`${locale} has every key that is used`, () => {
      const texts = load(locale);
      assert.equal(texts.get('meta.locale'), locale);
      assert.ok(texts.get('meta.name'));
      const missing = [...used]
        .filter(([key]) => !texts.has(key) || texts.get(key) === '')
        .map(([key, where]) => `${key} (${where})`);
      assert.deepEqual(missing, []);
    });
  }

  test('the locales hold the same keys', () => {
    const [base, ...others] = locales.map(load);
    others.forEach((other, index) => {
      const onlyBase = [...base.keys()].filter((key) => !other.has(key) && key !== 'meta.name');
      const onlyOther = [...other.keys()].filter((key) => !base.has(key));
      assert.deepEqual({onlyBase, onlyOther}, {onlyBase: [], onlyOther: []}, locales[index + 1]);
    });
  });

  test('placeholders of a text are the same in every locale', () => {
    const [base, ...others] = locales.map(load);
    const names = (text) => [...String(text).matchAll(/\{(\w+)\}/g)].map((match) => match[1]).sort();
    others.forEach((other, index) => {
      const differing = [...base.keys()].filter(
        (key) => other.has(key) && names(base.get(key)).join() !== names(other.get(key)).join(),
      );
      assert.deepEqual(differing, [], locales[index + 1]);
    });
  });

  test('a translation is not the English text left in place', () => {
    // Names, codes and a few words are the same in several languages; whole sentences are not.
    const [base, ...others] = locales.map(load);
    others.forEach((other, index) => {
      const untranslated = [...base.keys()].filter(
        (key) => /\s\S+\s\S+\s/.test(base.get(key)) && other.get(key) === base.get(key),
      );
      assert.deepEqual(untranslated, [], locales[index + 1]);
    });
  });

  test('every shipped locale is one the test knows', () => {
    const shipped = readdirSync(path.join(share, 'lang'))
      .filter((file) => file.endsWith('.yaml'))
      .map((file) => file.slice(0, -5))
      .sort();
    assert.deepEqual(shipped, [...locales].sort());
  });
});
