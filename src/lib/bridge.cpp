/*
 * Passes call texts to the dispatcher and turns each outcome into answer text. Both `call`
 * overloads raise `unanswered_` and wrap `send` in a callback that runs `answer`, which lowers the
 * count after the final send. That callback captures `this`, so the bridge must outlive its
 * pending calls.
 */
#include "lib/bridge.h"

#include <utility>

#include "lib/commands_update.h"
#include "lib/visit.h"

namespace quorvia {

std::string answer_text(const Json& id, const Outcome& outcome) {
  Answer answer = Answer::object();
  answer["id"] = id;
  const std::string* result_text = nullptr;  // "ok" as JSON text, spliced in after the rest is written
  std::visit(Overloaded{
                 [&](const Answer& result) { answer["ok"] = result; },
                 [&](const AnswerText& result) { result_text = &result.json; },
                 [&](const Error& error) { answer["error"] = error_json(error); },
                 [&](const Rejection& rejection) { answer["rejected"] = rejection.text; },
                 [&](const Restart&) { answer["restart"] = true; },
             },
             outcome);
  std::string text = answer.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (!result_text) return text;
  // Only "id" has been written in this case, so {"id":7} becomes {"id":7 and, with the result [1],
  // {"id":7,"ok":[1]}. The result goes in as it stands and must already be one complete JSON
  // value.
  text.pop_back();  // the closing brace, after "id"
  // The 7 extra characters are the six of ,"ok": and the closing brace.
  text.reserve(text.size() + result_text->size() + 7);
  text += ",\"ok\":";
  text += *result_text;
  text += '}';
  return text;
}

Bridge::Bridge(CommandContext& ctx, const PermissionTable& permissions, Executor& executor, BridgeOptions options)
    : ctx_(ctx), dispatcher_(ctx, permissions, executor), options_(options) {}

void Bridge::call(std::string_view window, std::string text, Send send) {
  // Counted before the dispatcher gets the call, so the count cannot drop below zero even if the
  // answer comes before `call_message` returns.
  ++unanswered_;
  dispatcher_.call_message(window, std::move(text), answer_with(std::move(send)));
}

void Bridge::call(std::string_view window, std::string page, std::string text, Send send) {
  ++unanswered_;
  dispatcher_.call_message(window, std::move(page), std::move(text), answer_with(std::move(send)));
}

MessageReply Bridge::answer_with(Send send) {
  return [this, send = std::move(send)](const Json& id, Outcome outcome) { answer(id, std::move(outcome), send); };
}

void Bridge::answer(const Json& id, Outcome outcome, const Send& send) {
  if (const auto* restart = std::get_if<Restart>(&outcome)) {
    // Has to go out before the restart, which does not return when it succeeds. If the restart
    // fails, `send` runs a second time below with the fault.
    if (options_.announce_restart) send(answer_text(id, outcome));
    restart_into_new_version(*restart);  // returns only when the new version could not be started
    // This replaces the value that `restart` points to, so the pointer must not be used from here
    // on.
    outcome = update_fault();
  }
  send(answer_text(id, outcome));
  --unanswered_;
  if (!answered_a_call_) {
    answered_a_call_ = true;
    confirm_update_started(ctx_.update);
  }
}

}  // namespace quorvia
