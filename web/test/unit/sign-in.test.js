import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {signInTarget, waitPhrase} from '../../src/forms/sign-in-rules.js';

describe('the page opened after signing in', () => {
  const origin = 'http://127.0.0.1:8421';
  // The "next" value as the page reads it (URLSearchParams decodes the escapes).
  const next = (query) => new URLSearchParams(query).get('next');
  const cases = [
    [next('next=/accounts/current'), `${origin}/accounts/current`],
    [next('next=%2Freports%2Fspending%3Fyear%3D2026'), `${origin}/reports/spending?year=2026`],
    [next('next=/expenses%23new'), `${origin}/expenses#new`],
    [next('next=/a/../settings'), `${origin}/settings`],
    [next('next=/%255C127.0.0.2/x'), `${origin}/%5C127.0.0.2/x`], // an escaped backslash is just a path
    [null, '/'],
    ['', '/'],
    ['accounts', '/'],
    [next('next=https://127.0.0.2/x'), '/'],
    [next('next=//127.0.0.2/x'), '/'],
    [next('next=/%2F127.0.0.2/x'), '/'],
    [next('next=/%5C127.0.0.2/x'), '/'],
    [next('next=/\\127.0.0.2/x'), '/'],
    [next('next=\\\\127.0.0.2/x'), '/'],
    [next('next=/%09/127.0.0.2/x'), '/'],
    [next('next=/%0A/127.0.0.2/x'), '/'],
    [next('next=/%0D/127.0.0.2/x'), '/'],
    [next('next=/%00/x'), '/'],
    [next('next=/%7F/x'), '/'],
    [next('next=javascript:alert(1)'), '/'],
    [next('next=/%2F%2F127.0.0.2'), '/'],
    // Dot segments removed leave a path that begins with "//", another host when read again.
    [next('next=/.//127.0.0.2:8421/x'), '/'],
    [next('next=/%2e%2e//127.0.0.2:8421/x'), '/'],
    [next('next=/%2E//127.0.0.2/x'), '/'],
    [next('next=/a/..//127.0.0.2:8421/x'), '/'],
    [next('next=/a/b/../..//127.0.0.2/x?y=1'), '/'],
    [next('next=/./%2F127.0.0.2/x'), '/'],
    [next('next=/.././/127.0.0.2/x'), '/'],
    [next('next=/%252e%252e//127.0.0.2/x'), '/'], // escaped dots are dot segments too
    [next('next=/a/.%252E//127.0.0.2/x'), '/'],
  ];
  test('only a path of this server is followed', () => {
    for (const [value, expected] of cases) {
      const target = signInTarget(value, origin);
      assert.equal(target, expected, JSON.stringify(value));
      // Whatever is chosen stays on this server when the browser resolves it.
      assert.equal(new URL(target, origin).origin, origin, JSON.stringify(value));
    }
  });
});

describe('the wait of a refused sign-in', () => {
  test('is said in whole minutes beyond one minute, rounded up', () => {
    const cases = [
      [300, 'en-US', 'in 5 minutes'],
      [299, 'en-US', 'in 5 minutes'],
      [61, 'en-US', 'in 2 minutes'],
      [60, 'en-US', 'in 60 seconds'],
      [1, 'en-US', 'in 1 second'],
      [0.2, 'en-US', 'in 1 second'],
      [240, 'de-DE', 'in 4 Minuten'],
      [240, 'fr-FR', 'dans 4 minutes'],
      [240, 'es-ES', 'dentro de 4 minutos'],
    ];
    for (const [seconds, locale, expected] of cases)
      assert.equal(waitPhrase(seconds, locale), expected, `${seconds} ${locale}`);
  });
});
