// Served as /assets/js/menu.js for a page that still names it: the frame is drawn by app.js,
// the one script of the signed-in pages, which this loads.
import('./app.js');
