// The import page: choose the account, the category of the expenses and the bank file; the
// file is read here in the browser (readers/), its reading shown and changeable
// (settings.js); the rows going out are checked by the server as expenses, those coming in
// as income, and shown with a checkbox each (preview.js); the ticked ones are imported with
// the previews' tokens. Each expense row has its own category: the household's rules
// (rules.js) and the file's own category names (file-categories.js) choose it, the user
// may change it per row (categories.js). A file with more rows than one preview takes is imported in parts
// (parts.js), one after the other.
//
// The server keeps one preview per session, the newest. So a part's income is checked
// first and its expenses last: the expenses' preview is the one kept, and they are
// committed first; the income is then checked again and committed right after its own
// preview, and only when that check still says what the table showed.
import {ApiError, api} from '../core/api.js';
import {limits} from '../core/catalogue.js';
import {h, replace, uniqueId} from '../core/dom.js';
import {formAlert, formError, field as formField, showFormError} from '../core/field.js';
import {formatMoney, formatNumber} from '../core/format.js';
import {errorText, hasText, t} from '../core/i18n.js';
import {announce, sayChanges} from '../core/messages.js';
import {pageLocale} from '../core/page.js';
import {readAll} from '../core/read-all.js';
import {mayImport, roleOf, user} from '../core/roles.js';
import {lookup, lookupLabels} from '../records/lookups.js';
import {ReaderError, importRow, readBankFile} from './readers/index.js';
import {optionsFromPreset, presetFromResult, presetStore} from './readers/presets.js';
import {fileCategories, sameNamedCategory} from './categories.js';
import {fileCategoriesPanel} from './file-categories.js';
import {importable, possibleDuplicate, splitIntoParts} from './parts.js';
import {readRules, rulesPanel} from './rules.js';

// A reader's note, in its singular form where the language has one for that count.
function noteText(note) {
  const count = note.values && note.values.count;
  const singular = `${note.key}_one`;
  if (typeof count === 'number' && hasText(singular) && new Intl.PluralRules(pageLocale()).select(count) === 'one') {
    return t(singular, note.values);
  }
  return t(note.key, note.values || undefined);
}

// `key` with {count}, in its singular form `key`_one where the language uses it for `count`.
function countText(key, count, locale) {
  const singular = `${key}_one`;
  const one = hasText(singular) && new Intl.PluralRules(locale).select(count) === 'one';
  return t(one ? singular : key, {count: formatNumber(count, locale)});
}

// What an import put into the ledger, as words: "12 expenses and 2 income entries".
function importedEntries(imported, locale) {
  const expenses = imported.expenses ? countText('import.count_expenses', imported.expenses, locale) : null;
  const income = imported.income ? countText('import.count_income', imported.income, locale) : null;
  if (expenses && income) return t('import.entries_both', {expenses, income});
  return expenses || income || countText('import.count_expenses', 0, locale);
}

// Whether a new preview of the same rows says of every ticked row what the shown one said:
// the same duplicates, and the same entries the rows may already be.
function checkedAlike(fresh, shown, indexes) {
  if (!fresh || !Array.isArray(fresh.rows) || fresh.rows.length !== shown.rows.length) return false;
  const entryOf = (row) => (possibleDuplicate(row) ? possibleDuplicate(row).id : null);
  return indexes.every(
    (index) =>
      importable(fresh.rows[index]) &&
      Boolean(fresh.rows[index].duplicate) === Boolean(shown.rows[index].duplicate) &&
      entryOf(fresh.rows[index]) === entryOf(shown.rows[index]),
  );
}
import {previewTable} from './preview.js';
import {missingChoices, settingsPanel} from './settings.js';
import {formatKeys, refusalKeys} from './texts.js';

// The current accounts the user may import into, and how many lack an opening balance
// (the server refuses those, so they are not offered).
// The accounts an import may go to: those the user may book on (the server says which),
// with an opening balance. Those he only views are listed apart, to be shown but not chosen.
async function loadAccounts() {
  const bookable = new Set();
  const rows = await readAll('/api/v1/accounts/current', {sort: 'name'}, {bookable});
  const balanced = rows.filter((row) => row.amount !== null && row.amount !== undefined);
  const usable = balanced.filter((row) => bookable.has(String(row.id)));
  const viewOnly = balanced.filter((row) => !bookable.has(String(row.id)));
  return {usable, viewOnly, withoutBalance: rows.length - balanced.length};
}

// A refusal of the preview or the commit as a sentence.
export function refusalText(error) {
  if (error && error.status === 413) return t(refusalKeys.too_large);
  const key = error && refusalKeys[error.code];
  if (key && hasText(key)) return t(key, {limit: formatNumber(limits().import_rows, pageLocale())});
  return errorText(error);
}

// A field of the import's choices, `hint` under its control; the choices have no error of
// their own (a refused file or preview is said in the section's alert).
function field(label, control, hint = null) {
  control.id = control.id || uniqueId('import-field');
  return formField({label, control, hint, error: false}).wrapper;
}

export async function renderImport(container, {me}) {
  const locale = pageLocale();
  const role = roleOf(me, user);
  if (!mayImport(role)) {
    replace(container, h('p', {class: 'notice'}, t('import.read_only')));
    return;
  }
  replace(container, h('p', {class: 'loading'}, t('loading')));
  // The rules are read together with the accounts and categories, not after them.
  const rulesRead = readRules();
  // Waited for below, where a failure is shown; this only keeps it from being unhandled meanwhile.
  rulesRead.catch(() => {});
  let accounts;
  let categories;
  try {
    [accounts, categories] = await Promise.all([loadAccounts(), lookup('expense-categories', role)]);
  } catch (error) {
    replace(container, formAlert(errorText(error)));
    return;
  }

  const presets = presetStore();
  const state = {
    file: null, // {name, bytes}
    options: {}, // the reading choices in force
    chosenByUser: false, // the user changed a setting: a preset no longer replaces them
    presetApplied: false,
    result: null,
    parts: [],
    partIndex: 0,
    preview: null,
    table: null,
    sequence: 0, // the newest preview request; older answers are dropped
    // What the user chose per row (category, ticked or not), by file row index, kept while
    // the same reading of the file is checked again.
    choices: {categories: new Map(), picks: new Map()},
    fileMap: new Map(), // the file's category names → a ledger category id, or '' to keep
  };

  // --- the choices ---
  const accountSelect = h('select', {name: 'id_account', required: true}, h('option', {value: ''}, t('choose')));
  // An administrator sees everybody's accounts; when they belong to several people, each
  // names its owner, since two people's "Giro" would otherwise read the same.
  const owners = new Set(accounts.usable.map((account) => Number(account.id_user)));
  const ownerLabels = owners.size > 1 ? await lookupLabels('users', role) : new Map();
  for (const account of accounts.usable) {
    const owner = ownerLabels.get(Number(account.id_user));
    const label = `${account.name} (${account.currency || ''})${owner ? ` · ${owner}` : ''}`;
    accountSelect.appendChild(h('option', {value: String(account.id)}, label));
  }
  // An account shared only to view takes no import: it is shown, so that its absence is no
  // riddle, but cannot be chosen.
  for (const account of accounts.viewOnly) {
    const label = `${account.name} (${account.currency || ''}) (${t('shared_read_only')})`;
    accountSelect.appendChild(h('option', {value: String(account.id), disabled: true}, label));
  }
  if (accounts.usable.length === 1) accountSelect.value = String(accounts.usable[0].id);
  const categorySelect = h('select', {name: 'id_category', required: true}, h('option', {value: ''}, t('choose')));
  for (const category of categories)
    categorySelect.appendChild(h('option', {value: String(category.id)}, category.label));
  if (categories.length === 1) categorySelect.value = String(categories[0].id);
  const currencyNote = sayChanges(h('p', {class: 'field-hint'}));

  const fileInput = h('input', {
    type: 'file',
    name: 'file',
    accept: '.csv,.txt,.tsv,.ofx,.qfx,.qif,.xml,text/csv,application/xml',
  });
  const dropZone = h(
    'div',
    {class: 'import-drop'},
    h('p', {class: 'import-drop-text'}, t('import.drop_here')),
    field(t('import.file'), fileInput),
    h('p', {class: 'field-hint'}, t('import.file_hint', {limit: formatNumber(limits().import_rows, locale)})),
  );

  const hints = [];
  if (accounts.usable.length === 0) {
    hints.push(
      h(
        'p',
        {class: 'notice'},
        t('import.no_accounts'),
        ' ',
        h('a', {href: '/accounts/current'}, t('import.to_accounts')),
      ),
    );
  } else if (accounts.withoutBalance > 0) {
    hints.push(
      h(
        'p',
        {class: 'field-hint'},
        t('import.accounts_hidden', {count: formatNumber(accounts.withoutBalance, locale)}),
        ' ',
        h('a', {href: '/accounts/current'}, t('import.to_accounts')),
      ),
    );
  }
  if (categories.length === 0) {
    // Income needs none, so the page still imports it.
    hints.push(
      h(
        'p',
        {class: 'notice'},
        t('import.no_categories'),
        ' ',
        h('a', {href: '/expense-categories#new'}, t('new.categories')),
      ),
    );
  }

  const choose = h(
    'section',
    {class: 'panel import-choose', 'aria-label': t('import.choose')},
    h('p', {class: 'lead'}, t('import.intro')),
    hints,
    h(
      'div',
      {class: 'field-grid'},
      field(t('import.account'), accountSelect, currencyNote),
      field(t('import.category'), categorySelect, h('p', {class: 'field-hint'}, t('import.category_hint'))),
    ),
    dropZone,
  );
  const fileSection = h('section', {class: 'panel import-file', hidden: true, 'aria-label': t('import.file')});
  const previewSection = h('section', {
    class: 'panel import-preview',
    hidden: true,
    'aria-labelledby': 'import-preview-heading',
  });
  const resultSection = h('section', {class: 'panel import-result', hidden: true, 'aria-label': t('import.result')});
  // A changed rule applies to the rows on show at once: they are checked again, keeping what
  // the user chose per row.
  const rules = rulesPanel({
    categories,
    onChanged: () => {
      if (state.preview && resultSection.hidden) previewPart();
    },
  });
  try {
    await rules.load(rulesRead);
  } catch (error) {
    replace(container, formAlert(errorText(error)));
    return;
  }
  replace(container, choose, fileSection, previewSection, resultSection, categories.length ? rules.element : null);

  const account = () => accounts.usable.find((row) => String(row.id) === accountSelect.value) || null;

  function showCurrency() {
    const chosen = account();
    currencyNote.textContent = chosen ? t('import.currency_follows', {currency: chosen.currency || ''}) : '';
  }
  showCurrency();

  // --- reading the file ---
  function read(options) {
    return readBankFile(state.file.bytes, state.file.name, options);
  }

  // Reads the file with the user's choices, or, until the user changed one, with what was
  // remembered for the account.
  function readFile() {
    if (!state.chosenByUser) {
      state.options = {};
      state.presetApplied = false;
      const preset = account() ? presets.load(account().id) : null;
      if (preset) {
        // The separator, encoding and header come first: the columns they give are where
        // the remembered mapping is looked up.
        const first = read(optionsFromPreset(preset, []));
        if (first.format === 'csv') {
          state.options = optionsFromPreset(preset, first.columns);
          state.presetApplied = true;
        }
      }
    }
    state.result = read(state.options);
  }

  function settingChanged(change) {
    const reshapes = 'delimiter' in change || 'header' in change || 'encoding' in change;
    state.chosenByUser = true;
    state.options = {...state.options, ...change};
    // Another separator, header or encoding gives other columns: the mapping is guessed
    // anew. Any other change keeps the columns as they are now.
    if (reshapes) delete state.options.mapping;
    else if (!state.options.mapping && state.result && state.result.format === 'csv')
      state.options.mapping = state.result.mapping;
    refresh();
  }

  function forgetPreset() {
    if (account()) presets.forget(account().id);
    state.chosenByUser = false;
    refresh();
  }

  function renderFile(error) {
    fileSection.hidden = false;
    if (error) {
      replace(fileSection, h('h2', {}, t('import.file')), formAlert(error));
      return;
    }
    const {result} = state;
    const incoming = result.rows.filter((row) => row.incoming).length;
    const outgoing = result.rows.length - incoming;
    const facts = h(
      'p',
      {class: 'import-summary'},
      t('import.summary', {
        file: state.file.name,
        format: t(formatKeys[result.format]),
        rows: formatNumber(result.rows.length, locale),
        expenses: formatNumber(outgoing, locale),
        incoming: formatNumber(incoming, locale),
      }),
    );
    const notes = result.notes.map((note) => h('p', {class: 'field-hint'}, noteText(note)));
    const parts = [];
    if (state.parts.length > 1) {
      parts.push(
        h(
          'p',
          {class: 'import-limit', role: 'note'},
          t('import.limit_note', {
            limit: formatNumber(limits().import_rows, locale),
            rows: formatNumber(result.rows.length, locale),
            parts: formatNumber(state.parts.length, locale),
          }),
        ),
      );
    }
    const preset = state.presetApplied
      ? h(
          'p',
          {class: 'field-hint'},
          t('import.preset_applied'),
          ' ',
          h(
            'button',
            {type: 'button', class: 'button button-small button-quiet', onClick: forgetPreset},
            t('import.preset_forget'),
          ),
        )
      : null;
    const missing = missingChoices(result);
    replace(
      fileSection,
      h('h2', {}, t('import.file')),
      facts,
      parts,
      notes,
      preset,
      settingsPanel(result, state.options, {
        locale,
        onChange: settingChanged,
        open: state.chosenByUser,
        reread: (change) => read({...state.options, ...change}),
      }),
      missing.length
        ? formAlert(
            missing.map((text) => h('p', {}, text)),
            'div',
          )
        : null,
    );
  }

  // Reads the file again and checks the first part with the ledger.
  function refresh() {
    if (!state.file) return;
    state.preview = null;
    resultSection.hidden = true;
    try {
      readFile();
    } catch (error) {
      state.result = null;
      state.parts = [];
      previewSection.hidden = true;
      renderFile(error instanceof ReaderError ? t(error.key, error.values || undefined) : t('import.unreadable'));
      return;
    }
    state.parts = splitIntoParts(state.result.rows);
    state.partIndex = 0;
    // Another reading may give other rows: nothing chosen per row carries over.
    state.choices = {categories: new Map(), picks: new Map()};
    for (const {name} of fileCategories(state.result.rows))
      if (!state.fileMap.has(name)) state.fileMap.set(name, sameNamedCategory(name, categories, locale));
    renderFile(null);
    previewPart();
  }

  // --- the preview ---
  function previewMessage(...content) {
    previewSection.hidden = false;
    replace(previewSection, h('h2', {id: 'import-preview-heading'}, t('import.preview')), ...content);
  }

  function partHeading(part) {
    if (state.parts.length < 2) return null;
    return h(
      'p',
      {class: 'import-part'},
      t('import.part', {
        part: formatNumber(state.partIndex + 1, locale),
        parts: formatNumber(state.parts.length, locale),
        first: formatNumber(part.start + 1, locale),
        last: formatNumber(part.end, locale),
        total: formatNumber(state.result.rows.length, locale),
      }),
    );
  }

  // The preview request of `dataset` for a part; income takes no category, and so no rules.
  function previewBody(dataset, part, chosen) {
    const body = {dataset, id_account: Number(chosen.id), id_currency: Number(chosen.id_currency)};
    if (dataset === 'expenses') {
      body.id_category = Number(categorySelect.value);
      body.rules = true;
    }
    body.possible_duplicates = true;
    body.rows = part[dataset].map((index) => importRow(state.result.rows[index]));
    return body;
  }

  async function previewPart() {
    const sequence = ++state.sequence;
    const {result} = state;
    if (!result) return;
    if (missingChoices(result).length) {
      previewSection.hidden = true;
      return;
    }
    const part = state.parts[state.partIndex];
    if (!part || part.expenses.length + part.income.length === 0) {
      previewMessage(h('p', {class: 'notice'}, t('import.no_rows')));
      return;
    }
    const chosen = account();
    if (!chosen || (part.expenses.length > 0 && categorySelect.value === '')) {
      previewMessage(h('p', {class: 'notice'}, t('import.choose_first')));
      return;
    }
    previewMessage(h('p', {class: 'loading'}, t('import.checking')));
    previewSection.setAttribute('aria-busy', 'true');
    const preview = {expenses: null, income: null};
    try {
      // Income first: the server keeps the newest preview, and the expenses commit first.
      for (const dataset of ['income', 'expenses']) {
        if (part[dataset].length === 0) continue;
        preview[dataset] = await api('/api/v1/import/preview', {
          method: 'POST',
          body: previewBody(dataset, part, chosen),
        });
        if (sequence !== state.sequence) return;
      }
    } catch (error) {
      if (sequence !== state.sequence) return;
      previewSection.removeAttribute('aria-busy');
      previewMessage(formAlert(refusalText(error)));
      return;
    }
    if (sequence !== state.sequence) return;
    previewSection.removeAttribute('aria-busy');
    state.preview = preview;
    renderPreview(part, chosen);
  }

  function renderPreview(part, chosen) {
    const importButton = h('button', {type: 'button', class: 'button button-primary import-commit'});
    const problem = formError({tag: 'div'});
    const table = previewTable({
      part,
      fileRows: state.result.rows,
      preview: state.preview,
      account: chosen,
      locale,
      onSelection(count) {
        importButton.textContent = t('import.import_button', {count: formatNumber(count, locale)});
        importButton.disabled = count === 0;
      },
      categories,
      mapping: categorySelect.value,
      fileMap: state.fileMap,
      choices: state.choices,
      saveRule: async (payee, idCategory, fileIndex) => {
        // The row now takes its category from the new rule, which the new check shows.
        state.choices.categories.delete(fileIndex);
        await rules.saveRule(payee, idCategory);
      },
    });
    state.table = table;
    importButton.addEventListener('click', () => commit(part, chosen, importButton, problem));
    const names = fileCategories(part.expenses.map((index) => state.result.rows[index]));
    const mapNames = names.length
      ? fileCategoriesPanel({names, categories, fileMap: state.fileMap, locale, onChange: () => table.showCategories()})
      : null;
    previewMessage(partHeading(part), mapNames, problem, table.element, h('div', {class: 'actions'}, importButton));
  }

  // Commits the ticked expenses with the kept preview, then checks the ticked income again
  // and commits it with that new preview. A refusal before anything was imported is shown
  // at the table; one of the income after the expenses went in, with the result.
  async function commit(part, chosen, button, problem) {
    const rows = state.table.selected();
    if (rows.expenses.length + rows.income.length === 0) return;
    button.disabled = true;
    showFormError(problem);
    previewSection.setAttribute('aria-busy', 'true');
    const imported = {expenses: 0, income: 0};
    let incomeError = null;
    try {
      if (rows.expenses.length) {
        const answer = await api('/api/v1/import/commit', {
          method: 'POST',
          body: {
            confirm: true,
            token: state.preview.expenses.token,
            rows: rows.expenses,
            categories: rows.expenses.map((index) => Number(state.table.categoryOf(index))),
          },
        });
        imported.expenses = answer.imported;
      }
    } catch (error) {
      refused(error, button, problem);
      return;
    }
    if (rows.income.length) {
      try {
        const fresh = await api('/api/v1/import/preview', {
          method: 'POST',
          body: previewBody('income', part, chosen),
        });
        if (!checkedAlike(fresh, state.preview.income, rows.income)) {
          throw new ApiError(409, 'preview_needed');
        }
        const answer = await api('/api/v1/import/commit', {
          method: 'POST',
          body: {confirm: true, token: fresh.token, rows: rows.income},
        });
        imported.income = answer.imported;
      } catch (error) {
        if (!imported.expenses) {
          refused(error, button, problem);
          return;
        }
        incomeError = error;
      }
    }
    previewSection.removeAttribute('aria-busy');
    if (state.result.format === 'csv') presets.save(chosen.id, presetFromResult(state.result));
    state.preview = null;
    await showResult(chosen, imported, incomeError);
  }

  // A commit refused before anything was imported: the reason at the table, with a new
  // check where one helps.
  function refused(error, button, problem) {
    previewSection.removeAttribute('aria-busy');
    button.disabled = false;
    showFormError(problem, h('p', {}, refusalText(error)), checkAgain(error));
    problem.setAttribute('tabindex', '-1');
    problem.focus();
  }

  function checkAgain(error) {
    if (error.code !== 'preview_needed' && error.code !== 'invalid_expense') return null;
    return h(
      'button',
      {
        type: 'button',
        class: 'button button-small',
        onClick: () => {
          resultSection.hidden = true;
          previewPart();
        },
      },
      t('import.preview_again'),
    );
  }

  async function showResult(chosen, imported, incomeError) {
    let balance = null;
    try {
      const fresh = await api(`/api/v1/accounts/current/${encodeURIComponent(chosen.id)}`);
      balance =
        fresh && fresh.amount !== null && fresh.amount !== undefined
          ? formatMoney(fresh.amount, chosen.currency, locale)
          : null;
      chosen.amount = fresh.amount;
    } catch {
      // The import is done and the result says so; only the account's new balance goes
      // unsaid, and the account's page shows it.
      balance = null;
    }
    const next = state.partIndex + 1 < state.parts.length ? state.parts[state.partIndex + 1] : null;
    const continueButton = next
      ? h(
          'button',
          {type: 'button', class: 'button button-primary'},
          t('import.next_part', {
            part: formatNumber(state.partIndex + 2, locale),
            parts: formatNumber(state.parts.length, locale),
          }),
        )
      : null;
    if (continueButton) {
      continueButton.addEventListener('click', () => {
        state.partIndex += 1;
        resultSection.hidden = true;
        previewPart();
      });
    }
    const another = h('button', {type: 'button', class: 'button'}, t('import.another'));
    another.addEventListener('click', () => {
      state.file = null;
      state.result = null;
      state.parts = [];
      fileInput.value = '';
      fileSection.hidden = true;
      previewSection.hidden = true;
      resultSection.hidden = true;
      fileInput.focus();
    });
    previewSection.hidden = true;
    resultSection.hidden = false;
    const heading = h('h2', {tabindex: '-1'}, t('import.result'));
    const importedText = t('import.imported', {entries: importedEntries(imported, locale), account: chosen.name});
    // The focus goes to the heading; what was imported is said beside it.
    announce(importedText);
    replace(
      resultSection,
      heading,
      h('p', {class: 'message message-success'}, importedText),
      incomeError
        ? formAlert(
            [h('p', {}, t('import.income_refused', {reason: refusalText(incomeError)})), checkAgain(incomeError)],
            'div',
          )
        : null,
      balance ? h('p', {class: 'import-balance'}, t('import.balance_now', {account: chosen.name, balance})) : null,
      imported.expenses
        ? h(
            'p',
            {},
            h(
              'a',
              {href: `/expenses?id_account=${encodeURIComponent(chosen.id)}`},
              t('import.show_expenses', {account: chosen.name}),
            ),
          )
        : null,
      imported.income
        ? h(
            'p',
            {},
            h(
              'a',
              {href: `/income?id_account=${encodeURIComponent(chosen.id)}`},
              t('import.show_income', {account: chosen.name}),
            ),
          )
        : null,
      next
        ? h(
            'p',
            {class: 'import-limit'},
            t('import.more_parts', {
              left: formatNumber(state.parts.length - state.partIndex - 1, locale),
              limit: formatNumber(limits().import_rows, locale),
            }),
          )
        : null,
      h('div', {class: 'actions'}, continueButton, another),
    );
    heading.focus();
  }

  // --- events ---
  async function takeFile(file) {
    if (!file) return;
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch {
      // The browser could not read the file (gone, or not allowed): said below.
      state.file = null;
      renderFile(t('import.unreadable'));
      return;
    }
    state.file = {name: file.name, bytes};
    state.chosenByUser = false;
    state.fileMap = new Map();
    refresh();
  }

  fileInput.addEventListener('change', () => takeFile(fileInput.files[0]));
  accountSelect.addEventListener('change', () => {
    showCurrency();
    if (state.file) refresh();
  });
  categorySelect.addEventListener('change', () => {
    if (state.result && !resultSection.hidden) return;
    if (state.result) previewPart();
  });
  dropZone.addEventListener('dragover', (event) => {
    event.preventDefault();
    dropZone.classList.add('import-drop-over');
  });
  dropZone.addEventListener('dragleave', () => dropZone.classList.remove('import-drop-over'));
  dropZone.addEventListener('drop', (event) => {
    event.preventDefault();
    dropZone.classList.remove('import-drop-over');
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (file) takeFile(file);
  });
}
