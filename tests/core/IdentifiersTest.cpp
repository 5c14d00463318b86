/*
 * Checks how entry and client ids are laid out as UUIDs, first with fixed random bytes, so that
 * the whole text can be compared, and then with the overloads that draw their own. Entry ids start
 * with the time and must sort by it, whereas client ids carry no time and need only be distinct.
 * The self-drawn ids can't be predicted, so they are checked for shape, order and uniqueness.
 */
#include "core/Identifiers.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace wrenfold {
namespace {

using Bytes = std::array<std::uint8_t, 16>;

// 8-4-4-4-12 lower-case hex digits with the given version and the RFC 9562 variant.
bool isUuid(const std::string& id, char version) {
    if (id.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < id.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = id[i];
        const bool lowerHex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        // The four hyphen positions must hold a hyphen, and a hyphen anywhere else fails as a
        // non-hex character.
        if (hyphen ? c != '-' : !lowerHex) {
            return false;
        }
    }
    // Index 14 opens the third group and holds the version. Index 19 opens the fourth, where the
    // variant's top bits 10 leave only 8, 9, a or b.
    return id[14] == version && std::string("89ab").find(id[19]) != std::string::npos;
}

Bytes filled(std::uint8_t value) {
    Bytes b;
    b.fill(value);
    return b;
}

TEST(NewEntryId, LaysOutTimeVersionAndVariant) {
    struct Case {
        std::int64_t ms;
        Bytes random;
        const char* id;
    };
    // The time fills the first 12 digits. The last row shows which random bytes are used: 0x11 to
    // 0x66 are dropped, 0x77 keeps its low half behind the version, and 0x99 keeps its low six
    // bits behind the variant.
    const Case cases[] = {
        {0x017F22E279B0, filled(0xff), "017f22e2-79b0-7fff-bfff-ffffffffffff"},
        {0x017F22E279B0, filled(0x00), "017f22e2-79b0-7000-8000-000000000000"},
        {1, filled(0xa5), "00000000-0001-75a5-a5a5-a5a5a5a5a5a5"},
        {0, Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x01},
         "00000000-0000-7788-99aa-bbccddeeff01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(newEntryId(c.ms, c.random), c.id);
    }
}

TEST(NewEntryId, SecureIdsShareTheMillisecondAndSortByTime) {
    const std::string a = newEntryId(1709625600000);
    const std::string b = newEntryId(1709625600000);
    const std::string later = newEntryId(1709625600001);
    for (const std::string& id : {a, b, later}) {
        EXPECT_TRUE(isUuid(id, '7')) << id;
    }
    // Eight digits, a hyphen and four digits hold the whole 48-bit time. The order of a and b is
    // not checked, since only random bits tell them apart.
    EXPECT_EQ(a.substr(0, 13), b.substr(0, 13));
    EXPECT_NE(a, b);
    EXPECT_GT(later, a);
    EXPECT_GT(later, b);
}

TEST(NewClientId, RandomVersionFour) {
    EXPECT_EQ(newClientId(filled(0xff)), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    EXPECT_EQ(newClientId(filled(0x00)), "00000000-0000-4000-8000-000000000000");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string id = newClientId();
        EXPECT_TRUE(isUuid(id, '4')) << id;
        seen.insert(id);
    }
    // The set drops duplicates, so a repeated id would leave it smaller than 50.
    EXPECT_EQ(seen.size(), 50u);
}

} // namespace
} // namespace wrenfold
