#include "shell/bridge/Arguments.h"

namespace wrenfold {

std::string invalidArgument(const std::string& command, const std::string& name, const std::string& why) {
    return "invalid args `" + name + "` for command `" + command + "`: " + why;
}

namespace {

template <typename Test>
ArgumentCheck require(const nlohmann::json& args, const std::string& command, const std::string& name,
                      const char* typeName, Test isType) {
    auto it = args.find(name);
    if (it == args.end()) return {invalidArgument(command, name, "missing")};
    if (!isType(*it)) return {invalidArgument(command, name, std::string("expected ") + typeName)};
    return {};
}

} // namespace

ArgumentCheck requireBoolean(const nlohmann::json& args, const std::string& command, const std::string& name) {
    return require(args, command, name, "a boolean", [](const nlohmann::json& v) { return v.is_boolean(); });
}

ArgumentCheck requireString(const nlohmann::json& args, const std::string& command, const std::string& name) {
    return require(args, command, name, "a string", [](const nlohmann::json& v) { return v.is_string(); });
}

ArgumentCheck requirePresent(const nlohmann::json& args, const std::string& command, const std::string& name) {
    return require(args, command, name, "a value", [](const nlohmann::json&) { return true; });
}

} // namespace wrenfold
