// Spelling that never holds the keys: the engine checks the whole paragraph
// around the caret each time a word is typed, in a time that grows faster
// than the paragraph (measured on WebKitGTK 2.50: some 10 ms at 300 words,
// 200 ms at 1,000, close to a second at 2,000, minutes at 20,000). A
// paragraph longer than the limit is therefore left unchecked while the
// user types in it, and checked again once it is short enough; every other
// paragraph keeps its spelling.
#pragma once

#include <cstddef>
#include <string>

namespace webview::gtk {

// The longest paragraph checked as the user types, in characters.
inline constexpr std::size_t kLongestCheckedParagraph = 3000;

// Document-start script of every frame of the platform's pages, in a world
// of its own: it sets spellcheck="false" on the block that holds a longer
// paragraph when the caret comes into it or text is typed or pasted there
// (before the engine checks it), and gives the block its own value back
// once the paragraph is short again. Text fields are judged by the line the
// caret is on.
std::string long_paragraphs_script();

}  // namespace webview::gtk
