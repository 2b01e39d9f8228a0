// From a report's figure to the entries behind it: the address of a record list narrowed to
// what the figure covers, in the form the lists read from their address (days as ISO days),
// so a link, a click on the chart and the way back all work as ordinary page addresses.
import {withQuery} from '../core/api.js';
import {h} from '../core/dom.js';
import {dateInputValue} from '../core/format.js';
import {navigate} from '../workspace/navigation.js';

// `path` is a list ("/expenses"); from and to are seconds (either may be missing), account,
// category and currency ids (a figure of one currency lists that currency's entries only;
// only lists whose entries carry their own currency take one).
export function listAddress(path, {from, to, account, category, currency} = {}) {
  return withQuery(path, {
    id_category: category ?? '',
    id_account: account ?? '',
    id_currency: currency ?? '',
    from: from === undefined || from === null ? '' : dateInputValue(from),
    to: to === undefined || to === null ? '' : dateInputValue(to),
  });
}

// The register of a current or savings account.
export function registerAddress(kind, account) {
  return `/accounts/${kind}/${account}/register`;
}

// A cell's text as a link to `address` (the text alone without one).
export function linked(text, address, label) {
  return address ? h('a', {href: address, class: 'report-link', 'aria-label': label || null}, text) : text;
}

// Chart options that open the address `addressOf(datasetIndex, index)` gives for the element
// clicked, with the pointer over the elements that lead somewhere.
export function drillOptions(addressOf) {
  return {
    onClick: (event, elements) => {
      const [element] = elements;
      const address = element ? addressOf(element.datasetIndex, element.index) : null;
      if (address) navigate(address);
    },
    onHover: (event, elements) => {
      const [element] = elements;
      const target = event.native && event.native.target;
      if (target) target.style.cursor = element && addressOf(element.datasetIndex, element.index) ? 'pointer' : '';
    },
  };
}
