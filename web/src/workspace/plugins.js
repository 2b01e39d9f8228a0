// Plugin administration: every registered plugin with its state and a button to enable or
// disable it. Plugins whose files are gone are listed as unavailable.
import {api} from '../core/api.js';
import {h, replace} from '../core/dom.js';
import {errorText, t} from '../core/i18n.js';
import {showMessage} from '../core/messages.js';
import {refreshMenu} from '../layout/frame.js';

function table(plugins, onToggle) {
  if (!plugins.length) return h('p', {class: 'empty'}, t('no_plugins'));
  return h(
    'div',
    {class: 'table-wrap', role: 'region', tabindex: '0', 'aria-label': t('plugins')},
    h(
      'table',
      {class: 'records cards'},
      h('caption', {class: 'visually-hidden'}, t('plugins')),
      h(
        'thead',
        {},
        h(
          'tr',
          {},
          h('th', {scope: 'col'}, t('fields.name')),
          h('th', {scope: 'col'}, t('plugin_menu_label')),
          h('th', {scope: 'col'}, t('plugin_state')),
          h('th', {scope: 'col'}, h('span', {class: 'visually-hidden'}, t('actions'))),
        ),
      ),
      h(
        'tbody',
        {},
        plugins.map((plugin) => {
          const enabled = Number(plugin.enabled) === 1;
          const state = !plugin.available
            ? t('plugin_unavailable')
            : enabled
              ? t('plugin_enabled')
              : t('plugin_disabled');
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
              plugin.available && enabled
                ? h('a', {href: `/plugins/${plugin.path}`}, plugin.label)
                : plugin.label || '—',
            ),
            h(
              'td',
              {dataset: {label: t('plugin_state')}},
              h('span', {class: `badge ${enabled && plugin.available ? 'badge-on' : 'badge-off'}`}, state),
            ),
            h('td', {class: 'row-actions'}, button),
          );
        }),
      ),
    ),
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
