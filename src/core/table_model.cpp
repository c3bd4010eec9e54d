#include "core/table_model.h"

#include "core/row_labels.h"

#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include "core/exceptions.h"
#include "core/zone_text.h"
#include "utils/exceptions.h"
#include "utils/number_text.h"
#include "utils/proj.h"

namespace terravant::core {

namespace {

using Status = utils::RowConversion::Status;

constexpr int kWgs84 = 4326;
constexpr int kWebMercator = 3857;
// Web Mercator's own latitude limit: beyond it the projection runs off to infinity.
constexpr double kWebMercatorMaxLatitude = 85.05112877980659;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

int system_index(CoordinateSystemType system) { return static_cast<int>(system); }

bool blank(const QString& text) { return text.trimmed().isEmpty(); }

}  // namespace


std::vector<PositionTexts> texts_for_positions(const std::vector<Coord>& lonlat, CoordinateSystemType system,
                                               const UtmZone& zone) {
    std::vector<PositionTexts> out(lonlat.size());
    switch (system) {
    case CoordinateSystemType::GEOGRAPHIC_DD:
        for (std::size_t i = 0; i < lonlat.size(); ++i)
            out[i].texts = utils::RowTexts{utils::format_fixed(lonlat[i].x, 6), utils::format_fixed(lonlat[i].y, 6)};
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
        for (std::size_t k = 0; k < which.size(); ++k) {
            PositionTexts& texts = out[which[k]];
            if (!batch.failed.empty() && batch.failed[k]) {
                texts.error = batch.failure_reason(k);
                continue;
            }
            texts.texts = utils::RowTexts{utils::format_fixed(xs[k], 2), utils::format_fixed(ys[k], 2)};
        }
    } catch (const utils::TerravantError& e) {
        for (std::size_t i : which) out[i].error = e.message;
    }
    return out;
}

TableFeatures build_keyed_features(const KeyedUtm& rows, bool points, bool polyline, bool polygon,
                                   const UtmZone& zone, const CoordinateManager* previous,
                                   const FeatureKinds* kinds) {
    const std::size_t n = rows.coords.size();
    if (rows.ids.size() == n && ids_are_grouped(rows.ids))
        return build_grouped_features(rows.coords, rows.ids, rows.keys, points, polyline, polygon, zone, 1, kinds);
    const bool make_points = points && n > 0;
    TableFeatures built = build_table_features(rows.coords, false, polyline, polygon, zone,
                                               make_points ? static_cast<int>(n) + 1 : 1);
    if (n == rows.keys.size()) {
        auto all = std::make_shared<const std::vector<RowKey>>(rows.keys);
        for (Feature& feature : built.manager.features)
            if (feature.coords && feature.coords->size() == n) feature.row_keys = all;
    }
    if (!make_points) return built;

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
            features.push_back(*reuse);
            features.back().id = static_cast<int>(i) + 1;
            features.back().name = i < rows.ids.size() && !is_plain_number(rows.ids[i]) ? rows.ids[i].trimmed() : QString();
            continue;
        }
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

int TableModel::index_of(RowKey key) const {
    if (!key_index_valid_) {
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

const utils::RowTexts& TableModel::texts(int i) {
    auto& slot = derived_[at(i)].texts[system_index(system_)];
    if (!slot) {
        const RowSource& src = rows_[at(i)].source;
        if (src.system == system_ && (system_ != CoordinateSystemType::UTM || src.zone == zone_)) {
            slot = utils::RowTexts{src.x, src.y};
        } else {
            ensure_positions({i});
            const Derived& d = derived_[at(i)];
            std::optional<utils::RowTexts> made;
            if (d.position) made = texts_for_positions({*d.position}, system_, zone_)[0].texts;
            slot = made ? *made : utils::RowTexts{src.x, src.y};
        }
    }
    return *slot;
}

void TableModel::ensure_positions(const std::vector<int>& indices) {
    // One batch per source system and zone.
    std::map<std::pair<int, int>, std::vector<int>> groups;
    for (int i : indices) {
        if (derived_[at(i)].position_done) continue;
        const RowSource& src = rows_[at(i)].source;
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
            converted = utils::transform_rows(utils::coordinate_system_name(first.system),
                                              utils::coordinate_system_name(CoordinateSystemType::GEOGRAPHIC_DD),
                                              first.zone.zone, first.zone.hemisphere(), texts);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        for (std::size_t k = 0; k < members.size(); ++k) {
            Derived& d = derived_[at(members[k])];
            d.position_done = true;
            d.position.reset();
            d.position_error.clear();
            if (!failure.isEmpty()) {
                if (!blank(texts[k].x) && !blank(texts[k].y)) d.position_error = failure;
                continue;
            }
            const utils::RowConversion& c = converted[k];
            if (c.status == Status::Converted) {
                if (std::isfinite(c.x) && std::isfinite(c.y)) d.position = Coord{c.x, c.y};
                else d.position_error = QStringLiteral("coordenada no finita");
            } else if (c.status == Status::Failed) {
                d.position_error = c.error;
            }
        }
    }
}

void TableModel::ensure_texts(CoordinateSystemType system, std::vector<std::pair<int, QString>>* failures) {
    const int s = system_index(system);
    std::vector<int> need;
    for (int i = 0; i < row_count(); ++i) {
        Derived& d = derived_[at(i)];
        if (d.texts[s]) continue;
        const RowSource& src = rows_[at(i)].source;
        if (src.system == system && (system != CoordinateSystemType::UTM || src.zone == zone_)) {
            d.texts[s] = utils::RowTexts{src.x, src.y};
            continue;
        }
        need.push_back(i);
    }
    if (need.empty()) return;
    ensure_positions(need);
    std::vector<Coord> positions;
    std::vector<int> placed;
    positions.reserve(need.size());
    for (int i : need) {
        const Derived& d = derived_[at(i)];
        if (d.position) {
            positions.push_back(*d.position);
            placed.push_back(i);
            continue;
        }
        derived_[at(i)].texts[s] = utils::RowTexts{rows_[at(i)].source.x, rows_[at(i)].source.y};
        if (failures && !d.position_error.isEmpty()) failures->emplace_back(i, d.position_error);
    }
    last_converted_ += static_cast<int>(placed.size());
    const std::vector<PositionTexts> made = texts_for_positions(positions, system, zone_);
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const int i = placed[k];
        if (made[k].texts) {
            derived_[at(i)].texts[s] = *made[k].texts;
        } else {
            derived_[at(i)].texts[s] = utils::RowTexts{rows_[at(i)].source.x, rows_[at(i)].source.y};
            if (failures) failures->emplace_back(i, made[k].error);
        }
    }
}

std::vector<std::pair<int, QString>> TableModel::set_system(CoordinateSystemType system) {
    std::vector<std::pair<int, QString>> failures;
    last_converted_ = 0;
    ensure_texts(system, &failures);
    system_ = system;
    return failures;
}

void TableModel::drop_utm_texts() {
    for (Derived& d : derived_) d.texts[system_index(CoordinateSystemType::UTM)].reset();
}

void TableModel::reproject_zone(const UtmZone& zone) {
    if (zone == zone_) return;
    zone_ = zone;
    drop_utm_texts();
}

void TableModel::set_zone(const UtmZone& zone) {
    if (zone == zone_) return;
    if (system_ == CoordinateSystemType::UTM) {
        for (int i = 0; i < row_count(); ++i) {
            const utils::RowTexts shown = texts(i);
            RowSource& src = rows_[at(i)].source;
            src = RowSource{CoordinateSystemType::UTM, shown.x, shown.y, zone};
            derived_[at(i)] = Derived{};
        }
        zone_ = zone;
        return;
    }
    zone_ = zone;
    drop_utm_texts();
}

void TableModel::splice(int first, int remove, std::vector<TableRow> insert) {
    const auto begin = rows_.begin() + first;
    const std::size_t n = insert.size();
    if (remove == static_cast<int>(n)) {
        for (std::size_t k = 0; k < n; ++k) {
            if (rows_[at(first) + k] == insert[k]) continue;
            rows_[at(first) + k] = std::move(insert[k]);
            derived_[at(first) + k] = Derived{};
        }
    } else {
        rows_.erase(begin, begin + remove);
        rows_.insert(rows_.begin() + first, std::make_move_iterator(insert.begin()),
                     std::make_move_iterator(insert.end()));
        derived_.erase(derived_.begin() + first, derived_.begin() + first + remove);
        derived_.insert(derived_.begin() + first, n, Derived{});
    }
    for (std::size_t k = 0; k < n; ++k) next_key_ = std::max(next_key_, rows_[at(first) + k].key + 1);
    key_index_valid_ = false;
}

void TableModel::set_row(int i, TableRow row) {
    next_key_ = std::max(next_key_, row.key + 1);
    if (rows_[at(i)].key != row.key) key_index_valid_ = false;
    rows_[at(i)] = std::move(row);
    derived_[at(i)] = Derived{};
}

void TableModel::reset(std::vector<TableRow> rows, CoordinateSystemType system, const UtmZone& zone) {
    rows_ = std::move(rows);
    derived_.assign(rows_.size(), Derived{});
    system_ = system;
    zone_ = zone;
    utm_cache_zone_.reset();
    for (const TableRow& r : rows_) next_key_ = std::max(next_key_, r.key + 1);
    key_index_valid_ = false;
}

std::vector<Coord> TableModel::positions() {
    std::vector<int> all;
    all.reserve(rows_.size());
    for (int i = 0; i < row_count(); ++i)
        if (!derived_[at(i)].position_done) all.push_back(i);
    ensure_positions(all);
    std::vector<Coord> out;
    out.reserve(rows_.size());
    for (const Derived& d : derived_)
        if (d.position) out.push_back(*d.position);
    return out;
}

std::optional<Coord> TableModel::position(int i) {
    ensure_positions({i});
    return derived_[at(i)].position;
}

KeyedUtm TableModel::utm_coordinates(const UtmZone& zone) {
    if (utm_cache_zone_ != zone) {
        for (Derived& d : derived_) {
            d.utm_done = false;
            d.utm.reset();
            d.utm_warning.clear();
        }
        utm_cache_zone_ = zone;
    }
    std::vector<int> via_position;
    for (int i = 0; i < row_count(); ++i) {
        Derived& d = derived_[at(i)];
        if (d.utm_done) continue;
        const RowSource& src = rows_[at(i)].source;
        if (src.system == CoordinateSystemType::UTM && src.zone == zone) {
            d.utm_done = true;
            // The reader trims for itself; blank texts are the only silent skip.
            const auto x = utils::parse_coordinate_number(src.x);
            const auto y = x ? utils::parse_coordinate_number(src.y) : std::nullopt;
            if (x && y) d.utm = Coord{*x, *y};
            else if (!blank(src.x) && !blank(src.y))
                d.utm_warning = utils::not_a_number_message((x ? src.y : src.x).trimmed());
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
            d.utm_done = true;
            if (!d.position) {
                d.utm_warning = d.position_error;
                continue;
            }
            xs.push_back(d.position->x);
            ys.push_back(d.position->y);
            placed.push_back(i);
        }
        if (!placed.empty()) {
            try {
                const auto batch = utils::convert_points(kWgs84, zone.epsg(), xs, ys);
                for (std::size_t k = 0; k < placed.size(); ++k) {
                    Derived& d = derived_[at(placed[k])];
                    if (!batch.failed.empty() && batch.failed[k]) d.utm_warning = batch.failure_reason(k);
                    else if (!std::isfinite(xs[k]) || !std::isfinite(ys[k])) d.utm_warning = QStringLiteral("coordenada no finita");
                    else d.utm = Coord{xs[k], ys[k]};
                }
            } catch (const utils::TerravantError& e) {
                for (int i : placed) derived_[at(i)].utm_warning = e.message;
            }
        }
    }

    KeyedUtm out;
    out.coords.reserve(rows_.size());
    out.rows.reserve(rows_.size());
    out.keys.reserve(rows_.size());
    out.ids.reserve(rows_.size());
    for (int i = 0; i < row_count(); ++i) {
        const Derived& d = derived_[at(i)];
        if (d.utm) {
            out.coords.push_back(*d.utm);
            out.rows.push_back(i);
            out.keys.push_back(rows_[at(i)].key);
            out.ids.push_back(rows_[at(i)].id);
        } else {
            if (!d.utm_warning.isEmpty()) out.warnings.push_back({i, d.utm_warning});
            // Half a row is as missing from the figures as a wrong one.
            const RowSource& src = rows_[at(i)].source;
            if (!blank(src.x) || !blank(src.y)) out.excluded.push_back(i);
        }
    }
    return out;
}

}  // namespace terravant::core
