// The view's orbit controls with a CAD viewer's wheel: a notch zooms about 18 % toward the
// pointer, whatever unit the wheel counts in, and a trackpad's small deltas zoom by as much less.

import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

// What a notch zooms: the distance to what is under the pointer divided by this.
export const NOTCH_ZOOM = 1.18;
// A notch in each of the wheel's units: pixels (as Chromium counts one), lines (browsers that
// count lines give three a notch) and pages (one a notch, where the system scrolls by pages).
const NOTCH_PIXELS = 100;
const PIXELS_IN = [1, NOTCH_PIXELS / 3, NOTCH_PIXELS];
// At most this many notches an event: a flung trackpad or a page's worth does not jump through
// the model in one frame.
const MOST_NOTCHES = 4;
// The controls zoom by 0.95 to the power of zoomSpeed for each 100 of their delta.
const DELTA_A_NOTCH = 100 * Math.log(NOTCH_ZOOM) / -Math.log(0.95);

export class ViewControls extends OrbitControls {
  // The wheel's event as the controls take it: its delta in their units, a notch giving
  // NOTCH_ZOOM (zoomSpeed stays 1, so that a drag's dolly keeps its own speed). A trackpad's
  // pinch (a wheel with Ctrl, the key not held) keeps the controls' own rate.
  _customWheelEvent(event) {
    const pixels = event.deltaY * (PIXELS_IN[event.deltaMode] || 1);
    const pinch = event.ctrlKey && !this._controlActive;
    const notches = Math.max(-MOST_NOTCHES, Math.min(MOST_NOTCHES, pixels / NOTCH_PIXELS));
    const deltaY = pinch ? event.deltaY * 10 : notches * DELTA_A_NOTCH / Math.max(this.zoomSpeed, 1e-6);
    return { clientX: event.clientX, clientY: event.clientY, deltaY };
  }
}
