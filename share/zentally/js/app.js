// The workspace of signed-in pages: the element #workspace names a client route in
// data-route, and this script fills it from the JSON API. Served as /assets/js/app.js.
(function () {
  "use strict";

  var texts = {};
  var pageLocale = document.documentElement.lang || "en-US";

  function t(key) {
    return Object.prototype.hasOwnProperty.call(texts, key) ? texts[key] : key;
  }

  function element(tag, attributes, children) {
    var node = document.createElement(tag);
    Object.keys(attributes || {}).forEach(function (name) {
      node.setAttribute(name, attributes[name]);
    });
    [].concat(children === undefined ? [] : children).forEach(function (child) {
      node.appendChild(typeof child === "string" ? document.createTextNode(child) : child);
    });
    return node;
  }

  function csrfToken() {
    var meta = document.querySelector('meta[name="csrf-token"]');
    return meta ? meta.content : "";
  }

  function api(path, method) {
    var headers = { Accept: "application/json" };
    if (method && method !== "GET") headers["X-CSRF-Token"] = csrfToken();
    return fetch(path, { method: method || "GET", credentials: "same-origin", headers: headers })
      .then(function (response) {
        return response.text().then(function (text) {
          var body = text ? JSON.parse(text) : null;
          if (response.status === 401) window.location.assign("/login");
          if (!response.ok) throw new Error(body && body.error ? body.error.message : String(response.status));
          return body;
        });
      });
  }

  function formatValue(name, value) {
    if (value === null || value === undefined) return "";
    if ((name === "date" || name === "billing_date") && typeof value === "number") {
      return new Date(value * 1000).toLocaleDateString(pageLocale, { timeZone: "UTC" });
    }
    if (typeof value === "number" && name.indexOf("id") !== 0) {
      return value.toLocaleString(pageLocale, { maximumFractionDigits: 2 });
    }
    return String(value);
  }

  // Column headings: the field labels of the locale texts.
  function heading(column) {
    return t("fields." + (column === "currency" ? "id_currency" : column));
  }

  function table(columns, rows, linkFor) {
    var head = element("tr", {}, columns.map(function (column) {
      return element("th", { scope: "col" }, heading(column));
    }));
    var body = rows.map(function (row) {
      return element("tr", {}, columns.map(function (column, index) {
        var text = formatValue(column, row[column]);
        var cell = element("td", typeof row[column] === "number" ? { class: "number" } : {});
        var href = index === 0 && linkFor ? linkFor(row) : null;
        cell.appendChild(href ? element("a", { href: href }, text) : document.createTextNode(text));
        return cell;
      }));
    });
    return element("table", {}, [element("thead", {}, head), element("tbody", {}, body)]);
  }

  function pager(answer, show) {
    var pages = Math.max(1, Math.ceil(answer.total / answer.page_size));
    var previous = element("button", { type: "button" }, t("previous_page"));
    var next = element("button", { type: "button" }, t("next_page"));
    previous.disabled = answer.page <= 1;
    next.disabled = answer.page >= pages;
    previous.addEventListener("click", function () { show(answer.page - 1); });
    next.addEventListener("click", function () { show(answer.page + 1); });
    var label = t("page_of").replace("{page}", answer.page).replace("{pages}", pages);
    return element("div", { class: "pager" }, [previous, label, next]);
  }

  function dashboard(root) {
    return api("/api/v1/dashboard").then(function (answer) {
      var parts = [];
      ["current_accounts", "savings_accounts", "credit_accounts", "debts"].forEach(function (key) {
        if (!answer[key].length) return;
        parts.push(element("h2", {}, t(key)));
        parts.push(table(["currency", "name", "amount"], answer[key]));
      });
      parts.push(element("h2", {}, t("recent_expenses")));
      parts.push(answer.recent_expenses.length
        ? table(["date", "name", "amount", "currency"], answer.recent_expenses)
        : element("p", {}, t("dashboard_none")));
      root.replaceChildren.apply(root, parts);
    });
  }

  function recordList(root, path, page) {
    return api("/api/v1/" + path + "?page=" + page).then(function (answer) {
      var columns = answer.fields.map(function (field) { return field.name; })
        .filter(function (name) { return name !== "password"; });
      var history = path === "accounts/current" || path === "accounts/savings";
      var parts = [answer.items.length
        ? table(columns, answer.items, function (row) { return "/" + path + "/" + row.id + (history ? "/history" : ""); })
        : element("p", {}, t("no_records"))];
      if (answer.total > answer.page_size) {
        parts.push(pager(answer, function (next) { recordList(root, path, next); }));
      }
      root.replaceChildren.apply(root, parts);
    });
  }

  function record(root, path, id) {
    return api("/api/v1/" + path + "/" + id).then(function (row) {
      var list = element("dl", { class: "facts" });
      Object.keys(row).forEach(function (name) {
        list.appendChild(element("dt", {}, heading(name)));
        list.appendChild(element("dd", {}, formatValue(name, row[name])));
      });
      root.replaceChildren(list);
    });
  }

  function history(root, path, id, page) {
    return api("/api/v1/" + path + "/" + id + "/history?page=" + page).then(function (answer) {
      var parts = [element("p", {}, heading("currency") + ": " + (answer.currency.iso || answer.currency.name || ""))];
      parts.push(answer.items.length ? table(["date", "amount"], answer.items) : element("p", {}, t("no_history")));
      if (answer.total > answer.page_size) {
        parts.push(pager(answer, function (next) { history(root, path, id, next); }));
      }
      root.replaceChildren.apply(root, parts);
    });
  }

  function plugins(root) {
    return api("/api/v1/plugins").then(function show(list) {
      if (!list.length) {
        root.replaceChildren(element("p", {}, t("no_plugins")));
        return;
      }
      var rows = list.map(function (plugin) {
        var state = !plugin.available ? t("plugin_unavailable")
          : plugin.enabled ? t("plugin_enabled") : t("plugin_disabled");
        var action = plugin.enabled ? "disable" : "enable";
        var button = element("button", { type: "button" }, t(action));
        button.disabled = !plugin.available && !plugin.enabled;
        button.addEventListener("click", function () {
          api("/api/v1/plugins/" + plugin.id + "/" + action, "POST").then(show, fail(root));
        });
        return element("tr", {}, [
          element("td", {}, plugin.label || plugin.name),
          element("td", {}, state),
          element("td", {}, button),
        ]);
      });
      root.replaceChildren(element("table", {}, [
        element("thead", {}, element("tr", {}, [
          element("th", { scope: "col" }, t("fields.name")),
          element("th", { scope: "col" }, t("plugin_state")),
          element("th", { scope: "col" }, ""),
        ])),
        element("tbody", {}, rows),
      ]));
    });
  }

  function fail(root) {
    return function (error) {
      root.replaceChildren(element("p", { class: "error", role: "alert" }, error.message));
    };
  }

  function show(root, route) {
    var parts = route.split("/");
    if (route === "dashboard") return dashboard(root);
    if (route === "plugins") return plugins(root);
    if (parts[0] === "reports" || parts[0] === "data") {
      root.replaceChildren(element("p", {}, t("workspace_unavailable")));
      return Promise.resolve();
    }
    if (parts[parts.length - 1] === "history") {
      return history(root, parts.slice(0, -2).join("/"), parts[parts.length - 2], 1);
    }
    if (/^\d+$/.test(parts[parts.length - 1])) {
      return record(root, parts.slice(0, -1).join("/"), parts[parts.length - 1]);
    }
    return recordList(root, route, 1);
  }

  function start() {
    var root = document.getElementById("workspace");
    if (!root) return;
    root.replaceChildren(element("p", {}, "…"));
    var locale = pageLocale.replace(/-/g, "_");
    api("/api/v1/i18n/" + encodeURIComponent(locale))
      .then(function (answer) { texts = answer; }, function () {})
      .then(function () { return show(root, root.dataset.route || ""); })
      .catch(fail(root));
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
