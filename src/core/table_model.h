#pragma once
// The coordinate table as data: rows with a stable key, an ID text and the texts they
// were typed or written in, read into full-precision positions. The table widget only
// shows this model. A switch of system is a view: every system's texts are made from
// the full-precision position (or are the row's own texts when the row was written in
// that system), never from another system's rounded text, so a row nobody edited shows
// the same bytes again after any number of switches.
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/coordinate_manager.h"
#include "core/reference_system.h"
#include "core/table_features.h"
#include "core/utm_zone.h"
#include "utils/coordinate_systems.h"

namespace terravant::core {

using utils::CoordinateSystemType;


// What a row holds: the texts as typed or written, in the system (and, for UTM, the zone)
// they were written in. `grid` is the EPSG code of a national grid the texts were
// written in (core/system_conversion.h), 0 for the four table systems; with a grid,
// `system` says nothing.
struct RowSource {
    CoordinateSystemType system = CoordinateSystemType::UTM;
    QString x;
    QString y;
    UtmZone zone;
    int grid = 0;
    friend bool operator==(const RowSource&, const RowSource&) = default;
};

struct TableRow {
    RowKey key = 0;
    QString id;
    RowSource source;
    friend bool operator==(const TableRow&, const TableRow&) = default;
};

// The filled rows' positions in UTM metres of one zone, with their keys: what features
// are built from.
struct KeyedUtm {
    CoordList coords;
    std::vector<int> rows;
    std::vector<RowKey> keys;
    std::vector<QString> ids;  // the ID text of each coordinate's row
    std::vector<TableCoordinates::Warning> warnings;
    std::vector<int> excluded;  // rows with an X or a Y text that are not among `rows`
};

// Texts of a WGS 84 position in one system: UTM and Web Mercator with 2 decimals, degrees
// with 6, DMS in the written form. nullopt where the position has no text in that system
// (Web Mercator beyond ±85.0511°, a PROJ refusal); `error` then says why. Without
// `make_texts` only the refusals are found (the texts stay empty).
struct PositionTexts {
    std::optional<utils::RowTexts> texts;
    QString error;
};
std::vector<PositionTexts> texts_for_positions(const std::vector<Coord>& lonlat, CoordinateSystemType system,
                                               const UtmZone& zone, bool make_texts = true);
// The same in the grid of EPSG system `grid` (system_step's operation for its area of
// use): 2 decimals of its unit, 9 of a degree for a geographic system.
std::vector<PositionTexts> texts_for_grid_positions(const std::vector<Coord>& lonlat, int grid,
                                                    bool make_texts = true);

// build_table_features over the model's filled rows; every feature carries the keys of
// the rows its vertices came from. A point `previous` holds for the same row at the same
// place is shared rather than made again (renumbered if it moved in the list), so a
// large table rebuilt after a one-cell edit allocates for that cell only. When the IDs
// group rows into several features (core/row_labels.h), build_grouped_features with `kinds`.
TableFeatures build_keyed_features(const KeyedUtm& rows, bool points, bool polyline, bool polygon,
                                   const UtmZone& zone, const CoordinateManager* previous = nullptr,
                                   const FeatureKinds* kinds = nullptr);

class TableModel {
public:
    TableModel();

    CoordinateSystemType system() const { return system_; }
    const UtmZone& zone() const { return zone_; }
    // The EPSG code of the national grid the table shows (set_grid), 0 while it shows
    // one of the four systems.
    int grid() const { return grid_; }

    int row_count() const { return static_cast<int>(rows_.size()); }
    const TableRow& row(int i) const { return rows_[static_cast<std::size_t>(i)]; }
    const std::vector<TableRow>& rows() const { return rows_; }
    // Index of the row with this key, -1 when there is none.
    int index_of(RowKey key) const;
    RowKey new_key() { return next_key_++; }

    // The texts row i shows in the current system, made when asked: a view asks for the
    // rows on screen only.
    utils::RowTexts texts(int i);
    // Every row's texts in the current system, made in one batch (an export).
    std::vector<utils::RowTexts> all_texts();

    // A row holding texts typed in the current system and zone.
    TableRow make_row(RowKey key, QString id, QString x, QString y) const;
    RowSource source_for(QString x, QString y) const { return {system_, std::move(x), std::move(y), zone_, grid_}; }

    // Shows the rows in `system`. Rows whose position cannot be written there keep their
    // own texts and are listed (row index, reason). A row is checked once per system, so
    // going back to a system already shown costs no PROJ call.
    std::vector<std::pair<int, QString>> set_system(CoordinateSystemType system);
    // Shows the rows in the grid of EPSG system `code` (a national grid), through the
    // operation system_step(code) takes for its area of use; failures as set_system. A
    // code PROJ cannot step to WGS 84 throws utils::CoordinateTransformError and leaves
    // the table as it was.
    std::vector<std::pair<int, QString>> set_grid(int code);
    // How many rows the last set_system checked from their positions.
    int last_converted() const { return last_converted_; }
    // The zone used for UTM texts and features. While the table shows UTM, the texts stay
    // as they are and are read in the new zone (the user corrects the zone of typed data);
    // otherwise positions stay and only UTM texts and features follow the zone.
    void set_zone(const UtmZone& zone);
    // The vertices stay where they are: UTM texts are made again in `zone` from each
    // row's position (a row typed in that zone shows its own texts again).
    void reproject_zone(const UtmZone& zone);

    // Replaces rows [first, first + remove) by `insert`.
    void splice(int first, int remove, std::vector<TableRow> insert);
    // Replaces the row at i (any key).
    void set_row(int i, TableRow row);
    // Everything at once (a new project, a restore).
    void reset(std::vector<TableRow> rows, CoordinateSystemType system, const UtmZone& zone, int grid = 0);

    // The WGS 84 positions of every row that reads, in row order (one batch).
    std::vector<Coord> positions();
    // The WGS 84 position of row i (longitude, latitude), nullopt when its texts do not read.
    std::optional<Coord> position(int i);
    // Filled rows in UTM metres of `zone`: UTM rows of that zone as typed, others from their
    // position. Blank texts and DMS that does not validate are left out without a
    // warning, a text that is not a number or a PROJ refusal with one (as features are
    // built); either way a row with any text is listed in `excluded`.
    KeyedUtm utm_coordinates(const UtmZone& zone);
    // Row i in UTM metres of `zone`, read as utm_coordinates reads it, without a pass over
    // the other rows. nullopt when it does not read, or when `zone` is not the one the last
    // utm_coordinates used (the caller then takes the full pass).
    std::optional<Coord> utm_of(int i, const UtmZone& zone);
    // Counts every change of rows, system or zone: what was built from the table at one
    // revision still holds at the same revision.
    std::uint64_t revision() const { return revision_; }
    // Counts changes of the rows themselves (texts, IDs, keys, order), not of the system
    // shown: what was built from the rows' positions still holds after a switch.
    std::uint64_t rows_revision() const { return rows_revision_; }
    // The zone of the rows' positions (utm_zone_for), kept until the rows change. Throws
    // as utm_zone_for does.
    std::optional<UtmZoneChoice> zone_choice();
    // The same in the grid of EPSG system `code`: rows written in that grid as typed,
    // others from their position through its step. Not kept between calls.
    KeyedUtm grid_coordinates(int code);

private:
    // What is worked out of a row, kept small: a million rows hold this each. The rare
    // reasons a row does not read are kept apart, by row key.
    struct Derived {
        Coord position{};  // WGS 84, when kHasPosition
        Coord utm{};       // in utm_cache_zone_, when kHasUtm
        std::uint8_t flags = 0;
        std::uint8_t checked = 0;  // bit per system: its text there was checked by set_system
    };
    static constexpr std::uint8_t kPositionDone = 1, kHasPosition = 2, kUtmDone = 4, kHasUtm = 8;
    static constexpr unsigned kGridBit = 1u << 4;  // in Derived::checked

    void ensure_positions(const std::vector<int>& indices);
    std::vector<std::pair<int, QString>> show(CoordinateSystemType system, int grid);
    std::vector<PositionTexts> current_texts(const std::vector<Coord>& lonlat, bool make_texts) const;
    std::optional<Coord> position_of(int i) const;
    bool own_texts(const RowSource& src) const;
    void forget_row(std::size_t i);
    void forget_texts();

    std::vector<TableRow> rows_;
    std::vector<Derived> derived_;
    std::unordered_map<RowKey, QString> position_errors_;
    std::unordered_map<RowKey, QString> utm_warnings_;
    // Texts made for rows on screen, in the current system and zone.
    std::unordered_map<RowKey, utils::RowTexts> shown_;
    CoordinateSystemType system_ = CoordinateSystemType::UTM;
    UtmZone zone_;
    int grid_ = 0;
    int checked_grid_ = 0;  // the grid whose bit in Derived::checked is set
    std::optional<UtmZone> utm_cache_zone_;
    RowKey next_key_ = 1;
    std::uint64_t revision_ = 0;
    std::uint64_t rows_revision_ = 0;
    std::optional<std::pair<std::uint64_t, std::optional<UtmZoneChoice>>> zone_choice_;
    int last_converted_ = 0;
    mutable std::unordered_map<RowKey, int> key_index_;
    mutable bool key_index_valid_ = false;
};

}  // namespace terravant::core
