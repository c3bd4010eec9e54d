#include "exporters/kml_document.h"

#include <array>
#include <charconv>
#include <cmath>
#include <iostream>
#include <optional>

#include "core/exceptions.h"
#include "core/feature_rings.h"
#include "core/system_conversion.h"
#include "core/zone_text.h"
#include "utils/number_text.h"
#include "utils/proj.h"

namespace terravant::exporters::detail {

namespace {

enum class Kind { Point, LineString, Polygon, Unsupported };

// 1e-9 degree is about 0.1 mm: a table written with centimetres reads back to the same
// texts.
constexpr int kDegreeDecimals = 9;

Kind kind_of(core::GeometryKind type) {
    switch (type) {
    case core::GeometryKind::Point: return Kind::Point;
    case core::GeometryKind::Polyline: return Kind::LineString;
    case core::GeometryKind::Polygon: return Kind::Polygon;
    }
    return Kind::Unsupported;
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

// Degrees as a reader sees them after the file's rounding.
double rounded(double degrees) {
    const double scale = std::pow(10.0, kDegreeDecimals);
    return std::round(degrees * scale) / scale;
}

// "MAGNA-SIRGAS / Origen-Nacional (EPSG:9377)", or the name a WKT gives itself.
QString grid_label(const core::ReferenceSystem& grid) {
    if (const std::optional<int> code = grid.epsg_code()) {
        try {
            return core::system_step(*code).label();
        } catch (const std::exception&) {
        }
    }
    return grid.label();
}

}  // namespace

void print_line(const QString& text) { std::cout << text.toStdString() << std::endl; }

namespace {
thread_local QStringList* warning_sink = nullptr;
}  // namespace

void print_warning(const QString& text) {
    if (warning_sink) warning_sink->append(text);
    print_line(text);
}

WarningCollector::WarningCollector(QStringList& lines) : previous_(warning_sink) { warning_sink = &lines; }

WarningCollector::~WarningCollector() { warning_sink = previous_; }

int zone_as_int(const QString& zone) {
    if (zone.isEmpty())  // the zone box reads "" as its default; a writer must not
        throw core::ValueError(QStringLiteral("invalid literal for int() with base 10: ''"));
    return core::parse_zone_text(zone);
}

QByteArray kml_document(const std::vector<core::Feature>& features, const core::UtmZone& zone, KmlDialect dialect,
                        const ExportProgress& progress, const core::ProjectData* project) {
    return kml_document(features, core::ReferenceSystem::utm(zone), dialect, progress, project);
}

QByteArray kml_document(const std::vector<core::Feature>& features, const core::ReferenceSystem& grid,
                        KmlDialect dialect, const ExportProgress& progress, const core::ProjectData* project) {
    const std::optional<core::UtmZone> utm = grid.utm_zone();
    // A national grid goes through its own step, the one its accuracy notice rates.
    const utils::Transformer& transformer =
        utm ? utils::get_transformer(utm->epsg(), 4326)
            : grid.epsg_code() ? core::system_step(*grid.epsg_code()).to_wgs84_transformer()
                               : utils::get_transformer(grid.definition(), 4326);

    // Which features get a Placemark, and every vertex to transform in one batch.
    struct Ring {
        std::size_t first;  // index of its first vertex in the batch
        std::size_t count;  // a polygon ring's closing vertex included
        std::size_t ring;   // its index among the feature's rings
    };
    struct Written {
        const core::Feature* feature;
        Kind kind;
        std::vector<std::vector<Ring>> parts;  // a line: one ring each; a polygon: outer ring, then its holes
    };
    std::vector<Written> written;
    std::vector<double> xs;
    std::vector<double> ys;
    auto push_ring = [&](const core::Feature& f, std::size_t r, bool close) {
        const auto ring = core::ring(f, r);
        const Ring out{xs.size(), ring.size() + (close ? 1 : 0), r};
        for (const core::Coord& c : ring) {
            xs.push_back(c.x);
            ys.push_back(c.y);
        }
        if (close) {
            xs.push_back(ring.front().x);
            ys.push_back(ring.front().y);
        }
        return out;
    };
    for (const core::Feature& f : features) {
        const std::size_t n = f.coords ? f.coords->size() : 0;
        if (n == 0) {
            print_warning(dialect == KmlDialect::Kml
                           ? QStringLiteral("Advertencia: Feature ID %1 (tipo %2) no tiene coordenadas. Se omitirá.")
                                 .arg(f.id)
                                 .arg(core::geometry_kind_name(f.type))
                           : QStringLiteral("Advertencia: Feature ID %1 no tiene coordenadas. Se omitirá.").arg(f.id));
            continue;
        }
        const Kind kind = kind_of(f.type);
        Written w{&f, kind, {}};
        if (kind == Kind::Point) {
            w.parts.push_back({Ring{xs.size(), 1, 0}});
            xs.push_back(f.coords->front().x);
            ys.push_back(f.coords->front().y);
        } else if (kind == Kind::LineString) {
            for (std::size_t r = 0; r < core::ring_count(f); ++r)
                if (core::ring(f, r).size() >= 2) w.parts.push_back({push_ring(f, r, false)});
        } else {
            // A repeated closing vertex is written once: the ring is closed here, not by the data.
            for (const core::PolygonPart& part : core::polygon_parts(f)) {
                if (core::ring(f, part.outer).size() < 3) continue;
                std::vector<Ring> rings{push_ring(f, part.outer, true)};
                for (std::size_t h : part.holes)
                    if (core::ring(f, h).size() >= 3) rings.push_back(push_ring(f, h, true));
                w.parts.push_back(std::move(rings));
            }
        }
        if (!w.parts.empty()) written.push_back(std::move(w));
    }

    const utils::Transformer::BatchResult batch = transformer.transform(xs, ys);
    if (batch.failure_count > 0) {
        const auto& [index, reason] = batch.reasons.front();
        int id = 0;
        std::size_t vertex = 0;
        for (const Written& w : written)
            for (const auto& part : w.parts)
                for (const Ring& r : part)
                    if (index >= r.first && index < r.first + r.count) {
                        id = w.feature->id;
                        vertex = index - r.first;
                    }
        throw core::RuntimeError(QStringLiteral("el vértice %1 del feature ID %2 no se pudo transformar: %3")
                                     .arg(vertex + 1)
                                     .arg(id)
                                     .arg(reason));
    }

    // The grid value of vertex i of a written ring (a closing vertex is its first again).
    const auto grid_vertex = [](const core::Feature& f, const auto& r, std::size_t i) {
        const auto ring = core::ring(f, r.ring);
        return ring[i % ring.size()];
    };

    // Past the pole a northing still transforms, to a point on the far side of the globe
    // (180° of longitude away): that is no position of the zone, so it is not written.
    if (utm) {
        const core::UtmZone& zone = *utm;
        const double central = zone.zone * 6.0 - 183.0;
        for (const Written& w : written)
            for (const auto& part : w.parts)
                for (const Ring& r : part)
                    for (std::size_t i = 0; i < r.count; ++i) {
                        const double off = std::fmod(xs[r.first + i] - central + 540.0, 360.0) - 180.0;
                        if (std::fabs(off) <= 90.0) continue;
                        throw core::RuntimeError(
                            QStringLiteral("el vértice %1 del feature ID %2 (Este %3, Norte %4) queda más allá del polo en "
                                           "la zona %5 %6 y no tiene longitud ni latitud; corrija ese vértice. No se "
                                           "escribió el archivo.")
                                .arg(i + 1)
                                .arg(w.feature->id)
                                .arg(utils::format_fixed(grid_vertex(*w.feature, r, i).x, 2),
                                     utils::format_fixed(grid_vertex(*w.feature, r, i).y, 2))
                                .arg(zone.zone)
                                .arg(zone.hemisphere()));
                    }
    }

    ProgressTicker ticker(progress, xs.size());
    ticker.start();
    QByteArray out;
    // About 70 bytes a vertex and 300 a Placemark.
    out.reserve(static_cast<qsizetype>(xs.size() * 70 + written.size() * 300 + 200));
    out += "<?xml version=\"1.0\" ?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n";
    if (written.empty() && !project) {
        out += "  <Document/>\n</kml>\n";
        ticker.finish();
        return out;
    }
    out += "  <Document>\n";
    if (project) {
        // The table itself, for this program to open again; the fingerprint is of the
        // positions as written here, closing vertices left out as a reader leaves them.
        core::ProjectData data = *project;
        data.geometry = {};
        for (const Written& w : written)
            for (const auto& part : w.parts)
                for (const Ring& r : part) {
                    const std::size_t kept = w.kind == Kind::Polygon ? r.count - 1 : r.count;
                    for (std::size_t i = 0; i < kept; ++i) {
                        ++data.geometry.vertices;
                        data.geometry.sum += rounded(xs[r.first + i]) + rounded(ys[r.first + i]);
                    }
                }
        out += "    <ExtendedData>\n      <Data name=\"";
        out += core::kProjectDataName;
        out += "\">\n        <value>";
        out += escaped(QString::fromUtf8(core::project_json(data)));
        out += "</value>\n      </Data>\n    </ExtendedData>\n";
    }
    const QString zone_line = utm ? QStringLiteral("Zona: %1 (%2)\nEste: ").arg(utm->zone).arg(utm->hemisphere())
                                  : QStringLiteral("Sistema: %1\nEste: ").arg(grid_label(grid));
    auto write_coordinates = [&](const Ring& r, const char* indent) {
        out += indent;
        out += "<coordinates>";
        for (std::size_t i = 0; i < r.count; ++i) {
            if (i) out += ' ';
            append_fixed(out, xs[r.first + i], kDegreeDecimals);
            out += ',';
            append_fixed(out, ys[r.first + i], kDegreeDecimals);
            out += ",0";
            ticker.advance();
        }
        out += "</coordinates>\n";
    };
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
        out += escaped(f.name.isEmpty() ? QString::number(f.id) : f.name);
        out += "</name>\n      <description>";
        out += cdata(QString::fromUtf8(description));
        out += "</description>\n";

        // Several parts go in a MultiGeometry, one level deeper.
        const bool multi = w.parts.size() > 1;
        const QByteArray pad = multi ? "  " : "";
        if (multi) out += "      <MultiGeometry>\n";
        for (const auto& part : w.parts) {
            switch (w.kind) {
                case Kind::Point:
                    out += pad + "      <Point>\n";
                    write_coordinates(part.front(), pad + "        ");
                    out += pad + "      </Point>\n";
                    break;
                case Kind::LineString:
                    out += pad + "      <LineString>\n";
                    write_coordinates(part.front(), pad + "        ");
                    out += pad + "      </LineString>\n";
                    break;
                default:
                    out += pad + "      <Polygon>\n";
                    for (std::size_t r = 0; r < part.size(); ++r) {
                        const char* boundary = r == 0 ? "outerBoundaryIs" : "innerBoundaryIs";
                        out += pad + "        <" + boundary + ">\n" + pad + "          <LinearRing>\n";
                        write_coordinates(part[r], pad + "            ");
                        out += pad + "          </LinearRing>\n" + pad + "        </" + boundary + ">\n";
                    }
                    out += pad + "      </Polygon>\n";
                    break;
            }
        }
        if (multi) out += "      </MultiGeometry>\n";
        out += "    </Placemark>\n";
    }
    out += "  </Document>\n</kml>\n";
    ticker.finish();
    return out;
}

}  // namespace terravant::exporters::detail
