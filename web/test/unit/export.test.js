// The export download keeps the server's file name but never lets a header choose a folder
// or smuggle control characters into the saved name.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {attachmentName} from '../../src/export/download.js';

test('the file name of a Content-Disposition header', () => {
  const cases = [
    ['attachment; filename="zentally-expenses.csv"', 'zentally-expenses.csv'],
    ['attachment; filename=zentally-income.qif', 'zentally-income.qif'],
    ['attachment; filename="a \\"quoted\\" name.ods"', 'a "quoted" name.ods'],
    ['attachment; filename="plain.csv"; filename*=UTF-8\'\'K%C3%BCche.csv', 'Küche.csv'],
    ['attachment; filename*=UTF-8\'\'%E0%A4%A.csv; filename="fallback.csv"', 'fallback.csv'],
    ['attachment; filename="../../etc/passwd"', 'passwd'],
    ['attachment; filename="C:\\\\temp\\\\x.xlsx"', 'x.xlsx'],
    ['attachment; filename="line\nbreak.csv"', 'linebreak.csv'],
    ['attachment; filename=".."', 'default.csv'],
    ['attachment', 'default.csv'],
    [null, 'default.csv'],
  ];
  for (const [header, expected] of cases) assert.equal(attachmentName(header, 'default.csv'), expected, String(header));
});
