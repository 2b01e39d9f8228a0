// How a currency is named and ordered wherever one is chosen or shown: its ISO code, then
// its name in the interface's language ("EUR · Euro", "USD · US-Dollar"), ordered by code.
// A currency without a code, or one Intl does not name, keeps the name stored with it.

const displayNames = new Map();

function namesFor(locale) {
  if (!displayNames.has(locale)) {
    let names = null;
    try {
      names = new Intl.DisplayNames([locale], {type: 'currency'});
    } catch {
      // A browser without the names of currencies: the stored names are shown.
      names = null;
    }
    displayNames.set(locale, names);
  }
  return displayNames.get(locale);
}

export function currencyName(iso, storedName, locale) {
  const code = String(iso || '').toUpperCase();
  const names = namesFor(locale);
  if (names && /^[A-Z]{3}$/.test(code)) {
    try {
      const name = names.of(code);
      if (name && name !== code) return name;
    } catch {
      // An unnamed code keeps its stored name.
    }
  }
  return storedName || code;
}

export function currencyLabel(iso, storedName, locale) {
  const name = currencyName(iso, storedName, locale);
  return iso ? `${String(iso).toUpperCase()} · ${name}` : name;
}

// Orders {iso, label} entries by code, currencies without a code last by label.
export function compareCurrencies(a, b, locale) {
  const collator = new Intl.Collator(locale, {sensitivity: 'base'});
  if (!a.iso !== !b.iso) return a.iso ? -1 : 1;
  return collator.compare(a.iso || '', b.iso || '') || collator.compare(a.label, b.label);
}

// Relabels and reorders the options of a server-rendered currency select whose options read
// "ISO · stored name"; an option without a value (the "none" choice) stays first.
export function relabelCurrencySelect(select, locale) {
  const selected = select.value;
  const blank = [...select.options].filter((option) => option.value === '');
  const entries = [...select.options]
    .filter((option) => option.value !== '')
    .map((option) => {
      const [code, ...rest] = option.textContent.split(' · ');
      const iso = rest.length ? code : '';
      const stored = rest.length ? rest.join(' · ') : code;
      option.textContent = currencyLabel(iso, stored, locale);
      return {option, iso, label: option.textContent};
    });
  entries.sort((a, b) => compareCurrencies(a, b, locale));
  select.replaceChildren(...blank, ...entries.map((entry) => entry.option));
  select.value = selected;
}
