// The expense import screen (/data/import). The import itself is not part of this build
// yet; the workspace script shows that the screen is not available. Served as
// /assets/js/import-file.js.
(function () {
  "use strict";
})();
