/*
 * Cuts the engine's context menu down. An item whose stock action is listed in kGuarded stays only
 * if its hit-test address parses and platform_page accepts it; every other item stays. Refused
 * items are gathered while the menu is walked and removed afterwards. Submenus of kept items are
 * restricted the same way, with the same hit test. Separators left dangling are then tidied.
 */
#include "webview/gtk/context_menu.h"

#include <optional>
#include <vector>

namespace webview::gtk {
namespace {

// Which address of the hit test an item acts on.
enum class Target { none, link, image, media };

// Pairs an action with the hit-test address it would act on.
struct Guarded {
  WebKitContextMenuAction action;
  Target target;
};

// Items that save an address or show it outside the window's page. The
// engine acts on them itself, past the navigation and download rules.
constexpr Guarded kGuarded[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, Target::link},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, Target::link},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, Target::image},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, Target::image},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, Target::none},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, Target::media},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, Target::media},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, Target::media},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, Target::media},
};

// Linear scan of kGuarded; nullopt means the action is not guarded.
std::optional<Target> guarded_target(WebKitContextMenuAction action) {
  for (const Guarded& guarded : kGuarded) {
    if (guarded.action == action) return guarded.target;
  }
  return std::nullopt;
}

// A null hit or Target::none gives nullptr, which allowed treats as refusal. For example,
// OPEN_FRAME_IN_NEW_WINDOW maps to none, so it is always removed.
const char* address_of(WebKitHitTestResult* hit, Target target) {
  if (!hit) return nullptr;
  switch (target) {
    case Target::link:
      return webkit_hit_test_result_get_link_uri(hit);
    case Target::image:
      return webkit_hit_test_result_get_image_uri(hit);
    case Target::media:
      return webkit_hit_test_result_get_media_uri(hit);
    case Target::none:
      return nullptr;
  }
  // Reached only by an enum value outside the listed cases.
  return nullptr;
}

bool allowed(WebKitContextMenuItem* item, WebKitHitTestResult* hit,
             const std::function<bool(const url::Url&)>& platform_page) {
  // Custom items with no stock action are not in the table, so they are kept.
  const auto target = guarded_target(webkit_context_menu_item_get_stock_action(item));
  if (!target) return true;
  const char* address = address_of(hit, *target);
  // An empty platform_page also refuses every guarded item.
  if (!address || !platform_page) return false;
  // An address that does not parse refuses the item.
  const auto parsed = url::Url::parse(address);
  return parsed && platform_page(*parsed);
}

// Called only after a walk has finished, so the list being walked is never changed under it.
void remove_all(WebKitContextMenu* menu, const std::vector<WebKitContextMenuItem*>& items) {
  for (WebKitContextMenuItem* item : items) webkit_context_menu_remove(menu, item);
}

// No separator first, last, or right after another one.
void tidy_separators(WebKitContextMenu* menu) {
  // Example: [sep, Copy, sep, sep, Paste, sep] keeps Copy, the first middle sep and Paste. The
  // leading sep and the second middle sep are collected, and the trailing sep is caught after the
  // loop, leaving Copy, sep, Paste.
  std::vector<WebKitContextMenuItem*> extra;
  WebKitContextMenuItem* last_kept = nullptr;
  for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    const bool separator = webkit_context_menu_item_is_separator(item);
    if (separator && (!last_kept || webkit_context_menu_item_is_separator(last_kept))) {
      extra.push_back(item);
      continue;
    }
    last_kept = item;
  }
  // A separator kept last would end the menu, so it is removed as well.
  if (last_kept && webkit_context_menu_item_is_separator(last_kept)) extra.push_back(last_kept);
  remove_all(menu, extra);
}

}  // namespace

void restrict_context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit,
                           const std::function<bool(const url::Url&)>& platform_page) {
  std::vector<WebKitContextMenuItem*> refused;
  for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    // A refused item's submenu is not searched, since the whole item goes.
    if (!allowed(item, hit, platform_page)) {
      refused.push_back(item);
    } else if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item)) {
      restrict_context_menu(submenu, hit, platform_page);
    }
  }
  remove_all(menu, refused);
  // Removing items can leave separators side by side or at either end.
  tidy_separators(menu);
}

}  // namespace webview::gtk
