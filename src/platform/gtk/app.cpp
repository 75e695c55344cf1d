/*
 * Runs the desktop shell: it starts GTK, does the set-up from an idle callback, shows one window
 * with menus and a web view, and returns an exit status when the main loop ends. Signal handlers
 * share one heap-allocated state object and read the set-up results from it directly, so set-up
 * fills it in a fixed order. Built-in pages are served through the bundle: scheme. A page's call
 * goes from the forwarder script to the message handler and on to the command bridge, and its
 * answer comes back through the reply object. Navigations and failed loads are judged against the
 * hosted address.
 */
#include "platform/gtk/app.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "lib/bridge.h"
#include "lib/bundle.h"
#include "lib/commands_update.h"
#include "lib/identity.h"
#include "lib/load_failure.h"
#include "lib/navigation.h"
#include "lib/startup.h"
#include "lib/build_settings.h"
#include "platform/gtk/folders.h"
#include "platform/gtk/main_loop.h"
#include "platform/gtk/restart.h"

namespace quorvia::embedded {
std::string_view bridge_page_script();
std::string_view bridge_forwarder_script();
}  // namespace quorvia::embedded

namespace quorvia::gtk {

namespace {

// The forwarder script and the message handler are both placed in this script world. Scripts in
// the page's own world do not see the handler, so the two uses must keep the same name.
constexpr const char* kBridgeWorld = "quorvia-bridge";
// This name is also spelled out as the detail of the signal connected in content_manager; change
// both together or messages no longer reach on_bridge_message.
constexpr const char* kBridgeHandler = "quorvia";
constexpr const char* kStartPage = "bundle://localhost/index.html";
constexpr int kInitialWidth = 1280, kInitialHeight = 800;
constexpr int kMinimumWidth = 1024, kMinimumHeight = 640;

// Everything the running program owns. Lives from start-up until the process ends.
struct Shell {
  ShellOptions options;
  MainLoopExecutor executor;
  // Empty until set_up succeeds. Handlers dereference it without a check, which holds because they
  // are connected only after it is filled.
  std::optional<StartedShell> started;
  // Built from *started, and itself an input of the bridge, so the three are filled in the order
  // started, context, bridge.
  std::optional<CommandContext> context;
  std::unique_ptr<Bridge> bridge;
  // Computed once in set_up, before the first page is requested, and passed along with each
  // bundle: request.
  std::string base_policy;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // What run returns once the main loop ends; it stays 0 unless fail_start sets it to 1.
  int exit_status = 0;
};

// Needs a running main loop, because gtk_main_quit ends the current one. That is why set-up runs
// from an idle callback and not straight from run.
void fail_start(Shell& shell, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  shell.exit_status = 1;
  gtk_main_quit();
}

// ---- Built-in pages --------------------------------------------------------------------------

bool is_text_type(const std::string& type) {
  // Picks the types that get a charset suffix: text/html is sent as "text/html; charset=utf-8",
  // while image/png goes out unchanged.
  return type.starts_with("text/") || type == "application/json" || type == "application/manifest+json" ||
         type == "image/svg+xml";
}

void serve_bundle_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  ServedFile file = serve_bundle_path(page_bundle(), path ? path : "/", shell.base_policy);

  std::string type = file.content_type;
  if (is_text_type(type)) type += "; charset=utf-8";
  const gsize size = file.bytes.size();
  // WebKit reads the stream after this function has returned and `file` is gone, so the bytes are
  // copied. The copy must come from GLib's allocator because g_bytes_new_take frees it with
  // g_free. For an empty file g_memdup2 gives null, which is accepted with size 0.
  GBytes* bytes = g_bytes_new_take(g_memdup2(file.bytes.data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream holds its own reference to the bytes, so this one can be dropped at once.
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Content-Type goes into the header map too, or fetch() sees none.
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  if (file.content_policy) soup_message_headers_append(headers, "Content-Security-Policy", file.content_policy->c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // The response takes ownership of the headers, which is why they are not released below with the
  // other objects.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// ---- Command bridge --------------------------------------------------------------------------

void send_reply(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
  // The new value belongs to this function and is released after it has been handed over; the
  // reply and the context stay the caller's to manage.
  JSCValue* value = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// The forwarder sends the calling frame's own address, a line feed, then the page's text of the
// call. The address ends at the first line feed: a parsed address never holds one.
gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  JSCContext* context = jsc_value_get_context(message);
  std::string text;
  // A message that is not a string leaves the text empty. It then has no line feed and is answered
  // with the rejection below.
  if (jsc_value_is_string(message)) {
    char* raw = jsc_value_to_string(message);
    text = raw;
    g_free(raw);
  }
  const size_t address_end = text.find('\n');
  if (address_end == std::string::npos || !shell.bridge) {
    send_reply(reply, context, answer_text(nullptr, Rejection{"The call could not be read."}));
    return TRUE;
  }
  std::string page = text.substr(0, address_end);
  text.erase(0, address_end + 1);
  // The answer may come after this handler has returned, so the reply and the context are kept
  // alive until then. The callback gives both references back, and so has to run exactly once.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  shell.bridge->call(kMainWindow, std::move(page), std::move(text), [reply, context](std::string answer) {
    send_reply(reply, context, answer);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
  // TRUE tells WebKit that the message is handled and that the reply may still be on its way.
  return TRUE;
}

// Builds the manager that puts the scripts into pages and receives their messages. The caller owns
// the returned reference and drops it once the web view holds its own.
WebKitUserContentManager* content_manager(Shell& shell) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  auto add_script = [&](std::string_view source, WebKitUserContentInjectedFrames frames, const char* world) {
    // A string_view need not end in a null character, but WebKit expects a C string, hence the
    // copy.
    std::string text(source);
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                 world, nullptr, nullptr)
              : webkit_user_script_new(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                       nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  };
  // The two bridge halves go into every frame, the forwarder in the private world and the page
  // script in the page's own. The offline script runs in the top frame alone. Injection at
  // document start puts them ahead of the page's own scripts.
  add_script(embedded::bridge_forwarder_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, kBridgeWorld);
  add_script(embedded::bridge_page_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, nullptr);
  add_script(shell.started->offline_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandler, kBridgeWorld);
  g_signal_connect(manager, "script-message-with-reply-received::quorvia", G_CALLBACK(on_bridge_message), &shell);
  return manager;
}

// ---- Navigation ------------------------------------------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);  // there is never a second window
    return TRUE;
  }
  // FALSE leaves other decisions, such as those about responses, to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  NavigationDecision verdict = decide_navigation(uri ? uri : "", shell.started->hosted);
  // Handing over and allowing are separate parts of the verdict, so an address can go to the
  // system's handler whatever happens to the navigation in this view.
  if (!verdict.hand_to_opener.empty()) shell.options.open_external(verdict.hand_to_opener);
  if (verdict.allow) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// ---- Failed loads ----------------------------------------------------------------------------

LoadFailure classify_load_error(const GError* error) {
  // Error codes have meaning only within their domain, so the domain is compared first. A refused
  // connection in the G_IO_ERROR domain becomes `network`, while a cancelled operation there
  // becomes `cancelled`.
  if (!error) return LoadFailure::other;
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    if (error->code == WEBKIT_NETWORK_ERROR_CANCELLED) return LoadFailure::cancelled;
    if (error->code == WEBKIT_NETWORK_ERROR_FAILED || error->code == WEBKIT_NETWORK_ERROR_TRANSPORT)
      return LoadFailure::network;
    return LoadFailure::other;
  }
  // The navigation rule cancelled the load (or turned it into a download).
  if (error->domain == WEBKIT_POLICY_ERROR) {
    return error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE ? LoadFailure::cancelled
                                                                                      : LoadFailure::other;
  }
  if (error->domain == G_IO_ERROR) {
    return error->code == G_IO_ERROR_CANCELLED ? LoadFailure::cancelled : LoadFailure::network;
  }
  if (error->domain == G_RESOLVER_ERROR || error->domain == SOUP_SESSION_ERROR) return LoadFailure::network;
  return LoadFailure::other;
}

// Returning G_SOURCE_REMOVE makes this a one-shot callback; otherwise the idle source would load
// the start page again and again.
gboolean open_start_page(gpointer data) {
  webkit_web_view_load_uri(static_cast<Shell*>(data)->view, kStartPage);
  return G_SOURCE_REMOVE;
}

// A hosted page that cannot be reached shows the start page, whose offline panel leads to the
// offline till, instead of the web view's own error page. Returning TRUE suppresses that page.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) {
  // FALSE leaves the failure to WebKit's default handling, and TRUE is returned only once the
  // start page has been queued.
  auto& shell = *static_cast<Shell*>(data);
  if (!open_start_page_after(failing_uri ? failing_uri : "", classify_load_error(error), shell.started->hosted))
    return FALSE;
  // Not from inside the failing load's own signal.
  g_idle_add(open_start_page, &shell);
  return TRUE;
}

// ---- Window and menus ------------------------------------------------------------------------

GtkWidget* menu_item(GtkWidget* menu, const char* label, GtkAccelGroup* accel, guint key, GdkModifierType mods,
                     GCallback on_activate, gpointer data) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
  // Items without a shortcut pass a null group and key 0, and their modifier argument is then
  // ignored. The test looks at the key and not the modifiers, so plain F11 still gets its
  // accelerator.
  if (accel && key) gtk_widget_add_accelerator(item, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
  if (on_activate) g_signal_connect(item, "activate", on_activate, data);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

void separator(GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

// Returns the inner menu, not the entry on the bar, because that is where menu_item and separator
// append.
GtkWidget* submenu(GtkWidget* bar, const char* label) {
  GtkWidget* top = gtk_menu_item_new_with_mnemonic(label);
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  return menu;
}

// The command is a template argument so that each instance has the plain signature of an
// "activate" handler, leaving the user data free for the web view.
template <const char* kCommand>
void editing_command(GtkMenuItem*, gpointer data) {
  webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(data), kCommand);
}

// These are named arrays because a template argument cannot point at a string literal.
constexpr char kUndo[] = WEBKIT_EDITING_COMMAND_UNDO;
constexpr char kRedo[] = WEBKIT_EDITING_COMMAND_REDO;
constexpr char kCut[] = WEBKIT_EDITING_COMMAND_CUT;
constexpr char kCopy[] = WEBKIT_EDITING_COMMAND_COPY;
constexpr char kPaste[] = WEBKIT_EDITING_COMMAND_PASTE;
constexpr char kSelectAll[] = WEBKIT_EDITING_COMMAND_SELECT_ALL;

// The names are copied into strings to get C strings. The argument list is read in pairs of
// property name and value up to the closing nullptr.
void show_about(GtkMenuItem*, gpointer window) {
  const std::string name(kProductName), version(build::kVersion), icon(kIdentifier);
  gtk_show_about_dialog(GTK_WINDOW(window), "program-name", name.c_str(), "version", version.c_str(),
                        "logo-icon-name", icon.c_str(), nullptr);
}

void open_help(GtkMenuItem*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  shell.options.open_external(help_address(shell.started->settings.hosted_app));
}

// Destroying the window emits "destroy", which is connected to gtk_main_quit, so Quit and both
// Close Window items end the program the same way.
void close_window(GtkMenuItem*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

// Asks GDK for the current state instead of keeping a flag, since the window manager can also
// change it. A window that has no GDK window yet is treated as not full screen.
void toggle_full_screen(GtkMenuItem*, gpointer window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN))
    gtk_window_unfullscreen(GTK_WINDOW(window));
  else
    gtk_window_fullscreen(GTK_WINDOW(window));
}

void minimize(GtkMenuItem*, gpointer window) { gtk_window_iconify(GTK_WINDOW(window)); }

void toggle_maximize(GtkMenuItem*, gpointer window) {
  if (gtk_window_is_maximized(GTK_WINDOW(window)))
    gtk_window_unmaximize(GTK_WINDOW(window));
  else
    gtk_window_maximize(GTK_WINDOW(window));
}

// Reads shell.window and shell.view, so both must exist by now. G_CALLBACK hides the handlers'
// types from the compiler: each item's last argument must be what its handler casts to, the
// window, the web view or the Shell.
GtkWidget* menu_bar(Shell& shell) {
  GtkWidget* window = shell.window;
  WebKitWebView* view = shell.view;
  GtkAccelGroup* accel = gtk_accel_group_new();
  // The shortcuts work only while their group is attached to the window.
  gtk_window_add_accel_group(GTK_WINDOW(window), accel);
  const auto ctrl = GDK_CONTROL_MASK;
  const auto ctrl_shift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  const std::string product(kProductName);

  GtkWidget* bar = gtk_menu_bar_new();
  GtkWidget* app = submenu(bar, product.c_str());
  menu_item(app, "_About Quorvia", nullptr, 0, ctrl, G_CALLBACK(show_about), window);
  separator(app);
  menu_item(app, "_Quit Quorvia", accel, GDK_KEY_q, ctrl, G_CALLBACK(close_window), window);

  GtkWidget* file = submenu(bar, "_File");
  menu_item(file, "_Close Window", accel, GDK_KEY_w, ctrl, G_CALLBACK(close_window), window);

  GtkWidget* edit = submenu(bar, "_Edit");
  menu_item(edit, "_Undo", accel, GDK_KEY_z, ctrl, G_CALLBACK(editing_command<kUndo>), view);
  menu_item(edit, "_Redo", accel, GDK_KEY_z, ctrl_shift, G_CALLBACK(editing_command<kRedo>), view);
  separator(edit);
  menu_item(edit, "Cu_t", accel, GDK_KEY_x, ctrl, G_CALLBACK(editing_command<kCut>), view);
  menu_item(edit, "_Copy", accel, GDK_KEY_c, ctrl, G_CALLBACK(editing_command<kCopy>), view);
  menu_item(edit, "_Paste", accel, GDK_KEY_v, ctrl, G_CALLBACK(editing_command<kPaste>), view);
  menu_item(edit, "Select _All", accel, GDK_KEY_a, ctrl, G_CALLBACK(editing_command<kSelectAll>), view);

  GtkWidget* view_menu = submenu(bar, "_View");
  menu_item(view_menu, "_Full Screen", accel, GDK_KEY_F11, static_cast<GdkModifierType>(0),
            G_CALLBACK(toggle_full_screen), window);

  GtkWidget* window_menu = submenu(bar, "_Window");
  menu_item(window_menu, "Mi_nimize", accel, GDK_KEY_m, ctrl, G_CALLBACK(minimize), window);
  menu_item(window_menu, "_Maximize", nullptr, 0, ctrl, G_CALLBACK(toggle_maximize), window);
  separator(window_menu);
  // Ctrl+W already belongs to the same item in the File menu, so this one carries no shortcut.
  menu_item(window_menu, "_Close Window", nullptr, 0, ctrl, G_CALLBACK(close_window), window);

  GtkWidget* help = submenu(bar, "_Help");
  menu_item(help, "Quorvia _Help", nullptr, 0, ctrl, G_CALLBACK(open_help), &shell);
  return bar;
}

// Prepares storage, the sandbox and the bundle: scheme. It has to finish before the view is
// created, since the view is built on this context and loads a bundle: page first. The caller owns
// the returned reference.
WebKitWebContext* web_context(Shell& shell) {
  const auto data_dir = shell.started->data_dir / "webkitgtk";
  const auto cache_dir = user_cache_dir() / std::string(kIdentifier);
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  // WebKit keeps cookies in memory unless told where to save them. Without this, every restart
  // dropped the hosted app's "Keep me signed in" session while its pages still thought they were
  // signed in, and the next call to the back end sent the person back to the password sign-in.
  std::error_code ignored;  // a folder that cannot be made leaves the cookies in memory, as before
  // Made before the cookie file is named, because SQLite creates a missing file but not a missing
  // folder. A folder that already exists is no error.
  std::filesystem::create_directories(data_dir, ignored);
  const auto cookie_file = data_dir / "cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_manager),
                                               cookie_file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  // WebKit requires this choice before the context starts its first web process.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  // Each request gets the bare Shell pointer. No destroy function is given, since run never frees
  // the Shell.
  webkit_web_context_register_uri_scheme(context, "bundle", serve_bundle_request, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Treats built-in pages as a secure origin, as https pages are.
  webkit_security_manager_register_uri_scheme_as_secure(security, "bundle");
  // Only pages of the bundle: scheme itself may display bundle: addresses.
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, "bundle");
  // Lets CORS requests be made to bundle: addresses.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bundle");
  return context;
}

// A WebDriver session asks for a view to drive; it gets the one already in the window, so no
// second view is made.
WebKitWebView* automation_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Shell*>(data)->view;
}

// Tells the session the name and version that a WebDriver client's requested capabilities are
// matched against, then passes the Shell on for automation_view.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "quorvia");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), data);
}

// Creates the web view and starts loading the start page. The web view's own processes take
// longer to come up than everything else start-up does, so they start first and the window is
// built while they come up. Nothing the page sends is handled before the set-up step returns.
void start_web_view(Shell& shell) {
  WebKitWebContext* context = web_context(shell);
  if (shell.options.allow_automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell);
  }
  WebKitUserContentManager* manager = content_manager(shell);
  // The context, the content manager and the automation flag can be set only while the view is
  // constructed, hence g_object_new with properties.
  shell.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            manager, "is-controlled-by-automation",
                                            shell.options.allow_automation ? TRUE : FALSE, nullptr));
  // The view now holds its own references. It is itself still a floating widget, owned by no
  // container until create_main_window packs it.
  g_object_unref(manager);
  g_object_unref(context);
  WebKitSettings* settings = webkit_web_view_get_settings(shell.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Both handlers are connected before the load below, so the very first navigation already passes
  // through on_decide_policy.
  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(shell.view, "load-failed", G_CALLBACK(on_load_failed), &shell);
  webkit_web_view_load_uri(shell.view, kStartPage);
}

// Must follow start_web_view: the menus and the box both take shell.view.
void create_main_window(Shell& shell) {
  shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(shell.window);
  const std::string title(kProductName);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_icon_name(window, std::string(kIdentifier).c_str());
  gtk_window_set_default_size(window, kInitialWidth, kInitialHeight);
  GdkGeometry minimum{};
  minimum.min_width = kMinimumWidth;
  minimum.min_height = kMinimumHeight;
  // Only the fields named by the flag are read, so the zeros in the rest of the structure have no
  // effect.
  gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, TRUE);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), menu_bar(shell), FALSE, FALSE, 0);
  // The view expands into all remaining space, while the menu bar above keeps its natural height.
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(shell.view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(shell.window), box);
  g_signal_connect(shell.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // WebDriver ends its session by closing the view.
  g_signal_connect_swapped(shell.view, "close", G_CALLBACK(gtk_widget_destroy), shell.window);

  gtk_widget_show_all(shell.window);
  // Gives the page the keyboard from the start, without a click into it first.
  gtk_widget_grab_focus(GTK_WIDGET(shell.view));
}

// The icons sit beside the program in share/icons, in the install folder and the build folder
// alike, so the window and the About dialog show the icon whether or not the desktop's launcher
// was given it (tools/release/add-to-launcher.sh). Read once an interrupted update is tidied.
void use_own_icon() {
  // A program at /opt/app/quorvia adds /opt/app/share/icons. The folder is appended, so the usual
  // icon folders are searched first. When the program's path is unknown, only those are used.
  if (const auto self = program_file()) {
    const auto icons = self->parent_path() / "share" / "icons";
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icons.c_str());
  }
  gtk_window_set_default_icon_name(std::string(kIdentifier).c_str());
}

// Fills the Shell step by step, each step using what the earlier ones stored. A failed set-up
// returns before any window or web view is made.
gboolean set_up(gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  auto started = set_up_shell(built_in_settings(), user_folders());
  if (!started) {
    fail_start(shell, started.error().text);
    return G_SOURCE_REMOVE;
  }
  shell.started.emplace(std::move(started).value());
  shell.context.emplace(command_context(*shell.started));
  // The built-in settings leave the install place empty, so it is filled in before the tidying
  // step receives the same value.
  fill_install_location(shell.context->update);
  tidy_after_interrupted_install(shell.context->update);
  // The bridge and the base policy must be ready before start_web_view, which begins the load that
  // leads to page requests and bridge messages.
  shell.bridge = std::make_unique<Bridge>(*shell.context, shell.started->permissions, shell.executor);
  shell.base_policy = base_content_policy();
  start_web_view(shell);
  use_own_icon();
  create_main_window(shell);
  return G_SOURCE_REMOVE;
}

}  // namespace

void open_with_system(const std::string& address) {
  g_app_info_launch_default_for_uri(address.c_str(), nullptr, nullptr);
}

int run(ShellOptions options) {
  GError* error = nullptr;
  // Unlike gtk_init, which ends the process when no display can be opened, this call returns
  // FALSE, so the program can print its own message and return 1.
  if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &error)) {
    std::fprintf(stderr, "Quorvia could not start: %s\n", error ? error->message : "no display");
    g_clear_error(&error);
    return 1;
  }
  g_set_prgname(std::string(kIdentifier).c_str());
  g_set_application_name(std::string(kProductName).c_str());
  // Leaked on purpose: background tasks may still hold it while the process ends.
  auto* shell = new Shell();
  shell->options = std::move(options);
  // A caller's own opener, such as the test program's, is kept. From here on the function is set,
  // so the handlers call it without a check.
  if (!shell->options.open_external) shell->options.open_external = open_with_system;
  // Only queued here; set_up runs once gtk_main below is processing events.
  g_idle_add(set_up, shell);
  gtk_main();
  return shell->exit_status;
}

}  // namespace quorvia::gtk
