// The fourteen commands pages can call, by exact name.
#pragma once

#include <array>
#include <string_view>

namespace quorvia {

inline constexpr std::array<std::string_view, 14> kCommandNames = {
    "hosted_url",     "check_update", "install_update", "list_printers",  "printer_settings",
    "save_printer_settings", "print_receipt", "open_cash_drawer", "store_get", "store_set",
    "store_set_many", "store_delete", "store_all",      "store_keys"};

}  // namespace quorvia
