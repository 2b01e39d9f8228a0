// The sign-in page's two decisions that need no page: where to go once signed in, and how to
// say how long a refused sign-in must wait.

// The address to open after signing in, from the "next" parameter the page was opened
// with: only a page of this server (`origin`), else the dashboard. Browsers read a backslash
// as a slash and drop tabs and line breaks inside a URL, so "/\host" or "/<tab>/host" would
// lead to another host: such text is refused outright, and whatever is left must resolve to
// this server's own origin. The answer is the whole address that was checked, never a path
// to be resolved again: "/.//host/x" resolves on this server to the path "//host/x", which
// read once more as a reference names another host. No page of ours has a path that begins
// with "//", so such a path leads to the dashboard too.
export function signInTarget(next, origin) {
  if (typeof next !== 'string' || !next.startsWith('/')) return '/';
  if (/[\\\u0000-\u001f\u007f]/.test(next)) return '/';
  let url;
  try {
    url = new URL(next, origin);
  } catch {
    // No address at all: the dashboard, as for any target that is not this server's.
    return '/';
  }
  if (url.origin !== origin || url.pathname.startsWith('//')) return '/';
  return url.href;
}

// "in 4 minutes" in the language `locale` (a BCP 47 tag) for a wait of `seconds`, rounded up
// to whole minutes beyond one minute, so that waiting as long as it says is enough.
export function waitPhrase(seconds, locale) {
  const format = new Intl.RelativeTimeFormat(locale, {numeric: 'always'});
  const whole = Math.max(1, Math.ceil(seconds));
  return whole > 60 ? format.format(Math.ceil(whole / 60), 'minute') : format.format(whole, 'second');
}
