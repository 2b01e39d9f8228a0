// CAMT.053 bank-to-customer statements (ISO 20022 XML), one or several in a file. Every
// entry (Ntry) becomes a row: Amt with its Ccy, CdtDbtInd for the direction (DBIT is money
// going out), the booking day (BookgDt, else the value day ValDt), the counterparty as the
// name (the creditor of a debit, the debtor of a credit), the remittance information as
// the description, and the bank's reference (AcctSvcrRef, else the EndToEndId the payer
// gave, else the entry reference) as the source id. An entry with several transactions
// (a batch booking) stays one row, as it is one booking on the account. Entries not yet
// booked (status PDNG or INFO) carry a reason and are not imported: the bank may still
// change or drop them.
import {parseDate} from './dates.js';
import {child, findAll, parseMarkup, textAt} from './markup.js';
import {ReaderError, cleanText, makeRow, readerKeys} from './rows.js';
import {parseAmount} from './numbers.js';

// The day of an ISODate ("2024-01-31") or ISODateTime ("2024-01-31T10:00:00+01:00"),
// counted as the bank wrote it.
function camtDate(node) {
  const text = textAt(node, 'Dt') || textAt(node, 'DtTm');
  const match = /^(\d{4}-\d{2}-\d{2})/.exec(text || '');
  return {text, seconds: match ? parseDate(match[1], 'ymd') : null};
}

function partyName(details, role) {
  const parties = child(details, 'RltdPties');
  // The 2019 messages wrap the party in Pty; the older ones do not.
  return (
    textAt(parties, role, 'Nm') ||
    textAt(parties, role, 'Pty', 'Nm') ||
    textAt(parties, `Ultmt${role}`, 'Nm') ||
    textAt(parties, `Ultmt${role}`, 'Pty', 'Nm')
  );
}

function remittance(details) {
  const information = child(details, 'RmtInf');
  if (!information) return null;
  const lines = information.children.filter((item) => item.name === 'Ustrd').map((item) => item.text);
  if (lines.length) return cleanText(lines.join(' '));
  const reference = findAll(information, 'Ref')[0];
  return reference ? cleanText(reference.text) : null;
}

function sourceId(entry, details) {
  const endToEnd = textAt(details, 'Refs', 'EndToEndId');
  return (
    textAt(entry, 'AcctSvcrRef') ||
    textAt(details, 'Refs', 'AcctSvcrRef') ||
    (endToEnd && endToEnd !== 'NOTPROVIDED' ? endToEnd : null) ||
    textAt(entry, 'NtryRef')
  );
}

function readEntry(entry) {
  const details = findAll(entry, 'TxDtls')[0] || null;
  const amountNode = child(entry, 'Amt');
  const amountText = amountNode ? amountNode.text : '';
  const amount = /^\d+(\.\d+)?$/.test(amountText)
    ? parseAmount(amountText, 'point')
    : {error: {key: readerKeys.amount, values: {value: amountText}}};
  const indicator = textAt(entry, 'CdtDbtInd');
  const booked = child(entry, 'BookgDt') ? camtDate(child(entry, 'BookgDt')) : camtDate(child(entry, 'ValDt'));
  // Before 2019 the status is a code; since then it is a choice holding one.
  const status = textAt(entry, 'Sts') || textAt(entry, 'Sts', 'Cd');
  const debit = indicator === 'DBIT';
  const counterparty = details ? partyName(details, debit ? 'Cdtr' : 'Dbtr') : null;
  const information = details ? remittance(details) : null;
  const extra = cleanText(textAt(entry, 'AddtlNtryInf') || (details && textAt(details, 'AddtlTxInf')));
  const descriptions = [information, extra].filter((text, index, all) => text && all.indexOf(text) === index);
  let failure = amount.error || null;
  if (indicator !== 'DBIT' && indicator !== 'CRDT')
    failure = {key: readerKeys.direction, values: {value: indicator || ''}};
  else if (booked.seconds === null) failure = {key: readerKeys.date, values: {value: booked.text || ''}};
  else if (status && status !== 'BOOK') failure = {key: readerKeys.pending, values: {value: status}};
  let cents = amount.error ? null : amount.cents;
  if (cents !== null && debit) cents = -cents;
  return makeRow({
    date: booked.seconds,
    cents: failure && failure.key === readerKeys.direction ? null : cents,
    name: counterparty || descriptions.shift() || null,
    description: descriptions.length ? descriptions.join(' ') : null,
    sourceId: details ? sourceId(entry, details) : textAt(entry, 'AcctSvcrRef') || textAt(entry, 'NtryRef'),
    currency: amountNode ? amountNode.attributes.Ccy : null,
    failure,
  });
}

// {format: 'camt053', statements, rows, notes}: the entries of every statement in file
// order; `statements` is how many the file holds. Throws ReaderError for XML that is no
// bank-to-customer statement, naming the other CAMT messages (account reports and
// notifications) that are not read: they repeat or anticipate the statement's bookings.
export function readCamt(text) {
  const tree = parseMarkup(text);
  const document = child(tree, 'Document');
  const message = child(document, 'BkToCstmrStmt');
  if (!message) {
    if (child(document, 'BkToCstmrAcctRpt') || child(document, 'BkToCstmrDbtCdtNtfctn'))
      throw new ReaderError(readerKeys.camtKind);
    throw new ReaderError(readerKeys.noStatement);
  }
  const statements = message.children.filter((item) => item.name === 'Stmt');
  const rows = [];
  for (const statement of statements) {
    for (const entry of statement.children.filter((item) => item.name === 'Ntry')) rows.push(readEntry(entry));
  }
  return {format: 'camt053', statements: statements.length, rows, notes: []};
}
