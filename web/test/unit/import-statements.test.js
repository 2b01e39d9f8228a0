// The statement formats: OFX and QFX, QIF and CAMT.053, and telling them from CSV.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {useCatalogue} from '../../src/core/catalogue.js';
import {readCamt} from '../../src/import/readers/camt.js';
import {detectFormat} from '../../src/import/readers/detect.js';
import {readBankFile} from '../../src/import/readers/index.js';
import {parseMarkup} from '../../src/import/readers/markup.js';
import {readOfx} from '../../src/import/readers/ofx.js';
import {readQif} from '../../src/import/readers/qif.js';
import {brief, sampleBytes} from '../support/import-samples.js';

// The money bound the server's catalogue gives the pages.
useCatalogue({limits: {largest_amount: 1e12}});

// [day, amount, incoming, name, error, description, source_id, currency]
function full(row) {
  return [...brief(row), row.description, row.source_id, row.currency];
}

describe('OFX and QFX', () => {
  test('the sample statements read to the rows the bank meant', () => {
    const samples = {
      'ofx1-bank.ofx': [
        'ofx',
        1,
        [
          [
            '2024-01-03',
            42.1,
            false,
            'Buchhandlung Seitenweise',
            null,
            'Kartenzahlung Filiale Mitte',
            '2024010300001',
            'EUR',
          ],
          ['2024-01-15', 19.99, false, 'Telefon & Internet AG', null, 'Rechnung 01/2024', '2024011500002', 'EUR'],
          ['2024-01-25', 2500, true, 'Arbeitgeber AG', null, 'Gehalt', '2024012500003', 'EUR'],
          ['2024-01-31', 5.5, false, 'Kontoführung', null, null, '2024013100004', 'EUR'],
        ],
      ],
      'ofx2-creditcard.ofx': [
        'ofx',
        2,
        [
          ['2024-02-03', 64.2, false, 'RIVERSIDE DINER', null, 'RESTAURANT', 'CC-7781', 'USD'],
          ['2024-02-10', 30, false, 'MUSEUM SHOP BERLIN', null, null, 'CC-7782', 'EUR'],
          ['2024-02-25', 500, true, 'PAYMENT THANK YOU', null, null, 'CC-7783', 'USD'],
        ],
      ],
      'checking.qfx': [
        'qfx',
        1,
        [
          ['2024-03-05', 250, false, 'CHECK 1042', null, null, '3141', 'USD'],
          ['2024-03-18', 18.37, false, 'HARDWARE CORNER', null, 'POS PURCHASE', '3142', 'USD'],
        ],
      ],
    };
    for (const [name, [format, version, rows]] of Object.entries(samples)) {
      const result = readBankFile(sampleBytes(name), name);
      assert.deepEqual([result.format, result.version, result.rows.map(full)], [format, version, rows], name);
    }
  });

  test('transactions the reader cannot understand carry the reason', () => {
    const statement = (transactions) =>
      `<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>EUR<BANKTRANLIST>${transactions}</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>`;
    const cases = [
      ['<STMTTRN><DTPOSTED>2024013<TRNAMT>-1.00<NAME>A</STMTTRN>', [null, 1, false, 'A', 'import_reader.date']],
      ['<STMTTRN><DTPOSTED>20240231<TRNAMT>-1.00<NAME>A</STMTTRN>', [null, 1, false, 'A', 'import_reader.date']],
      [
        '<STMTTRN><DTPOSTED>20240131<TRNAMT>-1,000.00<NAME>A</STMTTRN>',
        ['2024-01-31', null, false, 'A', 'import_reader.amount'],
      ],
      [
        '<STMTTRN><DTPOSTED>20240131<TRNAMT>-0.005<NAME>A</STMTTRN>',
        ['2024-01-31', null, false, 'A', 'import_reader.amount_cents'],
      ],
      ['<STMTTRN><DTPOSTED>20240131<TRNAMT>-1.00</STMTTRN>', ['2024-01-31', 1, false, null, 'import_reader.name']],
      [
        '<STMTTRN><DTPOSTED>20240131<TRNAMT>-1.00<MEMO>only a memo</STMTTRN>',
        ['2024-01-31', 1, false, 'only a memo', null],
      ],
    ];
    for (const [transaction, expected] of cases)
      assert.deepEqual(readOfx(statement(transaction)).rows.map(brief), [expected], transaction);
  });

  test('a file without a bank or card statement is refused', () => {
    const investments =
      'OFXHEADER:100\n\n<OFX><INVSTMTMSGSRSV1><INVSTMTTRNRS><INVSTMTRS><CURDEF>USD</INVSTMTRS></INVSTMTTRNRS></INVSTMTMSGSRSV1></OFX>';
    assert.throws(() => readOfx(investments), {name: 'ReaderError', key: 'import_reader.no_statement'});
  });
});

describe('QIF', () => {
  test('the sample registers read to the rows the program meant', () => {
    const samples = {
      'bank.qif': [
        [
          ['2024-01-31', 1250, false, 'City Property Management', null, 'Rent February', null, null],
          ['2024-02-03', 86.45, false, 'Green Valley Market', null, null, null, null],
          ['2024-02-15', 2000, true, 'Employer Payroll', null, null, null, null],
          ['2024-02-29', 12, false, null, 'import_reader.name', null, null, null],
        ],
        [{key: 'import_reader.splits_ignored', values: {count: 1}}],
      ],
      'ccard.qif': [
        [
          ['2024-02-05', 1299, false, 'Elektronikmarkt', null, 'Notebook', null, null],
          ['2024-02-14', 45.8, false, 'Restaurant am Markt', null, null, null, null],
          ['2024-02-20', 1344.8, true, 'Ausgleich Girokonto', null, null, null, null],
        ],
        [
          {key: 'import_reader.splits_ignored', values: {count: 1}},
          {key: 'import_reader.section_skipped', values: {type: 'Cat'}},
        ],
      ],
    };
    for (const [name, [rows, notes]] of Object.entries(samples)) {
      const result = readBankFile(sampleBytes(name), name);
      assert.deepEqual([result.format, result.rows.map(full), result.notes], ['qif', rows, notes], name);
    }
  });

  test("dates and amounts are read in the file's own formats", () => {
    const cases = [
      [
        'US dates, month first',
        "!Type:Bank\nD12/01'24\nT-5.00\nPA\n^\nD12/24'24\nT-1,000.00\nPB\n^\n",
        {},
        [
          ['2024-12-01', 5],
          ['2024-12-24', 1000],
        ],
      ],
      [
        'day first with slashes',
        '!Type:Bank\nD01/12/2024\nT-5.00\nPA\n^\nD24/12/2024\nT-6.00\nPB\n^\n',
        {},
        [
          ['2024-12-01', 5],
          ['2024-12-24', 6],
        ],
      ],
      ['undecided order', '!Type:Bank\nD01/02/2024\nT-5.00\nPA\n^\n', {}, [[null, 5]]],
      ['undecided order, chosen', '!Type:Bank\nD01/02/2024\nT-5.00\nPA\n^\n', {dateFormat: 'dmy'}, [['2024-02-01', 5]]],
      ['U when T is missing', '!Type:CCard\nD2024-02-01\nU-7.25\nPA\n^', {}, [['2024-02-01', 7.25]]],
      ['CRLF line ends and no final caret', '!Type:Bank\r\nD1/31/2024\r\nT-3.00\r\nPA\r\n', {}, [['2024-01-31', 3]]],
    ];
    for (const [title, text, options, expected] of cases) {
      assert.deepEqual(
        readQif(text, options).rows.map((row) => brief(row).slice(0, 2)),
        expected,
        title,
      );
    }
    assert.equal(readQif('!Type:Bank\nD01/02/2024\nT-5.00\nPA\n^\n').rows[0].error, 'import_reader.date_format');
  });

  test("the category of an L line is the file's own, without its class; a transfer names none", () => {
    assert.deepEqual(
      readBankFile(sampleBytes('bank.qif'), 'bank.qif').rows.map((row) => row.category),
      ['Housing:Rent', null, null, null],
    );
    const cases = [
      ['LFood:Groceries', 'Food:Groceries'],
      ['LFood/Holiday 2024', 'Food'],
      ['L Fuel ', 'Fuel'],
      ['L[Savings]', null],
      ['L[Savings]/Holiday', null],
      ['L/Holiday', null],
      ['L', null],
    ];
    for (const [line, category] of cases) {
      const text = `!Type:Bank\nD1/31/2024\nT-3.00\nPShop\n${line}\n^\n`;
      assert.equal(readQif(text).rows[0].category, category, line);
    }
  });

  test('files without a bank or card register are refused', () => {
    for (const text of ['!Type:Invst\nD1/1/24\n^\n', '!Type:Cat\nNFood\n^\n', 'D1/1/24\nT-1\n^\n']) {
      assert.throws(() => readQif(text), {name: 'ReaderError', key: 'import_reader.no_statement'}, text);
    }
  });
});

describe('CAMT.053', () => {
  test('every entry of both statements reads to a row', () => {
    const result = readBankFile(sampleBytes('camt053-two-statements.xml'), 'auszug.xml');
    assert.deepEqual([result.format, result.statements], ['camt053', 2]);
    assert.deepEqual(result.rows.map(full), [
      [
        '2024-02-01',
        89,
        false,
        'Fitnessstudio Kraftwerk',
        null,
        'Mitgliedsbeitrag Februar Vertrag 5561',
        '2024020100123',
        'EUR',
      ],
      ['2024-02-27', 3100, true, 'Arbeitgeber AG', null, 'Gehalt Februar', '2024022700456', 'EUR'],
      ['2024-02-29', 12.5, false, 'Kartenzahlung Kiosk', 'import_reader.pending', null, null, 'EUR'],
      ['2024-02-15', 1234.56, false, 'Tischlerei Holz & Co. KG', null, 'Rechnung 2024-0815', 'RG-2024-0815', 'EUR'],
    ]);
  });

  test('entries of the newer message versions and broken entries', () => {
    const camt = (entry) =>
      `<?xml version="1.0"?><camt:Document xmlns:camt="urn:iso:std:iso:20022:tech:xsd:camt.053.001.08"><camt:BkToCstmrStmt><camt:Stmt>${entry}</camt:Stmt></camt:BkToCstmrStmt></camt:Document>`;
    const cases = [
      [
        'status as a code, party inside Pty, structured reference',
        '<camt:Ntry><camt:Amt Ccy="CHF">7.30</camt:Amt><camt:CdtDbtInd>DBIT</camt:CdtDbtInd><camt:Sts><camt:Cd>BOOK</camt:Cd></camt:Sts><camt:BookgDt><camt:DtTm>2024-05-02T23:59:00+02:00</camt:DtTm></camt:BookgDt><camt:NtryDtls><camt:TxDtls><camt:Refs><camt:EndToEndId>NOTPROVIDED</camt:EndToEndId><camt:AcctSvcrRef>REF-9</camt:AcctSvcrRef></camt:Refs><camt:RltdPties><camt:Cdtr><camt:Pty><camt:Nm>Bergbahn AG</camt:Nm></camt:Pty></camt:Cdtr></camt:RltdPties><camt:RmtInf><camt:Strd><camt:CdtrRefInf><camt:Ref>RF18539007547034</camt:Ref></camt:CdtrRefInf></camt:Strd></camt:RmtInf></camt:TxDtls></camt:NtryDtls></camt:Ntry>',
        ['2024-05-02', 7.3, false, 'Bergbahn AG', null, 'RF18539007547034', 'REF-9', 'CHF'],
      ],
      [
        'no direction',
        '<camt:Ntry><camt:Amt Ccy="EUR">1.00</camt:Amt><camt:BookgDt><camt:Dt>2024-05-02</camt:Dt></camt:BookgDt><camt:AddtlNtryInf>Fee</camt:AddtlNtryInf></camt:Ntry>',
        ['2024-05-02', null, false, 'Fee', 'import_reader.direction', null, null, 'EUR'],
      ],
      [
        'no date',
        '<camt:Ntry><camt:Amt Ccy="EUR">1.00</camt:Amt><camt:CdtDbtInd>DBIT</camt:CdtDbtInd><camt:AddtlNtryInf>Fee</camt:AddtlNtryInf></camt:Ntry>',
        [null, 1, false, 'Fee', 'import_reader.date', null, null, 'EUR'],
      ],
      [
        'a signed amount',
        '<camt:Ntry><camt:Amt Ccy="EUR">-1.00</camt:Amt><camt:CdtDbtInd>DBIT</camt:CdtDbtInd><camt:BookgDt><camt:Dt>2024-05-02</camt:Dt></camt:BookgDt><camt:AddtlNtryInf>Fee</camt:AddtlNtryInf></camt:Ntry>',
        ['2024-05-02', null, false, 'Fee', 'import_reader.amount', null, null, 'EUR'],
      ],
    ];
    for (const [title, entry, expected] of cases)
      assert.deepEqual(readCamt(camt(entry)).rows.map(full), [expected], title);
  });

  test('other CAMT messages and other XML are refused', () => {
    const cases = [
      [
        '<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.052.001.02"><BkToCstmrAcctRpt/></Document>',
        'import_reader.camt_kind',
      ],
      [
        '<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.054.001.02"><BkToCstmrDbtCdtNtfctn/></Document>',
        'import_reader.camt_kind',
      ],
      ['<Document><pain.001/></Document>', 'import_reader.no_statement'],
    ];
    for (const [text, key] of cases) assert.throws(() => readCamt(text), {name: 'ReaderError', key}, text);
  });
});

describe('telling the formats apart', () => {
  test('the content decides, whatever the file is called', () => {
    const cases = [
      ['OFXHEADER:100\nDATA:OFXSGML\n\n<OFX>', 'download.txt', 'ofx'],
      ['\ufeff<?xml version="1.0"?>\n<?OFX OFXHEADER="200"?><OFX>', 'x.xml', 'ofx'],
      ['<OFX><SIGNONMSGSRSV1><SONRS><INTU.BID>1', 'x.ofx', 'qfx'],
      ['OFXHEADER:100\n\n<OFX>', 'x.qfx', 'qfx'],
      ['!Type:Bank\nD1/1/24', 'x.csv', 'qif'],
      ['!Account\nNChecking', 'x.txt', 'qif'],
      [
        '<?xml version="1.0"?><Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02"><BkToCstmrStmt>',
        'x.csv',
        'camt053',
      ],
      ['Date,Payee,Amount\n', 'x.ofx', 'csv'],
      ['<html><body>Login</body></html>', 'x.csv', 'import_reader.unknown_format'],
      ['PK\u0003\u0004 spreadsheet', 'x.xlsx', 'import_reader.unknown_format'],
      ['%PDF-1.7', 'x.pdf', 'import_reader.unknown_format'],
      ['a\u0000b\u0000', 'x.csv', 'import_reader.unknown_format'],
    ];
    for (const [text, fileName, expected] of cases) {
      if (expected.startsWith('import_reader.'))
        assert.throws(() => detectFormat(text, fileName), {name: 'ReaderError', key: expected}, text);
      else assert.equal(detectFormat(text, fileName), expected, text);
    }
  });

  test('the tag reader closes SGML value elements and resolves references', () => {
    const tree = parseMarkup('<A><B>one &amp; two<C>x &#x20AC; &#8364; &bogus; &<D><E>y</E></D></A><F/>');
    const brieflyTree = (node) => [node.name, node.text, node.children.map(brieflyTree)];
    assert.deepEqual(brieflyTree(tree), [
      '#document',
      '',
      [
        [
          'A',
          '',
          [
            ['B', 'one & two', []],
            ['C', 'x € € &bogus; &', []],
            ['D', '', [['E', 'y', []]]],
          ],
        ],
        ['F', '', []],
      ],
    ]);
  });
});
