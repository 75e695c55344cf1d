// The command bridge's message format, one for every platform: a call arrives as the text of
// {"id", "page", "command", "args"}, or as the page's text of {"id", "command", "args"} with the
// page address beside it ("page" is the calling frame's own address, added by the bridge's
// transport, never by the page), and leaves as one answer text
// {"id", "ok" | "error" | "rejected"}. A platform only moves these texts and gives the dispatcher
// its threads (see Executor); reading, permission, dispatch and encoding all happen here.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "lib/commands.h"

namespace quorvia {

// The answer text: "id" first, then "ok" with the result, "error" with {code, message},
// "rejected" with a plain text, or "restart": true. Text that is not valid UTF-8 is replaced, never
// refused, so every call gets an answer.
std::string answer_text(const Json& id, const Outcome& outcome);

struct BridgeOptions {
  // Send {"id", "restart": true} before restarting into a newly installed version. The command
  // host does, so that its reader knows why the process goes away; a window's page would never
  // see it.
  bool announce_restart = false;
};

class Bridge {
 public:
  // Takes one answer text; called on the main thread.
  using Send = std::function<void(std::string answer)>;

  Bridge(CommandContext& ctx, const PermissionTable& permissions, Executor& executor,
         BridgeOptions options = {});

  // Takes one call from a page in `window`. `send` gets the call's one answer, on the main thread
  // (see Dispatcher::call_message for when). A new version installed by `install_update` is
  // restarted into instead of answered; only when it cannot be started does the call answer, with
  // "update_failed" (after the announcement, when restarts are announced). The first answer also
  // confirms that a newly installed version starts.
  void call(std::string_view window, std::string text, Send send);
  // The same for a call whose page address the window's transport took from the calling frame and
  // gives beside the page's own text of {"id", "command", "args"}; a "page" in that text is ignored.
  void call(std::string_view window, std::string page, std::string text, Send send);

  // True while a call has not been answered.
  bool busy() const { return unanswered_ > 0; }

 private:
  MessageReply answer_with(Send send);
  void answer(const Json& id, Outcome outcome, const Send& send);

  CommandContext& ctx_;
  Dispatcher dispatcher_;
  BridgeOptions options_;
  std::size_t unanswered_ = 0;
  bool answered_a_call_ = false;
};

}  // namespace quorvia
