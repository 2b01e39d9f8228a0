// The expense import page: choose the account, the category and the bank file; the file is
// read here in the browser (readers/), its reading shown and changeable (settings.js); the
// rows going out are checked by the server's preview and shown with a checkbox each
// (preview.js); the ticked ones are imported with the preview's token. A file with more
// rows than one preview takes is imported in parts (parts.js), one after the other.
import {api} from '../core/api.js';
import {h, replace, uniqueId} from '../core/dom.js';
import {formatMoney, formatNumber} from '../core/format.js';
import {errorText, hasText, t} from '../core/i18n.js';
import {importRowLimit} from '../core/limits.js';
import {pageLocale} from '../core/page.js';
import {lookup, lookupLabels} from '../records/lookups.js';
import {ReaderError, importRow, readBankFile} from './readers/index.js';
import {optionsFromPreset, presetFromResult, presetStore} from './readers/presets.js';
import {splitIntoParts} from './parts.js';

// A reader's note, in its singular form where the language has one for that count.
function noteText(note) {
  const count = note.values && note.values.count;
  const singular = `${note.key}_one`;
  if (typeof count === 'number' && hasText(singular) && new Intl.PluralRules(pageLocale()).select(count) === 'one') {
    return t(singular, note.values);
  }
  return t(note.key, note.values || undefined);
}
import {previewTable} from './preview.js';
import {missingChoices, settingsPanel} from './settings.js';
import {formatKeys, refusalKeys} from './texts.js';

const maxPages = 20;

// The current accounts the user may import into, and how many lack an opening balance
// (the server refuses those, so they are not offered).
async function loadAccounts() {
  const rows = [];
  for (let page = 1; page <= maxPages; page += 1) {
    const answer = await api(`/api/v1/accounts/current?page_size=100&page=${page}&sort=name`);
    rows.push(...answer.items);
    if (page * answer.page_size >= answer.total) break;
  }
  const usable = rows.filter((row) => row.amount !== null && row.amount !== undefined);
  return {usable, withoutBalance: rows.length - usable.length};
}

// A refusal of the preview or the commit as a sentence.
export function refusalText(error) {
  if (error && error.status === 413) return t(refusalKeys.too_large);
  const key = error && refusalKeys[error.code];
  if (key && hasText(key)) return t(key, {limit: formatNumber(importRowLimit, pageLocale())});
  return errorText(error);
}

function field(label, control, extra = null) {
  const id = control.id || uniqueId('import-field');
  control.id = id;
  return h('div', {class: 'field'}, h('label', {for: id}, label), control, extra);
}

export async function renderImport(container, {me}) {
  const locale = pageLocale();
  const role = me ? Number(me.id_role) : 2;
  if (role === 3) {
    replace(container, h('p', {class: 'notice'}, t('import.read_only')));
    return;
  }
  replace(container, h('p', {class: 'loading'}, t('loading')));
  let accounts;
  let categories;
  try {
    [accounts, categories] = await Promise.all([loadAccounts(), lookup('expense-categories', role)]);
  } catch (error) {
    replace(container, h('p', {class: 'form-error', role: 'alert'}, errorText(error)));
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
  if (accounts.usable.length === 1) accountSelect.value = String(accounts.usable[0].id);
  const categorySelect = h('select', {name: 'id_category', required: true}, h('option', {value: ''}, t('choose')));
  for (const category of categories) categorySelect.appendChild(h('option', {value: String(category.id)}, category.label));
  if (categories.length === 1) categorySelect.value = String(categories[0].id);
  const currencyNote = h('p', {class: 'field-hint', 'aria-live': 'polite'});

  const fileInput = h('input', {type: 'file', name: 'file', accept: '.csv,.txt,.tsv,.ofx,.qfx,.qif,.xml,text/csv,application/xml'});
  const dropZone = h('div', {class: 'import-drop'},
      h('p', {class: 'import-drop-text'}, t('import.drop_here')),
      field(t('import.file'), fileInput),
      h('p', {class: 'field-hint'}, t('import.file_hint', {limit: formatNumber(importRowLimit, locale)})));

  const hints = [];
  if (accounts.usable.length === 0) {
    hints.push(h('p', {class: 'notice'}, t('import.no_accounts'), ' ',
        h('a', {href: '/accounts/current'}, t('import.to_accounts'))));
  } else if (accounts.withoutBalance > 0) {
    hints.push(h('p', {class: 'field-hint'}, t('import.accounts_hidden', {count: formatNumber(accounts.withoutBalance, locale)}), ' ',
        h('a', {href: '/accounts/current'}, t('import.to_accounts'))));
  }
  if (categories.length === 0) {
    hints.push(h('p', {class: 'notice'}, t('import.no_categories'), ' ',
        h('a', {href: '/expense-categories#new'}, t('new.categories'))));
  }

  const choose = h('section', {class: 'panel import-choose', 'aria-label': t('import.choose')},
      h('p', {class: 'lead'}, t('import.intro')),
      hints,
      h('div', {class: 'field-grid'},
          field(t('import.account'), accountSelect, currencyNote),
          field(t('import.category'), categorySelect)),
      dropZone);
  const fileSection = h('section', {class: 'panel import-file', hidden: true, 'aria-label': t('import.file')});
  const previewSection = h('section', {class: 'panel import-preview', hidden: true, 'aria-labelledby': 'import-preview-heading'});
  const resultSection = h('section', {class: 'panel import-result', hidden: true, 'aria-label': t('import.result')});
  replace(container, choose, fileSection, previewSection, resultSection);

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
    else if (!state.options.mapping && state.result && state.result.format === 'csv') state.options.mapping = state.result.mapping;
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
      replace(fileSection, h('h2', {}, t('import.file')),
          h('p', {class: 'form-error', role: 'alert'}, error));
      return;
    }
    const {result} = state;
    const outgoing = result.rows.filter((row) => !row.incoming).length;
    const incoming = result.rows.length - outgoing;
    const facts = h('p', {class: 'import-summary'}, t('import.summary', {
      file: state.file.name, format: t(formatKeys[result.format]), rows: formatNumber(result.rows.length, locale),
      expenses: formatNumber(outgoing, locale), incoming: formatNumber(incoming, locale),
    }));
    const notes = result.notes.map((note) => h('p', {class: 'field-hint'}, noteText(note)));
    const parts = [];
    if (outgoing > importRowLimit || state.parts.length > 1) {
      parts.push(h('p', {class: 'import-limit', role: 'note'}, t('import.limit_note', {
        limit: formatNumber(importRowLimit, locale), expenses: formatNumber(outgoing, locale),
        parts: formatNumber(state.parts.length, locale),
      })));
    }
    const preset = state.presetApplied
      ? h('p', {class: 'field-hint'}, t('import.preset_applied'), ' ',
          h('button', {type: 'button', class: 'button button-small button-quiet', onClick: forgetPreset}, t('import.preset_forget')))
      : null;
    const missing = missingChoices(result);
    replace(fileSection, h('h2', {}, t('import.file')), facts, parts, notes, preset,
        settingsPanel(result, state.options, {
          locale, onChange: settingChanged, open: state.chosenByUser, reread: (change) => read({...state.options, ...change}),
        }),
        missing.length ? h('div', {class: 'form-error', role: 'alert'}, missing.map((text) => h('p', {}, text))) : null);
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
    return h('p', {class: 'import-part'}, t('import.part', {
      part: formatNumber(state.partIndex + 1, locale), parts: formatNumber(state.parts.length, locale),
      first: formatNumber(part.start + 1, locale), last: formatNumber(part.end, locale),
      total: formatNumber(state.result.rows.length, locale),
    }));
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
    if (!part || part.sent.length === 0) {
      previewMessage(h('p', {class: 'notice'}, t('import.no_expenses')));
      return;
    }
    const chosen = account();
    if (!chosen || categorySelect.value === '') {
      previewMessage(h('p', {class: 'notice'}, t('import.choose_first')));
      return;
    }
    previewMessage(h('p', {class: 'loading'}, t('import.checking')));
    previewSection.setAttribute('aria-busy', 'true');
    let preview;
    try {
      preview = await api('/api/v1/import/preview', {method: 'POST', body: {
        dataset: 'expenses', id_account: Number(chosen.id), id_category: Number(categorySelect.value),
        id_currency: Number(chosen.id_currency), rows: part.sent.map((index) => importRow(result.rows[index])),
      }});
    } catch (error) {
      if (sequence !== state.sequence) return;
      previewSection.removeAttribute('aria-busy');
      previewMessage(h('p', {class: 'form-error', role: 'alert'}, refusalText(error)));
      return;
    }
    if (sequence !== state.sequence) return;
    previewSection.removeAttribute('aria-busy');
    state.preview = preview;
    renderPreview(part, chosen);
  }

  function renderPreview(part, chosen) {
    const importButton = h('button', {type: 'button', class: 'button button-primary import-commit'});
    const problem = h('div', {class: 'form-error', role: 'alert', hidden: true});
    const table = previewTable({
      part, fileRows: state.result.rows, preview: state.preview, account: chosen, locale,
      onSelection(selected) {
        importButton.textContent = t('import.import_button', {count: formatNumber(selected.size, locale)});
        importButton.disabled = selected.size === 0;
      },
    });
    state.table = table;
    importButton.addEventListener('click', () => commit(chosen, importButton, problem));
    previewMessage(partHeading(part), problem, table.element, h('div', {class: 'actions'}, importButton));
  }

  async function commit(chosen, button, problem) {
    const rows = state.table.selected();
    if (rows.length === 0) return;
    button.disabled = true;
    problem.hidden = true;
    previewSection.setAttribute('aria-busy', 'true');
    let answer;
    try {
      answer = await api('/api/v1/import/commit', {method: 'POST', body: {confirm: true, token: state.preview.token, rows}});
    } catch (error) {
      previewSection.removeAttribute('aria-busy');
      button.disabled = false;
      const again = h('button', {type: 'button', class: 'button button-small', onClick: () => previewPart()}, t('import.preview_again'));
      replace(problem, h('p', {}, refusalText(error)), error.code === 'preview_needed' || error.code === 'invalid_expense' ? again : null);
      problem.hidden = false;
      problem.setAttribute('tabindex', '-1');
      problem.focus();
      return;
    }
    previewSection.removeAttribute('aria-busy');
    if (state.result.format === 'csv') presets.save(chosen.id, presetFromResult(state.result));
    state.preview = null;
    await showResult(chosen, answer);
  }

  async function showResult(chosen, answer) {
    let balance = null;
    try {
      const fresh = await api(`/api/v1/accounts/current/${encodeURIComponent(chosen.id)}`);
      balance = fresh && fresh.amount !== null && fresh.amount !== undefined ? formatMoney(fresh.amount, chosen.currency, locale) : null;
      chosen.amount = fresh.amount;
    } catch {
      balance = null;
    }
    const next = state.partIndex + 1 < state.parts.length ? state.parts[state.partIndex + 1] : null;
    const continueButton = next
      ? h('button', {type: 'button', class: 'button button-primary'}, t('import.next_part', {
        part: formatNumber(state.partIndex + 2, locale), parts: formatNumber(state.parts.length, locale),
      }))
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
    replace(resultSection, heading,
        h('p', {class: 'message message-success', role: 'status'}, t('import.imported', {
          imported: formatNumber(answer.imported, locale), rows: formatNumber(answer.imported + answer.skipped, locale),
          account: chosen.name,
        })),
        balance ? h('p', {class: 'import-balance'}, t('import.balance_now', {account: chosen.name, balance})) : null,
        h('p', {}, h('a', {href: `/expenses?id_account=${encodeURIComponent(chosen.id)}`}, t('import.show_expenses', {account: chosen.name}))),
        next ? h('p', {class: 'import-limit'}, t('import.more_parts', {
          left: formatNumber(state.parts.length - state.partIndex - 1, locale), limit: formatNumber(importRowLimit, locale),
        })) : null,
        h('div', {class: 'actions'}, continueButton, another));
    heading.focus();
  }

  // --- events ---
  async function takeFile(file) {
    if (!file) return;
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch {
      state.file = null;
      renderFile(t('import.unreadable'));
      return;
    }
    state.file = {name: file.name, bytes};
    state.chosenByUser = false;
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
