/*
 * Supplies, as a string, a script that replaces the capture-device and clipboard-read methods with
 * refusing ones in a frame whose origin differs from the top page's.
 */
#include "webview/gtk/frame_guard.h"

namespace webview::gtk {

// No ancestors means the top document, which is left alone; the last ancestor is the top page.
// replace skips absent methods and makes each replacement non-writable and non-configurable;
// enumerateDevices resolves to an empty list instead.
std::string frame_guard_script() {
  return R"JS((() => {
  const ancestors = location.ancestorOrigins;
  if (!ancestors || ancestors.length === 0) return;
  if (self.origin === ancestors[ancestors.length - 1]) return;
  const refused = () => Promise.reject(new DOMException(
      'Not allowed in a frame of another origin than the page.', 'NotAllowedError'));
  const replace = (type, name, method) => {
    if (!type || !Object.prototype.hasOwnProperty.call(type.prototype, name)) return;
    Object.defineProperty(type.prototype, name,
                          {value: method, writable: false, enumerable: true, configurable: false});
  };
  replace(self.MediaDevices, 'getUserMedia', function getUserMedia() { return refused(); });
  replace(self.MediaDevices, 'getDisplayMedia', function getDisplayMedia() { return refused(); });
  replace(self.MediaDevices, 'enumerateDevices',
          function enumerateDevices() { return Promise.resolve([]); });
  replace(self.Clipboard, 'read', function read() { return refused(); });
  replace(self.Clipboard, 'readText', function readText() { return refused(); });
})();)JS";
}

}  // namespace webview::gtk
