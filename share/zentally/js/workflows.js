// The forms of the server-rendered pages: sign-in, first-run setup, settings and the
// backup restore. Served as /assets/js/workflows.js.
(function () {
  "use strict";

  // The marker that tells the server a sign-in comes from this script.
  var LOGIN_MARKER = "login";

  function csrfToken() {
    var meta = document.querySelector('meta[name="csrf-token"]');
    return meta ? meta.content : "";
  }

  function show(status, text, kind) {
    if (!status) return;
    status.textContent = text;
    status.className = "form-status " + (kind || "");
  }

  // The message of a failed answer: the JSON envelope's, or the heading of an error page.
  function failureText(response) {
    return response.text().then(function (text) {
      try {
        var envelope = JSON.parse(text);
        if (envelope && envelope.error) return envelope.error.message || envelope.error.code;
      } catch (ignored) {
        var heading = new DOMParser().parseFromString(text, "text/html").querySelector("h1");
        if (heading) return heading.textContent;
      }
      return String(response.status);
    });
  }

  function formObject(form) {
    var result = {};
    new FormData(form).forEach(function (value, name) {
      if (typeof value === "string") result[name] = value;
    });
    return result;
  }

  function startLogin(form) {
    var status = document.getElementById("login-status");
    form.addEventListener("submit", function (event) {
      event.preventDefault();
      var button = form.querySelector("button[type=submit]");
      button.disabled = true;
      show(status, "");
      fetch("/api/v1/auth/login", {
        method: "POST",
        credentials: "same-origin",
        headers: { "Content-Type": "application/json", "X-CSRF-Token": LOGIN_MARKER },
        body: JSON.stringify(formObject(form)),
      }).then(function (response) {
        if (response.ok) {
          window.location.assign("/");
          return;
        }
        return failureText(response).then(function (text) {
          show(status, text, "error");
          button.disabled = false;
        });
      }).catch(function () {
        show(status, "Network error", "error");
        button.disabled = false;
      });
    });
  }

  function startSetup(form) {
    var status = document.getElementById("setup-status");
    var language = document.getElementById("setup-lang");
    if (language) {
      language.addEventListener("change", function () {
        window.location.assign("/setup?lang=" + encodeURIComponent(language.value));
      });
    }
    form.addEventListener("submit", function (event) {
      event.preventDefault();
      var button = form.querySelector("button[type=submit]");
      button.disabled = true;
      show(status, "");
      fetch("/setup", {
        method: "POST",
        credentials: "same-origin",
        redirect: "manual",
        headers: { "Content-Type": "application/x-www-form-urlencoded" },
        body: new URLSearchParams(new FormData(form)).toString(),
      }).then(function (response) {
        if (response.type === "opaqueredirect" || response.ok) {
          window.location.assign("/login");
          return;
        }
        return failureText(response).then(function (text) {
          show(status, text, "error");
          button.disabled = false;
        });
      }).catch(function () {
        show(status, "Network error", "error");
        button.disabled = false;
      });
    });
  }

  function startSettings(form) {
    var status = document.getElementById("settings-status");
    form.addEventListener("submit", function (event) {
      event.preventDefault();
      show(status, "");
      fetch("/api/v1/settings", {
        method: "PATCH",
        credentials: "same-origin",
        headers: { "Content-Type": "application/json", "X-CSRF-Token": csrfToken() },
        body: JSON.stringify(formObject(form)),
      }).then(function (response) {
        if (response.ok) {
          window.location.reload();
          return;
        }
        return failureText(response).then(function (text) {
          show(status, text, "error");
        });
      });
    });
  }

  function startRestore(form) {
    var status = form.querySelector(".form-status");
    form.addEventListener("submit", function (event) {
      event.preventDefault();
      var input = form.querySelector("input[type=file]");
      var file = input && input.files && input.files[0];
      if (!file) {
        show(status, form.dataset.chooseFile, "error");
        return;
      }
      if (form.dataset.confirmation && !window.confirm(form.dataset.confirmation)) return;
      var button = form.querySelector("button[type=submit]");
      button.disabled = true;
      show(status, form.dataset.working);
      fetch(form.dataset.restoreUrl, {
        method: "POST",
        credentials: "same-origin",
        headers: { "Content-Type": "application/octet-stream", "X-CSRF-Token": form.dataset.restoreToken },
        body: file,
      }).then(function (response) {
        if (response.status === 204) {
          show(status, form.dataset.done, "success");
          window.location.assign("/login");
          return;
        }
        return failureText(response).then(function (text) {
          show(status, text, "error");
          button.disabled = false;
        });
      }).catch(function () {
        show(status, "Network error", "error");
        button.disabled = false;
      });
    });
  }

  function start() {
    var login = document.getElementById("login-form");
    if (login) startLogin(login);
    var setup = document.getElementById("setup-form");
    if (setup) startSetup(setup);
    var settings = document.getElementById("settings-form");
    if (settings) startSettings(settings);
    Array.prototype.forEach.call(document.querySelectorAll("form.restore-form"), startRestore);
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
