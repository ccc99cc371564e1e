// Screenshots of every view, light and dark, at the window's default and
// minimum sizes, grabbed from the real window into <build>/screenshots. The
// checks are what a glance at them would catch: the colour scheme followed,
// nothing wider than the window, and a grab that shows the page.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "tour.h"

namespace screen_test {
namespace {

using webview::gtk::testing::native_view;
using webview::gtk::testing::run_for;

struct PixbufDeleter {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

// The web view's area of the real window, as the X server shows it now.
Pixbuf grab(GtkWidget* widget) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y)) return nullptr;
  return Pixbuf(gdk_pixbuf_get_from_window(gtk_widget_get_window(toplevel), x, y,
                                           gtk_widget_get_allocated_width(widget),
                                           gtk_widget_get_allocated_height(widget)));
}

bool same(GdkPixbuf* a, GdkPixbuf* b) {
  if (!a || !b) return false;
  const gsize size = gdk_pixbuf_get_byte_length(a);
  return size == gdk_pixbuf_get_byte_length(b) &&
         std::memcmp(gdk_pixbuf_read_pixels(a), gdk_pixbuf_read_pixels(b), size) == 0;
}

// Grabs until two grabs a moment apart agree (a turning ring never does).
Pixbuf stable_grab(GtkWidget* widget) {
  Pixbuf last = grab(widget);
  for (int attempt = 0; attempt < 4; ++attempt) {
    run_for(250ms);
    Pixbuf next = grab(widget);
    if (same(last.get(), next.get())) return next;
    last = std::move(next);
  }
  return last;
}

// Distinct colours of a coarse grid of samples: a blank or half-drawn grab has few.
std::size_t colours(GdkPixbuf* image) {
  const int channels = gdk_pixbuf_get_n_channels(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  std::set<uint32_t> seen;
  for (int y = 0; y < gdk_pixbuf_get_height(image); y += 7) {
    for (int x = 0; x < gdk_pixbuf_get_width(image); x += 7) {
      const guchar* p = pixels + y * stride + x * channels;
      seen.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
  }
  return seen.size();
}

class Screenshots : public TourTest {};

TEST_P(Screenshots, EveryViewInBothSchemesAtBothSizes) {
  ASSERT_NO_FATAL_FAILURE(show());
  const TourCase c = GetParam();
  const std::filesystem::path folder = SCREENSHOT_DIR;
  std::filesystem::create_directories(folder);

  EXPECT_EQ(js("getComputedStyle(document.body).backgroundColor"),
            c.theme == Theme::dark ? "rgb(15, 17, 26)" : "rgb(245, 247, 250)");

  const std::string expected_view = view();
  for (const auto& [width, height] : {std::pair{980, 680}, std::pair{420, 560}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(size);
    ASSERT_NO_FATAL_FAILURE(resize_viewport(width, height));
    // The panel faded, the drawer slid and the layout settled.
    ASSERT_TRUE(wait_for_rest());
    EXPECT_LE(js("document.documentElement.scrollWidth").get<int>(), width)
        << "the page scrolls sideways";

    Pixbuf image = stable_grab(GTK_WIDGET(native_view(local())));
    ASSERT_TRUE(image) << "the window could not be grabbed";
    EXPECT_EQ(gdk_pixbuf_get_width(image.get()), width);
    EXPECT_EQ(gdk_pixbuf_get_height(image.get()), height);
    EXPECT_GT(colours(image.get()), 20u) << "the grab looks blank";
    ASSERT_EQ(view(), expected_view) << "the view changed while grabbing";
    const std::filesystem::path file =
        folder / (name_of(c.view) + "-" + name_of(c.theme) + "-" + size + ".png");
    GError* error = nullptr;
    EXPECT_TRUE(gdk_pixbuf_save(image.get(), file.c_str(), "png", &error, nullptr))
        << (error ? error->message : "");
    if (error) g_error_free(error);
  }
}

INSTANTIATE_TEST_SUITE_P(LocalScreen, Screenshots, ::testing::ValuesIn(all_cases()), case_name);

}  // namespace
}  // namespace screen_test
