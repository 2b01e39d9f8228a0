// What the server put into the page shell: the locale, the request-protection token and
// whether somebody is signed in. The layout carries them as attributes, never as script.

// BCP 47 tag of the page ("de-DE"), for Intl.
export function pageLocale() {
  return document.documentElement.lang || 'en-US';
}

// The locale id the server uses ("de_DE").
export function localeId() {
  return pageLocale().replace(/-/g, '_');
}

export function csrfToken() {
  const meta = document.querySelector('meta[name="csrf-token"]');
  return meta ? meta.content : '';
}

export function setCsrfToken(token) {
  const meta = document.querySelector('meta[name="csrf-token"]');
  if (meta && token) meta.content = token;
}

export function signedIn() {
  return document.body.classList.contains('signed-in') && csrfToken() !== '';
}

// The workspace element of a workspace page and its client route, or null.
export function workspace() {
  const element = document.getElementById('workspace');
  if (!element) return null;
  return {element, route: element.dataset.route || ''};
}

// Runs `start` once the document is parsed (the scripts are loaded with `defer`, so this is
// usually at once).
export function whenReady(start) {
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start, {once: true});
  } else {
    start();
  }
}
