/*
 * Wraps PROJ for the program. One process-wide ProjContext holds the PJ_CONTEXT, captures PROJ's
 * log text into last_error, and owns two caches of Transformer objects: one keyed by an EPSG pair
 * and one by a (definition text, target EPSG) pair. get_transformer builds each transformer on
 * first request through cached_transformer and returns a reference to the cached one afterwards;
 * transform_point and convert_points route through it. Failures are reported by clearing
 * last_error before a PROJ call and reading it with take_error after, so that order matters at
 * every call site. identify_epsg and crs_name parse WKT in the same context, and wgs84_geodesic
 * provides the ellipsoid for geodesic measurements.
 */
#include "utils/proj.h"

#include "core/exceptions.h"
#include "utils/exceptions.h"

#include <proj.h>
#include <geodesic.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace terravant::utils {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Holds either the transformer or the error its creation threw, so a pair that failed is not built
// again.
struct CacheEntry {
    std::unique_ptr<Transformer> transformer;
    std::optional<CoordinateTransformError> error;  // when creation failed
};

// The one PROJ context of the process and the transformers made in it (destroyed
// before the context). PROJ's log goes to last_error instead of standard error, so
// errors can be reported with PROJ's own text.
struct ProjContext {
    PJ_CONTEXT* ctx = nullptr;
    std::string last_error;
    std::unordered_map<std::uint64_t, CacheEntry> transformers;
    std::map<std::pair<QString, int>, CacheEntry> defined;  // (definition, to EPSG)

    ProjContext() {
        ctx = proj_context_create();
        proj_log_level(ctx, PJ_LOG_ERROR);
        // The callback gets `this` as its user data; the context is a function-local static, so
        // the pointer stays valid for the process. Only error-level messages are kept, and each
        // one overwrites the previous, so last_error holds the latest.
        proj_log_func(ctx, this, [](void* self, int level, const char* msg) {
            if (level <= PJ_LOG_ERROR && msg) static_cast<ProjContext*>(self)->last_error = msg;
        });
    }
    ~ProjContext() {
        // The cached transformers own PJ objects made in ctx, so they are destroyed before the
        // context itself.
        transformers.clear();
        defined.clear();
        proj_context_destroy(ctx);
    }
    ProjContext(const ProjContext&) = delete;
    ProjContext& operator=(const ProjContext&) = delete;

    // PROJ's text for the failure just seen: its log message, else its error code's text.
    QString take_error(int err) {
        // The log text comes first, then the error code's text, then the fixed fallback. Clearing
        // afterwards keeps this text from being reported again for a later failure.
        QString text;
        if (!last_error.empty()) text = QString::fromUtf8(last_error.c_str());
        else if (err != 0) text = QString::fromUtf8(proj_context_errno_string(ctx, err));
        else text = QStringLiteral("Invalid coordinate");
        last_error.clear();
        return text;
    }
};

ProjContext& context() {
    // Constructed on first use, so the PROJ context exists before any transformer is made.
    static ProjContext instance;
    return instance;
}

QString epsg_text(int code) { return QStringLiteral("EPSG:%1").arg(code); }

using PjPtr = std::unique_ptr<PJ, decltype(&proj_destroy)>;

// The code of an "EPSG:{code}" text; no value for anything else (a WKT).
std::optional<int> epsg_of_definition(const QString& definition) {
    // Only "EPSG:" followed by 1 to 9 ASCII digits counts: "EPSG:4326" gives 4326, while "EPSG:"
    // and "EPSG:43a6" give no value. At most nine digits keeps toInt within int range.
    if (!definition.startsWith(QLatin1String("EPSG:"))) return std::nullopt;
    const QStringView digits = QStringView(definition).mid(5);
    if (digits.isEmpty() || digits.size() > 9) return std::nullopt;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    return digits.toInt();
}

// A WKT text (any dialect, ESRI included) as a PROJ object; no free text is looked up in
// the database. Throws core::RuntimeError with PROJ's text when it does not parse.
PjPtr parse_wkt(ProjContext& pc, const QString& wkt) {
    // Cleared first so that take_error reports only this parse's messages.
    pc.last_error.clear();
    const QByteArray text = wkt.toUtf8();
    // An embedded NUL would cut the C string handed to PROJ short, so such text is refused before
    // parsing.
    if (text.contains('\0'))
        throw core::RuntimeError(QStringLiteral("Texto de proyección no válido: contiene caracteres nulos"));
    PROJ_STRING_LIST warnings = nullptr;
    PROJ_STRING_LIST grammar_errors = nullptr;
    PjPtr crs(proj_create_from_wkt(pc.ctx, text.constData(), nullptr, &warnings, &grammar_errors), &proj_destroy);
    QString grammar;
    // The first grammar error is kept in preference to the log text. Both string lists are
    // destroyed whether or not parsing succeeded.
    if (grammar_errors && grammar_errors[0]) grammar = QString::fromUtf8(grammar_errors[0]);
    proj_string_list_destroy(warnings);
    proj_string_list_destroy(grammar_errors);
    if (!crs) {
        const QString reason = grammar.isEmpty() ? pc.take_error(proj_context_errno(pc.ctx)) : grammar;
        // When the grammar text is used, take_error is not called, so this clear keeps the log
        // text from surfacing with a later failure.
        pc.last_error.clear();
        throw core::RuntimeError(QStringLiteral("Texto de proyección no válido: %1").arg(reason));
    }
    // A WKT that parses but describes something other than a reference system is refused here.
    if (!proj_is_crs(crs.get()))
        throw core::RuntimeError(QStringLiteral("Texto de proyección no válido: no describe un sistema de referencia"));
    return crs;
}

QString name_of(const PJ* crs) {
    const char* name = proj_get_name(crs);
    // A null or empty name gets the fixed placeholder, so error texts always name the source.
    return name && *name ? QString::fromUtf8(name) : QStringLiteral("WKT sin nombre");
}

const QString& non_finite_reason() {
    static const QString text = QStringLiteral("coordenada no finita");
    return text;
}

}  // namespace

Transformer::Transformer(int from_epsg, int to_epsg)
    : from_epsg_(from_epsg), to_epsg_(to_epsg), from_text_(epsg_text(from_epsg)), to_text_(epsg_text(to_epsg)) {
    create(from_text_.toLatin1());
}

Transformer::Transformer(const QString& from_definition, int to_epsg)
    : from_epsg_(epsg_of_definition(from_definition).value_or(0)), to_epsg_(to_epsg), to_text_(epsg_text(to_epsg)) {
    if (from_epsg_ != 0) {
        from_text_ = epsg_text(from_epsg_);
        create(from_text_.toLatin1());
        return;
    }
    ProjContext& pc = context();
    PjPtr source(nullptr, &proj_destroy);
    try {
        source = parse_wkt(pc, from_definition);
    } catch (const core::RuntimeError& e) {
        // A WKT that does not parse has no name of its own, so the error names its source only as
        // "WKT".
        from_text_ = QStringLiteral("WKT");
        throw CoordinateTransformError(from_text_, to_text_, e.message());
    }
    from_text_ = name_of(source.get());
    // Cleared before creating the target, so a failure there reaches adopt with PROJ's text for
    // that failure.
    pc.last_error.clear();
    PjPtr target(proj_create(pc.ctx, to_text_.toLatin1().constData()), &proj_destroy);
    // If the target could not be created, nullptr is passed so that adopt throws with PROJ's
    // reason.
    adopt(target ? proj_create_crs_to_crs_from_pj(pc.ctx, source.get(), target.get(), nullptr, nullptr) : nullptr);
}

void Transformer::create(const QByteArray& from) {
    ProjContext& pc = context();
    pc.last_error.clear();
    const QByteArray to = to_text().toLatin1();
    adopt(proj_create_crs_to_crs(pc.ctx, from.constData(), to.constData(), nullptr));
}

void Transformer::adopt(PJ* raw) {
    ProjContext& pc = context();
    if (!raw) {
        const QString reason = pc.take_error(proj_context_errno(pc.ctx));
        throw CoordinateTransformError(from_text(), to_text(), reason);
    }
    // The normalised copy takes x as easting or longitude whatever the systems' axis order. raw is
    // destroyed in either case, and pj_ is set only on success.
    PJ* normalized = proj_normalize_for_visualization(pc.ctx, raw);
    proj_destroy(raw);
    if (!normalized) {
        const QString reason = pc.take_error(proj_context_errno(pc.ctx));
        throw CoordinateTransformError(from_text(), to_text(), reason);
    }
    pj_ = normalized;
}

Transformer::~Transformer() { proj_destroy(pj_); }

QString Transformer::error_text() const {
    // take_error prefers the logged text over this code. The reset leaves pj_ clean for the next
    // call.
    const int err = proj_errno(pj_);
    QString text = context().take_error(err);
    proj_errno_reset(pj_);
    return text;
}

Coord Transformer::transform(Coord point) const {
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        throw CoordinateTransformError(from_text(), to_text(), non_finite_reason());
    // Both error channels are reset so that error_text reads only this call's failure.
    proj_errno_reset(pj_);
    context().last_error.clear();
    const PJ_COORD out = proj_trans(pj_, PJ_FWD, proj_coord(point.x, point.y, 0, 0));
    if (!std::isfinite(out.xy.x) || !std::isfinite(out.xy.y))  // HUGE_VAL: refused
        throw CoordinateTransformError(from_text(), to_text(), error_text());
    return {out.xy.x, out.xy.y};
}

QString Transformer::BatchResult::failure_reason(std::size_t index) const {
    // An index out of range, or a point that did not fail, gives an empty text; otherwise reasons
    // is searched linearly.
    if (index >= failed.size() || !failed[index]) return QString();
    for (const auto& [i, text] : reasons)
        if (i == index) return text;
    return QString();
}

Transformer::BatchResult Transformer::transform(std::vector<double>& xs, std::vector<double>& ys) const {
    if (xs.size() != ys.size())
        throw CoordinateTransformError(from_text(), to_text(),
                                       QStringLiteral("x e y deben tener el mismo tamaño"));
    const std::size_t n = xs.size();
    BatchResult result;
    result.failed.assign(n, 0);
    if (n == 0) return result;

    // Keep non-finite numbers away from PROJ: such points are marked and skipped.
    for (std::size_t i = 0; i < n; ++i) {
        // Non-finite inputs are replaced by 0.0 so PROJ only ever sees finite numbers. The mark in
        // failed keeps them from counting as successes, and they are set to NaN below.
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
            result.failed[i] = 1;
            xs[i] = 0.0;
            ys[i] = 0.0;
        }
    }
    proj_errno_reset(pj_);
    context().last_error.clear();
    // Both strides are sizeof(double) over contiguous arrays of n values, and z and t are null, so
    // this is an in-place 2D transform.
    proj_trans_generic(pj_, PJ_FWD, xs.data(), sizeof(double), n, ys.data(), sizeof(double), n,
                       nullptr, 0, 0, nullptr, 0, 0);
    QString proj_reason;
    bool have_reason = false;
    for (std::size_t i = 0; i < n; ++i) {
        const bool input_bad = result.failed[i] != 0;
        if (input_bad || !std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
            // Only the first point PROJ refused calls error_text, which also resets the error
            // state; later refused points reuse that text. Example: inputs (NaN, 1), a good point
            // and a refused point give failed {1,0,1}, failure_count 2, and reasons {(0,
            // non-finite text), (2, PROJ text)}.
            if (!input_bad && !have_reason) {
                proj_reason = error_text();
                have_reason = true;
            }
            result.failed[i] = 1;
            ++result.failure_count;
            result.reasons.emplace_back(i, input_bad ? non_finite_reason() : proj_reason);
            xs[i] = kNaN;
            ys[i] = kNaN;
        }
    }
    return result;
}

namespace {

// The transformer cached under `key`, made by `make` on first use; a failed creation is
// cached too and thrown again.
template <class Entries, class Key, class Make>
const Transformer& cached_transformer(Entries& entries, const Key& key, Make make) {
    auto it = entries.find(key);
    if (it == entries.end()) {
        CacheEntry entry;
        try {
            // Only CoordinateTransformError is caught and cached; any other exception leaves the
            // map unchanged and propagates.
            entry.transformer = make();
        } catch (const CoordinateTransformError& e) {
            entry.error.emplace(e);
        }
        it = entries.emplace(key, std::move(entry)).first;
    }
    // A copy of the stored error is thrown on every call for a failed key.
    if (!it->second.transformer) throw *it->second.error;
    return *it->second.transformer;
}

}  // namespace

const Transformer& get_transformer(int from_epsg, int to_epsg) {
    // from_epsg fills the high 32 bits and to_epsg the low 32: (32718, 4326) gives 32718·2^32 +
    // 4326. Each int is cast through uint32, so every pair maps to its own key.
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(from_epsg)) << 32) |
                              static_cast<std::uint32_t>(to_epsg);
    return cached_transformer(context().transformers, key,
                              [&] { return std::make_unique<Transformer>(from_epsg, to_epsg); });
}

Coord transform_point(int from_epsg, int to_epsg, Coord point) {
    return get_transformer(from_epsg, to_epsg).transform(point);
}

Transformer::BatchResult convert_points(int from_epsg, int to_epsg, std::vector<double>& xs,
                                        std::vector<double>& ys) {
    return get_transformer(from_epsg, to_epsg).transform(xs, ys);
}

const Transformer& get_transformer(const QString& from_definition, int to_epsg) {
    // An "EPSG:" definition shares the integer cache, so "EPSG:32718" and 32718 yield the same
    // transformer.
    if (const std::optional<int> code = epsg_of_definition(from_definition)) return get_transformer(*code, to_epsg);
    const std::pair<QString, int> key{from_definition, to_epsg};
    return cached_transformer(context().defined, key,
                              [&] { return std::make_unique<Transformer>(from_definition, to_epsg); });
}

Transformer::BatchResult convert_points(const QString& from_definition, int to_epsg, std::vector<double>& xs,
                                        std::vector<double>& ys) {
    return get_transformer(from_definition, to_epsg).transform(xs, ys);
}

QString crs_name(const QString& definition) {
    // EPSG texts are returned unchanged without consulting PROJ.
    if (epsg_of_definition(definition)) return definition;
    ProjContext& pc = context();
    const PjPtr crs = parse_wkt(pc, definition);
    return name_of(crs.get());
}

std::optional<int> identify_epsg(const QString& wkt, int min_confidence) {
    // Identifying a system the database does not hold compares it with every candidate
    // (a tenth of a second or more); a shapefile set is read again when opened, and its
    // sets share one .prj.
    static std::map<std::pair<QString, int>, std::optional<int>> known;
    const auto key = std::make_pair(wkt, min_confidence);
    // Results are cached whether or not a code was found. Parse failures throw from parse_wkt
    // before anything is stored.
    if (const auto found = known.find(key); found != known.end()) return found->second;
    ProjContext& pc = context();
    const PjPtr crs = parse_wkt(pc, wkt);
    int* confidence = nullptr;
    PJ_OBJ_LIST* matches = proj_identify(pc.ctx, crs.get(), "EPSG", nullptr, &confidence);
    std::optional<int> code;
    // Only the first match and its confidence are checked; a missing list, an empty list or a
    // confidence below min_confidence gives no code.
    if (matches && proj_list_get_count(matches) > 0 && confidence && confidence[0] >= min_confidence) {
        std::unique_ptr<PJ, decltype(&proj_destroy)> best(proj_list_get(pc.ctx, matches, 0), &proj_destroy);
        const char* id = best ? proj_get_id_code(best.get(), 0) : nullptr;
        bool ok = false;
        const int value = id ? QString::fromLatin1(id).toInt(&ok) : 0;
        // An identifier that is not a plain integer leaves no code.
        if (ok) code = value;
    }
    proj_int_list_destroy(confidence);
    proj_list_destroy(matches);
    // Clearing the log keeps messages from identification out of later error texts.
    pc.last_error.clear();
    // Once 64 entries are held, the whole map is dropped before the new one is added, which bounds
    // its size.
    if (known.size() >= 64) known.clear();
    known.emplace(key, code);
    return code;
}

const geod_geodesic& wgs84_geodesic() {
    // 6378137 m and 1/298.257223563 are the semi-major axis and flattening defining WGS 84. The
    // lambda runs once, on the first call.
    static const geod_geodesic g = [] {
        geod_geodesic value{};
        geod_init(&value, 6378137.0, 1.0 / 298.257223563);
        return value;
    }();
    return g;
}

}  // namespace terravant::utils
