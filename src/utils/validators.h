#pragma once
// Checks of user-supplied values. Each gives (valid, normalised value) and never
// throws, except get_epsg_code. A blank value is a null, empty or white-space-only text.
#include "utils/coordinate_systems.h"

#include <QString>
#include <QVariant>
#include <optional>
#include <span>
#include <utility>

namespace terravant::utils {

// Blank: (allow_empty, no value). Else the trimmed text must match COORDINATE_PATTERN
// in full (no "+", exponent, leading/trailing point or comma): (true, its value).
std::pair<bool, std::optional<double>> validate_coordinate(const QString& value, bool allow_empty = false);

// validate_coordinate without empty values, then min_val <= value <= max_val where given.
std::pair<bool, std::optional<double>> validate_numeric(const QString& value,
                                                        std::optional<double> min_val = std::nullopt,
                                                        std::optional<double> max_val = std::nullopt);

// zone: an integer (used as is), a text holding an optionally signed whole number
// (white space around allowed) or a floating-point number (truncated toward zero);
// anything else (booleans included) is invalid. Valid when in UTM_ZONES (1..60).
std::pair<bool, std::optional<int>> validate_utm_zone(const QVariant& zone);

// "Norte"/"Sur" for the trimmed text capitalised ("sur") or any prefix of "norte"/"sur"
// in any case ("N", "nOr"); invalid otherwise ("North", blank).
std::pair<bool, std::optional<QString>> validate_hemisphere(const QString& hemisphere);

// (true, trimmed text) when it equals "Punto", "Polilínea" or "Polígono" exactly.
std::pair<bool, std::optional<QString>> validate_geometry_type(const QString& geom_type);

// The trimmed text must match ID_PATTERN (ASCII digits) and be > 0: "007" -> 7. Values
// beyond 64 bits are invalid.
std::pair<bool, std::optional<qint64>> validate_id(const QString& value);

// utm_epsg of the checked zone and hemisphere. Throws ValidationError("zona", zone as
// passed, "Zona UTM debe estar entre 1 y 60") or ValidationError("hemisferio",
// hemisphere as passed, "Debe ser 'Norte' o 'Sur'").
int get_epsg_code(const QVariant& zone, const QString& hemisphere);

// Case-insensitive "ends with"; a point is put before the extension when it has none;
// an empty filename gives false.
bool validate_file_extension(const QString& filename, const QString& expected_extension);

// (false, "Lista de coordenadas vacía" / "Tipo de geometría inválido: {geom_type}" /
// "Punto debe tener exactamente 1 coordenada, tiene {n}" / "Polilínea debe tener al
// menos 2 coordenadas, tiene {n}" / "Polígono debe tener al menos 3 coordenadas, tiene
// {n}"), first that applies; else (true, no value).
std::pair<bool, std::optional<QString>> validate_coordinates_for_geometry(std::span<const Coord> coords,
                                                                          const QString& geom_type);

// A number text (parse_number) in -180..180 (longitude) or -90..90 (latitude).
std::pair<bool, std::optional<double>> validate_decimal_degrees(const QString& value, bool is_longitude = false);

// A number text (parse_number) in -20037509..20037509.
std::pair<bool, std::optional<double>> validate_web_mercator(const QString& value);

}  // namespace terravant::utils
