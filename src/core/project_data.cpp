/*
 * Writes and reads the compact JSON record that travels beside a saved file, and computes the
 * geometry fingerprint stored in it. project_json turns a ProjectData into one object tagged with
 * a format name. parse_project_json accepts only an object with that same tag and rebuilds the
 * data from it. It refuses records with malformed rows, unknown kind names, no system, no rows or
 * no vertex count. fingerprint_of and matches then compare the stored fingerprint with the
 * geometry actually read from the file.
 */
#include "core/project_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace terravant::core {

bool GeometryFingerprint::matches(const GeometryFingerprint& other, double tolerance) const {
    if (vertices != other.vertices) return false;
    // The allowed difference grows with the count, since each vertex adds two coordinates that may
    // each be off by `tolerance`: 10 vertices at 0.001 allow 0.02. A count of zero is taken as
    // one, so an empty geometry still has a nonzero margin.
    return std::fabs(sum - other.sum) <= tolerance * 2.0 * double(std::max<qint64>(vertices, 1));
}

GeometryFingerprint fingerprint_of(const std::vector<Feature>& features) {
    GeometryFingerprint out;
    // Features without coordinates add nothing; each vertex adds one to the count and x + y to the
    // sum.
    for (const Feature& f : features)
        if (f.coords)
            for (const Coord& c : *f.coords) {
                ++out.vertices;
                out.sum += c.x + c.y;
            }
    return out;
}

QByteArray project_json(const ProjectData& data) {
    QJsonArray rows;
    // Each row becomes a three-string array (ID, X, Y), the order parse_project_json reads back.
    for (const auto& row : data.rows) rows.append(QJsonArray{row[0], row[1], row[2]});
    QJsonArray boxes;
    // Only the checked boxes are written, under the same names the reader compares against.
    if (data.punto) boxes.append(QStringLiteral("Punto"));
    if (data.polilinea) boxes.append(QStringLiteral("Polilínea"));
    if (data.poligono) boxes.append(QStringLiteral("Polígono"));
    QJsonObject kinds;
    for (const auto& [name, kind] : data.kinds) kinds.insert(name, geometry_kind_name(kind));
    // The vertex count is stored as a double, the only number type JSON holds; the reader
    // truncates it back to an integer.
    QJsonObject object{{QStringLiteral("formato"), QStringLiteral("terravant-proyecto-1")},
                       {QStringLiteral("sistema"), data.system},
                       {QStringLiteral("zona"), data.zone},
                       {QStringLiteral("hemisferio"), data.hemisphere},
                       {QStringLiteral("geometrias"), boxes},
                       {QStringLiteral("filas"), rows},
                       {QStringLiteral("tipos"), kinds},
                       {QStringLiteral("vertices"), double(data.geometry.vertices)},
                       {QStringLiteral("suma"), data.geometry.sum}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<ProjectData> parse_project_json(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("formato")).toString() != QLatin1String("terravant-proyecto-1")) return std::nullopt;
    ProjectData data;
    data.system = o.value(QStringLiteral("sistema")).toString();
    // A missing or non-integer zone falls back to 14, the struct's default.
    data.zone = o.value(QStringLiteral("zona")).toInt(14);
    data.hemisphere = o.value(QStringLiteral("hemisferio")).toString();
    // Unknown box names are ignored rather than rejecting the record.
    for (const QJsonValue box : o.value(QStringLiteral("geometrias")).toArray()) {
        const QString name = box.toString();
        data.punto |= name == QLatin1String("Punto");
        data.polilinea |= name == QStringLiteral("Polilínea");
        data.poligono |= name == QStringLiteral("Polígono");
    }
    for (const QJsonValue row : o.value(QStringLiteral("filas")).toArray()) {
        const QJsonArray cells = row.toArray();
        // A row without exactly three cells rejects the whole record; cells that are not strings
        // read as empty texts.
        if (cells.size() != 3) return std::nullopt;
        data.rows.push_back({cells[0].toString(), cells[1].toString(), cells[2].toString()});
    }
    const QJsonObject kinds = o.value(QStringLiteral("tipos")).toObject();
    for (auto it = kinds.begin(); it != kinds.end(); ++it) {
        const std::optional<GeometryKind> kind = geometry_kind_from_name(it.value().toString());
        // A single unknown kind name rejects the whole record.
        if (!kind) return std::nullopt;
        data.kinds[it.key()] = *kind;
    }
    // A missing count reads as -1, so the check below rejects it.
    data.geometry.vertices = qint64(o.value(QStringLiteral("vertices")).toDouble(-1));
    data.geometry.sum = o.value(QStringLiteral("suma")).toDouble();
    // System, rows and count are the minimum a record must carry to give the table back.
    if (data.system.isEmpty() || data.rows.empty() || data.geometry.vertices < 0) return std::nullopt;
    return data;
}

}  // namespace terravant::core
