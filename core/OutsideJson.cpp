#include "core/OutsideJson.h"

#include <cstddef>
#include <string>

namespace wrenfold {

namespace {

using Json = nlohmann::json;

// Builds the value as the plain parser does and counts the containers open around each new one.
// nlohmann's parse callback would do the counting too, but after every object it closes it walks
// the enclosing container's members to drop discarded ones: quadratic in a cache of thousands of
// entries.
class DepthLimitedBuilder {
public:
    explicit DepthLimitedBuilder(Json& into) : dom_(into, /*allow_exceptions=*/false) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const std::string& text) { return dom_.number_float(value, text); }
    bool string(std::string& value) { return dom_.string(value); }
    bool binary(Json::binary_t& value) { return dom_.binary(value); }
    bool key(std::string& name) { return dom_.key(name); }
    bool start_object(std::size_t size) { return opens() && dom_.start_object(size); }
    bool end_object() { return closes() && dom_.end_object(); }
    bool start_array(std::size_t size) { return opens() && dom_.start_array(size); }
    bool end_array() { return closes() && dom_.end_array(); }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
        return dom_.parse_error(position, token, error);
    }

    [[nodiscard]] bool tooDeep() const { return tooDeep_; }

private:
    bool opens() {
        if (++depth_ > kMaxJsonDepth) tooDeep_ = true;
        return !tooDeep_;
    }
    bool closes() {
        --depth_;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    int depth_ = 0;
    bool tooDeep_ = false;
};

} // namespace

OutsideJson readOutsideJson(std::string_view text) {
    OutsideJson read;
    DepthLimitedBuilder builder(read.value);
    const bool whole = Json::sax_parse(text, &builder);
    if (builder.tooDeep()) {
        read.value = Json(Json::value_t::discarded);
        read.refusal = JsonRefusal::TooDeep;
    } else if (!whole) {
        read.value = Json(Json::value_t::discarded);
        read.refusal = JsonRefusal::NotJson;
    }
    return read;
}

Json parseOutsideJson(std::string_view text) { return readOutsideJson(text).value; }

} // namespace wrenfold
