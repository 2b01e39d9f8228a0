// One running server and one browser shared by the tests of a file: started before the
// first test, stopped after the last. The returned object is filled in once `before` ran.
//
// `signedIn(options)` opens a guarded page signed in as the administrator. The first call
// completes the setup and runs `seed(page)` once; what the seed returns is kept as
// `fixture.ledger` for the file's tests.
import {after, before} from 'node:test';
import {guardedPage, launchBrowser} from './browser.js';
import {completeSetup, signIn} from './ledger.js';
import {startServer} from './server.js';

export function serverAndBrowser({seed} = {}) {
  let seeded = false;
  const fixture = {
    server: null,
    browser: null,
    ledger: null,
    async signedIn(options) {
      const base = fixture.server.url;
      const opened = await guardedPage(fixture.browser, options);
      if (!seeded) {
        await completeSetup(opened.page, base);
        await signIn(opened.page, base);
        fixture.ledger = seed ? await seed(opened.page) : null;
        seeded = true;
      } else {
        await signIn(opened.page, base);
      }
      return opened;
    },
  };
  before(async () => {
    fixture.server = await startServer();
    fixture.browser = await launchBrowser();
  });
  after(async () => {
    if (fixture.browser) await fixture.browser.close();
    if (fixture.server) await fixture.server.stop();
  });
  return fixture;
}
