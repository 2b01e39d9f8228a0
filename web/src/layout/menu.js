// The navigation: the grouped menu of /api/v1/ui/menu. Items without a group come first
// and last as the server orders them; each group gets a heading. The link of the page the
// user is on carries aria-current="page".
import {h, replace} from '../core/dom.js';

// True when `href` is the page at `pathname` or one of its records ("/expenses" for
// "/expenses/12"); "/" matches only itself.
export function isCurrent(href, pathname) {
  if (href === pathname) return true;
  if (href === '/') return false;
  return pathname.startsWith(`${href}/`);
}

// Splits the server's flat list into runs of items of one group, each group under one
// heading where it first appears (the administration's record types and its settings are
// apart in the server's list). Items without a group stay where they are.
export function groupItems(items) {
  const runs = [];
  for (const item of items) {
    const group = item.group || '';
    const last = runs[runs.length - 1];
    const earlier = group ? runs.find((run) => run.group === group) : null;
    if (earlier) earlier.items.push(item);
    else if (last && last.group === group) last.items.push(item);
    else runs.push({group, items: [item]});
  }
  return runs;
}

function link(item) {
  return h('li', {}, h('a', {href: item.href}, item.label));
}

// Marks the link of the page at `pathname` with aria-current="page": the longest matching
// link wins, so "/accounts/current/3/history" marks only one item.
export function markCurrent(nav, pathname) {
  const links = Array.from(nav.querySelectorAll('a[href]'));
  let best = null;
  for (const candidate of links) {
    const href = candidate.getAttribute('href');
    if (isCurrent(href, pathname) && (!best || href.length > best.getAttribute('href').length)) best = candidate;
  }
  for (const candidate of links) {
    if (candidate === best) candidate.setAttribute('aria-current', 'page');
    else candidate.removeAttribute('aria-current');
  }
}

export function renderMenu(nav, items, pathname) {
  const sections = groupItems(items).map((run, index) => {
    const list = h(
      'ul',
      {class: 'menu-list'},
      run.items.map((item) => link(item)),
    );
    if (!run.group) return h('div', {class: 'menu-section'}, list);
    const headingId = `menu-group-${index}`;
    return h(
      'section',
      {class: 'menu-section', 'aria-labelledby': headingId},
      h('h2', {class: 'menu-group', id: headingId}, run.group),
      list,
    );
  });
  replace(nav, ...sections);
  markCurrent(nav, pathname);
}
