#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace wrenfold {

// Strict decoding of one named command argument: present and of the asked type, else the
// error text that refuses the command.
struct [[nodiscard]] ArgumentCheck {
    std::string error; // empty when the argument is fine
    explicit operator bool() const { return error.empty(); }
};

ArgumentCheck requireBoolean(const nlohmann::json& args, const std::string& command, const std::string& name);
ArgumentCheck requireString(const nlohmann::json& args, const std::string& command, const std::string& name);
// Present, with any value (null included).
ArgumentCheck requirePresent(const nlohmann::json& args, const std::string& command, const std::string& name);

std::string invalidArgument(const std::string& command, const std::string& name, const std::string& why);

} // namespace wrenfold
