/*
 * Converts table rows between coordinate systems, going through WGS 84 for EPSG systems. A
 * SystemStep gathers, for one EPSG code, PROJ's entry, the axis unit, the operation to WGS 84 and
 * a transformer each way, plus integer grid bounds for projected systems. system_step builds each
 * step once and caches it, or its error, in a static map. The row functions parse texts into
 * numbers, run them through the steps in batches and mark rows Converted or Failed. Named,
 * non-EPSG systems go through the utils row functions instead.
 */
#include "core/system_conversion.h"

#include <cmath>
#include <map>

#include "core/exceptions.h"
#include "utils/exceptions.h"
#include "utils/number_text.h"

namespace terravant::core {

namespace {

constexpr int kWgs84 = 4326;

QString epsg_text(int code) { return QStringLiteral("EPSG:%1").arg(code); }

// Every failure is reported as a conversion from the code to EPSG:4326, whatever the step was
// doing.
[[noreturn]] void fail(int code, const QString& reason) {
    throw utils::CoordinateTransformError(epsg_text(code), epsg_text(kWgs84), reason);
}

}  // namespace

SystemStep::SystemStep(int code) {
    const std::optional<utils::CrsEntry> entry = utils::crs_entry(code);
    // Each failure throws CoordinateTransformError: an unknown code, a missing axis unit, or a
    // TerravantError from operation_to_wgs84, rethrown with its message.
    if (!entry)
        fail(code, QStringLiteral("PROJ no conoce EPSG:%1 como sistema proyectado o geográfico vigente").arg(code));
    entry_ = *entry;
    const std::optional<utils::AxisUnit> unit = utils::crs_axis_unit(code);
    if (!unit) fail(code, QStringLiteral("PROJ no da las unidades de EPSG:%1").arg(code));
    unit_ = *unit;
    try {
        quality_ = utils::operation_to_wgs84(code);
    } catch (const core::TerravantError& e) {
        fail(code, e.message);
    }
    // Both transformers are limited to the area of use PROJ gives for the code.
    const utils::LonLatBox area{entry_.west, entry_.south, entry_.east, entry_.north};
    to_ = std::make_unique<utils::Transformer>(code, kWgs84, area);
    from_ = std::make_unique<utils::Transformer>(kWgs84, code, area);
    if (!unit_.geographic) {
        // Projected systems only: the area's lon/lat box is carried into grid units and widened
        // outward to whole numbers. bounds_ stays empty for geographic systems and when the box
        // cannot be transformed.
        if (const std::optional<utils::LonLatBox> b = from_->transform_bounds(area))
            bounds_ = GridBounds{{std::floor(b->west), std::ceil(b->east)}, {std::floor(b->south), std::ceil(b->north)}};
    }
}

QString SystemStep::label() const { return QStringLiteral("%1 (EPSG:%2)").arg(entry_.name).arg(entry_.code); }

QString SystemStep::unit_symbol() const {
    if (unit_.geographic) return QStringLiteral("°");
    // Metres show as "m" under either spelling; any other unit shows under PROJ's name.
    if (unit_.name == QLatin1String("metre") || unit_.name == QLatin1String("meter")) return QStringLiteral("m");
    return unit_.name;
}

utils::Transformer::BatchResult SystemStep::to_wgs84(std::vector<double>& xs, std::vector<double>& ys) const {
    return to_->transform(xs, ys);
}

utils::Transformer::BatchResult SystemStep::from_wgs84(std::vector<double>& xs, std::vector<double>& ys) const {
    return from_->transform(xs, ys);
}

const SystemStep& system_step(int code) {
    struct Entry {
        std::unique_ptr<SystemStep> step;
        std::optional<utils::CoordinateTransformError> error;
    };
    // Failures are cached too, so a code PROJ refuses is built only once and each later call
    // rethrows the stored error.
    static std::map<int, Entry> steps;
    auto it = steps.find(code);
    if (it == steps.end()) {
        Entry entry;
        try {
            entry.step = std::make_unique<SystemStep>(code);
        } catch (const utils::CoordinateTransformError& e) {
            entry.error.emplace(e);
        }
        // Entries stay in the static map for the rest of the program, so callers may keep the
        // returned reference.
        it = steps.emplace(code, std::move(entry)).first;
    }
    if (!it->second.step) throw *it->second.error;
    return *it->second.step;
}

std::optional<GridBounds> projected_bounds(const ReferenceSystem& system) {
    const std::optional<int> code = system.epsg_code();
    if (!code) return std::nullopt;
    try {
        // A code that cannot be built gives no bounds instead of an error.
        return system_step(*code).bounds();
    } catch (const utils::CoordinateTransformError&) {
        return std::nullopt;
    }
}

utils::CoordinateCheck check_grid_text(const SystemStep& step, bool is_x, QStringView text) {
    utils::CoordinateCheck out;
    // A blank text returns the default-constructed check, with no value or message.
    if (text.trimmed().isEmpty()) return out;
    const std::optional<double> value = utils::parse_coordinate_number(text);
    if (!value) {
        out.verdict = utils::CoordinateCheck::Verdict::NotReadable;
        out.message = QStringLiteral("Debe ser un número válido");
        return out;
    }
    out.value = *value;
    // Without bounds (a geographic system, or an area that could not be transformed), any number
    // passes.
    if (!step.bounds()) return out;
    const utils::NumberRange range = is_x ? step.bounds()->x : step.bounds()->y;
    if (range.contains(*value)) return out;
    out.verdict = utils::CoordinateCheck::Verdict::OutOfRange;
    out.message = QStringLiteral("EPSG:%1 %2: Rango válido %3 - %4 (%5)")
                      .arg(step.code())
                      .arg(is_x ? QStringLiteral("Este (X)") : QStringLiteral("Norte (Y)"),
                           utils::format_fixed(range.low, 0, true), utils::format_fixed(range.high, 0, true),
                           step.entry().name);
    return out;
}

std::optional<int> national_grid_of(const ReferenceSystem& crs) {
    const std::optional<int> code = crs.epsg_code();
    // Only projected EPSG systems other than WGS 84 / UTM and Web Mercator count as national
    // grids; a code that cannot be built counts as none.
    if (!code || crs.utm_zone() || *code == 3857) return std::nullopt;
    try {
        if (system_step(*code).geographic()) return std::nullopt;
    } catch (const utils::CoordinateTransformError&) {
        return std::nullopt;
    }
    return code;
}

// ---- Rows ----

ReferenceSystem RowSystem::reference() const {
    if (is_epsg()) return ReferenceSystem::epsg(code);
    // A name coordinate_system_from_name does not know is treated as UTM; any known name other
    // than UTM and Web Mercator maps to WGS 84.
    switch (utils::coordinate_system_from_name(name).value_or(utils::CoordinateSystemType::UTM)) {
    case utils::CoordinateSystemType::UTM: return ReferenceSystem::utm(zone);
    case utils::CoordinateSystemType::WEB_MERCATOR: return ReferenceSystem::web_mercator();
    default: return ReferenceSystem::wgs84();
    }
}

QString RowSystem::label() const {
    if (!is_epsg()) {
        if (name == utils::coordinate_system_name(utils::CoordinateSystemType::UTM))
            return QStringLiteral("UTM zona %1").arg(zone.text());
        return name;
    }
    try {
        return system_step(code).label();
    } catch (const utils::CoordinateTransformError&) {
        // A code that cannot be built is still named by its bare "EPSG:{code}".
        return epsg_text(code);
    }
}

namespace {

using Status = utils::RowConversion::Status;

// An EPSG system's rows as numbers; degrees held to their ranges.
std::vector<utils::RowConversion> read_epsg_rows(bool geographic, std::span<const utils::RowTexts> rows) {
    std::vector<utils::RowConversion> out(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        utils::RowConversion& r = out[i];
        const QStringView x = QStringView(rows[i].x).trimmed();
        const QStringView y = QStringView(rows[i].y).trimmed();
        if (x.isEmpty() || y.isEmpty()) continue;  // Skipped
        const std::optional<double> xv = utils::parse_coordinate_number(x);
        const std::optional<double> yv = utils::parse_coordinate_number(y);
        // When both texts fail, the X text is the one quoted in the message.
        if (!xv || !yv) {
            r.status = Status::Failed;
            r.error = utils::not_a_number_message((xv ? y : x).toString());
            continue;
        }
        r.x = *xv;
        r.y = *yv;
        r.status = Status::Converted;
        // Written as !(|x| <= 180) so that NaN also fails.
        if (geographic && !(std::fabs(r.x) <= 180.0)) {
            r.status = Status::Failed;
            r.error = QStringLiteral("Longitud fuera de rango (-180 a 180): %1").arg(x);
        } else if (geographic && !(std::fabs(r.y) <= 90.0)) {
            r.status = Status::Failed;
            r.error = QStringLiteral("Latitud fuera de rango (-90 a 90): %1").arg(y);
        }
    }
    return out;
}

// The Converted rows through one batch of `step`'s transformer; rows PROJ refuses fail.
void step_rows(const utils::Transformer& transformer, std::vector<utils::RowConversion>& rows) {
    // Only Converted rows go into the batch; index maps each batch slot k back to its row, and the
    // reasons PROJ returns are keyed by k.
    std::vector<std::size_t> index;
    index.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].status == Status::Converted) index.push_back(i);
    if (index.empty()) return;
    std::vector<double> xs(index.size()), ys(index.size());
    for (std::size_t k = 0; k < index.size(); ++k) {
        xs[k] = rows[index[k]].x;
        ys[k] = rows[index[k]].y;
    }
    const utils::Transformer::BatchResult result = transformer.transform(xs, ys);
    // Results are copied back to every batched row before failures are marked, so the failed rows
    // are overwritten too.
    for (std::size_t k = 0; k < index.size(); ++k) {
        rows[index[k]].x = xs[k];
        rows[index[k]].y = ys[k];
    }
    for (const auto& [k, reason] : result.reasons) {
        utils::RowConversion& row = rows[index[k]];
        row.status = Status::Failed;
        // The message names the transformer's own source and target codes, not the table's
        // systems.
        row.error = utils::CoordinateTransformError(epsg_text(transformer.from_epsg()),
                                                    epsg_text(transformer.to_epsg()), reason)
                        .message;
    }
}

// Every row that needs `code`'s step fails with the reason it cannot be made.
void fail_converted(std::vector<utils::RowConversion>& rows, const QString& reason) {
    for (utils::RowConversion& row : rows) {
        // Rows already Failed keep their first error, and rows with an empty cell stay as they
        // are.
        if (row.status != Status::Converted) continue;
        row.status = Status::Failed;
        row.error = reason;
    }
}

// Returns null after failing the Converted rows, so the caller skips that leg.
const SystemStep* step_or_fail(int code, std::vector<utils::RowConversion>& rows) {
    try {
        return &system_step(code);
    } catch (const utils::CoordinateTransformError& e) {
        fail_converted(rows, e.message);
        return nullptr;
    }
}

}  // namespace

std::vector<utils::RowConversion> transform_rows(const RowSystem& from, const RowSystem& to,
                                                 std::span<const utils::RowTexts> rows) {
    // Two named systems go straight to utils::transform_rows when their zones match or their names
    // differ. The zone passed is the source's when the source is UTM, otherwise the target's. Two
    // UTM tables in different zones share a name, so they go through WGS 84 below.
    if (!from.is_epsg() && !to.is_epsg() && (from.zone == to.zone || from.name != to.name))
        return utils::transform_rows(from.name, to.name,
                                     from.name == utils::coordinate_system_name(utils::CoordinateSystemType::UTM)
                                         ? from.zone.zone
                                         : to.zone.zone,
                                     from.name == utils::coordinate_system_name(utils::CoordinateSystemType::UTM)
                                         ? from.zone.hemisphere()
                                         : to.zone.hemisphere(),
                                     rows);
    std::vector<utils::RowConversion> out;
    if (from.is_epsg()) {
        bool geographic = false;
        try {
            // A code that cannot be built reads as projected here, so no degree ranges are
            // checked; step_or_fail then fails its rows, unless the target is the same code.
            geographic = system_step(from.code).geographic();
        } catch (const utils::CoordinateTransformError&) {
        }
        out = read_epsg_rows(geographic, rows);
        // Same code on both sides: the rows come back parsed and range-checked, with no PROJ pass.
        if (to.is_epsg() && to.code == from.code) return out;
        if (const SystemStep* step = step_or_fail(from.code, out)) step_rows(step->to_wgs84_transformer(), out);
    } else {
        out = utils::rows_to_wgs84(from.name, from.zone.zone, from.zone.hemisphere(), rows);
    }
    if (to.is_epsg()) {
        // Rows that failed on the first leg stay out of the second, since step_rows batches only
        // Converted rows.
        if (const SystemStep* step = step_or_fail(to.code, out)) step_rows(step->from_wgs84_transformer(), out);
    } else {
        utils::wgs84_to_system(to.name, to.zone.zone, to.zone.hemisphere(), out);
    }
    return out;
}

std::vector<utils::RowConversion> convert_rows(const RowSystem& from, const RowSystem& to,
                                               std::span<const utils::RowTexts> rows) {
    std::vector<utils::RowConversion> out = transform_rows(from, to, rows);
    if (!to.is_epsg()) {
        // A named target gets its texts from utils::write_row_texts, by the system's name.
        utils::write_row_texts(to.name, out);
        return out;
    }
    bool geographic = false;
    try {
        geographic = system_step(to.code).geographic();
    } catch (const utils::CoordinateTransformError&) {
    }
    // EPSG results are written with 9 decimals for degrees and 2 for grid units; rows that are not
    // Converted keep their texts.
    const int decimals = geographic ? 9 : 2;
    for (utils::RowConversion& row : out) {
        if (row.status != Status::Converted) continue;
        row.x_text = utils::format_fixed(row.x, decimals);
        row.y_text = utils::format_fixed(row.y, decimals);
    }
    return out;
}

std::pair<QString, QString> column_labels(const RowSystem& system) {
    if (!system.is_epsg()) {
        const auto type = utils::coordinate_system_from_name(system.name);
        // An unknown system name gets plain X and Y headers.
        if (!type) return {QStringLiteral("X"), QStringLiteral("Y")};
        const utils::CoordinateSystem& info = utils::get_coordinate_system_info(*type);
        return {info.x_label, info.y_label};
    }
    try {
        const SystemStep& step = system_step(system.code);
        // Geographic codes get longitude and latitude headers. Projected codes in metres get the
        // plain easting and northing headers, and other units add unit_symbol in brackets.
        if (step.geographic()) return {QStringLiteral("Longitud"), QStringLiteral("Latitud")};
        const QString unit = step.unit_symbol();
        if (unit == QLatin1String("m")) return {QStringLiteral("Este (X)"), QStringLiteral("Norte (Y)")};
        return {QStringLiteral("Este (X) [%1]").arg(unit), QStringLiteral("Norte (Y) [%1]").arg(unit)};
    } catch (const utils::CoordinateTransformError&) {
        // A code that cannot be built still gets the projected headers, without a unit.
        return {QStringLiteral("Este (X)"), QStringLiteral("Norte (Y)")};
    }
}

}  // namespace terravant::core
