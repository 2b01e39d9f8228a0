// Loads the texts of the user's language into core/i18n.js. Signed-in pages fetch the whole
// locale from the API once per tab (the pages that follow in the same tab are drawn in place
// and keep it); every page adds the texts it carries itself (see core/i18n.js).
import {api} from './api.js';
import {readPageTexts, useTexts} from './i18n.js';
import {localeId, signedIn} from './page.js';

let fetched = null;

// The locale's texts from the server, asked once for the tab (not for the page on display, so
// that leaving it before they arrive does not drop them); a failed answer is asked again next
// time.
function localeTexts() {
  if (!fetched) {
    fetched = api(`/api/v1/i18n/${encodeURIComponent(localeId())}`, {signal: null}).catch(() => {
      // Keys then show as they are; the page stays usable.
      fetched = null;
      return null;
    });
  }
  return fetched;
}

export async function loadTexts() {
  // The page's own texts count at once; the locale's follow.
  readPageTexts();
  if (!signedIn()) return;
  const found = await localeTexts();
  if (found) useTexts(found);
}
