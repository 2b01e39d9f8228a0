// QIF registers of bank and credit-card accounts ("!Type:Bank", "!Type:CCard", and the
// cash register, which has the same fields). A transaction is a run of lines ending with
// "^": D the date, T (or U, its longer twin) the amount, below zero money going out, P the
// payee, M the memo, L the category ("Food:Groceries", "/Class" after it; "[Account]" names
// a transfer, not a category). Split lines (S, E, $, %) divide a transaction among categories; the
// ledger takes the transaction whole, so they are skipped and counted in a note. Sections
// of other kinds (investments, lists of categories, classes or memorised transactions) are
// skipped with a note.
//
// QIF has no fixed date or number format: the program that wrote the file used its
// country's, so both are decided over the whole file as for a CSV column.
import {dateFormats, detectDateFormat, readColumnDate} from './dates.js';
import {detectNumberFormat, numberFormats, readColumnAmount} from './numbers.js';
import {ReaderError, choice, makeRow, readerKeys} from './rows.js';

const registers = new Set(['bank', 'ccard', 'cash']);

// Transactions of the registers in `text`: [{line, fields: {D, T, U, P, M}, split}] and
// the names of the sections that were skipped.
function transactions(text) {
  const found = [];
  const skipped = [];
  let section = null;
  let current = null;
  const finish = () => {
    if (current && Object.keys(current.fields).length) found.push(current);
    current = null;
  };
  const lines = text.split(/\r\n|\r|\n/);
  lines.forEach((raw, index) => {
    const line = raw.replace(/^\uFEFF/, '');
    if (line.trim() === '') return;
    if (line.startsWith('!')) {
      finish();
      const type = /^!Type:\s*(.*)$/i.exec(line.trim());
      if (type) {
        section = type[1].trim().toLowerCase();
        if (!registers.has(section)) skipped.push(type[1].trim());
      } else if (/^!Account/i.test(line)) {
        section = 'account';
      }
      // "!Option:" and "!Clear:" switches change nothing for a register.
      return;
    }
    if (!registers.has(section)) return;
    if (line[0] === '^') {
      finish();
      return;
    }
    if (!current) current = {line: index + 1, fields: {}, split: false};
    const code = line[0];
    if ('SE$%'.includes(code)) current.split = true;
    else if ('DTUPML'.includes(code) && !(code in current.fields)) current.fields[code] = line.slice(1).trim();
  });
  finish();
  return {found, skipped};
}

// The category an "L" field names: without the class after "/"; a transfer to another
// account ("[Savings]") names none.
function categoryOf(field) {
  if (!field || field.startsWith('[')) return null;
  const slash = field.indexOf('/');
  return (slash >= 0 ? field.slice(0, slash) : field).trim() || null;
}

// {format: 'qif', rows, notes, numberFormat, dateFormat}; `options.numberFormat` and
// `options.dateFormat` replace what the file suggests once the user chose. The two
// detections are {value, ambiguous, suggestion} as for a CSV column. Throws ReaderError
// when the file has no bank or card register.
export function readQif(text, options = {}) {
  if (!/^\uFEFF?!Type:\s*(Bank|CCard|Cash)\s*$/im.test(text)) {
    throw new ReaderError(readerKeys.noStatement);
  }
  const {found, skipped} = transactions(text);
  const amountText = (item) => item.fields.T ?? item.fields.U ?? '';
  // Programs that write QIF with points in dates write day first; with slashes, month first.
  const dateHint = found.some((item) => /\d\.\d/.test(item.fields.D || '')) ? 'dmy' : 'mdy';
  const dateFormat = choice(
    options.dateFormat,
    dateFormats,
    detectDateFormat(
      found.map((item) => item.fields.D || ''),
      dateHint,
    ),
  );
  const numberHint = dateHint === 'dmy' ? 'comma' : 'point';
  const numberFormat = choice(
    options.numberFormat,
    numberFormats,
    detectNumberFormat(found.map(amountText), numberHint),
  );
  const rows = found.map((item) => {
    const dateText = item.fields.D || '';
    const date = readColumnDate(dateText, dateFormat.value);
    const amount = readColumnAmount(amountText(item), numberFormat.value);
    let failure = amount.error || null;
    if (date === undefined) failure = {key: readerKeys.dateFormat, values: {value: dateText}};
    else if (date === null) failure = {key: readerKeys.date, values: {value: dateText}};
    return makeRow({
      date: date ?? null,
      cents: amount.error ? null : amount.cents,
      name: item.fields.P,
      description: item.fields.M,
      category: categoryOf(item.fields.L),
      currency: amount.error ? null : amount.currency,
      line: item.line,
      failure,
    });
  });
  const notes = [];
  const splits = found.filter((item) => item.split).length;
  if (splits) notes.push({key: readerKeys.splitsIgnored, values: {count: splits}});
  for (const type of skipped) notes.push({key: readerKeys.sectionSkipped, values: {type}});
  return {format: 'qif', rows, notes, numberFormat, dateFormat};
}
