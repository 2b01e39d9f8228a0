// "My account": the signed-in user's own display name, language and theme, and password, for
// every role. The password form checks the rule (12 bytes) and the repetition before it
// sends, and shows the server's refusals under the field they concern; a changed password
// signs out every other browser of the user, while this one goes on. A new language or theme
// shows by loading the page again, since every text and the style sheet follow it. The
// user's access tokens for scripts follow (access-tokens.js).
import {field, isInvalid} from '../core/field.js';
import {api} from '../core/api.js';
import {h, replace} from '../core/dom.js';
import {errorText, t} from '../core/i18n.js';
import {byteLength} from '../core/format.js';
import {limits} from '../core/catalogue.js';
import {clearMessages, failureNote, showMessage} from '../core/messages.js';
import {clearFieldError, setFieldError, setFormError} from '../forms/field-errors.js';
import {greetingName, showUserName} from '../layout/user.js';
import {renderAccessTokens} from './access-tokens.js';

function labelled(label, control, hint = null) {
  return field({label, control, hint, error: false}).wrapper;
}

// Sends a form's request with the button disabled meanwhile; resolves to the error, or null.
async function send(form, path, body) {
  const submit = form.querySelector('button[type="submit"]');
  submit.disabled = true;
  form.setAttribute('aria-busy', 'true');
  try {
    await api(path, {method: 'POST', body});
    return null;
  } catch (error) {
    return error;
  } finally {
    form.removeAttribute('aria-busy');
    submit.disabled = false;
  }
}

function nameForm(me) {
  const input = h('input', {
    type: 'text',
    id: 'own-displayname',
    name: 'displayname',
    autocomplete: 'name',
    value: me.displayname || '',
  });
  const form = h(
    'form',
    {class: 'own-account-form', id: 'own-name-form', novalidate: true},
    labelled(t('fields.displayname'), input, t('own_account.name_hint', {username: me.username})),
    h(
      'div',
      {class: 'actions'},
      h('button', {type: 'submit', class: 'button button-primary'}, t('own_account.save_name')),
    ),
  );
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    clearMessages();
    setFormError(form, '');
    clearFieldError(input);
    const displayname = input.value.trim();
    const error = await send(form, '/api/v1/auth/displayname', {displayname});
    if (error) {
      setFieldError(input, error.code === 'invalid_input' ? t('own_account.name_invalid') : errorText(error));
      input.focus();
      return;
    }
    input.value = displayname;
    // The same object serves the pages that follow in this tab.
    me.displayname = displayname;
    showUserName(me);
    showMessage(t('own_account.name_saved', {name: greetingName(me)}), 'success');
  });
  return form;
}

// A choice of the user's own, whose first option keeps the ledger's (named in it).
function choiceSelect(id, name, ledgerName, choices, selected) {
  return h(
    'select',
    {id, name},
    h('option', {value: '', selected: !selected}, t('own_account.as_ledger', {name: ledgerName})),
    ...choices.map((choice) => h('option', {value: choice.id, selected: choice.id === selected}, choice.name)),
  );
}

function nameOf(choices, id) {
  const found = choices.find((choice) => choice.id === id);
  return found ? found.name : id || '';
}

function viewForm(preferences) {
  const {languages, themes} = preferences;
  const language = choiceSelect(
    'own-lang',
    'lang',
    nameOf(languages, preferences.ledger_lang),
    languages,
    preferences.lang,
  );
  const theme = choiceSelect('own-theme', 'theme', nameOf(themes, preferences.ledger_theme), themes, preferences.theme);
  const form = h(
    'form',
    {class: 'own-account-form', id: 'own-view-form', novalidate: true},
    labelled(t('own_account.language'), language),
    labelled(t('own_account.theme'), theme),
    h(
      'div',
      {class: 'actions'},
      h('button', {type: 'submit', class: 'button button-primary'}, t('own_account.save_view')),
    ),
  );
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    clearMessages();
    setFormError(form, '');
    const error = await send(form, '/api/v1/auth/preferences', {lang: language.value, theme: theme.value});
    if (error) {
      setFormError(form, errorText(error));
      return;
    }
    window.location.reload();
  });
  return form;
}

function passwordForm(me) {
  const current = h('input', {
    type: 'password',
    id: 'own-current',
    name: 'current',
    autocomplete: 'current-password',
    required: true,
  });
  const password = h('input', {
    type: 'password',
    id: 'own-password',
    name: 'password',
    autocomplete: 'new-password',
    required: true,
  });
  const confirmation = h('input', {
    type: 'password',
    id: 'own-password-confirm',
    name: 'password_confirm',
    autocomplete: 'new-password',
    required: true,
  });
  const form = h(
    'form',
    {class: 'own-account-form', id: 'own-password-form', novalidate: true},
    // For password managers: whose password this is.
    h('input', {type: 'text', name: 'username', autocomplete: 'username', value: me.username, hidden: true}),
    labelled(t('own_account.current_password'), current),
    labelled(t('own_account.new_password'), password, t('password_hint')),
    labelled(t('password_confirm'), confirmation),
    h(
      'div',
      {class: 'actions'},
      h('button', {type: 'submit', class: 'button button-primary'}, t('own_account.change_password')),
    ),
  );
  const controls = [current, password, confirmation];
  // A field in error clears as soon as what is typed into it keeps the rule.
  password.addEventListener('input', () => {
    if (isInvalid(password) && byteLength(password.value) >= limits().shortest_password) clearFieldError(password);
  });
  confirmation.addEventListener('input', () => {
    if (isInvalid(confirmation) && confirmation.value === password.value) clearFieldError(confirmation);
  });
  current.addEventListener('input', () => {
    if (isInvalid(current) && current.value !== '') clearFieldError(current);
  });

  function problems() {
    const found = [];
    if (current.value === '') found.push([current, t('field_required')]);
    if (byteLength(password.value) < limits().shortest_password) found.push([password, t('errors.password_length')]);
    if (confirmation.value !== password.value) found.push([confirmation, t('password_mismatch')]);
    return found;
  }

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    clearMessages();
    setFormError(form, '');
    for (const control of controls) clearFieldError(control);
    const found = problems();
    for (const [control, text] of found) setFieldError(control, text);
    if (found.length) {
      found[0][0].focus();
      return;
    }
    const error = await send(form, '/api/v1/auth/password', {current: current.value, password: password.value});
    if (!error) {
      for (const control of controls) control.value = '';
      showMessage(t('own_account.password_changed'), 'success');
      return;
    }
    if (error.code === 'current_password') {
      current.value = '';
      setFieldError(current, t('errors.current_password'));
      current.focus();
    } else if (error.code === 'password_length') {
      setFieldError(password, t('errors.password_length'));
      password.focus();
    } else {
      setFormError(form, error.code === 'rate_limit' ? t('own_account.rate_limit') : errorText(error));
    }
  });
  return form;
}

export async function renderOwnAccount(container, {me}) {
  if (!me) {
    replace(container, h('p', {class: 'notice'}, t('workspace_unavailable')));
    return;
  }
  let preferences = null;
  let preferencesFailure = null;
  try {
    preferences = await api('/api/v1/auth/preferences');
  } catch (error) {
    // The name and the password can still be changed; the choice of language says why it waits.
    preferencesFailure = error;
  }
  const tokenPlace = h('div', {id: 'token-section'});
  const tokens = h(
    'section',
    {class: 'panel own-account-panel', 'aria-labelledby': 'own-tokens-title'},
    h('h2', {id: 'own-tokens-title'}, t('access_tokens.title')),
    tokenPlace,
  );
  replace(
    container,
    h('p', {class: 'form-note'}, t('own_account.intro', {username: me.username})),
    h(
      'section',
      {class: 'panel own-account-panel', 'aria-labelledby': 'own-name-title'},
      h('h2', {id: 'own-name-title'}, t('own_account.name_title')),
      nameForm(me),
    ),
    h(
      'section',
      {class: 'panel own-account-panel', 'aria-labelledby': 'own-view-title'},
      h('h2', {id: 'own-view-title'}, t('own_account.view_title')),
      h('p', {class: 'form-note'}, t('own_account.view_note')),
      preferences ? viewForm(preferences) : failureNote(preferencesFailure),
    ),
    h(
      'section',
      {class: 'panel own-account-panel', 'aria-labelledby': 'own-password-title'},
      h('h2', {id: 'own-password-title'}, t('own_account.password_title')),
      h('p', {class: 'form-note'}, t('own_account.password_note')),
      passwordForm(me),
    ),
    tokens,
  );
  await renderAccessTokens(tokenPlace);
}
