// Text forms, class names and separation of the two exception families.
#include "core/exceptions.h"
#include "utils/exceptions.h"

#include <gtest/gtest.h>

#include "qstring_printer.h"

#include <functional>
#include <memory>

namespace core = terravant::core;
namespace utils = terravant::utils;

namespace {

// make returns the error through a pointer to the core base class, so to_string, what and
// class_name are all checked through the base interface. text is the expected to_string result,
// and details is the expected field.
struct CoreCase {
    const char* name;
    std::function<std::unique_ptr<core::TerravantError>()> make;
    QString text;
    std::optional<QString> details;
};

}  // namespace

TEST(CoreExceptions, TextFormsAndNames) {
    // With details, the core text adds a new line and "Detalles: ". For example, message "m" with
    // details "d" gives "m\nDetalles: d". For GeometryBuildError, an empty QString is kept in
    // details as an empty string, not nullopt, and it adds no "Detalles" line.
    const std::vector<CoreCase> cases = {
        {"FileImportError",
         [] { return std::make_unique<core::FileImportError>(QStringLiteral("Archivo no encontrado: a.csv"),
                                                             QStringLiteral("Verifique que la ruta sea correcta.")); },
         QStringLiteral("Archivo no encontrado: a.csv\nDetalles: Verifique que la ruta sea correcta."),
         QStringLiteral("Verifique que la ruta sea correcta.")},
        {"InsufficientDataError",
         [] { return std::make_unique<core::InsufficientDataError>(QStringLiteral("Se necesitan al menos 2 coordenadas para una Polilínea")); },
         QStringLiteral("Se necesitan al menos 2 coordenadas para una Polilínea"), std::nullopt},
        {"GeometryBuildError",
         [] { return std::make_unique<core::GeometryBuildError>(QStringLiteral("No se pudo crear el punto ID 1"), QString()); },
         QStringLiteral("No se pudo crear el punto ID 1"), QString()},
        {"TerravantError",
         [] { return std::make_unique<core::TerravantError>(QStringLiteral("m"), QStringLiteral("d")); },
         QStringLiteral("m\nDetalles: d"), QStringLiteral("d")},
        {"CoordinateValidationError", [] { return std::make_unique<core::CoordinateValidationError>(QStringLiteral("m")); }, QStringLiteral("m"), std::nullopt},
        {"CoordinateConversionError", [] { return std::make_unique<core::CoordinateConversionError>(QStringLiteral("m")); }, QStringLiteral("m"), std::nullopt},
        {"FileExportError", [] { return std::make_unique<core::FileExportError>(QStringLiteral("m")); }, QStringLiteral("m"), std::nullopt},
        {"InvalidCoordinateSystemError", [] { return std::make_unique<core::InvalidCoordinateSystemError>(QStringLiteral("m")); }, QStringLiteral("m"), std::nullopt},
        {"ZoneHemisphereError", [] { return std::make_unique<core::ZoneHemisphereError>(QStringLiteral("m")); }, QStringLiteral("m"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a new object, so no state from one case carries over to the next.
        const auto e = c.make();
        EXPECT_EQ(e->to_string(), c.text);
        // what() must return the same text as to_string(), encoded as UTF-8, so accented
        // characters survive in both.
        EXPECT_EQ(QString::fromUtf8(e->what()), c.text);
        EXPECT_EQ(e->details, c.details);
        // No constructor used here fills user_message or suggestions.
        EXPECT_FALSE(e->user_message.has_value());
        EXPECT_FALSE(e->suggestions.has_value());
        EXPECT_STREQ(e->class_name(), c.name);
        // exception_class_name must name the most derived class when given only a base reference.
        EXPECT_EQ(core::exception_class_name(*e), QString::fromLatin1(c.name));
        // class_chain starts with the object's own class and ends with the core base. For
        // TerravantError itself, the first and last entries are the same name.
        EXPECT_EQ(e->class_chain().front(), QString::fromLatin1(c.name));
        EXPECT_EQ(e->class_chain().back(), QStringLiteral("TerravantError"));
    }
}

// This test throws the object by value, which copies it. It checks that user_message and
// suggestions, set after construction, are still present when the error is caught as its base.
TEST(CoreExceptions, UserFieldsAreWritable) {
    core::FileExportError e(QStringLiteral("No se pudo escribir"));
    e.user_message = QStringLiteral("Error al guardar el proyecto");
    e.suggestions = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    try {
        throw e;
    } catch (const core::TerravantError& caught) {
        EXPECT_EQ(caught.user_message, QStringLiteral("Error al guardar el proyecto"));
        EXPECT_EQ(caught.suggestions->size(), 2);
        // The chain has exactly two entries, so FileExportError sits directly under the core base.
        EXPECT_EQ(caught.class_chain(), (QStringList{QStringLiteral("FileExportError"), QStringLiteral("TerravantError")}));
    }
}

namespace {

// The utility family keeps message separate from its text form. Details are added on the same line
// as " (Detalles: …)", not on a new line as in the core family.
struct UtilCase {
    const char* name;
    std::function<std::unique_ptr<utils::TerravantError>()> make;
    QString message;
    std::optional<QString> details;
    QString text;
};

}  // namespace

TEST(UtilityExceptions, MessagesDetailsAndTextForms) {
    // The constructors build both message and details from their arguments. For example, ("zona",
    // 61, reason) gives the message "Validación fallida para 'zona': 61. " followed by the reason,
    // and the details "zona=61". A double keeps a ".0", as in "60.0". Without details, or with
    // empty details as for the base with QString(), the text equals the message.
    const std::vector<UtilCase> cases = {
        {"ValidationError", [] { return std::make_unique<utils::ValidationError>(QStringLiteral("zona"), 61, QStringLiteral("Zona UTM debe estar entre 1 y 60")); },
         QStringLiteral("Validación fallida para 'zona': 61. Zona UTM debe estar entre 1 y 60"), QStringLiteral("zona=61"),
         QStringLiteral("Validación fallida para 'zona': 61. Zona UTM debe estar entre 1 y 60 (Detalles: zona=61)")},
        {"ValidationError", [] { return std::make_unique<utils::ValidationError>(QStringLiteral("minutes"), 60.0, QStringLiteral("Minutos deben estar entre 0 y 59")); },
         QStringLiteral("Validación fallida para 'minutes': 60.0. Minutos deben estar entre 0 y 59"), QStringLiteral("minutes=60.0"),
         QStringLiteral("Validación fallida para 'minutes': 60.0. Minutos deben estar entre 0 y 59 (Detalles: minutes=60.0)")},
        {"ValidationError", [] { return std::make_unique<utils::ValidationError>(QStringLiteral("hemisferio"), QStringLiteral("Este")); },
         QStringLiteral("Validación fallida para 'hemisferio': Este"), QStringLiteral("hemisferio=Este"),
         QStringLiteral("Validación fallida para 'hemisferio': Este (Detalles: hemisferio=Este)")},
        {"InvalidGeometryError", [] { return std::make_unique<utils::InvalidGeometryError>(); },
         QStringLiteral("Geometría inválida"), std::nullopt, QStringLiteral("Geometría inválida")},
        {"InvalidGeometryError", [] { return std::make_unique<utils::InvalidGeometryError>(QStringLiteral("Polígono"), QStringLiteral("pocos puntos")); },
         QStringLiteral("Geometría 'Polígono' inválida: pocos puntos"), QStringLiteral("Polígono"),
         QStringLiteral("Geometría 'Polígono' inválida: pocos puntos (Detalles: Polígono)")},
        {"CoordinateTransformError", [] { return std::make_unique<utils::CoordinateTransformError>(QStringLiteral("EPSG:4326"), QStringLiteral("EPSG:32718"), QString()); },
         QStringLiteral("Error transformando coordenadas de EPSG:4326 a EPSG:32718"), QStringLiteral("EPSG:4326 -> EPSG:32718"),
         QStringLiteral("Error transformando coordenadas de EPSG:4326 a EPSG:32718 (Detalles: EPSG:4326 -> EPSG:32718)")},
        {"CoordinateTransformError", [] { return std::make_unique<utils::CoordinateTransformError>(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("r")); },
         QStringLiteral("Error transformando coordenadas de A a B: r"), QStringLiteral("A -> B"),
         QStringLiteral("Error transformando coordenadas de A a B: r (Detalles: A -> B)")},
        {"InvalidCoordinateError", [] { return std::make_unique<utils::InvalidCoordinateError>(QStringLiteral("abc"), QStringLiteral("No es un número")); },
         QStringLiteral("Coordenada inválida: abc. No es un número"), QStringLiteral("abc"),
         QStringLiteral("Coordenada inválida: abc. No es un número (Detalles: abc)")},
        {"FileOperationError", [] { return std::make_unique<utils::FileOperationError>(QStringLiteral("lectura"), QStringLiteral("a.kml"), QStringLiteral("sin permiso")); },
         QStringLiteral("Error en lectura: a.kml. sin permiso"), QStringLiteral("lectura - a.kml"),
         QStringLiteral("Error en lectura: a.kml. sin permiso (Detalles: lectura - a.kml)")},
        {"ProjectError", [] { return std::make_unique<utils::ProjectError>(QStringLiteral("guardar")); },
         QStringLiteral("Error en operación de proyecto: guardar"), QStringLiteral("guardar"),
         QStringLiteral("Error en operación de proyecto: guardar (Detalles: guardar)")},
        {"TerravantError", [] { return std::make_unique<utils::TerravantError>(QStringLiteral("m"), QString()); },
         QStringLiteral("m"), QString(), QStringLiteral("m")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const auto e = c.make();
        EXPECT_EQ(e->message, c.message);
        EXPECT_EQ(e->details, c.details);
        EXPECT_EQ(e->to_string(), c.text);
        EXPECT_EQ(QString::fromUtf8(e->what()), c.text);
        EXPECT_STREQ(e->class_name(), c.name);
        EXPECT_EQ(core::exception_class_name(*e), QString::fromLatin1(c.name));
        // Only the end of class_chain is checked here, because this family has intermediate names
        // that vary by class.
        EXPECT_EQ(e->class_chain().back(), QStringLiteral("TerravantError"));
    }
}

// Each inner catch names the other family's base. The outer catch takes the error if the inner one
// does not, so a wrong result shows up as a failed expectation instead of an exception escaping
// the test.
TEST(ExceptionFamilies, AreSeparate) {
    bool core_caught_utility = false;
    try {
        try {
            throw utils::ValidationError(QStringLiteral("zona"), 61);
        } catch (const core::TerravantError&) {
            core_caught_utility = true;
        }
    } catch (const utils::TerravantError&) {
    }
    EXPECT_FALSE(core_caught_utility);

    bool utility_caught_core = false;
    try {
        try {
            throw core::FileImportError(QStringLiteral("x"));
        } catch (const utils::TerravantError&) {
            utility_caught_core = true;
        }
    } catch (const core::TerravantError&) {
    }
    EXPECT_FALSE(utility_caught_core);

    // Both are caught through the platform's base.
    EXPECT_THROW(throw utils::ValidationError(QStringLiteral("a"), 1), std::exception);
    EXPECT_THROW(throw core::ZoneHemisphereError(QStringLiteral("a")), std::exception);
}

// ValueError and TypeError must be caught as std::invalid_argument, while RuntimeError and
// FileNotFoundError must be caught as std::runtime_error. invalid_argument flags which branch each
// case is expected to reach.
TEST(StandardErrorKinds, CarryMessageAndCatchTogether) {
    struct Case {
        std::function<void()> raise;
        const char* name;
        bool invalid_argument;
    };
    const std::vector<Case> cases = {
        {[] { throw core::ValueError(QStringLiteral("La lista de coordenadas no puede estar vacía.")); }, "ValueError", true},
        {[] { throw core::TypeError(QStringLiteral("Las coordenadas deben ser una lista.")); }, "TypeError", true},
        {[] { throw core::RuntimeError(QStringLiteral("Error al escribir: disco lleno")); }, "RuntimeError", false},
        {[] { throw core::FileNotFoundError(QStringLiteral("Archivo no encontrado: ñ.csv")); }, "FileNotFoundError", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            // This line runs only if raise() returned without throwing.
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::invalid_argument& e) {
            EXPECT_TRUE(c.invalid_argument);
            // Even when reached through a standard base, the class name is the project's own, such
            // as "ValueError".
            EXPECT_EQ(core::exception_class_name(e), QString::fromLatin1(c.name));
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.invalid_argument);
            EXPECT_EQ(core::exception_class_name(e), QString::fromLatin1(c.name));
        }
    }
    const core::FileNotFoundError e(QStringLiteral("Archivo no encontrado: ñ.csv"));
    // message() returns the text as a QString, with non-ASCII characters such as ñ kept.
    EXPECT_EQ(e.message(), QStringLiteral("Archivo no encontrado: ñ.csv"));
    // For a plain standard exception, the name is given without its namespace.
    EXPECT_EQ(core::exception_class_name(std::out_of_range("x")), QStringLiteral("out_of_range"));
}
