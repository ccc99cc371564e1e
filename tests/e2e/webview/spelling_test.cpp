// Spelling in the editable fields of platform pages: a French word typed
// wrong is underlined, and the engine's context menu offers a correction.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "harness.h"
#include "keyboard.h"

namespace webview::gtk::testing {
namespace {

using nlohmann::json;

struct Rect {
  int x, y, width, height;
};

class Spelling : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    window_ = open({.label = "main",
                    .title = "ZEVA Notara",
                    .url = "about:blank",
                    .inner = {700, 400},
                    .page = webview::PageHandlers{}});
    ASSERT_NE(window_, nullptr);
    gtk_widget_grab_focus(GTK_WIDGET(native_view(*window_)));
    g_signal_connect(native_view(*window_), "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                    WebKitHitTestResult*, gpointer self) -> gboolean {
                       auto& seen = static_cast<Spelling*>(self)->menu_;
                       seen.clear();
                       for (GList* item = webkit_context_menu_get_items(menu); item;
                            item = item->next) {
                         auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
                         if (webkit_context_menu_item_get_stock_action(entry) !=
                             WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS)
                           continue;
                         // The item's label is only reachable through its GtkAction.
                         G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                         GtkAction* action = webkit_context_menu_item_get_action(entry);
                         seen.emplace_back(action ? gtk_action_get_label(action) : "");
                         G_GNUC_END_IGNORE_DEPRECATIONS
                       }
                       static_cast<Spelling*>(self)->menu_shown_ = true;
                       return TRUE;  // looked at, not shown
                     }),
                     this);
  }

  json js(const std::string& script) { return eval_json(window_->web_view(), script); }

  // The element's box in the view's pixels.
  Rect field(const std::string& id = "field") {
    const json box = js("(() => { const r = document.getElementById('" + id +
                        "').getBoundingClientRect();"
                        " return [r.x, r.y, r.width, r.height].map(Math.round); })()");
    return {box[0], box[1], box[2], box[3]};
  }

  // How many pixels of the element are drawn in the red of a spelling mark.
  int red_pixels(const std::string& id = "field") {
    WebKitWebView* view = native_view(*window_);
    cairo_surface_t* shot = nullptr;
    bool done = false;
    struct Wait {
      cairo_surface_t** shot;
      bool* done;
    } wait{&shot, &done};
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* wait = static_cast<Wait*>(data);
          *wait->shot =
              webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          *wait->done = true;
        },
        &wait);
    if (!run_until([&] { return done; }) || !shot) return -1;
    cairo_surface_flush(shot);
    const Rect box = field(id);
    const int stride = cairo_image_surface_get_stride(shot);
    const unsigned char* data = cairo_image_surface_get_data(shot);
    const int width = cairo_image_surface_get_width(shot);
    const int height = cairo_image_surface_get_height(shot);
    int red = 0;
    for (int y = std::max(0, box.y); y < std::min(height, box.y + box.height); ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
      for (int x = std::max(0, box.x); x < std::min(width, box.x + box.width); ++x) {
        const uint32_t pixel = row[x];  // ARGB32
        const int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
        if (r > 150 && g < 110 && b < 110) ++red;
      }
    }
    cairo_surface_destroy(shot);
    return red;
  }

  // A right click on the first word of the field, as the mouse gives it.
  void right_click_first_word() {
    GtkWidget* view = GTK_WIDGET(native_view(*window_));
    const Rect box = field();
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
    event->button.send_event = FALSE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = box.x + 12;
    event->button.y = box.y + 12;
    event->button.button = GDK_BUTTON_SECONDARY;
    gdk_event_set_device(
        event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    event->type = GDK_BUTTON_RELEASE;
    gtk_main_do_event(event);
    gdk_event_free(event);
  }

  webview::Window* window_ = nullptr;
  std::vector<std::string> menu_;
  bool menu_shown_ = false;
};

TEST_F(Spelling, AMisspeltFrenchWordIsMarkedAndACorrectionOffered) {
  const struct {
    std::string typed;  // on the keyboard, then a space ends the word
    bool marked;
    std::string suggestion;  // among the menu's guesses
  } cases[] = {
      {"seance", true, "séance"},  // the accent forgotten
      {"compte", false, ""},
  };
  // Typed as soon as the page is there: the dictionaries, loaded late to
  // spare the start-up, are there for the first word already.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_EQ(js("document.body.innerHTML = '<textarea id=\"field\" rows=\"3\" cols=\"30\" "
                 "style=\"font: 20px sans-serif; color: black; background: white\"></textarea>';"
                 " document.getElementById('field').focus(); true"),
              true);
    for (const char letter : c.typed)
      ASSERT_TRUE(press_key(*window_, gdk_unicode_to_keyval(letter)));
    ASSERT_TRUE(press_key(*window_, GDK_KEY_space));
    ASSERT_TRUE(
        run_until([&] { return js("document.getElementById('field').value") == c.typed + " "; }));

    if (c.marked) {
      EXPECT_TRUE(run_until([&] { return red_pixels() > 0; })) << "no mark under the word";
    }

    menu_.clear();
    menu_shown_ = false;
    right_click_first_word();
    ASSERT_TRUE(run_until([&] { return menu_shown_; })) << "no context menu";
    if (c.suggestion.empty()) {
      EXPECT_TRUE(menu_.empty()) << menu_.front();
    } else {
      EXPECT_NE(std::find(menu_.begin(), menu_.end(), c.suggestion), menu_.end())
          << "guesses: " << json(menu_).dump();
    }
    if (!c.marked) {
      // The checker was asked about the word when it ended, and again for
      // the menu: a mark would be drawn by now.
      EXPECT_EQ(red_pixels(), 0);
    }
  }
  // The engine loads only the dictionaries the system has.
  const gchar* const* languages =
      webkit_web_context_get_spell_checking_languages(app().web_context());
  ASSERT_TRUE(languages && languages[0]) << "no dictionary at all";
  EXPECT_STREQ(languages[0], "fr_FR") << "no French dictionary (hunspell-fr)";
}

// Typing into a paragraph of 20,000 words (a transcript pasted into the
// editor): the engine would check the whole paragraph at every word, and
// hold each key for seconds to minutes. The keys reach the page at once,
// while a short paragraph beside it keeps its spelling, and the long one
// gets its own back once it is short again.
TEST_F(Spelling, KeysReachAVeryLongParagraphAtOnceAndShortOnesAreStillChecked) {
  ASSERT_EQ(js("const words = ['compte', 'rendu', 'de', 'la', 'séance', 'du', 'conseil', 'les',"
               "  'membres', 'ont', 'adopté', 'le', 'budget', 'pour', 'année', 'prochaine'];"
               "document.body.innerHTML = '<div id=\"editor\" contenteditable=\"true\""
               "  style=\"font: 20px sans-serif; color: black; background: white\">"
               "  <p id=\"field\">Ordre du jour</p><p id=\"transcript\"></p></div>';"
               "transcript.textContent ="
               "  Array.from({length: 20000}, (_, i) => words[i % words.length]).join(' ');"
               "window.inputs = 0;"
               "editor.addEventListener('input', () => inputs++);"
               "window.caretAtEnd = (element) => {"
               "  const range = document.createRange();"
               "  range.setStart(element.firstChild, element.firstChild.length);"
               "  getSelection().removeAllRanges(); getSelection().addRange(range); };"
               "editor.focus(); caretAtEnd(transcript); true"),
            true);
  app().load_spelling();

  // Words typed at the end of the transcript, each space asking for a check.
  const std::string typed = " ordre du jour valide par le bureau ";
  for (const char letter : typed) ASSERT_TRUE(press_key(*window_, gdk_unicode_to_keyval(letter)));
  EXPECT_TRUE(run_until([&] { return js("inputs") == json(typed.size()); }))
      << js("inputs").dump() << " of " << typed.size() << " keys reached the page";

  // A short paragraph of the same editor: a misspelt word is marked.
  ASSERT_EQ(js("caretAtEnd(field); true"), true);
  for (const char letter : std::string(" seance "))
    ASSERT_TRUE(press_key(*window_, gdk_unicode_to_keyval(letter)));
  EXPECT_TRUE(run_until([&] { return red_pixels("field") > 0; })) << "no mark in the short one";

  // Cut down to a few words, the transcript is checked again.
  ASSERT_EQ(js("transcript.textContent = 'Le budget est'; caretAtEnd(transcript); true"), true);
  for (const char letter : std::string(" seance "))
    ASSERT_TRUE(press_key(*window_, gdk_unicode_to_keyval(letter)));
  EXPECT_TRUE(run_until([&] { return red_pixels("transcript") > 0; }))
      << "no mark once it is short";
}

// Text that arrives without a key (pasted with the mouse, set by the page)
// is checked too: the dictionaries follow the first page without a key.
TEST_F(Spelling, TheDictionariesComeWithoutAKey) {
  EXPECT_TRUE(run_until([&] {
    const gchar* const* languages =
        webkit_web_context_get_spell_checking_languages(app().web_context());
    return languages && languages[0];
  })) << "no dictionary loaded after the page";
}

}  // namespace
}  // namespace webview::gtk::testing
