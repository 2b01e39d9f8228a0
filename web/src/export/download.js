// Fetching an export file and handing it to the browser's downloads under the server's
// file name.
import {ApiError} from '../core/api.js';
import {csrfToken} from '../core/page.js';

// The file name of a Content-Disposition header (filename*=UTF-8''… before filename="…"),
// cut down to a bare name, or `fallback` when the header names none.
export function attachmentName(header, fallback) {
  const text = String(header || '');
  let name = '';
  const extended = /filename\*\s*=\s*UTF-8''([^;]+)/i.exec(text);
  if (extended) {
    try {
      name = decodeURIComponent(extended[1].trim());
    } catch {
      name = '';
    }
  }
  if (!name) {
    const quoted = /filename\s*=\s*"((?:[^"\\]|\\.)*)"/i.exec(text);
    const bare = /filename\s*=\s*([^;"\s]+)/i.exec(text);
    name = quoted ? quoted[1].replace(/\\(.)/g, '$1') : bare ? bare[1] : '';
  }
  // Only the last path element: a name never chooses a folder.
  name = name.split(/[/\\]/).pop().replace(/[\u0000-\u001f]/g, '').trim();
  return name && name !== '.' && name !== '..' ? name : fallback;
}

// POSTs `body` as JSON with the request-protection token; resolves to {blob, name} or
// throws an ApiError with the server's refusal code.
export async function fetchExport(path, body, fallbackName) {
  let response;
  try {
    response = await fetch(path, {
      method: 'POST', credentials: 'same-origin',
      headers: {'Content-Type': 'application/json', 'X-CSRF-Token': csrfToken()},
      body: JSON.stringify(body),
    });
  } catch {
    throw new ApiError(0, 'network', '');
  }
  if (!response.ok) {
    let error = {};
    try {
      error = (await response.json()).error || {};
    } catch {
      error = {};
    }
    if (response.status === 401 && error.code === 'unauthorized') {
      window.location.assign(`/login?next=${encodeURIComponent(window.location.pathname + window.location.search)}`);
    }
    throw new ApiError(response.status, error.code || 'internal', error.message || '');
  }
  const blob = await response.blob();
  return {blob, name: attachmentName(response.headers.get('Content-Disposition'), fallbackName)};
}

// Saves a blob through a temporary link with the download attribute.
export function saveBlob(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The browser has taken the data once the click was handled.
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}
