#pragma once
// The official grids of the Spanish-speaking countries, as the surveyors of each
// country deliver in them, listed first in the system chooser.
#include <QString>
#include <vector>

namespace terravant::core {

struct NationalSystem {
    int code = 0;         // EPSG
    bool legacy = false;  // old plans only (PSAD56, ED50): their datum shift is metre-level
};

struct CountrySystems {
    QString country;  // "Colombia", "Perú, Bolivia, Ecuador"
    std::vector<NationalSystem> systems;
    QString note;     // what the entry says beside the list, when anything
};

const std::vector<CountrySystems>& national_systems();

}  // namespace terravant::core
