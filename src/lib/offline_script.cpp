/*
 * Builds the page script by putting the hosted address into a template as a JSON literal, which
 * brings its own quotation marks.
 */
#include "lib/offline_script.h"

#include "lib/json.h"

namespace quorvia {

std::string offline_till_script(std::string_view template_text, std::string_view hosted_href) {
  // dump() escapes quotation marks, backslashes and control characters as JSON requires.
  const std::string literal = Json(std::string(hosted_href)).dump(-1, ' ', false, Json::error_handler_t::replace);
  static constexpr std::string_view kPlaceholder = "__HOSTED__";
  std::string script;
  size_t from = 0;
  // Searches the template, not the output, so a placeholder inside the address itself is left
  // alone.
  for (size_t at; (at = template_text.find(kPlaceholder, from)) != std::string_view::npos;
       from = at + kPlaceholder.size()) {
    script.append(template_text.substr(from, at - from));
    script.append(literal);
  }
  script.append(template_text.substr(from));
  return script;
}

}  // namespace quorvia
