// Who gets a key: the page first, the menu's shortcut only for a key the
// page leaves alone, and quit and close whatever the page does. The keys
// are real key events dispatched by GTK into a window that carries the
// application's own menu bar.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/menu.h"
#include "harness.h"
#include "keyboard.h"
#include "webview/gtk/gobject_ptr.h"
#include "webview/gtk/key_routing.h"

namespace webview::gtk::testing {
namespace {

using nlohmann::json;

constexpr GdkModifierType kCtrl = GDK_CONTROL_MASK;
constexpr auto kCtrlShift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

// A page with text to select and a field to edit, recording every keydown
// and calling preventDefault on them while window.claim is true.
constexpr std::string_view kPage = R"JS(
  document.body.innerHTML =
      '<p id="text">Compte rendu de la séance</p><textarea id="editor">brouillon</textarea>';
  window.editor = document.getElementById('editor');
  window.seen = [];
  window.claim = false;
  document.addEventListener('keydown', (e) => {
    seen.push((e.ctrlKey ? 'Ctrl+' : '') + (e.shiftKey ? 'Shift+' : '') + e.key.toLowerCase());
    if (window.claim) e.preventDefault();
  }, true);
  true
)JS";

struct Key {
  std::string name;  // as the page records it
  guint keyval;
  GdkModifierType modifiers;
};

class Keys : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    app().set_menu(app::build_menu(), [this](std::string_view id) { events_.emplace_back(id); });
    // Count the standard items' activations (their actions are the menu's).
    for (const char* name :
         {"std-undo", "std-redo", "std-cut", "std-copy", "std-paste", "std-select-all", "std-hide",
          "std-minimize", "std-quit", "std-close-window"}) {
      GAction* action = g_action_map_lookup_action(G_ACTION_MAP(app().application()), name);
      ASSERT_NE(action, nullptr) << name;
      g_signal_connect(action, "activate",
                       G_CALLBACK(+[](GSimpleAction* action, GVariant*, gpointer counts) {
                         ++(*static_cast<std::map<std::string, int>*>(
                             counts))[g_action_get_name(G_ACTION(action))];
                       }),
                       &standard_);
    }
    window_ =
        open({.label = "main", .title = "ZEVA Notara", .url = "about:blank", .inner = {700, 500}});
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(js(std::string(kPage)), true);
    gtk_widget_grab_focus(GTK_WIDGET(native_view(*window_)));
  }

  void TearDown() override {
    for (const char* name :
         {"std-undo", "std-redo", "std-cut", "std-copy", "std-paste", "std-select-all", "std-hide",
          "std-minimize", "std-quit", "std-close-window"}) {
      if (GAction* action = g_action_map_lookup_action(G_ACTION_MAP(app().application()), name))
        g_signal_handlers_disconnect_by_data(action, &standard_);
    }
    BackendTest::TearDown();
  }

  json js(const std::string& script) { return eval_json(window_->web_view(), script); }

  // Presses the key and waits until the page has seen it, or until it could
  // have: the page's answer to the key comes back before the answer to a
  // later script, so a shortcut the page declined has run by then.
  void press(const Key& key) {
    ASSERT_TRUE(press_key(*window_, key.keyval, key.modifiers)) << key.name;
    ASSERT_TRUE(run_until([&] { return js("seen[seen.length - 1]") == key.name; }))
        << key.name << " never reached the page; it saw " << js("seen").dump();
  }

  // Presses a key the page must not see, then F2, which it sees: had the
  // first reached it, it would have come first.
  void press_unseen(const Key& key) {
    js("seen = []; true");
    ASSERT_TRUE(press_key(*window_, key.keyval, key.modifiers)) << key.name;
    press({"f2", GDK_KEY_F2, GdkModifierType{}});
    EXPECT_EQ(js("seen"), json({"f2"})) << key.name << " reached the page";
  }

  webview::Window* window_ = nullptr;
  std::vector<std::string> events_;
  std::map<std::string, int> standard_;
};

// Every key the menu bar binds that a page may want for itself.
const std::vector<Key>& page_keys() {
  static const std::vector<Key> keys{
      {"Ctrl+z", GDK_KEY_z, kCtrl},
      {"Ctrl+Shift+z", GDK_KEY_Z, kCtrlShift},
      {"Ctrl+x", GDK_KEY_x, kCtrl},
      {"Ctrl+c", GDK_KEY_c, kCtrl},
      {"Ctrl+v", GDK_KEY_v, kCtrl},
      {"Ctrl+a", GDK_KEY_a, kCtrl},
      {"Ctrl+r", GDK_KEY_r, kCtrl},
      {"Ctrl+h", GDK_KEY_h, kCtrl},
      {"Ctrl+m", GDK_KEY_m, kCtrl},
      {"Ctrl+,", GDK_KEY_comma, kCtrl},
      {"Ctrl+=", GDK_KEY_equal, kCtrl},
      {"Ctrl+-", GDK_KEY_minus, kCtrl},
      {"Ctrl+0", GDK_KEY_0, kCtrl},
      {"Ctrl+Shift+h", GDK_KEY_H, kCtrlShift},
      {"Ctrl+Shift+l", GDK_KEY_L, kCtrlShift},
      {"Ctrl+Shift+n", GDK_KEY_N, kCtrlShift},
      {"Ctrl+Shift+s", GDK_KEY_S, kCtrlShift},
      {"Ctrl+Shift+f", GDK_KEY_F, kCtrlShift},
  };
  return keys;
}

TEST_F(Keys, APageThatClaimsItsKeysKeepsThemFromTheMenu) {
  js("editor.focus(); editor.setSelectionRange(3, 3); claim = true; true");
  for (const Key& key : page_keys()) {
    SCOPED_TRACE(key.name);
    press(key);
  }
  EXPECT_TRUE(events_.empty()) << "menu items ran: " << events_.size();
  EXPECT_TRUE(standard_.empty()) << "standard items ran: " << standard_.size();
  // The editing keys did nothing in the field either: the page took them.
  EXPECT_EQ(js("[editor.value, editor.selectionStart, editor.selectionEnd]"),
            json({"brouillon", 3, 3}));
}

TEST_F(Keys, KeysThePageLeavesAloneRunTheMenuItems) {
  struct Case {
    Key key;
    std::string event;     // the menu item's id, or
    std::string standard;  // the standard item's action
  };
  const std::vector<Case> cases{
      {{"Ctrl+r", GDK_KEY_r, kCtrl}, "reload", ""},
      {{"Ctrl+,", GDK_KEY_comma, kCtrl}, "server", ""},
      {{"Ctrl+Shift+h", GDK_KEY_H, kCtrlShift}, "page:home", ""},
      {{"Ctrl+Shift+f", GDK_KEY_F, kCtrlShift}, "page:folders", ""},
      {{"Ctrl+=", GDK_KEY_equal, kCtrl}, "zoom-in", ""},
      {{"Ctrl+h", GDK_KEY_h, kCtrl}, "", "std-hide"},
      {{"Ctrl+m", GDK_KEY_m, kCtrl}, "", "std-minimize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.name);
    events_.clear();
    standard_.clear();
    press(c.key);
    if (!c.event.empty()) {
      EXPECT_TRUE(run_until([&] { return !events_.empty(); }));
      EXPECT_EQ(events_, std::vector<std::string>{c.event});
    } else {
      EXPECT_TRUE(run_until([&] { return standard_[c.standard] == 1; }));
    }
  }

  // Ctrl+A with nothing claimed selects the page's text.
  press({"Ctrl+a", GDK_KEY_a, kCtrl});
  EXPECT_TRUE(run_until([&] {
    return js("getSelection().toString().includes('Compte rendu de la séance')") == true;
  }));
}

TEST_F(Keys, ZoomKeysAsKeyboardsProduceThem) {
  const std::vector<std::pair<Key, std::string>> cases{
      {{"Ctrl+=", GDK_KEY_equal, kCtrl}, "zoom-in"},
      // Shift+= on this keyboard map.
      {{"Ctrl+Shift++", GDK_KEY_plus, kCtrl}, "zoom-in"},
      {{"Ctrl++", GDK_KEY_KP_Add, kCtrl}, "zoom-in"},
      {{"Ctrl+-", GDK_KEY_minus, kCtrl}, "zoom-out"},
      {{"Ctrl+-", GDK_KEY_KP_Subtract, kCtrl}, "zoom-out"},
      {{"Ctrl+0", GDK_KEY_0, kCtrl}, "zoom-reset"},
      // With Num Lock on.
      {{"Ctrl+0", GDK_KEY_KP_0, kCtrl}, "zoom-reset"},
  };
  for (const auto& [key, id] : cases) {
    SCOPED_TRACE(std::string(gdk_keyval_name(key.keyval)));
    events_.clear();
    press(key);
    EXPECT_TRUE(run_until([&] { return !events_.empty(); }));
    EXPECT_EQ(events_, std::vector<std::string>{id});
  }
}

TEST_F(Keys, QuitAndCloseStayTheApplicationsWhateverThePageDoes) {
  js("editor.focus(); claim = true; true");
  press_unseen({"Ctrl+q", GDK_KEY_q, kCtrl});
  EXPECT_EQ(standard_["std-quit"], 1);
  press({"Ctrl+Shift+q", GDK_KEY_Q, kCtrlShift});  // not the quit key: the page's
  EXPECT_EQ(standard_["std-quit"], 1);

  ASSERT_TRUE(press_key(*window_, GDK_KEY_w, kCtrl));
  EXPECT_TRUE(run_until([&] { return app().window("main") == nullptr; }))
      << "Ctrl+W should close the window";
  EXPECT_EQ(standard_["std-close-window"], 1);
}

TEST_F(Keys, TheApplicationOwnsExactlyQuitAndClose) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  ASSERT_NE(keymap, nullptr);
  // A key event as the keyboard gives it: the key of `letter`'s lower case.
  auto event = [&](guint letter, guint state) {
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    EXPECT_TRUE(gdk_keymap_get_entries_for_keyval(keymap, letter, &keys, &count));
    GdkEventKey key{};
    key.type = GDK_KEY_PRESS;
    key.state = state;
    key.hardware_keycode = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
    key.group = 0;
    guint produced = 0;
    gdk_keymap_translate_keyboard_state(keymap, key.hardware_keycode,
                                        static_cast<GdkModifierType>(state), 0, &produced, nullptr,
                                        nullptr, nullptr);
    key.keyval = produced;
    g_free(keys);
    return key;
  };
  const guint ctrl = GDK_CONTROL_MASK, shift = GDK_SHIFT_MASK, lock = GDK_LOCK_MASK;
  const struct {
    std::string name;
    guint letter, state;
    bool owned;
  } cases[] = {
      {"Ctrl+Q", GDK_KEY_q, ctrl, true},
      {"Ctrl+Q, Caps Lock on", GDK_KEY_q, ctrl | lock, true},
      {"Ctrl+W", GDK_KEY_w, ctrl, true},
      {"Ctrl+Shift+Q", GDK_KEY_q, ctrl | shift, false},
      {"Ctrl+Alt+W", GDK_KEY_w, ctrl | GDK_MOD1_MASK, false},
      {"Q", GDK_KEY_q, 0, false},
      {"Ctrl+R", GDK_KEY_r, ctrl, false},
      {"Ctrl+Z", GDK_KEY_z, ctrl, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_application_key(keymap, event(c.letter, c.state)), c.owned);
  }
}

TEST_F(Keys, EditingItemsStillWorkFromTheMenu) {
  js("editor.focus(); editor.setSelectionRange(0, 0); true");
  GActionGroup* actions = G_ACTION_GROUP(app().application());
  g_action_group_activate_action(actions, "std-select-all", nullptr);
  EXPECT_TRUE(run_until([&] {
    return js("[editor.selectionStart, editor.selectionEnd]") == json({0, 9});
  }));
  g_action_group_activate_action(actions, "std-copy", nullptr);
  js("editor.setSelectionRange(9, 9); true");
  g_action_group_activate_action(actions, "std-paste", nullptr);
  EXPECT_TRUE(run_until([&] { return js("editor.value") == "brouillonbrouillon"; }));
  g_action_group_activate_action(actions, "std-undo", nullptr);
  EXPECT_TRUE(run_until([&] { return js("editor.value") == "brouillon"; }));
}

TEST_F(Keys, TheMenuOffersNothingThatDoesNothing) {
  GMenuModel* bar = gtk_application_get_menubar(app().application());
  ASSERT_NE(bar, nullptr);
  GObjectPtr<GMenuModel> first = adopt(g_menu_model_get_item_link(bar, 0, G_MENU_LINK_SUBMENU));
  ASSERT_NE(first.get(), nullptr);
  std::vector<std::string> labels;
  for (gint s = 0; s < g_menu_model_get_n_items(first.get()); ++s) {
    GObjectPtr<GMenuModel> section =
        adopt(g_menu_model_get_item_link(first.get(), s, G_MENU_LINK_SECTION));
    ASSERT_NE(section.get(), nullptr);
    for (gint i = 0; i < g_menu_model_get_n_items(section.get()); ++i) {
      gchar* label = nullptr;
      g_menu_model_get_item_attribute(section.get(), i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
      labels.emplace_back(label ? label : "");
      g_free(label);
    }
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"À propos de ZEVA Notara",
                                              "Rechercher une mise à jour…", "Connexion serveur…",
                                              "Masquer ZEVA Notara", "Quitter ZEVA Notara"}));
}

}  // namespace
}  // namespace webview::gtk::testing
