// Names of the ledger's reference data as the interface's language says them. Countries and
// currencies are named by Intl from their ISO codes, roles by the locale's own texts; a row
// whose code Intl does not know, or a role this ledger does not have, keeps the name stored
// with it. The stored names stay what the forms edit and what the server sorts by.
import {currencyName} from './currency.js';
import {hasText, t} from './i18n.js';
import {roleKey} from './roles.js';

const regionNames = new Map();

function regionsFor(locale) {
  if (!regionNames.has(locale)) {
    let names = null;
    try {
      names = new Intl.DisplayNames([locale], {type: 'region'});
    } catch {
      // A browser without the names of regions: the stored names are shown.
      names = null;
    }
    regionNames.set(locale, names);
  }
  return regionNames.get(locale);
}

// "Deutschland" for ('DE', 'Germany', 'de-DE'); the stored name, else the code, otherwise.
export function countryName(iso, storedName, locale) {
  const code = String(iso || '').toUpperCase();
  const names = regionsFor(locale);
  if (names && /^[A-Z]{2}$/.test(code)) {
    try {
      const name = names.of(code);
      if (name && name !== code) return name;
    } catch {
      // An unknown code keeps its stored name.
    }
  }
  return storedName || code;
}

// The label a country is chosen by, shaped like the server's lookup label ("Germany (DE)").
export function countryLabel(iso, storedName, locale) {
  const name = countryName(iso, storedName, locale);
  return iso && name !== iso ? `${name} (${String(iso).toUpperCase()})` : name;
}

// Locale keys of a role's name and description, for the roles the ledger has.
export function roleTextKeys() {
  return ['administrator', 'user', 'read_only'].flatMap((key) => [`role_name.${key}`, `role_description.${key}`]);
}

function roleText(kind, id, stored) {
  const key = roleKey(Number(id));
  return key && hasText(`${kind}.${key}`) ? t(`${kind}.${key}`) : stored;
}

export function roleName(id, storedName) {
  return roleText('role_name', id, storedName);
}

export function roleDescription(id, storedDescription) {
  return roleText('role_description', id, storedDescription);
}

// A row of a reference list with the names it shows in place of the stored ones: a country
// or currency named from its code, a role in the locale's words. Rows of other types come
// back as they are.
export function shownRow(path, row, locale) {
  if (!row) return row;
  if (path === 'countries') return {...row, name: countryName(row.iso, row.name, locale)};
  if (path === 'currencies') return {...row, name: currencyName(row.iso, row.name, locale)};
  if (path === 'roles') {
    return {...row, name: roleName(row.id, row.name), description: roleDescription(row.id, row.description)};
  }
  return row;
}
