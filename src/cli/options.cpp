// The command line: one QCommandLineParser per subcommand, values checked here so the
// subcommands receive only runnable options.
#include <QCommandLineParser>
#include <QRegularExpression>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

#include "cli/cli.h"
#include "core/exceptions.h"
#include "cli/input_rows.h"
#include "core/system_conversion.h"
#include "core/zone_text.h"
#include "io/registry.h"
#include "utils/coordinate_systems.h"
#include "utils/exceptions.h"
#include "utils/logger.h"
#include "utils/resources.h"

#ifndef TERRAVANT_VERSION
// Turns the command line into the options of one subcommand and runs it. run_cli picks the
// subcommand from the first argument, and each parse_* function builds a Parser with the shared
// help and quiet flags plus its own options. Those functions check values through parse_system,
// parse_zone and parse_hemisphere, then hand the options to run_convert, run_export, run_measure
// or run_info. Any invalid value is thrown as UsageError and only run_cli turns it into an exit
// status. Console's methods, defined here, write data to the kept standard output and messages to
// standard error.
#define TERRAVANT_VERSION "0"
#endif

namespace terravant::cli {

namespace {

using utils::CoordinateSystemType;

const QString kProgram = QStringLiteral("terravant-cli");

// Writes all of `bytes`, looping because write() may accept only part of the buffer. A zero or
// negative return ends the loop and leaves the rest unwritten, with nothing reported.
void write_fd(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    std::size_t size = static_cast<std::size_t>(bytes.size());
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// The general usage text. run_cli prints it on the data output for an explicit help request, and
// on standard error when no command is given.
const char* kGeneralHelp =
    "Uso: terravant-cli <comando> [opciones] <entrada>\n"
    "\n"
    "Comandos:\n"
    "  convert   convierte un CSV (ID, X, Y) de un sistema de coordenadas a otro\n"
    "  export    escribe los vértices o geometrías de un archivo como KML, KMZ, Shapefile, DXF, GeoJSON o GPX\n"
    "  measure   distancia, área y perímetro de los vértices de un archivo\n"
    "  info      describe un archivo CSV, KML, KMZ o Shapefile\n"
    "\n"
    "Sistemas: utm, dd (grados decimales), dms (grados, minutos, segundos), webmercator, o\n"
    "EPSG:<código> para cualquier sistema proyectado o geográfico que conozca PROJ (los oficiales:\n"
    "EPSG:9377 MAGNA-SIRGAS / Origen-Nacional, EPSG:25830 ETRS89 / UTM 30N, EPSG:5344 POSGAR 2007 /\n"
    "Argentina 2, EPSG:24878 PSAD56 / UTM 18S ...). El paso a WGS 84 es la mejor operación de PROJ\n"
    "para el área de uso del sistema; cuando no es exacta (PSAD56, ED50) se avisa con su exactitud.\n"
    "Formatos por extensión: .csv/.txt, .kml, .kmz, .shp (lectura y escritura); .dxf, .geojson, .gpx\n"
    "(solo export); '-' es la entrada o salida estándar (CSV).\n"
    "\n"
    "Opciones generales:\n"
    "  -h, --help     esta ayuda; 'terravant-cli <comando> --help' para un comando\n"
    "  -V, --version  versión del programa\n"
    "\n"
    "Salida: 0 si todo fue bien, 1 si alguna fila o geometría falló (cada una se informa en\n"
    "la salida de errores y el resto se escribe), 2 si la línea de órdenes no es válida.\n";

// Wraps QCommandLineParser with the options every subcommand shares. command_ is kept only to put
// the subcommand's name into the help text's usage line.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Muestra esta ayuda.")};
    QCommandLineOption quiet{{QStringLiteral("q"), QStringLiteral("quiet")},
                             QStringLiteral("Sin progreso ni avisos; solo errores.")};

    Parser(const QString& command, const QString& description, const QString& syntax) {
        parser.setApplicationDescription(description);
        // A single-dash word such as "-quiet" is read as the long option "quiet". A cluster like
        // "-qh" is likewise one long option name, not two short flags.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption(help);
        parser.addOption(quiet);
        // `syntax` replaces the argument's name in the usage line, e.g. "<entrada.csv|->".
        parser.addPositionalArgument(QStringLiteral("entrada"),
                                     QStringLiteral("Archivo de entrada; '-' para la entrada estándar (CSV)."), syntax);
        command_ = command;
    }
    void add(const QCommandLineOption& option) { parser.addOption(option); }

    // False when only help was asked for (already printed).
    bool parse(const QStringList& arguments, Console& console) {
        // Qt's own errors, such as an unknown option or an option missing its value, leave through
        // UsageError, so run_cli reports them with the usage exit status.
        if (!parser.parse(arguments)) throw UsageError(parser.errorText());
        if (parser.isSet(help)) {
            // Help is checked before any required option. "convert --help" therefore prints and
            // returns without --from or --to.
            QString text = parser.helpText();
            // Qt names the executable only; the subcommand belongs in the usage line too.
            text.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                         QStringLiteral("Uso: %1 %2").arg(kProgram, command_));
            // Qt writes these headings in English; they are swapped one by one for the rest of the
            // Spanish text.
            text.replace(QStringLiteral("\nOptions:\n"), QStringLiteral("\nOpciones:\n"));
            text.replace(QStringLiteral("\nArguments:\n"), QStringLiteral("\nArgumentos:\n"));
            text.replace(QStringLiteral(" [options] "), QStringLiteral(" [opciones] "));
            console.print(text);
            return false;
        }
        // Quiet mode turns off progress and warnings. Errors still go out, because Console::error
        // ignores `quiet`.
        if (parser.isSet(quiet)) {
            console.quiet = true;
            console.progress = false;
            // The readers' log records too.
            utils::set_log_level(static_cast<utils::LogLevel>(100));
            // Library diagnostics printed on standard output go nowhere.
            const int null_fd = ::open("/dev/null", O_WRONLY);
            if (null_fd >= 0) {
                ::dup2(null_fd, STDOUT_FILENO);
                ::close(null_fd);
            }
        }
        return true;
    }
    QString value(const QCommandLineOption& option) const { return parser.value(option); }
    bool is_set(const QCommandLineOption& option) const { return parser.isSet(option); }

    // Exactly one positional argument is accepted. "a.csv b.csv" fails with "sobran argumentos:
    // b.csv", and no argument fails with the hint to use '-'.
    QString single_input() const {
        const QStringList positional = parser.positionalArguments();
        if (positional.isEmpty()) throw UsageError(QStringLiteral("falta el archivo de entrada ('-' para la entrada estándar)"));
        if (positional.size() > 1)
            throw UsageError(QStringLiteral("sobran argumentos: %1").arg(positional.mid(1).join(QLatin1Char(' '))));
        return positional.front();
    }

private:
    QString command_;
};

// Each factory returns a new option object per call, so every subcommand registers its own copy.
// The third argument is the value name, which makes the option take a value.
QCommandLineOption zone_option() {
    return {{QStringLiteral("z"), QStringLiteral("zone")}, QStringLiteral("Zona UTM, 1 a 60."), QStringLiteral("zona")};
}
QCommandLineOption hemisphere_option() {
    return {QStringLiteral("hemisphere"), QStringLiteral("Hemisferio UTM: norte o sur."), QStringLiteral("hemisferio")};
}
QCommandLineOption overwrite_option() {
    return {QStringLiteral("overwrite"), QStringLiteral("Reemplaza un archivo de salida existente.")};
}
QCommandLineOption output_option(const QString& what) {
    return {{QStringLiteral("o"), QStringLiteral("output")}, what, QStringLiteral("salida")};
}
QCommandLineOption system_option(const QString& name, const QString& what) {
    return {name, what, QStringLiteral("sistema")};
}

// Only options actually given are filled; an absent one stays empty in ZoneOptions. A bad zone or
// hemisphere text throws UsageError from parse_zone or parse_hemisphere.
ZoneOptions read_zone(const Parser& p, const QCommandLineOption& zone, const QCommandLineOption& hemisphere) {
    ZoneOptions out;
    if (p.is_set(zone)) out.zone = parse_zone(p.value(zone));
    if (p.is_set(hemisphere)) out.south = parse_hemisphere(p.value(hemisphere));
    return out;
}

// UTM rows need both; a hemisphere alone or a zone alone is never enough.
void require_zone(const ZoneOptions& zone, const QString& why) {
    if (!zone.utm())
        throw UsageError(QStringLiteral("%1 necesita --zone y --hemisphere").arg(why));
}

// The options are registered, then parsed, then checked: --from and --to are required, and utm on
// either side needs the zone and hemisphere. The single input is taken next, then the output,
// which must be '-' or a CSV path. Without -o, the output keeps ConvertOptions' own default.
int parse_convert(const QStringList& args, Console& console) {
    Parser p(QStringLiteral("convert"),
             QStringLiteral("Convierte las filas ID, X, Y de un CSV de un sistema de coordenadas a otro y las escribe\n"
                            "como la exportación CSV de la tabla. Lee y escribe por bloques: la memoria no crece con\n"
                            "el archivo."),
             QStringLiteral("<entrada.csv|->"));
    const QCommandLineOption from = system_option(QStringLiteral("from"), QStringLiteral("Sistema de la entrada: utm, dd, dms, webmercator o EPSG:<código>."));
    const QCommandLineOption to = system_option(QStringLiteral("to"), QStringLiteral("Sistema de la salida: utm, dd, dms, webmercator o EPSG:<código>."));
    const QCommandLineOption zone = zone_option();
    const QCommandLineOption hemisphere = hemisphere_option();
    const QCommandLineOption output = output_option(QStringLiteral("Archivo CSV de salida, '-' (por omisión) para la salida estándar."));
    const QCommandLineOption overwrite = overwrite_option();
    // Every option must be added before p.parse, or Qt rejects it as unknown.
    for (const auto* o : {&from, &to, &zone, &hemisphere, &output, &overwrite}) p.add(*o);
    if (!p.parse(args, console)) return EXIT_OK;

    ConvertOptions options;
    if (!p.is_set(from)) throw UsageError(QStringLiteral("falta --from"));
    if (!p.is_set(to)) throw UsageError(QStringLiteral("falta --to"));
    options.from = parse_system(p.value(from));
    options.to = parse_system(p.value(to));
    options.zone = read_zone(p, zone, hemisphere);
    const QString utm = utils::coordinate_system_name(CoordinateSystemType::UTM);
    // The names are compared with the canonical UTM name, since parse_system maps "UTM", " utm "
    // and "utm" all to it.
    if (options.from == utm || options.to == utm) require_zone(options.zone, QStringLiteral("el sistema utm"));
    options.input = p.single_input();
    if (p.is_set(output)) options.output = p.value(output);
    // A path whose extension is not a CSV one, e.g. "salida.kml", is refused here, before
    // run_convert reads any input.
    if (options.output != QLatin1String("-")) {
        if (!io::is_format(options.output, io::FormatId::Csv))
            throw UsageError(QStringLiteral("convert escribe CSV: la salida debe terminar en .csv o .txt, o ser '-'"));
    }
    options.overwrite = p.is_set(overwrite);
    return run_convert(options, console);
}

// With no --system the rows are taken as UTM, which demands zone and hemisphere. With an EPSG
// system both may be left out, but not just one of them.
int parse_export(const QStringList& args, Console& console) {
    Parser p(QStringLiteral("export"),
             QStringLiteral("Escribe como KML, KMZ o Shapefile (según la extensión de la salida) las geometrías de un\n"
                            "CSV de vértices (construidas como en la ventana: puntos, una polilínea, un polígono) o\n"
                            "las geometrías de un KML, KMZ o Shapefile."),
             QStringLiteral("<entrada.csv|.kml|.kmz|.shp|->"));
    const QCommandLineOption system = system_option(
        QStringLiteral("system"), QStringLiteral("Sistema de las filas del CSV (y de un Shapefile sin .prj); utm por omisión. Con\n"
                       "EPSG:<código> las geometrías se escriben en ese sistema (el .prj del Shapefile lo lleva;\n"
                       "KML, KMZ, GeoJSON y GPX siguen en WGS 84)."));
    const QCommandLineOption zone = zone_option();
    const QCommandLineOption hemisphere = hemisphere_option();
    const QCommandLineOption geometry{{QStringLiteral("g"), QStringLiteral("geometry")},
                                      QStringLiteral("Geometrías a escribir, separadas por comas: point, line, polygon "
                                                     "(punto, polilinea, poligono). Por omisión: point para un CSV, todas "
                                                     "para los demás."),
                                      QStringLiteral("lista")};
    const QCommandLineOption output = output_option(QStringLiteral("Archivo de salida .kml, .kmz, .shp, .dxf, .geojson o .gpx."));
    const QCommandLineOption overwrite = overwrite_option();
    for (const auto* o : {&system, &zone, &hemisphere, &geometry, &output, &overwrite}) p.add(*o);
    if (!p.parse(args, console)) return EXIT_OK;

    ExportOptions options;
    options.system = p.is_set(system) ? parse_system(p.value(system))
                                      : utils::coordinate_system_name(CoordinateSystemType::UTM);
    options.zone = read_zone(p, zone, hemisphere);
    if (!is_epsg_system(options.system))
        require_zone(options.zone, QStringLiteral("export (las geometrías se escriben en UTM)"));
    else if (options.zone.zone.has_value() != options.zone.south.has_value())
        throw UsageError(QStringLiteral("--zone y --hemisphere van juntos"));
    // Giving -g clears all three kinds first, so only the listed ones are written. For example,
    // "-g point,polígono" sets points and polygon and leaves polyline false. A trailing comma, as
    // in "point,", yields an empty item that matches nothing and throws.
    if (p.is_set(geometry)) {
        options.geometry_given = true;
        options.points = options.polyline = options.polygon = false;
        for (const QString& raw : p.value(geometry).split(QLatin1Char(','))) {
            // Matching is done after trimming and lowering, so " Polygon " counts as polygon.
            // Spanish names are accepted with and without the accent.
            const QString g = raw.trimmed().toLower();
            if (g == QLatin1String("point") || g == QLatin1String("punto") || g == QLatin1String("puntos"))
                options.points = true;
            else if (g == QLatin1String("line") || g == QLatin1String("polyline") || g == QLatin1String("linestring") ||
                     g == QLatin1String("polilinea") || g == QStringLiteral("polilínea"))
                options.polyline = true;
            else if (g == QLatin1String("polygon") || g == QLatin1String("poligono") || g == QStringLiteral("polígono"))
                options.polygon = true;
            else
                throw UsageError(QStringLiteral("geometría desconocida: '%1' (use point, line, polygon)").arg(raw.trimmed()));
        }
    }
    options.input = p.single_input();
    if (!p.is_set(output)) throw UsageError(QStringLiteral("falta -o/--output"));
    options.output = p.value(output);
    // format_of is expected to return null for an unknown extension; a known format without
    // `writable` is refused the same way.
    const io::Format* format = io::format_of(options.output);
    if (!format || !format->writable)
        throw UsageError(QStringLiteral("export escribe .kml, .kmz, .shp, .dxf, .geojson o .gpx; para CSV use convert"));
    options.overwrite = p.is_set(overwrite);
    return run_export(options, console);
}

// The zone and hemisphere must come together, whatever the input is.
int parse_measure(const QStringList& args, Console& console) {
    Parser p(QStringLiteral("measure"),
             QStringLiteral("Mide los vértices de un archivo en el orden de sus filas, como el panel de medidas:\n"
                            "distancia del recorrido, área y perímetro del anillo, en el plano de la zona UTM, o\n"
                            "en la cuadrícula del sistema dado con --system EPSG:<código>. Con varias geometrías\n"
                            "(ID «1.3», «Lote A.2», o las de un KML o Shapefile), los totales y el área neta (huecos\n"
                            "restados) y el perímetro de cada polígono."),
             QStringLiteral("<entrada.csv|.kml|.kmz|.shp|->"));
    const QCommandLineOption system = system_option(
        QStringLiteral("system"), QStringLiteral("Sistema de las filas del CSV (y de un Shapefile sin .prj); utm por omisión.\n"
                                                 "Con EPSG:<código> se mide en la cuadrícula de ese sistema."));
    const QCommandLineOption zone = zone_option();
    const QCommandLineOption hemisphere = hemisphere_option();
    const QCommandLineOption units{{QStringLiteral("u"), QStringLiteral("units")},
                                   QStringLiteral("metric (km, ha; por omisión) o imperial (mi, acres)."),
                                   QStringLiteral("unidades")};
    for (const auto* o : {&system, &zone, &hemisphere, &units}) p.add(*o);
    if (!p.parse(args, console)) return EXIT_OK;

    MeasureOptions options;
    options.system = p.is_set(system) ? parse_system(p.value(system))
                                      : utils::coordinate_system_name(CoordinateSystemType::UTM);
    options.zone = read_zone(p, zone, hemisphere);
    if (options.zone.zone.has_value() != options.zone.south.has_value())
        throw UsageError(QStringLiteral("--zone y --hemisphere van juntos"));
    options.input = p.single_input();
    // A CSV of UTM rows says nothing of its zone; KML and shapefiles place themselves.
    if (is_csv_input(options.input) && options.system == utils::coordinate_system_name(CoordinateSystemType::UTM))
        require_zone(options.zone, QStringLiteral("el sistema utm"));
    // Without -u, MeasureOptions keeps its default units. A value other than the listed spellings,
    // after trimming and lowering, throws and names the text as it was typed.
    if (p.is_set(units)) {
        const QString u = p.value(units).trimmed().toLower();
        if (u == QLatin1String("metric") || u == QStringLiteral("métricas") || u == QLatin1String("metricas"))
            options.units = core::Units::Metric;
        else if (u == QLatin1String("imperial") || u == QLatin1String("imperiales"))
            options.units = core::Units::Imperial;
        else
            throw UsageError(QStringLiteral("unidades desconocidas: '%1' (use metric o imperial)").arg(p.value(units)));
    }
    return run_measure(options, console);
}

// --system is optional here. When it is absent, options.system is an empty string, the UTM
// comparison below fails, and no zone is demanded.
int parse_info(const QStringList& args, Console& console) {
    Parser p(QStringLiteral("info"),
             QStringLiteral("Describe un archivo: formato, filas o geometrías, vértices, sistema de referencia (con\n"
                            "su código EPSG y la exactitud de su paso a WGS 84) y extensión. Con --system comprueba\n"
                            "además cada fila de un CSV."),
             QStringLiteral("<entrada.csv|.kml|.kmz|.shp|->"));
    const QCommandLineOption system = system_option(QStringLiteral("system"), QStringLiteral("Sistema de las filas del CSV."));
    const QCommandLineOption zone = zone_option();
    const QCommandLineOption hemisphere = hemisphere_option();
    for (const auto* o : {&system, &zone, &hemisphere}) p.add(*o);
    if (!p.parse(args, console)) return EXIT_OK;

    InfoOptions options;
    if (p.is_set(system)) options.system = parse_system(p.value(system));
    options.zone = read_zone(p, zone, hemisphere);
    if (options.zone.zone.has_value() != options.zone.south.has_value())
        throw UsageError(QStringLiteral("--zone y --hemisphere van juntos"));
    if (options.system == utils::coordinate_system_name(CoordinateSystemType::UTM))
        require_zone(options.zone, QStringLiteral("el sistema utm"));
    options.input = p.single_input();
    return run_info(options, console);
}

}  // namespace

// Every message carries the "terravant-cli: " prefix. The flush makes it appear at once, ahead of
// later output on other descriptors.
void Console::error(const QString& message) const {
    std::fprintf(stderr, "%s: %s\n", qPrintable(kProgram), message.toUtf8().constData());
    std::fflush(stderr);
}

// Quiet mode drops warnings only; error() itself always writes.
void Console::warning(const QString& message) const {
    if (!quiet) error(message);
}

// Output goes to stdout_fd, which main points at the original standard output, or at standard
// error if that descriptor could not be copied. The result is true whether or not write_fd wrote
// everything.
bool Console::print(const QString& text) const {
    write_fd(stdout_fd, text.toUtf8());
    return true;
}

// Matching ignores case and surrounding spaces. An EPSG code is returned in one canonical form,
// e.g. " epsg:09377 " becomes "EPSG:9377", which is the uppercase prefix that is_epsg_system and
// row_system look for.
QString parse_system(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("utm")) return utils::coordinate_system_name(CoordinateSystemType::UTM);
    if (t == QLatin1String("dd")) return utils::coordinate_system_name(CoordinateSystemType::GEOGRAPHIC_DD);
    if (t == QLatin1String("dms")) return utils::coordinate_system_name(CoordinateSystemType::GEOGRAPHIC_DMS);
    if (t == QLatin1String("webmercator"))
        return utils::coordinate_system_name(CoordinateSystemType::WEB_MERCATOR);
    if (t.startsWith(QLatin1String("epsg:"))) {
        bool ok = false;
        // A text that is not an integer, or is zero or negative, is refused before any lookup.
        const int code = t.mid(5).toInt(&ok);
        if (!ok || code <= 0) throw UsageError(QStringLiteral("código EPSG no válido: '%1'").arg(text));
        // core::system_step is called only to find out whether the code is usable. Its
        // TerravantError becomes a usage error carrying the library's message.
        try {
            core::system_step(code);
        } catch (const utils::TerravantError& e) {
            throw UsageError(QStringLiteral("sistema EPSG:%1 no disponible: %2").arg(code).arg(e.message));
        }
        return QStringLiteral("EPSG:%1").arg(code);
    }
    throw UsageError(QStringLiteral("sistema desconocido: '%1' (use utm, dd, dms, webmercator o EPSG:<código>)").arg(text));
}

// The check is case-sensitive, so it relies on the uppercase "EPSG:" that parse_system returns.
bool is_epsg_system(const QString& system) { return system.startsWith(QLatin1String("EPSG:")); }

core::RowSystem row_system(const QString& system, const core::UtmZone& zone) {
    // mid(5) skips "EPSG:" and leaves the number, e.g. "EPSG:25830" gives 25830.
    if (is_epsg_system(system)) return core::RowSystem::epsg(system.mid(5).toInt());
    return core::RowSystem::table(system, zone);
}

// An empty text, or a text core::parse_zone_text rejects with ValueError, becomes 0. It then fails
// the same 1 to 60 range check as "61" would, with one message for every case.
int parse_zone(const QString& text) {
    int zone = 0;
    try {
        zone = text.trimmed().isEmpty() ? 0 : core::parse_zone_text(text);
    } catch (const core::ValueError&) {
        zone = 0;
    }
    if (zone < 1 || zone > 60)
        throw UsageError(QStringLiteral("zona UTM no válida: '%1' (debe estar entre 1 y 60)").arg(text));
    return zone;
}

// True means south, which matches ZoneOptions::south as read_zone fills it. Any text other than
// the six spellings throws.
bool parse_hemisphere(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("norte") || t == QLatin1String("n") || t == QLatin1String("north")) return false;
    if (t == QLatin1String("sur") || t == QLatin1String("s") || t == QLatin1String("south")) return true;
    throw UsageError(QStringLiteral("hemisferio no válido: '%1' (use norte o sur)").arg(text));
}

// arguments[0] is the program. Asking arguments.value(1) for a missing item gives an empty string,
// and the size check then catches that case.
int run_cli(const QStringList& arguments, Console& console) {
    const QString first = arguments.value(1);
    if (arguments.size() < 2) {
        console.error(QStringLiteral("falta el comando"));
        write_fd(STDERR_FILENO, QByteArray(kGeneralHelp));
        return EXIT_USAGE;
    }
    if (first == QLatin1String("-h") || first == QLatin1String("--help") || first == QLatin1String("help")) {
        console.print(QString::fromUtf8(kGeneralHelp));
        return EXIT_OK;
    }
    // The version line also names the resource directory that utils::resource_dir reports.
    if (first == QLatin1String("-V") || first == QLatin1String("--version")) {
        console.print(QStringLiteral("%1 %2\nRecursos: %3\n")
                          .arg(kProgram, QStringLiteral(TERRAVANT_VERSION), utils::resource_dir()));
        return EXIT_OK;
    }
    // The subcommand's parser sees the program name followed by the rest.
    QStringList rest = arguments.mid(2);
    rest.prepend(arguments.front());
    try {
        if (first == QLatin1String("convert")) return parse_convert(rest, console);
        if (first == QLatin1String("export")) return parse_export(rest, console);
        if (first == QLatin1String("measure")) return parse_measure(rest, console);
        if (first == QLatin1String("info")) return parse_info(rest, console);
    } catch (const UsageError& e) {
        console.error(QStringLiteral("%1: %2").arg(first, e.text));
        console.error(QStringLiteral("'%1 %2 --help' muestra las opciones").arg(kProgram, first));
        return EXIT_USAGE;
    } catch (const std::exception& e) {
        // A failure a subcommand did not report, of either family: an error, never an abort.
        console.error(QString::fromUtf8(e.what()));
        return EXIT_FAILED;
    }
    // This is reached only when no subcommand name matched, because each branch above returns.
    console.error(QStringLiteral("comando desconocido: '%1' (convert, export, measure, info)").arg(first));
    console.error(QStringLiteral("'%1 --help' muestra el uso").arg(kProgram));
    return EXIT_USAGE;
}

}  // namespace terravant::cli
