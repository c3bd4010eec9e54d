/*
 * Maps an exception to the text the UI shows. A catalogue keyed by std::type_index holds a Spanish
 * title, message and suggestions for each core error class, plus a generic entry under
 * std::exception. get_error_message picks an entry in three steps: the exact dynamic type first,
 * then the first catalogued base class, then the generic entry. It then adds a details text and
 * returns a map with title, message, suggestions and optionally details. format_error_message
 * turns such a map into one block of plain text, and its exception overloads chain both steps.
 */
#include "utils/error_messages.h"

#include "core/exceptions.h"
#include "utils/exceptions.h"
#include "utils/logger.h"

#include <optional>
#include <typeinfo>

namespace terravant::utils {

namespace {

// Stored as a plain function pointer in catalogued_classes. Each instantiation tests one class
// with dynamic_cast, which also accepts any subclass of it.
template <class E>
bool is_a(const std::exception& exc) {
    return dynamic_cast<const E*>(&exc) != nullptr;
}

// Pairs a catalogue key with a test for that class or any subclass. This lets entry_for map a
// derived exception that has no entry of its own to its catalogued base.
struct CataloguedClass {
    std::type_index type;
    bool (*matches)(const std::exception&);
};

// The catalogued classes are siblings under the core root, so at most one matches a
// subclass; a catalogued class deriving from another would have to come before it here.
const CataloguedClass catalogued_classes[] = {
    {typeid(core::CoordinateValidationError), &is_a<core::CoordinateValidationError>},
    {typeid(core::CoordinateConversionError), &is_a<core::CoordinateConversionError>},
    {typeid(core::GeometryBuildError), &is_a<core::GeometryBuildError>},
    {typeid(core::FileImportError), &is_a<core::FileImportError>},
    {typeid(core::FileExportError), &is_a<core::FileExportError>},
    {typeid(core::InsufficientDataError), &is_a<core::InsufficientDataError>},
    {typeid(core::InvalidCoordinateSystemError), &is_a<core::InvalidCoordinateSystemError>},
    {typeid(core::ZoneHemisphereError), &is_a<core::ZoneHemisphereError>},
};

// The catalogue holds the std::exception key, so this at() always finds an entry.
const ErrorEntry& generic_entry() { return error_catalogue().at(typeid(std::exception)); }

const ErrorEntry& entry_for(const std::exception& exc) {
    const ErrorCatalogue& catalogue = error_catalogue();
    // typeid on a reference to a polymorphic class gives the dynamic type, so a catalogued class
    // is found in one lookup. For example, a thrown core::FileImportError is found here, while an
    // uncatalogued subclass of it falls through to the loop.
    if (auto exact = catalogue.find(typeid(exc)); exact != catalogue.end()) return exact->second;
    for (const CataloguedClass& cls : catalogued_classes)
        if (cls.matches(exc)) return catalogue.at(cls.type);
    return generic_entry();
}

std::optional<QString> details_field(const std::exception& exc) {
    // Both exception families carry a details field, and the core family is tried first. An empty
    // value is still returned here; set_details treats it as absent.
    if (auto* e = dynamic_cast<const core::TerravantError*>(&exc)) return e->details;
    if (auto* e = dynamic_cast<const utils::TerravantError*>(&exc)) return e->details;
    return std::nullopt;
}

QVariantMap to_map(const ErrorEntry& entry) {
    return {{QStringLiteral("title"), entry.title},
            {QStringLiteral("message"), entry.message},
            {QStringLiteral("suggestions"), entry.suggestions}};
}

// A non-empty details field wins, otherwise the what() text is used. When both are empty the map
// gets no "details" key at all, and format_error_message then leaves out its Detalles section.
void set_details(QVariantMap& info, const std::optional<QString>& details, const QString& text) {
    if (details && !details->isEmpty())
        info.insert(QStringLiteral("details"), *details);
    else if (!text.isEmpty())
        info.insert(QStringLiteral("details"), text);
}

}  // namespace

const ErrorCatalogue& error_catalogue() {
    // Built once, on the first call. Because the keys are type_index values, a lookup matches only
    // the exact type and never a base class.
    static const ErrorCatalogue catalogue = {
        {typeid(core::CoordinateValidationError),
         {QStringLiteral("Error de Validación de Coordenadas"),
          QStringLiteral("Las coordenadas ingresadas no son válidas."),
          {QStringLiteral("Verifique el formato de las coordenadas"),
           QStringLiteral("Asegúrese de que los valores estén dentro del rango permitido"),
           QStringLiteral("Consulte la ayuda para ver ejemplos de formatos válidos")}}},
        {typeid(core::CoordinateConversionError),
         {QStringLiteral("Error de Conversión de Coordenadas"),
          QStringLiteral("No se pudieron convertir las coordenadas al sistema seleccionado."),
          {QStringLiteral("Verifique que las coordenadas de origen sean válidas"),
           QStringLiteral("Asegúrese de que la zona UTM y hemisferio sean correctos"),
           QStringLiteral("Intente con un sistema de coordenadas diferente")}}},
        {typeid(core::GeometryBuildError),
         {QStringLiteral("Error al Construir Geometría"),
          QStringLiteral("No se pudo construir la geometría con los datos proporcionados."),
          {QStringLiteral("Verifique que haya suficientes puntos para el tipo de geometría"),
           QStringLiteral("Los polígonos requieren al menos 3 puntos"),
           QStringLiteral("Las polilíneas requieren al menos 2 puntos"),
           QStringLiteral("Asegúrese de que las coordenadas sean válidas")}}},
        {typeid(core::FileImportError),
         {QStringLiteral("Error al Importar Archivo"),
          QStringLiteral("No se pudo importar el archivo seleccionado."),
          {QStringLiteral("Verifique que el archivo exista y no esté corrupto"),
           QStringLiteral("Asegúrese de que el formato del archivo sea compatible"),
           QStringLiteral("Intente abrir el archivo con otra aplicación para verificar su validez")}}},
        {typeid(core::FileExportError),
         {QStringLiteral("Error al Exportar Archivo"),
          QStringLiteral("No se pudo exportar el archivo."),
          {QStringLiteral("Verifique que tenga permisos de escritura en la carpeta destino"),
           QStringLiteral("Asegúrese de que haya espacio suficiente en el disco"),
           QStringLiteral("Intente exportar a una ubicación diferente")}}},
        {typeid(core::InsufficientDataError),
         {QStringLiteral("Datos Insuficientes"),
          QStringLiteral("No hay suficientes datos para realizar esta operación."),
          {QStringLiteral("Agregue más puntos a la tabla de coordenadas"),
           QStringLiteral("Verifique que los datos ingresados sean válidos"),
           QStringLiteral("Consulte la documentación para los requisitos mínimos")}}},
        {typeid(core::InvalidCoordinateSystemError),
         {QStringLiteral("Sistema de Coordenadas Inválido"),
          QStringLiteral("El sistema de coordenadas especificado no es válido."),
          {QStringLiteral("Seleccione un sistema de coordenadas de la lista"),
           QStringLiteral("Sistemas soportados: UTM, Geographic (DD), Geographic (DMS), Web Mercator")}}},
        {typeid(core::ZoneHemisphereError),
         {QStringLiteral("Error de Zona/Hemisferio"),
          QStringLiteral("La zona UTM o hemisferio especificado no es válido."),
          {QStringLiteral("La zona UTM debe estar entre 1 y 60"),
           QStringLiteral("El hemisferio debe ser Norte o Sur"),
           QStringLiteral("Verifique la ubicación geográfica de sus coordenadas")}}},
        {typeid(std::exception),
         {QStringLiteral("Error Inesperado"),
          QStringLiteral("Ocurrió un error inesperado."),
          {QStringLiteral("Intente la operación nuevamente"),
           QStringLiteral("Si el problema persiste, consulte los registros de la aplicación"),
           QStringLiteral("Contacte al soporte técnico si necesita ayuda")}}},
    };
    return catalogue;
}

QVariantMap get_error_message(const std::exception& exception) {
    QVariantMap info = to_map(entry_for(exception));
    set_details(info, details_field(exception), QString::fromUtf8(exception.what()));
    return info;
}

QVariantMap get_error_message(const std::exception_ptr& exception) {
    // A null pointer skips straight to the generic entry.
    if (exception) {
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception& e) {
            // A standard exception goes through the reference overload, so both overloads give the
            // same map for the same failure.
            return get_error_message(e);
        } catch (...) {
        }
    }
    // Reached for a null pointer or for a thrown value that is not a std::exception, such as an
    // int. exception_text supplies the details in both cases.
    QVariantMap info = to_map(generic_entry());
    set_details(info, std::nullopt, exception_text(exception));
    return info;
}

QString format_error_message(const QVariantMap& error_info) {
    // The message line always comes first. Details and suggestions each add a blank line before
    // their own section.
    QString text = error_info.value(QStringLiteral("message")).toString() + QLatin1Char('\n');
    if (error_info.contains(QStringLiteral("details")))
        text += QStringLiteral("\nDetalles: ") + error_info.value(QStringLiteral("details")).toString() +
                QLatin1Char('\n');
    // A map without a "suggestions" key converts to an empty list, so the section is skipped.
    const QStringList suggestions = error_info.value(QStringLiteral("suggestions")).toStringList();
    if (!suggestions.isEmpty()) {
        text += QStringLiteral("\nSugerencias:\n");
        for (const QString& suggestion : suggestions) text += QStringLiteral("• ") + suggestion + QLatin1Char('\n');
    }
    // trimmed removes the trailing newline. For example, message "X" with one suggestion "Y" gives
    // "X\n\nSugerencias:\n• Y", and a map holding only a message gives just that message.
    return text.trimmed();
}

QString format_error_message(const std::exception& exception) {
    return format_error_message(get_error_message(exception));
}

QString format_error_message(const std::exception_ptr& exception) {
    return format_error_message(get_error_message(exception));
}

}  // namespace terravant::utils
