/*
 * Builds, as one string, a script that watches typing, pasting and caret moves. It turns
 * spellcheck off on the block whose current paragraph, or text area line, passes
 * kLongestCheckedParagraph characters. The limit is spliced into the script as a number, and the
 * rest is one raw literal. Inside the script, check finds the caret's block and measures the text,
 * and judge pauses the block or restores it; the block's own spellcheck attribute is kept in a
 * WeakMap, where null means it had none. Restoring waits until the length falls below 90% of the
 * limit, so a paragraph near 3000 characters does not flip on every keystroke.
 */
#include "webview/gtk/long_paragraphs.h"

namespace webview::gtk {

std::string long_paragraphs_script() {
  std::string script = "(() => {\n  'use strict';\n  const LONGEST = ";
  // to_string gives a plain decimal integer, so the script reads "const LONGEST = 3000;".
  script += std::to_string(kLongestCheckedParagraph);
  // The listeners are added to the window in the capture phase. Their beforeinput counts the
  // characters about to come, from event.data or, for a paste or drop, the dataTransfer's plain
  // text, so the block is judged before that text lands. paragraphLength resets its count at each
  // break element, skipping what that element holds. It stops at the first break after the caret's
  // text node. For 'ab' <br> 'cde' with the caret in 'cde', the count reaches 2, resets at BR,
  // then ends at 3.
  script += R"js(;
  // Elements that end a paragraph, as a line break does.
  const BREAKS = new Set(['ADDRESS', 'ARTICLE', 'ASIDE', 'BLOCKQUOTE', 'BR', 'DD', 'DIV', 'DL',
    'DT', 'FIELDSET', 'FIGCAPTION', 'FIGURE', 'FOOTER', 'FORM', 'H1', 'H2', 'H3', 'H4', 'H5',
    'H6', 'HEADER', 'HR', 'LI', 'MAIN', 'NAV', 'OL', 'P', 'PRE', 'SECTION', 'TABLE', 'TD', 'TH',
    'TR', 'UL']);
  // The elements left unchecked here, with the spellcheck value they had.
  const paused = new WeakMap();

  // The editable block that holds the paragraph around `node`.
  const blockOf = (node) => {
    let element = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
    while (element && element.isContentEditable) {
      const parent = element.parentElement;
      if (BREAKS.has(element.tagName) || !parent || !parent.isContentEditable) return element;
      element = parent;
    }
    return null;
  };

  // The next node after `walker`'s current one and all it holds.
  const skip = (walker) => {
    while (walker.currentNode !== walker.root) {
      const next = walker.nextSibling();
      if (next) return next;
      if (!walker.parentNode()) return null;
    }
    return null;
  };

  // The length of the paragraph of `block` that holds the text node `text`:
  // its text between line breaks and the blocks nested in it.
  const paragraphLength = (block, text) => {
    const walker = document.createTreeWalker(block, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
    let length = 0;
    let found = false;
    let node = walker.nextNode();
    while (node) {
      if (node.nodeType === Node.TEXT_NODE) {
        length += node.length;
        found = found || node === text;
        node = walker.nextNode();
      } else if (BREAKS.has(node.tagName)) {
        if (found) break;
        length = 0;
        node = skip(walker);
      } else {
        node = walker.nextNode();
      }
    }
    return length;
  };

  // The length of the line of a text field the caret is on.
  const lineLength = (field) => {
    const text = field.value;
    const at = field.selectionStart ?? text.length;
    const start = text.lastIndexOf('\n', at - 1) + 1;
    const end = text.indexOf('\n', at);
    return (end < 0 ? text.length : end) - start;
  };

  const judge = (element, length) => {
    if (length > LONGEST) {
      if (paused.has(element)) return;
      paused.set(element, element.getAttribute('spellcheck'));
      element.setAttribute('spellcheck', 'false');
    } else if (paused.has(element) && length < LONGEST * 0.9) {
      const own = paused.get(element);
      paused.delete(element);
      if (own === null) element.removeAttribute('spellcheck');
      else element.setAttribute('spellcheck', own);
    }
  };

  // `coming`: characters about to be inserted at the caret.
  const check = (coming) => {
    const active = document.activeElement;
    if (active instanceof HTMLTextAreaElement) {
      judge(active, lineLength(active) + coming);
      return;
    }
    const selection = document.getSelection();
    if (!selection || !selection.rangeCount) return;
    const node = selection.getRangeAt(0).startContainer;
    const block = blockOf(node);
    if (!block) return;
    // A caret between elements: the whole block, to be safe.
    const length = node.nodeType === Node.TEXT_NODE ? paragraphLength(block, node)
                                                     : block.textContent.length;
    judge(block, length + coming);
  };

  addEventListener('beforeinput', (event) => {
    const data = event.data ?? (event.dataTransfer ? event.dataTransfer.getData('text/plain') : '');
    check(data ? data.length : 0);
  }, true);
  addEventListener('input', () => check(0), true);
  document.addEventListener('selectionchange', () => check(0));
})();
)js";
  return script;
}

}  // namespace webview::gtk
