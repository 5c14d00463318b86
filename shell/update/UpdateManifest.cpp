/*
 * Turns the update service's answer into a CheckAnswer: nothing new, an offer, or an error
 * message. readCheckResponse sorts by status and parses the body, then readManifest reads the
 * versions, picks the platform's entry and builds the offer. Each failed test returns at once, so
 * the order of the tests decides which message the caller gets. No state is kept between calls.
 */
#include "shell/update/UpdateManifest.h"

#include "core/OutsideJson.h"
#include "core/SemanticVersion.h"

namespace wrenfold::update {

namespace {

// A missing member and one of another type both read as empty text, so a null `pub_date` or a
// numeric `notes` does not throw.
std::string textMember(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool hasText(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() && !found->get_ref<const std::string&>().empty();
}

// Two keys give `["linux-x86_64-app", "linux-x86_64"]`, and an empty list gives `[]`.
std::string listKeys(const std::vector<std::string>& keys) {
    std::string out = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        out += (i > 0 ? ", \"" : "\"") + keys[i] + "\"";
    }
    return out + "]";
}

} // namespace

CheckAnswer readCheckResponse(int status, std::string_view body, const UpdateTarget& target) {
    if (status == 204) {
        return CheckAnswer::none();
    }
    if (status < 200 || status > 299) {
        return CheckAnswer::failed(kNoValidReleaseMessage);
    }
    const nlohmann::json manifest = parseOutsideJson(body);
    // Text that is not JSON ends here, and so does valid JSON of another shape, such as an array.
    if (!manifest.is_object()) {
        return CheckAnswer::failed(kNoValidReleaseMessage);
    }
    return readManifest(manifest, target);
}

CheckAnswer readManifest(const nlohmann::json& manifest, const UpdateTarget& target) {
    const std::string versionText = textMember(manifest, "version");
    const auto version = SemanticVersion::parse(versionText);
    if (!version) {
        return CheckAnswer::failed("The update's `version` \"" + versionText + "\" is not a semantic version");
    }
    const auto running = SemanticVersion::parse(target.currentVersion);
    if (!running) {
        return CheckAnswer::failed("The running version \"" + target.currentVersion + "\" is not a semantic version");
    }

    // Without `platforms`, the archive's fields are read from the manifest's top level. Once
    // `platforms` exists, even as something other than an object, only its entries count and the
    // top level is no fallback.
    const nlohmann::json* source = &manifest;
    if (const auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
        const auto keys = platformKeys(target);
        source = nullptr;
        for (const auto& key : keys) {
            if (platforms->is_object() && platforms->contains(key) && (*platforms)[key].is_object()) {
                source = &(*platforms)[key];
                break;
            }
        }
        if (source == nullptr) {
            return CheckAnswer::failed("None of the fallback platforms `" + listKeys(keys) +
                                       "` were found in the response `platforms` object");
        }
    }
    if (!hasText(*source, "url")) {
        return CheckAnswer::failed("the `url` field was not set on the updater response");
    }
    if (!hasText(*source, "signature")) {
        return CheckAnswer::failed("the `signature` field was not set on the updater response");
    }
    // Comes after the `url` and `signature` tests, so a manifest lacking either is an error even
    // when its version is not newer. Running 1.2.0 against an offered 1.2.0 compares as 0 and
    // gives no update.
    if (version->compare(*running) <= 0) {
        return CheckAnswer::none();
    }
    // The signature guards the archive; https keeps what is being installed private.
    if (!isSecureEndpoint(textMember(*source, "url"))) {
        return CheckAnswer::failed(kInsecureEndpointMessage);
    }
    UpdateOffer offer;
    offer.version = versionText;
    offer.currentVersion = target.currentVersion;
    offer.date = textMember(manifest, "pub_date");
    offer.body = textMember(manifest, "notes");
    offer.rawJson = manifest;
    offer.url = textMember(*source, "url");
    offer.signature = textMember(*source, "signature");
    return {std::move(offer), std::nullopt};
}

std::string downloadStatusMessage(int status) {
    return "Download request failed with status: " + std::to_string(status);
}

} // namespace wrenfold::update
