// Layout checks of the local screen, evaluated in the page by the layout
// test. Defines window.__zevaLayout:
//   check()       problems of what is shown now: every text and control the
//                 user can see (inside the drawer while it is open, the rest
//                 of the page lying behind it then) is scrolled into view and
//                 hit-tested at the centre of its text or box; any other
//                 element on top is a problem. Nothing may reach past the
//                 sides of the window or of its scrolling box.
//   focused()     the focused element, described, or a problem when it is
//                 not where the user can see it: out of view or covered.
//   record()      adds the focused element to the focus order.
//   order()       problems of the recorded focus order: a step that goes
//                 back against the reading order (down the page, left to
//                 right on a line), and shown controls never reached.
(() => {
  const style = (n) => getComputedStyle(n);

  function describe(n) {
    if (!n || n === document.body) return 'body';
    const data = [...n.attributes]
      .filter((a) => a.name.startsWith('data-') || a.name === 'id')
      .map((a) => (a.value ? `${a.name}="${a.value}"` : a.name))
      .join(' ');
    const text = (n.getAttribute('aria-label') || n.textContent || n.placeholder || '')
      .trim()
      .replace(/\s+/g, ' ')
      .slice(0, 40);
    return `<${n.tagName.toLowerCase()}${data ? ' ' + data : ''}> «${text}»`;
  }

  const drawer = () => document.querySelector('#server-settings.is-open');
  const scope = () => drawer() ?? document.body;

  // Shown to the user: rendered, visible, not transparent, not inside a
  // closed disclosure, bigger than a clipped-away dot.
  function shown(n) {
    if (!n.isConnected) return false;
    const visible = n.checkVisibility({
      opacityProperty: true,
      visibilityProperty: true,
      contentVisibilityAuto: true,
    });
    if (!visible) return false;
    const r = n.getBoundingClientRect();
    return r.width > 1 && r.height > 1;
  }

  const isControl = (n) =>
    n.matches('button, input, select, textarea, summary, a[href], [tabindex]:not([tabindex="-1"])');

  function ownText(n) {
    return [...n.childNodes].some((c) => c.nodeType === 3 && c.textContent.trim() !== '');
  }

  // Points where the user looks: the middle of each line of the element's
  // own text, or the middle of a control.
  function points(n) {
    if (isControl(n) || !ownText(n)) {
      const r = n.getBoundingClientRect();
      return [{ x: r.left + r.width / 2, y: r.top + r.height / 2 }];
    }
    const out = [];
    for (const c of n.childNodes) {
      if (c.nodeType !== 3 || c.textContent.trim() === '') continue;
      const range = document.createRange();
      range.selectNodeContents(c);
      for (const r of range.getClientRects()) {
        if (r.width < 2 || r.height < 2) continue;
        out.push({ x: r.left + r.width / 2, y: r.top + r.height / 2 });
      }
    }
    return out;
  }

  function scroller(n) {
    for (let a = n.parentElement; a; a = a.parentElement) {
      const s = style(a);
      if (/(auto|scroll)/.test(s.overflowY) && a.scrollHeight > a.clientHeight) return a;
    }
    return document.scrollingElement;
  }

  // The problem with `n` where it is now, or null.
  function coverProblem(n) {
    const sc = scroller(n);
    const box = sc === document.scrollingElement
      ? { top: 0, bottom: innerHeight }
      : sc.getBoundingClientRect();
    for (const p of points(n)) {
      if (p.y < Math.max(0, box.top) || p.y > Math.min(innerHeight, box.bottom) ||
          p.x < 0 || p.x > innerWidth) {
        return `${describe(n)} is out of view`;
      }
      const hit = document.elementFromPoint(p.x, p.y);
      if (!hit) return `${describe(n)} is out of view`;
      if (hit !== n && !n.contains(hit)) return `${describe(n)} is covered by ${describe(hit)}`;
    }
    return null;
  }

  function candidates() {
    return [...scope().querySelectorAll('*')].filter(
      (n) => !n.closest('script, style, head') && (isControl(n) || ownText(n)) && shown(n),
    );
  }

  // What the user sees of a focused control: the control, or its label when
  // the control itself is drawn by something else (the switch).
  function visibleFace(n) {
    if (shown(n)) return n;
    const label = n.labels && n.labels[0];
    return label && shown(label) ? label : n;
  }

  function check() {
    const problems = [];
    const root = document.scrollingElement;
    if (root.scrollWidth > innerWidth + 1) problems.push(`the page scrolls sideways (${root.scrollWidth} > ${innerWidth})`);
    for (const n of [...scope().querySelectorAll('*'), scope()]) {
      if (!shown(n)) continue;
      const s = style(n);
      if (/(hidden|clip|auto|scroll)/.test(s.overflowX) && n.scrollWidth > n.clientWidth + 1) {
        problems.push(`${describe(n)} cuts off its content sideways (${n.scrollWidth} > ${n.clientWidth})`);
      }
    }
    for (const n of candidates()) {
      const r = n.getBoundingClientRect();
      if (r.left < -0.5 || r.right > innerWidth + 0.5) {
        problems.push(`${describe(n)} reaches past the window's side (${Math.round(r.left)}–${Math.round(r.right)})`);
      }
    }
    for (const n of candidates()) {
      n.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const problem = coverProblem(n);
      if (problem) problems.push(problem);
    }
    for (const sc of document.querySelectorAll('*')) sc.scrollTop = 0;
    return problems;
  }

  let recorded = [];

  function focused() {
    const n = document.activeElement;
    if (!n || n === document.body) return { name: 'body', problem: null };
    return { name: describe(n), problem: coverProblem(visibleFace(n)) };
  }

  function record() {
    const n = document.activeElement;
    const first = recorded.length > 0 && recorded[0] === n;
    if (n && n !== document.body && !first) recorded.push(n);
    return first;
  }

  function order() {
    const problems = [];
    // Positions with every box scrolled back to its start.
    for (const sc of document.querySelectorAll('*')) sc.scrollTop = 0;
    const place = (n) => {
      const r = visibleFace(n).getBoundingClientRect();
      let top = r.top;
      for (let a = n.parentElement; a; a = a.parentElement) top += a.scrollTop;
      return { top, bottom: top + r.height, left: r.left, right: r.right };
    };
    for (let i = 1; i < recorded.length; ++i) {
      const a = place(recorded[i - 1]);
      const b = place(recorded[i]);
      const overlap = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      const sameLine = overlap > 0.5 * Math.min(a.bottom - a.top, b.bottom - b.top);
      const forward = sameLine ? b.left >= a.left - 1 : b.top >= a.top - 1;
      if (!forward) {
        problems.push(`focus goes back from ${describe(recorded[i - 1])} to ${describe(recorded[i])}`);
      }
    }
    const seen = new Set(recorded);
    for (const n of candidates()) {
      if (!isControl(n) || n.disabled || n.tabIndex < 0) continue;
      if (!seen.has(n)) problems.push(`${describe(n)} is never reached with Tab`);
    }
    recorded = [];
    return problems;
  }

  window.__zevaLayout = Object.freeze({ check, focused, record, order, reset: () => (recorded = []) });
  return true;
})()
