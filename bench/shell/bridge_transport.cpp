// The transport of a bridge call, layer by layer, in one bare WebKitGTK window: how long a round
// trip takes through a raw message handler in the page's world, through one in an isolated script
// world, and through the program's own page globals and forwarder with a native side that answers
// at once. Beside the program's figure (bench/shell/run.mjs) and the native stages
// (quorvia-bench-bridge-native), this splits a store_get call into its parts.
//
//   quorvia-bench-bridge-transport N FORWARDER.js PAGE.js [--large-write]
//
// With --large-write: N store_set_many calls of a 20,000-product price list instead, each timed
// alone (the page's and the forwarder's cost of a large write).
//
// Prints one JSON line: for each layer the time per call in microseconds of each batch of 100
// calls (the page's clock is too coarse for one call); the layers take turns, 2,000 calls at a
// time, so that a change in the machine's load touches them alike.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kWorld = "bench-bridge";
int round_calls = 2000;  // calls of one layer before the next layer's turn
int batch_calls = 100;   // calls timed together

struct Layer {
  const char* name;
  const char* world;     // where the timing script runs; nullptr: the page's own world
  const char* one_call;  // JavaScript awaited once per call
};

const std::vector<Layer> kRoundTrips = {
    {"main_world_echo", nullptr, "await window.webkit.messageHandlers.echo.postMessage('{\"id\":1}')"},
    {"isolated_world_echo", kWorld, "await window.webkit.messageHandlers.worldecho.postMessage('{\"id\":1}')"},
    {"page_globals_and_forwarder",
     nullptr,
     "await __SHELL_INTERNALS__.invoke('store_get', { part: 'local', key: 'bench' })"},
};

// One store_set_many of a 20,000-product price list (about 8 MiB of JSON), timed alone: what the
// page globals and the forwarder cost a large write, the native side answering at once.
const std::vector<Layer> kLargeWrite = {
    {"large_set_many", nullptr,
     "await __SHELL_INTERNALS__.invoke('store_set_many', { part: 'cache', entries: window.__priceList ??="
     " Array.from({ length: 20000 }, (_, i) => ['price:' + i, { id: 'prod-' + i, name: 'Paracetamol 500mg"
     " caplets x16 (' + i + ')', barcode: String(5012345000000 + i), priceKobo: 150000 + i, costKobo: 98000 + i,"
     " stock: i % 250, category: 'Analgesics', requiresPrescription: i % 3 === 0, tags: ['otc', 'pain relief',"
     " 'fever'], updatedAt: '2026-11-01T08:30:00.000Z', branchId: 'branch-lagos-ikeja-01', packs: [{ id: 'p' + i,"
     " units: 16, priceKobo: 150000 + i, gtin: String(6012345000000 + i) }] }]) })"},
};

std::vector<Layer> kLayers = kRoundTrips;

std::map<std::string, std::vector<double>> batches;  // per layer: microseconds per call, per batch
// Per layer: CPU seconds of the window's process ("ui"), the web process ("web") and the rest of
// the tree ("other": the network process).
std::map<std::string, std::map<std::string, double>> cpu_seconds;
std::map<std::string, double> cpu_at_layer_start;

// CPU time (user + system) used so far by this process and every process under it, in seconds,
// by kind of process.
std::map<std::string, double> tree_cpu_seconds() {
  std::map<int, std::vector<int>> children;
  std::map<int, std::pair<std::string, double>> processes;  // pid: name, cpu
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    int ppid = 0;
    long skip = 0, utime = 0, stime = 0;
    fields >> state >> ppid;
    for (int i = 0; i < 9; ++i) fields >> skip;
    fields >> utime >> stime;
    const int pid = std::stoi(name);
    children[ppid].push_back(pid);
    processes[pid] = {stat.substr(open + 1, close - open - 1), (utime + stime) / ticks};
  }
  std::map<std::string, double> total;
  std::vector<int> todo{getpid()};
  while (!todo.empty()) {
    const int pid = todo.back();
    todo.pop_back();
    const auto& [name, cpu] = processes[pid];
    total[pid == getpid() ? "ui" : name.starts_with("WebKitWebProces") ? "web" : "other"] += cpu;
    for (int child : children[pid]) todo.push_back(child);
  }
  return total;
}

int rounds_left = 0;
bool warming_up = true;  // a first round of each layer is not counted: the page and JIT settle
size_t next_layer = 0;
WebKitWebView* view = nullptr;

std::string read_file(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "quorvia-bench-bridge-transport: cannot read %s\n", path);
    std::exit(2);
  }
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

void add_script(WebKitUserContentManager* manager, const std::string& source, const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

gboolean echo(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_return_value(reply, message);
  return TRUE;
}

// What the program's handler does with the text around its own work: take the message's text,
// split the address off, and send a new string back. The answer is the one a store_get of a small
// value gets.
gboolean answer_at_once(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  char* raw = jsc_value_to_string(message);
  std::string text(raw);
  g_free(raw);
  text.erase(0, text.find('\n') + 1);
  const size_t at = text.find("\"id\":");
  const std::string id = at == std::string::npos ? "null" : text.substr(at + 5, text.find_first_of(",}", at) - at - 5);
  const std::string answer = "{\"id\":" + id + ",\"ok\":{\"till\":\"Till 2\"}}";
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), answer.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  return TRUE;
}

void run_next_layer() {
  const Layer& layer = kLayers[next_layer];
  const std::string script = "(async () => { const times = []; for (let b = 0; b < " + std::to_string(round_calls / batch_calls) +
                             "; b++) { const t = performance.now(); for (let i = 0; i < " + std::to_string(batch_calls) + "; i++) " + layer.one_call +
                             "; times.push((performance.now() - t) / " + std::to_string(batch_calls) + "); }"
                             " window.webkit.messageHandlers.done.postMessage(JSON.stringify(times)); })();";
  cpu_at_layer_start = tree_cpu_seconds();
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, layer.world, nullptr, nullptr, nullptr, nullptr);
}

void print_and_quit() {
  std::string line = "{";
  for (const Layer& layer : kLayers) {
    line += (line.size() > 1 ? ",\"" : "\"") + std::string(layer.name) + "\":[";
    const std::vector<double>& times = batches[layer.name];
    for (size_t i = 0; i < times.size(); ++i) {
      char figure[32];
      std::snprintf(figure, sizeof figure, "%s%.1f", i ? "," : "", times[i] * 1000);
      line += figure;
    }
    line += "]";
  }
  const int counted_calls = static_cast<int>(batches[kLayers[0].name].size()) * batch_calls;
  for (const Layer& layer : kLayers) {
    for (const char* kind : {"ui", "web", "other"}) {
      char figure[128];
      std::snprintf(figure, sizeof figure, ",\"%s_cpu_%s_us\":%.1f", layer.name, kind,
                    cpu_seconds[layer.name][kind] * 1e6 / counted_calls);
      line += figure;
    }
  }
  std::printf("%s}\n", line.c_str());
  std::fflush(stdout);
  gtk_main_quit();
}

void batch_done(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::vector<double>& times = batches[kLayers[next_layer].name];
  std::string list(text);
  g_free(text);
  std::replace(list.begin(), list.end(), ',', ' ');
  std::istringstream numbers(list.substr(1, list.size() - 2));
  for (double value; numbers >> value;) times.push_back(value);
  if (warming_up) times.clear();
  else
    for (const auto& [kind, seconds] : tree_cpu_seconds())
      cpu_seconds[kLayers[next_layer].name][kind] += seconds - cpu_at_layer_start[kind];
  next_layer = (next_layer + 1) % kLayers.size();
  if (next_layer == 0 && warming_up) {
    warming_up = false;
    run_next_layer();
    return;
  }
  if (next_layer == 0 && --rounds_left == 0) {
    print_and_quit();
    return;
  }
  run_next_layer();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s N FORWARDER.js PAGE.js\n", argv[0]);
    return 2;
  }
  if (argc > 4 && std::string(argv[4]) == "--large-write") {
    kLayers = kLargeWrite;
    round_calls = batch_calls = 1;
  }
  rounds_left = std::max(1, std::atoi(argv[1]) / round_calls);
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  add_script(manager, read_file(argv[2]), "quorvia-bridge");
  add_script(manager, read_file(argv[3]), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "quorvia", "quorvia-bridge");
  g_signal_connect(manager, "script-message-with-reply-received::quorvia", G_CALLBACK(answer_at_once), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "echo", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::echo", G_CALLBACK(echo), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "worldecho", kWorld);
  g_signal_connect(manager, "script-message-with-reply-received::worldecho", G_CALLBACK(echo), nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, "done");
  webkit_user_content_manager_register_script_message_handler_in_world(manager, "done", kWorld);
  g_signal_connect(manager, "script-message-received::done", G_CALLBACK(batch_done), nullptr);

  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(view, "<!doctype html><title>bridge</title>", "http://localhost:3000/");
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_FINISHED) run_next_layer();
                   }),
                   nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
