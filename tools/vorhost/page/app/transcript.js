// The live transcript, as vorhost prints it: input lines, then one line per host event.

const KEEP = 1500;

export class Transcript {
  constructor(element) {
    this.element = element;
    // It follows the end until the user scrolls up, and again once they scroll back down.
    this.follow = true;
    element.addEventListener('scroll', () => {
      this.follow = element.scrollTop + element.clientHeight >= element.scrollHeight - 24;
    });
  }

  clear() {
    this.element.replaceChildren();
    this.follow = true;
  }

  add(records) {
    const stick = this.follow;
    const fragment = document.createDocumentFragment();
    for (const r of records) fragment.append(this.line(r));
    this.element.append(fragment);
    while (this.element.childElementCount > KEEP) this.element.firstElementChild.remove();
    if (stick) this.element.scrollTop = this.element.scrollHeight;
  }

  line(r) {
    const div = document.createElement('div');
    if (r.input !== undefined) {
      div.className = 'input';
      div.textContent = `${r.line}> ${r.input}`;
    } else if (r.event !== undefined) {
      div.className = `event ${r.event}`;
      div.textContent = `${r.event}${r.subject ? ' ' + r.subject : ''}${r.detail ? ': ' + r.detail : ''}` +
        `${r.command ? ` [#${r.command}]` : ''}`;
    } else if (r.expect !== undefined) {
      div.className = r.met ? 'event ok' : 'event unmet';
      div.textContent = r.met ? `ok: ${r.expect}` : `NOT MET: ${r.expect} (found ${r.found})`;
    } else if (r.error !== undefined) {
      div.className = 'event error';
      div.textContent = `error: ${r.error}`;
    } else if (r.note !== undefined) {
      div.className = 'event note';
      div.textContent = r.note;
    }
    return div;
  }
}
