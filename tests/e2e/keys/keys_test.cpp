// Who gets a key: the page first, the menu's shortcut only for a key the
// page leaves alone, and quit and close whatever the page does. The keys
// are real key events dispatched by GTK into a window that carries the
// application's own menu bar.
#include <gtest/gtest.h>
#include <gtk/gtkunixprint.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/menu.h"
#include "harness.h"
#include "keyboard.h"
#include "web_processes.h"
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
         {"std-undo", "std-redo", "std-cut", "std-copy", "std-paste", "std-select-all", "std-find",
          "std-print", "std-minimize", "std-quit", "std-close-window"}) {
      GAction* action = g_action_map_lookup_action(G_ACTION_MAP(app().application()), name);
      ASSERT_NE(action, nullptr) << name;
      g_signal_connect(action, "activate",
                       G_CALLBACK(+[](GSimpleAction* action, GVariant*, gpointer counts) {
                         ++(*static_cast<std::map<std::string, int>*>(
                             counts))[g_action_get_name(G_ACTION(action))];
                       }),
                       &standard_);
    }
    // A page window, as the platform's: it has the search bar.
    window_ = open({.label = "main",
                    .title = "ZEVA Notara",
                    .url = "about:blank",
                    .inner = {700, 500},
                    .page = webview::PageHandlers{}});
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(js(std::string(kPage)), true);
    gtk_widget_grab_focus(GTK_WIDGET(native_view(*window_)));
  }

  void TearDown() override {
    for (const char* name :
         {"std-undo", "std-redo", "std-cut", "std-copy", "std-paste", "std-select-all", "std-find",
          "std-print", "std-minimize", "std-quit", "std-close-window"}) {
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
      {"Ctrl+f", GDK_KEY_f, kCtrl},
      {"Ctrl+p", GDK_KEY_p, kCtrl},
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
      {{"Ctrl+m", GDK_KEY_m, kCtrl}, "", "std-minimize"},
      // No hiding of the application on Linux: the key stays the page's.
      {{"Ctrl+h", GDK_KEY_h, kCtrl}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.name);
    events_.clear();
    standard_.clear();
    press(c.key);
    if (c.event.empty() && c.standard.empty()) {
      // A shortcut the page declined has run once the page saw a later key.
      press({"f2", GDK_KEY_F2, GdkModifierType{}});
      EXPECT_TRUE(events_.empty());
      EXPECT_TRUE(standard_.empty());
    } else if (!c.event.empty()) {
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

TEST_F(Keys, AWindowWhosePageProcessEndedStillRunsTheMenuShortcuts) {
  // This window has no stopped page of its own: past the one reload it gets
  // by itself, its view stays without a page process, and such a view
  // swallows every key. « Recharger la page » is how the user gets it back.
  int ended = 0;
  const gulong handler =
      g_signal_connect(native_view(*window_), "web-process-terminated",
                       G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason,
                                      gpointer count) { ++*static_cast<int*>(count); }),
                       &ended);
  for (int end = 1; end <= 2; ++end) {
    SCOPED_TRACE(end);
    std::set<pid_t> processes;
    ASSERT_TRUE(run_until([&] { return (processes = web_processes()).size() == 1; }));
    ASSERT_TRUE(kill_process(*processes.begin()));
    ASSERT_TRUE(run_until([&] { return ended == end; }));
    // The first end brings a new process: killed only once it runs the page,
    // never while the engine is still starting it.
    if (end == 1) {
      ASSERT_TRUE(run_until([&] { return js("1 + 1") == 2; }));
    }
  }
  events_.clear();
  ASSERT_TRUE(press_key(*window_, GDK_KEY_r, kCtrl));
  EXPECT_TRUE(run_until([&] { return !events_.empty(); }));
  EXPECT_EQ(events_, std::vector<std::string>{"reload"});
  g_signal_handler_disconnect(native_view(*window_), handler);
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
  EXPECT_EQ(labels,
            (std::vector<std::string>{"À propos de ZEVA Notara", "Rechercher une mise à jour…",
                                      "Connexion serveur…", "Imprimer…", "Quitter ZEVA Notara"}));
}

// Every widget of type `type` under `root`, in tree order.
void collect(GtkWidget* root, GType type, std::vector<GtkWidget*>& found) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) found.push_back(root);
  if (!GTK_IS_CONTAINER(root)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  for (GList* child = children; child; child = child->next)
    collect(GTK_WIDGET(child->data), type, found);
  g_list_free(children);
}

GtkWidget* first_of(GtkWidget* root, GType type) {
  std::vector<GtkWidget*> found;
  collect(root, type, found);
  return found.empty() ? nullptr : found.front();
}

// Every item label of a menu model, submenus and sections included.
void menu_labels(GMenuModel* model, std::vector<std::string>& labels) {
  for (gint i = 0; i < g_menu_model_get_n_items(model); ++i) {
    gchar* label = nullptr;
    const bool titled =
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
    GObjectPtr<GMenuModel> submenu =
        adopt(g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU));
    GObjectPtr<GMenuModel> section =
        adopt(g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION));
    // Submenu titles are labels the user reads too.
    if (titled) labels.emplace_back(label);
    g_free(label);
    if (submenu) menu_labels(submenu.get(), labels);
    if (section) menu_labels(section.get(), labels);
  }
}

TEST_F(Keys, EveryMenuItemHasALabelOfItsOwnAndGnomesKeys) {
  std::vector<std::string> labels;
  menu_labels(gtk_application_get_menubar(app().application()), labels);
  std::set<std::string> seen;
  for (const std::string& label : labels) EXPECT_TRUE(seen.insert(label).second) << label;
  for (const char* label : {"Rechercher…", "Imprimer…", "Minimiser", "Maximiser", "Réduire"})
    EXPECT_TRUE(seen.contains(label)) << label;
  EXPECT_FALSE(seen.contains("Masquer ZEVA Notara"));

  // No item takes Ctrl+H; find and print have the keys every program gives them.
  std::map<std::string, std::string> owner;
  GStrvPtr actions(gtk_application_list_action_descriptions(app().application()));
  for (gchar** action = actions.get(); *action; ++action) {
    GStrvPtr accels(gtk_application_get_accels_for_action(app().application(), *action));
    for (gchar** accel = accels.get(); *accel; ++accel) owner[*accel] = *action;
  }
  EXPECT_FALSE(owner.contains("<Primary>h")) << owner["<Primary>h"];
  EXPECT_EQ(owner["<Primary>f"], "app.std-find");
  EXPECT_EQ(owner["<Primary>p"], "app.std-print");
}

TEST_F(Keys, CtrlFSearchesThePageAndEscapeClosesTheBar) {
  js("document.body.innerHTML = '<p>Compte rendu</p><p>Le compte des voix</p>"
     "<p>À mettre au COMPTE du bureau</p>'; true");
  GtkWidget* toplevel = GTK_WIDGET(native_window(*window_));
  GtkWidget* view = GTK_WIDGET(native_view(*window_));
  auto* bar = GTK_SEARCH_BAR(first_of(toplevel, GTK_TYPE_SEARCH_BAR));
  ASSERT_NE(bar, nullptr);
  ASSERT_FALSE(gtk_search_bar_get_search_mode(bar));
  GtkWidget* entry = first_of(GTK_WIDGET(bar), GTK_TYPE_SEARCH_ENTRY);
  GtkWidget* count = first_of(GTK_WIDGET(bar), GTK_TYPE_LABEL);
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(count, nullptr);
  auto shown = [&] { return std::string(gtk_label_get_text(GTK_LABEL(count))); };

  ASSERT_TRUE(press_key(*window_, GDK_KEY_f, kCtrl));
  ASSERT_TRUE(run_until([&] { return gtk_search_bar_get_search_mode(bar) == TRUE; }));
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(toplevel)), entry);
  EXPECT_EQ(standard_["std-find"], 1);

  for (const guint key : {GDK_KEY_c, GDK_KEY_o, GDK_KEY_m, GDK_KEY_p, GDK_KEY_t, GDK_KEY_e})
    ASSERT_TRUE(press_key(*window_, key));
  EXPECT_TRUE(run_until([&] { return shown() == "1 sur 3"; })) << shown();
  EXPECT_TRUE(run_until([&] { return js("getSelection().toString()") == "Compte"; }));

  const struct {
    GdkModifierType modifiers;
    std::string shown;
    std::string selected;
  } steps[] = {
      {GdkModifierType{}, "2 sur 3", "compte"},
      {GdkModifierType{}, "3 sur 3", "COMPTE"},
      {GdkModifierType{}, "1 sur 3", "Compte"},  // round to the first
      {GDK_SHIFT_MASK, "3 sur 3", "COMPTE"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.shown);
    ASSERT_TRUE(press_key(*window_, GDK_KEY_Return, step.modifiers));
    EXPECT_EQ(shown(), step.shown);
    EXPECT_TRUE(run_until([&] { return js("getSelection().toString()") == step.selected; }))
        << js("getSelection().toString()");
  }

  ASSERT_TRUE(press_key(*window_, GDK_KEY_x));
  EXPECT_TRUE(run_until([&] { return shown() == "Aucun résultat"; })) << shown();

  ASSERT_TRUE(press_key(*window_, GDK_KEY_Escape));
  EXPECT_FALSE(gtk_search_bar_get_search_mode(bar));
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(toplevel)), view);

  // Open again: a new search, as in the desktop's other search bars.
  ASSERT_TRUE(press_key(*window_, GDK_KEY_f, kCtrl));
  ASSERT_TRUE(run_until([&] { return gtk_search_bar_get_search_mode(bar) == TRUE; }));
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(toplevel)), entry);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "");
  EXPECT_EQ(shown(), "");
}

TEST_F(Keys, CtrlPPrintsThePageThroughTheSystemDialog) {
  // The print-to-file printer every GTK installation has.
  std::string file_printer;
  gtk_enumerate_printers(
      [](GtkPrinter* printer, gpointer data) -> gboolean {
        if (!gtk_printer_is_virtual(printer) || !gtk_printer_accepts_pdf(printer)) return FALSE;
        *static_cast<std::string*>(data) = gtk_printer_get_name(printer);
        return TRUE;
      },
      &file_printer, nullptr, TRUE);
  ASSERT_FALSE(file_printer.empty());

  js("document.body.innerHTML = '<h1>Compte rendu de la séance</h1>'; true");
  const std::filesystem::path output = dir_.path() / "compte-rendu.pdf";

  // The dialog runs a loop of its own: it is answered from a source of the
  // main context, as the user would answer it.
  struct Answer {
    GtkWindow* parent;
    std::string printer;
    std::string uri;
    GtkWidget* dialog = nullptr;
    bool transient_for_page = false;
    bool answered = false;
  } answer{native_window(*window_), file_printer,
           GCharPtr(g_filename_to_uri(output.c_str(), nullptr, nullptr)).get()};
  const guint source = g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto& answer = *static_cast<Answer*>(data);
        if (!answer.dialog) {
          GList* toplevels = gtk_window_list_toplevels();
          for (GList* item = toplevels; item; item = item->next) {
            if (GTK_IS_PRINT_UNIX_DIALOG(item->data) &&
                gtk_widget_get_visible(GTK_WIDGET(item->data)))
              answer.dialog = GTK_WIDGET(item->data);
          }
          g_list_free(toplevels);
          if (!answer.dialog) return G_SOURCE_CONTINUE;
          answer.transient_for_page =
              gtk_window_get_transient_for(GTK_WINDOW(answer.dialog)) == answer.parent;
          GObjectPtr<GtkPrintSettings> settings = adopt(gtk_print_settings_new());
          gtk_print_settings_set_printer(settings.get(), answer.printer.c_str());
          gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, answer.uri.c_str());
          gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
          gtk_print_unix_dialog_set_settings(GTK_PRINT_UNIX_DIALOG(answer.dialog), settings.get());
        }
        GtkPrinter* chosen =
            gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(answer.dialog));
        if (!chosen || answer.printer != gtk_printer_get_name(chosen)) return G_SOURCE_CONTINUE;
        gtk_dialog_response(GTK_DIALOG(answer.dialog), GTK_RESPONSE_OK);
        answer.answered = true;
        return G_SOURCE_REMOVE;
      },
      &answer);

  ASSERT_TRUE(press_key(*window_, GDK_KEY_p, kCtrl));
  const bool printed = run_until([&] {
    std::ifstream in(output, std::ios::binary);
    std::stringstream pdf;
    pdf << in.rdbuf();
    return pdf.str().starts_with("%PDF") && pdf.str().find("%%EOF") != std::string::npos;
  });
  if (!answer.answered) g_source_remove(source);
  EXPECT_TRUE(printed) << output;
  EXPECT_TRUE(answer.answered);
  EXPECT_TRUE(answer.transient_for_page);
  EXPECT_EQ(standard_["std-print"], 1);
}

}  // namespace
}  // namespace webview::gtk::testing
