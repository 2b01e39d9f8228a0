// Which column of a bank CSV holds what: guessed from the header's words (German, English
// and a few other languages banks write) and, where the header says nothing, from the
// values. The user can change every choice; the guess only has to be right for the files
// people usually have.
import {dateFormats, parseDate} from './dates.js';
import {splitAmount} from './numbers.js';

// The fields a column can be mapped to. `direction` is a column saying whether an
// unsigned amount goes out or comes in ("S"/"H", "DR"/"CR"); `debit` and `credit` are
// the separate columns some banks use instead of a signed amount.
export const mappingFields = [
  'date',
  'amount',
  'debit',
  'credit',
  'direction',
  'name',
  'description',
  'source_id',
  'currency',
  'category',
];

// Header words, normalised (lower case, no accents or punctuation), best first.
const keywords = {
  direction: ['sollhaben', 'debitcredit', 'creditdebit', 'drcr', 'crdr', 'cdtdbtind', 'creditdebitindicator'],
  date: [
    'buchungstag',
    'buchungsdatum',
    'bookingdate',
    'postingdate',
    'posteddate',
    'transactiondate',
    'date',
    'datum',
    'valutadatum',
    'valuta',
    'wertstellung',
    'valuedate',
    'dateoperation',
    'fecha',
  ],
  debit: [
    'debit',
    'debitamount',
    'soll',
    'sollbetrag',
    'withdrawal',
    'withdrawals',
    'withdrawalamount',
    'moneyout',
    'paidout',
    'ausgang',
    'ausgaben',
    'belastung',
  ],
  credit: [
    'credit',
    'creditamount',
    'haben',
    'habenbetrag',
    'deposit',
    'deposits',
    'depositamount',
    'moneyin',
    'paidin',
    'eingang',
    'einnahmen',
    'gutschrift',
  ],
  amount: ['betrag', 'amount', 'umsatz', 'transactionamount', 'montant', 'bedrag', 'importe'],
  currency: ['wahrung', 'waehrung', 'currency', 'ccy', 'devise', 'moneda'],
  // Exports of other finance programs and some banks' own categorisation.
  category: ['kategorie', 'category', 'categorie', 'categoria', 'rubrik', 'hauptkategorie', 'unterkategorie'],
  source_id: [
    'transactionid',
    'transaktionsid',
    'fitid',
    'bankreferenz',
    'referenznummer',
    'referencenumber',
    'transactionreference',
    'refno',
    'id',
  ],
  // The payer alone ("Zahlungspflichtige*r", "Auftraggeber") is the account holder on an
  // expense, so it comes last and only where no payee column exists.
  name: [
    'payee',
    'name',
    'begunstigterzahlungspflichtiger',
    'zahlungspflichtigerbegunstigter',
    'zahlungsempfanger',
    'empfanger',
    'auftraggeberempfanger',
    'empfangerauftraggeber',
    'auftraggeberbegunstigter',
    'begunstigter',
    'namezahlungsbeteiligter',
    'zahlungsbeteiligter',
    'gegenpartei',
    'counterparty',
    'counterpartyname',
    'payeename',
    'merchant',
    'beneficiary',
    'beneficiaire',
    'nomdubeneficiaire',
    'tiers',
    'contrepartie',
    'beneficiario',
    'destinatario',
    'nombrebeneficiario',
    'auftraggeber',
  ],
  description: [
    'verwendungszweck',
    'memo',
    'description',
    'details',
    'transactiondetails',
    'purpose',
    'narrative',
    'reference',
    'beschreibung',
    'notes',
    'note',
    'buchungstext',
    'vorgang',
    'text',
    'informationscomplementaires',
    'observaciones',
    'referencia',
    'libelle',
    'concepto',
    'descripcion',
    'detalle',
  ],
};

// Where a bank has no payee column, the column that titles each booking ("Description" in
// the US, "Libellé" in France, "Concepto" in Spain) holds the payee: it is the name when a
// memo column stands beside it, which then is the description.
const titleWords = [
  'description',
  'transactiondescription',
  'libelle',
  'libelleoperation',
  'libellesimplifie',
  'concepto',
  'descripcion',
];
const memoWords = [
  'memo',
  'verwendungszweck',
  'purpose',
  'reference',
  'narrative',
  'notes',
  'note',
  'informationscomplementaires',
  'communication',
  'observaciones',
  'referencia',
  'detalle',
  'masdatos',
];

// Running balances look like amounts; they are never the amount. Nor are the amount and
// currency of a card payment abroad before conversion, which some banks add beside the
// booked ones.
const balanceWords = ['saldo', 'balance', 'kontostand'];
const foreignWords = ['foreign', 'original', 'fremd', 'ursprung', 'exchange', 'kurs'];

// The columns whose header names a running balance.
export function balanceColumns(labels) {
  return labels.flatMap((label, index) =>
    balanceWords.some((word) => normalise(label).includes(word)) ? [index] : [],
  );
}

export function normalise(label) {
  return String(label ?? '')
    .toLowerCase()
    .replace(/ß/g, 'ss')
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^a-z0-9]/g, '');
}

// Rank of a header for a field: lower is better, null for no match. Exact words rank
// above words contained in a longer header ("Betrag (EUR)").
function rank(words, label) {
  const exact = words.indexOf(label);
  if (exact >= 0) return exact;
  const contained = words.findIndex((word) => word.length >= 4 && label.includes(word));
  return contained >= 0 ? 1000 + contained : null;
}

function byHeader(labels) {
  const normalised = labels.map(normalise);
  const taken = new Set();
  const mapping = Object.fromEntries(mappingFields.map((field) => [field, null]));
  const pick = (field, words = keywords[field]) => {
    let best = null;
    normalised.forEach((label, index) => {
      if (taken.has(index) || label === '') return;
      if (['amount', 'debit', 'credit'].includes(field) && balanceWords.some((word) => label.includes(word))) return;
      if (
        ['amount', 'debit', 'credit', 'currency'].includes(field) &&
        foreignWords.some((word) => label.includes(word))
      )
        return;
      const score = rank(words, label);
      if (score !== null && (best === null || score < best.score)) best = {index, score};
    });
    if (best) {
      mapping[field] = best.index;
      taken.add(best.index);
    }
  };
  for (const field of ['direction', 'date', 'debit', 'credit']) pick(field);
  if (mapping.debit === null || mapping.credit === null) {
    for (const field of ['debit', 'credit']) {
      if (mapping[field] !== null) taken.delete(mapping[field]);
      mapping[field] = null;
    }
    pick('amount');
  }
  for (const field of ['currency', 'source_id', 'category', 'name']) pick(field);
  if (
    mapping.name === null &&
    normalised.some((label, index) => !taken.has(index) && rank(memoWords, label) !== null)
  ) {
    pick('name', titleWords);
  }
  pick('description');
  return {mapping, taken};
}

function isDate(text) {
  return dateFormats.some((format) => parseDate(text, format) !== null);
}

// What the values of each column look like, over the first rows.
function profile(rows, count) {
  const sample = rows.slice(0, 200);
  return Array.from({length: count}, (unused, index) => {
    const values = sample.map((row) => (row[index] ?? '').trim()).filter((text) => text !== '');
    const share = (test) => (values.length ? values.filter(test).length / values.length : 0);
    return {
      filled: sample.length ? values.length / sample.length : 0,
      dates: share(isDate),
      amounts: share((text) => splitAmount(text) !== null && !isDate(text)),
      signed: values.some((text) => /^[-(−]|-$/.test(text.trim())),
      length: values.reduce((sum, text) => sum + text.length, 0) / (values.length || 1),
      distinct: new Set(values).size,
    };
  });
}

// A mapping {field: column index or null} for a table: the header's words first, the
// values for the date, the amount and the texts the header did not name.
export function guessMapping(labels, rows, count) {
  const {mapping, taken} = labels
    ? byHeader(labels)
    : {mapping: Object.fromEntries(mappingFields.map((field) => [field, null])), taken: new Set()};
  const columns = profile(rows, count);
  const free = (test) =>
    columns.map((column, index) => ({column, index})).filter(({column, index}) => !taken.has(index) && test(column));
  const take = (field, found) => {
    if (!found) return;
    mapping[field] = found.index;
    taken.add(found.index);
  };
  if (mapping.date === null) take('date', free((column) => column.dates >= 0.8)[0]);
  if (mapping.amount === null && (mapping.debit === null || mapping.credit === null)) {
    const amounts = free((column) => column.amounts >= 0.8);
    take('amount', amounts.find(({column}) => column.signed) || amounts[0]);
  }
  // Texts are guessed only where the header named neither: a header that names the
  // description alone means the bank writes the payee into it.
  if (mapping.name === null && mapping.description === null) {
    const texts = free((column) => column.filled >= 0.5 && column.dates < 0.5 && column.amounts < 0.5);
    // The payee varies most from row to row (a booking type such as "POS" repeats) and is
    // shorter than the remittance text, which is the longest of the rest.
    texts.sort((a, b) => b.column.distinct - a.column.distinct || a.column.length - b.column.length);
    take('name', texts[0]);
    const rest = texts.slice(1).sort((a, b) => b.column.length - a.column.length);
    take('description', rest[0]);
  }
  return mapping;
}

// A mapping the user or a preset gave, kept to columns that exist.
export function checkedMapping(given, count) {
  const mapping = Object.fromEntries(mappingFields.map((field) => [field, null]));
  for (const field of mappingFields) {
    const index = given ? given[field] : null;
    if (Number.isInteger(index) && index >= 0 && index < count) mapping[field] = index;
  }
  return mapping;
}
