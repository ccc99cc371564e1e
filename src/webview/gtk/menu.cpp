// The menu bar: a GMenu model on the application, one GAction per item.
#include <array>
#include <charconv>
#include <vector>

#include "config/build.h"
#include "config/config.h"

#include "webview/gtk/accelerator.h"
#include "webview/gtk/backend.h"
#include "webview/gtk/window_impl.h"

namespace webview::gtk {
namespace {

// Prefix of the actions made for the caller's own items; the number after it is the item's index
// in menu_ids_, read back when the action fires.
constexpr std::string_view kItemPrefix = "menu-";

// One standard item as offered here: its action name under "app.", its label, and its accelerator
// in GTK's parse format (empty for none).
struct Standard {
  StandardItem item;
  std::string_view action;
  std::string_view label;  // "%s" stands for the product name
  std::string_view accelerator;
};

// Labels and keys as GNOME programs have them. Hide and Hide Others have no
// entry: Linux desktops have no hiding of an application (and GNOME programs
// no such item), so they are left out of the menu rather than shown doing
// something else; Ctrl+H stays the page's (find and replace in the editors).
// The window items say what they do, « Minimiser » and « Maximiser », which
// also keeps them apart from the page zoom's « Réduire ».
constexpr std::array<Standard, 14> kStandard{{
    {StandardItem::about, "std-about", "À propos de %s", ""},
    {StandardItem::print, "std-print", "Imprimer…", "<Primary>p"},
    {StandardItem::quit, "std-quit", "Quitter %s", "<Primary>q"},
    {StandardItem::undo, "std-undo", "Annuler", "<Primary>z"},
    {StandardItem::redo, "std-redo", "Rétablir", "<Primary><Shift>z"},
    {StandardItem::cut, "std-cut", "Couper", "<Primary>x"},
    {StandardItem::copy, "std-copy", "Copier", "<Primary>c"},
    {StandardItem::paste, "std-paste", "Coller", "<Primary>v"},
    {StandardItem::select_all, "std-select-all", "Tout sélectionner", "<Primary>a"},
    {StandardItem::find, "std-find", "Rechercher…", "<Primary>f"},
    {StandardItem::fullscreen, "std-fullscreen", "Plein écran", "F11"},
    {StandardItem::minimize, "std-minimize", "Minimiser", "<Primary>m"},
    {StandardItem::zoom, "std-zoom", "Maximiser", ""},
    {StandardItem::close_window, "std-close-window", "Fermer la fenêtre", "<Primary>w"},
}};

// Linear search of kStandard; returns null for an item with no entry, which set_menu then leaves
// out of the menu.
const Standard* standard_for(StandardItem item) {
  for (const Standard& entry : kStandard) {
    if (entry.item == item) return &entry;
  }
  return nullptr;
}

// Replaces only the first "%s": "Quitter %s" with product name P gives "Quitter P"; a label
// without it is returned unchanged.
std::string with_product(std::string_view label, std::string_view product) {
  std::string out(label);
  if (const auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, product);
  return out;
}

// Keeps only the accelerators that gtk_accelerator_parse reads into a key, and sets nothing when
// none is left, so unreadable strings leave the action's keys untouched. The pointers point into
// `accelerators`, which must live through the call; GTK needs the array to end with null.
void set_accelerators(GtkApplication* application, const std::string& detailed_action,
                      const std::vector<std::string>& accelerators) {
  std::vector<const gchar*> accels;
  for (const std::string& accelerator : accelerators) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers);
    if (key != 0) accels.push_back(accelerator.c_str());
  }
  if (accels.empty()) return;
  accels.push_back(nullptr);
  gtk_application_set_accels_for_action(application, detailed_action.c_str(), accels.data());
}

}  // namespace

// Rebuilds the whole menu bar. Every action and accelerator of the previous menu is removed first.
// Each submenu is then built from sections split at separators, and the new model replaces the
// application's menubar.
void Backend::set_menu(MenuBar menu, std::function<void(std::string_view id)> on_event) {
  GtkApplication* application = application_.get();
  GActionMap* actions = G_ACTION_MAP(application);
  // Standard actions keep the same name from one menu to the next. Without this removal, a
  // standard item dropped from the new menu would keep its action and its key.
  for (const std::string& name : menu_actions_) {
    g_action_map_remove_action(actions, name.c_str());
    const std::string detailed = "app." + name;
    const gchar* none[] = {nullptr};
    gtk_application_set_accels_for_action(application, detailed.c_str(), none);
  }
  menu_actions_.clear();
  menu_ids_.clear();
  // Every caller item's action reaches this handler through activate_menu_item.
  on_menu_event_ = std::move(on_event);

  GObjectPtr<GMenu> bar = adopt(g_menu_new());
  for (const Submenu& submenu : menu) {
    GObjectPtr<GMenu> items = adopt(g_menu_new());
    GObjectPtr<GMenu> section = adopt(g_menu_new());
    // Appends the current section only when it holds items, so repeated separators or one at
    // either end make no empty section; a fresh section follows in every case.
    auto close_section = [&] {
      if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
        g_menu_append_section(items.get(), nullptr, G_MENU_MODEL(section.get()));
      }
      section = adopt(g_menu_new());
    };
    for (const MenuItem& item : submenu.items) {
      switch (item.kind) {
        case MenuItem::Kind::separator:
          close_section();
          break;
        case MenuItem::Kind::action: {
          // The action's name carries the item's index: the first caller item is "menu-0", and its
          // id is menu_ids_[0].
          const std::string name = std::string(kItemPrefix) + std::to_string(menu_ids_.size());
          menu_ids_.push_back(item.id);
          GObjectPtr<GSimpleAction> action = adopt(g_simple_action_new(name.c_str(), nullptr));
          g_signal_connect(action.get(), "activate",
                           G_CALLBACK(+[](GSimpleAction* action, GVariant*, gpointer self) {
                             std::string_view name = g_action_get_name(G_ACTION(action));
                             name.remove_prefix(kItemPrefix.size());
                             std::size_t index = 0;
                             // The name is always the prefix followed by to_string digits, so
                             // from_chars reads the whole index; if the read fails, index stays 0.
                             std::from_chars(name.data(), name.data() + name.size(), index);
                             static_cast<Backend*>(self)->activate_menu_item(index);
                           }),
                           this);
          g_action_map_add_action(actions, G_ACTION(action.get()));
          menu_actions_.push_back(name);
          const std::string detailed = "app." + name;
          g_menu_append(section.get(), item.label.c_str(), detailed.c_str());
          // Caller accelerators go through to_gtk_accelerators first; an item may get several keys
          // or none.
          set_accelerators(application, detailed, to_gtk_accelerators(item.accelerator));
          break;
        }
        case MenuItem::Kind::standard: {
          const Standard* found = standard_for(item.standard);
          if (found == nullptr) break;  // not offered on this system
          const Standard& entry = *found;
          const std::string name(entry.action);
          // A standard item listed twice in one menu shares one action, registered once, and both
          // menu entries point at it.
          if (!g_action_map_lookup_action(actions, name.c_str())) {
            GObjectPtr<GSimpleAction> action = adopt(g_simple_action_new(name.c_str(), nullptr));
            g_signal_connect(action.get(), "activate",
                             G_CALLBACK(+[](GSimpleAction* action, GVariant*, gpointer self) {
                               static_cast<Backend*>(self)->activate_standard(
                                   g_action_get_name(G_ACTION(action)));
                             }),
                             this);
            g_action_map_add_action(actions, G_ACTION(action.get()));
            menu_actions_.push_back(name);
          }
          const std::string detailed = "app." + name;
          g_menu_append(section.get(), with_product(entry.label, options_.product_name).c_str(),
                        detailed.c_str());
          // Standard keys are already in GTK's format and are set as given; an empty one sets
          // nothing.
          if (!entry.accelerator.empty()) {
            set_accelerators(application, detailed, {std::string(entry.accelerator)});
          }
          break;
        }
      }
    }
    close_section();
    g_menu_append_submenu(bar.get(), submenu.title.c_str(), G_MENU_MODEL(items.get()));
  }
  gtk_application_set_menubar(application, G_MENU_MODEL(bar.get()));
}

// Ignores an index past the current ids, and any activation made when no handler is set.
void Backend::activate_menu_item(std::size_t index) {
  if (index >= menu_ids_.size() || !on_menu_event_) return;
  // Copies: the handler may replace the menu while it runs.
  const std::string id = menu_ids_[index];
  auto handler = on_menu_event_;
  handler(id);
}

// Dispatches on the action's name. Each window or editing command acts on the focused window and
// does nothing when there is none. About opens without a parent in that case, and quit goes
// through quit_when_pages_agree.
void Backend::activate_standard(std::string_view name) {
  WindowImpl* focused = focused_window();
  // Editing commands go to the focused window's web view, so undo, copy and the rest act on the
  // page's own selection.
  auto edit = [&](const char* command) {
    if (focused) webkit_web_view_execute_editing_command(focused->native_view(), command);
  };
  if (name == "std-about") {
    GtkWindow* parent = focused ? focused->native_window() : nullptr;
    gtk_show_about_dialog(parent, "program-name", options_.product_name.c_str(), "version",
                          std::string(config::kAppVersion).c_str(), "logo-icon-name",
                          options_.app_id.c_str(), "comments",
                          std::string(config::kPackageDescription).c_str(), nullptr);
  } else if (name == "std-find") {
    if (focused) focused->find();
  } else if (name == "std-print") {
    if (focused) focused->print();
  } else if (name == "std-quit") {
    quit_when_pages_agree();
  } else if (name == "std-undo") {
    edit(WEBKIT_EDITING_COMMAND_UNDO);
  } else if (name == "std-redo") {
    edit(WEBKIT_EDITING_COMMAND_REDO);
  } else if (name == "std-cut") {
    edit(WEBKIT_EDITING_COMMAND_CUT);
  } else if (name == "std-copy") {
    edit(WEBKIT_EDITING_COMMAND_COPY);
  } else if (name == "std-paste") {
    edit(WEBKIT_EDITING_COMMAND_PASTE);
  } else if (name == "std-select-all") {
    edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
  } else if (name == "std-fullscreen") {
    if (!focused) return;
    // Fullscreen and Maximiser toggle: each activation flips the window's current state.
    if (focused->is_fullscreen()) {
      gtk_window_unfullscreen(focused->native_window());
    } else {
      gtk_window_fullscreen(focused->native_window());
    }
  } else if (name == "std-minimize") {
    if (focused) gtk_window_iconify(focused->native_window());
  } else if (name == "std-zoom") {
    if (!focused) return;
    if (gtk_window_is_maximized(focused->native_window())) {
      gtk_window_unmaximize(focused->native_window());
    } else {
      gtk_window_maximize(focused->native_window());
    }
  } else if (name == "std-close-window") {
    if (focused) focused->close();
  }
}

}  // namespace webview::gtk
