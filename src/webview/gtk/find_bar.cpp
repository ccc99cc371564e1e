/*
 * Builds a search bar of an entry, previous and next buttons and a count label, and ties it to the
 * view's find controller. Typing calls search, which resets the count and asks the controller; its
 * found-text or failed-to-find-text answer then sets count_ and index_ through found or not_found.
 * Enter, the buttons and the entry's match keys call step, which moves the engine's selection and
 * works out the shown index itself. After each change, show_count turns count_ and index_ into the
 * label and the entry's error style.
 */
#include "webview/gtk/find_bar.h"

namespace webview::gtk {
namespace {

// Counting stops here: a longer count costs a walk of the whole page on
// every key typed in the entry.
constexpr guint kMaxMatches = 1000;
constexpr guint32 kFindOptions =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

// Takes the floating reference so the handle owns a real one; adding the widget to a container
// then adds a reference of its own, and the handle's later unref stays balanced.
GtkWidget* owned(GtkWidget* widget) {
  g_object_ref_sink(widget);
  return widget;
}

// An icon button that screen readers name.
GtkWidget* icon_button(const char* icon, const char* name) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, name);
  atk_object_set_name(gtk_widget_get_accessible(button), name);
  gtk_widget_set_can_focus(button, FALSE);  // the entry keeps the keyboard
  return button;
}

}  // namespace

FindBar::FindBar(WebKitWebView* view)
    : view_(view),
      controller_(retain(webkit_web_view_get_find_controller(view))),
      bar_(owned(gtk_search_bar_new())),
      entry_(owned(gtk_search_entry_new())),
      count_label_(owned(gtk_label_new(""))) {
  GtkEntry* entry = GTK_ENTRY(entry_.get());
  gtk_entry_set_placeholder_text(entry, "Rechercher dans la page");
  gtk_entry_set_width_chars(entry, 30);
  atk_object_set_name(gtk_widget_get_accessible(entry_.get()), "Rechercher dans la page");
  GtkWidget* previous = icon_button("go-up-symbolic", "Résultat précédent");
  GtkWidget* next = icon_button("go-down-symbolic", "Résultat suivant");
  gtk_label_set_width_chars(GTK_LABEL(count_label_.get()), 12);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkWidget* linked = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(linked), "linked");
  gtk_container_add(GTK_CONTAINER(linked), entry_.get());
  gtk_container_add(GTK_CONTAINER(linked), previous);
  gtk_container_add(GTK_CONTAINER(linked), next);
  gtk_container_add(GTK_CONTAINER(row), linked);
  gtk_container_add(GTK_CONTAINER(row), count_label_.get());
  gtk_container_add(GTK_CONTAINER(bar_.get()), row);
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar_.get()), TRUE);
  // Escape in the entry closes the bar.
  gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar_.get()), entry);

  g_signal_connect(entry_.get(), "search-changed",
                   G_CALLBACK(+[](GtkSearchEntry* entry, gpointer self) {
                     static_cast<FindBar*>(self)->search(gtk_entry_get_text(GTK_ENTRY(entry)));
                   }),
                   this);
  g_signal_connect(
      entry_.get(), "activate",
      G_CALLBACK(+[](GtkEntry*, gpointer self) { static_cast<FindBar*>(self)->step(true); }), this);
  g_signal_connect(entry_.get(), "next-match", G_CALLBACK(+[](GtkSearchEntry*, gpointer self) {
                     static_cast<FindBar*>(self)->step(true);
                   }),
                   this);
  g_signal_connect(entry_.get(), "previous-match", G_CALLBACK(+[](GtkSearchEntry*, gpointer self) {
                     static_cast<FindBar*>(self)->step(false);
                   }),
                   this);
  // Shift+Entrée goes back, as in the desktop's other search bars.
  g_signal_connect(entry_.get(), "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer self) -> gboolean {
                     const bool enter =
                         event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
                     // Anything but Shift with Return or keypad Enter goes on, so plain Enter
                     // still reaches activate and steps forward.
                     if (!enter || (event->state & GDK_SHIFT_MASK) == 0) return GDK_EVENT_PROPAGATE;
                     static_cast<FindBar*>(self)->step(false);
                     return GDK_EVENT_STOP;
                   }),
                   this);
  g_signal_connect_swapped(
      previous, "clicked",
      G_CALLBACK(+[](gpointer self) { static_cast<FindBar*>(self)->step(false); }), this);
  g_signal_connect_swapped(
      next, "clicked", G_CALLBACK(+[](gpointer self) { static_cast<FindBar*>(self)->step(true); }),
      this);
  g_signal_connect(bar_.get(), "notify::search-mode-enabled",
                   G_CALLBACK(+[](GObject* bar, GParamSpec*, gpointer self) {
                     // Search mode turns off through the close button, Escape or close(), and each
                     // of them ends in closed().
                     if (!gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar)))
                       static_cast<FindBar*>(self)->closed();
                   }),
                   this);
  g_signal_connect(controller_.get(), "found-text",
                   G_CALLBACK(+[](WebKitFindController*, guint count, gpointer self) {
                     static_cast<FindBar*>(self)->found(count);
                   }),
                   this);
  g_signal_connect(controller_.get(), "failed-to-find-text",
                   G_CALLBACK(+[](WebKitFindController*, gpointer self) {
                     static_cast<FindBar*>(self)->not_found();
                   }),
                   this);
}

// Disconnected by this pointer: the controller is retained and the widgets can live on in the
// window's tree past this object, and their signals must not reach it then.
FindBar::~FindBar() {
  g_signal_handlers_disconnect_by_data(controller_.get(), this);
  g_signal_handlers_disconnect_by_data(entry_.get(), this);
  g_signal_handlers_disconnect_by_data(bar_.get(), this);
}

void FindBar::open() {
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_.get()), TRUE);
  // Shown at the next frame only; keys typed right after the shortcut are
  // the entry's already.
  gtk_widget_realize(entry_.get());
  gtk_widget_grab_focus(entry_.get());
  // The whole previous text is selected, so typing replaces it.
  gtk_editable_select_region(GTK_EDITABLE(entry_.get()), 0, -1);
}

void FindBar::close() {
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_.get()), FALSE);
}

void FindBar::search(const std::string& text) {
  // index_ at 0 lets the controller's next found answer set the count.
  count_ = 0;
  index_ = 0;
  if (text.empty()) {
    // An empty text gets no answer from the controller: the highlights are dropped and the label
    // is cleared here.
    webkit_find_controller_search_finish(controller_.get());
    show_count();
    return;
  }
  webkit_find_controller_search(controller_.get(), text.c_str(), kFindOptions, kMaxMatches);
}

void FindBar::step(bool forward) {
  // No match, or no answer yet to a new search: there is nothing to step to.
  if (count_ == 0) return;
  if (forward) {
    webkit_find_controller_search_next(controller_.get());
  } else {
    webkit_find_controller_search_previous(controller_.get());
  }
  // Past the limit the total is unknown: forward counts on, and backward stops at 1 without
  // wrapping.
  if (count_ == G_MAXUINT) {
    index_ = forward ? index_ + 1 : (index_ > 1 ? index_ - 1 : index_);
  } else {
    // Wraps within 1..count_: with 5 matches, forward from 5 gives 5 % 5 + 1 = 1, and backward
    // from 1 gives (1 + 5 - 2) % 5 + 1 = 5.
    index_ = forward ? index_ % count_ + 1 : (index_ + count_ - 2) % count_ + 1;
  }
  show_count();
}

void FindBar::found(guint count) {
  // Only a new search counts the matches; a step reports the one it found.
  if (index_ != 0) return;
  count_ = count;
  index_ = 1;
  show_count();
}

void FindBar::not_found() {
  // Reset as by search, so the answer to the next text counts again.
  count_ = 0;
  index_ = 0;
  show_count();
}

void FindBar::closed() {
  // The highlights are cleared when the bar hides.
  webkit_find_controller_search_finish(controller_.get());
  // Back to the page, where the search was asked from.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::show_count() {
  GtkStyleContext* style = gtk_widget_get_style_context(entry_.get());
  const bool searched = gtk_entry_get_text_length(GTK_ENTRY(entry_.get())) > 0;
  std::string text;
  // An empty entry shows an empty label and no error style.
  if (!searched) {
  } else if (count_ == 0) {
    text = "Aucun résultat";
  } else if (count_ == G_MAXUINT) {
    // G_MAXUINT means more than kMaxMatches matches: with index 3, the label reads "3 sur plus de
    // 1000".
    text = std::to_string(index_) + " sur plus de " + std::to_string(kMaxMatches);
  } else {
    text = std::to_string(index_) + " sur " + std::to_string(count_);
  }
  if (searched && count_ == 0) {
    gtk_style_context_add_class(style, "error");
  } else {
    gtk_style_context_remove_class(style, "error");
  }
  gtk_label_set_text(GTK_LABEL(count_label_.get()), text.c_str());
}

}  // namespace webview::gtk
