// The limit the program is measured against: a bare WebKitGTK window with nothing of the
// program's own. Modes:
//   quorvia-bench-bare startup DIR   shows DIR/index.html under a custom scheme, 1280 x 800, with a
//                                    stand-in for the page globals so the start page runs as usual
//   quorvia-bench-bare startup-persistent DIR
//                                    the same with the web context the program must have: website
//                                    data and cache in folders on disk, cookies saved to a file,
//                                    the page scheme secure, display-isolated and CORS-enabled
//   quorvia-bench-bare trivial       shows a one-line page that makes the start page's first request
//                                    (GET http://localhost:3000/) and nothing else, 1280 x 800
//   quorvia-bench-bare echo N        times N sequential round trips through a raw script message
//                                    handler with reply, prints {"median_us":..,"p99_us":..}, quits
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string page_dir;

void serve_file(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  std::ifstream file(page_dir + path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  std::string bytes = content.str();
  const char* type = path.ends_with(".js") ? "text/javascript" : path.ends_with(".css") ? "text/css" : "text/html";
  GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(bytes.data(), bytes.size()), bytes.size(), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(bytes.size()), type);
  g_object_unref(stream);
}

gboolean echo(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_return_value(reply, message);
  return TRUE;
}

void done(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::printf("%s\n", text);
  std::fflush(stdout);
  g_free(text);
  gtk_main_quit();
}

constexpr const char* kStandIn = R"JS(
window.__SHELL__ = { core: { invoke: (command) =>
  command === "hosted_url" ? Promise.resolve("http://localhost:3000") : Promise.resolve(null) } };
)JS";

// The page's clock is coarse (about 1 ms), so calls are timed in batches of 100 and each batch's
// time is divided by 100: median and p99 are over batches.
std::string echo_benchmark(int count) {
  return "(async () => { const times = []; for (let b = 0; b < " + std::to_string(count) +
         " / 100; b++) { const t = performance.now(); for (let i = 0; i < 100; i++)"
         " await window.webkit.messageHandlers.echo.postMessage('{\"id\":1}');"
         " times.push((performance.now() - t) / 100); } times.sort((a, b) => a - b);"
         " window.webkit.messageHandlers.done.postMessage(JSON.stringify({ median_us: times[times.length >> 1] * 1000,"
         " p99_us: times[Math.floor(times.length * 0.99)] * 1000 })); })();";
}

// The least a window can do before the start page's probe: one request, no page files, no globals.
constexpr const char* kTrivialPage =
    "<!doctype html><title>trivial</title>"
    "<script>fetch('http://localhost:3000/', { mode: 'no-cors', cache: 'no-store' }).catch(() => {});</script>";

// As the program makes its web context (src/platform/gtk/app.cpp), in this bench's own folders.
WebKitWebContext* persistent_context() {
  const std::string data_dir = std::string(g_get_user_data_dir()) + "/quorvia-bench-bare/webkitgtk";
  const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/quorvia-bench-bare";
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  g_mkdir_with_parents(data_dir.c_str(), 0700);
  const std::string cookie_file = data_dir + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_manager),
                                               cookie_file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, "bench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");
  return context;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (argc < 3 && std::string(argv[1]) != "trivial")) {
    std::fprintf(stderr, "usage: %s startup DIR | startup-persistent DIR | trivial | echo N\n", argv[0]);
    return 2;
  }
  gtk_init(nullptr, nullptr);
  std::string mode = argv[1];
  const bool persistent = mode == "startup-persistent";
  if (persistent) mode = "startup";
  WebKitWebContext* context = persistent ? persistent_context() : webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(context, "bench", serve_file, nullptr, nullptr);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  if (mode == "startup") {
    page_dir = argv[2];
    WebKitUserScript* script = webkit_user_script_new(kStandIn, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
  } else if (mode == "echo") {
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "echo", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::echo", G_CALLBACK(echo), nullptr);
    webkit_user_content_manager_register_script_message_handler(manager, "done");
    g_signal_connect(manager, "script-message-received::done", G_CALLBACK(done), nullptr);
  }
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (mode == "startup") {
    webkit_web_view_load_uri(view, "bench://localhost/index.html");
  } else if (mode == "trivial") {
    webkit_web_view_load_html(view, kTrivialPage, "bench://localhost/");
  } else {
    static std::string benchmark = echo_benchmark(std::stoi(argv[2]));
    webkit_web_view_load_html(view, "<!doctype html><title>echo</title>", "bench://localhost/");
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                       if (event == WEBKIT_LOAD_FINISHED)
                         webkit_web_view_evaluate_javascript(v, benchmark.c_str(), -1, nullptr, nullptr, nullptr,
                                                             nullptr, nullptr);
                     }),
                     nullptr);
  }
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
