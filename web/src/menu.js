// Served as /assets/js/menu.js: the page frame (navigation, user, sign-out).
import {startFrame} from './layout/frame.js';
import {whenReady} from './core/page.js';

whenReady(() => {
  startFrame();
});
