// Served as /assets/js/import-file.js for a page that still names it: the import page is drawn
// by app.js, the one script of the signed-in pages, which this loads.
import('./app.js');
