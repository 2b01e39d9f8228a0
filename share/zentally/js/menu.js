// The frame of signed-in pages: the navigation menu, the signed-in user and sign-out.
// Served as /assets/js/menu.js. Plain script, no inline code: the pages' security policy
// allows scripts from this server only.
(function () {
  "use strict";

  function csrfToken() {
    var meta = document.querySelector('meta[name="csrf-token"]');
    return meta ? meta.content : "";
  }

  function element(tag, attributes, text) {
    var node = document.createElement(tag);
    Object.keys(attributes || {}).forEach(function (name) {
      node.setAttribute(name, attributes[name]);
    });
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function getJson(path) {
    return fetch(path, { credentials: "same-origin", headers: { Accept: "application/json" } })
      .then(function (response) {
        if (response.status === 401) {
          window.location.assign("/login");
          throw new Error("unauthorized");
        }
        if (!response.ok) throw new Error(String(response.status));
        return response.json();
      });
  }

  // Items of one group stay together, in the order the groups first appear.
  function renderMenu(nav, items) {
    var list = element("ul", { class: "menu" });
    var groups = {};
    items.forEach(function (item) {
      var link = element("a", { href: item.href }, item.label);
      if (item.href === window.location.pathname) link.setAttribute("aria-current", "page");
      var entry = element("li");
      entry.appendChild(link);
      if (!item.group) {
        list.appendChild(entry);
        return;
      }
      if (!groups[item.group]) {
        var group = element("li", { class: "menu-group" });
        group.appendChild(element("span", {}, item.group));
        groups[item.group] = element("ul");
        group.appendChild(groups[item.group]);
        list.appendChild(group);
      }
      groups[item.group].appendChild(entry);
    });
    nav.replaceChildren(list);
  }

  function renderUser(container, me, label) {
    var name = (me.displayname && String(me.displayname).trim()) || me.username;
    var button = element("button", { type: "button", class: "button-quiet", id: "sign-out" }, label);
    button.addEventListener("click", function () {
      button.disabled = true;
      fetch("/api/v1/auth/logout", {
        method: "POST",
        credentials: "same-origin",
        headers: { "X-CSRF-Token": csrfToken(), "Content-Type": "application/json" },
        body: "{}",
      }).finally(function () {
        window.location.assign("/login");
      });
    });
    container.replaceChildren(element("span", { class: "user-name" }, name), button);
  }

  function start() {
    if (!document.body.classList.contains("signed-in") || !csrfToken()) return;
    var locale = (document.documentElement.lang || "en-US").replace(/-/g, "_");
    Promise.all([
      getJson("/api/v1/ui/menu"),
      getJson("/api/v1/auth/me"),
      getJson("/api/v1/i18n/" + encodeURIComponent(locale)).catch(function () { return {}; }),
    ]).then(function (answers) {
      var nav = document.getElementById("sidebar");
      if (nav) renderMenu(nav, answers[0]);
      var user = document.getElementById("user");
      if (user) renderUser(user, answers[1], answers[2].sign_out || "Sign out");
    }).catch(function () {});
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
