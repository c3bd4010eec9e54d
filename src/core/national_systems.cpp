/*
 * Builds, on first use, the fixed table that national_systems returns. Each entry pairs a country
 * label with its EPSG codes, each carrying a legacy flag, and an optional note. Runs of
 * consecutive codes are written as inclusive ranges and joined, so the codes keep the order in
 * which they are listed.
 */
#include "core/national_systems.h"

namespace terravant::core {

namespace {

// Inclusive at both ends: range(25828, 25831) gives four codes, all with the same legacy flag.
std::vector<NationalSystem> range(int first, int last, bool legacy = false) {
    std::vector<NationalSystem> out;
    for (int code = first; code <= last; ++code) out.push_back({code, legacy});
    return out;
}

std::vector<NationalSystem> join(std::vector<NationalSystem> a, const std::vector<NationalSystem>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

const std::vector<CountrySystems>& national_systems() {
    // A function-local static, built on the first call; every later caller gets a reference to the
    // same list.
    static const std::vector<CountrySystems> list = {
        {QStringLiteral("España"), join(range(25828, 25831), range(23028, 23031, true)), {}},
        {QStringLiteral("Colombia"), {{9377}, {3116}}, {}},
        {QStringLiteral("Argentina"), range(5343, 5349), {}},
        {QStringLiteral("México"), join(range(6366, 6371), {{6372}}), {}},
        {QStringLiteral("Chile"), {{9155}, {5362}, {5361}}, {}},
        {QStringLiteral("Perú, Bolivia, Ecuador"), range(24877, 24879, true),
         QStringLiteral("WGS 84 / UTM: la entrada \"UTM\"")},
        {QStringLiteral("Venezuela"), join(range(2201, 2203), range(24818, 24820, true)), {}},
        {QStringLiteral("Uruguay"), {{5382}}, {}},
        {QStringLiteral("Costa Rica"), {{5367}}, {}},
    };
    return list;
}

}  // namespace terravant::core
