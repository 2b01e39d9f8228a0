// Which category each expense row of a preview is imported with, and where that choice came
// from. From the most particular to the most general: the user's own choice for the row, the
// ledger category the user mapped the file's own category name to, the household's rule the
// server found for the payee, and the category chosen for the whole import. These rules need
// no page and are tested on their own.

// Where a row's category came from.
export const sources = {chosen: 'chosen', file: 'file', rule: 'rule', mapping: 'mapping'};

// The category of an expense row: {id, source, rule, fileCategory}. `chosen` is the user's
// choice for the row (an id, or null), `fileMap` a Map from the file's category names to a
// ledger category id ('' or a missing entry keeps what the rules say), `previewRow` the
// server's preview row (with "id_category" and "rule" when the rules were asked for) and
// `mapping` the id chosen for the whole import.
export function rowCategory({chosen = null, fileRow, fileMap, previewRow, mapping}) {
  if (chosen) return {id: String(chosen), source: sources.chosen, rule: null, fileCategory: null};
  const name = fileRow && fileRow.category;
  const mapped = name && fileMap ? fileMap.get(name) : '';
  if (mapped) return {id: String(mapped), source: sources.file, rule: null, fileCategory: name};
  if (previewRow && previewRow.rule && previewRow.id_category !== undefined && previewRow.id_category !== null)
    return {id: String(previewRow.id_category), source: sources.rule, rule: previewRow.rule, fileCategory: null};
  return {id: String(mapping), source: sources.mapping, rule: null, fileCategory: null};
}

// The category names the file gives its money going out, each once, in the order of their
// first row, with how many rows name it: [{name, count}]. Income has no category.
export function fileCategories(rows) {
  const counts = new Map();
  for (const row of rows) {
    if (row.incoming || !row.category) continue;
    counts.set(row.category, (counts.get(row.category) || 0) + 1);
  }
  return [...counts].map(([name, count]) => ({name, count}));
}

// The ledger category a file's category name stands for when it is the same name, whatever
// its case ("LEBENSMITTEL" for "Lebensmittel"): its id as text, or '' to keep the default.
// Only a suggestion the user sees and can change; nothing is remembered.
export function sameNamedCategory(name, categories, locale) {
  const same = categories.find(
    (category) => String(category.label).trim().localeCompare(name.trim(), locale, {sensitivity: 'accent'}) === 0,
  );
  return same ? String(same.id) : '';
}
