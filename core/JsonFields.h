#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace wrenfold {

// A JSON number as a JavaScript peer writes it: whole values without a fraction (3600, not 3600.0).
nlohmann::ordered_json jsonNumber(double value);

// Reads the members of one JSON object. The first problem is kept as a readable message and
// every later read answers a neutral value, so a decoder reads everything and checks once.
class JsonFields {
public:
    // `subject` names the object in messages, e.g. "Entry" or "Command".
    JsonFields(const nlohmann::json& object, std::string subject);

    bool has(std::string_view key) const;
    bool isNull(std::string_view key) const;

    std::string string(std::string_view key);
    std::optional<std::string> nullableString(std::string_view key); // absent or null: none
    bool boolean(std::string_view key);
    double number(std::string_view key);
    std::int64_t integer(std::string_view key); // a whole number
    // Epoch milliseconds; a fraction of a millisecond is rounded away.
    std::int64_t timeMs(std::string_view key);
    std::optional<std::int64_t> nullableTimeMs(std::string_view key);

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    void fail(std::string message);

    // The present member, or null after recording why it is unusable.
    const nlohmann::json* member(std::string_view key);

    void wrongType(std::string_view key, std::string_view expected);

private:
    const nlohmann::json& object_;
    std::string subject_;
    std::string error_;
};

} // namespace wrenfold
