// Which category each expense row of an import gets, and where it came from; the file's own
// category names; the rows the page leaves unticked because the ledger may hold them.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {fileCategories, rowCategory, sameNamedCategory, sources} from '../../src/import/categories.js';
import {defaultSelection, possibleDuplicate} from '../../src/import/parts.js';

describe('the category of a row', () => {
  test('the row’s own choice, then the file’s category mapped, then the rule, then the import’s', () => {
    const rule = {id: 4, payee: 'REWE'};
    const ruled = {id_category: 7, rule};
    const unruled = {id_category: 3, rule: null};
    const fileMap = new Map([
      ['Lebensmittel', '8'],
      ['Sonstiges', ''],
    ]);
    const cases = [
      ['chosen beats everything', '9', 'Lebensmittel', ruled, ['9', sources.chosen]],
      ['the file’s category beats the rule', null, 'Lebensmittel', ruled, ['8', sources.file]],
      ['a file category kept falls to the rule', null, 'Sonstiges', ruled, ['7', sources.rule]],
      ['a file category never mapped falls to the rule', null, 'Unbekannt', ruled, ['7', sources.rule]],
      ['the rule without a file category', null, null, ruled, ['7', sources.rule]],
      ['no rule: the import’s category', null, null, unruled, ['3', sources.mapping]],
      ['a preview without rules', null, null, {}, ['3', sources.mapping]],
    ];
    for (const [what, chosen, category, previewRow, [id, source]] of cases) {
      const found = rowCategory({chosen, fileRow: {category}, fileMap, previewRow, mapping: 3});
      assert.deepEqual([found.id, found.source], [id, source], what);
      assert.equal(found.rule, source === sources.rule ? rule : null, what);
      assert.equal(found.fileCategory, source === sources.file ? category : null, what);
    }
  });

  test('the file’s category names of money going out, each once in file order', () => {
    const rows = [
      {category: 'Wohnen', incoming: false},
      {category: 'Lebensmittel', incoming: false},
      {category: null, incoming: false},
      {category: 'Gehalt', incoming: true},
      {category: 'Wohnen', incoming: false},
    ];
    assert.deepEqual(fileCategories(rows), [
      {name: 'Wohnen', count: 2},
      {name: 'Lebensmittel', count: 1},
    ]);
    assert.deepEqual(fileCategories([]), []);
  });

  test('a file category is suggested only for a ledger category of the same name', () => {
    const categories = [
      {id: 1, label: 'Lebensmittel'},
      {id: 2, label: 'Café'},
    ];
    const cases = [
      ['Lebensmittel', '1'],
      ['LEBENSMITTEL ', '1'],
      ['café', '2'],
      ['Cafe', ''],
      ['Lebensmittel:Obst', ''],
    ];
    for (const [name, id] of cases) assert.equal(sameNamedCategory(name, categories, 'de-DE'), id, name);
  });
});

describe('possible duplicates', () => {
  test('are unticked at first, like duplicates and rows that cannot be imported', () => {
    const entry = {id: 5, name: 'Miete Dezember', date: 1733011200, amount: 800};
    const rows = [
      {error: null, duplicate: false, possible_duplicate: null},
      {error: null, duplicate: false, possible_duplicate: entry},
      {error: null, duplicate: true, possible_duplicate: null},
      {error: 'invalid_expense'},
      {error: null, duplicate: false},
    ];
    assert.deepEqual([...defaultSelection(rows)], [0, 4]);
    assert.deepEqual(rows.map(possibleDuplicate), [null, entry, null, null, null]);
  });
});
