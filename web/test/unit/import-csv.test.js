// Bank CSV files: delimiter, table, header, mapping and the column formats, and the
// presets that remember the user's choices per account.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {useCatalogue} from '../../src/core/catalogue.js';
import {readCsv} from '../../src/import/readers/csv.js';
import {readBankFile} from '../../src/import/readers/index.js';
import {optionsFromPreset, presetFromResult, presetStore} from '../../src/import/readers/presets.js';
import {brief, sampleBytes} from '../support/import-samples.js';

// The money bound the server's catalogue gives the pages.
useCatalogue({limits: {largest_amount: 1e12}});

describe('bank CSV files', () => {
  test('the sample files read to the rows the bank meant', () => {
    const samples = {
      'de-bank-cp1252.csv': [
        ['2024-01-02', 3000, false, 'Hausverwaltung Müller GmbH', null],
        ['2024-01-03', 68.1, false, 'Bäckerei Schön', null],
        ['2024-01-15', 84.3, false, 'Stadtwerke Köln', null],
        ['2024-01-25', 2500, true, 'Arbeitgeber AG', null],
        ['2024-01-28', 1234.56, false, 'Spar- und Reisebüro', null],
        ['2024-01-31', 4.95, false, 'Kontoführung', null],
      ],
      'us-checking.csv': [
        ['2024-01-02', 4.75, false, 'COFFEE HOUSE #12, SEATTLE WA', null],
        ['2024-01-13', 1850, false, 'RENT JANUARY, UNIT 4B', null],
        ['2024-01-15', 2412.33, true, 'PAYROLL DEPOSIT ACME INC', null],
        ['2024-01-28', 123.4, false, 'GROCERY OUTLET', null],
      ],
      'uk-paid-out-in.tsv': [
        ['2024-01-03', 112, false, 'COUNCIL TAX', null],
        ['2024-01-13', 7.99, false, 'CORNER SHOP LTD', null],
        ['2024-01-20', 2100, true, 'SALARY', null],
        ['2024-01-22', 950, false, 'LANDLORD J SMITH', null],
      ],
      'euro-sign-point.csv': [
        ['2024-03-01', 110.7, false, 'Online Shop', null],
        ['2024-03-02', 2, false, 'Parking', null],
        ['2024-03-04', 25.5, true, 'Refund Online Shop', null],
      ],
      'euro-sign-comma.csv': [
        ['2024-03-01', 1000, false, 'Möbelhaus', null],
        ['2024-03-02', 61.07, false, 'Tankstelle', null],
        ['2024-03-05', 1234.56, false, 'Autohaus', null],
        ['2024-03-07', 89.9, true, 'Rückerstattung', null],
      ],
    };
    for (const [name, rows] of Object.entries(samples)) {
      const result = readBankFile(sampleBytes(name), name);
      assert.equal(result.format, 'csv', name);
      assert.deepEqual(result.rows.map(brief), rows, name);
    }
  });

  test("a column of the file's own categories is found by its header", () => {
    const cases = [
      ['Buchungstag;Empfänger;Kategorie;Betrag\n02.01.2024;REWE;Lebensmittel;-5,00\n03.01.2024;Kiosk;;-1,00\n', 2],
      ['Date,Payee,Category,Amount\n2024-01-02,Grocer,Groceries,-5.00\n2024-01-03,Kiosk,,-1.00\n', 2],
      ['Date,Payee,Amount\n2024-01-02,Grocer,-5.00\n2024-01-03,Kiosk,-1.00\n', null],
    ];
    for (const [text, column] of cases) {
      const result = readCsv(text);
      assert.equal(result.mapping.category, column, text);
      assert.equal(result.mapping.name, 1, text);
      const named =
        column === null ? [null, null] : [text.includes('Lebensmittel') ? 'Lebensmittel' : 'Groceries', null];
      assert.deepEqual(
        result.rows.map((row) => row.category),
        named,
        text,
      );
    }
  });

  test('what was found is reported for the page to show and change', () => {
    const cases = [
      [
        'de-bank-cp1252.csv',
        ';',
        'windows-1252',
        5,
        'comma',
        'dmy',
        {date: 0, amount: 6, name: 2, description: 4, currency: 7},
      ],
      ['us-checking.csv', ',', 'utf-8', 1, 'point', 'mdy', {date: 0, amount: 2, description: 1, source_id: 3}],
      ['uk-paid-out-in.tsv', '\t', 'utf-8', 1, 'point', 'dmy', {date: 0, debit: 3, credit: 4, description: 2}],
    ];
    for (const [name, delimiter, encoding, header, numberFormat, dateFormat, mapped] of cases) {
      const result = readBankFile(sampleBytes(name), name);
      const mapping = Object.fromEntries(Object.entries(result.mapping).filter(([, index]) => index !== null));
      assert.deepEqual(
        [result.delimiter, result.encoding, result.header, result.numberFormat.value, result.dateFormat.value, mapping],
        [delimiter, encoding, header, numberFormat, dateFormat, mapped],
        name,
      );
    }
  });

  test('the German file keeps its text, currency and the line each row came from', () => {
    const result = readBankFile(sampleBytes('de-bank-cp1252.csv'), 'umsatz.csv');
    assert.equal(result.columns[2].label, 'Auftraggeber / Begünstigter');
    assert.deepEqual(
      [result.rows[4].description, result.rows[4].currency, result.rows[4].line],
      ['Anzahlung Urlaub € 1.234,56', 'EUR', 10],
    );
    assert.deepEqual(result.notes, [{key: 'import_reader.lines_skipped', values: {count: 1}}]);
  });

  test('an ambiguous file asks, and reads as the user then says', () => {
    const bytes = sampleBytes('ambiguous.csv');
    const first = readBankFile(bytes, 'a.csv');
    assert.deepEqual(
      [first.numberFormat.value, first.numberFormat.ambiguous, first.dateFormat.value, first.dateFormat.ambiguous],
      [null, true, null, true],
    );
    assert.deepEqual(
      first.rows.map((row) => [row.error, row.amount, row.date]),
      [
        ['import_reader.date_format', null, null],
        ['import_reader.date_format', null, null],
      ],
    );
    const dateChosen = readBankFile(bytes, 'a.csv', {dateFormat: 'dmy'});
    assert.deepEqual(
      dateChosen.rows.map((row) => [row.error, row.errorValues]),
      [
        ['import_reader.amount_format', {value: '-1.500'}],
        ['import_reader.amount_format', {value: '-2.250'}],
      ],
    );
    const cases = [
      [
        {dateFormat: 'dmy', numberFormat: 'comma'},
        [
          ['2024-04-03', 1500],
          ['2024-06-05', 2250],
        ],
      ],
      [
        {dateFormat: 'mdy', numberFormat: 'point'},
        [
          ['2024-03-04', 1.5],
          ['2024-05-06', 2.25],
        ],
      ],
    ];
    for (const [options, expected] of cases) {
      const result = readBankFile(bytes, 'a.csv', options);
      assert.deepEqual(
        result.rows.map((row) => brief(row).slice(0, 2)),
        expected,
        JSON.stringify(options),
      );
      assert.ok(result.rows.every((row) => row.error === null));
    }
  });

  test('tables without a header, with sign columns and with broken values', () => {
    const cases = [
      [
        'no header, semicolons and decimal commas',
        '31.01.2024;POS;Bäcker Schmidt;Brötchen und Kuchen;-12,50\n01.02.2024;POS;Metzgerei;Aufschnitt;-8,20\n',
        {},
        [
          ['2024-01-31', 12.5, false, 'Bäcker Schmidt', null],
          ['2024-02-01', 8.2, false, 'Metzgerei', null],
        ],
      ],
      [
        'unsigned amounts with a debit/credit column',
        'Buchungstag;Empfänger;Betrag;Soll/Haben\n01.02.2024;Laden;12,00;S\n02.02.2024;Chef;100,00;H\n03.02.2024;Wer;1,00;X\n',
        {},
        [
          ['2024-02-01', 12, false, 'Laden', null],
          ['2024-02-02', 100, true, 'Chef', null],
          ['2024-02-03', null, false, 'Wer', 'import_reader.direction'],
        ],
      ],
      [
        'card statement with charges positive',
        'Date,Merchant,Amount\n2024-02-01,Cafe,4.50\n2024-02-02,Payment,-100.00\n',
        {invert: true},
        [
          ['2024-02-01', 4.5, false, 'Cafe', null],
          ['2024-02-02', 100, true, 'Payment', null],
        ],
      ],
      [
        'debit and credit both filled',
        'Date,Payee,Debit,Credit\n2024-02-01,Shop,5.00,1.00\n2024-02-02,Shop,,\n',
        {},
        [
          ['2024-02-01', null, false, 'Shop', 'import_reader.amount_both'],
          ['2024-02-02', null, false, 'Shop', 'import_reader.amount'],
        ],
      ],
      [
        'unreadable, zero and nameless rows',
        'Date,Payee,Amount\n2024-02-30,Shop,-5.00\n2024-02-01,Shop,zero\n2024-02-02,Shop,0.00\n2024-02-03,,-1.00\n',
        {},
        [
          [null, 5, false, 'Shop', 'import_reader.date'],
          ['2024-02-01', null, false, 'Shop', 'import_reader.amount'],
          ['2024-02-02', 0, false, 'Shop', 'import_reader.amount_zero'],
          ['2024-02-03', 1, false, null, 'import_reader.name'],
        ],
      ],
      [
        'a mapping the user chose',
        'a;b;c;d\n2024-02-01;-5,00;Memo;Payee\n',
        {mapping: {date: 0, amount: 1, name: 3, description: 2}},
        [['2024-02-01', 5, false, 'Payee', null]],
      ],
      [
        'the header the user denies is a row',
        'Date,Payee,Amount\n2024-02-01,Shop,-5.00\n',
        {header: false, mapping: {date: 0, name: 1, amount: 2}},
        [
          [null, null, false, 'Payee', 'import_reader.date'],
          ['2024-02-01', 5, false, 'Shop', null],
        ],
      ],
    ];
    for (const [title, text, options, expected] of cases) {
      assert.deepEqual(readCsv(text, options).rows.map(brief), expected, title);
    }
  });

  test('a column that cannot tell is decided by its neighbours of the same kind', () => {
    const cases = [
      [
        'the balance has cents',
        'Date;Payee;Amount;Balance\n2024-04-03;A;-3.000;1.234,56\n2024-04-05;B;-1.500;-265,44\n',
        [
          ['2024-04-03', 3000, false, 'A', null],
          ['2024-04-05', 1500, false, 'B', null],
        ],
      ],
      [
        'the value day tells the order',
        'Date,Value date,Payee,Amount\n03/04/2024,13/04/2024,A,-3.00\n',
        [['2024-04-03', 3, false, 'A', null]],
      ],
      [
        'neither tells',
        'Date,Payee,Amount,Balance\n03/04/2024,A,-3.000,1.500\n',
        [[null, null, false, 'A', 'import_reader.date_format']],
      ],
    ];
    for (const [title, text, expected] of cases) assert.deepEqual(readCsv(text).rows.map(brief), expected, title);
  });

  test('header words map the columns, never to a balance, a payer or a foreign amount', () => {
    const cases = [
      [
        'Datum;Saldo;Umsatz;Text\n01.02.2024;1.000,00;-5,00;Kiosk\n',
        {date: 'Datum', amount: 'Umsatz', description: 'Text'},
      ],
      [
        'Buchungsdatum;Wertstellung;Status;Zahlungspflichtige*r;Zahlungsempfänger*in;Verwendungszweck;Betrag (€)\n05.01.24;05.01.24;Gebucht;Max Muster;Bäckerei;Brot;-3,5\n',
        {date: 'Buchungsdatum', name: 'Zahlungsempfänger*in', description: 'Verwendungszweck', amount: 'Betrag (€)'},
      ],
      [
        'Date,Payee,Payment reference,Amount (EUR),Amount (Foreign Currency),Type Foreign Currency,Exchange Rate\n2024-01-05,Shop NYC,,-45.12,-49.00,USD,1.086\n',
        {date: 'Date', name: 'Payee', description: 'Payment reference', amount: 'Amount (EUR)'},
      ],
      [
        'Type,Started Date,Completed Date,Description,Amount,Fee,Currency,Balance\nCARD_PAYMENT,2024-01-05 10:00:00,2024-01-06 09:00:00,Bakery,-3.50,0.00,EUR,100.00\n',
        {date: 'Started Date', description: 'Description', amount: 'Amount', currency: 'Currency'},
      ],
      [
        'Details,Posting Date,Description,Amount,Type,Balance,Check or Slip #\nDEBIT,01/15/2024,STORE 123,-45.12,DEBIT_CARD,1000.00,\n',
        {date: 'Posting Date', description: 'Description', amount: 'Amount'},
      ],
    ];
    for (const [text, expected] of cases) {
      const result = readCsv(text);
      const mapped = Object.fromEntries(
        Object.entries(result.mapping)
          .filter(([, index]) => index !== null)
          .map(([field, index]) => [field, result.columns[index].label]),
      );
      assert.deepEqual(mapped, expected, text.split('\n')[0]);
    }
  });

  test('the payee is found by the words banks use for it, and a row with a payee or a memo is kept', () => {
    // Each file: its header, the mapping the words give, and [name, description, error] per row.
    const cases = [
      [
        'Date,Transaction ID,Description,Memo,Amount,Balance\n01/15/2024,T1,COFFEE HOUSE,Card 1234,-4.75,995.25\n01/16/2024,T2,GROCERY OUTLET,,-20.00,975.25\n',
        {date: 'Date', source_id: 'Transaction ID', name: 'Description', description: 'Memo', amount: 'Amount'},
        [
          ['COFFEE HOUSE', 'Card 1234', null],
          ['GROCERY OUTLET', null, null],
        ],
      ],
      [
        'Buchungstag;Valuta;Auftraggeber/Empfänger;Buchungstext;Verwendungszweck;Betrag;Währung\n15.01.2024;15.01.2024;Bäckerei;Lastschrift;;-3,50;EUR\n16.01.2024;16.01.2024;;Kontoführung;Entgelt Januar;-4,95;EUR\n',
        {
          date: 'Buchungstag',
          name: 'Auftraggeber/Empfänger',
          description: 'Verwendungszweck',
          amount: 'Betrag',
          currency: 'Währung',
        },
        [
          ['Bäckerei', null, null],
          ['Entgelt Januar', null, null],
        ],
      ],
      [
        'Date opération;Libellé;Référence;Montant\n15/01/2024;CB BOULANGERIE;;-3,50\n16/01/2024;PRLV EDF;FACTURE 42;-60,00\n',
        {date: 'Date opération', name: 'Libellé', description: 'Référence', amount: 'Montant'},
        [
          ['CB BOULANGERIE', null, null],
          ['PRLV EDF', 'FACTURE 42', null],
        ],
      ],
      [
        'Date;Bénéficiaire;Libellé;Montant\n15/01/2024;Boulangerie Dupont;;-3,50\n16/01/2024;;Frais de tenue de compte;-2,00\n',
        {date: 'Date', name: 'Bénéficiaire', description: 'Libellé', amount: 'Montant'},
        [
          ['Boulangerie Dupont', null, null],
          ['Frais de tenue de compte', null, null],
        ],
      ],
      [
        'Fecha;Concepto;Beneficiario;Importe;Saldo\n15/01/2024;Compra tarjeta;Panadería Sol;-3,50;100,00\n16/01/2024;Comisión mantenimiento;;-2,00;98,00\n',
        {date: 'Fecha', name: 'Beneficiario', description: 'Concepto', amount: 'Importe'},
        [
          ['Panadería Sol', 'Compra tarjeta', null],
          ['Comisión mantenimiento', null, null],
        ],
      ],
      [
        'Fecha;Concepto;Importe;Observaciones\n15/01/2024;Panadería Sol;-3,50;\n16/01/2024;Recibo luz;-60,00;Factura 7\n',
        {date: 'Fecha', name: 'Concepto', description: 'Observaciones', amount: 'Importe'},
        [
          ['Panadería Sol', null, null],
          ['Recibo luz', 'Factura 7', null],
        ],
      ],
    ];
    for (const [text, expected, rows] of cases) {
      const result = readCsv(text);
      const mapped = Object.fromEntries(
        Object.entries(result.mapping)
          .filter(([, index]) => index !== null)
          .map(([field, index]) => [field, result.columns[index].label]),
      );
      assert.deepEqual(mapped, expected, text.split('\n')[0]);
      assert.deepEqual(
        result.rows.map((row) => [row.name, row.description, row.error]),
        rows,
        text.split('\n')[0],
      );
    }
  });

  test('encodings are told from the bytes or chosen', () => {
    const text = 'Datum;Empfänger;Betrag\n01.02.2024;Café Zoë;-5,00 €\n';
    const utf16 = new Uint8Array([
      0xff,
      0xfe,
      ...new Uint8Array(new Uint16Array([...text].map((char) => char.charCodeAt(0))).buffer),
    ]);
    const cp1252 = new Uint8Array([...text].map((char) => (char === '€' ? 0x80 : char.charCodeAt(0))));
    const cases = [
      ['UTF-8', new TextEncoder().encode(text), {}, 'utf-8', 'Café Zoë', 'EUR'],
      [
        'UTF-8 with a mark',
        new Uint8Array([0xef, 0xbb, 0xbf, ...new TextEncoder().encode(text)]),
        {},
        'utf-8',
        'Café Zoë',
        'EUR',
      ],
      ['UTF-16 with a mark', utf16, {}, 'utf-16le', 'Café Zoë', 'EUR'],
      ['Windows-1252', cp1252, {}, 'windows-1252', 'Café Zoë', 'EUR'],
      [
        'UTF-8 read as the user chose',
        new TextEncoder().encode(text),
        {encoding: 'windows-1252'},
        'windows-1252',
        'CafÃ© ZoÃ«',
        null,
      ],
    ];
    for (const [title, bytes, options, encoding, name, currency] of cases) {
      const result = readBankFile(bytes, 'x.csv', options);
      assert.deepEqual(
        [result.encoding, result.rows[0].name, result.rows[0].currency],
        [encoding, name, currency],
        title,
      );
    }
  });

  test('text without a table is refused', () => {
    for (const text of ['', 'just one line of prose\nand another\n', '\n\n\n']) {
      assert.throws(() => readCsv(text), {name: 'ReaderError', key: 'import_reader.no_table'}, JSON.stringify(text));
    }
  });
});

describe('CSV presets', () => {
  function memoryStorage() {
    const items = new Map();
    return {
      getItem: (key) => (items.has(key) ? items.get(key) : null),
      setItem: (key, value) => items.set(key, String(value)),
      removeItem: (key) => items.delete(key),
      items,
    };
  }

  test('choices made for an account come back for its next file, by header text', () => {
    const storage = memoryStorage();
    const store = presetStore(storage);
    const first = readCsv('Date,Payee,Memo,Amount\n03/04/2024,Shop,Things,-1.500\n', {
      dateFormat: 'dmy',
      numberFormat: 'comma',
      mapping: {date: 0, name: 2, description: 1, amount: 3},
    });
    assert.equal(store.save(7, presetFromResult({...first, encoding: 'utf-8'})), true);
    assert.equal(store.load(8), null);
    // The bank moved its columns around.
    const next = 'Amount,Date,Memo,Payee\n-2.250,05/06/2024,Stuff,Store\n';
    const options = optionsFromPreset(store.load(7), readCsv(next).columns);
    assert.deepEqual(options, {
      delimiter: ',',
      encoding: 'utf-8',
      header: true,
      numberFormat: 'comma',
      dateFormat: 'dmy',
      mapping: {date: 1, amount: 0, name: 2, description: 3},
    });
    assert.deepEqual(readCsv(next, options).rows.map(brief), [['2024-06-05', 2250, false, 'Stuff', null]]);
    store.forget(7);
    assert.equal(store.load(7), null);
  });

  test('a preset that no longer fits, is broken, or cannot be stored changes nothing', () => {
    const columns = [
      {index: 0, label: 'Date'},
      {index: 1, label: 'Amount'},
    ];
    assert.equal(
      optionsFromPreset({columns: {date: {index: 0, label: 'Date'}, name: {index: 5, label: 'Payee'}}}, columns)
        .mapping,
      undefined,
    );
    assert.deepEqual(
      optionsFromPreset({delimiter: '|', numberFormat: 'dot', columns: {date: {index: 9, label: null}}}, columns),
      {},
    );
    const storage = memoryStorage();
    storage.setItem('zentally.import.preset.3', '{not json');
    assert.equal(presetStore(storage).load(3), null);
    const failing = {
      getItem() {
        throw new Error('denied');
      },
      setItem() {
        throw new Error('quota');
      },
      removeItem() {
        throw new Error('denied');
      },
    };
    assert.equal(presetStore(failing).load(3), null);
    assert.equal(presetStore(failing).save(3, {}), false);
    assert.doesNotThrow(() => presetStore(failing).forget(3));
    assert.equal(presetStore(null).save(3, {}), false);
  });
});
