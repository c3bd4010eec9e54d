#pragma once
// One fuzz input as rows of a table (any ID, any coordinates) through one writer and
// back through its reader: whatever a writer accepts, its reader must read back. The
// writers may refuse (their own exception kinds); once a file is written, a reader that
// refuses it, or gives back other features or vertices, is a bug and aborts.
//
// Input: byte 0 picks the writer (CSV, KML, KMZ, shapefile), byte 1 the zone, byte 2
// the hemisphere; then records of [flags][ID length][ID bytes][x: 8 bytes][y: 8 bytes].
// A flag bit turns x and y into positions inside the zone, so most inputs get written.
#include "core/coordinate_manager.h"
#include "core/exceptions.h"
#include "exporters/csv_writer.h"
#include "exporters/kml_exporter.h"
#include "exporters/kmz_exporter.h"
#include "exporters/shapefile_exporter.h"
#include "importers/csv_importer.h"
#include "importers/kml_importer.h"
#include "importers/shapefile_importer.h"
#include "utils/coordinate_systems.h"
#include "utils/exceptions.h"
#include "utils/number_text.h"
#include "utils/proj.h"

#include <QDir>
#include <QFile>
#include <shapefil.h>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace terravant::fuzz {

struct Row {
    QString id;
    double x = 0;
    double y = 0;
    std::uint8_t flags = 0;
};

inline void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "write-read: %s\n", what);
    std::abort();
}

inline std::vector<Row> decode_rows(const uint8_t* data, size_t size, size_t at) {
    std::vector<Row> rows;
    while (at + 2 <= size && rows.size() < 4096) {
        Row row;
        row.flags = data[at++];
        const size_t declared = data[at++];
        const size_t id_len = std::min(declared, size - at);
        row.id = QString::fromUtf8(reinterpret_cast<const char*>(data + at), qsizetype(id_len));
        at += id_len;
        std::uint64_t bits[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const size_t n = std::min<size_t>(8, size - at);
            std::memcpy(&bits[k], data + at, n);
            at += n;
        }
        if (row.flags & 0x80) {
            // Inside the zone: eastings 160 to 840 km, northings within the UTM band.
            row.x = 160000.0 + double(bits[0] % 68000000) / 100.0;
            row.y = double(bits[1] % 940000000) / 100.0;
        } else {
            std::memcpy(&row.x, &bits[0], 8);
            std::memcpy(&row.y, &bits[1], 8);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The text without the control characters a CSV cannot keep (line breaks and tabs are
// quoted and kept): what the writer is to write, found independently of it.
inline QString writable(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool pair = QChar::isHighSurrogate(c) ? i + 1 < text.size() && text[i + 1].isLowSurrogate()
                                                     : QChar::isLowSurrogate(c) && i > 0 && text[i - 1].isHighSurrogate();
        if (c == '\n' || c == '\r' || c == '\t' || (c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && (!QChar::isSurrogate(c) || pair)))
            out += text[i];
    }
    return out.trimmed();
}

inline void csv_round_trip(const std::vector<Row>& rows) {
    std::vector<exporters::CsvRow> table;
    for (const Row& r : rows)
        table.push_back({r.id, std::isfinite(r.x) ? utils::format_fixed(r.x, 2) : QStringLiteral("nan"),
                         std::isfinite(r.y) ? utils::format_fixed(r.y, 2) : QString()});
    QByteArray bytes;
    try {
        bytes = exporters::csv_bytes(table);
    } catch (const core::ValueError&) {
        return;  // a row too long for any reader: refused, nothing written
    }
    importers::CsvImportResult back;
    try {
        back = importers::CSVImporter::import_bytes(bytes, QStringLiteral("fuzz.csv"), 1, 2, 0, std::nullopt, 1);
    } catch (const core::FileImportError&) {
        require(false, "the CSV reader refused what the CSV writer wrote");
    }
    std::size_t k = 0;
    for (const exporters::CsvRow& r : table) {
        const QString id = writable(r.id.trimmed());
        if (id.isEmpty()) continue;
        require(k < back.rows.size(), "a CSV row written was not read back");
        require(back.rows[k].id_text == id, "a CSV ID came back changed");
        require(back.rows[k].x_text == r.x.trimmed(), "a CSV X came back changed");
        require(back.rows[k].y_text == r.y.trimmed(), "a CSV Y came back changed");
        ++k;
    }
    require(k == back.rows.size(), "an extra CSV row came back");
}

// Features from the rows: each row's flags say the kind and how many of the following
// rows it takes.
inline std::vector<core::Feature> features_of(const std::vector<Row>& rows) {
    std::vector<core::Feature> out;
    for (std::size_t i = 0; i < rows.size();) {
        const int kind = rows[i].flags % 3;
        const std::size_t count = kind == 0 ? 1 : std::size_t((rows[i].flags >> 2) % 6) + (kind == 1 ? 2 : 3);
        core::CoordList coords;
        for (std::size_t j = i; j < rows.size() && coords.size() < count; ++j) coords.push_back({rows[j].x, rows[j].y});
        core::Feature f;
        QByteArray id_bytes = rows[i].id.toUtf8();
        std::int32_t id = 0;
        std::memcpy(&id, id_bytes.leftJustified(4, '\0').constData(), 4);
        f.id = id;
        f.type = kind == 0 ? core::GeometryKind::Point : kind == 1 ? core::GeometryKind::Polyline : core::GeometryKind::Polygon;
        f.coords = std::make_shared<const core::CoordList>(std::move(coords));
        out.push_back(std::move(f));
        i += count;
    }
    return out;
}

inline void kml_round_trip(const std::vector<core::Feature>& features, const core::UtmZone& zone, bool kmz) {
    QTemporaryDir dir;
    const QString path = dir.filePath(kmz ? QStringLiteral("f.kmz") : QStringLiteral("f.kml"));
    try {
        if (kmz) exporters::KMZExporter::export_file(features, path, zone);
        else exporters::KMLExporter::export_file(features, path, zone);
    } catch (const core::ValueError&) {
        return;
    } catch (const core::RuntimeError&) {
        return;  // a vertex with no position (PROJ's refusal, past the pole): nothing written
    }
    importers::KmlImportResult back;
    try {
        back = importers::KMLImporter::import_file(path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        require(false, "the KML reader refused what the KML writer wrote");
    }
    // What the writer keeps: points by their first vertex, lines of 2, polygons of 3.
    std::vector<const core::Feature*> written;
    for (const core::Feature& f : features) {
        const std::size_t n = f.coords->size();
        if ((f.type == core::GeometryKind::Polyline && n < 2) || (f.type == core::GeometryKind::Polygon && n < 3)) continue;
        written.push_back(&f);
    }
    require(back.features.size() == written.size(), "KML features lost or added");
    const utils::Transformer& to_degrees = utils::get_transformer(zone.epsg(), 4326);
    for (std::size_t i = 0; i < written.size(); ++i) {
        const core::Feature& want = *written[i];
        const core::Feature& got = back.features[i];
        require(got.id == want.id, "a KML name came back as another ID");
        require(got.type == want.type, "a KML feature came back as another kind");
        const std::size_t n = want.type == core::GeometryKind::Point ? 1 : want.coords->size();
        require(got.coords->size() == n, "a KML feature came back with other vertices");
        for (std::size_t j = 0; j < n; ++j) {
            const utils::Coord lonlat = to_degrees.transform((*want.coords)[j]);
            require(std::fabs((*got.coords)[j].x - lonlat.x) <= 6e-10 && std::fabs((*got.coords)[j].y - lonlat.y) <= 6e-10,
                    "a KML vertex came back elsewhere");
        }
    }
}

// Records in a shapefile as the format's header counts them; -1 when it does not open.
inline int record_count(const QString& shp) {
    SHPHandle h = SHPOpen(QFile::encodeName(shp).constData(), "rb");
    if (!h) return -1;
    int count = 0;
    SHPGetInfo(h, &count, nullptr, nullptr, nullptr);
    SHPClose(h);
    return count;
}

inline void shapefile_round_trip(const std::vector<core::Feature>& features, const core::UtmZone& zone) {
    QTemporaryDir dir;
    exporters::ShapefileExport result;
    try {
        result = exporters::ShapefileExporter::export_file(features, dir.filePath(QStringLiteral("f.shp")), zone);
    } catch (const core::ValueError&) {
        return;
    } catch (const core::RuntimeError&) {
        return;
    }
    for (const QString& shp : result.written) {
        importers::ShapefileImportResult back;
        try {
            back = importers::ShapefileImporter::import_file(shp);
        } catch (const core::FileImportError& e) {
            // A set whose every feature the writer skipped (with its warning) holds no
            // record, and the reader says there is nothing to import.
            if (record_count(shp) == 0) continue;
            std::fprintf(stderr, "%s\n", e.what());
            require(false, "the shapefile reader refused what the shapefile writer wrote");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            require(false, "the shapefile reader refused what the shapefile writer wrote");
        }
        require(back.crs && back.crs->epsg_code() == zone.epsg(), "the shapefile lost its zone");
        for (const core::Feature& f : back.features)
            for (const core::Coord& c : *f.coords) {
                bool found = false;
                for (const core::Feature& w : features)
                    for (const core::Coord& v : *w.coords) found = found || (v.x == c.x && v.y == c.y);
                require(found, "a shapefile vertex came back that was never written");
            }
    }
}

inline void write_and_read(const uint8_t* data, size_t size) {
    if (size < 3) return;
    const int writer = data[0] % 4;
    const core::UtmZone zone{data[1] % 60 + 1, (data[2] & 1) != 0};
    const std::vector<Row> rows = decode_rows(data, size, 3);
    if (rows.empty()) return;
    if (writer == 0) {
        csv_round_trip(rows);
        return;
    }
    const std::vector<core::Feature> features = features_of(rows);
    if (writer == 3) shapefile_round_trip(features, zone);
    else kml_round_trip(features, zone, writer == 2);
}

}  // namespace terravant::fuzz
