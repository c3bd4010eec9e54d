#pragma once
// How a file read for "Importar" or "Abrir" becomes table rows: the system and zone the
// table changes to, the rows, the check boxes, the import fields and what the user is
// told afterwards. The questions a plan needs are asked through the callbacks it is
// given; nothing here touches the table.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "app/zone_choice.h"
#include "core/project_data.h"
#include "importers/csv_importer.h"
#include "importers/import_layout.h"
#include "io/registry.h"

namespace terravant::app {

struct ImportPlan {
    importers::ImportLayout layout;
    std::optional<utils::CoordinateSystemType> switch_to;  // the system the table changes to first
    std::optional<int> switch_to_grid;                     // ...or the national grid (EPSG code)
    // The system the rows' texts are written in when it is not the table's (degrees read
    // into a table shown in a national grid).
    std::optional<utils::CoordinateSystemType> rows_system;
    std::optional<core::UtmZone> zone_boxes;               // the zone and hemisphere the boxes change to
    bool zone_of_the_data = false;                         // ...chosen without asking: the status bar says so
    std::optional<int> import_zone;
    std::optional<QString> import_hemisphere;
    QString success_title;
    QString success_text;
    QStringList notes;  // what the reading and the layout left out or did not keep
};

// The user's answer to "El shapefile usa ...": convert to the table's system, switch
// the table to the file's, or cancel.
enum class CrsAnswer { Convert, Switch, Cancel };

// Asks which zone to write data of zone `data` in while the boxes show `boxes`.
using AskZone = std::function<ZoneAnswer(const core::UtmZone& data, const core::UtmZone& boxes)>;
// Asks what to do with a shapefile in system `crs_label`.
using AskCrs = std::function<CrsAnswer(const QString& crs_label)>;

// What the table holds now, as the plans need it.
struct TableState {
    utils::CoordinateSystemType system = utils::CoordinateSystemType::UTM;
    core::UtmZone boxes{};        // the zone and hemisphere the boxes show
    bool has_data = false;        // some row holds an X or a Y
    int grid = 0;                 // the national grid (EPSG) the table shows, 0 for `system`
};

// A CSV's rows in `system`, read in the boxes' zone. Throws core::InsufficientDataError
// naming the file when no row holds a vertex.
ImportPlan plan_csv(const io::ReadResult& read, const QString& path, utils::CoordinateSystemType system,
                    const core::UtmZone& boxes);

// A KML's (or KMZ's) features, not empty. In a UTM table the zone follows
// zone_for_import (asking through `ask_zone`); other systems remember the data's own
// zone. nullopt: the user cancelled.
std::optional<ImportPlan> plan_kml(const io::ReadResult& read, const QString& path, const TableState& table,
                                   const AskZone& ask_zone);

// A shapefile's features, not empty. A file in another system than the table's asks
// through `ask_crs` (`current_label`: the table's system as the box names it);
// "Cambiar" switches the table to the file's system when the table can show it. A UTM
// table then chooses the zone as plan_kml does, unless the file is stored in that very
// zone. nullopt: the user cancelled.
std::optional<ImportPlan> plan_shapefile(const io::ReadResult& read, const QString& path, const TableState& table,
                                         const QString& current_label, const AskCrs& ask_crs,
                                         const AskZone& ask_zone);

// The system a CSV opened as a project is written in: DMS when its texts hold degree
// signs, decimal degrees when every pair lies within ±180° and ±90°, else the table's
// own projected system (UTM unless it shows Web Mercator).
utils::CoordinateSystemType csv_system(const std::vector<importers::CsvRow>& rows,
                                       utils::CoordinateSystemType current);

// The table a file saved by this program carries: its system, zone, boxes and rows.
// Throws core::InvalidCoordinateSystemError or core::ZoneHemisphereError for values the
// boxes cannot show.
ImportPlan plan_from_project(const core::ProjectData& project, const QString& path);

// The project name after importing `path`: the file's base name, unless the user typed
// a name since "Nuevo" (`typed_name`, not blank), which stays. nullopt: keep the name.
std::optional<QString> name_after_import(const QString& path, bool name_typed, const QString& typed_name);

// The project name of a file opened as the project: a shapefile set is named by its
// stem ("obra" for "obra_points.shp"), any other file by its base name.
QString name_of_opened(const QString& path, io::FormatId format);

}  // namespace terravant::app
