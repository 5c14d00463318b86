// libFuzzer target: the update endpoint's answer. The first line is the running version, the rest
// the body. Nothing throws; an offer is a higher semantic version with a url and a signature, and
// running the offered version ends the offer. Version values never change the endpoint's shape.
#include "core/OutsideJson.h"
#include "core/SemanticVersion.h"
#include "shell/update/UpdateEndpoint.h"
#include "shell/update/UpdateManifest.h"
#include "sync/Utf8.h"
#include "tests/support/FuzzCheck.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace {

using namespace wrenfold;
using namespace wrenfold::update;

using test::fuzzCheck;

constexpr std::string_view kEndpoint =
    "https://u.example/{{target}}/{{arch}}/%7B%7Bcurrent_version%7D%7D?t={{bundle_type}}";

std::size_t shapeCount(std::string_view url) {
    return static_cast<std::size_t>(std::count_if(url.begin(), url.end(), [](char c) {
        return c == '/' || c == '?' || c == '#' || c == '&' || c == '=' || c == ':' || c == '@';
    }));
}

void checkOffer(const UpdateOffer& offer, const UpdateTarget& target, std::string_view body) {
    const auto version = SemanticVersion::parse(offer.version);
    const auto running = SemanticVersion::parse(target.currentVersion);
    fuzzCheck(version && running && version->compare(*running) > 0);
    fuzzCheck(!offer.url.empty() && !offer.signature.empty());
    fuzzCheck(offer.currentVersion == target.currentVersion);
    fuzzCheck(offer.rawJson == parseOutsideJson(body));
    // The offer goes to the UI layer as JSON text.
    const nlohmann::json shown = {{"version", offer.version},
                                  {"currentVersion", offer.currentVersion},
                                  {"date", offer.date},
                                  {"body", offer.body},
                                  {"rawJson", offer.rawJson}};
    fuzzCheck(parseOutsideJson(shown.dump()) == shown);

    UpdateTarget updated = target;
    updated.currentVersion = offer.version;
    const auto again = readManifest(offer.rawJson, updated);
    fuzzCheck(!again.update && !again.error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto lineEnd = input.find('\n');
    const std::string_view body = lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);
    const UpdateTarget target{std::string(input.substr(0, lineEnd)), "linux", "x86_64", "app"};

    const std::string url = buildUpdateUrl(kEndpoint, target);
    fuzzCheck(isSecureEndpoint(url) && shapeCount(url) == shapeCount(kEndpoint));

    const auto answer = readCheckResponse(200, body, target);
    fuzzCheck(!(answer.update && answer.error));
    if (answer.update) checkOffer(*answer.update, target, body);
    // A failure's message goes to the UI layer as JSON text too.
    if (answer.error && isValidUtf8(target.currentVersion)) (void)nlohmann::json(*answer.error).dump();
    return 0;
}
