/*
 * Reads a KML document, either straight from a file or from the chosen .kml entry of a KMZ zip,
 * and turns each Placemark into features whose coordinates stay as longitude/latitude degrees,
 * collecting a warning for everything it skips. KmlReader walks the XML as a stream and keeps a
 * stack of element frames, a stack of open placemarks and one output slot per placemark, numbered
 * in the order the placemarks start. A placemark's first name and a geometry's coordinates are
 * gathered as text while their element is open and stored when it ends. When a placemark ends,
 * finish picks its geometries, parses and checks their coordinates, and fills the placemark's
 * slot. flush then emits the slots in start order, and parse turns any structural failure into a
 * core::RuntimeError.
 */
#include "importers/kml_importer.h"

#include "core/exceptions.h"
#include "importers/text_input.h"
#include "utils/exceptions.h"
#include "utils/number_text.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace terravant::importers {

namespace {

// Each warning is printed to stdout with a newline and flushed at once, and also appended to the
// list returned to the caller.
void advertencia(QStringList& warnings, const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
    warnings << line;
}

// A geometry element met inside a placemark, with the text of its coordinates.
struct Geometry {
    QString kind;  // "Point", "LineString" or "Polygon"
    // Path depth of the geometry element, where the root element is depth 1.
    int depth = 0;
    bool direct = false;  // a child of the placemark itself, not of a MultiGeometry
    // Set when the first accepted coordinates element starts, so any later coordinates element of
    // the same geometry is ignored.
    bool has_coordinates = false;
    QString coordinates;
};

struct Placemark {
    // Path depth of the Placemark element itself; its direct children are at depth + 1.
    int depth = 0;
    // 1-based order in which placemarks start across the whole document; used as the fallback ID
    // and, minus one, as the index of the placemark's slot.
    int sequence = 0;
    bool name_seen = false;
    QString name;
    std::vector<Geometry> geometries;
    int open_geometry = -1;  // index in geometries of the one being read
};

// Thrown only inside the reader and caught in parse, which wraps the detail in a
// core::RuntimeError.
struct ParseFailure {
    QString detail;
};

core::GeometryKind feature_type_for(const QString& kind) {
    if (kind == QLatin1String("Point")) return core::GeometryKind::Point;
    if (kind == QLatin1String("LineString")) return core::GeometryKind::Polyline;
    // Only "Point", "LineString" and "Polygon" are ever recorded as geometry kinds, so everything
    // else here is Polygon.
    return core::GeometryKind::Polygon;
}

// Accepts an optional sign followed only by ASCII digits once the text is trimmed: " 12 " gives 12
// and "-3" gives -3, while "+", "2.5" and "12a" give no value. A digit string too large for int
// makes toInt fail and also gives no value.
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
                throw ParseFailure{where(xml) + QStringLiteral("referencia a entidad no admitida '%1'").arg(xml.name())};
            case QXmlStreamReader::StartElement: start(xml); break;
            case QXmlStreamReader::EndElement: end(); break;
            case QXmlStreamReader::Characters:
                // Only text whose direct parent is the captured element is kept; text inside a
                // child of that element is not kept.
                if (capture_depth_ > 0 && int(path_.size()) == capture_depth_) captured_.append(xml.text());
                break;
            default: break;
            }
        }
        // flush runs only after the whole document parsed, so a failure at any point returns no
        // features at all.
        if (xml.hasError()) throw ParseFailure{where(xml) + xml.errorString()};
        flush();
    }

private:
    struct Frame {
        // Foreign elements still get a frame, which keeps depths right for end(), but their empty
        // name never matches anything.
        QString name;  // local name when in the document's namespace, else empty
    };

    static QString where(const QXmlStreamReader& xml) {
        return QStringLiteral("línea %1, columna %2: ").arg(xml.lineNumber()).arg(xml.columnNumber());
    }

    void start(QXmlStreamReader& xml) {
        if (!root_seen_) {
            root_seen_ = true;
            // The namespace is taken from the root only when it is named kml. Otherwise ns_ stays
            // empty, and only elements without a namespace are read.
            if (xml.name() == QLatin1String("kml")) ns_ = xml.namespaceUri().toString();
        }
        // The check runs before the push, so the path never holds more than MAX_ELEMENT_DEPTH
        // elements.
        if (int(path_.size()) >= KMLImporter::MAX_ELEMENT_DEPTH)
            throw ParseFailure{where(xml) + QStringLiteral("más de %1 niveles de elementos anidados").arg(KMLImporter::MAX_ELEMENT_DEPTH)};
        const bool match = xml.namespaceUri() == ns_;
        path_.push_back({match ? xml.name().toString() : QString()});
        const int depth = int(path_.size());
        const QString& name = path_.back().name;
        if (!match) return;

        if (name == QLatin1String("Placemark")) {
            // Placemarks can nest. The new one goes on top of the stack, and a slot is added in
            // step, so slots_ always has one entry per sequence number.
            placemarks_.push_back({depth, ++sequence_, false, QString(), {}, -1});
            slots_.emplace_back();
            return;
        }
        // Elements outside every placemark are ignored, and everything below is attributed to the
        // innermost open placemark.
        if (placemarks_.empty()) return;
        Placemark& pm = placemarks_.back();
        if (depth == pm.depth + 1 && name == QLatin1String("name") && !pm.name_seen) {
            pm.name_seen = true;
            begin_capture(-1, depth);
            return;
        }
        if (name == QLatin1String("Point") || name == QLatin1String("LineString") || name == QLatin1String("Polygon")) {
            // While one geometry is open, geometries nested inside it are not recorded.
            if (pm.open_geometry >= 0) return;
            const bool direct = depth == pm.depth + 1;
            // Every element between the placemark and the geometry must be a MultiGeometry;
            // path_[d - 1] is the element at depth d. With a Placemark at depth 3, a MultiGeometry
            // at 4 and a Point at 5, the check looks only at depth 4 and accepts the Point.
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
            if (g.has_coordinates) return;
            // Point and LineString take coordinates that are their direct child. Polygon takes
            // only outerBoundaryIs/LinearRing/coordinates, where path_[g.depth] is the element one
            // level below the Polygon, so inner rings are never read.
            const bool simple = g.kind != QLatin1String("Polygon") && depth == g.depth + 1;
            const bool ring = g.kind == QLatin1String("Polygon") && depth == g.depth + 3 &&
                              path_[g.depth].name == QLatin1String("outerBoundaryIs") &&
                              path_[g.depth + 1].name == QLatin1String("LinearRing");
            if (simple || ring) {
                g.has_coordinates = true;
                begin_capture(pm.open_geometry, depth);
            }
        }
    }

    void end() {
        const int depth = int(path_.size());
        // The capture is closed before the frame is popped, while the depth still matches the
        // captured element.
        if (capture_depth_ > 0 && depth == capture_depth_) end_capture();
        if (!placemarks_.empty()) {
            Placemark& pm = placemarks_.back();
            // The open geometry is cleared when the element at its own depth closes, so a
            // following sibling geometry can be recorded.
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
    void begin_capture(int geometry, int depth) {
        // Records the innermost placemark's index in the stack. That placemark is still on the
        // stack when end_capture runs, because the captured element lies inside it.
        capture_placemark_ = int(placemarks_.size()) - 1;
        capture_geometry_ = geometry;
        capture_depth_ = depth;
        captured_.clear();
    }

    void end_capture() {
        Placemark& pm = placemarks_[capture_placemark_];
        if (capture_geometry_ < 0) pm.name = captured_;
        else pm.geometries[capture_geometry_].coordinates = captured_;
        capture_depth_ = 0;
        captured_.clear();
    }

    void finish(const Placemark& pm) {
        QStringList& w = result_.warnings;
        // An integer name becomes the ID. A blank or missing name silently keeps the sequence
        // number, and any other name keeps it with a warning.
        int id = pm.sequence;
        if (pm.name_seen && !pm.name.trimmed().isEmpty()) {
            if (const std::optional<int> value = parse_int(pm.name)) {
                id = *value;
            } else {
                advertencia(w, QStringLiteral("Advertencia: Nombre de Placemark '%1' no es un entero. Usando ID secuencial %2.")
                                   .arg(pm.name).arg(pm.sequence));
            }
        }
        std::vector<const Geometry*> chosen;
        // The first direct Point wins, else the first direct LineString, else the first direct
        // Polygon. Geometries inside MultiGeometry are used only when none is direct, and then all
        // of them are. A placemark with a direct LineString and a MultiGeometry of two Points
        // yields just the LineString.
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
            advertencia(w, QStringLiteral("Advertencia: Placemark ID %1 no contiene geometría KML soportada. Omitiendo.").arg(id));
            return;
        }
        // Writing into the slot keeps start order, even though an inner placemark finishes before
        // the one that contains it.
        std::vector<core::Feature>& out = slots_[pm.sequence - 1];
        for (const Geometry* g : chosen) {
            // A geometry with no or empty coordinates is skipped alone; the placemark's other
            // chosen geometries are still tried.
            if (!g->has_coordinates || g->coordinates.isEmpty()) {
                advertencia(w, QStringLiteral("Advertencia: Geometría en Placemark ID %1 no tiene etiqueta <coordinates> o está vacía. Omitiendo.").arg(id));
                continue;
            }
            const core::GeometryKind type = feature_type_for(g->kind);
            // The kind's name lets _parse_coordinates compare it with core::GeometryType::POLIGONO
            // and drop a repeated closing vertex.
            core::CoordList lonlat = KMLImporter::_parse_coordinates(g->coordinates, core::geometry_kind_name(type), &w);
            if (lonlat.empty()) {
                advertencia(w, QStringLiteral("Advertencia: No se pudieron parsear coordenadas para Placemark ID %1. Omitiendo.").arg(id));
                continue;
            }
            // Kept as written; only a position no WGS 84 reader could place is refused.
            const auto outside = std::find_if(lonlat.begin(), lonlat.end(), [](const core::Coord& c) {
                // The comparisons are negated so that NaN is refused too. A single vertex such as
                // (181, 10) drops the whole geometry.
                return !(std::fabs(c.x) <= 180.0) || !(std::fabs(c.y) <= 90.0);
            });
            if (outside != lonlat.end()) {
                advertencia(w, QStringLiteral("Advertencia: Coordenada (%1,%2) fuera de rango para Placemark ID %3: la "
                                              "longitud va de -180 a 180 y la latitud de -90 a 90. Omitiendo feature completo.")
                                   .arg(utils::format_shortest(outside->x), utils::format_shortest(outside->y))
                                   .arg(id));
                continue;
            }
            const size_t n = lonlat.size();
            // Counts are taken after the closing vertex is dropped. A ring "a b c a" gives 3 and
            // is kept, while "a b a" gives 2 and is skipped.
            if (type == core::GeometryKind::Point && n != 1) {
                advertencia(w, QStringLiteral("Advertencia: Feature Punto ID %1 no resultó en 1 coordenada. Omitiendo.").arg(id));
                continue;
            }
            if (type == core::GeometryKind::Polyline && n < 2) {
                advertencia(w, QStringLiteral("Advertencia: Feature Polilínea ID %1 resultó en <2 coordenadas. Omitiendo.").arg(id));
                continue;
            }
            if (type == core::GeometryKind::Polygon && n < 3) {
                advertencia(w, QStringLiteral("Advertencia: Feature Polígono ID %1 resultó en <3 coordenadas base. Omitiendo.").arg(id));
                continue;
            }
            core::Feature feature;
            feature.id = id;
            feature.type = type;
            // Longitude goes to x and latitude to y, in a shared list that cannot be changed
            // afterwards.
            feature.coords = std::make_shared<const core::CoordList>(std::move(lonlat));
            out.push_back(std::move(feature));
        }
    }

    // Features in the order their placemarks start (a placemark inside another ends first).
    void flush() {
        for (std::vector<core::Feature>& slot : slots_)
            for (core::Feature& f : slot) result_.features.push_back(std::move(f));
    }

    // The reader only fills this object; the caller's result must outlive the reader.
    KmlImportResult& result_;
    bool root_seen_ = false;
    QString ns_;
    std::vector<Frame> path_;
    std::vector<Placemark> placemarks_;
    std::vector<std::vector<core::Feature>> slots_;
    int sequence_ = 0;
    // Index in placemarks_ of the placemark that receives the captured text.
    int capture_placemark_ = -1;
    int capture_geometry_ = -1;  // -1: the placemark's name
    int capture_depth_ = 0;      // 0: not capturing
    QString captured_;
};

// Other exception types are not caught and pass through unchanged.
KmlImportResult parse(QXmlStreamReader& xml, const QString& source) {
    KmlImportResult result;
    KmlReader reader(result);
    try {
        reader.run(xml);
    } catch (const ParseFailure& failure) {
        throw core::RuntimeError(
            QStringLiteral("Error al parsear el archivo KML: %1. Archivo malformado o no es KML. Detalle: %2")
                .arg(source, failure.detail));
    }
    return result;
}

// Only builds the error; each caller throws it.
core::RuntimeError unexpected(const QString& filepath, const QString& reason) {
    return core::RuntimeError(
        QStringLiteral("Error inesperado al importar el archivo KML '%1': %2").arg(filepath, reason));
}

struct ZipCloser {
    // zip_discard closes the archive without writing anything back, which suits an archive opened
    // read-only.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

KmlImportResult KMLImporter::import_file(const QString& filepath) {
    const detail::PathProblem problem = detail::check_input_path(filepath);
    // A missing path gets its own FileNotFoundError; every other path problem becomes the generic
    // unexpected-error message.
    if (problem == detail::PathProblem::Missing)
        throw core::FileNotFoundError(QStringLiteral("Archivo no encontrado: %1").arg(filepath));
    if (problem != detail::PathProblem::None) throw unexpected(filepath, detail::path_problem_text(problem));
    // A .kmz suffix, in any case, is unpacked fully into memory first; any other file is parsed as
    // a stream from disk.
    if (QFileInfo(filepath).suffix().compare(QLatin1String("kmz"), Qt::CaseInsensitive) == 0) {
        const QByteArray data = read_kmz(filepath);
        QXmlStreamReader xml(data);
        return parse(xml, filepath);
    }
    QFile file(filepath);
    if (!file.open(QIODevice::ReadOnly)) throw unexpected(filepath, file.errorString());
    QXmlStreamReader xml(&file);
    return parse(xml, filepath);
}

// No path checks are done here; source_name appears only in error messages.
KmlImportResult KMLImporter::import_bytes(const QByteArray& data, const QString& source_name) {
    QXmlStreamReader xml(data);
    return parse(xml, source_name);
}

QByteArray KMLImporter::read_kmz(const QString& filepath) {
    auto fail = [&](const QString& reason) {
        return core::RuntimeError(QStringLiteral("No se pudo leer el archivo KMZ %1: %2").arg(filepath, reason));
    };
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(QFile::encodeName(filepath).constData(), ZIP_RDONLY, &code));
    if (!archive) {
        // These two codes get a fixed message; any other code uses the text libzip gives for it.
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
            throw fail(QStringLiteral("no es un archivo ZIP válido"));
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw fail(text);
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    zip_int64_t chosen = -1;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!raw) continue;
        const QString name = QString::fromUtf8(raw);
        // An entry named exactly doc.kml, in any case, wins at once. Otherwise the first entry
        // ending in .kml is kept. With "a.kml" and "b.kml" the result is "a.kml"; with "x/y.kml"
        // followed by "DOC.KML" it is "DOC.KML".
        if (name.compare(QLatin1String("doc.kml"), Qt::CaseInsensitive) == 0) {
            chosen = i;
            break;
        }
        if (chosen < 0 && name.endsWith(QLatin1String(".kml"), Qt::CaseInsensitive)) chosen = i;
    }
    if (chosen < 0) throw fail(QStringLiteral("el archivo no contiene ningún documento .kml"));
    const zip_uint64_t index = static_cast<zip_uint64_t>(chosen);
    zip_stat_t st;
    zip_stat_init(&st);
    // The declared size can only reject the entry early, and only when stat succeeds and reports a
    // size; the read loop below enforces the limit in every case.
    if (zip_stat_index(archive.get(), index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
        st.size > static_cast<zip_uint64_t>(MAX_KMZ_ENTRY_BYTES))
        throw fail(QStringLiteral("el documento KML ocupa %1 bytes sin comprimir, más que el límite de %2")
                       .arg(st.size).arg(MAX_KMZ_ENTRY_BYTES));
    std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(archive.get(), index, 0));
    if (!entry) throw fail(QString::fromUtf8(zip_strerror(archive.get())));
    // The declared size may lie: the limit holds for what actually comes out.
    QByteArray data;
    constexpr qint64 chunk = 1 << 16;
    // The buffer grows by 64 KiB, is read into, and is then cut back to the bytes actually read.
    // Once the total passes the limit, the next pass throws before reading again, even if the
    // entry has ended.
    for (;;) {
        const qint64 old = data.size();
        if (old > MAX_KMZ_ENTRY_BYTES)
            throw fail(QStringLiteral("el documento KML supera el límite de %1 bytes sin comprimir").arg(MAX_KMZ_ENTRY_BYTES));
        data.resize(old + chunk);
        const zip_int64_t n = zip_fread(entry.get(), data.data() + old, chunk);
        if (n < 0) throw fail(QString::fromUtf8(zip_file_strerror(entry.get())));
        data.resize(old + n);
        if (n == 0) break;
    }
    return data;
}

// The text is split on whitespace into tuples. Each tuple is read as lon,lat and anything after a
// second comma, such as altitude, is ignored. In "10,20,5 7 30,40" the tuple "7" has no comma, so
// it is warned about and skipped, giving (10,20) and (30,40).
core::CoordList KMLImporter::_parse_coordinates(const QString& coord_string, const QString& geom_type_str_for_ring_check,
                                                QStringList* warnings) {
    core::CoordList pairs;
    QStringList local;
    // Without a caller's list, warnings still print and go to a local list that is then dropped.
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
            advertencia(w, QStringLiteral("Advertencia: Coordenada KML malformada o no numérica '%1' omitida.").arg(tuple));
            continue;
        }
        pairs.push_back({*lon, *lat});
    }
    // For polygons, a last vertex equal to the first is dropped once, so a closed ring of 4 tuples
    // comes back with 3.
    if (geom_type_str_for_ring_check == core::GeometryType::POLIGONO && pairs.size() >= 2 &&
        pairs.back() == pairs.front())
        pairs.pop_back();
    return pairs;
}

}  // namespace terravant::importers
