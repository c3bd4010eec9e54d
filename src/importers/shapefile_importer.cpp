/*
 * Reads a shapefile into features: import_file checks the path, insists on the ".shx" index, opens
 * the optional ".dbf" and then the ".shp" through shapelib, takes the reference system from the
 * ".prj", and maps the file's shape type to one geometry kind. Each shape is read by index,
 * checked and cut to its first part by extract_coordinates, and paired with the ".dbf" record of
 * the same index. shapelib's error text arrives only through the Error hook into
 * last_shapelib_error, which is cleared before each call whose failure it explains. A bad shape is
 * skipped with a warning; problems with the files as a whole throw FileImportError.
 */
#include "importers/shapefile_importer.h"

#include "core/exceptions.h"
#include "importers/text_input.h"
#include "utils/logger.h"
#include "utils/proj.h"

#include <QFile>
#include <QFileInfo>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace terravant::importers {

namespace {

const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("importers.shapefile_importer");
    return instance;
}

// shapelib reports through a hook without a user pointer; the readers run on one thread.
thread_local QString last_shapelib_error;

// Default hooks with only Error replaced; the lambda captures nothing, so it converts to the plain
// function pointer the hook takes, and each message replaces the previous one.
SAHooks hooks() {
    SAHooks h;
    SASetupDefaultHooks(&h);
    h.Error = [](const char* message) { last_shapelib_error = QString::fromUtf8(message).trimmed(); };
    return h;
}

struct ShpCloser {
    void operator()(SHPInfo* h) const { SHPClose(h); }
};
struct DbfCloser {
    void operator()(DBFInfo* h) const { DBFClose(h); }
};
struct ShapeDestroyer {
    void operator()(SHPObject* s) const { SHPDestroyObject(s); }
};
using ShpHandle = std::unique_ptr<SHPInfo, ShpCloser>;
using DbfHandle = std::unique_ptr<DBFInfo, DbfCloser>;
using Shape = std::unique_ptr<SHPObject, ShapeDestroyer>;

// The companion beside the ".shp" (".dbf", ".shx", ".prj"), lower case first; the
// lower-case name when neither exists.
QString companion(const QString& shp_path, const char* ext) {
    // The base keeps every dot but the last: "/d/roads.v2.shp" tries "/d/roads.v2.dbf", then
    // "/d/roads.v2.DBF". A missing companion still gets a path, so warnings and errors can name
    // it.
    const QFileInfo info(shp_path);
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString lower = base + QLatin1Char('.') + QLatin1String(ext);
    if (QFileInfo::exists(lower)) return lower;
    const QString upper = base + QLatin1Char('.') + QString::fromLatin1(ext).toUpper();
    if (QFileInfo::exists(upper)) return upper;
    return lower;
}

// Null gives an empty string; bytes decode_utf8 gives no value for are read as Latin-1, which maps
// every byte.
QString text_of(const char* raw) {
    if (!raw) return QString();
    if (std::optional<QString> utf8 = detail::decode_utf8(raw, qsizetype(std::strlen(raw)))) return *utf8;
    return QString::fromLatin1(raw);
}

// Thrown only inside extract_coordinates and caught per shape in import_file, so one bad shape
// drops just that feature.
struct ShapeProblem {
    QString reason;
};

// The (x, y) pairs of one shape: every point for "punto", the first part for lines and
// polygons. Throws ShapeProblem when its counts, part starts or values cannot be trusted.
core::CoordList extract_coordinates(const SHPObject& shape, core::GeometryKind geom_type, int idx, QStringList& warnings) {
    // A negative count, or vertices without arrays, is refused before any index is used.
    if (shape.nVertices < 0 || (shape.nVertices > 0 && (!shape.padfX || !shape.padfY)))
        throw ShapeProblem{QStringLiteral("número de vértices no válido (%1)").arg(shape.nVertices)};
    int begin = 0;
    int end = shape.nVertices;
    // Point kinds, multipoints among them, take every vertex and skip the part checks.
    if (geom_type != core::GeometryKind::Point && shape.nVertices > 0) {
        if (shape.nParts < 1 || !shape.panPartStart)
            throw ShapeProblem{QStringLiteral("número de partes no válido (%1)").arg(shape.nParts)};
        for (int p = 0; p < shape.nParts; ++p) {
            const int s = shape.panPartStart[p];
            // The first part must start at 0 and later ones must be in range and not go backwards:
            // 10 vertices with starts {0, 4, 7} pass; {0, 12} or a first start of 2 throw.
            if (s < 0 || s >= shape.nVertices || (p > 0 && s < shape.panPartStart[p - 1]) || (p == 0 && s != 0))
                throw ShapeProblem{QStringLiteral("inicio de parte %1 fuera de rango (%2; %3 vértices)")
                                       .arg(p).arg(s).arg(shape.nVertices)};
        }
        if (shape.nParts > 1) {
            const QString message = QStringLiteral("Multi-part geometry detected, using first part only");
            logger().warning(message);
            warnings << message;
            // The first part ends where the second starts: with starts {0, 4, 7} vertices 0 to 3
            // are kept. Starts {0, 0} give an empty list, which import_file skips.
            end = shape.panPartStart[1];
        }
    }
    core::CoordList coords;
    coords.reserve(static_cast<size_t>(end - begin));
    for (int i = begin; i < end; ++i) {
        const double x = shape.padfX[i];
        const double y = shape.padfY[i];
        // One NaN or infinite vertex rejects the whole shape, not just that vertex.
        if (!std::isfinite(x) || !std::isfinite(y))
            throw ShapeProblem{QStringLiteral("el vértice %1 no es un número finito").arg(i)};
        coords.push_back({x, y});
    }
    (void)idx;
    return coords;
}

// One entry per field, in field order; a null field keeps an empty QVariant so every record has
// the same names.
core::Attributes read_attributes(DBFInfo* dbf, int record) {
    core::Attributes attributes;
    const int fields = DBFGetFieldCount(dbf);
    for (int f = 0; f < fields; ++f) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0, decimals = 0;
        const DBFFieldType type = DBFGetFieldInfo(dbf, f, name, &width, &decimals);
        QVariant value;
        if (!DBFIsAttributeNULL(dbf, record, f)) {
            switch (type) {
            case FTInteger:
            case FTDouble: {
                const double d = DBFReadDoubleAttribute(dbf, record, f);
                // Whole numbers in fields without decimals become qlonglong; the 9e15 bound stays
                // under 2^53, where a double still holds every integer exactly. "42" gives the
                // integer 42, while "3.00" in a two-decimal field stays the double 3.0.
                if (decimals == 0 && std::abs(d) < 9.0e15 && d == std::floor(d)) value = qlonglong(d);
                else value = d;
                break;
            }
            // Strings, dates, logicals and any other type are kept as trimmed text.
            default: value = text_of(DBFReadStringAttribute(dbf, record, f)).trimmed(); break;
            }
        }
        attributes.push_back({text_of(name), value});
    }
    return attributes;
}

core::FileImportError cannot_read(const QString& details) {
    return core::FileImportError(QStringLiteral("No se pudo leer el archivo shapefile"), details);
}

// Opens the ".dbf" and checks its layout; records past the end of a truncated file are
// not read. No handle (and a warning) when the file is missing.
DbfHandle open_dbf(const QString& dbf_path, SAHooks& h, int& readable_records, QStringList& warnings) {
    auto warn = [&](const QString& m) {
        logger().warning(m);
        warnings << m;
    };
    // Without a ".dbf" the features get no attributes, and the import goes on.
    if (!QFileInfo::exists(dbf_path)) {
        warn(QStringLiteral("Missing .dbf file: %1").arg(dbf_path));
        return nullptr;
    }
    if (detail::check_input_path(dbf_path) != detail::PathProblem::None)
        throw cannot_read(QStringLiteral("Error al abrir %1: %2")
                              .arg(dbf_path, detail::path_problem_text(detail::check_input_path(dbf_path))));
    // Cleared so a failed open reports this call's message, or the fixed one when shapelib gave
    // none.
    last_shapelib_error.clear();
    DbfHandle dbf(DBFOpenLL(QFile::encodeName(dbf_path).constData(), "rb", &h));
    if (!dbf)
        throw cannot_read(QStringLiteral("Error al abrir %1: %2")
                              .arg(dbf_path, last_shapelib_error.isEmpty() ? QStringLiteral("no es un archivo .dbf válido")
                                                                           : last_shapelib_error));
    // One byte per record is the deletion marker, so fields of 10 and 8 bytes need a record length
    // of 19; any mismatch throws.
    qint64 width_sum = 1;  // the deletion marker
    for (int f = 0; f < dbf->nFields; ++f) width_sum += dbf->panFieldSize[f];
    if (width_sum != dbf->nRecordLength)
        throw cannot_read(QStringLiteral("%1: la longitud de registro (%2 bytes) no coincide con la suma de sus campos (%3 bytes)")
                              .arg(dbf_path).arg(dbf->nRecordLength).arg(width_sum));
    const qint64 size = QFileInfo(dbf_path).size();
    readable_records = dbf->nRecords;
    // Records the file cannot hold are not read: header 100 bytes, records of 20, 50 declared,
    // file 700 bytes gives (700 - 100) / 20 = 30 readable. The length test keeps the division from
    // being by zero.
    if (dbf->nRecordLength > 0 && dbf->nHeaderLength + qint64(dbf->nRecords) * dbf->nRecordLength > size) {
        readable_records = int(std::max<qint64>(0, (size - dbf->nHeaderLength) / dbf->nRecordLength));
        warn(QStringLiteral("Truncated .dbf file: %1 (%2 of %3 records present)")
                 .arg(dbf_path).arg(readable_records).arg(dbf->nRecords));
    }
    return dbf;
}

}  // namespace

// Several codes share a kind, multipoints included; a code not listed, such as the null shape,
// makes import_file throw.
const std::map<int, core::GeometryKind> ShapefileImporter::GEOMETRY_TYPE_MAP = {
    {SHPT_POINT, core::GeometryKind::Point},       {SHPT_MULTIPOINT, core::GeometryKind::Point},
    {SHPT_POINTZ, core::GeometryKind::Point},      {SHPT_POINTM, core::GeometryKind::Point},
    {SHPT_ARC, core::GeometryKind::Polyline},      {SHPT_ARCZ, core::GeometryKind::Polyline},
    {SHPT_ARCM, core::GeometryKind::Polyline},     {SHPT_POLYGON, core::GeometryKind::Polygon},
    {SHPT_POLYGONZ, core::GeometryKind::Polygon},  {SHPT_POLYGONM, core::GeometryKind::Polygon},
};

std::optional<core::ReferenceSystem> ShapefileImporter::_detect_crs(const QString& shp_path, QStringList* warnings) {
    QStringList local;
    // Warnings go to a local list when the caller passes none, so the code below always has one to
    // append to.
    QStringList& w = warnings ? *warnings : local;
    auto warn = [&](const QString& m) {
        logger().warning(m);
        w << m;
    };
    const QString prj_path = companion(shp_path, "prj");
    if (!QFileInfo::exists(prj_path)) {
        warn(QStringLiteral("No .prj file found: %1").arg(prj_path));
        return std::nullopt;
    }
    try {
        QFile file(prj_path);
        if (QFileInfo(prj_path).isDir() || !file.open(QIODevice::ReadOnly))
            throw core::RuntimeError(QStringLiteral("%1: %2").arg(prj_path, file.errorString()));
        // A ".prj" over MAX_PRJ_BYTES (1 MiB) is refused before it is read.
        if (file.size() > MAX_PRJ_BYTES)
            throw core::RuntimeError(QStringLiteral("%1: %2 bytes, demasiado grande para un .prj").arg(prj_path).arg(file.size()));
        const QByteArray bytes = file.readAll();
        const std::optional<QString> text = detail::decode_utf8(bytes);
        const QString wkt = (text ? *text : QString::fromLatin1(bytes)).trimmed();
        if (const std::optional<int> code = utils::identify_epsg(wkt)) {
            logger().info(QStringLiteral("Detected CRS: EPSG:%1").arg(*code));
            return core::ReferenceSystem::epsg(*code);
        }
        // Still a system PROJ can place: the WKT itself is the reference.
        logger().info(QStringLiteral("CRS detected but no EPSG code available"));
        return core::ReferenceSystem::from_wkt(wkt);
    } catch (const std::exception& e) {
        // Read as "no .prj", such a file would put the data wherever the table's system is.
        throw core::FileImportError(
            QStringLiteral("El archivo .prj de %1 no se puede leer: %2").arg(shp_path, QString::fromUtf8(e.what())),
            prj_path);
    }
}

// Steps run in this order: path, ".shx", ".dbf", ".shp", ".prj", shape type; a bad ".dbf" throws
// before the ".shp" is opened, and a bad ".prj" before any shape is read.
ShapefileImportResult ShapefileImporter::import_file(const QString& filepath) {
    ShapefileImportResult result;
    auto warn = [&](const QString& m) {
        logger().warning(m);
        result.warnings << m;
    };
    logger().info(QStringLiteral("Importing shapefile: %1").arg(filepath));
    try {
        const detail::PathProblem problem = detail::check_input_path(filepath);
        if (problem == detail::PathProblem::Missing)
            throw core::FileImportError(QStringLiteral("Archivo no encontrado: %1").arg(filepath),
                                        QStringLiteral("El archivo .shp no existe"));
        if (problem != detail::PathProblem::None)
            throw cannot_read(QStringLiteral("Error al abrir %1: %2").arg(filepath, detail::path_problem_text(problem)));
        const QString shx_path = companion(filepath, "shx");
        // Without the index the shapes cannot be located, so a missing ".shx" both warns and
        // throws.
        if (!QFileInfo::exists(shx_path)) {
            warn(QStringLiteral("Missing .shx file: %1").arg(shx_path));
            throw cannot_read(QStringLiteral("Error al abrir: falta el índice %1, sin el que no se pueden ubicar las geometrías de %2")
                                  .arg(shx_path, filepath));
        }
        // h is declared before both handles, so it lives until after they are closed.
        SAHooks h = hooks();
        int readable_records = 0;
        DbfHandle dbf = open_dbf(companion(filepath, "dbf"), h, readable_records, result.warnings);

        last_shapelib_error.clear();
        ShpHandle shp(SHPOpenLL(QFile::encodeName(filepath).constData(), "rb", &h));
        if (!shp)
            throw cannot_read(QStringLiteral("Error al abrir: %1: %2")
                                  .arg(filepath, last_shapelib_error.isEmpty()
                                                     ? QStringLiteral("no es un shapefile válido o está incompleto")
                                                     : last_shapelib_error));
        result.crs = _detect_crs(filepath, &result.warnings);

        int count = 0, shape_type = 0;
        SHPGetInfo(shp.get(), &count, &shape_type, nullptr, nullptr);
        const auto known = GEOMETRY_TYPE_MAP.find(shape_type);
        if (known == GEOMETRY_TYPE_MAP.end())
            throw core::FileImportError(
                QStringLiteral("Tipo de geometría no soportado: %1").arg(shape_type),
                QStringLiteral("El shapefile contiene geometrías de tipo %1 que no son compatibles").arg(shape_type));
        const core::GeometryKind geom_type = known->second;
        logger().info(QStringLiteral("Shapefile geometry type: %1 (type code: %2)")
                          .arg(core::geometry_kind_name(geom_type))
                          .arg(shape_type));

        // Only rows open_dbf found present in the file are read; without a ".dbf" this is 0.
        const int records = dbf ? std::min(readable_records, DBFGetRecordCount(dbf.get())) : 0;
        for (int idx = 0; idx < count; ++idx) {
            last_shapelib_error.clear();
            Shape shape(SHPReadObject(shp.get(), idx));
            if (!shape) {
                warn(QStringLiteral("Error processing feature %1: %2")
                         .arg(idx)
                         .arg(last_shapelib_error.isEmpty() ? QStringLiteral("registro ilegible en %1").arg(filepath)
                                                            : last_shapelib_error));
                continue;
            }
            core::CoordList coords;
            try {
                coords = extract_coordinates(*shape, geom_type, idx, result.warnings);
            } catch (const ShapeProblem& p) {
                warn(QStringLiteral("Error processing feature %1: %2").arg(idx).arg(p.reason));
                continue;
            }
            if (coords.empty()) {
                warn(QStringLiteral("Skipping feature %1: no valid coordinates").arg(idx));
                continue;
            }
            core::Feature feature;
            // The id is the 1-based position in the file, so skipped shapes leave gaps: if the
            // second shape fails, ids run 1, 3, 4.
            feature.id = idx + 1;
            feature.type = geom_type;
            feature.coords = std::make_shared<const core::CoordList>(std::move(coords));
            // Attributes come from the ".dbf" row with the same index; shapes past the readable
            // rows get none.
            if (idx < records) feature.attributes = read_attributes(dbf.get(), idx);
            result.features.push_back(std::move(feature));
        }
        if (result.features.empty())
            throw core::FileImportError(QStringLiteral("No se encontraron geometrías válidas en el shapefile"),
                                        QStringLiteral("El archivo no contiene datos que puedan ser importados: %1").arg(filepath));
        logger().info(QStringLiteral("Successfully imported %1 features from shapefile").arg(result.features.size()));
        return result;
    } catch (const core::FileImportError&) {
        throw;
    } catch (const std::exception& e) {
        logger().log(utils::LogLevel::Error,
                     QStringLiteral("Unexpected error importing shapefile: %1").arg(QString::fromUtf8(e.what())),
                     utils::exception_trace(e));
        throw core::FileImportError(QStringLiteral("Error inesperado al importar shapefile"),
                                    QStringLiteral("%1: %2").arg(filepath, QString::fromUtf8(e.what())));
    }
}

}  // namespace terravant::importers
