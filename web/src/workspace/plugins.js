// Plugin administration: every registered plugin with its state and a button to enable or
// disable it. Plugins whose files are gone are listed as unavailable.
import {api} from '../core/api.js';
import {h, replace} from '../core/dom.js';
import {errorText, t} from '../core/i18n.js';
import {showMessage} from '../core/messages.js';
import {dataTable, tableRegion} from '../core/table.js';
import {refreshMenu} from '../layout/frame.js';

function table(plugins, onToggle) {
  if (!plugins.length) return h('p', {class: 'empty'}, t('no_plugins'));
  const rows = plugins.map((plugin) => {
    const enabled = Number(plugin.enabled) === 1;
    const state = !plugin.available ? t('plugin_unavailable') : enabled ? t('plugin_enabled') : t('plugin_disabled');
    const action = enabled ? t('disable') : t('enable');
    const button = h(
      'button',
      {
        type: 'button',
        class: enabled ? 'button' : 'button button-primary',
        disabled: !enabled && !plugin.available,
        'aria-label': `${action}: ${plugin.name}`,
      },
      action,
    );
    button.addEventListener('click', () => onToggle(plugin, enabled ? 'disable' : 'enable'));
    return h(
      'tr',
      {},
      h('th', {scope: 'row'}, plugin.name),
      h(
        'td',
        {class: 'cell-text', dataset: {label: t('plugin_menu_label')}},
        plugin.available && enabled ? h('a', {href: `/plugins/${plugin.path}`}, plugin.label) : plugin.label || '—',
      ),
      h(
        'td',
        {dataset: {label: t('plugin_state')}},
        h('span', {class: `badge ${enabled && plugin.available ? 'badge-on' : 'badge-off'}`}, state),
      ),
      h('td', {class: 'row-actions'}, button),
    );
  });
  return tableRegion(
    t('plugins'),
    dataTable({
      className: 'records cards',
      caption: t('plugins'),
      columns: [
        {title: t('fields.name')},
        {title: t('plugin_menu_label')},
        {title: t('plugin_state')},
        {title: t('actions'), hidden: true},
      ],
      rows,
    }),
  );
}

export async function renderPlugins(container) {
  const render = (plugins) => replace(container, h('p', {class: 'lead'}, t('plugins_intro')), table(plugins, toggle));
  async function toggle(plugin, action) {
    try {
      render(await api(`/api/v1/plugins/${plugin.id}/${action}`, {method: 'POST', body: {}}));
      // An enabled plugin has its menu entry, a disabled one loses it.
      refreshMenu();
      showMessage(
        action === 'enable'
          ? t('plugin_now_enabled', {name: plugin.name})
          : t('plugin_now_disabled', {name: plugin.name}),
        'success',
      );
      const again = container.querySelector('button');
      if (again) again.focus();
    } catch (error) {
      showMessage(errorText(error), 'error');
    }
  }
  try {
    render(await api('/api/v1/plugins'));
  } catch (error) {
    replace(container, h('p', {class: 'empty'}, errorText(error)));
  }
}
