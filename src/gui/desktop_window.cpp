// GTK 3 main window hosting a WebKitGTK web view. The page reaches the program only
// over HTTP: no script bridge, message handler or custom scheme is installed.
#include "gui/desktop_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/program_constants.hpp"

namespace vorn::gui {
namespace {

constexpr int kIconSide = 64;
constexpr const char* kProgramName = "vorn-shredder";  // WM_CLASS, matches the .desktop entry

// Kept alive for the close handler, which has no other way to reach it.
std::shared_ptr<NativeDialogs> g_dialogs;

void write_text(std::FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

[[noreturn]] void fail(const std::string& message, const std::string& reason) {
  write_text(stderr, message + ": " + reason + "\n");
  std::_Exit(EXIT_FAILURE);
}

// Nothing is cleaned up and no job is awaited: a running job dies with the process.
gboolean on_close_request(GtkWidget*, GdkEvent*, gpointer) {
  if (g_dialogs) g_dialogs->shut_down();
  std::fflush(stdout);
  std::_Exit(EXIT_SUCCESS);
}

// The 64x64 RGBA picture; nothing when it is missing or the wrong size, and the
// window then goes without an icon of its own.
GdkPixbuf* make_window_icon(std::string_view pixels) {
  if (pixels.size() != std::size_t(kIconSide) * kIconSide * 4) return nullptr;
  // The program's embedded bytes live as long as it does, so the pixbuf need not copy them.
  return gdk_pixbuf_new_from_data(reinterpret_cast<const guchar*>(pixels.data()), GDK_COLORSPACE_RGB, TRUE, 8,
                                  kIconSide, kIconSide, kIconSide * 4, nullptr, nullptr);
}

// The profile (local storage, cookies, cache) lives in the "WebView2" folder so the
// console's stored preferences survive restarts.
WebKitWebContext* make_web_context(const std::filesystem::path& profile) {
  const std::string folder = profile.string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", folder.c_str(), "base-cache-directory", folder.c_str(), nullptr);
  if (data == nullptr) return nullptr;
  const std::string cookies = (profile / "cookies.sqlite").string();
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // Little caching, so a new build never shows the previous build's console.
  if (context != nullptr) webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

GtkWidget* make_web_view(WebKitWebContext* context) {
  // The console plays its sounds without waiting for a user gesture.
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  GObject* view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "website-policies", policies,
                                        nullptr));
  g_object_unref(policies);
  return WEBKIT_IS_WEB_VIEW(view) ? GTK_WIDGET(view) : nullptr;
}

}  // namespace

bool connect_to_display() {
  const char* x11 = g_getenv("DISPLAY");
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  const bool has_x11 = x11 != nullptr && *x11 != '\0';
  const bool has_wayland = wayland != nullptr && *wayland != '\0';
  if (!has_x11 && !has_wayland) return false;
  g_set_prgname(kProgramName);
  g_set_application_name("Vorn Shredder");
  // A display still starting (a session's own server) or under load may refuse the first
  // connection: two more tries, half a second apart. A later call only retries the open.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) g_usleep(500 * 1000);
    if (gtk_init_check(nullptr, nullptr)) return true;
  }
  return false;
}

void run_main_window(const WindowSetup& setup, std::shared_ptr<NativeDialogs> dialogs) {
  g_dialogs = std::move(dialogs);

  GdkPixbuf* icon = make_window_icon(setup.icon_rgba);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window == nullptr) fail("Failed to initialize native Windows window", "GTK could not create a window");
  gtk_window_set_title(GTK_WINDOW(window), kWindowTitle);
  gtk_window_set_default_size(GTK_WINDOW(window), kWindowWidth, kWindowHeight);
  if (icon != nullptr) {
    gtk_window_set_icon(GTK_WINDOW(window), icon);
    g_object_unref(icon);
  }
  g_signal_connect(window, "delete-event", G_CALLBACK(on_close_request), nullptr);

  WebKitWebContext* context = make_web_context(setup.web_view_profile);
  if (context == nullptr) fail("Failed to initialize native Windows WebView2", "the web view profile could not be created");
  GtkWidget* view = make_web_view(context);
  g_object_unref(context);
  if (view == nullptr) fail("Failed to initialize native Windows WebView2", "WebKitGTK could not create a web view");
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), setup.console_address.c_str());
  gtk_widget_show_all(window);

  write_text(stdout, kLaunchLine);
  gtk_main();
  // gtk_main only returns if something quits the loop; the window never does.
  std::fflush(stdout);
  std::_Exit(EXIT_SUCCESS);
}

}  // namespace vorn::gui
