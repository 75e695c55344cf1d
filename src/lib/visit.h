// Exhaustive visits. `std::visit(Overloaded{...}, variant)` takes one lambda per alternative; a
// variant that gains an alternative no lambda takes stops compiling at every visit, where a chain
// of `get_if` would quietly fall through to its last branch.
#pragma once

#include <variant>

namespace quorvia {

template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace quorvia
