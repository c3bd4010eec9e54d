#include "exporters/kml_document.h"

#include <array>
#include <charconv>
#include <cmath>
#include <iostream>

#include "core/exceptions.h"
#include "core/zone_text.h"
#include "utils/proj.h"

namespace terravant::exporters::detail {

namespace {

enum class Kind { Point, LineString, Polygon, Unsupported };

Kind kind_of(core::GeometryKind type) {
    switch (type) {
    case core::GeometryKind::Point: return Kind::Point;
    case core::GeometryKind::Polyline: return Kind::LineString;
    case core::GeometryKind::Polygon: return Kind::Polygon;
    }
    return Kind::Unsupported;
}

// Vertices the geometry element needs: the first for a point, all for a line, all plus
// the first again for a polygon (also when the list is already closed).
std::size_t emitted_vertices(Kind kind, std::size_t n) {
    switch (kind) {
        case Kind::Point: return 1;
        case Kind::LineString: return n;
        case Kind::Polygon: return n + 1;
        case Kind::Unsupported: break;
    }
    return 0;
}

void append_fixed(QByteArray& out, double value, int decimals) {
    std::array<char, 400> buf;
    const auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
    if (ec == std::errc()) out.append(buf.data(), ptr - buf.data());
}

// XML 1.0 allows tab, line feed, carriage return and everything from U+0020 on except
// the two non-characters at the end of the BMP; anything else cannot be written at all.
QString xml_chars(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF)) out.append(ch);
    }
    return out;
}

QByteArray escaped(const QString& text) { return xml_chars(text).toHtmlEscaped().toUtf8(); }

// A CDATA section cannot hold "]]>": such a text is split over two sections.
QByteArray cdata(const QString& text) {
    QByteArray body = xml_chars(text).toUtf8();
    body.replace("]]>", "]]]]><![CDATA[>");
    return "<![CDATA[" + body + "]]>";
}

}  // namespace

void print_line(const QString& text) { std::cout << text.toStdString() << std::endl; }

int zone_as_int(const QString& zone) {
    if (zone.isEmpty())  // the zone box reads "" as its default; a writer must not
        throw core::ValueError(QStringLiteral("invalid literal for int() with base 10: ''"));
    return core::parse_zone_text(zone);
}

QByteArray kml_document(const std::vector<core::Feature>& features, const core::UtmZone& zone, KmlDialect dialect,
                        const ExportProgress& progress) {
    const utils::Transformer& transformer = utils::get_transformer(zone.epsg(), 4326);

    // Which features get a Placemark, and every vertex to transform in one batch.
    struct Written {
        const core::Feature* feature;
        Kind kind;
        std::size_t first;  // index of its first vertex in the batch
        std::size_t count;
    };
    std::vector<Written> written;
    std::vector<double> xs;
    std::vector<double> ys;
    for (const core::Feature& f : features) {
        const std::size_t n = f.coords ? f.coords->size() : 0;
        if (n == 0) {
            print_line(dialect == KmlDialect::Kml
                           ? QStringLiteral("Advertencia: Feature ID %1 (tipo %2) no tiene coordenadas. Se omitirá.")
                                 .arg(f.id)
                                 .arg(core::geometry_kind_name(f.type))
                           : QStringLiteral("Advertencia: Feature ID %1 no tiene coordenadas. Se omitirá.").arg(f.id));
            continue;
        }
        const Kind kind = kind_of(f.type);
        if ((kind == Kind::LineString && n < 2) || (kind == Kind::Polygon && n < 3)) continue;
        const std::size_t count = emitted_vertices(kind, n);
        written.push_back({&f, kind, xs.size(), count});
        const core::CoordList& pts = *f.coords;
        for (std::size_t i = 0; i < count; ++i) {
            const core::Coord& c = pts[i < n ? i : 0];
            xs.push_back(c.x);
            ys.push_back(c.y);
        }
    }

    const utils::Transformer::BatchResult batch = transformer.transform(xs, ys);
    if (batch.failure_count > 0) {
        const auto& [index, reason] = batch.reasons.front();
        int id = 0;
        std::size_t vertex = 0;
        for (const Written& w : written)
            if (index >= w.first && index < w.first + w.count) {
                id = w.feature->id;
                vertex = (index - w.first) % w.feature->coords->size();
            }
        throw core::RuntimeError(QStringLiteral("el vértice %1 del feature ID %2 no se pudo transformar: %3")
                                     .arg(vertex + 1)
                                     .arg(id)
                                     .arg(reason));
    }

    ProgressTicker ticker(progress, xs.size());
    ticker.start();
    QByteArray out;
    // About 60 bytes a vertex and 300 a Placemark.
    out.reserve(static_cast<qsizetype>(xs.size() * 60 + written.size() * 300 + 200));
    out += "<?xml version=\"1.0\" ?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n";
    if (written.empty()) {
        out += "  <Document/>\n</kml>\n";
        ticker.finish();
        return out;
    }
    out += "  <Document>\n";
    const QString zone_line = QStringLiteral("Zona: %1 (%2)\nEste: ").arg(zone.zone).arg(zone.hemisphere());
    for (const Written& w : written) {
        const core::Feature& f = *w.feature;
        const core::Coord first = f.coords->front();
        QByteArray description;
        description += zone_line.toUtf8();
        append_fixed(description, first.x, 2);
        description += " m\nNorte: ";
        append_fixed(description, first.y, 2);
        description += " m";

        out += "    <Placemark>\n      <name>";
        out += escaped(QString::number(f.id));
        out += "</name>\n      <description>";
        out += cdata(QString::fromUtf8(description));
        out += "</description>\n";

        const char* indent = "        ";
        switch (w.kind) {
            case Kind::Point: out += "      <Point>\n"; break;
            case Kind::LineString: out += "      <LineString>\n"; break;
            default:
                out += "      <Polygon>\n        <outerBoundaryIs>\n          <LinearRing>\n";
                indent = "            ";
                break;
        }
        out += indent;
        out += "<coordinates>";
        for (std::size_t i = 0; i < w.count; ++i) {
            if (i) out += ' ';
            append_fixed(out, xs[w.first + i], 6);
            out += ',';
            append_fixed(out, ys[w.first + i], 6);
            out += ",0";
            ticker.advance();
        }
        out += "</coordinates>\n";
        switch (w.kind) {
            case Kind::Point: out += "      </Point>\n"; break;
            case Kind::LineString: out += "      </LineString>\n"; break;
            default: out += "          </LinearRing>\n        </outerBoundaryIs>\n      </Polygon>\n"; break;
        }
        out += "    </Placemark>\n";
    }
    out += "  </Document>\n</kml>\n";
    ticker.finish();
    return out;
}

}  // namespace terravant::exporters::detail
