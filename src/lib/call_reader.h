// Reading a call's text with the fast JSON parser, for large calls: a store write of a whole price
// list is mostly its values, and those are kept as the text they will be stored as (see
// KeptArgText) instead of being built into a tree, written out and freed again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/commands.h"

namespace quorvia {

// The call in `text`, read as read_call_message reads it (the same id, page, command and arguments;
// a name given twice keeps its later value; a `page` given by the transport stands for the page and
// any "page" in the text is ignored), with the "json" and "entries" arguments of its command
// kept as text where they have that shape. Nullopt when the fast parser refuses the text (a byte
// order mark, an integer beyond 64 bits, nesting deeper than 1,024, text that is not JSON) or it is
// not a call: the full parser then reads it, or says why it cannot.
std::optional<CallMessage> read_call_quickly(std::string_view text, const std::optional<std::string>& page = std::nullopt);

}  // namespace quorvia
