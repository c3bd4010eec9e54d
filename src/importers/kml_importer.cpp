#include "importers/kml_importer.h"

#include "core/exceptions.h"
#include "core/feature_rings.h"
#include "importers/kml_input.h"
#include "importers/text_input.h"
#include "utils/exceptions.h"
#include "utils/number_text.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace terravant::importers {

namespace {

void advertencia(QStringList& warnings, const QString& line) {
    if (detail::warning_echo()) {
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        std::fflush(stdout);
    }
    warnings << line;
}

// A geometry element met inside a placemark, with the text of its coordinates.
struct Geometry {
    QString kind;  // "Point", "LineString" or "Polygon"
    int depth = 0;
    bool direct = false;  // a child of the placemark itself, not of a MultiGeometry
    bool has_coordinates = false;
    QString coordinates;        // the outer ring's for a polygon
    std::vector<QString> inner; // a polygon's inner rings (holes)
};

struct Placemark {
    int depth = 0;
    int sequence = 0;
    bool name_seen = false;
    QString name;
    std::vector<Geometry> geometries;
    int open_geometry = -1;  // index in geometries of the one being read
    QString unsupported;     // the first geometry the program cannot represent
};

struct ParseFailure {
    QString detail;
};

// A limit of the program reached: the file may be sound, just too big.
struct LimitFailure {
    QString detail;
};

core::GeometryKind feature_type_for(const QString& kind) {
    if (kind == QLatin1String("Point")) return core::GeometryKind::Point;
    if (kind == QLatin1String("LineString")) return core::GeometryKind::Polyline;
    return core::GeometryKind::Polygon;
}

std::optional<int> parse_int(const QString& text) {
    const QString t = text.trimmed();
    int start = (!t.isEmpty() && (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-'))) ? 1 : 0;
    if (start >= t.size()) return std::nullopt;
    for (int i = start; i < t.size(); ++i)
        if (t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    const int value = t.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

class KmlReader {
public:
    explicit KmlReader(KmlImportResult& result) : result_(result) {}

    void run(QXmlStreamReader& xml) {
        while (!xml.atEnd()) {
            switch (xml.readNext()) {
            case QXmlStreamReader::DTD:
                throw ParseFailure{where(xml) + QStringLiteral("el archivo declara un DTD; KML no lo usa y no se acepta")};
            case QXmlStreamReader::EntityReference:
                throw ParseFailure{where(xml) + QStringLiteral("referencia a entidad no admitida '%1'")
                                                    .arg(detail::excerpt(xml.name()))};
            case QXmlStreamReader::StartElement:
                tally_.boundary();
                start(xml);
                break;
            case QXmlStreamReader::EndElement:
                tally_.boundary();
                end();
                break;
            case QXmlStreamReader::Characters:
                if (capture_depth_ > 0 && int(path_.size()) == capture_depth_) {
                    if (capture_geometry_ >= 0) count_tuples(xml.text());
                    captured_.append(xml.text());
                }
                break;
            default: break;
            }
        }
        if (xml.hasError()) throw ParseFailure{where(xml) + xml.errorString()};
        flush();
        if (tally_.altitude())
            advertencia(result_.warnings,
                        QStringLiteral("Advertencia: El archivo tiene alturas distintas de cero; se importan la longitud y "
                                       "la latitud de cada vértice y las alturas no se conservan."));
    }

    // Where a problem lies, for messages: the file's own line.
    std::function<qint64(qint64)> input_line = [](qint64 line) { return line; };

private:
    struct Frame {
        QString name;  // local name when in the document's namespace, else empty
    };

    QString where(const QXmlStreamReader& xml) const {
        return QStringLiteral("línea %1, columna %2: ").arg(input_line(xml.lineNumber())).arg(xml.columnNumber());
    }

    // Memory grows with the vertices: past the limit the reading stops at once.
    void count_tuples(QStringView text) {
        tally_.feed(text);
        if (tally_.tuples() > KMLImporter::MAX_VERTICES)
            throw LimitFailure{QStringLiteral("tiene más de %1 vértices, el límite del programa").arg(KMLImporter::MAX_VERTICES)};
    }

    void start(QXmlStreamReader& xml) {
        if (!root_seen_) {
            root_seen_ = true;
            if (xml.name() == QLatin1String("kml")) ns_ = xml.namespaceUri().toString();
        }
        if (int(path_.size()) >= KMLImporter::MAX_ELEMENT_DEPTH)
            throw ParseFailure{where(xml) + QStringLiteral("más de %1 niveles de elementos anidados").arg(KMLImporter::MAX_ELEMENT_DEPTH)};
        const bool match = xml.namespaceUri() == ns_;
        path_.push_back({match ? xml.name().toString() : QString()});
        const int depth = int(path_.size());
        const QString& name = path_.back().name;
        if (!placemarks_.empty() && placemarks_.back().unsupported.isEmpty()) {
            // Tracks (gx:Track, gx:MultiTrack) and 3D models have no place in a table of vertices.
            const QStringView local = xml.name();
            if (local == QLatin1String("Track") || local == QLatin1String("MultiTrack") || local == QLatin1String("Model"))
                placemarks_.back().unsupported = xml.qualifiedName().toString();
        }
        if (!match) return;
        if (placemarks_.empty() && name == QLatin1String("Data")) {
            data_name_ = xml.attributes().value(QLatin1String("name")).toString();
            return;
        }
        if (placemarks_.empty() && name == QLatin1String("value") && !data_name_.isEmpty() && depth >= 2 &&
            path_[depth - 2].name == QLatin1String("Data")) {
            begin_capture(-2, depth);
            return;
        }

        if (name == QLatin1String("Placemark")) {
            // Each placemark holds a slot, geometry or not: their number is bounded too.
            if (sequence_ >= KMLImporter::MAX_VERTICES)
                throw LimitFailure{QStringLiteral("tiene más de %1 placemarks, el límite del programa").arg(KMLImporter::MAX_VERTICES)};
            placemarks_.push_back({depth, ++sequence_, false, QString(), {}, -1, {}});
            slots_.emplace_back();
            return;
        }
        if (placemarks_.empty()) return;
        Placemark& pm = placemarks_.back();
        if (depth == pm.depth + 1 && name == QLatin1String("name") && !pm.name_seen) {
            pm.name_seen = true;
            begin_capture(-1, depth);
            return;
        }
        if (name == QLatin1String("Point") || name == QLatin1String("LineString") || name == QLatin1String("Polygon")) {
            if (pm.open_geometry >= 0) return;
            const bool direct = depth == pm.depth + 1;
            bool in_multi = depth > pm.depth + 1;
            for (int d = pm.depth + 1; in_multi && d < depth; ++d)
                in_multi = path_[d - 1].name == QLatin1String("MultiGeometry");
            if (!direct && !in_multi) return;
            pm.geometries.push_back({name, depth, direct, false, QString()});
            pm.open_geometry = int(pm.geometries.size()) - 1;
            return;
        }
        if (name == QLatin1String("coordinates") && pm.open_geometry >= 0) {
            Geometry& g = pm.geometries[pm.open_geometry];
            const bool simple = g.kind != QLatin1String("Polygon") && depth == g.depth + 1;
            const bool ring = g.kind == QLatin1String("Polygon") && depth == g.depth + 3 &&
                              path_[g.depth].name == QLatin1String("outerBoundaryIs") &&
                              path_[g.depth + 1].name == QLatin1String("LinearRing");
            const bool hole = g.kind == QLatin1String("Polygon") && depth == g.depth + 3 &&
                              path_[g.depth].name == QLatin1String("innerBoundaryIs") &&
                              path_[g.depth + 1].name == QLatin1String("LinearRing");
            if (hole) {
                g.inner.emplace_back();
                begin_capture(pm.open_geometry, depth, int(g.inner.size()) - 1);
            } else if ((simple || ring) && !g.has_coordinates) {
                g.has_coordinates = true;
                begin_capture(pm.open_geometry, depth);
            }
        }
    }

    void end() {
        const int depth = int(path_.size());
        if (capture_depth_ > 0 && depth == capture_depth_) end_capture();
        if (!placemarks_.empty()) {
            Placemark& pm = placemarks_.back();
            if (pm.open_geometry >= 0 && pm.geometries[pm.open_geometry].depth == depth) pm.open_geometry = -1;
            if (pm.depth == depth) {
                finish(pm);
                placemarks_.pop_back();
            }
        }
        path_.pop_back();
    }

    // Text is gathered apart and stored when its element ends: elements met inside it
    // may grow the placemark and geometry lists meanwhile.
    void begin_capture(int geometry, int depth, int inner = -1) {
        capture_placemark_ = int(placemarks_.size()) - 1;
        capture_geometry_ = geometry;
        capture_inner_ = inner;
        capture_depth_ = depth;
        captured_.clear();
    }

    void end_capture() {
        if (capture_geometry_ == -2) {
            result_.document_data.insert(data_name_, captured_);
        } else {
            Placemark& pm = placemarks_[capture_placemark_];
            if (capture_geometry_ < 0) pm.name = captured_;
            else if (capture_inner_ >= 0) pm.geometries[capture_geometry_].inner[capture_inner_] = captured_;
            else pm.geometries[capture_geometry_].coordinates = captured_;
        }
        capture_depth_ = 0;
        captured_.clear();
    }

    // The rings of one geometry, each checked; an empty list when it is left out.
    std::vector<core::CoordList> rings_of(const Geometry& g, core::GeometryKind type, const QString& label) {
        QStringList& w = result_.warnings;
        std::vector<core::CoordList> rings;
        if (!g.has_coordinates || g.coordinates.isEmpty()) {
            advertencia(w, QStringLiteral("Advertencia: Geometría en Placemark ID %1 no tiene etiqueta <coordinates> o está vacía. Omitiendo.").arg(label));
            return rings;
        }
        std::vector<const QString*> texts{&g.coordinates};
        for (const QString& hole : g.inner) texts.push_back(&hole);
        for (std::size_t r = 0; r < texts.size(); ++r) {
            core::CoordList lonlat = KMLImporter::_parse_coordinates(*texts[r], core::geometry_kind_name(type), &w);
            if (lonlat.empty()) {
                if (r == 0) {
                    advertencia(w, QStringLiteral("Advertencia: No se pudieron parsear coordenadas para Placemark ID %1. Omitiendo.").arg(label));
                    return {};
                }
                continue;
            }
            // Kept as written; only a position no WGS 84 reader could place is refused.
            const auto outside = std::find_if(lonlat.begin(), lonlat.end(), [](const core::Coord& c) {
                return !(std::fabs(c.x) <= 180.0) || !(std::fabs(c.y) <= 90.0);
            });
            if (outside != lonlat.end()) {
                advertencia(w, QStringLiteral("Advertencia: Coordenada (%1,%2) fuera de rango para Placemark ID %3: la "
                                              "longitud va de -180 a 180 y la latitud de -90 a 90. Omitiendo feature completo.")
                                   .arg(utils::format_shortest(outside->x), utils::format_shortest(outside->y))
                                   .arg(label));
                return {};
            }
            const size_t n = lonlat.size();
            if (type == core::GeometryKind::Point && n != 1) {
                advertencia(w, QStringLiteral("Advertencia: Feature Punto ID %1 no resultó en 1 coordenada. Omitiendo.").arg(label));
                return {};
            }
            if (type == core::GeometryKind::Polyline && n < 2) {
                advertencia(w, QStringLiteral("Advertencia: Feature Polilínea ID %1 resultó en <2 coordenadas. Omitiendo.").arg(label));
                return {};
            }
            if (type == core::GeometryKind::Polygon && n < 3) {
                if (r > 0) {
                    advertencia(w, QStringLiteral("Advertencia: Anillo interior %1 del Placemark ID %2 tiene menos de 3 vértices. Omitiendo el anillo.")
                                       .arg(r).arg(label));
                    continue;
                }
                advertencia(w, QStringLiteral("Advertencia: Feature Polígono ID %1 resultó en <3 coordenadas base. Omitiendo.").arg(label));
                return {};
            }
            rings.push_back(std::move(lonlat));
        }
        return rings;
    }

    void finish(const Placemark& pm) {
        QStringList& w = result_.warnings;
        int id = pm.sequence;
        QString name;
        if (pm.name_seen && !pm.name.trimmed().isEmpty()) {
            if (const std::optional<int> value = parse_int(pm.name)) id = *value;
            else name = pm.name.trimmed();  // a name is kept as the rows' label
        }
        const QString label = name.isEmpty() ? QString::number(id) : QStringLiteral("%1 (%2)").arg(name).arg(pm.sequence);
        if (!pm.unsupported.isEmpty()) {
            advertencia(w, QStringLiteral("Advertencia: Placemark %1 contiene una geometría que el programa no puede representar (%2). Omitiendo.")
                               .arg(label, pm.unsupported));
            return;
        }
        std::vector<const Geometry*> chosen;
        for (const char* kind : {"Point", "LineString", "Polygon"}) {
            for (const Geometry& g : pm.geometries)
                if (g.direct && g.kind == QLatin1String(kind)) {
                    chosen.push_back(&g);
                    break;
                }
            if (!chosen.empty()) break;
        }
        if (chosen.empty())
            for (const Geometry& g : pm.geometries)
                if (!g.direct) chosen.push_back(&g);
        if (chosen.empty()) {
            advertencia(w, QStringLiteral("Advertencia: Placemark ID %1 no contiene geometría KML soportada. Omitiendo.").arg(label));
            return;
        }
        std::vector<core::Feature>& out = slots_[pm.sequence - 1];
        // The lines of a MultiGeometry become one feature of several parts, its polygons
        // one feature of several rings, each in the place of its first part; each point
        // stays a feature of its own.
        std::ptrdiff_t line = -1, area = -1;
        std::vector<core::CoordList> line_parts, area_rings;
        for (const Geometry* g : chosen) {
            const core::GeometryKind type = feature_type_for(g->kind);
            std::vector<core::CoordList> rings = rings_of(*g, type, label);
            if (rings.empty()) continue;
            const bool point = type == core::GeometryKind::Point;
            std::ptrdiff_t& slot = type == core::GeometryKind::Polyline ? line : area;
            if (point || slot < 0) {
                core::Feature feature;
                feature.id = id;
                feature.type = type;
                feature.name = name;
                if (point) feature.coords = std::make_shared<const core::CoordList>(std::move(rings.front()));
                out.push_back(std::move(feature));
                if (point) continue;
                slot = std::ptrdiff_t(out.size()) - 1;
            }
            std::vector<core::CoordList>& into = type == core::GeometryKind::Polyline ? line_parts : area_rings;
            for (core::CoordList& r : rings) into.push_back(std::move(r));
        }
        if (line >= 0) core::set_rings(out[std::size_t(line)], line_parts);
        if (area >= 0) core::set_rings(out[std::size_t(area)], area_rings);
    }

    // Features in the order their placemarks start (a placemark inside another ends first).
    void flush() {
        for (std::vector<core::Feature>& slot : slots_)
            for (core::Feature& f : slot) result_.features.push_back(std::move(f));
    }

    KmlImportResult& result_;
    detail::TupleTally tally_;
    bool root_seen_ = false;
    QString ns_;
    std::vector<Frame> path_;
    std::vector<Placemark> placemarks_;
    std::vector<std::vector<core::Feature>> slots_;
    int sequence_ = 0;
    int capture_placemark_ = -1;
    int capture_geometry_ = -1;  // -1: the placemark's name; -2: a document Data value
    int capture_inner_ = -1;     // the inner ring being read, -1 for none
    QString data_name_;
    int capture_depth_ = 0;      // 0: not capturing
    QString captured_;
};

// Reads the document from `input`; the filter's own stop (a limit, the encoding, a read
// failure) is reported before the XML error it causes.
KmlImportResult parse(detail::KmlInput& input, const QString& source) {
    KmlImportResult result;
    KmlReader reader(result);
    reader.input_line = [&input](qint64 line) { return input.input_line(line); };
    QXmlStreamReader xml(&input);
    try {
        reader.run(xml);
        if (!input.failure().isEmpty()) throw LimitFailure{input.failure()};
    } catch (const ParseFailure& failure) {
        if (!input.failure().isEmpty()) throw core::RuntimeError(
            QStringLiteral("No se pudo leer el archivo KML %1: %2. No se importó ninguna geometría.").arg(source, input.failure()));
        throw core::RuntimeError(
            QStringLiteral("Error al parsear el archivo KML: %1. Archivo malformado o no es KML. Detalle: %2")
                .arg(source, failure.detail));
    } catch (const LimitFailure& failure) {
        throw core::RuntimeError(
            QStringLiteral("No se pudo leer el archivo KML %1: %2. No se importó ninguna geometría.").arg(source, failure.detail));
    }
    return result;
}

core::RuntimeError unexpected(const QString& filepath, const QString& reason) {
    return core::RuntimeError(
        QStringLiteral("Error inesperado al importar el archivo KML '%1': %2").arg(filepath, reason));
}

}  // namespace

KmlImportResult KMLImporter::import_file(const QString& filepath) {
    const detail::PathProblem problem = detail::check_input_path(filepath);
    if (problem == detail::PathProblem::Missing)
        throw core::FileNotFoundError(QStringLiteral("Archivo no encontrado: %1").arg(filepath));
    if (problem != detail::PathProblem::None) throw unexpected(filepath, detail::path_problem_text(problem));
    std::unique_ptr<QIODevice> raw;
    if (QFileInfo(filepath).suffix().compare(QLatin1String("kmz"), Qt::CaseInsensitive) == 0) {
        raw = detail::open_kmz_document(filepath, MAX_KMZ_ENTRY_BYTES);
    } else {
        auto file = std::make_unique<QFile>(filepath);
        if (!file->open(QIODevice::ReadOnly)) throw unexpected(filepath, file->errorString());
        raw = std::move(file);
    }
    detail::KmlInput input(std::move(raw));
    return parse(input, filepath);
}

KmlImportResult KMLImporter::import_bytes(const QByteArray& data, const QString& source_name) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    detail::KmlInput input(std::move(buffer));
    return parse(input, source_name);
}

core::CoordList KMLImporter::_parse_coordinates(const QString& coord_string, const QString& geom_type_str_for_ring_check,
                                                QStringList* warnings) {
    core::CoordList pairs;
    QStringList local;
    QStringList& w = warnings ? *warnings : local;
    const QStringView text(coord_string);
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && text[i].isSpace()) ++i;
        if (i >= n) break;
        const qsizetype start = i;
        while (i < n && !text[i].isSpace()) ++i;
        const QStringView tuple = text.mid(start, i - start);
        const qsizetype c1 = tuple.indexOf(QLatin1Char(','));
        std::optional<double> lon, lat;
        if (c1 >= 0) {
            qsizetype c2 = tuple.indexOf(QLatin1Char(','), c1 + 1);
            if (c2 < 0) c2 = tuple.size();
            lon = utils::parse_number(tuple.left(c1));
            lat = utils::parse_number(tuple.mid(c1 + 1, c2 - c1 - 1));
        }
        if (!lon || !lat) {
            advertencia(w, QStringLiteral("Advertencia: Coordenada KML malformada o no numérica '%1' omitida.")
                               .arg(detail::excerpt(tuple)));
            continue;
        }
        pairs.push_back({*lon, *lat});
    }
    if (geom_type_str_for_ring_check == core::GeometryType::POLIGONO && pairs.size() >= 2 &&
        pairs.back() == pairs.front())
        pairs.pop_back();
    return pairs;
}

}  // namespace terravant::importers
