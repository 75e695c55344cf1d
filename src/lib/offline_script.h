// The offline till script: placed at document start in the top frame of every page; it acts only
// in built-in pages other than the start page.
#pragma once

#include <string>
#include <string_view>

namespace quorvia {

// The template compiled into the program, with its one `__HOSTED__` placeholder.
std::string_view offline_till_template();

// Replaces every `__HOSTED__` in `template_text` with `hosted_href` written as a JSON string literal.
std::string offline_till_script(std::string_view template_text, std::string_view hosted_href);

}  // namespace quorvia
