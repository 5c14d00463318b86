#include "core/JsonFields.h"

#include <cmath>

namespace wrenfold {

namespace {

// Beyond 2^53 a double no longer holds every whole number; such values keep their exponent form.
constexpr double kLargestExactWhole = 9007199254740992.0;

std::optional<std::int64_t> wholeNumber(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= kLargestExactWhole) {
            return static_cast<std::int64_t>(d);
        }
    }
    return std::nullopt;
}

} // namespace

nlohmann::ordered_json jsonNumber(double value) {
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) <= kLargestExactWhole) {
        return static_cast<std::int64_t>(value);
    }
    return value;
}

JsonFields::JsonFields(const nlohmann::json& object, std::string subject)
    : object_(object),
      subject_(std::move(subject)) {
    if (!object_.is_object()) {
        fail(subject_ + " is not a JSON object");
    }
}

bool JsonFields::has(std::string_view key) const { return object_.is_object() && object_.contains(key); }

bool JsonFields::isNull(std::string_view key) const {
    if (!has(key)) {
        return false;
    }
    return object_.find(key)->is_null();
}

void JsonFields::fail(std::string message) {
    if (error_.empty()) {
        error_ = std::move(message);
    }
}

void JsonFields::wrongType(std::string_view key, std::string_view expected) {
    fail(subject_ + " member \"" + std::string(key) + "\" must be " + std::string(expected));
}

const nlohmann::json* JsonFields::member(std::string_view key) {
    if (failed()) {
        return nullptr;
    }
    const auto it = object_.find(key);
    if (it == object_.end()) {
        fail(subject_ + " member \"" + std::string(key) + "\" is missing");
        return nullptr;
    }
    return &*it;
}

std::string JsonFields::string(std::string_view key) {
    const nlohmann::json* value = member(key);
    if (value == nullptr) {
        return {};
    }
    if (!value->is_string()) {
        wrongType(key, "a string");
        return {};
    }
    return value->get<std::string>();
}

std::optional<std::string> JsonFields::nullableString(std::string_view key) {
    if (failed() || !has(key) || isNull(key)) {
        return std::nullopt;
    }
    const nlohmann::json& value = *object_.find(key);
    if (!value.is_string()) {
        wrongType(key, "a string or null");
        return std::nullopt;
    }
    return value.get<std::string>();
}

bool JsonFields::boolean(std::string_view key) {
    const nlohmann::json* value = member(key);
    if (value == nullptr) {
        return false;
    }
    if (!value->is_boolean()) {
        wrongType(key, "true or false");
        return false;
    }
    return value->get<bool>();
}

double JsonFields::number(std::string_view key) {
    const nlohmann::json* value = member(key);
    if (value == nullptr) {
        return 0;
    }
    if (!value->is_number()) {
        wrongType(key, "a number");
        return 0;
    }
    return value->get<double>();
}

std::int64_t JsonFields::integer(std::string_view key) {
    const nlohmann::json* value = member(key);
    if (value == nullptr) {
        return 0;
    }
    const std::optional<std::int64_t> whole = wholeNumber(*value);
    if (!whole) {
        wrongType(key, "a whole number");
        return 0;
    }
    return *whole;
}

std::int64_t JsonFields::timeMs(std::string_view key) {
    const nlohmann::json* value = member(key);
    if (value == nullptr) {
        return 0;
    }
    if (const std::optional<std::int64_t> whole = wholeNumber(*value)) {
        return *whole;
    }
    if (value->is_number_float()) {
        const double d = value->get<double>();
        if (std::isfinite(d) && std::fabs(d) <= kLargestExactWhole) {
            return std::llround(d);
        }
    }
    wrongType(key, "a time in milliseconds");
    return 0;
}

std::optional<std::int64_t> JsonFields::nullableTimeMs(std::string_view key) {
    if (failed() || !has(key) || isNull(key)) {
        return std::nullopt;
    }
    return timeMs(key);
}

} // namespace wrenfold
