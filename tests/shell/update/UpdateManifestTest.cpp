/*
 * Checks the decisions of an update check without any network: building the request address,
 * judging endpoints, choosing a platform key and reading the service's answer. Expected results
 * are measured against one installed version, kTarget. An answer carries an update, an error, or
 * neither, and neither means that there is nothing newer. Most rules are tables of cases, so a new
 * rule usually needs only a new row.
 */
#include "shell/update/UpdateManifest.h"
#include "shell/update/UpdateEndpoint.h"

#include <gtest/gtest.h>

namespace wrenfold::update {
namespace {

using nlohmann::json;

// The installed version is 1.2.0, so the 1.3.0 used in the manifests below counts as newer and
// 1.0.0 as older.
const UpdateTarget kTarget{"1.2.0", "linux", "x86_64", "app"};

struct UrlCase {
    const char* endpoint;
    UpdateTarget target;
    const char* expected;
};

class UpdateUrlTest : public ::testing::TestWithParam<UrlCase> {};

// Compares the whole address, so text outside the placeholders must come through unchanged.
TEST_P(UpdateUrlTest, ReplacesPlaceholders) {
    EXPECT_EQ(buildUpdateUrl(GetParam().endpoint, GetParam().target), GetParam().expected);
}

// Placeholders count in plain form and with their braces percent-encoded as %7B and %7D, and each
// occurrence is replaced. In the hostile version "+" becomes %2B, "/" becomes %2F and "?" becomes
// %3F, while dots stay. An unknown placeholder is left as it stands instead of failing.
INSTANTIATE_TEST_SUITE_P(
    Endpoints, UpdateUrlTest,
    ::testing::Values(UrlCase{"https://u.example/api/updates/{{target}}/{{arch}}/{{current_version}}", kTarget,
                              "https://u.example/api/updates/linux/x86_64/1.2.0"},
                      UrlCase{"https://u.example/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/"
                              "%7B%7Bcurrent_version%7D%7D?t=%7B%7Bbundle_type%7D%7D",
                              kTarget, "https://u.example/linux/x86_64/1.2.0?t=app"},
                      UrlCase{"https://u.example/{{bundle_type}}/{{target}}-{{target}}", kTarget,
                              "https://u.example/app/linux-linux"},
                      // Values are percent-encoded: they cannot add path pieces or a query.
                      UrlCase{"https://u.example/{{current_version}}",
                              {"1.0.0+build/../x?y", "linux", "x86_64", "app"},
                              "https://u.example/1.0.0%2Bbuild%2F..%2Fx%3Fy"},
                      UrlCase{"https://u.example/{{unknown}}", kTarget, "https://u.example/{{unknown}}"}));

// The scheme is compared without regard to case, but it must be followed by "://" and something
// after it. A leading space is refused, not trimmed.
TEST(UpdateEndpointTest, OnlyHttpsIsSecure) {
    EXPECT_TRUE(isSecureEndpoint("https://u.example/x"));
    EXPECT_TRUE(isSecureEndpoint("HTTPS://u.example/x"));
    for (const char* endpoint : {"http://u.example/x", "ftp://u.example", "https:/u.example", "", "https://",
                                 "file:///tmp/x", " https://u.example"}) {
        EXPECT_FALSE(isSecureEndpoint(endpoint)) << endpoint;
    }
}

// The order matters because the first key found in a manifest is used, as the case BundleKeyWins
// shows.
TEST(UpdateEndpointTest, PlatformKeysMostSpecificFirst) {
    EXPECT_EQ(platformKeys(kTarget), (std::vector<std::string>{"linux-x86_64-app", "linux-x86_64"}));
}

// Makes a complete manifest for 1.3.0. Keys in extra replace those of the same name, so
// {"version", "1.1.9"} changes the version and leaves url and signature in place.
json offered(const json& extra = json::object()) {
    json manifest = {{"version", "1.3.0"}, {"url", "https://u.example/a.tar.gz"}, {"signature", "c2ln"}};
    manifest.update(extra);
    return manifest;
}

// Status 204 gives neither update nor error. Otherwise only 200 to 299 are read: 199 and 300 fail
// although they carry the same valid body.
TEST(UpdateManifestTest, StatusRules) {
    EXPECT_FALSE(readCheckResponse(204, "", kTarget).update);
    EXPECT_FALSE(readCheckResponse(204, "", kTarget).error);
    EXPECT_EQ(readCheckResponse(200, offered().dump(), kTarget).update->version, "1.3.0");
    EXPECT_EQ(readCheckResponse(299, offered().dump(), kTarget).update->version, "1.3.0");
    for (int status : {199, 300, 304, 404, 500}) {
        const auto answer = readCheckResponse(status, offered().dump(), kTarget);
        EXPECT_FALSE(answer.update) << status;
        EXPECT_EQ(answer.error, kNoValidReleaseMessage) << status;
    }
    // Text that does not parse and valid JSON that is not an object end in the same message.
    for (const char* body : {"", "not json", "[1]", "\"1.3.0\""}) {
        EXPECT_EQ(readCheckResponse(200, body, kTarget).error, kNoValidReleaseMessage) << body;
    }
}

// The answer takes currentVersion from the target, not from the manifest, and keeps the whole
// manifest in rawJson, so fields without a member of their own, such as mandatory, still reach the
// interface.
TEST(UpdateManifestTest, KeepsWhatTheUiShows) {
    const json manifest = offered({{"notes", "Faster"}, {"pub_date", "2026-12-01T10:00:00Z"}, {"mandatory", true}});
    const auto answer = readManifest(manifest, kTarget);
    ASSERT_TRUE(answer.update);
    EXPECT_EQ(answer.update->currentVersion, "1.2.0");
    EXPECT_EQ(answer.update->body, "Faster");
    EXPECT_EQ(answer.update->date, "2026-12-01T10:00:00Z");
    EXPECT_EQ(answer.update->rawJson, manifest);
    EXPECT_EQ(answer.update->url, "https://u.example/a.tar.gz");
    EXPECT_EQ(answer.update->signature, "c2ln");
    // Notes are optional: without them the body is empty text and the update is still offered.
    EXPECT_EQ(readManifest(offered(), kTarget).update->body, "");
}

struct VersionCase {
    const char* offered;
    bool isUpdate;
};

class UpdateVersionTest : public ::testing::TestWithParam<VersionCase> {};

// An equal or lower version is an ordinary answer, so the error must be absent in every row, not
// only where an update is found.
TEST_P(UpdateVersionTest, OnlyAHigherVersionIsAnUpdate) {
    const auto answer = readManifest(offered({{"version", GetParam().offered}}), kTarget);
    EXPECT_FALSE(answer.error);
    EXPECT_EQ(answer.update.has_value(), GetParam().isUpdate);
}

// Parts compare as numbers: 1.10.0 is above 1.2.0 because 10 > 2, though as text it would sort
// below. A pre-release ranks under its own release, so 1.2.0-rc.1 is older than 1.2.0 while
// 2.0.0-rc.1 is newer. Build data after "+" does not count, which makes 1.2.0+build.7 equal to the
// installed version.
INSTANTIATE_TEST_SUITE_P(Versions, UpdateVersionTest,
                         ::testing::Values(VersionCase{"1.2.1", true}, VersionCase{"1.10.0", true},
                                           VersionCase{"2.0.0-rc.1", true}, VersionCase{"1.2.0", false},
                                           VersionCase{"1.2.0+build.7", false}, VersionCase{"1.2.0-rc.1", false},
                                           VersionCase{"1.1.9", false}, VersionCase{"0.9.0", false}));

// A version that cannot be compared is an error, not a silent "no update". Two parts, a word, a
// number and null fail alike.
TEST(UpdateManifestTest, VersionThatIsNotSemanticFails) {
    for (const json& version : {json("1.3"), json("latest"), json(13), json(nullptr)}) {
        const auto answer = readManifest(offered({{"version", version}}), kTarget);
        EXPECT_FALSE(answer.update);
        EXPECT_TRUE(answer.error) << version;
    }
    // A missing key is a case apart from a null value, so it is tried separately.
    json manifest = offered();
    manifest.erase("version");
    EXPECT_TRUE(readManifest(manifest, kTarget).error);
}

// One manifest with its expected outcome. When url and error are both empty, the row expects a
// quiet "no update".
struct ManifestCase {
    const char* name;
    json manifest;
    std::optional<std::string> url;   // the update's url, when offered
    std::optional<std::string> error; // the failure's message, when failed
};

class UpdateManifestCaseTest : public ::testing::TestWithParam<ManifestCase> {};

// Checks both halves in every row, so an error can never come along with an update unnoticed. The
// update is reduced to an optional url first, which avoids reading it when there is none.
TEST_P(UpdateManifestCaseTest, Answer) {
    const auto answer = readManifest(GetParam().manifest, kTarget);
    EXPECT_EQ(answer.error, GetParam().error);
    EXPECT_EQ(answer.update ? std::optional(answer.update->url) : std::nullopt, GetParam().url);
}

json entry(const char* url) { return {{"url", url}, {"signature", "c2ln"}}; }

// The rows also fix the order of the checks. A missing url fails even for 1.0.0, which is older
// than the target, so the fields are read before versions are compared. A plain http url with
// version 1.2.0 gives no error, so the scheme matters only once there is an update to offer. When
// platforms is present it wins over the top-level url. The name becomes part of the test's name,
// so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Manifests, UpdateManifestCaseTest,
    ::testing::Values(
        ManifestCase{"NoUrl",
                     {{"version", "1.3.0"}, {"signature", "c2ln"}},
                     std::nullopt,
                     "the `url` field was not set on the updater response"},
        ManifestCase{"NoSignature",
                     {{"version", "1.3.0"}, {"url", "https://u.example/a"}},
                     std::nullopt,
                     "the `signature` field was not set on the updater response"},
        ManifestCase{"UrlNotText",
                     {{"version", "1.3.0"}, {"url", 5}, {"signature", "c2ln"}},
                     std::nullopt,
                     "the `url` field was not set on the updater response"},
        ManifestCase{"MissingUrlFailsEvenWithoutUpdate",
                     {{"version", "1.0.0"}, {"signature", "c2ln"}},
                     std::nullopt,
                     "the `url` field was not set on the updater response"},
        ManifestCase{"OnlyPlainKey",
                     {{"version", "1.3.0"}, {"platforms", {{"linux-x86_64", entry("https://u.example/plain")}}}},
                     "https://u.example/plain",
                     std::nullopt},
        ManifestCase{"BundleKeyWins",
                     {{"version", "1.3.0"},
                      {"platforms",
                       {{"linux-x86_64", entry("https://u.example/plain")},
                        {"linux-x86_64-app", entry("https://u.example/app")}}}},
                     "https://u.example/app",
                     std::nullopt},
        ManifestCase{"PlatformsWinOverTopLevel",
                     {{"version", "1.3.0"},
                      {"url", "https://u.example/top"},
                      {"signature", "c2ln"},
                      {"platforms", {{"linux-x86_64", entry("https://u.example/plain")}}}},
                     "https://u.example/plain",
                     std::nullopt},
        ManifestCase{"NoKnownPlatform",
                     {{"version", "1.3.0"}, {"platforms", {{"darwin-aarch64", entry("https://u.example/mac")}}}},
                     std::nullopt,
                     "None of the fallback platforms `[\"linux-x86_64-app\", \"linux-x86_64\"]` were found in the "
                     "response `platforms` object"},
        ManifestCase{"PlainHttpArchive",
                     {{"version", "1.3.0"}, {"url", "http://u.example/a"}, {"signature", "c2ln"}},
                     std::nullopt,
                     "The configured updater endpoint must use a secure protocol like `https`."},
        ManifestCase{"PlainHttpPlatformArchive",
                     {{"version", "1.3.0"}, {"platforms", {{"linux-x86_64", entry("http://u.example/plain")}}}},
                     std::nullopt,
                     "The configured updater endpoint must use a secure protocol like `https`."},
        ManifestCase{"PlainHttpWithoutUpdateIsNoUpdate",
                     {{"version", "1.2.0"}, {"url", "http://u.example/a"}, {"signature", "c2ln"}},
                     std::nullopt,
                     std::nullopt},
        ManifestCase{"PlatformEntryWithoutSignature",
                     {{"version", "1.3.0"}, {"platforms", {{"linux-x86_64", {{"url", "https://u.example/p"}}}}}},
                     std::nullopt,
                     "the `signature` field was not set on the updater response"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(UpdateManifestTest, DownloadStatusMessage) {
    EXPECT_EQ(downloadStatusMessage(404), "Download request failed with status: 404");
}

} // namespace
} // namespace wrenfold::update
