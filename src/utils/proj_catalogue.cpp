/*
 * Reads the EPSG catalogue from PROJ's database in a private context and answers questions about
 * it: entries by code, axis units, search by code or name, and the quality of the transformation
 * to WGS 84. Projected systems are read once into a code-sorted vector, alongside folded
 * lower-case unaccented names for matching and a by-code map. Geographic 2D systems are read
 * separately, only when crs_entry misses among the projected ones. operation_to_wgs84 memoises
 * find_operation_to_wgs84, which takes the first usable operation over the system's area through
 * detail::first_operation and measures with centre_shift how far it moves the area's centre.
 * accuracy_notice turns that result into a message for the user.
 */
#include "utils/proj_catalogue.h"

#include <proj.h>

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "core/exceptions.h"

namespace terravant::utils {

namespace {

// Its own context: the catalogue is read on demand, apart from the transformers.
PJ_CONTEXT* context() {
    // Created once with logging turned off, so failed database lookups stay silent.
    static PJ_CONTEXT* ctx = [] {
        PJ_CONTEXT* c = proj_context_create();
        proj_log_level(c, PJ_LOG_NONE);
        return c;
    }();
    return ctx;
}

QString folded(const QString& text) {
    // Nearly every EPSG name is plain ASCII: no accents to take off.
    bool ascii = true;
    // For pure ASCII, lower-casing alone folds the name.
    for (const QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii) return text.toLower();
    QString out;
    // NFD splits an accented letter into its base and a combining mark; dropping non-spacing marks
    // leaves the base, so "Bogotá" folds to "bogota".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) out.append(c.toLower());
    return out;
}

struct Catalogue {
    std::vector<CrsEntry> projected;        // by code
    std::map<int, CrsEntry> by_code;        // projected; geographic ones in geographic()
    // Indexed like projected: folded_names[i] is the folded name of projected[i], and
    // search_projected_crs relies on that.
    std::vector<QString> folded_names;      // of `projected`, same order
};

void read_types(const std::vector<PJ_TYPE>& types, Catalogue& out, bool projected) {
    PROJ_CRS_LIST_PARAMETERS* params = proj_get_crs_list_parameters_create();
    params->types = types.data();
    params->typesCount = types.size();
    params->allow_deprecated = 0;
    int count = 0;
    PROJ_CRS_INFO** list = proj_get_crs_info_list_from_database(context(), "EPSG", params, &count);
    proj_get_crs_list_parameters_destroy(params);
    for (int i = 0; list && i < count; ++i) {
        const PROJ_CRS_INFO* info = list[i];
        // Deprecated entries and those without a valid bounding box are skipped, so every stored
        // entry has an area for the operation search and centre_shift.
        if (info->deprecated || !info->bbox_valid) continue;
        bool ok = false;
        const int code = QString::fromUtf8(info->code).toInt(&ok);
        // Codes that are not plain integers are skipped.
        if (!ok) continue;
        CrsEntry e{code,
                   QString::fromUtf8(info->name),
                   info->area_name ? QString::fromUtf8(info->area_name) : QString(),
                   info->west_lon_degree,
                   info->south_lat_degree,
                   info->east_lon_degree,
                   info->north_lat_degree};
        // The map keeps a copy, so e can then be moved into the vector.
        out.by_code[code] = e;
        if (projected) out.projected.push_back(std::move(e));
    }
    proj_crs_info_list_destroy(list);
}

// The projected systems, read once (the chooser's first opening waits for this: the
// geographic ones are read apart, when a code is not found among these).
const Catalogue& catalogue() {
    static const Catalogue cat = [] {
        Catalogue c;
        read_types({PJ_TYPE_PROJECTED_CRS}, c, true);
        // Sorting by code fixes the order in which search_projected_crs returns code matches.
        std::sort(c.projected.begin(), c.projected.end(),
                  [](const CrsEntry& a, const CrsEntry& b) { return a.code < b.code; });
        c.folded_names.reserve(c.projected.size());
        for (const CrsEntry& e : c.projected) c.folded_names.push_back(folded(e.name));
        return c;
    }();
    return cat;
}

const std::map<int, CrsEntry>& geographic() {
    // Read on the first call only, so lookups that hit a projected code never pay for this.
    static const std::map<int, CrsEntry> by_code = [] {
        Catalogue c;
        read_types({PJ_TYPE_GEOGRAPHIC_2D_CRS}, c, false);
        return std::move(c.by_code);
    }();
    return by_code;
}

struct PjDeleter {
    void operator()(PJ* p) const { proj_destroy(p); }
};
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

// Metres between where `op` puts the centre of the system's area of use and the
// system's own latitude and longitude there.
double centre_shift(PJ_CONTEXT* ctx, PJ* op, PJ* source, int code) {
    const std::optional<CrsEntry> e = crs_entry(code);
    if (!e) return 0.0;
    // When west > east the area crosses the antimeridian, so 360 is added before halving: west 170
    // and east -170 give (170 - 170 + 360) / 2 = 180.
    const double lon = e->west <= e->east ? (e->west + e->east) / 2.0 : (e->west + e->east + 360.0) / 2.0;
    const double lat = (e->south + e->north) / 2.0;
    const PjPtr geodetic(proj_crs_get_geodetic_crs(ctx, source));
    // Any step that fails gives 0.0, which counts as no measured shift.
    if (!geodetic) return 0.0;
    // Into the system's grid from its own degrees, then out both ways.
    const PjPtr into_raw(proj_create_crs_to_crs_from_pj(ctx, geodetic.get(), source, nullptr, nullptr));
    if (!into_raw) return 0.0;
    // Normalised copies so that both operations take and give longitude first. op stays owned by
    // the caller, while step is a new object freed here.
    const PjPtr into(proj_normalize_for_visualization(ctx, into_raw.get()));
    const PjPtr step(proj_normalize_for_visualization(ctx, op));
    if (!into || !step) return 0.0;
    const PJ_COORD grid = proj_trans(into.get(), PJ_FWD, proj_coord(lon, lat, 0, 0));
    // The centre is projected into the grid, then op carries that grid point to WGS 84 longitude
    // and latitude.
    const PJ_COORD out = proj_trans(step.get(), PJ_FWD, grid);
    if (!std::isfinite(out.xy.x) || !std::isfinite(out.xy.y)) return 0.0;
    constexpr double kMetresPerDegree = 111320.0;
    // The degree difference becomes metres, with longitude scaled by cos(lat): 0.0001° of
    // longitude at latitude 60 gives 111320 · 0.0001 · 0.5 ≈ 5.57 m.
    const double dx = (out.xy.x - lon) * kMetresPerDegree * std::cos(lat * M_PI / 180.0);
    const double dy = (out.xy.y - lat) * kMetresPerDegree;
    return std::hypot(dx, dy);
}

}  // namespace

namespace detail {

PJ* first_operation(PJ_CONTEXT* ctx, PJ* source, PJ* target, double west, double south, double east, double north,
                    bool* grid_missing) {
    PJ_OPERATION_FACTORY_CONTEXT* factory = proj_create_operation_factory_context(ctx, nullptr);
    // Operations count if their area overlaps the box at all. Grid availability only affects their
    // ranking, so operations needing absent grids are still listed.
    proj_operation_factory_context_set_spatial_criterion(ctx, factory, PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION);
    proj_operation_factory_context_set_grid_availability_use(ctx, factory, PROJ_GRID_AVAILABILITY_USED_FOR_SORTING);
    proj_operation_factory_context_set_area_of_interest(ctx, factory, west, south, east, north);
    PJ_OBJ_LIST* ops = proj_create_operations(ctx, source, target, factory);
    proj_operation_factory_context_destroy(factory);
    const int count = ops ? proj_list_get_count(ops) : 0;
    PJ* found = nullptr;
    // The loop stops at the first operation that can be instantiated. Each one skipped before it
    // sets *grid_missing, which is only ever set to true here.
    for (int i = 0; i < count && !found; ++i) {
        PJ* op = proj_list_get(ctx, ops, i);
        if (!op) continue;
        if (proj_coordoperation_is_instantiable(ctx, op)) {
            // The found operation comes from proj_list_get and outlives the list; the caller must
            // destroy it.
            found = op;
        } else {
            if (grid_missing) *grid_missing = true;
            proj_destroy(op);
        }
    }
    proj_list_destroy(ops);
    return found;
}

}  // namespace detail

std::optional<CrsEntry> crs_entry(int code) {
    // Projected entries are looked up first; the geographic map is loaded only on the first miss.
    const auto& by_code = catalogue().by_code;
    if (const auto it = by_code.find(code); it != by_code.end()) return it->second;
    const auto& geo = geographic();
    if (const auto it = geo.find(code); it != geo.end()) return it->second;
    return std::nullopt;
}

std::optional<AxisUnit> crs_axis_unit(int code) {
    PJ_CONTEXT* ctx = context();
    const QByteArray text = QStringLiteral("EPSG:%1").arg(code).toUtf8();
    const PjPtr crs(proj_create(ctx, text.constData()));
    if (!crs) return std::nullopt;
    const PjPtr cs(proj_crs_get_coordinate_system(ctx, crs.get()));
    if (!cs) return std::nullopt;
    const char* unit_name = nullptr;
    double factor = 1.0;
    // Only the first axis is examined; its factor converts the unit to SI.
    if (!proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, nullptr, &factor, &unit_name, nullptr, nullptr))
        return std::nullopt;
    AxisUnit out;
    out.name = unit_name ? QString::fromUtf8(unit_name) : QString();
    const PJ_TYPE type = proj_get_type(crs.get());
    out.geographic = type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
    // For geographic systems the factor is for an angle rather than a length, so 1.0 is stored.
    out.to_metres = out.geographic ? 1.0 : factor;
    return out;
}

std::vector<CrsEntry> search_projected_crs(const QString& query, std::size_t limit) {
    const QString q = query.trimmed();
    if (q.isEmpty()) return {};
    const Catalogue& cat = catalogue();
    std::vector<CrsEntry> by_code;
    std::vector<CrsEntry> by_name;
    bool digits = true;
    for (const QChar c : q) digits = digits && c.isDigit();
    const QStringList words = folded(q).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (std::size_t i = 0; i < cat.projected.size(); ++i) {
        const CrsEntry& e = cat.projected[i];
        // A query made only of digits matches codes by prefix ("327" matches 32701...), and such
        // an entry is not checked again by name.
        if (digits && QString::number(e.code).startsWith(q)) {
            by_code.push_back(e);
            continue;
        }
        const QString& name = cat.folded_names[i];
        // Every space-separated folded word must occur in the folded name, in any order: "utm 18s"
        // matches "WGS 84 / UTM zone 18S".
        if (std::all_of(words.begin(), words.end(), [&](const QString& w) { return name.contains(w); }))
            by_name.push_back(e);
    }
    // Code matches come first, in code order, followed by name matches in locale-aware name order.
    // The stable sort keeps code order among equal names, and a limit of 0 gives an empty list.
    std::stable_sort(by_name.begin(), by_name.end(), [](const CrsEntry& a, const CrsEntry& b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    by_code.insert(by_code.end(), by_name.begin(), by_name.end());
    if (by_code.size() > limit) by_code.resize(limit);
    return by_code;
}

namespace {

OperationQuality find_operation_to_wgs84(int code);

}  // namespace

OperationQuality operation_to_wgs84(int code) {
    // PROJ's ranking of the operations takes tens of milliseconds a code; the answer
    // does not change while the program runs (the chooser asks at every selection).
    struct Known {
        std::optional<OperationQuality> quality;
        QString failure;
    };
    // Failures are memoised too, so a failing code throws the same message again without another
    // search.
    static std::map<int, Known> known;
    auto it = known.find(code);
    if (it == known.end()) {
        Known k;
        try {
            k.quality = find_operation_to_wgs84(code);
        } catch (const core::RuntimeError& e) {
            k.failure = e.message();
        }
        it = known.emplace(code, std::move(k)).first;
    }
    if (!it->second.quality) throw core::RuntimeError(it->second.failure);
    return *it->second.quality;
}

namespace {

OperationQuality find_operation_to_wgs84(int code) {
    PJ_CONTEXT* ctx = context();
    const QByteArray source_text = QStringLiteral("EPSG:%1").arg(code).toUtf8();
    const PjPtr source(proj_create(ctx, source_text.constData()));
    const PjPtr target(proj_create(ctx, "EPSG:4326"));
    if (!source || !target)
        throw core::RuntimeError(QStringLiteral("PROJ no conoce EPSG:%1").arg(code));

    OperationQuality out;
    // The datum name is used by accuracy_notice and by the WGS 84 check below.
    if (const PjPtr geodetic{proj_crs_get_geodetic_crs(ctx, source.get())})
        out.datum = QString::fromUtf8(proj_get_name(geodetic.get()));

    const std::optional<CrsEntry> e = crs_entry(code);
    // The system's area of use bounds the search when it is known; otherwise the whole world is
    // used.
    const PjPtr op(e ? detail::first_operation(ctx, source.get(), target.get(), e->west, e->south, e->east, e->north,
                                               &out.grid_missing)
                     : detail::first_operation(ctx, source.get(), target.get(), -180, -90, 180, 90, &out.grid_missing));
    const bool found = op != nullptr;
    if (found) {
        out.name = QString::fromUtf8(proj_get_name(op.get()));
        out.shift = centre_shift(ctx, op.get(), source.get(), code);
        const double accuracy = proj_coordoperation_get_accuracy(ctx, op.get());
        // A negative accuracy means PROJ does not know it, so the value is left empty.
        if (accuracy >= 0) out.accuracy = accuracy;
        out.ballpark = proj_coordoperation_has_ballpark_transformation(ctx, op.get()) != 0;
    }
    if (!found)
        throw core::RuntimeError(QStringLiteral("PROJ no tiene una transformación de EPSG:%1 a WGS 84").arg(code));
    // A projection on WGS 84 itself needs no datum shift at all.
    if (!out.accuracy && !out.ballpark && out.datum == QLatin1String("WGS 84")) out.accuracy = 0.0;
    return out;
}

}  // namespace

QString accuracy_notice(const OperationQuality& q) {
    const QString step = QStringLiteral("transformación %1 → WGS 84").arg(q.datum);
    constexpr double kNoShift = 0.001;
    // An empty text means there is nothing to warn about. With no ballpark step, no missing grid
    // and a shift below 1 mm, no notice is given even for a large stated accuracy.
    if (!q.ballpark && !q.grid_missing && q.shift < kNoShift) return {};
    if (q.ballpark) return step + QStringLiteral(": aproximada (sin cambio de datum conocido; error de metros)");
    // A missing grid is reported only when the accuracy is unknown or worse than 0.1 m.
    if (q.grid_missing && (!q.accuracy || *q.accuracy > 0.1))
        return step + QStringLiteral(": falta la rejilla de la transformación exacta; exactitud ±%1")
                          .arg(q.accuracy ? QString::number(*q.accuracy) + QStringLiteral(" m")
                                          : QStringLiteral("desconocida"));
    if (!q.accuracy) return step + QStringLiteral(": exactitud desconocida");
    // Example: accuracy 2, no ballpark, no missing grid and a shift of 5 m pass every earlier
    // check and reach this line, giving "±2 m".
    if (*q.accuracy > 0.1) return step + QStringLiteral(": exactitud ±%1 m").arg(QString::number(*q.accuracy));
    return {};
}

}  // namespace terravant::utils
