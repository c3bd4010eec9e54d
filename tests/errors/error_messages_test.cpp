/*
 * Tests utils::get_error_message, the ERROR_MESSAGES catalogue and format_error_message.
 * get_error_message turns an exception, passed as an exception_ptr or as a std::exception, into a
 * QVariantMap with title, message, suggestions and an optional details entry. A class without an
 * entry takes its nearest catalogued ancestor's entry. The core root, utility classes, other
 * standard exceptions and non-standard throws all get the generic entry. Details come from the
 * exception's own details when it has them, otherwise from its text, and are absent when there is
 * no text. format_error_message lays a map or an exception out as display text.
 */
#include "core/exceptions.h"
#include "utils/error_messages.h"
#include "utils/exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

using namespace terravant;

namespace {

// The exact catalogue texts a lookup is expected to return.
struct Entry {
    QString title;
    QString message;
    QStringList suggestions;
};

// The entry for std::exception, which every unmatched failure receives.
const Entry kGeneric{QStringLiteral("Error Inesperado"), QStringLiteral("Ocurrió un error inesperado."),
                     {QStringLiteral("Intente la operación nuevamente"),
                      QStringLiteral("Si el problema persiste, consulte los registros de la aplicación"),
                      QStringLiteral("Contacte al soporte técnico si necesita ayuda")}};

const Entry kInsufficient{QStringLiteral("Datos Insuficientes"),
                          QStringLiteral("No hay suficientes datos para realizar esta operación."),
                          {QStringLiteral("Agregue más puntos a la tabla de coordenadas"),
                           QStringLiteral("Verifique que los datos ingresados sean válidos"),
                           QStringLiteral("Consulte la documentación para los requisitos mínimos")}};

const Entry kFileImport{QStringLiteral("Error al Importar Archivo"),
                        QStringLiteral("No se pudo importar el archivo seleccionado."),
                        {QStringLiteral("Verifique que el archivo exista y no esté corrupto"),
                         QStringLiteral("Asegúrese de que el formato del archivo sea compatible"),
                         QStringLiteral("Intente abrir el archivo con otra aplicación para verificar su validez")}};

// A subclass the catalogue does not know: it takes its nearest catalogued ancestor's entry.
class ShapefileReadError : public core::FileImportError {
public:
    using core::FileImportError::FileImportError;
};

struct Lookup {
    // Used as the test-name suffix and by PrintTo.
    const char* name;
    // Builds a fresh exception_ptr on each call.
    std::function<std::exception_ptr()> make;
    Entry entry;
    std::optional<QString> details;  // no value: the map has no "details" key
};
inline void PrintTo(const Lookup& row, std::ostream* os) { *os << row.name; }

// Captures the arguments by value, so each call constructs a new E from the same values.
template <class E, class... A>
std::function<std::exception_ptr()> make(A... args) {
    return [=] { return std::make_exception_ptr(E(args...)); };
}

// Message with no separate details, so a lookup falls back to it for "details".
const QString kMsg = QStringLiteral("Se necesitan al menos 2 coordenadas para una Polilínea");

}  // namespace

class ErrorLookup : public ::testing::TestWithParam<Lookup> {};

TEST_P(ErrorLookup, GivesTheEntryAndDetails) {
    const Lookup& row = GetParam();
    QVariantMap expected{{QStringLiteral("title"), row.entry.title},
                         {QStringLiteral("message"), row.entry.message},
                         {QStringLiteral("suggestions"), row.entry.suggestions}};
    // The details key is added only when the row expects one, so the maps also compare equal on
    // which keys are present.
    if (row.details) expected.insert(QStringLiteral("details"), *row.details);

    const std::exception_ptr failure = row.make();
    EXPECT_EQ(utils::get_error_message(failure), expected);
    // The std::exception overload must give the same map. Throws not derived from std::exception
    // (int, C string) land in catch (...) and skip this check.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        EXPECT_EQ(utils::get_error_message(e), expected);
    } catch (...) {
    }
}

// For ValidationError, the details are the "zona=61" pair rather than its message.
// InvalidGeometryError built with no arguments supplies its default text, and a runtime_error with
// empty what() produces no details key.
INSTANTIATE_TEST_SUITE_P(
    Families, ErrorLookup,
    ::testing::Values(
        Lookup{"insufficient_without_details", make<core::InsufficientDataError>(kMsg), kInsufficient, kMsg},
        Lookup{"import_with_details",
               make<core::FileImportError>(QStringLiteral("Archivo no encontrado: a.csv"),
                                           QStringLiteral("Verifique que la ruta sea correcta.")),
               kFileImport, QStringLiteral("Verifique que la ruta sea correcta.")},
        Lookup{"empty_details_fall_back_to_text",
               make<core::FileImportError>(QStringLiteral("Archivo vacío"), QString()), kFileImport,
               QStringLiteral("Archivo vacío")},
        Lookup{"subclass_takes_ancestor_entry", make<ShapefileReadError>(QStringLiteral("shp")), kFileImport,
               QStringLiteral("shp")},
        Lookup{"core_root_is_generic", make<core::TerravantError>(QStringLiteral("raíz")), kGeneric,
               QStringLiteral("raíz")},
        Lookup{"utility_family_is_generic_with_its_details",
               make<utils::ValidationError>(QStringLiteral("zona"), QVariant(61),
                                            QStringLiteral("Zona UTM debe estar entre 1 y 60")),
               kGeneric, QStringLiteral("zona=61")},
        Lookup{"utility_without_details_uses_text", make<utils::InvalidGeometryError>(), kGeneric,
               QStringLiteral("Geometría inválida")},
        Lookup{"standard_failure_uses_text",
               make<std::invalid_argument>(std::string("no es un número: 'abc'")), kGeneric,
               QStringLiteral("no es un número: 'abc'")},
        Lookup{"empty_text_has_no_details", make<std::runtime_error>(std::string()), kGeneric, std::nullopt},
        Lookup{"non_standard_throw", [] { return std::make_exception_ptr(7); }, kGeneric, std::nullopt},
        Lookup{"thrown_text", [] { return std::make_exception_ptr("fallo"); }, kGeneric,
               QStringLiteral("fallo")}),
    [](const auto& info) { return std::string(info.param.name); });

// Every catalogued class, with its exact texts.
struct CatalogueRow {
    // The exact type used as the key into ERROR_MESSAGES.
    std::type_index type;
    std::function<std::exception_ptr()> make;
    Entry entry;
};
// Prints the title, since the type_index and std::function members have no readable form.
inline void PrintTo(const CatalogueRow& row, std::ostream* os) { *os << row.entry.title.toStdString(); }

class Catalogue : public ::testing::TestWithParam<CatalogueRow> {};

TEST_P(Catalogue, EntryTextsAreExact) {
    const CatalogueRow& row = GetParam();
    // Checks both the lookup result and the catalogue entry stored under exactly this type.
    const QVariantMap info = utils::get_error_message(row.make());
    EXPECT_EQ(info.value(QStringLiteral("title")).toString(), row.entry.title);
    EXPECT_EQ(info.value(QStringLiteral("message")).toString(), row.entry.message);
    EXPECT_EQ(info.value(QStringLiteral("suggestions")).toStringList(), row.entry.suggestions);
    ASSERT_EQ(utils::ERROR_MESSAGES.count(row.type), 1u);
    EXPECT_EQ(utils::ERROR_MESSAGES.at(row.type).title, row.entry.title);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, Catalogue,
    ::testing::Values(
        CatalogueRow{typeid(core::CoordinateValidationError), make<core::CoordinateValidationError>(QStringLiteral("m")),
                     {QStringLiteral("Error de Validación de Coordenadas"),
                      QStringLiteral("Las coordenadas ingresadas no son válidas."),
                      {QStringLiteral("Verifique el formato de las coordenadas"),
                       QStringLiteral("Asegúrese de que los valores estén dentro del rango permitido"),
                       QStringLiteral("Consulte la ayuda para ver ejemplos de formatos válidos")}}},
        CatalogueRow{typeid(core::CoordinateConversionError), make<core::CoordinateConversionError>(QStringLiteral("m")),
                     {QStringLiteral("Error de Conversión de Coordenadas"),
                      QStringLiteral("No se pudieron convertir las coordenadas al sistema seleccionado."),
                      {QStringLiteral("Verifique que las coordenadas de origen sean válidas"),
                       QStringLiteral("Asegúrese de que la zona UTM y hemisferio sean correctos"),
                       QStringLiteral("Intente con un sistema de coordenadas diferente")}}},
        CatalogueRow{typeid(core::GeometryBuildError), make<core::GeometryBuildError>(QStringLiteral("m")),
                     {QStringLiteral("Error al Construir Geometría"),
                      QStringLiteral("No se pudo construir la geometría con los datos proporcionados."),
                      {QStringLiteral("Verifique que haya suficientes puntos para el tipo de geometría"),
                       QStringLiteral("Los polígonos requieren al menos 3 puntos"),
                       QStringLiteral("Las polilíneas requieren al menos 2 puntos"),
                       QStringLiteral("Asegúrese de que las coordenadas sean válidas")}}},
        CatalogueRow{typeid(core::FileImportError), make<core::FileImportError>(QStringLiteral("m")), kFileImport},
        CatalogueRow{typeid(core::FileExportError), make<core::FileExportError>(QStringLiteral("m")),
                     {QStringLiteral("Error al Exportar Archivo"), QStringLiteral("No se pudo exportar el archivo."),
                      {QStringLiteral("Verifique que tenga permisos de escritura en la carpeta destino"),
                       QStringLiteral("Asegúrese de que haya espacio suficiente en el disco"),
                       QStringLiteral("Intente exportar a una ubicación diferente")}}},
        CatalogueRow{typeid(core::InsufficientDataError), make<core::InsufficientDataError>(QStringLiteral("m")),
                     kInsufficient},
        CatalogueRow{typeid(core::InvalidCoordinateSystemError),
                     make<core::InvalidCoordinateSystemError>(QStringLiteral("m")),
                     {QStringLiteral("Sistema de Coordenadas Inválido"),
                      QStringLiteral("El sistema de coordenadas especificado no es válido."),
                      {QStringLiteral("Seleccione un sistema de coordenadas de la lista"),
                       QStringLiteral("Sistemas soportados: UTM, Geographic (DD), Geographic (DMS), Web Mercator")}}},
        CatalogueRow{typeid(core::ZoneHemisphereError), make<core::ZoneHemisphereError>(QStringLiteral("m")),
                     {QStringLiteral("Error de Zona/Hemisferio"),
                      QStringLiteral("La zona UTM o hemisferio especificado no es válido."),
                      {QStringLiteral("La zona UTM debe estar entre 1 y 60"),
                       QStringLiteral("El hemisferio debe ser Norte o Sur"),
                       QStringLiteral("Verifique la ubicación geográfica de sus coordenadas")}}},
        CatalogueRow{typeid(std::exception), make<std::logic_error>(std::string("m")), kGeneric}));

TEST(ErrorCatalogue, CoreRootAndUtilityClassesHaveNoEntry) {
    // Nine entries: the eight core classes listed above plus std::exception. Neither the core root
    // nor the utility classes have an entry, which is why they resolve to the generic one.
    EXPECT_EQ(utils::ERROR_MESSAGES.size(), 9u);
    EXPECT_EQ(utils::ERROR_MESSAGES.count(typeid(core::TerravantError)), 0u);
    EXPECT_EQ(utils::ERROR_MESSAGES.count(typeid(utils::ValidationError)), 0u);
}

TEST(ErrorCatalogue, ChangingAReturnedMapLeavesTheCatalogueAlone) {
    const core::InsufficientDataError error(kMsg);
    // The returned map is independent of the catalogue: editing its message and suggestions must
    // not show up in the next lookup.
    QVariantMap first = utils::get_error_message(error);
    first[QStringLiteral("message")] = QStringLiteral("cambiado");
    QStringList suggestions = first.value(QStringLiteral("suggestions")).toStringList();
    suggestions.append(QStringLiteral("otra"));
    first[QStringLiteral("suggestions")] = suggestions;

    const QVariantMap second = utils::get_error_message(error);
    EXPECT_EQ(second.value(QStringLiteral("message")).toString(), kInsufficient.message);
    EXPECT_EQ(second.value(QStringLiteral("suggestions")).toStringList(), kInsufficient.suggestions);
}

TEST(FormatErrorMessage, DetailsAndSuggestions) {
    const core::FileImportError error(QStringLiteral("Archivo no encontrado: a.csv"), QStringLiteral("ruta /tmp/a.csv"));
    // The layout is: message, blank line, "Detalles: " line, blank line, "Sugerencias:", then one
    // "• " line per suggestion joined by newlines, with no trailing newline.
    EXPECT_EQ(utils::format_error_message(error),
              QStringLiteral("No se pudo importar el archivo seleccionado.\n"
                             "\n"
                             "Detalles: ruta /tmp/a.csv\n"
                             "\n"
                             "Sugerencias:\n"
                             "• Verifique que el archivo exista y no esté corrupto\n"
                             "• Asegúrese de que el formato del archivo sea compatible\n"
                             "• Intente abrir el archivo con otra aplicación para verificar su validez"));
}

TEST(FormatErrorMessage, WithoutDetails) {
    // An int throw has no text, so the details block is left out and the generic message goes
    // straight to the suggestions.
    EXPECT_EQ(utils::format_error_message(std::make_exception_ptr(3)),
              QStringLiteral("Ocurrió un error inesperado.\n"
                             "\n"
                             "Sugerencias:\n"
                             "• Intente la operación nuevamente\n"
                             "• Si el problema persiste, consulte los registros de la aplicación\n"
                             "• Contacte al soporte técnico si necesita ayuda"));
}

TEST(FormatErrorMessage, MapWithoutSuggestionsIsMessageAndDetails) {
    const QVariantMap info{{QStringLiteral("message"), QStringLiteral("  Falló.  ")},
                           {QStringLiteral("suggestions"), QStringList()},
                           {QStringLiteral("details"), QStringLiteral("x=1")}};
    // The map overload drops the leading spaces of the message and keeps the trailing ones. An
    // empty suggestions list leaves out the whole "Sugerencias:" block, so the text ends at the
    // details line.
    EXPECT_EQ(utils::format_error_message(info), QStringLiteral("Falló.  \n\nDetalles: x=1"));
}
