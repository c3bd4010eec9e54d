// The feature model: the checks of add_feature, in order, and the live list.
#include "core/coordinate_manager.h"
#include "core/exceptions.h"

#include <gtest/gtest.h>

#include "qstring_printer.h"

#include <limits>

using namespace terravant::core;

// The type names are the Spanish strings, and VALID_TYPES keeps the order they are listed in
// within the refusal messages.
TEST(GeometryTypes, NamesAndOrder) {
    EXPECT_EQ(GeometryType::PUNTO, QStringLiteral("Punto"));
    EXPECT_EQ(GeometryType::POLILINEA, QStringLiteral("Polilínea"));
    EXPECT_EQ(GeometryType::POLIGONO, QStringLiteral("Polígono"));
    EXPECT_EQ(GeometryType::VALID_TYPES, (QStringList{"Punto", "Polilínea", "Polígono"}));
}

// The constructor keeps the hemisphere and zone exactly as given. add_feature checks only the type
// name and the coordinate count, so a closed ring keeps its repeated first point, a polyline may
// repeat a vertex, and infinite coordinates are accepted.
TEST(CoordinateManager, AcceptsWellFormedFeatures) {
    CoordinateManager m(QStringLiteral("Norte"), 14);
    EXPECT_EQ(m.hemisphere, QStringLiteral("Norte"));
    EXPECT_EQ(m.zone, 14);
    m.add_feature(1, QStringLiteral("Punto"), {{500000.0, 4000000.0}});
    ASSERT_EQ(m.get_features().size(), 1u);
    const Feature& f = m.get_features()[0];
    EXPECT_EQ(f.id, 1);
    EXPECT_EQ(f.type, terravant::core::GeometryKind::Point);
    EXPECT_EQ(f.points(), (CoordList{{500000.0, 4000000.0}}));
    EXPECT_TRUE(f.attributes.isEmpty());

    m.add_feature(2, QStringLiteral("Polígono"), {{0, 0}, {1, 0}, {1, 1}});
    m.add_feature(3, QStringLiteral("Polígono"), {{0, 0}, {1, 0}, {1, 1}, {0, 0}});  // closed ring kept as is
    m.add_feature(4, QStringLiteral("Polilínea"), {{1, 1}, {1, 1}});
    const double inf = std::numeric_limits<double>::infinity();
    m.add_feature(5, QStringLiteral("Punto"), {{inf, -inf}});
    m.add_feature(6, QStringLiteral("Punto"), CoordList{{3, 4}});  // integers pass
    EXPECT_EQ(m.get_features().size(), 6u);
    EXPECT_EQ(m.get_features()[2].points().size(), 4u);
}

// A feature stores the caller's shared list itself: both features point at the same CoordList, so
// it is neither copied nor closed.
TEST(CoordinateManager, SharesTheCallersList) {
    CoordinateManager m(QStringLiteral("Sur"), 18);
    const auto list = std::make_shared<const CoordList>(CoordList{{0, 0}, {10, 0}, {10, 10}});
    m.add_feature(1, GeometryType::POLILINEA, list);
    m.add_feature(2, GeometryType::POLIGONO, list);
    EXPECT_EQ(m.get_features()[0].coords.get(), list.get());
    EXPECT_EQ(m.get_features()[1].coords.get(), list.get());
}

// The checks run in a fixed order: type name first, then a null list, then an empty list, then the
// count for the type. The name must match exactly, with case and accents. "Polygon" with a null
// list reports the type, and an empty polygon reports emptiness rather than its count. A refused
// feature leaves the list as it was.
TEST(CoordinateManager, RefusesWithExactMessagesAndKeepsTheList) {
    struct Case {
        QString type;
        SharedCoords coords;
        const char* message;
        bool type_error;
    };
    auto list = [](CoordList c) { return std::make_shared<const CoordList>(std::move(c)); };
    const std::vector<Case> cases = {
        {"Polilinea", list({{0, 0}, {1, 1}}),
         "Tipo de geometría 'Polilinea' no válido. Válidos son: ['Punto', 'Polilínea', 'Polígono']", false},
        {"Polygon", nullptr,
         "Tipo de geometría 'Polygon' no válido. Válidos son: ['Punto', 'Polilínea', 'Polígono']", false},
        {"punto", list({{0, 0}}), "Tipo de geometría 'punto' no válido. Válidos son: ['Punto', 'Polilínea', 'Polígono']", false},
        {"Punto", nullptr, "Las coordenadas deben ser una lista.", true},
        {"Punto", list({}), "La lista de coordenadas no puede estar vacía.", false},
        {"Polígono", list({}), "La lista de coordenadas no puede estar vacía.", false},
        {"Punto", list({{0, 0}, {1, 1}}), "Geometría 'Punto' debe tener exactamente 1 coordenada. Se encontraron: 2", false},
        {"Polilínea", list({{0, 0}}), "Geometría 'Polilínea' debe tener al menos 2 coordenadas. Se encontraron: 1", false},
        {"Polígono", list({{0, 0}, {1, 1}}),
         "Geometría 'Polígono' debe tener al menos 3 coordenadas base (sin cierre explícito aquí). Se encontraron: 2", false},
    };
    CoordinateManager m(QStringLiteral("Norte"), 14);
    m.add_feature(1, GeometryType::PUNTO, {{1, 2}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            m.add_feature(9, c.type, c.coords);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {  // value and type errors together
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.message));
            // Only a null list raises TypeError; every other refusal raises ValueError.
            EXPECT_EQ(dynamic_cast<const TypeError*>(&e) != nullptr, c.type_error);
            EXPECT_EQ(dynamic_cast<const ValueError*>(&e) != nullptr, !c.type_error);
        }
        EXPECT_EQ(m.get_features().size(), 1u);
    }
}

// get_features hands back a reference to the live vector, so a feature that is added, and clear(),
// both show through a reference taken before them.
TEST(CoordinateManager, LiveListAndClear) {
    CoordinateManager m(QStringLiteral("Norte"), 14);
    std::vector<Feature>& live = m.get_features();
    m.add_feature(1, GeometryType::PUNTO, {{1, 2}});
    EXPECT_EQ(live.size(), 1u);
    m.clear();
    EXPECT_TRUE(live.empty());
    EXPECT_TRUE(m.get_features().empty());
}
