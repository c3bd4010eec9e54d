/*
 * Keeps the table's rows as the texts they were typed in, each with the system, zone or EPSG grid
 * of its RowSource. A parallel derived_ vector caches per row a WGS 84 longitude/latitude
 * position, a UTM value for the last prepared zone, and bits for the display systems already
 * checked. Showing rows in another system converts them on demand through their positions, batched
 * per source system by ensure_positions, and keeps the texts of scrolled-to rows in shown_. Errors
 * are kept by RowKey in position_errors_ and utm_warnings_, so they follow rows through splices.
 * Every change bumps revision_; changes to rows also bump rows_revision_, which keys the
 * zone_choice cache.
 */
#include "core/table_model.h"

#include "core/row_labels.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include "core/exceptions.h"
#include "core/system_conversion.h"
#include "core/zone_text.h"
#include "utils/exceptions.h"
#include "utils/number_text.h"
#include "utils/proj.h"

namespace terravant::core {

namespace {

using Status = utils::RowConversion::Status;

// EPSG codes for WGS 84 longitude/latitude, the hub every conversion passes through, and for Web
// Mercator.
constexpr int kWgs84 = 4326;
constexpr int kWebMercator = 3857;
// Web Mercator's own latitude limit: beyond it the projection runs off to infinity.
constexpr double kWebMercatorMaxLatitude = 85.05112877980659;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The enum value serves both as a bit position in Derived::checked and as the first half of
// ensure_positions' batch key.
int system_index(CoordinateSystemType system) { return static_cast<int>(system); }

bool blank(const QString& text) { return text.trimmed().isEmpty(); }

// The rows of `need` that have a position, with it; `missing` hears of the others.
struct Placed {
    std::vector<Coord> positions;
    std::vector<int> rows;
};
// Keeps the order of `need`; positions[k] belongs to rows[k], and the rows without a position go
// only to `missing`.
template <class PositionOf, class Missing>
Placed place(const std::vector<int>& need, PositionOf position_of, Missing missing) {
    Placed out;
    out.positions.reserve(need.size());
    out.rows.reserve(need.size());
    for (int i : need) {
        if (const std::optional<Coord> p = position_of(i)) {
            out.positions.push_back(*p);
            out.rows.push_back(i);
        } else {
            missing(i);
        }
    }
    return out;
}

}  // namespace


// Gives one entry per position, holding either texts or an error. Decimal degrees never fail and
// get 6 decimals. DMS always formats, whatever make_texts says, because formatting is its check.
// UTM and Web Mercator go through one PROJ batch and get 2 decimals.
std::vector<PositionTexts> texts_for_positions(const std::vector<Coord>& lonlat, CoordinateSystemType system,
                                               const UtmZone& zone, bool make_texts) {
    std::vector<PositionTexts> out(lonlat.size());
    switch (system) {
    case CoordinateSystemType::GEOGRAPHIC_DD:
        for (std::size_t i = 0; i < lonlat.size(); ++i)
            out[i].texts = make_texts ? utils::RowTexts{utils::format_fixed(lonlat[i].x, 6),
                                                        utils::format_fixed(lonlat[i].y, 6)}
                                      : utils::RowTexts{};
        return out;
    case CoordinateSystemType::GEOGRAPHIC_DMS:
        for (std::size_t i = 0; i < lonlat.size(); ++i) {
            try {
                out[i].texts = utils::RowTexts{utils::dd_to_dms_text(lonlat[i].x, true),
                                               utils::dd_to_dms_text(lonlat[i].y, false)};
            } catch (const utils::TerravantError& e) {
                out[i].error = e.message;
            }
        }
        return out;
    case CoordinateSystemType::UTM:
    case CoordinateSystemType::WEB_MERCATOR: break;
    }

    const bool mercator = system == CoordinateSystemType::WEB_MERCATOR;
    std::vector<double> xs, ys;
    std::vector<std::size_t> which;
    xs.reserve(lonlat.size());
    ys.reserve(lonlat.size());
    which.reserve(lonlat.size());
    for (std::size_t i = 0; i < lonlat.size(); ++i) {
        // The negated comparison also refuses a NaN latitude: latitude 86 or NaN gets the error,
        // and 85 goes on.
        if (mercator && !(std::abs(lonlat[i].y) <= kWebMercatorMaxLatitude)) {
            out[i].error = QStringLiteral("latitud %1 fuera del rango de Web Mercator (±85.0511°)")
                               .arg(utils::format_fixed(lonlat[i].y, 6));
            continue;
        }
        xs.push_back(lonlat[i].x);
        ys.push_back(lonlat[i].y);
        which.push_back(i);
    }
    if (which.empty()) return out;
    const int target = mercator ? kWebMercator : zone.epsg();
    try {
        const auto batch = utils::convert_points(kWgs84, target, xs, ys);
        // which[k] maps batch slot k back to its position; an empty failed list is read as no
        // failures.
        for (std::size_t k = 0; k < which.size(); ++k) {
            PositionTexts& texts = out[which[k]];
            if (!batch.failed.empty() && batch.failed[k]) {
                texts.error = batch.failure_reason(k);
                continue;
            }
            // With make_texts false, success still sets an empty RowTexts, so callers tell success
            // from failure by whether texts is set.
            texts.texts = make_texts ? utils::RowTexts{utils::format_fixed(xs[k], 2), utils::format_fixed(ys[k], 2)}
                                     : utils::RowTexts{};
        }
    } catch (const utils::TerravantError& e) {
        // A thrown error reaches only the positions sent to the batch; those refused for latitude
        // keep their own message.
        for (std::size_t i : which) out[i].error = e.message;
    }
    return out;
}

// system_step throws for a code without a step; the catch gives that message to every position. A
// geographic grid is written with 9 decimals of a degree, a projected one with 2 of its unit.
std::vector<PositionTexts> texts_for_grid_positions(const std::vector<Coord>& lonlat, int grid, bool make_texts) {
    std::vector<PositionTexts> out(lonlat.size());
    if (lonlat.empty()) return out;
    try {
        const SystemStep& step = system_step(grid);
        std::vector<double> xs(lonlat.size()), ys(lonlat.size());
        for (std::size_t i = 0; i < lonlat.size(); ++i) {
            xs[i] = lonlat[i].x;
            ys[i] = lonlat[i].y;
        }
        const auto batch = step.from_wgs84(xs, ys);
        const int decimals = step.geographic() ? 9 : 2;
        for (std::size_t i = 0; i < lonlat.size(); ++i) {
            if (!batch.failed.empty() && batch.failed[i]) {
                out[i].error = batch.failure_reason(i);
            } else if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
                out[i].error = QStringLiteral("coordenada no finita");
            } else {
                out[i].texts = make_texts ? utils::RowTexts{utils::format_fixed(xs[i], decimals),
                                                            utils::format_fixed(ys[i], decimals)}
                                          : utils::RowTexts{};
            }
        }
    } catch (const utils::TerravantError& e) {
        for (PositionTexts& t : out) t.error = e.message;
    }
    return out;
}

// Grouped IDs go to build_grouped_features, numbered from 1. Otherwise the lines are built first,
// numbered after the points (n + 1 on), and the points 1..n are put in front. With 4 rows and all
// boxes ticked: points 1 to 4, polyline 5, polygon 6.
TableFeatures build_keyed_features(const KeyedUtm& rows, bool points, bool polyline, bool polygon,
                                   const UtmZone& zone, const CoordinateManager* previous,
                                   const FeatureKinds* kinds) {
    const std::size_t n = rows.coords.size();
    if (rows.ids.size() == n && ids_are_grouped(rows.ids))
        return build_grouped_features(rows.coords, rows.ids, rows.keys, points, polyline, polygon, zone, 1, kinds);
    const bool make_points = points && n > 0;
    TableFeatures built = build_table_features(rows.coords, false, polyline, polygon, zone,
                                               make_points ? static_cast<int>(n) + 1 : 1);
    // The lines that cover all n rows share one key vector, so each vertex can be traced back to
    // its row.
    if (n == rows.keys.size()) {
        auto all = std::make_shared<const std::vector<RowKey>>(rows.keys);
        for (Feature& feature : built.manager.features)
            if (feature.coords && feature.coords->size() == n) feature.row_keys = all;
    }
    if (!make_points) return built;

    // A previous point is reused only if it has the same coordinate, exactly one key equal to this
    // row's key, and no attributes.
    auto same_point = [](const Feature& f, RowKey key, const Coord& at) {
        return f.type == GeometryKind::Point && f.coords && f.coords->size() == 1 && f.coords->front().x == at.x &&
               f.coords->front().y == at.y && f.row_keys && f.row_keys->size() == 1 && f.row_keys->front() == key &&
               f.attributes.empty();
    };
    const std::vector<Feature>* before = previous ? &previous->features : nullptr;
    std::unordered_map<RowKey, const Feature*> before_by_key;
    bool indexed = false;
    std::vector<Feature> features;
    features.reserve(n + built.manager.features.size());
    // Each row first tries the previous feature at the same index and, on a miss, a key map of the
    // previous points built once on the first miss.
    for (std::size_t i = 0; i < n; ++i) {
        const Coord& at = rows.coords[i];
        const RowKey key = i < rows.keys.size() ? rows.keys[i] : 0;
        const Feature* reuse = nullptr;
        if (before && i < rows.keys.size()) {
            // Most rebuilds follow a change of a few rows: the same point is usually at the same place in the list.
            if (i < before->size() && same_point((*before)[i], key, at)) {
                reuse = &(*before)[i];
            } else {
                if (!indexed) {
                    for (const Feature& f : *before)
                        if (f.type == GeometryKind::Point && f.row_keys && f.row_keys->size() == 1)
                            before_by_key.emplace(f.row_keys->front(), &f);
                    indexed = true;
                }
                const auto found = before_by_key.find(key);
                if (found != before_by_key.end() && same_point(*found->second, key, at)) reuse = found->second;
            }
        }
        if (reuse) {
            // The copy shares the previous coordinate and key lists; its ID and name are set again
            // from the row's current position and ID text.
            features.push_back(*reuse);
            features.back().id = static_cast<int>(i) + 1;
            features.back().name = i < rows.ids.size() && !is_plain_number(rows.ids[i]) ? rows.ids[i].trimmed() : QString();
            continue;
        }
        // A row without a key gets the placeholder 0 here, but the feature is given no row_keys.
        Feature f{static_cast<int>(i) + 1, GeometryKind::Point, std::make_shared<const CoordList>(1, at), {}, {}};
        if (i < rows.keys.size()) f.row_keys = std::make_shared<const std::vector<RowKey>>(1, key);
        // A named vertex ("V-01", "Hito 1") is written under its name.
        if (i < rows.ids.size() && !is_plain_number(rows.ids[i])) f.name = rows.ids[i].trimmed();
        features.push_back(std::move(f));
    }
    for (Feature& f : built.manager.features) features.push_back(std::move(f));
    built.manager.features = std::move(features);
    return built;
}

TableModel::TableModel() = default;

// The binary search assumes keys rise with the rows and accepts only an exact match, so a wrong
// guess costs nothing but a fallback. On a miss it builds a map of every key and uses that until
// splice, set_row or reset clears key_index_valid_; -1 means no row has the key.
int TableModel::index_of(RowKey key) const {
    if (!key_index_valid_) {
        // Rows mostly stand in the order their keys were given: a search finds the row
        // without a map of a million keys. Only a row found with that very key is taken.
        std::size_t lo = 0, hi = rows_.size();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (rows_[mid].key < key) lo = mid + 1;
            else hi = mid;
        }
        if (lo < rows_.size() && rows_[lo].key == key) return static_cast<int>(lo);
        key_index_.clear();
        key_index_.reserve(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i) key_index_.emplace(rows_[i].key, static_cast<int>(i));
        key_index_valid_ = true;
    }
    const auto it = key_index_.find(key);
    return it == key_index_.end() ? -1 : it->second;
}

TableRow TableModel::make_row(RowKey key, QString id, QString x, QString y) const {
    return {key, std::move(id), source_for(std::move(x), std::move(y))};
}

// A grid on either side decides alone: the row shows its own texts only if it was typed in the
// grid shown. Otherwise system and, for UTM, zone must match: a row typed in UTM 18 Sur shows as
// typed in 18 Sur but is converted for 19 Sur.
bool TableModel::own_texts(const RowSource& src) const {
    if (grid_ != 0 || src.grid != 0) return src.grid == grid_;
    return src.system == system_ && (system_ != CoordinateSystemType::UTM || src.zone == zone_);
}

// Reads only the cache; callers run ensure_positions first, or a row not yet converted reads as
// having no position.
std::optional<Coord> TableModel::position_of(int i) const {
    const Derived& d = derived_[at(i)];
    if (!(d.flags & kHasPosition)) return std::nullopt;
    return d.position;
}

// Tries the typed texts, then the shown_ cache, then a conversion. A row without a position, or
// one the shown system refuses, falls back to its typed texts, and that fallback is cached too.
utils::RowTexts TableModel::texts(int i) {
    const TableRow& row = rows_[at(i)];
    if (own_texts(row.source)) return {row.source.x, row.source.y};
    if (const auto found = shown_.find(row.key); found != shown_.end()) return found->second;
    ensure_positions({i});
    utils::RowTexts out{row.source.x, row.source.y};
    if (const auto at = position_of(i)) {
        if (auto made = current_texts({*at}, true)[0].texts) out = std::move(*made);
    }
    // Only rows on screen come here one by one; a few screens' worth is plenty to keep.
    if (shown_.size() >= 4096) shown_.clear();
    shown_.emplace(row.key, out);
    return out;
}

std::vector<utils::RowTexts> TableModel::all_texts() {
    std::vector<utils::RowTexts> out(rows_.size());
    std::vector<int> need;
    for (int i = 0; i < row_count(); ++i) {
        const RowSource& src = rows_[at(i)].source;
        out[at(i)] = {src.x, src.y};
        if (!own_texts(src)) need.push_back(i);
    }
    if (need.empty()) return out;
    ensure_positions(need);
    // Rows without a position are passed over silently and keep their typed texts in the result.
    const auto [positions, placed] = place(need, [this](int i) { return position_of(i); }, [](int) {});
    std::vector<PositionTexts> made = current_texts(positions, true);
    for (std::size_t k = 0; k < placed.size(); ++k)
        if (made[k].texts) out[at(placed[k])] = std::move(*made[k].texts);
    return out;
}

// A non-zero grid takes precedence over system_ and zone_.
std::vector<PositionTexts> TableModel::current_texts(const std::vector<Coord>& lonlat, bool make_texts) const {
    if (grid_ != 0) return texts_for_grid_positions(lonlat, grid_, make_texts);
    return texts_for_positions(lonlat, system_, zone_, make_texts);
}

void TableModel::ensure_positions(const std::vector<int>& indices) {
    // One batch per source system and zone.
    std::map<std::pair<int, int>, std::vector<int>> groups;
    for (int i : indices) {
        // Rows already converted are skipped, so repeated calls cost little until forget_row
        // clears the flag.
        if (derived_[at(i)].flags & kPositionDone) continue;
        const RowSource& src = rows_[at(i)].source;
        if (src.grid != 0) {
            groups[{-1, src.grid}].push_back(i);
            continue;
        }
        const int zone_key = src.system == CoordinateSystemType::UTM ? src.zone.epsg() : 0;
        groups[{system_index(src.system), zone_key}].push_back(i);
    }
    for (const auto& [group, members] : groups) {
        const RowSource& first = rows_[at(members.front())].source;
        std::vector<utils::RowTexts> texts;
        texts.reserve(members.size());
        for (int i : members) texts.push_back({rows_[at(i)].source.x, rows_[at(i)].source.y});
        std::vector<utils::RowConversion> converted;
        QString failure;
        try {
            if (first.grid != 0)
                converted = core::transform_rows(
                    RowSystem::epsg(first.grid),
                    RowSystem::table(utils::coordinate_system_name(CoordinateSystemType::GEOGRAPHIC_DD)), texts);
            else
            converted = utils::transform_rows(utils::coordinate_system_name(first.system),
                                              utils::coordinate_system_name(CoordinateSystemType::GEOGRAPHIC_DD),
                                              first.zone.zone, first.zone.hemisphere(), texts);
        } catch (const std::exception& e) {
            // Any exception from building or running the step fails the whole group with one
            // message.
            failure = QString::fromUtf8(e.what());
        }
        for (std::size_t k = 0; k < members.size(); ++k) {
            const std::size_t i = at(members[k]);
            Derived& d = derived_[i];
            // The old position bit and the old error are cleared before the outcome is recorded,
            // so a row that now fails keeps no stale position.
            d.flags = static_cast<std::uint8_t>((d.flags & ~kHasPosition) | kPositionDone);
            const RowKey key = rows_[i].key;
            position_errors_.erase(key);
            if (!failure.isEmpty()) {
                // Only rows with both texts filled get the group's failure; half-empty rows stay
                // without a message.
                if (!blank(texts[k].x) && !blank(texts[k].y)) position_errors_[key] = failure;
                continue;
            }
            const utils::RowConversion& c = converted[k];
            // A Skipped row ends with neither a position nor an error.
            if (c.status == Status::Converted) {
                if (std::isfinite(c.x) && std::isfinite(c.y)) {
                    d.position = Coord{c.x, c.y};
                    d.flags |= kHasPosition;
                } else {
                    position_errors_[key] = QStringLiteral("coordenada no finita");
                }
            } else if (c.status == Status::Failed) {
                position_errors_[key] = c.error;
            }
        }
    }
}

// Grid 0 means the table system alone decides the display.
std::vector<std::pair<int, QString>> TableModel::set_system(CoordinateSystemType system) {
    return show(system, 0);
}

std::vector<std::pair<int, QString>> TableModel::set_grid(int code) {
    system_step(code);  // throws for a code without a step, before anything changes
    return show(system_, code);
}

// Returns (row, reason) for each row first found unable to be written in the new display, sorted
// by row. Rows already checked for the same bit are not reported again, so calling it twice with
// the same system returns an empty list the second time.
std::vector<std::pair<int, QString>> TableModel::show(CoordinateSystemType system, int grid) {
    ++revision_;
    std::vector<std::pair<int, QString>> failures;
    last_converted_ = 0;
    if (system != system_ || grid != grid_) shown_.clear();
    system_ = system;
    grid_ = grid;
    // Rows written in `system` show their own texts; the others are checked once, so the
    // rows that cannot be written there are named now rather than when scrolled to. A
    // grid has one bit, for the grid checked last.
    const auto bit = static_cast<std::uint8_t>(grid != 0 ? kGridBit : 1u << system_index(system));
    // Moving to a different grid clears the grid bit of every row so all are checked again;
    // returning to the same grid keeps it.
    if (grid != 0 && grid != checked_grid_) {
        for (Derived& d : derived_) d.checked &= static_cast<std::uint8_t>(~bit);
        checked_grid_ = grid;
    }
    std::vector<int> need;
    for (int i = 0; i < row_count(); ++i) {
        Derived& d = derived_[at(i)];
        if (d.checked & bit) continue;
        d.checked |= bit;
        if (!own_texts(rows_[at(i)].source)) need.push_back(i);
    }
    if (need.empty()) return failures;
    ensure_positions(need);
    // Rows without a position are named only when a reason was recorded; blank rows stay quiet.
    const auto [positions, placed] = place(need, [this](int i) { return position_of(i); }, [&](int i) {
        if (const auto e = position_errors_.find(rows_[at(i)].key); e != position_errors_.end())
            failures.emplace_back(i, e->second);
    });
    last_converted_ = static_cast<int>(placed.size());
    // Degrees are always written; the other systems may refuse a position.
    if (grid != 0 || system != CoordinateSystemType::GEOGRAPHIC_DD) {
        const std::vector<PositionTexts> made =
            current_texts(positions, grid == 0 && system == CoordinateSystemType::GEOGRAPHIC_DMS);
        for (std::size_t k = 0; k < placed.size(); ++k)
            if (!made[k].texts) failures.emplace_back(placed[k], made[k].error);
    }
    // Position failures come in row order and text failures are appended after them; sorting
    // merges the two by row.
    std::sort(failures.begin(), failures.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return failures;
}

// Only the UTM display depends on zone_, so only its checked bit is cleared; grids and the other
// systems stay checked.
void TableModel::forget_texts() {
    shown_.clear();
    const auto bit = static_cast<std::uint8_t>(1u << system_index(CoordinateSystemType::UTM));
    for (Derived& d : derived_) d.checked &= static_cast<std::uint8_t>(~bit);
}

// Resetting Derived drops the position, the UTM value and every checked bit; the row's cached
// texts and reasons go by key.
void TableModel::forget_row(std::size_t i) {
    const RowKey key = rows_[i].key;
    derived_[i] = Derived{};
    shown_.erase(key);
    if (!position_errors_.empty()) position_errors_.erase(key);
    if (!utm_warnings_.empty()) utm_warnings_.erase(key);
}

// revision_ is bumped even when the zone is unchanged. The rows' sources stay, so rows typed in
// the old zone are converted for display from now on.
void TableModel::reproject_zone(const UtmZone& zone) {
    ++revision_;
    if (zone == zone_) return;
    zone_ = zone;
    forget_texts();
}

void TableModel::set_zone(const UtmZone& zone) {
    ++revision_;
    if (zone == zone_) return;
    // When UTM is shown, every row, whatever it was typed in, takes its current UTM texts as new
    // source texts in the new zone. A row shown as 500000, 9000000 in 18 Sur keeps those numbers
    // and so moves to another place in 19 Sur.
    if (system_ == CoordinateSystemType::UTM && grid_ == 0) {
        // The texts stay and are read in the new zone: the rows are other positions.
        ++rows_revision_;
        // Must run before zone_ changes, since all_texts writes in the current zone.
        std::vector<utils::RowTexts> shown = all_texts();
        for (int i = 0; i < row_count(); ++i) {
            forget_row(at(i));
            rows_[at(i)].source = RowSource{CoordinateSystemType::UTM, std::move(shown[at(i)].x),
                                            std::move(shown[at(i)].y), zone};
        }
        zone_ = zone;
        shown_.clear();
        return;
    }
    zone_ = zone;
    forget_texts();
}

void TableModel::splice(int first, int remove, std::vector<TableRow> insert) {
    ++revision_;
    ++rows_revision_;
    const std::size_t n = insert.size();
    // With equal counts, rows are replaced in place; a row equal to its replacement keeps its
    // caches, and only a changed key drops the key index.
    if (remove == static_cast<int>(n)) {
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = at(first) + k;
            if (rows_[i] == insert[k]) continue;
            forget_row(i);
            if (rows_[i].key != insert[k].key) key_index_valid_ = false;
            rows_[i] = std::move(insert[k]);
        }
    } else {
        // Removed rows are forgotten before erasing, so their cached texts and reasons by key go
        // with them; derived_ is then edited the same way to stay parallel to rows_.
        for (int k = 0; k < remove; ++k) forget_row(at(first + k));
        const auto begin = rows_.begin() + first;
        rows_.erase(begin, begin + remove);
        rows_.insert(rows_.begin() + first, std::make_move_iterator(insert.begin()),
                     std::make_move_iterator(insert.end()));
        derived_.erase(derived_.begin() + first, derived_.begin() + first + remove);
        derived_.insert(derived_.begin() + first, n, Derived{});
        key_index_valid_ = false;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const TableRow& row = rows_[at(first) + k];
        // next_key_ is kept above every key seen.
        next_key_ = std::max(next_key_, row.key + 1);
        // A row coming back (an undo) may bring a key whose old reasons are still kept.
        shown_.erase(row.key);
        if (!position_errors_.empty()) position_errors_.erase(row.key);
        if (!utm_warnings_.empty()) utm_warnings_.erase(row.key);
    }
}

void TableModel::set_row(int i, TableRow row) {
    ++revision_;
    ++rows_revision_;
    next_key_ = std::max(next_key_, row.key + 1);
    // The first call clears what the outgoing key had cached; the second clears what may still be
    // kept under the incoming key.
    forget_row(at(i));
    if (rows_[at(i)].key != row.key) key_index_valid_ = false;
    rows_[at(i)] = std::move(row);
    forget_row(at(i));
}

// next_key_ is only raised, so it stays above keys from before the reset. zone_choice_ is left in
// place, but the rows_revision_ bump makes it stale.
void TableModel::reset(std::vector<TableRow> rows, CoordinateSystemType system, const UtmZone& zone, int grid) {
    ++revision_;
    ++rows_revision_;
    rows_ = std::move(rows);
    derived_.assign(rows_.size(), Derived{});
    derived_.shrink_to_fit();
    position_errors_.clear();
    utm_warnings_.clear();
    shown_.clear();
    system_ = system;
    zone_ = zone;
    grid_ = grid;
    checked_grid_ = 0;
    utm_cache_zone_.reset();
    for (const TableRow& r : rows_) next_key_ = std::max(next_key_, r.key + 1);
    key_index_valid_ = false;
}

// Row indices are not returned, so the list can be shorter than the table when some rows have no
// position.
std::vector<Coord> TableModel::positions() {
    std::vector<int> all;
    all.reserve(rows_.size());
    for (int i = 0; i < row_count(); ++i)
        if (!(derived_[at(i)].flags & kPositionDone)) all.push_back(i);
    ensure_positions(all);
    std::vector<Coord> out;
    out.reserve(rows_.size());
    for (const Derived& d : derived_)
        if (d.flags & kHasPosition) out.push_back(d.position);
    return out;
}

// Keyed by rows_revision_ alone, since positions depend only on the rows and not on the display.
std::optional<UtmZoneChoice> TableModel::zone_choice() {
    if (zone_choice_ && zone_choice_->first == rows_revision_) return zone_choice_->second;
    std::optional<UtmZoneChoice> choice = utm_zone_for(positions());
    zone_choice_.emplace(rows_revision_, choice);
    return choice;
}

std::optional<Coord> TableModel::position(int i) {
    ensure_positions({i});
    return position_of(i);
}

// Answers only for the zone utm_coordinates last prepared; a row that fails here is not marked
// done, so the full pass later records why.
std::optional<Coord> TableModel::utm_of(int i, const UtmZone& zone) {
    if (i < 0 || i >= row_count() || utm_cache_zone_ != zone) return std::nullopt;
    Derived& d = derived_[at(i)];
    if (!(d.flags & kUtmDone)) {
        // A row that does not read is left for the full pass, which records why.
        const RowSource& src = rows_[at(i)].source;
        if (src.grid == 0 && src.system == CoordinateSystemType::UTM && src.zone == zone) {
            const auto x = utils::parse_coordinate_number(src.x);
            const auto y = x ? utils::parse_coordinate_number(src.y) : std::nullopt;
            if (!x || !y) return std::nullopt;
            d.utm = Coord{*x, *y};
        } else {
            ensure_positions({i});
            if (!(d.flags & kHasPosition)) return std::nullopt;
            std::vector<double> xs{d.position.x}, ys{d.position.y};
            try {
                const auto batch = utils::convert_points(kWgs84, zone.epsg(), xs, ys);
                if ((!batch.failed.empty() && batch.failed[0]) || !std::isfinite(xs[0]) || !std::isfinite(ys[0]))
                    return std::nullopt;
            } catch (const utils::TerravantError&) {
                return std::nullopt;
            }
            d.utm = Coord{xs[0], ys[0]};
        }
        d.flags |= kUtmDone | kHasUtm;
    }
    if (!(d.flags & kHasUtm)) return std::nullopt;
    return d.utm;
}

// A new zone drops every UTM value and warning. Rows typed in the zone are read as numbers; all
// others go through their positions and one WGS 84 to UTM batch.
KeyedUtm TableModel::utm_coordinates(const UtmZone& zone) {
    if (utm_cache_zone_ != zone) {
        for (Derived& d : derived_) d.flags &= static_cast<std::uint8_t>(~(kUtmDone | kHasUtm));
        utm_warnings_.clear();
        utm_cache_zone_ = zone;
    }
    auto set_utm = [](Derived& d, Coord c) {
        d.utm = c;
        d.flags |= kHasUtm;
    };
    std::vector<int> via_position;
    for (int i = 0; i < row_count(); ++i) {
        Derived& d = derived_[at(i)];
        if (d.flags & kUtmDone) continue;
        const RowSource& src = rows_[at(i)].source;
        if (src.grid == 0 && src.system == CoordinateSystemType::UTM && src.zone == zone) {
            // Marked done even when the texts do not read, so its warning stays until forget_row.
            d.flags |= kUtmDone;
            // The reader trims for itself; blank texts are the only silent skip.
            const auto x = utils::parse_coordinate_number(src.x);
            const auto y = x ? utils::parse_coordinate_number(src.y) : std::nullopt;
            if (x && y) set_utm(d, Coord{*x, *y});
            else if (!blank(src.x) && !blank(src.y))
                utm_warnings_[rows_[at(i)].key] = utils::not_a_number_message((x ? src.y : src.x).trimmed());
            continue;
        }
        via_position.push_back(i);
    }
    if (!via_position.empty()) {
        ensure_positions(via_position);
        std::vector<double> xs, ys;
        std::vector<int> placed;
        for (int i : via_position) {
            Derived& d = derived_[at(i)];
            // Each row sent through its position is done whatever the outcome; a row without one
            // carries its position error over as its UTM warning.
            d.flags |= kUtmDone;
            if (!(d.flags & kHasPosition)) {
                const auto e = position_errors_.find(rows_[at(i)].key);
                if (e != position_errors_.end()) utm_warnings_[rows_[at(i)].key] = e->second;
                continue;
            }
            xs.push_back(d.position.x);
            ys.push_back(d.position.y);
            placed.push_back(i);
        }
        if (!placed.empty()) {
            try {
                const auto batch = utils::convert_points(kWgs84, zone.epsg(), xs, ys);
                for (std::size_t k = 0; k < placed.size(); ++k) {
                    Derived& d = derived_[at(placed[k])];
                    const RowKey key = rows_[at(placed[k])].key;
                    if (!batch.failed.empty() && batch.failed[k]) utm_warnings_[key] = batch.failure_reason(k);
                    else if (!std::isfinite(xs[k]) || !std::isfinite(ys[k])) utm_warnings_[key] = QStringLiteral("coordenada no finita");
                    else set_utm(d, Coord{xs[k], ys[k]});
                }
            } catch (const utils::TerravantError& e) {
                // A thrown error gives its message to every row in the batch, and none of them get
                // a UTM value.
                for (int i : placed) utm_warnings_[rows_[at(i)].key] = e.message;
            }
        }
    }

    // Built in row order with coords, rows, keys and ids parallel; warnings list only rows with a
    // recorded reason, while excluded lists every non-empty row left out.
    KeyedUtm out;
    out.coords.reserve(rows_.size());
    out.rows.reserve(rows_.size());
    out.keys.reserve(rows_.size());
    out.ids.reserve(rows_.size());
    for (int i = 0; i < row_count(); ++i) {
        const Derived& d = derived_[at(i)];
        if (d.flags & kHasUtm) {
            out.coords.push_back(d.utm);
            out.rows.push_back(i);
            out.keys.push_back(rows_[at(i)].key);
            out.ids.push_back(rows_[at(i)].id);
        } else {
            if (!utm_warnings_.empty()) {
                const auto w = utm_warnings_.find(rows_[at(i)].key);
                if (w != utm_warnings_.end()) out.warnings.push_back({i, w->second});
            }
            // Half a row is as missing from the figures as a wrong one.
            const RowSource& src = rows_[at(i)].source;
            // A row with only X filled is excluded but has no warning, since a blank side is
            // skipped silently.
            if (!blank(src.x) || !blank(src.y)) out.excluded.push_back(i);
        }
    }
    return out;
}

// Nothing is cached: rows typed in this grid are read as numbers, and the others go through their
// positions and the grid's step from WGS 84 in one batch. Warnings are kept by row index, local to
// this call.
KeyedUtm TableModel::grid_coordinates(int code) {
    KeyedUtm out;
    std::vector<int> via_position;
    std::vector<std::optional<Coord>> at_row(rows_.size());
    std::unordered_map<int, QString> warnings;
    for (int i = 0; i < row_count(); ++i) {
        const RowSource& src = rows_[at(i)].source;
        if (src.grid != code) {
            via_position.push_back(i);
            continue;
        }
        const auto x = utils::parse_coordinate_number(src.x);
        const auto y = x ? utils::parse_coordinate_number(src.y) : std::nullopt;
        if (x && y) at_row[at(i)] = Coord{*x, *y};
        else if (!blank(src.x) && !blank(src.y))
            warnings[i] = utils::not_a_number_message((x ? src.y : src.x).trimmed());
    }
    if (!via_position.empty()) {
        ensure_positions(via_position);
        std::vector<Coord> lonlat;
        std::vector<int> placed;
        for (int i : via_position) {
            if (const auto p = position_of(i)) {
                lonlat.push_back(*p);
                placed.push_back(i);
            } else if (const auto e = position_errors_.find(rows_[at(i)].key); e != position_errors_.end()) {
                warnings[i] = e->second;
            }
        }
        if (!placed.empty()) {
            std::vector<double> xs(placed.size()), ys(placed.size());
            for (std::size_t k = 0; k < placed.size(); ++k) {
                xs[k] = lonlat[k].x;
                ys[k] = lonlat[k].y;
            }
            try {
                // system_step throws for a code without a step, and the catch gives that message
                // to every placed row.
                const auto batch = system_step(code).from_wgs84(xs, ys);
                for (std::size_t k = 0; k < placed.size(); ++k) {
                    if (!batch.failed.empty() && batch.failed[k]) warnings[placed[k]] = batch.failure_reason(k);
                    else if (!std::isfinite(xs[k]) || !std::isfinite(ys[k])) warnings[placed[k]] = QStringLiteral("coordenada no finita");
                    else at_row[at(placed[k])] = Coord{xs[k], ys[k]};
                }
            } catch (const utils::TerravantError& e) {
                for (int i : placed) warnings[i] = e.message;
            }
        }
    }
    for (int i = 0; i < row_count(); ++i) {
        if (at_row[at(i)]) {
            out.coords.push_back(*at_row[at(i)]);
            out.rows.push_back(i);
            out.keys.push_back(rows_[at(i)].key);
            out.ids.push_back(rows_[at(i)].id);
            continue;
        }
        if (const auto w = warnings.find(i); w != warnings.end()) out.warnings.push_back({i, w->second});
        const RowSource& src = rows_[at(i)].source;
        if (!blank(src.x) || !blank(src.y)) out.excluded.push_back(i);
    }
    return out;
}

}  // namespace terravant::core
