#pragma once
#include <QString>

namespace terravant::utils {

// The folder holding `icons/`, `map_base.html` and `leaflet/`: the executable's folder in a
// build tree, `<prefix>/share/terravant` once installed.
QString resource_dir();

// Points resource_dir() elsewhere (tests that need a folder with files missing); an empty
// text returns to the normal look-up.
void set_resource_dir_override(const QString& dir);

}  // namespace terravant::utils
